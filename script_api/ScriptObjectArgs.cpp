// Argument helpers of the script functions, the name-and-value splitter and the text-object table.
#include "script_api/ScriptObjectArgs.h"

#include <algorithm>

#include "core/io/TextUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"

// Turns script arguments into objects, ids, positions and vectors, and also holds a line splitter
// and a searchable table of texts with ids. Object lookups go through one shared registry pointer,
// which has to be installed before they can find anything. A number is looked up as an id and a
// string as a name, the result is checked against the wanted side or class, and a miss ends in
// either an argument error or an empty result. The text table is filled first, then sorted, then
// searched, and needs sorting again after further additions.
TOTable toTable;

namespace {

// Not owned: whoever installs a registry must replace it or set null before destroying it.
ScriptObjectRegistry* currentRegistry = nullptr;

// Ids name objects only when positive; a number with a fraction names its integer part.
std::int32_t IdOf(const ScriptArgs& args, int index) { return args.Int(index); }

// A lookup that found nothing: the argument error, or the empty result when quiet.
template <typename T>
T Missing(const ScriptArgs& args, int index, ArgLookup lookup)
{
    if (lookup == ArgLookup::Raise) args.Error(index);
    // Reached for a quiet lookup: null for a pointer, 0 for an id.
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
    // Ids of 0 or below never reach the registry, so the 0 that a failed name search returns ends
    // here as null.
    Object* obj = id > 0 ? (reg->*set.find)(id) : nullptr;
    // An object that is found but lies on the other side, hidden or visible, counts as not found.
    return obj && reg->IsHidden(obj) == set.hidden ? obj : nullptr;
}

// An object argument of the set: an id or a name.
Object* SetObjectArg(const ScriptArgs& args, int index, ArgLookup lookup, const ObjectSet& set)
{
    ScriptObjectRegistry* reg = currentRegistry;
    Object* obj = nullptr;
    if (reg) {
        // The type decides, not the content: the string "12" is searched as a name, never as id
        // 12.
        const int type = args.Type(index);
        if (type == LUA_TNUMBER)
            obj = FindInSet(reg, set, IdOf(args, index));
        else if (type == LUA_TSTRING)
            obj = FindInSet(reg, set, (reg->*set.findByName)(args.String(index)));
    }
    return obj ? obj : Missing<Object*>(args, index, lookup);
}

// The id of an object argument of the set; a name gives the id found by that name.
std::int32_t SetObjectIdArg(const ScriptArgs& args, int index, ArgLookup lookup, const ObjectSet& set)
{
    ScriptObjectRegistry* reg = currentRegistry;
    std::int32_t id = 0;
    if (reg) {
        const int type = args.Type(index);
        if (type == LUA_TNUMBER) {
            // A numeric id is confirmed by finding its object, and the id is then read back from
            // that object.
            Object* obj = FindInSet(reg, set, IdOf(args, index));
            id = obj ? reg->Id(obj) : 0;
        } else if (type == LUA_TSTRING) {
            // The id found by name is returned as it is, without the side check that FindInSet
            // makes.
            id = (reg->*set.findByName)(args.String(index));
        }
    }
    return id > 0 ? id : Missing<std::int32_t>(args, index, lookup);
}

// Reads field `key` of the table at index as a number; false when it is not numeric.
bool RawNumberField(lua_State* L, int index, const char* key, double* out)
{
    // The key is pushed before the table is read, so index must count from the bottom of the
    // stack; -1 would mean the key itself.
    lua_pushstring(L, key);
    lua_rawget(L, index);
    // A string that converts to a number also counts as numeric.
    const bool numeric = lua_isnumber(L, -1) != 0;
    *out = numeric ? lua_tonumber(L, -1) : 0.0;
    // Pops the value in both cases, so the stack is as high as before and calls can follow one
    // another.
    lua_pop(L, 1);
    return numeric;
}

} // namespace

void SetScriptObjectRegistry(ScriptObjectRegistry* registry) { currentRegistry = registry; }
ScriptObjectRegistry* GetScriptObjectRegistry() { return currentRegistry; }

// ------------------------------------------------------------------ objects

Object* GetObjectArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return SetObjectArg(args, index, lookup, kVisible);
}

std::int32_t GetObjectIdArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return SetObjectIdArg(args, index, lookup, kVisible);
}

Object* GetHiddenObjectArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return SetObjectArg(args, index, lookup, kHidden);
}

std::int32_t GetHiddenObjectIdArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return SetObjectIdArg(args, index, lookup, kHidden);
}

