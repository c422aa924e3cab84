// Tags: the 4.0 type tags of host userdata, kept as registry metatables, with one userdata per
// pointer and tag (a weak cache) and native deleters for the garbage collector.
#include "core/script/ScriptHost.h"

#include <cstring>
#include <exception>
#include <new>

#include "core/base/Log.h"
#include "core/script/ScriptHostInternal.h"

using namespace hostdetail;

namespace {

// Registry keys of the tag tables.
constexpr const char* kTagsKey = "kesh.tags";      // [tag] = metatable
constexpr const char* kCacheKey = "kesh.udcache";  // [tag] = weak-valued { [lightuserdata] = userdata }
constexpr const char* kTagField = "__tag";         // tag number inside a tag's metatable
constexpr const char* kDeleterField = "__kesh_gc"; // native deleter (light userdata)

// ---------------------------------------------------------------- tags

// Pushes registry[key] (a table), creating it when missing.
void PushRegistryTable(lua_State* L, const char* key)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setfield pops the value it stores, so the copy goes to the registry and the table
        // itself stays on the stack for the caller.
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
    }
}

// The block holds only the host's pointer, not the object. The pointer is null once GcTrampoline
// has handed the object to its deleter, and ScriptToUserdata then returns null for it.
struct UserBlock {
    void* pointer;
};

// The userdata block at index when it is a host userdata (any tag); null otherwise.
UserBlock* HostBlock(lua_State* L, int index, int* tagOut)
{
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    // The field is read raw, so no metamethod can run or raise during the check.
    lua_pushstring(L, kTagField);
    lua_rawget(L, -2);
    if (!lua_isnumber(L, -1)) {
        lua_pop(L, 2);
        return nullptr;
    }
    int tag = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    // The metatable must be the registered one of that tag.
    ScriptPushTagMetatable(L, tag);
    // A number under `__tag` is not enough: the metatable must be the very table registered for
    // that tag. For an unregistered tag nil was pushed, so the comparison fails and the value is
    // not taken for host userdata.
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!same) return nullptr;
    if (tagOut) *tagOut = tag;
    return static_cast<UserBlock*>(lua_touserdata(L, index));
}

// The `__gc` that ScriptSetTagGc installs. It runs inside the collector, with C frames of the
// script engine below it, so no exception may leave it: an engine Exception or an unknown one
// waits in `pending`, lack of memory is recorded, and other standard exceptions are only logged.
int GcTrampoline(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
    auto* block = static_cast<UserBlock*>(lua_touserdata(L, 1));
    if (!block || !block->pointer) return 0;
    if (!lua_getmetatable(L, 1)) return 0;
    lua_getfield(L, -1, kDeleterField);
    void* raw = lua_touserdata(L, -1);
    lua_pop(L, 2);
    if (!raw) return 0;
    auto deleter = reinterpret_cast<void (*)(void*)>(raw);
    void* object = block->pointer;
    // Cleared before the deleter runs, so even a deleter that throws is not called twice for the
    // same block.
    block->pointer = nullptr;
    try {
        deleter(object);
    } catch (const Exception&) {
        // The first exception is kept; one already waiting is not overwritten.
        if (!pending) pending = std::current_exception();
    } catch (const std::bad_alloc&) {
        RecordOutOfMemory();
    } catch (const std::exception& e) {
        traceLog->Printf("Script gc method failed: %s\n", e.what());
    } catch (...) {
        if (!pending) pending = std::current_exception();
    }
    return 0;
}

} // namespace

// ==================================================================== tags

int ScriptNewTag(lua_State* L)
{
    PushRegistryTable(L, kTagsKey);
    // Slot i of the tags table holds tag kScriptFirstTag + i - 1.
    int slot = static_cast<int>(lua_objlen(L, -1)) + 1;
    // With an empty table the slot is 1 and the tag kScriptFirstTag; the next call gets slot 2 and
    // kScriptFirstTag + 1. Slots are filled without gaps, which lua_objlen needs to find the end.
    int tag = kScriptFirstTag + slot - 1;
    lua_newtable(L);
    lua_pushinteger(L, tag);
    lua_setfield(L, -2, kTagField);
    // Scripts may not read or replace a tag's metatable (getmetatable gives false).
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_rawseti(L, -2, slot);
    lua_pop(L, 1);
    return tag;
}

bool ScriptIsValidTag(lua_State* L, int tag)
{
    if (tag == 0) return true;
    if (tag < kScriptFirstTag) return false;
    ScriptPushTagMetatable(L, tag);
    bool valid = lua_istable(L, -1);
    lua_pop(L, 1);
    return valid;
}

// Pushes exactly one value whatever the tag: the metatable, or nil for a tag that was never
// registered. Callers must test for a table and pop it either way.
void ScriptPushTagMetatable(lua_State* L, int tag)
{
    if (tag == 0) {
        // The plain tag has a metatable too, so that host userdata can be recognised.
        lua_getfield(L, LUA_REGISTRYINDEX, "kesh.tag0");
        if (lua_istable(L, -1)) return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushinteger(L, 0);
        lua_setfield(L, -2, kTagField);
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, "kesh.tag0");
        return;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kTagsKey);
    if (tag < kScriptFirstTag || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    // The inverse of the numbering in ScriptNewTag: tag kScriptFirstTag + 2 reads slot 3. A slot
    // not yet handed out reads as nil.
    lua_rawgeti(L, -1, tag - kScriptFirstTag + 1);
    lua_remove(L, -2);
}

