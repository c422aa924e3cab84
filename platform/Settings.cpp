#include "platform/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PathResolver.h"
#include "platform/SafeWrite.h"

namespace platform {

namespace {

std::mutex fileMutex; // serialises the read-modify-write of settings files in this process
std::mutex nameMutex;
std::string programName = "driftmoor";

// ------------------------------------------------------------------ the file in memory

struct Line {
    enum Kind { Raw, Value } kind = Raw;
    std::string raw;  // the line as it was read (a Value line written unchanged keeps it)
    std::string name; // Value
    SettingValue value;
    bool changed = false; // a Value set by this write: written in the file's own syntax
};

struct Section {
    std::string name;
    std::vector<Line> lines;
    std::string header; // the header line as read; empty for a new section
};

struct Document {
    std::vector<Line> preamble; // lines before the first section
    std::vector<Section> sections;
};

bool EqualsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool IsBlankLine(const std::string& raw) { return raw.find_first_not_of(" \t\r") == std::string::npos; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses a quoted string starting at s[i] == '"'; on success i is just past the closing quote.
bool ParseQuoted(const std::string& s, std::size_t& i, std::string& out)
{
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
            if (i + 2 > s.size()) return false;
            int h = HexDigit(s[i]), l = HexDigit(s[i + 1]);
            if (h < 0 || l < 0) return false;
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return false; // no closing quote
}

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", u);
                out += buf;
            } else {
                out.push_back(c);
            }
        }
    }
    out += '"';
    return out;
}

// A value line: "name"=dword:hhhhhhhh | "name"="text" (an unquoted name is accepted too).
bool ParseValueLine(const std::string& text, Line& line)
{
    std::string s = Trim(text);
    std::size_t i = 0;
    std::string name;
    if (!s.empty() && s[0] == '"') {
        if (!ParseQuoted(s, i, name)) return false;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size() || s[i] != '=') return false;
    } else {
        std::size_t eq = s.find('=');
        if (eq == std::string::npos) return false;
        name = Trim(s.substr(0, eq));
        i = eq;
    }
    if (name.empty()) return false;
    ++i; // '='
    std::string data = Trim(s.substr(i));
    if (!data.empty() && data[0] == '"') {
        std::size_t j = 0;
        std::string value;
        if (!ParseQuoted(data, j, value) || j != data.size()) return false;
        line.value = SettingValue::String(std::move(value));
    } else if (data.size() > 6 && EqualsNoCase(data.substr(0, 6), "dword:")) {
        std::string hex = data.substr(6);
        if (hex.empty() || hex.size() > 8) return false;
        std::uint32_t v = 0;
        for (char c : hex) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        line.value = SettingValue::Dword(v);
    } else {
        return false;
    }
    line.kind = Line::Value;
    line.name = std::move(name);
    return true;
}

Document Parse(const std::string& text)
{
    Document doc;
    std::vector<Line>* current = &doc.preamble;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // raw keeps the line exactly as stored (a CR before the LF included), so a line that is
        // kept unread is written back byte for byte; content is what the line says.
        std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        std::string content = raw;
        if (!content.empty() && content.back() == '\r') content.pop_back();
        std::string t = Trim(content);
        Line line;
        line.raw = raw;
        if (t.empty() || t[0] == ';' || t[0] == '#') {
            current->push_back(std::move(line));
        } else if (t[0] == '[') {
            if (t.size() >= 2 && t.back() == ']') {
                doc.sections.push_back(Section{t.substr(1, t.size() - 2), {}, raw});
                current = &doc.sections.back().lines;
            } else {
                current->push_back(std::move(line)); // malformed header: kept, ignored
            }
        } else {
            if (!ParseValueLine(content, line)) line.kind = Line::Raw; // malformed: kept, ignored
            current->push_back(std::move(line));
        }
    }
    return doc;
}

std::string Serialise(const Document& doc)
{
    std::string out;
    // Lines this write did not change go back byte for byte: a hand-edited file keeps its layout.
    auto emit = [&out](const Line& l) {
        if (l.kind == Line::Raw || !l.changed) {
            out += l.raw;
        } else {
            out += Quote(l.name);
            out += '=';
            if (l.value.type == SettingType::Dword) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", l.value.dword);
                out += buf;
            } else {
                out += Quote(l.value.text);
            }
        }
        out += '\n';
    };
    for (const Line& l : doc.preamble) emit(l);
    for (const Section& s : doc.sections) {
        if (s.header.empty()) {
            out += '[';
            out += s.name;
            out += ']';
        } else {
            out += s.header;
        }
        out += '\n';
        for (const Line& l : s.lines) emit(l);
    }
    return out;
}

