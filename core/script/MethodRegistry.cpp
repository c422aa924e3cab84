// The per-class script method registry and the method call of the dispatcher.
#include "core/script/MethodRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <lua.hpp>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/TextUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"

// Holds the typed method tables of the script classes and carries out one scripted method call.
// Registration builds each table through a cursor (current class, method and slot), so the order
// of the calls decides what a parameter, result or alternative is attached to. Lookup sorts a
// table when needed, bisects it by name and then climbs the base chain. A call converts Lua
// arguments into the method's own slots, runs the native function on them, pushes the result slots
// back to Lua and empties them. Slots belong to the method, not to the call, so successive calls
// share them.
ScriptMethodRegistry scriptMethods;

namespace {

// Kept outside the registry object, so Clear does not drop the installed registrars and
// RegisterAll can be run again. An entry stays null until SetRegistrar fills it.
ScriptClassRegistrar registrars[static_cast<int>(ScriptClassId::Count)] = {};

// Allocation failures become the engine's out-of-memory exception.
template <typename F>
auto Allocating(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        ThrowError(kErrorOutOfMemory, "%s", "Not enough memory!");
    }
}

ScriptDataPtr MakeWord(std::uint64_t word)
{
    return Allocating([&] {
        auto data = std::make_unique<ScriptData>();
        data->word = word;
        return data;
    });
}

