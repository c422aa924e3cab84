// The common ground of the script functions: how objects, positions and vectors cross between
// the scripts and the engine, the splitter of name-and-value lines and the text-object table.
//
// Script functions read their arguments by 1-based index and return the number of results they
// pushed. Bad arguments raise ScriptArgError naming the script function itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

struct lua_State;
class Object;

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

// Object arguments: a number is an id (truncated), a string a name; anything else finds nothing.
// With a function name a missing object raises the argument error; with null the helper is quiet.
Object* GetObjectArg(lua_State* L, int index, const char* functionName);
std::int32_t GetObjectIdArg(lua_State* L, int index, const char* functionName);
Object* GetHiddenObjectArg(lua_State* L, int index, const char* functionName);
std::int32_t GetHiddenObjectIdArg(lua_State* L, int index, const char* functionName);
Object* GetObject3DArg(lua_State* L, int index, const char* functionName);
Object* GetActorArg(lua_State* L, int index, const char* functionName);

// A position: a number names an Object3D whose position is the result; anything else is read by
// GetVectorTableArg (a table whose z is not numeric gives the zero vector).
Vector3 GetPositionArg(lua_State* L, int index, const char* functionName);
// Reads the table at index: x, y, z in turn; returns 3, or 2 when z is not a number. Not a table,
// or x or y not numeric: the argument error.
int GetVectorTableArg(lua_State* L, int index, const char* functionName, double out[3]);

// A vector argument: a table {x, y, z} or three numbers from index on (argCount: the number of
// arguments); anything else raises the argument error.
Vector3d CheckVectorArg(lua_State* L, const char* functionName, int index, int argCount);
// A vector argument that must be given as a table.
Vector3d CheckTableVectorArg(lua_State* L, const char* functionName, int index, int argCount);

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