Section* FindSection(Document& doc, const std::string& key)
{
    for (Section& s : doc.sections)
        if (EqualsNoCase(s.name, key)) return &s;
    return nullptr;
}

Line* FindValue(Section& s, const std::string& name)
{
    for (Line& l : s.lines)
        if (l.kind == Line::Value && EqualsNoCase(l.name, name)) return &l;
    return nullptr;
}

// A key path is usable as a section name when it has no line break and no ']' at the end.
bool ValidKey(const std::string& key)
{
    if (key.empty() || key.find_first_of("\r\n") != std::string::npos) return false;
    if (key.back() == ']') return false;
    return Trim(key) == key;
}

bool ValidName(const std::string& name) { return !name.empty(); }

// ------------------------------------------------------------------ file access

enum class LoadResult { Ok, Missing, Damaged, Failed };

// A byte no settings text holds: the game writes every control character of a value escaped,
// and an editor writes none but tab and the line ends. Random bytes almost always hold one.
bool IsDamagedText(const std::string& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) return true;
    }
    return false;
}

LoadResult Load(const std::string& path, Document& doc)
{
    if (path.empty()) return LoadResult::Failed;
    // A FIFO or a device in place of the file is refused, not waited on.
    const int fd = OpenRegularForRead(path);
    if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) > Settings::kMaxFileSize) {
        ::close(fd);
        return LoadResult::Failed;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return LoadResult::Failed;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > Settings::kMaxFileSize) {
            ::close(fd);
            return LoadResult::Failed;
        }
    }
    ::close(fd);
    if (IsDamagedText(text)) return LoadResult::Damaged;
    doc = Parse(text);
    return LoadResult::Ok;
}

bool MakeDirectories(const std::string& dir)
{
    if (dir.empty()) return true;
    std::string partial;
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        partial = dir.substr(0, slash);
        pos = slash + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary file beside the file, written, fsynced, renamed over it; then the directory is
// fsynced so the rename itself is durable. A settings file that is a symlink (kept with the
// user's other configuration, say) is replaced where the link points: the link stays a link.
bool Save(const std::string& path, const Document& doc)
{
    const std::string target = FollowFinalSymlinks(path);
    if (target.empty()) return false;
    if (!MakeDirectories(target.find('/') == std::string::npos ? std::string() : NativeParent(target))) return false;
    mode_t mode = 0600;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        mode = st.st_mode & 07777;
    }
    std::string temp;
    const int fd = CreateTemporaryBeside(target, temp);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    bool ok = WriteAll(fd, Serialise(doc)) && ::fsync(fd) == 0;
    // The lock keeps a starting game's cleaner off the temporary until it is renamed: it lives
    // on a second descriptor, so that the close is still checked first.
    const int lock = ::dup(fd);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ReplaceWithTemporary(temp, target);
    if (!ok) ::unlink(temp.c_str());
    if (lock >= 0) ::close(lock);
    return ok;
}

// Moves the damaged file (where a link leads) aside to "<file>.damaged", an older one replaced,
// and writes a clean empty file in its place. The path it went to; nothing when it could not be
// moved (it then stays as it was).
std::optional<std::string> SetAside(const std::string& path)
{
    const std::string target = FollowFinalSymlinks(path);
    if (target.empty()) return std::nullopt;
    const std::string aside = target + ".damaged";
    if (::rename(target.c_str(), aside.c_str()) != 0) return std::nullopt;
    Save(path, Document{});
    return aside;
}

// Loads (a missing file is an empty document, a damaged one is set aside first), applies
// change, saves when change says so.
template <class Change>
bool Modify(const std::string& path, Change change)
{
    std::lock_guard<std::mutex> guard(fileMutex);
    Document doc;
    LoadResult r = Load(path, doc);
    if (r == LoadResult::Damaged && !SetAside(path)) return false;
    if (r == LoadResult::Failed) return false;
    bool dirty = change(doc);
    if (r != LoadResult::Ok) dirty = true; // the file is created
    return dirty ? Save(path, doc) : true;
}

} // namespace

