// The settings file in place of the Windows registry.
//
// One file per program: $XDG_CONFIG_HOME/<program>/settings.ini (when XDG_CONFIG_HOME is
// unset or not absolute: $HOME/.config/<program>/settings.ini). Registry key paths are the
// section names, value names and types (DWORD and string) are kept, in the syntax of .reg
// files:
//
//   [Software\Tolvaren\Driftmoor]
//   "ScrWidth"=dword:00000400
//   "CD"="D:\\games"
//
// Key and value names match ignoring ASCII case, as in the registry. Lines that cannot be
// read (comments, malformed lines) are ignored and kept as they are when the file is
// rewritten, and so is every line of a value the change does not touch (a hand-written
// `ScrWidth = dword:400` stays so). Every change rewrites the whole file through a temporary
// file beside it that is flushed, fsynced and renamed over the old one; a settings file that
// is a symlink is rewritten where the link points, and stays a link. A file larger than 1 MiB,
// or a FIFO or device in its place, is refused (reads fail, writes fail without touching it).
//
// A file holding a byte no settings text holds (a NUL or another control character than tab,
// carriage return and line feed: random bytes, damage from outside) is damaged: reads find
// nothing in it, and the first change (or SetAsideIfDamaged, which the program calls at its
// start to say so) moves it aside to "<file>.damaged", an older one replaced, and writes a clean
// file in its place. Nothing of it is appended to or kept in the new file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class SettingType { Dword, String };

struct SettingValue {
    SettingType type = SettingType::Dword;
    std::uint32_t dword = 0;
    std::string text;

    static SettingValue Dword(std::uint32_t v) { return {SettingType::Dword, v, {}}; }
    static SettingValue String(std::string s) { return {SettingType::String, 0, std::move(s)}; }
};

class Settings {
public:
    static constexpr std::size_t kMaxFileSize = 1u << 20;

    // A settings file at an explicit path (tests, tools).
    explicit Settings(std::string filePath) : path_(std::move(filePath)) {}

    // $XDG_CONFIG_HOME/<program>/settings.ini or $HOME/.config/<program>/settings.ini; empty
    // when neither variable gives a directory.
    static std::string DefaultPath(const std::string& program);

    const std::string& Path() const { return path_; }

    // When the file is damaged (above): moves it aside and writes a clean empty file; the path
    // it was moved to. Nothing when it is not damaged, or could not be moved (then it stays).
    std::optional<std::string> SetAsideIfDamaged() const;

    // Opens the key, creating it (and the file and its directory) when missing, like
    // RegCreateKeyEx. True when the key exists afterwards.
    bool CreateKey(const std::string& key) const;
    bool HasKey(const std::string& key) const;

    // The value, or nothing when the file, the key or the value is missing or unreadable.
    std::optional<SettingValue> ReadValue(const std::string& key, const std::string& name) const;
    // False when missing or of the other type; *out is left untouched then.
    bool ReadDword(const std::string& key, const std::string& name, std::uint32_t* out) const;
    bool ReadString(const std::string& key, const std::string& name, std::string* out) const;

    // Write a value, creating the key (and file) when missing. False when the file cannot be
    // written (the old file then stays as it was).
    bool WriteDword(const std::string& key, const std::string& name, std::uint32_t value) const;
    bool WriteString(const std::string& key, const std::string& name, const std::string& value) const;
    // Several values of one key in one rewrite, in order.
    bool WriteValues(const std::string& key, const std::vector<std::pair<std::string, SettingValue>>& values) const;
    // True when the value is gone afterwards (also when it was never there).
    bool DeleteValue(const std::string& key, const std::string& name) const;

private:
    std::string path_;
};

// The program name used for the default settings file ("driftmoor" unless set).
void SetProgramName(const std::string& program);
std::string ProgramName();
// The settings of this program: Settings(Settings::DefaultPath(ProgramName())).
Settings ProgramSettings();

} // namespace platform
