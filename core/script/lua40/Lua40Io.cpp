// The 4.0 io functions, confined to the game and save directories.
//
// They run through the host's wrapper: they work with native paths and report argument faults
// through the argument reader (ScriptArgs). File handles are userdata of their own metatable,
// answering `tag` with the first of the two tags the classic io library made.
#include "core/script/lua40/Lua40Io.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include <lua.hpp>

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "platform/Clock.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "platform/System.h"

namespace {

constexpr const char* kFileMeta = "kesh.lua40.file";

struct FileHandle {
    FILE* file;
    bool standard; // stdin, stdout, stderr: never closed
};

FileHandle* ToHandle(lua_State* L, int index)
{
    void* p = lua_touserdata(L, index);
    if (!p || !lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same ? static_cast<FileHandle*>(p) : nullptr;
}

void PushHandle(lua_State* L, FILE* file, bool standard)
{
    auto* h = static_cast<FileHandle*>(lua_newuserdata(L, sizeof(FileHandle)));
    h->file = file;
    h->standard = standard;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    lua_setmetatable(L, -2);
}

int HandleGc(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (h && h->file && !h->standard) std::fclose(h->file);
    if (h) h->file = nullptr;
    return 0;
}

int HandleToString(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (h && h->file)
        lua_pushfstring(L, "file (%p)", static_cast<void*>(h->file));
    else
        lua_pushliteral(L, "file (closed)");
    return 1;
}

int PushFailure(lua_State* L, const char* message)
{
    lua_pushnil(L);
    lua_pushstring(L, message);
    return 2;
}

int PushErrno(lua_State* L, const char* name)
{
    int error = errno;
    if (name)
        lua_pushfstring(L, "%s: %s", name, std::strerror(error));
    else
        lua_pushstring(L, std::strerror(error));
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// Checks a script path and gives the native one. False with the reason in error.
bool ConfinedPath(const char* path, platform::WriteAccess access, std::string& native, std::string& error)
{
    if (!path || !path[0]) {
        error = "empty file name";
        return false;
    }
    return platform::CheckWritePath(path, access, native, &error);
}

bool ValidMode(const char* mode)
{
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    // "r", "r+", "rb", "r+b" and "rb+" (and the same for w and a), as the C library takes them.
    const char* p = mode + 1;
    bool plus = false;
    bool binary = false;
    for (; *p; ++p) {
        bool& seen = *p == '+' ? plus : binary;
        if ((*p != '+' && *p != 'b') || seen) return false;
        seen = true;
    }
    return true;
}

// Opens a confined file; pushes the handle, or nil and the reason. Only a regular file opens: a
// FIFO in its place would stall the game in open or read for good.
int OpenConfined(lua_State* L, const char* path, const char* mode)
{
    if (!path || !path[0]) return PushFailure(L, "empty file name");
    std::string error;
    FILE* file = platform::OpenStreamInsideRoots(path, mode, &error);
    if (!file) return PushFailure(L, error.c_str());
    if (mode[0] != 'r') platform::InvalidateAllDirectoryCaches();
    PushHandle(L, file, false);
    return 1;
}

// The current input or output handle (the globals _INPUT and _OUTPUT).
// The globals are read and written raw: no script method runs here (this also runs while the
// state closes).
void GetRawGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
}

// Sets the global `name` to the value on top of the stack (popped).
void SetRawGlobal(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, LUA_GLOBALSINDEX);
}

FileHandle* CurrentHandle(lua_State* L, const char* global)
{
    GetRawGlobal(L, global);
    FileHandle* h = ToHandle(L, -1);
    lua_pop(L, 1);
    return h && h->file ? h : nullptr;
}

// Closes the current input or output (unless standard) and makes standard the current one.
void ResetCurrent(lua_State* L, const char* global, const char* standardGlobal)
{
    FileHandle* h = CurrentHandle(L, global);
    if (h && !h->standard) {
        std::fclose(h->file);
        h->file = nullptr;
    }
    GetRawGlobal(L, standardGlobal);
    SetRawGlobal(L, global);
}

int Openfile(lua_State* L)
{
    const ScriptArgs args(L, "openfile");
    const char* path = args.String(1);
    const char* mode = args.String(2);
    if (!ValidMode(mode)) args.Error(2, "invalid mode");
    return OpenConfined(L, path, mode);
}

int Closefile(lua_State* L)
{
    const ScriptArgs args(L, "closefile");
    FileHandle* h = ToHandle(L, 1);
    if (!h) args.Error(1, "file handle expected");
    if (!h->file) return PushFailure(L, "file is already closed");
    if (h->standard) return PushFailure(L, "cannot close a standard file");
    int result = std::fclose(h->file);
    h->file = nullptr;
    if (result != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Redirect(lua_State* L, const char* function, const char* global, const char* standardGlobal, const char* mode)
{
    const ScriptArgs args(L, function);
    if (!args.Has(1)) {
        ResetCurrent(L, global, standardGlobal);
        lua_pushnumber(L, 1);
        return 1;
    }
    if (FileHandle* h = ToHandle(L, 1)) {
        if (!h->file) return PushFailure(L, "file is closed");
        lua_pushvalue(L, 1);
        SetRawGlobal(L, global);
        lua_pushvalue(L, 1);
        return 1;
    }
    const char* path = args.String(1);
    int results = OpenConfined(L, path, mode);
    if (results != 1) return results;
    ResetCurrent(L, global, standardGlobal);
    lua_pushvalue(L, -1);
    SetRawGlobal(L, global);
    return 1;
}

int Readfrom(lua_State* L) { return Redirect(L, "readfrom", "_INPUT", "_STDIN", "r"); }
int Writeto(lua_State* L) { return Redirect(L, "writeto", "_OUTPUT", "_STDOUT", "w"); }
int Appendto(lua_State* L) { return Redirect(L, "appendto", "_OUTPUT", "_STDOUT", "a"); }

bool ReadLine(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int c = EOF;
    bool any = false;
    while ((c = std::getc(f)) != EOF && c != '\n') {
        any = true;
        luaL_addchar(&b, static_cast<char>(c));
    }
    luaL_pushresult(&b);
    if (c == EOF && !any) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

bool ReadWord(lua_State* L, FILE* f)
{
    int c;
    do {
        c = std::getc(f);
    } while (c != EOF && std::isspace(c));
    if (c == EOF) return false;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (c != EOF && !std::isspace(c)) {
        luaL_addchar(&b, static_cast<char>(c));
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    luaL_pushresult(&b);
    return true;
}

void ReadAll(lua_State* L, FILE* f)
{
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) luaL_addlstring(&b, chunk, got);
    luaL_pushresult(&b);
}

bool ReadCount(lua_State* L, FILE* f, double count)
{
    if (!(count > 0)) {
        int c = std::getc(f);
        if (c == EOF) return false;
        std::ungetc(c, f);
        lua_pushliteral(L, "");
        return true;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    double left = count;
    char chunk[4096];
    bool any = false;
    while (left > 0) {
        std::size_t want = left < sizeof chunk ? static_cast<std::size_t>(left) : sizeof chunk;
        std::size_t got = std::fread(chunk, 1, want, f);
        if (got == 0) break;
        any = true;
        luaL_addlstring(&b, chunk, got);
        left -= static_cast<double>(got);
    }
    luaL_pushresult(&b);
    if (!any) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The file of read and write: an explicit handle as argument 1 (the values then start at 2),
// else the current one of the global `current`. Raises `missing` when there is no open file.
FileHandle* HandleArgument(lua_State* L, const char* current, const char* missing, int& first)
{
    FileHandle* h = ToHandle(L, 1);
    if (h)
        first = 2;
    else
        h = CurrentHandle(L, current);
    if (!h || !h->file) ScriptRaiseError(L, "%s", missing);
    return h;
}

// read([handle,] formats...): "*l" line (default), "*n" number, "*a" all, "*w" word, or a count.
int Read(lua_State* L)
{
    const ScriptArgs args(L, "read");
    int first = 1;
    FILE* f = HandleArgument(L, "_INPUT", "read: no open input file", first)->file;
    const int n = args.Count();
    if (n < first) {
        if (!ReadLine(L, f)) lua_pushnil(L);
        return 1;
    }
    int pushed = 0;
    for (int i = first; i <= n; ++i) {
        bool ok;
        if (args.Type(i) == LUA_TNUMBER) {
            ok = ReadCount(L, f, args.Number(i));
        } else {
            const char* format = lua_tostring(L, i);
            if (!format) args.Error(i, "invalid format");
            if (format[0] == '*') ++format;
            switch (format[0]) {
            case 'l': ok = ReadLine(L, f); break;
            case 'a':
                ReadAll(L, f);
                ok = true;
                break;
            case 'w': ok = ReadWord(L, f); break;
            case 'n': {
                double d = 0;
                ok = std::fscanf(f, "%lf", &d) == 1;
                if (ok) lua_pushnumber(L, d);
                break;
            }
            default: args.Error(i, "invalid format");
            }
        }
        if (!ok) {
            lua_pushnil(L);
            return pushed + 1;
        }
        ++pushed;
    }
    return pushed;
}

int Write(lua_State* L)
{
    const ScriptArgs args(L, "write");
    int first = 1;
    FileHandle* h = HandleArgument(L, "_OUTPUT", "write: no open output file", first);
    bool ok = true;
    const int n = args.Count();
    for (int i = first; i <= n; ++i) {
        if (args.Type(i) == LUA_TNUMBER) {
            ok = ok && std::fprintf(h->file, "%.16g", args.Number(i)) > 0;
        } else if (args.Type(i) == LUA_TSTRING) {
            std::size_t length = 0;
            const char* s = lua_tolstring(L, i, &length);
            ok = ok && std::fwrite(s, 1, length, h->file) == length;
        } else {
            args.Error(i, "string or number expected");
        }
    }
    if (!ok) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Seek(lua_State* L)
{
    const ScriptArgs args(L, "seek");
    FileHandle* h = ToHandle(L, 1);
    if (!h || !h->file) args.Error(1, "open file handle expected");
    const char* whence = args.IsString(2) ? args.String(2) : "cur";
    int mode;
    if (std::strcmp(whence, "set") == 0)
        mode = SEEK_SET;
    else if (std::strcmp(whence, "cur") == 0)
        mode = SEEK_CUR;
    else if (std::strcmp(whence, "end") == 0)
        mode = SEEK_END;
    else
        args.Error(2, "invalid mode");
    double offset = args.IsNumber(3) ? args.Number(3) : 0;
    if (std::fseek(h->file, static_cast<long>(offset), mode) != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, static_cast<double>(std::ftell(h->file)));
    return 1;
}

int Flush(lua_State* L)
{
    FileHandle* h = ToHandle(L, 1);
    if (!h) h = CurrentHandle(L, "_OUTPUT");
    if (!h || !h->file) return PushFailure(L, "no open file");
    if (std::fflush(h->file) != 0) return PushErrno(L, nullptr);
    lua_pushnumber(L, 1);
    return 1;
}

int Remove(lua_State* L)
{
    const char* path = ScriptArgs(L, "remove").String(1);
    std::string native;
    std::string error;
    if (!ConfinedPath(path, platform::WriteAccess::Delete, native, error)) return PushFailure(L, error.c_str());
    if (std::remove(native.c_str()) != 0) return PushErrno(L, path);
    platform::InvalidateAllDirectoryCaches();
    lua_pushnumber(L, 1);
    return 1;
}

int Rename(lua_State* L)
{
    const ScriptArgs args(L, "rename");
    const char* from = args.String(1);
    const char* to = args.String(2);
    std::string nativeFrom;
    std::string nativeTo;
    std::string error;
    if (!ConfinedPath(from, platform::WriteAccess::Delete, nativeFrom, error) ||
        !ConfinedPath(to, platform::WriteAccess::Write, nativeTo, error))
        return PushFailure(L, error.c_str());
    if (std::rename(nativeFrom.c_str(), nativeTo.c_str()) != 0) return PushErrno(L, from);
    platform::InvalidateAllDirectoryCaches();
    lua_pushnumber(L, 1);
    return 1;
}

// A fresh file name inside the save directory (the file is created empty, so the name is taken).
// Its "tmp" subdirectory must stay inside the roots: a planted symlink in its place would have the
// file made wherever it leads.
int Tmpname(lua_State* L)
{
    std::error_code ec;
    const std::string dir = (std::filesystem::path(platform::SaveDirectory()) / "tmp").string();
    if (platform::IsInsideRoots(dir)) std::filesystem::create_directories(dir, ec);
    if (!platform::IsInsideRoots(dir) || !std::filesystem::is_directory(dir, ec))
        return PushFailure(L, "tmpname: the temporary directory is not inside the save directory");
    std::string name = dir + "/lua_XXXXXX";
    if (!platform::CreateUniqueFile(name)) return PushErrno(L, nullptr);
    lua_pushstring(L, name.c_str());
    return 1;
}

int Date(lua_State* L)
{
    const char* format = lua_isstring(L, 1) ? lua_tostring(L, 1) : "%c";
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (format[0] == '!') {
        ++format;
        parts = platform::UniversalTime(now);
    } else {
        parts = platform::LocalTime(now);
    }
    char text[512];
    std::size_t length = std::strftime(text, sizeof text, format, &parts);
    if (length == 0 && format[0]) text[0] = '\0';
    lua_pushstring(L, text);
    return 1;
}

// Seconds since the program started. The scripts were written for a clock that counted wall
// time (not processor time), which is what they get.
const auto programStart = std::chrono::steady_clock::now();
int Clock(lua_State* L)
{
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - programStart;
    lua_pushnumber(L, elapsed.count());
    return 1;
}

int Getenv(lua_State* L)
{
    const char* name = ScriptArgs(L, "getenv").String(1);
    const std::optional<std::string> value = platform::EnvironmentVariable(name);
    if (value)
        lua_pushlstring(L, value->data(), value->size());
    else
        lua_pushnil(L);
    return 1;
}

} // namespace

void OpenLua40Io(lua_State* L)
{
    CloseLua40Files(L);
    // The classic io library made two tags, for open and for closed files, before any other
    // tag: the engine's tags keep their classic numbers after them. File handles answer `tag`
    // with the first.
    int fileTag = ScriptNewTag(L);
    ScriptNewTag(L);
    luaL_newmetatable(L, kFileMeta);
    lua_pushinteger(L, fileTag);
    lua_setfield(L, -2, "__tag");
    lua_pushcfunction(L, HandleGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, HandleToString);
    lua_setfield(L, -2, "__tostring");
    // Scripts may neither read nor replace it: without its __gc, handles would never be closed.
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);

    PushHandle(L, stdin, true);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDIN");
    lua_setglobal(L, "_INPUT");
    PushHandle(L, stdout, true);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "_STDOUT");
    lua_setglobal(L, "_OUTPUT");
    PushHandle(L, stderr, true);
    lua_setglobal(L, "_STDERR");

    static const struct {
        const char* name;
        ScriptFunction fn;
    } functions[] = {
        {"readfrom", Readfrom}, {"writeto", Writeto},     {"appendto", Appendto}, {"read", Read},
        {"write", Write},       {"remove", Remove},       {"rename", Rename},     {"tmpname", Tmpname},
        {"seek", Seek},         {"closefile", Closefile}, {"openfile", Openfile}, {"flush", Flush},
        {"date", Date},         {"clock", Clock},         {"getenv", Getenv},
    };
    for (const auto& f : functions) RegisterScriptFunction(L, f.name, f.fn);
}

void CloseLua40Files(lua_State* L)
{
    if (!L) return;
    lua_getfield(L, LUA_REGISTRYINDEX, kFileMeta);
    bool open = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!open) return;
    ResetCurrent(L, "_INPUT", "_STDIN");
    ResetCurrent(L, "_OUTPUT", "_STDOUT");
}
