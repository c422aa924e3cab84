// Argument helpers of the script functions, the name-and-value splitter and the text-object table.
#include "script_api/ScriptObjectArgs.h"

#include <algorithm>

#include "core/io/TextUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptHost.h"

TOTable toTable;

namespace {

ScriptObjectRegistry* currentRegistry = nullptr;

// Ids name objects only when positive; a number with a fraction names its integer part.
std::int32_t IdOf(lua_State* L, int index) { return ScriptNumberToInt(lua_tonumber(L, index)); }

// A missing argument: the argument error with a function name, else the empty result.
template <typename T>
T Missing(lua_State* L, int index, const char* functionName)
{
    if (functionName)
        ScriptArgError(L, functionName, index, nullptr);
    return T{};
}

// The visible objects or the hidden ones: how each is found, and which side an object must be on.
struct ObjectSet {
    Object* (ScriptObjectRegistry::*find)(std::int32_t id);
    std::int32_t (ScriptObjectRegistry::*findByName)(const char* name);
    bool hidden;
};
constexpr ObjectSet kVisible{&ScriptObjectRegistry::Find, &ScriptObjectRegistry::FindByName, false};
constexpr ObjectSet kHidden{&ScriptObjectRegistry::FindHidden, &ScriptObjectRegistry::FindHiddenByName, true};

// The object of the set with that id; null when none.
Object* FindInSet(ScriptObjectRegistry* reg, const ObjectSet& set, std::int32_t id)
{
    Object* obj = id > 0 ? (reg->*set.find)(id) : nullptr;
    return obj && reg->IsHidden(obj) == set.hidden ? obj : nullptr;
}

// An object argument of the set: an id or a name.
Object* SetObjectArg(lua_State* L, int index, const char* functionName, const ObjectSet& set)
{
    ScriptObjectRegistry* reg = currentRegistry;
    Object* obj = nullptr;
    if (reg) {
        const int type = lua_type(L, index);
        if (type == LUA_TNUMBER)
            obj = FindInSet(reg, set, IdOf(L, index));
        else if (type == LUA_TSTRING)
            obj = FindInSet(reg, set, (reg->*set.findByName)(lua_tostring(L, index)));
    }
    return obj ? obj : Missing<Object*>(L, index, functionName);
}

// The id of an object argument of the set; a name gives the id found by that name.
std::int32_t SetObjectIdArg(lua_State* L, int index, const char* functionName, const ObjectSet& set)
{
    ScriptObjectRegistry* reg = currentRegistry;
    std::int32_t id = 0;
    if (reg) {
        const int type = lua_type(L, index);
        if (type == LUA_TNUMBER) {
            Object* obj = FindInSet(reg, set, IdOf(L, index));
            id = obj ? reg->Id(obj) : 0;
        } else if (type == LUA_TSTRING) {
            id = (reg->*set.findByName)(lua_tostring(L, index));
        }
    }
    return id > 0 ? id : Missing<std::int32_t>(L, index, functionName);
}

// Reads field `key` of the table at index as a number; false when it is not numeric.
bool RawNumberField(lua_State* L, int index, const char* key, double* out)
{
    lua_pushstring(L, key);
    lua_rawget(L, index);
    const bool numeric = lua_isnumber(L, -1) != 0;
    *out = numeric ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return numeric;
}

}  // namespace

void SetScriptObjectRegistry(ScriptObjectRegistry* registry) { currentRegistry = registry; }
ScriptObjectRegistry* GetScriptObjectRegistry() { return currentRegistry; }

// ------------------------------------------------------------------ objects

Object* GetObjectArg(lua_State* L, int index, const char* functionName)
{
    return SetObjectArg(L, index, functionName, kVisible);
}

std::int32_t GetObjectIdArg(lua_State* L, int index, const char* functionName)
{
    return SetObjectIdArg(L, index, functionName, kVisible);
}

Object* GetHiddenObjectArg(lua_State* L, int index, const char* functionName)
{
    return SetObjectArg(L, index, functionName, kHidden);
}

std::int32_t GetHiddenObjectIdArg(lua_State* L, int index, const char* functionName)
{
    return SetObjectIdArg(L, index, functionName, kHidden);
}