// Copies the bits instead of converting the number: 1.0f becomes 0x3F800000, not 1. memcpy does
// this without breaking the aliasing rules.
std::uint32_t FloatBits(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

ScriptValue* Slot(const ScriptValueList& list, int i)
{
    // The test for a negative index comes before the cast to size_t, which would turn -1 into a
    // huge index. Callers take null to mean that there is no such slot.
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

} // namespace

float ScriptData::AsFloat() const
{
    // Only the low 32 bits matter here. FloatBits is the inverse, so a float stored with
    // NewFloatValue comes back bit for bit.
    std::uint32_t bits = static_cast<std::uint32_t>(word);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// ==================================================================== ScriptValue

bool ScriptValue::Store(std::uint16_t type, ScriptDataPtr data)
{
    value = std::move(data);
    valueType = type;
    return true;
}

bool ScriptValue::SetString(const char* s)
{
    // The old value goes before the type is checked, so a refused set still empties the slot: an
    // int slot holding 5 is empty after SetString returns false. The other setters work the same
    // way. Because of this order, s must not point into the slot's own current value.
    Clear(false);
    if (declaredType != kScriptString) return false;
    // Null is stored as empty text, because NewStringValue returns null for null and the slot
    // would then have a string type with no data behind it.
    return Store(kScriptString, ScriptMethodRegistry::NewStringValue(s ? s : ""));
}

bool ScriptValue::SetInt(std::int32_t v)
{
    Clear(false);
    if (declaredType != kScriptInt) return false;
    return Store(kScriptInt, ScriptMethodRegistry::NewIntValue(v));
}

bool ScriptValue::SetFloat(float v)
{
    Clear(false);
    if (declaredType != kScriptFloat) return false;
    return Store(kScriptFloat, ScriptMethodRegistry::NewFloatValue(v));
}

bool ScriptValue::SetVector(const Vector3& v)
{
    Clear(false);
    if (declaredType != kScriptVector) return false;
    return Store(kScriptVector, ScriptMethodRegistry::NewVectorValue(v));
}

bool ScriptValue::SetPointer(std::uintptr_t v)
{
    Clear(false);
    if (declaredType != kScriptPointer) return false;
    return Store(kScriptPointer, ScriptMethodRegistry::NewPointerValue(v));
}

namespace {
bool AltIs(const ScriptValue& slot, int k, std::uint16_t type)
{
    // The range test must come first, since k is then used directly as an index into the vector.
    return k >= 0 && k < slot.AlternativeCount() && slot.alternatives[static_cast<std::size_t>(k)].type == type;
}
} // namespace

bool ScriptValue::SetStringAlt(int k, const char* s)
{
    Clear(false);
    if (!AltIs(*this, k, kScriptString)) return false;
    // valueType becomes the alternative's type while declaredType stays as registered, so
    // GetValueType tells a native function which form it was given.
    return Store(kScriptString, ScriptMethodRegistry::NewStringValue(s ? s : ""));
}

bool ScriptValue::SetIntAlt(int k, std::int32_t v)
{
    Clear(false);
    if (!AltIs(*this, k, kScriptInt)) return false;
    return Store(kScriptInt, ScriptMethodRegistry::NewIntValue(v));
}

bool ScriptValue::SetFloatAlt(int k, float v)
{
    Clear(false);
    if (!AltIs(*this, k, kScriptFloat)) return false;
    return Store(kScriptFloat, ScriptMethodRegistry::NewFloatValue(v));
}

bool ScriptValue::SetVectorAlt(int k, const Vector3& v)
{
    Clear(false);
    if (!AltIs(*this, k, kScriptVector)) return false;
    return Store(kScriptVector, ScriptMethodRegistry::NewVectorValue(v));
}

bool ScriptValue::SetPointerAlt(int k, std::uintptr_t v)
{
    Clear(false);
    if (!AltIs(*this, k, kScriptPointer)) return false;
    return Store(kScriptPointer, ScriptMethodRegistry::NewPointerValue(v));
}

const ScriptData* ScriptValue::Find(std::uint16_t type) const
{
    // Asking for another type than the stored one does not convert. A slot declared float with
    // default 1.0 that now holds the text "x" gives 1.0 from GetFloat and "x" from GetString.
    if (valueType == type && value) return value.get();
    // A match on the declared type ends the search even when its default is null, so an
    // alternative of the same type is not consulted for its default.
    if (declaredType == type) return defaultValue.get();
    for (const ScriptAlternative& alt : alternatives)
        if (alt.type == type) return alt.defaultValue.get();
    return nullptr;
}

const char* ScriptValue::GetString() const
{
    const ScriptData* d = Find(kScriptString);
    return d ? d->AsString() : nullptr;
}

std::int32_t ScriptValue::GetInt() const
{
    const ScriptData* d = Find(kScriptInt);
    return d ? d->AsInt() : 0;
}

float ScriptValue::GetFloat() const
{
    const ScriptData* d = Find(kScriptFloat);
    return d ? d->AsFloat() : 0.0f;
}

const Vector3* ScriptValue::GetVector() const
{
    const ScriptData* d = Find(kScriptVector);
    // The pointer leads into the slot's own data. It stays valid until that value or default is
    // cleared or replaced, so a native function must copy the vector to keep it after the call.
    return d ? &d->vector : nullptr;
}

std::uintptr_t ScriptValue::GetPointer() const
{
    const ScriptData* d = Find(kScriptPointer);
    return d ? d->AsPointer() : 0;
}

void ScriptValue::Clear(bool withDefault)
{
    value.reset();
    valueType = kScriptNone;
    // Alternatives and their defaults are left in place in both modes.
    if (withDefault) {
        defaultValue.reset();
        hasDefault = false;
    }
}

void ScriptValue::ClearList(ScriptValueList& list, bool withDefault)
{
    for (auto& slot : list)
        if (slot) slot->Clear(withDefault);
}

// ==================================================================== ScriptMethod

ScriptValue* ScriptMethod::Param(int i) const { return Slot(params, i); }
ScriptValue* ScriptMethod::Result(int i) const { return Slot(results, i); }

void ScriptMethod::ClearValues(bool withDefault)
{
    ScriptValue::ClearList(params, withDefault);
    ScriptValue::ClearList(results, withDefault);
}

// ==================================================================== registration

ScriptClassMethods* ScriptMethodRegistry::BeginClass()
{
    return Allocating([&] {
        classes_.push_back(std::make_unique<ScriptClassMethods>());
        // Records are held by unique_ptr, so this address stays valid while the vector grows. It
        // ends with Clear, which RegisterAll also calls.
        currentClass_ = classes_.back().get();
        // Without this reset, an AddParam before the first AddMethod would extend the last method
        // of the previous class.
        currentMethod_ = nullptr;
        currentSlot_ = nullptr;
        return currentClass_;
    });
}

void ScriptMethodRegistry::AddMethod(const char* name, ScriptMethodFunction function)
{
    // Reset before the early returns, so that the AddParam and AddResult calls following a refused
    // method do nothing instead of adding slots to the method before it.
    currentMethod_ = nullptr;
    currentSlot_ = nullptr;
    if (!currentClass_) return;
    if (currentClass_->Count() >= ScriptClassMethods::kMaxMethods) {
        traceLog->Printf("Script method \"%s\" not added: a class holds at most %d methods\n", name ? name : "",
                         ScriptClassMethods::kMaxMethods);
        return;
    }
    Allocating([&] {
        auto method = std::make_unique<ScriptMethod>();
        method->name = name ? name : "";
        method->function = function;
        currentClass_->methods.push_back(std::move(method));
        return 0;
    });
    // FindMethod bisects, so it must know that the new entry at the end may be out of order.
    currentClass_->sorted = false;
    currentMethod_ = currentClass_->methods.back().get();
}

void ScriptMethodRegistry::AddParam(std::uint16_t type, ScriptDataPtr defaultValue)
{
    if (!currentMethod_) return;
    Allocating([&] {
        auto slot = std::make_unique<ScriptValue>(type);
        // Must be read before the move on the next line, which leaves defaultValue null.
        slot->hasDefault = defaultValue != nullptr;
        slot->defaultValue = std::move(defaultValue);
        currentMethod_->params.push_back(std::move(slot));
        return 0;
    });
    currentSlot_ = currentMethod_->params.back().get();
}

void ScriptMethodRegistry::AddResult(std::uint16_t type)
{
    if (!currentMethod_) return;
    Allocating([&] {
        currentMethod_->results.push_back(std::make_unique<ScriptValue>(type));
        return 0;
    });
    // A following AddParamAlternative now applies to this result, which lets the native function
    // return another type through the Alt setters. The list setters such as SetInt(list, i, v)
    // check the declared type only.
    currentSlot_ = currentMethod_->results.back().get();
}

void ScriptMethodRegistry::AddParamAlternative(std::uint16_t type, ScriptDataPtr defaultValue)
{
    if (!currentSlot_) return;
    // One default on an alternative is enough to make the whole argument optional in
    // CallScriptMethod. The value itself is found only by a getter of that alternative's type.
    if (defaultValue) currentSlot_->hasDefault = true;
    Allocating([&] {
        ScriptAlternative alt;
        alt.type = type;
        alt.defaultValue = std::move(defaultValue);
        currentSlot_->alternatives.push_back(std::move(alt));
        return 0;
    });
}

void ScriptMethodRegistry::SortClass(ScriptClassMethods* cls)
{
    if (!cls) return;
    // Only the owning pointers move, so ScriptMethod addresses obtained earlier stay valid. Equal
    // names keep their registration order.
    std::stable_sort(cls->methods.begin(), cls->methods.end(),
                     [](const std::unique_ptr<ScriptMethod>& a, const std::unique_ptr<ScriptMethod>& b) {
                         return CompareNoCase(a->name, b->name) < 0;
                     });
    cls->sorted = true;
}

// The step through uint32_t prevents sign extension: -1 is stored as 0x00000000FFFFFFFF, with the
// upper half zero, and AsInt turns it back into -1.
ScriptDataPtr ScriptMethodRegistry::NewIntValue(std::int32_t v) { return MakeWord(static_cast<std::uint32_t>(v)); }

ScriptDataPtr ScriptMethodRegistry::NewFloatValue(float v) { return MakeWord(FloatBits(v)); }

ScriptDataPtr ScriptMethodRegistry::NewPointerValue(std::uintptr_t v) { return MakeWord(v); }

ScriptDataPtr ScriptMethodRegistry::NewStringValue(const char* s)
{
    if (!s) return nullptr;
    return Allocating([&] {
        auto data = std::make_unique<ScriptData>();
        data->hasText = true;
        data->text = s;
        return data;
    });
}

ScriptDataPtr ScriptMethodRegistry::NewVectorValue(const Vector3& v)
{
    return Allocating([&] {
        auto data = std::make_unique<ScriptData>();
        data->vector = v;
        return data;
    });
}

void ScriptMethodRegistry::SetRegistrar(ScriptClassId id, ScriptClassRegistrar registrar)
{
    int i = static_cast<int>(id);
    // A later call for the same class replaces the earlier registrar, and null removes it. The
    // change shows at the next RegisterAll.
    if (i >= 0 && i < static_cast<int>(ScriptClassId::Count)) registrars[i] = registrar;
}

void ScriptMethodRegistry::RegisterAll()
{
    // Frees the old records, so each registrar must save the pointer that BeginClass returns anew,
    // and base links must be set again.
    Clear();
    for (ScriptClassRegistrar registrar : registrars)
        if (registrar) registrar(*this);
    // Closes registration: a stray AddMethod or AddParam after this finds no target and does
    // nothing.
    currentClass_ = nullptr;
    currentMethod_ = nullptr;
    currentSlot_ = nullptr;
}

// ==================================================================== lookup

ScriptMethod* ScriptMethodRegistry::FindMethod(ScriptClassMethods* cls, const char* name)
{
    if (!cls || !name) return nullptr;
    // A lookup can therefore reorder the methods vector, so positions in it should not be kept
    // across calls.
    if (!cls->sorted) SortClass(cls);
    // The search range is lo up to but not including hi. It relies on the same CompareNoCase that
    // SortClass uses; a different comparison in either place would make existing methods
    // unfindable. Of duplicate names, the one hit first wins: with two equal entries, mid is 1, so
    // the later registered one is returned.
    std::size_t lo = 0, hi = cls->methods.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        int c = CompareNoCase(cls->methods[mid]->name, name);
        if (c == 0) return cls->methods[mid].get();
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

ScriptMethod* ScriptMethodRegistry::FindMethodWithBases(ScriptClassMethods* cls, const char* name)
{
    // The chain is short (at most the sixteen classes); a guard stops a mistaken cycle.
    for (int depth = 0; cls && depth < 64; ++depth) {
        // The nearest class wins, so a derived class overrides a base method by registering the
        // same name.
        if (ScriptMethod* m = FindMethod(cls, name)) return m;
        cls = cls->base;
    }
    return nullptr;
}

// ==================================================================== values per list

std::uint16_t ScriptMethodRegistry::GetType(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    // Reports the current value only. A slot left to its default reads as kScriptNone here
    // although its getter returns the default, which is how a native function can tell an omitted
    // argument.
    return s ? s->GetValueType() : static_cast<std::uint16_t>(kScriptNone);
}

bool ScriptMethodRegistry::SetString(ScriptValueList& list, int i, const char* v)
{
    ScriptValue* s = Slot(list, i);
    return s && s->SetString(v);
}

bool ScriptMethodRegistry::SetInt(ScriptValueList& list, int i, std::int32_t v)
{
    ScriptValue* s = Slot(list, i);
    return s && s->SetInt(v);
}

bool ScriptMethodRegistry::SetFloat(ScriptValueList& list, int i, float v)
{
    ScriptValue* s = Slot(list, i);
    return s && s->SetFloat(v);
}

bool ScriptMethodRegistry::SetVector(ScriptValueList& list, int i, const Vector3& v)
{
    ScriptValue* s = Slot(list, i);
    return s && s->SetVector(v);
}

bool ScriptMethodRegistry::SetPointer(ScriptValueList& list, int i, std::uintptr_t v)
{
    ScriptValue* s = Slot(list, i);
    return s && s->SetPointer(v);
}

const char* ScriptMethodRegistry::GetString(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    return s ? s->GetString() : nullptr;
}

std::int32_t ScriptMethodRegistry::GetInt(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    return s ? s->GetInt() : 0;
}

float ScriptMethodRegistry::GetFloat(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    return s ? s->GetFloat() : 0.0f;
}

const Vector3* ScriptMethodRegistry::GetVector(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    return s ? s->GetVector() : nullptr;
}

std::uintptr_t ScriptMethodRegistry::GetPointer(const ScriptValueList& list, int i)
{
    ScriptValue* s = Slot(list, i);
    return s ? s->GetPointer() : 0;
}

void ScriptMethodRegistry::Clear()
{
    classes_.clear();
    // These point into the records just freed and must not outlive them.
    currentClass_ = nullptr;
    currentMethod_ = nullptr;
    currentSlot_ = nullptr;
}

ScriptClassMethods* ScriptMethodRegistry::Class(int i) const
{
    return i >= 0 && i < ClassCount() ? classes_[static_cast<std::size_t>(i)].get() : nullptr;
}

// ==================================================================== the method call

namespace {

// Stores the argument at index into the slot as the given type (declared when alt < 0, else
// alternative alt). strict: only the script type itself; otherwise also the classic conversions
// (numeric strings to numbers, numbers to strings). True when it fits.
bool StoreArgument(lua_State* L, int index, bool present, ScriptValue& slot, int alt, bool strict)
{
    // The caller keeps alt below AlternativeCount, as it is not checked here.
    std::uint16_t type = alt < 0 ? slot.declaredType : slot.alternatives[static_cast<std::size_t>(alt)].type;
    // A missing argument becomes LUA_TNONE, which only a kScriptNone alternative accepts.
    int luaType = present ? lua_type(L, index) : LUA_TNONE;
    switch (type) {
    // Success without storing anything: the slot stays empty and the getters fall back to
    // defaults, null or 0.
    case kScriptNone: return alt >= 0 && (luaType == LUA_TNONE || luaType == LUA_TNIL);
    case kScriptInt:
    case kScriptFloat: {
        // In the loose pass a string counts only if Lua can read all of it as a number: "12"
        // passes, "abc" does not.
        if (luaType != LUA_TNUMBER && (strict || luaType != LUA_TSTRING || !lua_isnumber(L, index))) return false;
        double number = lua_tonumber(L, index);
        if (type == kScriptInt) {
            std::int32_t v = ScriptNumberToInt(number);
            return alt < 0 ? slot.SetInt(v) : slot.SetIntAlt(alt, v);
        }
        // Narrowing can round: 16777217 arrives as 16777216.
        float v = static_cast<float>(number);
        return alt < 0 ? slot.SetFloat(v) : slot.SetFloatAlt(alt, v);
    }
    case kScriptString: {
        if (luaType != LUA_TSTRING && (strict || luaType != LUA_TNUMBER)) return false;
        // Convert a copy: lua_tostring would turn the argument itself into a string.
        lua_pushvalue(L, index);
        const char* text = lua_tostring(L, -1);
        // The setter copies the text, which has to happen before the pop, since Lua may free the
        // converted string once it is off the stack. The copy ends at the first zero byte.
        bool stored = alt < 0 ? slot.SetString(text) : slot.SetStringAlt(alt, text);
        lua_pop(L, 1);
        return stored;
    }
    case kScriptVector: {
        if (luaType != LUA_TTABLE) return false;
        Vector3d v;
        if (!GetScriptVector(L, v, index, index)) return false;
        Vector3 f;
        f.FromVector3d(v);
        return alt < 0 ? slot.SetVector(f) : slot.SetVectorAlt(alt, f);
    }
    case kScriptPointer: {
        // While the colour tag is still 0, pointer arguments are refused outright.
        if (!present || scriptTagColour == 0 || !ScriptIsUserdata(L, index, scriptTagColour)) return false;
        std::uintptr_t v = ScriptToUserValue(L, index, scriptTagColour);
        return alt < 0 ? slot.SetPointer(v) : slot.SetPointerAlt(alt, v);
    }
    default: return false;
    }
}

const char* ExpectedText(std::uint16_t type)
{
    switch (type) {
    case kScriptInt:
    case kScriptFloat: return "number expected";
    case kScriptString: return "string expected";
    case kScriptVector: return "vector expected";
    case kScriptPointer: return "RGBA color expected";
    default: return nullptr;
    }
}

// Clears the method's values when the call ends, also by an exception.
struct ValuesGuard {
    // Not owned; the method must outlive the call.
    ScriptMethod* method;
    ~ValuesGuard() { method->ClearValues(false); }
};

} // namespace

int CallScriptMethod(lua_State* L, Object* object, ScriptMethod* method, int firstArg)
{
    if (!method) return 0;
    // The arguments sit in the method itself, so a call of the same method from inside its native
    // function empties the outer call's slots. A native function must finish reading its
    // parameters, and set its results, outside such a nested call.
    method->ClearValues(false);
    ValuesGuard guard{method};
    int top = lua_gettop(L);
    // The loop runs over the declared parameters, so surplus script arguments are ignored.
    int count = static_cast<int>(method->params.size());
    for (int i = 0; i < count; ++i) {
        ScriptValue& slot = *method->params[static_cast<std::size_t>(i)];
        // With firstArg 3, parameter 1 is read from stack index 4; if top is 3, that argument is
        // absent.
        int index = firstArg + i;
        bool present = index <= top;
        bool stored = false;
        // Exact types are tried on the declared type and every alternative before any conversion.
        // For a float slot with a string alternative, the argument "12" stays text; in a single
        // loose pass the declared float would take it as 12.0.
        for (int pass = 0; pass < 2 && !stored; ++pass) {
            bool strict = pass == 0;
            stored = StoreArgument(L, index, present, slot, -1, strict);
            for (int k = 0; k < slot.AlternativeCount() && !stored; ++k)
                stored = StoreArgument(L, index, present, slot, k, strict);
        }
        if (stored) continue;
        // This covers a wrong type as well as a missing argument: a table passed to an int slot
        // with a default is dropped without an error.
        if (slot.hasDefault) {
            slot.Clear(false);
            continue;
        }
        char function[300];
        // Names too long for the buffer are cut, not overrun.
        std::snprintf(function, sizeof function, "%s -> %s", "go", method->name.c_str());
        // The message names the declared type only, even when alternatives would have been
        // accepted.
        ScriptArgs(L, function).Error(index, ExpectedText(slot.declaredType));
    }

    // The native return value is not used; the number of results comes from the registered slots.
    // With no function set, each result is nil.
    if (method->function) method->function(object, method->params, method->results);

    int pushed = 0;
    lua_checkstack(L, static_cast<int>(method->results.size()) + 4);
    for (const auto& slot : method->results) {
        // Goes by the type actually stored, so a result set through an alternative is pushed as
        // that type, and an unset result becomes nil and keeps its position.
        switch (slot->GetValueType()) {
        case kScriptInt: lua_pushnumber(L, slot->GetInt()); break;
        case kScriptFloat: lua_pushnumber(L, slot->GetFloat()); break;
        case kScriptString: lua_pushstring(L, slot->GetString()); break;
        case kScriptVector: {
            // Cannot be null here, because the vector type is set only together with its data.
            const Vector3* v = slot->GetVector();
            lua_newtable(L);
            PushScriptVector(L, Vector3d(*v));
            break;
        }
        case kScriptPointer: ScriptPushUserValue(L, slot->GetPointer(), scriptTagColour); break;
        default: lua_pushnil(L); break;
        }
        ++pushed;
    }
    // The guard clears the slots after this return, which is harmless to strings and numbers
    // already pushed because Lua holds its own copies.
    return pushed;
}
