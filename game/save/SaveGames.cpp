// The save directory and the user profiles of the game object, and the paths of saved games.
//
// The scripts see save paths as the rules name the save directory ("save"), a user directory
// below it ("save\user_0") and the files in it ("save\user_0\save_0000.sav"). On disk the save
// directory lies below the user's save root (SaveGames::SaveDir()). NativeSavePath is the one way from
// a script's path to the disk: it refuses anything that could lead out of the save directory.
//
// A user directory is "user_<n>" directly inside the save directory, holding a file "name" with
// the user's name. A new one is complete before anyone sees it as a user: the name file is
// written whole (atomic file) and a directory whose name file could not be written is removed.
#include "game/save/SaveGames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/engine/Console.h"
#include "core/io/AtomicFile.h"
#include "core/io/FileUtil.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "game/Game.h"
#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

namespace {

constexpr int kMaxNumber = 9998;
constexpr const char* kUserPrefix = "user_";
constexpr const char* kNameFile = "name";
constexpr std::size_t kMaxUserName = 255;

// The components of a script path ("\" or "/" separated; empty and "." components dropped);
// false for a path that could lead out: absolute, with a drive or stream name, with "..", or
// with control characters.
bool SplitScriptPath(const std::string& path, std::vector<std::string>& parts, std::string* error)
{
    if (path.empty() || !Rules::IsConfinedSaveDir(path)) {
        if (error) *error = "\"" + path + "\" is not a path inside the save directory";
        return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty()) {
        if (error) *error = "\"" + path + "\" names no file";
        return false;
    }
    return true;
}

// The parts after the save directory's own name; false when the path does not begin with it.
bool StripSaveDirName(const std::vector<std::string>& parts, const std::vector<std::string>& prefix,
                      std::vector<std::string>& rest)
{
    if (prefix.empty() || parts.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!EqualNoCase(parts[i], prefix[i])) return false;
    rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(prefix.size()), parts.end());
    return true;
}

std::string JoinNative(std::string dir, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) dir += "/" + part;
    return dir;
}

// A user's name as its name file gives it: the text up to its first line end (at most 255
// bytes), or, when there is none to read, what is wrong with the file.
struct ProfileName {
    std::string text;
    const char* damage = nullptr; // null: the name was read
};

// Read by the checked open: a name file that is a link leading out of the save directory, or a
// FIFO, is not read.
ProfileName ReadUserName(const std::string& nativeDir)
{
    FileStream file;
    const std::string path = nativeDir + "/" + kNameFile;
    if (file.Open(path.c_str(), 'r') != kStreamOk) {
        switch (file.OpenResult()) {
        case platform::DataOpen::kMissing: return {{}, "is missing"};
        case platform::DataOpen::kOutside: return {{}, "leads out of the save directory"};
        case platform::DataOpen::kNotAFile: return {{}, "is not a regular file"};
        default: return {{}, "cannot be opened"};
        }
    }
    // A larger file is read no further than the name can go.
    std::string text(static_cast<std::size_t>(std::min<std::int64_t>(file.Size(), kMaxUserName)), '\0');
    if (!file.Read(text.data(), text.size())) return {{}, "cannot be read"};
    const std::size_t end = text.find_first_of(std::string("\r\n\0", 3));
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) return {{}, "holds no name"};
    return {text, nullptr};
}

// Whether a save directory entry has the name the game gives its users' folders ("user_<n>").
bool IsUserFolderName(const std::string& entry)
{
    const std::size_t prefix = std::strlen(kUserPrefix);
    if (entry.size() <= prefix || entry.size() > prefix + 4 || !EqualNoCase(entry.substr(0, prefix), kUserPrefix))
        return false;
    return entry.find_first_not_of("0123456789", prefix) == std::string::npos;
}

bool IsDirectory(const std::string& native) { return FileAttributesMatch(native.c_str(), kFileAttrDirectory) == 1; }

} // namespace

// ================================================================ the save directory

SaveGames::SaveGames(Game& game, RequestQueue& requests) : game_(game), requests_(requests) {}

SaveGames::~SaveGames()
{
    if (!saveDir_.empty()) platform::SetScriptSaveDirectory("");
}