namespace {
Object* GetClassArg(const ScriptArgs& args, int index, ArgLookup lookup, std::uint32_t classBit)
{
    ScriptObjectRegistry* reg = currentRegistry;
    Object* obj = nullptr;
    if (reg) {
        const int type = args.Type(index);
        if (type == LUA_TNUMBER) {
            const std::int32_t id = IdOf(args, index);
            obj = id > 0 ? reg->Find(id) : nullptr;
        } else if (type == LUA_TSTRING) {
            const char* name = args.String(index);
            // Any class bit other than the actor's uses the Object3D name search.
            obj = classBit == kClassActor ? reg->FindActorByName(name) : reg->FindObject3DByName(name);
        }
        // An id can name an object of any class, so the bit is tested after either search: class
        // bits 0x201 pass for both 0x1 and 0x200, while 0x1 alone fails as an actor. Whether the
        // object is hidden is not tested here.
        if (obj && !(reg->ClassBits(obj) & classBit)) obj = nullptr;
    }
    return obj ? obj : Missing<Object*>(args, index, lookup);
}
} // namespace

Object* GetObject3DArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return GetClassArg(args, index, lookup, kClassObject3D);
}

Object* GetActorArg(const ScriptArgs& args, int index, ArgLookup lookup)
{
    return GetClassArg(args, index, lookup, kClassActor);
}

// ------------------------------------------------------------------ positions and vectors

Vector3 GetPositionArg(const ScriptArgs& args, int index)
{
    // Only a number names an object here; a string goes on to the table reader and raises its
    // error.
    if (args.Type(index) == LUA_TNUMBER) {
        ScriptObjectRegistry* reg = currentRegistry;
        Object* obj = reg ? FindInSet(reg, kVisible, IdOf(args, index)) : nullptr;
        // The error must not return, because the next line uses both reg and obj.
        if (!obj || !(reg->ClassBits(obj) & kClassObject3D)) args.Error(index);
        return reg->GetPosition(obj);
    }
    double v[3];
    if (GetVectorTableArg(args, index, v) != 3) return Vector3();
    return Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

int GetVectorTableArg(const ScriptArgs& args, int index, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    args.Table(index);
    lua_State* L = args.State();
    // x is read first and y only if x was numeric; either one failing raises the same error.
    if (!RawNumberField(L, index, "x", &out[0]) || !RawNumberField(L, index, "y", &out[1])) args.Error(index);
    if (!RawNumberField(L, index, "z", &out[2])) return 2;
    return 3;
}

void PushVec3(lua_State* L, const Vector3& v)
{
    lua_newtable(L);
    PushScriptVector(L, Vector3d(v));
}

void PushBBox2D(lua_State* L, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    lua_newtable(L);
    // Parameters come corner by corner, fields are set axis by axis. Each lua_setfield pops its
    // value, which leaves the table on top as the result.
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
    if (!text) return false;
    const std::string s(text);
    if (s.size() < 3) return false;
    std::string n;
    std::size_t restStart = 0;
    // For "Big Box" 12 with its quotes, the closing quote is at 8 and the blank at 9, so the name
    // is characters 1 to 7 and the value starts at 10.
    if (s[0] == '"') {
        const std::size_t close = s.find('"', 1);
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ' ') return false;
        n = s.substr(1, close - 1);
        restStart = close + 2;
    } else {
        // The first blank ends a bare name: Speed 5 6 gives the name speed and the value 5 6.
        const std::size_t blank = s.find(' ');
        if (blank == std::string::npos) return false;
        n = s.substr(0, blank);
        restStart = blank + 1;
    }
    // Only the name is folded; the value keeps its case.
    for (char& c : n) c = static_cast<char>(FoldAscii(c));
    // Either output may be null when not wanted, and both stay untouched when the split fails. The
    // value may be empty, as when the line ends with the blank.
    if (name) *name = n;
    if (rest) *rest = s.substr(restStart);
    return true;
}

// ------------------------------------------------------------------ text-object table

void TOTable::Add(std::int32_t id, const char* text)
{
    if (entries_.size() >= kCapacity) return;
    // Reserves room on the first entry to spare the early reallocations.
    if (entries_.empty()) entries_.reserve(1024);
    TOEntry e;
    e.text = text ? text : "";
    e.id = id;
    entries_.push_back(std::move(e));
}

void TOTable::Sort()
{
    // std::sort does not keep the order of equal texts, so the order among duplicates is not
    // fixed.
    std::sort(entries_.begin(), entries_.end(),
              [](const TOEntry& a, const TOEntry& b) { return CompareNoCase(a.text, b.text) < 0; });
}

// The result points into the table, so a later Add, Sort or Clear can invalidate it.
const TOEntry* TOTable::Find(const char* text) const
{
    if (!text) return nullptr;
    // The range still to search is lo up to but not including hi. With ant, bee, cat and the text
    // CAT, mid is 1, bee is smaller, lo becomes 2 and the next probe matches.
    std::size_t lo = 0, hi = entries_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Must be the same comparison that Sort uses, or the halves would be chosen wrongly. Among
        // duplicates, the one hit first is returned.
        const int c = CompareNoCase(entries_[mid].text, text);
        if (c == 0) return &entries_[mid];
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
    // clear alone keeps the capacity; this asks for the memory to be given back.
    entries_.shrink_to_fit();
}
