// Per-class script methods: every game-object class fills a table of methods with typed
// parameter and result slots (defaults, alternative types) once at game start; scripts call them
// through one dispatcher (`go` object, method name, arguments...).
//
// Registration, per class, in this order:
//     ScriptClassMethods* cls = scriptMethods.BeginClass();          // keep it in the class
//     scriptMethods.AddMethod("walk", ActorWalk);
//     scriptMethods.AddParam(kScriptVector, nullptr);
//     scriptMethods.AddParam(kScriptFloat, ScriptMethodRegistry::NewFloatValue(1.0f));
//     scriptMethods.AddParamAlternative(kScriptNone, nullptr);        // may be absent
//     scriptMethods.AddResult(kScriptInt);
//     scriptMethods.SortClass(cls);
// A method's native function reads its parameters and writes its results through the slots:
//     int ActorWalk(Object* self, ScriptValueList& params, ScriptValueList& results)
//     {
//         const Vector3* to = ScriptMethodRegistry::GetVector(params, 0);
//         ...
//         ScriptMethodRegistry::SetInt(results, 0, 1);
//         return 1;
//     }
// Values are pointer-sized where they hold pointers: a type-8 slot carries a std::uintptr_t (the
// script API passes RGBA colours in it as userdata of the colour tag).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"

struct lua_State;
class Object; // the script-visible base of game objects

// Slot types.
enum : std::uint16_t {
    kScriptNone = 0,    // as an alternative: the argument may be absent or nil
    kScriptInt = 2,     // 32-bit integer
    kScriptFloat = 3,   // 32-bit float
    kScriptString = 4,  // text
    kScriptVector = 7,  // Vector3
    kScriptPointer = 8, // pointer-sized value (RGBA colours)
};

// One stored value or default. The number kinds share one word, so a default made with
// NewIntValue from a float's bits reads back as that float, as registrars have always done.
struct ScriptData {
    std::uint64_t word = 0; // integer (32-bit), float bits (32-bit) or pointer-sized value
    bool hasText = false;   // a string value (text holds it)
    std::string text;
    Vector3 vector;

    std::int32_t AsInt() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word)); }
    float AsFloat() const;
    std::uintptr_t AsPointer() const { return static_cast<std::uintptr_t>(word); }
    const char* AsString() const { return hasText ? text.c_str() : nullptr; }
};
using ScriptDataPtr = std::unique_ptr<ScriptData>;

struct ScriptAlternative {
    std::uint16_t type = kScriptNone;
    ScriptDataPtr defaultValue; // may be null
};

class ScriptValue {
public:
    explicit ScriptValue(std::uint16_t declared) : declaredType(declared) {}

    // Clear the current value; when the declared type is the setter's type, store a copy.
    // True when stored.
    bool SetString(const char* s);
    bool SetInt(std::int32_t v);
    bool SetFloat(float v);
    bool SetVector(const Vector3& v);
    bool SetPointer(std::uintptr_t v);
    // Clear the current value; when alternative k exists and has the setter's type, store a copy
    // with that type. True when stored.
    bool SetStringAlt(int k, const char* s);
    bool SetIntAlt(int k, std::int32_t v);
    bool SetFloatAlt(int k, float v);
    bool SetVectorAlt(int k, const Vector3& v);
    bool SetPointerAlt(int k, std::uintptr_t v);

    std::uint16_t GetValueType() const { return valueType; }

    // The value of the type asked for: the current value when it has that type; else the default
    // when the declared type is that type; else the default of the first alternative of that
    // type; else null / 0.
    const char* GetString() const;
    std::int32_t GetInt() const;
    float GetFloat() const;
    const Vector3* GetVector() const; // null when none
    std::uintptr_t GetPointer() const;

    // Frees the current value (type 0); withDefault also frees the default and clears hasDefault.
    void Clear(bool withDefault);
    static void ClearList(std::vector<std::unique_ptr<ScriptValue>>& list, bool withDefault);

    int AlternativeCount() const { return static_cast<int>(alternatives.size()); }

    std::uint16_t declaredType;
    ScriptDataPtr value;
    ScriptDataPtr defaultValue;
    std::uint16_t valueType = kScriptNone;
    bool hasDefault = false;
    std::vector<ScriptAlternative> alternatives;

private:
    const ScriptData* Find(std::uint16_t type) const;
    bool Store(std::uint16_t type, ScriptDataPtr data);
};

using ScriptValueList = std::vector<std::unique_ptr<ScriptValue>>;

// The native function of a method: reads params, writes results; returns 1.
using ScriptMethodFunction = int (*)(Object* object, ScriptValueList& params, ScriptValueList& results);

class ScriptMethod {
public:
    std::string name;
    ScriptMethodFunction function = nullptr;
    ScriptValueList params;
    ScriptValueList results;

    ScriptValue* Param(int i) const;  // null outside 0..count-1
    ScriptValue* Result(int i) const; // null outside 0..count-1
    void ClearValues(bool withDefault);
};

class ScriptClassMethods {
public:
    static constexpr int kMaxMethods = 96;

    std::vector<std::unique_ptr<ScriptMethod>> methods;
    bool sorted = true;
    // The base class's table (optional): FindMethodWithBases falls back to it.
    ScriptClassMethods* base = nullptr;
    // The class name, for messages (optional).
    std::string className;