void SaveGames::UseRulesSaveDir()
{
    saveDir_ = game_.GetRules().SaveDirectoryPath();
    // The scripts' "save\..." is this directory for every file function (GetSaveDir names it so).
    platform::SetScriptSaveDirectory(saveDir_.empty() ? std::string() : SaveDirName());
    if (saveDir_.empty()) {
        console.Print("No user save directory: games cannot be saved");
        return;
    }
    if (!CreateDirectoryPath(saveDir_.c_str())) console.Printf("Cannot create the save directory %s", saveDir_.c_str());
}

void SaveGames::Forget()
{
    saveDir_.clear();
    platform::SetScriptSaveDirectory("");
    userName_.reset();
    userDir_.reset();
}

std::string SaveGames::SaveDirName() const
{
    std::string name = game_.GetRules().Values().saveDir;
    for (char& c : name)
        if (c == '/') c = '\\';
    while (!name.empty() && name.back() == '\\') name.pop_back();
    return name;
}

std::string SaveGames::UserSaveDirNative() const
{
    if (saveDir_.empty()) return std::string();
    if (userDir_) {
        std::vector<std::string> parts, prefix, rest;
        SplitScriptPath(SaveDirName(), prefix, nullptr);
        if (SplitScriptPath(*userDir_, parts, nullptr) && StripSaveDirName(parts, prefix, rest) && rest.size() == 1)
            return platform::ResolvePath(JoinNative(saveDir_, rest));
    }
    return platform::ResolvePath(saveDir_);
}

std::string SaveGames::AutoSavePath() const
{
    const std::string dir = UserSaveDirNative();
    return dir.empty() ? std::string() : dir + "/" + kAutoSaveFile;
}

std::optional<std::string> SaveGames::NativeSavePath(const std::string& path, std::string* error) const
{
    if (saveDir_.empty()) {
        if (error) *error = "there is no save directory";
        return std::nullopt;
    }
    std::vector<std::string> parts, prefix, rest;
    if (!SplitScriptPath(path, parts, error)) return std::nullopt;
    SplitScriptPath(SaveDirName(), prefix, nullptr);
    if (StripSaveDirName(parts, prefix, rest)) return platform::ResolvePath(JoinNative(saveDir_, rest));
    if (parts.size() == 1) return platform::ResolvePath(UserSaveDirNative() + "/" + parts.front());
    if (error) *error = "\"" + path + "\" is not a path inside the save directory";
    return std::nullopt;
}

std::optional<std::string> SaveGames::NativeSaveDirPath(const std::string& path) const
{
    if (saveDir_.empty()) return std::nullopt;
    std::vector<std::string> parts, prefix;
    if (!SplitScriptPath(path, parts, nullptr)) return std::nullopt;
    SplitScriptPath(SaveDirName(), prefix, nullptr);
    if (parts.size() < prefix.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!EqualNoCase(parts[i], prefix[i])) return std::nullopt;
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(prefix.size()));
    return platform::ResolvePath(JoinNative(saveDir_, parts));
}

std::string SaveGames::GetSaveDir(bool user)
{
    if (saveDir_.empty()) return std::string();
    // Whoever asks for the directory is about to look at its saves: an automatic save still
    // being written is in place first.
    WaitForBackgroundSave();
    const bool ofUser = user && userDir_.has_value();
    const std::string native = ofUser ? UserSaveDirNative() : saveDir_;
    if (!CreateDirectoryPath(native.c_str())) console.Printf("Cannot create the save directory %s", native.c_str());
    return (ofUser ? *userDir_ : SaveDirName()) + "\\";
}

// ================================================================ users

std::optional<std::string> SaveGames::CreateUser(const std::string& name, bool makeCurrent)
{
    if (saveDir_.empty()) return std::nullopt;
    CreateDirectoryPath(saveDir_.c_str());
    std::string entry;
    std::string native;
    for (int n = 0; n <= kMaxNumber && entry.empty(); ++n) {
        const std::string candidate = kUserPrefix + std::to_string(n);
        const std::string path = platform::ResolvePath(saveDir_ + "/" + candidate);
        if (FileAttributesMatch(path.c_str(), kFileAttrAll) != 0) continue;
        entry = candidate;
        native = path;
    }
    if (entry.empty()) {
        console.Printf("CreateUser: every user number is taken in %s", saveDir_.c_str());
        return std::nullopt;
    }
    if (!CreateDirectoryPath(native.c_str())) {
        console.Printf("CreateUser: cannot create %s", native.c_str());
        return std::nullopt;
    }
    std::string error;
    if (!WriteFileAtomic((native + "/" + kNameFile).c_str(), name.data(), name.size(), &error)) {
        // A directory without its name would count as no user, yet take the number for ever.
        RemoveDirectoryTree(native.c_str(), true);
        console.Printf("CreateUser: the name of %s could not be written: %s", native.c_str(), error.c_str());
        return std::nullopt;
    }
    const std::string dir = SaveDirName() + "\\" + entry;
    if (makeCurrent) {
        userName_ = name;
        userDir_ = dir;
    }
    return dir;
}