// Unlike HostBlock, this takes the `__tag` number as found, without comparing metatables, and
// works for tables as well. Values of other types give -1.
int ScriptGetTag(lua_State* L, int index)
{
    int type = lua_type(L, index);
    if (type != LUA_TUSERDATA && type != LUA_TTABLE) return -1;
    int plain = type == LUA_TTABLE ? kScriptTagTable : kScriptTagUserdata;
    if (!lua_getmetatable(L, index)) return plain;
    lua_pushstring(L, kTagField);
    lua_rawget(L, -2);
    int tag = lua_isnumber(L, -1) ? static_cast<int>(lua_tointeger(L, -1)) : plain;
    lua_pop(L, 2);
    return tag;
}

// The same pointer and tag give the same userdata while it lives, so scripts can compare such
// values and use them as table keys. The same pointer under another tag is a separate userdata.
void ScriptPushUserdata(lua_State* L, void* p, int tag)
{
    lua_checkstack(L, 6);
    PushRegistryTable(L, kCacheKey);
    lua_rawgeti(L, -1, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        // Weak values: the cache alone does not keep a userdata alive, so the collector can still
        // finalize it.
        lua_pushstring(L, "v");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawseti(L, -3, tag);
    }
    // stack: caches, cache
    lua_pushlightuserdata(L, p);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TUSERDATA) {
        // The found userdata takes the place of the outer table, and the pop removes the inner
        // one, leaving only the result.
        lua_replace(L, -3);
        lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    auto* block = static_cast<UserBlock*>(lua_newuserdata(L, sizeof(UserBlock)));
    block->pointer = p;
    ScriptPushTagMetatable(L, tag);
    // With an unregistered tag the userdata stays without a metatable, and HostBlock will not
    // recognise it later.
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
    lua_pushlightuserdata(L, p);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    // stack: caches, cache, userdata
    lua_replace(L, -3);
    lua_pop(L, 1);
}

void ScriptPushUserValue(lua_State* L, std::uintptr_t value, int tag)
{
    ScriptPushUserdata(L, reinterpret_cast<void*>(value), tag);
}

bool ScriptIsUserdata(lua_State* L, int index, int tag)
{
    int found = -1;
    return HostBlock(L, index, &found) != nullptr && found == tag;
}

void* ScriptToUserdata(lua_State* L, int index, int tag)
{
    int found = -1;
    UserBlock* block = HostBlock(L, index, &found);
    return block && found == tag ? block->pointer : nullptr;
}

// Zero means either a stored zero or a value without this tag; ScriptIsUserdata tells them apart.
std::uintptr_t ScriptToUserValue(lua_State* L, int index, int tag)
{
    return reinterpret_cast<std::uintptr_t>(ScriptToUserdata(L, index, tag));
}

// Userdata of one tag share the metatable, so the change also reaches those already pushed. A null
// deleter removes the finalizer.
void ScriptSetTagGc(lua_State* L, int tag, void (*deleter)(void* p))
{
    if (tag < kScriptFirstTag) return;
    ScriptPushTagMetatable(L, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (deleter) {
        lua_pushlightuserdata(L, reinterpret_cast<void*>(deleter));
        lua_setfield(L, -2, kDeleterField);
        lua_pushcfunction(L, GcTrampoline);
        lua_setfield(L, -2, "__gc");
    } else {
        lua_pushnil(L);
        lua_setfield(L, -2, kDeleterField);
        lua_pushnil(L);
        lua_setfield(L, -2, "__gc");
    }
    lua_pop(L, 1);
}

// "index" and "gettable" name the same field, so setting one replaces the other. An unknown or
// null event gives null.
const char* ScriptTagEventField(const char* event)
{
    static const struct {
        const char* event;
        const char* field;
    } events[] = {
        {"gc", "__gc"},   {"index", "__index"},   {"gettable", "__index"}, {"settable", "__newindex"}, {"add", "__add"},
        {"sub", "__sub"}, {"mul", "__mul"},       {"div", "__div"},        {"pow", "__pow"},           {"unm", "__unm"},
        {"lt", "__lt"},   {"concat", "__concat"}, {"function", "__call"},
    };
    if (!event) return nullptr;
    for (const auto& e : events)
        if (std::strcmp(e.event, event) == 0) return e.field;
    return nullptr;
}

bool ScriptSetTagMethod(lua_State* L, int tag, const char* event, ScriptFunction fn)
{
    const char* field = ScriptTagEventField(event);
    if (!field || tag < kScriptFirstTag) return false;
    ScriptPushTagMetatable(L, tag);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    if (fn)
        PushScriptFunction(L, fn);
    else
        lua_pushnil(L);
    lua_setfield(L, -2, field);
    // The tag method has just replaced GcTrampoline, or removed it when `fn` is null, so the
    // deleter it would have read is dropped too.
    if (std::strcmp(field, "__gc") == 0) {
        lua_pushnil(L);
        lua_setfield(L, -2, kDeleterField);
    }
    lua_pop(L, 1);
    return true;
}