    int Count() const { return static_cast<int>(methods.size()); }
};

// The script classes whose registrars RegisterAll calls, in this order.
enum class ScriptClassId : int {
    Object,
    GameObject,
    Object3D,
    ToDestroy,
    Hologram,
    MovingObject,
    Actor,
    Npc,
    Hero,
    Enemy,
    Item,
    HiTech,
    Weapon,
    Armour,
    Chest,
    Missile,
    Mine,
    Count
};

class ScriptMethodRegistry;
using ScriptClassRegistrar = void (*)(ScriptMethodRegistry& registry);

class ScriptMethodRegistry {
public:
    ScriptMethodRegistry() = default;
    ~ScriptMethodRegistry() = default;
    ScriptMethodRegistry(const ScriptMethodRegistry&) = delete;
    ScriptMethodRegistry& operator=(const ScriptMethodRegistry&) = delete;

    // ---------------------------------------------------------------- registration
    // A new empty class record (sorted) becomes the current class; no current method.
    ScriptClassMethods* BeginClass();
    // Adds a method (copy of the name, empty slot lists) to the current class, marks it unsorted
    // and makes it current. Without a current class: nothing. A 97th method is refused (the trace
    // log names it) and leaves no current method.
    void AddMethod(const char* name, ScriptMethodFunction function);
    // Appends a parameter slot to the current method; the default (may be null) becomes the
    // registry's. The slot becomes current.
    void AddParam(std::uint16_t type, ScriptDataPtr defaultValue);
    // Appends a result slot of that type (no default) to the current method; it becomes current.
    void AddResult(std::uint16_t type);
    // Appends {type, default} to the current slot's alternatives; a default sets hasDefault.
    void AddParamAlternative(std::uint16_t type, ScriptDataPtr defaultValue);
    // Sorts the class's methods by name, case-insensitively.
    static void SortClass(ScriptClassMethods* cls);

    static ScriptDataPtr NewIntValue(std::int32_t v);
    static ScriptDataPtr NewFloatValue(float v);
    static ScriptDataPtr NewPointerValue(std::uintptr_t v);
    static ScriptDataPtr NewStringValue(const char* s); // null gives null
    static ScriptDataPtr NewVectorValue(const Vector3& v);

    // The registrars of the object classes (installed by their subsystems before RegisterAll).
    static void SetRegistrar(ScriptClassId id, ScriptClassRegistrar registrar);
    // Clears the registry, then calls every installed registrar in the order of ScriptClassId.
    void RegisterAll();

    // ---------------------------------------------------------------- lookup
    // Sorts the class first when needed, then searches by bisection, ignoring case.
    static ScriptMethod* FindMethod(ScriptClassMethods* cls, const char* name);
    // FindMethod on the class, then on its base chain.
    static ScriptMethod* FindMethodWithBases(ScriptClassMethods* cls, const char* name);

    // ---------------------------------------------------------------- values per list and index
    // i must be a valid slot index (an invalid one reads as empty and writes nothing).
    static std::uint16_t GetType(const ScriptValueList& list, int i);
    static bool SetString(ScriptValueList& list, int i, const char* s);
    static bool SetInt(ScriptValueList& list, int i, std::int32_t v);
    static bool SetFloat(ScriptValueList& list, int i, float v);
    static bool SetVector(ScriptValueList& list, int i, const Vector3& v);
    static bool SetPointer(ScriptValueList& list, int i, std::uintptr_t v);
    static const char* GetString(const ScriptValueList& list, int i);
    static std::int32_t GetInt(const ScriptValueList& list, int i);
    static float GetFloat(const ScriptValueList& list, int i);
    static const Vector3* GetVector(const ScriptValueList& list, int i);
    static std::uintptr_t GetPointer(const ScriptValueList& list, int i);

    // Frees every class record with everything in it.
    void Clear();

    int ClassCount() const { return static_cast<int>(classes_.size()); }
    ScriptClassMethods* Class(int i) const;
    ScriptClassMethods* CurrentClass() const { return currentClass_; }
    ScriptMethod* CurrentMethod() const { return currentMethod_; }
    ScriptValue* CurrentSlot() const { return currentSlot_; }

private:
    std::vector<std::unique_ptr<ScriptClassMethods>> classes_;
    ScriptClassMethods* currentClass_ = nullptr;
    ScriptMethod* currentMethod_ = nullptr;
    ScriptValue* currentSlot_ = nullptr;
};

// The engine's registry.
extern ScriptMethodRegistry scriptMethods;

// The dispatcher's work for one call (the script function `go` finds the object and the method):
// clears the parameter values; converts script argument firstArg + i into parameter slot i by the
// slot's declared type (2 integer and 3 float from numbers, 4 string, 7 vector table, 8 RGBA colour
// userdata), trying the alternatives in order (a type-0 alternative takes a missing or nil
// argument), and leaving a slot empty when nothing fits but it has a default; otherwise a script
// argument error ("number expected", "string expected", "vector expected", "RGBA color expected")
// names the function "go -> <method>". Then runs the native function, pushes every result slot
// (nil for an empty one) and clears the values. Returns the number of results pushed.
// Runs inside a native script function (errors are ScriptRaise).
int CallScriptMethod(lua_State* L, Object* object, ScriptMethod* method, int firstArg);
