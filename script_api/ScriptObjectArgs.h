// The common ground of the script functions: how objects, positions and vectors cross between
// the scripts and the engine, the splitter of name-and-value lines and the text-object table.
//
// Script functions read their arguments through the reader (core/script/ScriptArgs.h); these
// helpers take it, so a bad argument raises the error naming the script function itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

struct lua_State;
class Object;
class ScriptArgs;

// Class bits the argument helpers test.
inline constexpr std::uint32_t kClassObject3D = 0x1;
inline constexpr std::uint32_t kClassActor = 0x200;

// The object registry that script functions see (the current location's). The game installs its
// own; without one (no current location) every lookup finds nothing.
class ScriptObjectRegistry {
public:
    virtual ~ScriptObjectRegistry() = default;
    // A visible object by id, exact id check; null when none.
    virtual Object* Find(std::int32_t id) = 0;
    // The id of the visible object of that name (case-insensitive); 0 when none.
    virtual std::int32_t FindByName(const char* name) = 0;
    // A hidden object by id; null when none.
    virtual Object* FindHidden(std::int32_t id) = 0;
    // The id of the hidden object of that name; 0 when none.
    virtual std::int32_t FindHiddenByName(const char* name) = 0;
    // An Object3D / Actor by exact (case-sensitive) name; null when none.
    virtual Object* FindObject3DByName(const char* name) = 0;
    virtual Object* FindActorByName(const char* name) = 0;
    // Facts about an object the helpers need.
    virtual std::int32_t Id(Object* object) = 0;
    virtual std::uint32_t ClassBits(Object* object) = 0;
    virtual bool IsHidden(Object* object) = 0;
    virtual Vector3 GetPosition(Object* object) = 0;
};
// Installs the current registry (not owned); null: none.
void SetScriptObjectRegistry(ScriptObjectRegistry* registry);
ScriptObjectRegistry* GetScriptObjectRegistry();

// Whether a lookup that finds nothing raises the function's argument error or quietly gives
// nothing (null, 0).
enum class ArgLookup { Raise, Quiet };

// Object arguments: a number is an id (truncated), a string a name; anything else finds nothing.
Object* GetObjectArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
std::int32_t GetObjectIdArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
Object* GetHiddenObjectArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
std::int32_t GetHiddenObjectIdArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
Object* GetObject3DArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);
Object* GetActorArg(const ScriptArgs& args, int index, ArgLookup lookup = ArgLookup::Raise);

// A position: a number names an Object3D whose position is the result; anything else is read by
// GetVectorTableArg (a table whose z is not numeric gives the zero vector).
Vector3 GetPositionArg(const ScriptArgs& args, int index);
// Reads the table argument at index: x, y, z in turn; returns 3, or 2 when z is not a number. Not
// a table, or x or y not numeric: the argument error.
int GetVectorTableArg(const ScriptArgs& args, int index, double out[3]);

// Pushes a new table {x, y, z}.
void PushVec3(lua_State* L, const Vector3& v);
// Pushes a new table with x0, x1, y0, y1.
void PushBBox2D(lua_State* L, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// Splits a line made of a name (bare or in double quotes), a blank and a value. The name comes
// back lower-cased. False for a text shorter than 3 characters, a bare name without a blank, or a
// quoted name without its closing quote or without a blank right after it.
bool SplitNameValue(const char* text, std::string* name, std::string* rest);

// The text-object table behind TOAdd, TOSort and TOFind.
struct TOEntry {
    std::string text;
    std::int32_t id = 0;
};
class TOTable {
public:
    static constexpr std::size_t kCapacity = 100000;
    // Appends a pair; ignored once the table is full.
    void Add(std::int32_t id, const char* text);
    // Sorts by text, case-insensitive.
    void Sort();
    // Binary search (case-insensitive); finds only in a table sorted since the last Add.
    const TOEntry* Find(const char* text) const;
    std::size_t Count() const { return entries_.size(); }
    void Clear();

private:
    std::vector<TOEntry> entries_;
};
extern TOTable toTable;