std::optional<std::string> SaveGames::UserByDir(const std::string& dir, bool makeCurrent)
{
    if (saveDir_.empty()) return std::nullopt;
    std::vector<std::string> parts, prefix, rest;
    if (!SplitScriptPath(dir, parts, nullptr)) return std::nullopt;
    SplitScriptPath(SaveDirName(), prefix, nullptr);
    // Only a directory directly inside the save directory is a user's.
    if (!StripSaveDirName(parts, prefix, rest)) {
        if (parts.size() != 1) return std::nullopt;
        rest = parts;
    }
    if (rest.size() != 1) return std::nullopt;
    const std::string native = platform::ResolvePath(saveDir_ + "/" + rest.front());
    if (!IsDirectory(native) || !platform::IsInsideRoots(native)) return std::nullopt;
    // The entry as it is spelt on disk.
    const std::size_t slash = native.find_last_of('/');
    const std::string entry = slash == std::string::npos ? native : native.substr(slash + 1);
    ProfileName name = ReadUserName(native);
    if (name.damage) {
        // A user's folder whose name was damaged from outside (a file system, a backup, a hand
        // edit) is still the player's, with the saves in it: it goes by its folder's name, and
        // nothing is made over it. Another folder without a name is no user.
        if (!IsUserFolderName(entry)) return std::nullopt;
        if (makeCurrent)
            console.Printf("Profile %s\\%s: its name file %s; the profile goes on under the name %s",
                           SaveDirName().c_str(), entry.c_str(), name.damage, entry.c_str());
        name.text = entry;
    }
    if (makeCurrent) {
        userName_ = name.text;
        userDir_ = SaveDirName() + "\\" + entry;
    }
    return name.text;
}

int SaveGames::GetUsersList(std::vector<UserEntry>& list, bool excludeCurrent)
{
    if (saveDir_.empty()) return 0;
    std::vector<FileFindRecord> entries;
    if (!FindFiles((saveDir_ + "/*").c_str(), entries)) return 0;
    const std::string base = SaveDirName();
    int added = 0;
    for (const FileFindRecord& entry : entries) {
        if ((entry.attributes & kFileAttrDirectory) == 0) continue;
        const std::string dir = base + "\\" + entry.name;
        const std::optional<std::string> name = UserByDir(dir, false);
        if (!name) continue;
        if (excludeCurrent && userDir_ && EqualNoCase(*userDir_, dir)) continue;
        list.push_back(UserEntry{*name, dir});
        ++added;
    }
    return added;
}

std::optional<std::string> SaveGames::NewSaveName()
{
    const std::string dirText = GetSaveDir(true);
    if (dirText.empty()) return std::nullopt;
    const std::string native = UserSaveDirNative();
    for (int n = 0; n <= kMaxNumber; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "save_%04d.sav", n);
        const std::string path = platform::ResolvePath(native + "/" + name);
        if (FileAttributesMatch(path.c_str(), kFileAttrAll) != 0) continue;
        // The number is taken by creating its file, never by seeing it free: another game on
        // the same profile asking at the same moment gets the next one, and neither save
        // replaces the other's.
        std::string error;
        bool taken = false;
        if (platform::CreateNewFileInsideRoots(path, &taken, &error)) return dirText + name;
        if (taken) continue; // by another game, meanwhile
        console.Printf("SaveGame: %s", error.c_str());
        return std::nullopt;
    }
    return std::nullopt;
}

void SaveGames::ReleaseSaveName(const std::string& path)
{
    const std::optional<std::string> native = NativeSavePath(path, nullptr);
    FileFindRecord record;
    // Still the empty file NewSaveName made: no save went into it.
    if (native && FileAttributesMatch(native->c_str(), kFileAttrAll, &record) != 0 &&
        (record.attributes & kFileAttrDirectory) == 0 && record.size == 0)
        DeleteFilePath(native->c_str());
}