namespace {
Object* GetClassArg(lua_State* L, int index, const char* functionName, std::uint32_t classBit)
{
    ScriptObjectRegistry* reg = currentRegistry;
    Object* obj = nullptr;
    if (reg) {
        const int type = lua_type(L, index);
        if (type == LUA_TNUMBER) {
            const std::int32_t id = IdOf(L, index);
            obj = id > 0 ? reg->Find(id) : nullptr;
        } else if (type == LUA_TSTRING) {
            const char* name = lua_tostring(L, index);
            obj = classBit == kClassActor ? reg->FindActorByName(name) : reg->FindObject3DByName(name);
        }
        if (obj && !(reg->ClassBits(obj) & classBit))
            obj = nullptr;
    }
    return obj ? obj : Missing<Object*>(L, index, functionName);
}
}  // namespace

Object* GetObject3DArg(lua_State* L, int index, const char* functionName)
{
    return GetClassArg(L, index, functionName, kClassObject3D);
}

Object* GetActorArg(lua_State* L, int index, const char* functionName)
{
    return GetClassArg(L, index, functionName, kClassActor);
}

// ------------------------------------------------------------------ positions and vectors

Vector3 GetPositionArg(lua_State* L, int index, const char* functionName)
{
    if (lua_type(L, index) == LUA_TNUMBER) {
        ScriptObjectRegistry* reg = currentRegistry;
        Object* obj = reg ? FindInSet(reg, kVisible, IdOf(L, index)) : nullptr;
        if (!obj || !(reg->ClassBits(obj) & kClassObject3D))
            ScriptArgError(L, functionName, index, nullptr);
        return reg->GetPosition(obj);
    }
    double v[3];
    if (GetVectorTableArg(L, index, functionName, v) != 3)
        return Vector3();
    return Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

int GetVectorTableArg(lua_State* L, int index, const char* functionName, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    if (!lua_istable(L, index))
        ScriptArgError(L, functionName, index, nullptr);
    if (!RawNumberField(L, index, "x", &out[0]) || !RawNumberField(L, index, "y", &out[1]))
        ScriptArgError(L, functionName, index, nullptr);
    if (!RawNumberField(L, index, "z", &out[2]))
        return 2;
    return 3;
}

Vector3d CheckVectorArg(lua_State* L, const char* functionName, int index, int argCount)
{
    Vector3d v;
    if (!GetScriptVector(L, v, index, argCount))
        ScriptArgError(L, functionName, index, nullptr);
    return v;
}

Vector3d CheckTableVectorArg(lua_State* L, const char* functionName, int index, int argCount)
{
    if (!lua_istable(L, index))
        ScriptArgError(L, functionName, index, nullptr);
    return CheckVectorArg(L, functionName, index, argCount);
}

void PushVec3(lua_State* L, const Vector3& v)
{
    lua_newtable(L);
    PushScriptVector(L, Vector3d(v));
}

void PushBBox2D(lua_State* L, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    lua_newtable(L);
    lua_pushnumber(L, x0);
    lua_setfield(L, -2, "x0");
    lua_pushnumber(L, x1);
    lua_setfield(L, -2, "x1");
    lua_pushnumber(L, y0);
    lua_setfield(L, -2, "y0");
    lua_pushnumber(L, y1);
    lua_setfield(L, -2, "y1");
}

// ------------------------------------------------------------------ name and value lines

bool SplitNameValue(const char* text, std::string* name, std::string* rest)
{
    if (!text)
        return false;
    const std::string s(text);
    if (s.size() < 3)
        return false;
    std::string n;
    std::size_t restStart = 0;
    if (s[0] == '"') {
        const std::size_t close = s.find('"', 1);
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ' ')
            return false;
        n = s.substr(1, close - 1);
        restStart = close + 2;
    } else {
        const std::size_t blank = s.find(' ');
        if (blank == std::string::npos)
            return false;
        n = s.substr(0, blank);
        restStart = blank + 1;
    }
    for (char& c : n)
        c = static_cast<char>(FoldAscii(c));
    if (name)
        *name = n;
    if (rest)
        *rest = s.substr(restStart);
    return true;
}

// ------------------------------------------------------------------ text-object table

void TOTable::Add(std::int32_t id, const char* text)
{
    if (entries_.size() >= kCapacity)
        return;
    if (entries_.empty())
        entries_.reserve(1024);
    TOEntry e;
    e.text = text ? text : "";
    e.id = id;
    entries_.push_back(std::move(e));
}

void TOTable::Sort()
{
    std::sort(entries_.begin(), entries_.end(),
              [](const TOEntry& a, const TOEntry& b) { return CompareNoCase(a.text, b.text) < 0; });
}

const TOEntry* TOTable::Find(const char* text) const
{
    if (!text)
        return nullptr;
    std::size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const int c = CompareNoCase(entries_[mid].text, text);
        if (c == 0)
            return &entries_[mid];
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

void TOTable::Clear()
{
    entries_.clear();
    entries_.shrink_to_fit();
}
