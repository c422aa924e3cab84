// File and directory script functions: file dates and listings, directories made and removed,
// the title of a saved game, values and lines of text files, and the path-name functions.
//
// Every path a script names stays inside the game and save directories: a listing or a file
// outside them is not there for the scripts (nothing, or an empty table), and creating or
// removing outside them fails. Removing a tree never follows a symlink. Listings of the save
// directory's script paths ("save\user_0\*.sav") read the saves themselves (Game::
// NativeSaveDirPath).
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"
#include "script_api/ScriptApiGroups.h"
#include "script_api/ScriptObjectArgs.h"
#include "script_api/game/ScriptGameFunctions.h"

namespace {

// A flag argument: it counts only when it is a number; absent or not a number gives fallback.
bool FlagArg(const ScriptArgs& args, int index, bool fallback)
{
    return args.Type(index) == LUA_TNUMBER ? args.Number(index) != 0 : fallback;
}

int PushTruth(lua_State* L, bool value)
{
    if (!value) return 0;
    lua_pushnumber(L, 1);
    return 1;
}

int PushText(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

// The directory part of a pattern or path ("\" or "/" separated), empty for a bare name.
std::string DirectoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether a path (or the directory a pattern lists) lies inside the game and save directories.
bool Inside(const std::string& path) { return platform::IsInsideRoots(platform::ResolvePath(path)); }

// The entries a pattern matches, when it lists a directory inside the roots. A directory the
// scripts name by the save directory's name ("save\user_0\*.sav", as GetSaveDir gives it) is
// listed where the saves are, below the user's save root; the half-written files of a save in
// progress are not listed.
bool FindInside(const char* pattern, std::vector<FileFindRecord>& found)
{
    const std::string dir = DirectoryOf(pattern);
    const std::optional<std::string> saves = NativeScriptSavePath(dir);
    if (!saves) return Inside(dir) && FindFiles(pattern, found);
    const std::string name = std::string(pattern).substr(dir.size() + 1);
    if (!FindFiles((*saves + "/" + name).c_str(), found)) return false;
    std::erase_if(found, [](const FileFindRecord& r) {
        return platform::IsTemporaryName(r.name) || platform::IsFileSetJournalName(r.name);
    });
    return true;
}

// Pushes the local-time fields of a time stamp into the table on top of the stack.
void SetTimeFields(lua_State* L, std::time_t stamp)
{
    std::tm t{};
    localtime_r(&stamp, &t);
    const struct {
        const char* name;
        int value;
    } fields[] = {{"year", t.tm_year + 1900}, {"month", t.tm_mon + 1}, {"day", t.tm_mday},
                  {"hour", t.tm_hour},        {"min", t.tm_min},       {"sec", t.tm_sec}};
    for (const auto& f : fields) {
        lua_pushnumber(L, f.value);
        lua_setfield(L, -2, f.name);
    }
}

// The whole text of a file read through the pak file system; false when it cannot be opened
// (or lies outside the roots).
bool ReadTextFile(const std::string& path, std::string& text)
{
    if (!Inside(path)) return false;
    PakFile file;
    if (file.Open(path.c_str(), 'r') != kStreamOk) return false;
    text = file.ReadAll();
    return true;
}

// The lines of a text without their line ends ("\n", "\r\n").
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// ------------------------------------------------------------------ files and directories

int FDateTime(lua_State* L)
{
    const ScriptArgs args(L, "FDateTime");
    const char* pattern = args.String(1, "file name expected");
    std::vector<FileFindRecord> found;
    if (!FindInside(pattern, found) || found.empty()) return 0;
    const std::time_t stamp = found.front().writeTime;
    std::tm t{};
    localtime_r(&stamp, &t);
    const double values[] = {static_cast<double>(stamp),        static_cast<double>(t.tm_year + 1900),
                             static_cast<double>(t.tm_mon + 1), static_cast<double>(t.tm_mday),
                             static_cast<double>(t.tm_hour),    static_cast<double>(t.tm_min),
                             static_cast<double>(t.tm_sec)};
    for (double v : values) lua_pushnumber(L, v);
    return 7;
}

int FindDir(lua_State* L)
{
    const ScriptArgs args(L, "FindDir");
    const char* path = args.String(1, "dir name expected");
    std::vector<FileFindRecord> found;
    return PushTruth(L, FindInside(path, found) && !found.empty() && (found.front().attributes & kFileAttrDirectory));
}

int CreateDirectory(lua_State* L)
{
    return PushTruth(L, CreateDirectoryPath(ScriptArgs(L, "CreateDirectory").String(1)));
}

int RemoveDirectory(lua_State* L)
{
    const ScriptArgs args(L, "RemoveDirectory");
    const char* path = args.String(1);
    return PushTruth(L, RemoveDirectoryTree(path, FlagArg(args, 2, false)));
}

// GetFilesList(pattern [, directories [, detail]]) -> table, 1 or nil (whether ".." was met).
// With detail each element is {name, time, size (bytes)}; detail above 1 adds the time's fields.
int GetFilesList(lua_State* L)
{
    const ScriptArgs args(L, "GetFilesList");
    const std::string pattern = args.String(1);
    const bool directories = FlagArg(args, 2, false);
    const double detail = args.Type(3) == LUA_TNUMBER ? args.Number(3) : 0;
    lua_newtable(L);
    std::vector<FileFindRecord> found;
    bool parent = false;
    if (FindInside(pattern.c_str(), found)) {
        const std::string dir = DirectoryOf(pattern);
        const std::string name = pattern.substr(dir.empty() ? 0 : dir.size() + 1);
        // A listed directory has a ".." entry unless it is one of the roots (nothing above
        // them is open to the scripts).
        parent = directories && WildcardMatch(name, "..") && Inside(dir.empty() ? ".." : dir + "\\..");
    }
    int index = 0;
    for (const FileFindRecord& r : found) {
        if (((r.attributes & kFileAttrDirectory) != 0) != directories) continue;
        if (detail == 0) {
            PushText(L, r.name);
        } else {
            lua_newtable(L);
            PushText(L, r.name);
            lua_setfield(L, -2, "name");
            lua_pushnumber(L, static_cast<double>(r.writeTime));
            lua_setfield(L, -2, "time");
            lua_pushnumber(L, static_cast<double>(r.size));
            lua_setfield(L, -2, "size");
            if (detail > 1) SetTimeFields(L, r.writeTime);
        }
        lua_rawseti(L, -2, ++index);
    }
    if (parent)
        lua_pushnumber(L, 1);
    else
        lua_pushnil(L);
    return 2;
}

// The title stored at the start of a saved game: its first 32 bytes up to the first zero byte;
// empty for a missing file and for one shorter than 32 bytes. A title that fills all 32 bytes
// is taken whole.
std::string ReadSaveGameName(const char* path)
{
    constexpr std::size_t kTitleBytes = 32;
    std::string text;
    if (!ReadTextFile(path, text) || text.size() < kTitleBytes) return std::string();
    text.resize(kTitleBytes);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

int NameSavedGame(lua_State* L)
{
    const ScriptArgs args(L, "NameSavedGame");
    const std::string title = ReadSaveGameName(args.String(1, "file name expected"));
    return title.empty() ? 0 : PushText(L, title);
}

// StrInFile(file, key): the value of the first top-level list named key in a definition file.
// A file that cannot be read, or a list without a value, is a script error (not the end of the
// game, as a definition file the engine itself needs would be).
int StrInFile(lua_State* L)
{
    const ScriptArgs args(L, "StrInFile");
    const char* file = args.String(1);
    const char* key = args.String(2);
    constexpr std::size_t kMaxValue = 1023;
    if (!Inside(file)) ScriptRaiseError(L, "StrInFile: \"%s\" lies outside the game and save directories", file);
    Parcon parser;
    parser.ParseWhole(file, true);
    const ParconNode* root = parser.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        if (!list->IsList() || !list->Name() || std::string(list->Name()) != key) continue;
        ParconCursor cursor(list);
        const char* text = cursor.NextString();
        std::string value = text ? text : "";
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        return PushText(L, value);
    }
    return 0;
}

// ------------------------------------------------------------------ path names

int CutFileExt(lua_State* L) { return PushText(L, PathCutExt(ScriptArgs(L, "CutFileExt").String(1))); }

int ExtractFileExt(lua_State* L) { return PushText(L, PathExt(ScriptArgs(L, "ExtractFileExt").String(1))); }

int ExtractFileName(lua_State* L)
{
    const ScriptArgs args(L, "ExtractFileName");
    const char* path = args.String(1);
    return PushText(L, PathFileName(path, FlagArg(args, 2, true)));
}

int IsFileInDir(lua_State* L)
{
    const ScriptArgs args(L, "IsFileInDir");
    const char* pattern = args.String(1);
    return PushTruth(L, Inside(DirectoryOf(pattern)) && FileExistsInDir(pattern, FlagArg(args, 2, false)));
}

// FileToStr(file): the file's lines joined with "|" (empty lines before the first text leave no
// trace); nothing when the file cannot be opened.
int FileToStr(lua_State* L)
{
    const ScriptArgs args(L, "FileToStr");
    std::string text;
    if (!ReadTextFile(args.String(1), text)) return 0;
    std::string result;
    for (const std::string& line : SplitLines(text)) {
        if (!result.empty()) result += '|';
        result += line;
    }
    return PushText(L, result);
}

// GetFilesDescription([dir]): the table of lower-cased file names and their descriptions in the
// directory's "descript.ion" (the game directory's without a directory).
int GetFilesDescription(lua_State* L)
{
    static const std::string kFile = "descript.ion";
    const ScriptArgs args(L, "GetFilesDescription");
    std::string path = args.IsString(1) ? args.String(1) : "";
    const bool namesFile = path.size() >= kFile.size() && EqualNoCase(path.substr(path.size() - kFile.size()), kFile);
    if (!namesFile) {
        if (!path.empty() && path.back() != '\\') path += '\\';
        path += kFile;
    }
    lua_newtable(L);
    std::string text;
    if (!ReadTextFile(path, text)) return 1;
    std::string name;
    std::string rest;
    for (const std::string& line : SplitLines(text)) {
        if (!SplitNameValue(line.c_str(), &name, &rest)) continue;
        PushText(L, rest);
        lua_setfield(L, -2, name.c_str());
    }
    return 1;
}

} // namespace

void RegisterFileScriptFunctions(lua_State* L)
{
    static const ScriptFunctionEntry kFunctions[] = {
        {"FDateTime", FDateTime},
        {"FindDir", FindDir},
        {"CreateDirectory", CreateDirectory},
        {"RemoveDirectory", RemoveDirectory},
        {"GetFilesList", GetFilesList},
        {"NameSavedGame", NameSavedGame},
        {"StrInFile", StrInFile, kReadsFiles},
        {"CutFileExt", CutFileExt},
        {"ExtractFileExt", ExtractFileExt},
        {"ExtractFileName", ExtractFileName},
        {"IsFileInDir", IsFileInDir},
        {"FileToStr", FileToStr},
        {"GetFilesDescription", GetFilesDescription},
    };
    RegisterScriptFunctions(L, kFunctions);
}
