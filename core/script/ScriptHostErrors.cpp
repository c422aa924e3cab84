// Script errors: the message handler and its traceback, the reports through `_ALERT` and
// `_ERRORMESSAGE`, the error log, and the errors native functions raise.
#include "core/script/ScriptHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/Log.h"
#include "core/script/ScriptHostInternal.h"
#include "platform/SafeWrite.h"

using namespace hostdetail;

namespace {

constexpr const char* kErrorLogName = "script_error.log";

} // namespace

// ---------------------------------------------------------------- message handler

namespace {

// A thread that failed outside any message handler (a task's resume), whose frames the report
// shows instead of the reporting thread's own; null otherwise.
lua_State* failedThread = nullptr;

// Appends the traceback of the running thread (levels from 1, above the message handler) or of
// the failed thread (from its top level) to the buffer.
void AddTraceback(lua_State* reporter, luaL_Buffer* b)
{
    lua_State* L = failedThread ? failedThread : reporter;
    luaL_addstring(b, "stack traceback:");
    lua_Debug ar;
    int level = failedThread ? 0 : 1;
    int shown = 0;
    char line[512];
    while (lua_getstack(L, level, &ar)) {
        ++level;
        if (shown == 12 && lua_getstack(L, level + 10, &ar)) {
            // A deep stack: skip the middle.
            luaL_addstring(b, "\n\t...");
            while (lua_getstack(L, level + 10, &ar)) ++level;
            shown = 13;
            continue;
        }
        if (!lua_getinfo(L, "Snl", &ar)) continue;
        ++shown;
        int n;
        if (ar.currentline > 0)
            n = std::snprintf(line, sizeof line, "\n\t%s:%d:", ar.short_src, ar.currentline);
        else
            n = std::snprintf(line, sizeof line, "\n\t%s:", ar.short_src);
        (void)n;
        luaL_addstring(b, line);
        if (ar.namewhat && *ar.namewhat)
            std::snprintf(line, sizeof line, " in function '%s'", ar.name ? ar.name : "?");
        else if (ar.what && *ar.what == 'm')
            std::snprintf(line, sizeof line, " in main chunk");
        else if (ar.what && *ar.what == 'C')
            std::snprintf(line, sizeof line, " ?");
        else
            std::snprintf(line, sizeof line, " in function <%s:%d>", ar.short_src, ar.linedefined);
        luaL_addstring(b, line);
    }
    luaL_addstring(b, "\n");
}

// Pushes "error: <message>\n" with the traceback of the running thread.
__attribute__((noinline)) void PushErrorText(lua_State* L)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    luaL_addstring(&b, "error: ");
    const char* text = lua_tostring(L, 1);
    if (text) {
        luaL_addstring(&b, text);
    } else {
        luaL_addstring(&b, "(error object is a ");
        luaL_addstring(&b, luaL_typename(L, 1));
        luaL_addstring(&b, " value)");
    }
    luaL_addstring(&b, "\n");
    AddTraceback(L, &b);
    luaL_pushresult(&b);
}

// The built-in report of the error value at index 1: "error: <message>" with the traceback,
// through the global `_ALERT` (the trace log when there is none). Leaves the stack as it was.
void DeliverErrorReport(lua_State* L)
{
    if (!lua_checkstack(L, 4)) return;
    PushErrorText(L);
    lua_pushliteral(L, "_ALERT");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, -2);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
        // No _ALERT: the trace log still gets the message.
        traceLog->Printf("%s", lua_tostring(L, -1));
    }
    lua_pop(L, 1);
}

} // namespace

namespace hostdetail {

// The message handler of every reported protected call: builds "error: <message>" with the
// traceback and delivers it through the global `_ALERT`. Returns the original message.
int MessageHandler(lua_State* L)
{
    if (ScriptMustUnwind()) return 1; // a fatal error, the end of the task: nothing to report
    ScriptReportError(L);
    return 1;
}

// Load errors are reported like run-time errors (a separate frame keeps the buffer off the
// stack of nested calls).
__attribute__((noinline)) void AlertLoadError(const char* message)
{
    char text[ScriptRaise::kMaxMessage + 1];
    std::snprintf(text, sizeof text, "error: %s\n", message ? message : "?");
    ScriptAlert(text);
}

// The built-in `_ERRORMESSAGE`(message).
int DefaultErrorMessage(lua_State* L)
{
    lua_settop(L, 1);
    if (!lua_isnil(L, 1)) DeliverErrorReport(L);
    return 0;
}

} // namespace hostdetail

namespace {
int ReportFailedThread(lua_State* L)
{
    ScriptReportError(L);
    return 0;
}
} // namespace

void ScriptReportThreadError(lua_State* L, lua_State* thread)
{
    if (!lua_checkstack(L, 3) || !lua_checkstack(thread, 1)) return;
    lua_pushcfunction(L, ReportFailedThread);
    lua_pushvalue(thread, -1);
    lua_xmove(thread, L, 1);
    lua_State* previous = failedThread;
    failedThread = thread;
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    failedThread = previous;
}