// ------------------------------------------------------------------ Settings

std::string Settings::DefaultPath(const std::string& program)
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] == '\0') return std::string();
        base = std::string(home) + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + program + "/settings.ini";
}

std::optional<std::string> Settings::SetAsideIfDamaged() const
{
    std::lock_guard<std::mutex> guard(fileMutex);
    Document doc;
    if (Load(path_, doc) != LoadResult::Damaged) return std::nullopt;
    return SetAside(path_);
}

bool Settings::CreateKey(const std::string& key) const
{
    if (!ValidKey(key)) return false;
    return Modify(path_, [&](Document& doc) {
        if (FindSection(doc, key)) return false;
        doc.sections.push_back(Section{key, {}, {}});
        return true;
    });
}

bool Settings::HasKey(const std::string& key) const
{
    std::lock_guard<std::mutex> guard(fileMutex);
    Document doc;
    if (Load(path_, doc) != LoadResult::Ok) return false;
    return FindSection(doc, key) != nullptr;
}

std::optional<SettingValue> Settings::ReadValue(const std::string& key, const std::string& name) const
{
    std::lock_guard<std::mutex> guard(fileMutex);
    Document doc;
    if (Load(path_, doc) != LoadResult::Ok) return std::nullopt;
    Section* s = FindSection(doc, key);
    if (!s) return std::nullopt;
    Line* l = FindValue(*s, name);
    if (!l) return std::nullopt;
    return l->value;
}

bool Settings::ReadDword(const std::string& key, const std::string& name, std::uint32_t* out) const
{
    auto v = ReadValue(key, name);
    if (!v || v->type != SettingType::Dword) return false;
    if (out) *out = v->dword;
    return true;
}

bool Settings::ReadString(const std::string& key, const std::string& name, std::string* out) const
{
    auto v = ReadValue(key, name);
    if (!v || v->type != SettingType::String) return false;
    if (out) *out = v->text;
    return true;
}

bool Settings::WriteValues(const std::string& key,
                           const std::vector<std::pair<std::string, SettingValue>>& values) const
{
    if (!ValidKey(key)) return false;
    for (const auto& [name, value] : values)
        if (!ValidName(name)) return false;
    return Modify(path_, [&](Document& doc) {
        Section* s = FindSection(doc, key);
        if (!s) {
            doc.sections.push_back(Section{key, {}, {}});
            s = &doc.sections.back();
        }
        for (const auto& [name, value] : values) {
            if (Line* l = FindValue(*s, name)) {
                l->value = value;
                l->changed = true;
            } else {
                Line line;
                line.kind = Line::Value;
                line.name = name;
                line.value = value;
                line.changed = true;
                // New values go after the last value line, before trailing blank lines.
                std::size_t at = s->lines.size();
                while (at > 0 && s->lines[at - 1].kind == Line::Raw && IsBlankLine(s->lines[at - 1].raw)) --at;
                s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
            }
        }
        return true;
    });
}

bool Settings::WriteDword(const std::string& key, const std::string& name, std::uint32_t value) const
{
    return WriteValues(key, {{name, SettingValue::Dword(value)}});
}

bool Settings::WriteString(const std::string& key, const std::string& name, const std::string& value) const
{
    return WriteValues(key, {{name, SettingValue::String(value)}});
}

bool Settings::DeleteValue(const std::string& key, const std::string& name) const
{
    std::lock_guard<std::mutex> guard(fileMutex);
    Document doc;
    LoadResult r = Load(path_, doc);
    if (r == LoadResult::Missing || r == LoadResult::Damaged) return true; // no value read from it
    if (r == LoadResult::Failed) return false;
    Section* s = FindSection(doc, key);
    if (!s) return true;
    bool removed = false;
    for (auto it = s->lines.begin(); it != s->lines.end();) {
        if (it->kind == Line::Value && EqualsNoCase(it->name, name)) {
            it = s->lines.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed ? Save(path_, doc) : true;
}

void SetProgramName(const std::string& program)
{
    std::lock_guard<std::mutex> guard(nameMutex);
    programName = program;
}

std::string ProgramName()
{
    std::lock_guard<std::mutex> guard(nameMutex);
    return programName;
}

Settings ProgramSettings() { return Settings(Settings::DefaultPath(ProgramName())); }

} // namespace platform