void ScriptReportError(lua_State* L)
{
    if (!lua_checkstack(L, 4)) return;
    // An error without a message (`error()`, or one already reported on its way out of `call`)
    // reports nothing.
    if (lua_isnil(L, 1)) return;
    // The classic global `_ERRORMESSAGE` decides: the built-in handler reports below, a script's
    // own function gets the message instead, and anything else (nil) reports nothing.
    lua_pushliteral(L, "_ERRORMESSAGE");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_getfield(L, LUA_REGISTRYINDEX, kDefaultErrorMessageKey);
    const bool builtIn = lua_rawequal(L, -1, -2) != 0;
    const bool custom = !builtIn && lua_isfunction(L, -2);
    lua_pop(L, 1);
    if (custom) {
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
        return;
    }
    lua_pop(L, 1);
    if (builtIn) DeliverErrorReport(L);
}

// ==================================================================== errors and arguments

void ScriptReadBooleansAs40(lua_State* L)
{
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        if (lua_type(L, i) != LUA_TBOOLEAN) continue;
        if (lua_toboolean(L, i))
            lua_pushnumber(L, 1);
        else
            lua_pushnil(L);
        lua_replace(L, i);
    }
}

ScriptRaise::ScriptRaise(const char* text) noexcept { CopyText(message_, sizeof message_, text); }

bool ScriptFindCaller(lua_State* L, lua_Debug& ar)
{
    // Level 0 is the native function itself.
    for (int level = 1; lua_getstack(L, level, &ar); ++level) {
        if (!lua_getinfo(L, "Sl", &ar)) return false;
        // "C" frames and the line-less marks of lost tail calls name no script line.
        if (std::strcmp(ar.what, "Lua") == 0 || std::strcmp(ar.what, "main") == 0) return true;
    }
    return false;
}

void ScriptRaiseError(lua_State* L, const char* format, ...)
{
    char body[ScriptRaise::kMaxMessage + 1];
    body[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(body, sizeof body, format, args);
        va_end(args);
    }
    char text[sizeof body + LUA_IDSIZE + 32];
    lua_Debug ar;
    if (ScriptFindCaller(L, ar) && ar.currentline > 0)
        std::snprintf(text, sizeof text, "%s:%d: %s", ar.short_src, ar.currentline, body);
    else
        CopyText(text, sizeof text, body);
    throw ScriptRaise(text);
}

int ScriptPassResults(lua_State* L, int status, int oldTop)
{
    if (status == 0) {
        int count = lua_gettop(L) - oldTop;
        if (count > 0) return count;
        ScriptPushUserdata(L, nullptr, 0);
        return 1;
    }
    lua_pushnil(L);
    lua_pushstring(L, ScriptStatusName(status));
    return 2;
}

std::string ScriptJoinArguments(lua_State* L, std::size_t maxLength, int first)
{
    int n = lua_gettop(L);
    std::string text;
    lua_pushliteral(L, "tostring");
    lua_rawget(L, LUA_GLOBALSINDEX);
    int tostringIndex = lua_gettop(L);
    for (int i = first; i <= n; ++i) {
        lua_pushvalue(L, tostringIndex);
        lua_pushvalue(L, i);
        if (ScriptProtectedCallQuiet(L, 1, 1) != 0) {
            const char* error = lua_tostring(L, -1);
            throw ScriptRaise(error ? error : "tostring failed");
        }
        std::size_t pieceLength = 0;
        const char* piece = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &pieceLength) : nullptr;
        if (piece && text.size() < maxLength) text.append(piece, std::min(pieceLength, maxLength - text.size()));
        lua_pop(L, 1);
    }
    lua_settop(L, n);
    return text;
}

namespace {

// The log lies in the game directory (the working directory unless start-up chose another). It
// is opened like every file written by name: a "script_error.log" planted there as a symlink
// leading out of the game and save directories, or as a FIFO, is refused (said once on the
// trace log) rather than written through or waited on.
void AppendToErrorLog(const char* text)
{
    static bool refusalLogged = false;
    std::string record(64, '-');
    record += '\n';
    record += LogDateLine();
    record += '\n';
    record += text;
    // One record, one append, so records of two processes never interleave.
    std::string error;
    if (!platform::AppendInsideRoots(kErrorLogName, record, &error)) {
        if (!refusalLogged) traceLog->Printf("Script errors are not logged to a file: %s\n", error.c_str());
        refusalLogged = true;
        return;
    }
    refusalLogged = false;
}

} // namespace

void ScriptAlert(const char* message)
{
    char text[1024];
    CopyText(text, sizeof text, message);

    AppendToErrorLog(text);

    std::size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
    ScriptConsolePrint(text);
}
