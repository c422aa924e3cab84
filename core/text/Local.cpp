/*
 * Loads key and text pairs from the files of a language directory and hands out the text for a
 * key. Init picks the directory and code page; each file then goes through Add, which reads it,
 * AddMemory, which parses it, and Merge, which joins it to the stored entries. These stay sorted
 * in CompareNoCase order with no key twice, which the binary search in Find depends on. Get tries
 * a variant of the key built from the global stringIdent before the plain key.
 */
#include "core/text/Local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "core/text/GetToken.h"
#include "core/text/WindowTitlePort.h"

char stringIdent[kStringIdentMax + 1] = {};
int stringIdentNumber = 1;

Local localStrings;

namespace {

const char kDefaultDirectory[] = "data\\local\\";
const char kNotFoundPrefix[] = "-- not found --: ";
constexpr std::size_t kNotFoundKeyLimit = 103; // keys this long or longer are not appended
constexpr std::size_t kMaxTitleChars = 127;

// Byte length of the prefix of a UTF-8 text that holds its first maxChars characters as the
// wide decoder (Utf8ToWide) counts them: one per decoded sequence, a four-byte sequence
// included; a broken sequence decodes to nothing and counts none.
std::size_t Utf8PrefixForChars(const std::string& text, std::size_t maxChars)
{
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < text.size() && chars < maxChars) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // j counts the leading one bits: 0 for ASCII, 3 for 0xE2, which needs two more bytes. If
        // the text ends after E2 82, cont is only 1, so both bytes are skipped uncounted.
        int j = 0;
        while (j < 5 && (lead & (0x80u >> j))) ++j;
        std::size_t len = 1;
        if (j > 0) {
            std::size_t cont = 0;
            while (cont + 1 < static_cast<std::size_t>(j) && i + 1 + cont < text.size() &&
                   (static_cast<unsigned char>(text[i + 1 + cont]) & 0x80u))
                ++cont;
            len = 1 + cont;
            if (cont + 1 < static_cast<std::size_t>(j)) {
                i += len; // broken: nothing decoded
                continue;
            }
        }
        ++chars;
        i += len;
    }
    return i;
}

} // namespace

// A null or empty ident turns the variant lookup in Get off; a long one is cut to kStringIdentMax
// bytes.
void SetStringIdent(const char* ident)
{
    std::size_t n = ident ? std::strlen(ident) : 0;
    if (n > kStringIdentMax) n = kStringIdentMax;
    if (n) std::memcpy(stringIdent, ident, n);
    stringIdent[n] = '\0';
}

Local::Local() { notFound_[0] = '\0'; }

Local::~Local() { Clear(); }

// Init uses the name as one directory level, hence no separators, colon, control characters or
// "..". Bytes from 0x80 up pass.
bool Local::IsSafeLanguageName(const char* language)
{
    if (!language || !*language) return false;
    for (const char* p = language; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return std::strstr(language, "..") == nullptr;
}

// Adds to the stored entries without clearing them, so after a second call, keys absent from the
// new files keep their old text.
void Local::Init(const char* language)
{
    std::string directory = kDefaultDirectory;
    // The 8-bit texts of a language are in its code page (Western without a language).
    SetTextCodePage(1252);
    if (language && *language) {
        if (IsSafeLanguageName(language)) {
            directory += language;
            directory += '\\';
            SetTextCodePage(CodePageForLanguage(language));
        } else {
            char message[Log::kBufferSize];
            std::snprintf(message, sizeof message,
                          "Local::Init() : language name \"%s\" refused (it must be a plain directory name "
                          "under data\\local); using the default language\n",
                          language);
            if (traceLog->IsEnabled())
                traceLog->Write(message);
            else
                std::fputs(message, stderr);
        }
    }
    directory_ = directory;
    // The order counts: a key in both files ends up with the text of strings.txt, since a later
    // Add replaces earlier entries.
    Add(MakePath("strings_errors.txt").c_str());
    Add(MakePath("strings.txt").c_str());

    // Quiet, so a missing title gives null and the window title is left alone.
    const char* title = Get("gme.gameTitle", true);
    if (title) {
        // Tested only after loading, because a byte order mark in the files can turn utf8Mode on.
        if (utf8Mode) {
            std::string text(title);
            text.resize(Utf8PrefixForChars(text, kMaxTitleChars));
            ports::WindowTitle().SetTitle(text.c_str(), true);
        } else {
            ports::WindowTitle().SetTitle(title, false);
        }
    }
}

void Local::Add(const char* path)
{
    const char* name = path ? path : "";
    std::string content;
    {
        PakFile file;
        if (file.Open(name, 'r') != kStreamOk) FatalError("Could not open \"%s\".", name);
        content = file.ReadAll();
        // Taken before Close, so that a failed read is caught as well as a failed open.
        bool ok = file.State() == kStreamOk;
        file.Close();
        if (!ok) FatalError("Could not open \"%s\".", name);
    }
    AddMemory(content.data(), content.size(), name);
}

void Local::AddMemory(const char* data, std::size_t size, const char* path)
{
    const char* name = path ? path : "";
    std::string content(data ? data : "", data ? size : 0);
    std::size_t pos = 0;
    if (content.size() > 2 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB && static_cast<unsigned char>(content[2]) == 0xBF) {
        pos = 3;
        // The mode is global: a later file without the mark does not switch it back.
        if (utf8Mode != 1) {
            traceLog->Printf("UTF8 (Local.Add on loading file \"%s\")\n", name);
            utf8Mode = 1;
        }
    }

    // Parse everything first and store afterwards, so a malformed file adds nothing.
    std::vector<std::unique_ptr<Entry>> pairs;
    std::string line;
    std::string key;
    std::string token;
    std::string text;
    int lineNumber = 0;
    while (pos < content.size()) {
        std::size_t lf = content.find('\n', pos);
        std::size_t end = lf == std::string::npos ? content.size() : lf + 1;
        line.assign(content, pos, end - pos);
        pos = end;
        ++lineNumber;
        std::size_t n = line.size();
        if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') line.erase(n - 2, 1);
        std::size_t bodyLength = line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0);
        if (bodyLength > kMaxLine) {
            FatalError("Line too long (more than %d bytes)!\n  File: \"%s\"\n  Line number: %d",
                       static_cast<int>(kMaxLine), name, lineNumber);
        }

        auto formatError = [&]() {
            FatalError("File format error!\n  File: \"%s\"\n  Line number: %d\n  Data: \"%s\"", name, lineNumber,
                       line.c_str());
        };

        // A quoted token without its closing quote runs to the end of the line (its line feed
        // included), as GetToken reads it: a key written so leaves no "=" and fails below, a
        // text written so is kept.
        const char* rest = GetToken(key, line.c_str());
        if (!rest) continue; // no token: an empty, blank or comment line
        if (key.size() > kMaxKey) {
            FatalError("String key too long (more than %d bytes)!\n  File: \"%s\"\n  Line number: %d",
                       static_cast<int>(kMaxKey), name, lineNumber);
        }
        rest = GetToken(token, rest);
        // The "=" must stand apart: a = b gives three tokens, but a=b is read as one word and ends
        // here as a format error.
        if (!rest || token != "=") formatError();
        rest = GetToken(text, rest);
        // An empty quoted text still returns a position, so it is accepted; only a line with no
        // token after "=" fails.
        if (!rest) formatError();

        // Only the first "<>" is filled in: for the key hello, "<>Hi" becomes
        // "<voices\hello.wav>Hi". Set stores its text without this step.
        std::size_t mark = text.find("<>");
        if (mark != std::string::npos) text.replace(mark, 2, "<voices\\" + key + ".wav>");
        pairs.push_back(std::make_unique<Entry>(Entry{key, text}));
    }
    Merge(std::move(pairs));
}

// Walks two sorted lists side by side. With a and c stored and c=1, c=2 added, the first added c
// is skipped, a is moved over, the stored c is dropped and c=2 is appended.
void Local::Merge(std::vector<std::unique_ptr<Entry>> added)
{
    const auto less = [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
        return CompareNoCase(a->key, b->key) < 0;
    };
    // Stable, so among equal keys the one given last stays last: it is the one kept.
    std::stable_sort(added.begin(), added.end(), less);
    std::vector<std::unique_ptr<Entry>> merged;
    merged.reserve(entries_.size() + added.size());
    auto old = entries_.begin();
    for (auto it = added.begin(); it != added.end(); ++it) {
        if (it + 1 != added.end() && !less(*it, *(it + 1))) continue; // a later text of the same key follows
        while (old != entries_.end() && less(*old, *it)) merged.push_back(std::move(*old++));
        if (old != entries_.end() && !less(*it, *old)) ++old; // replaced
        merged.push_back(std::move(*it));
    }
    while (old != entries_.end()) merged.push_back(std::move(*old++));
    entries_ = std::move(merged);
}

// When found is false, the result is the index at which the key would keep the order, possibly
// entries_.size(); Set inserts there.
std::size_t Local::Find(const char* key, std::size_t keyLength, bool& found) const
{
    std::size_t lo = 0;
    std::size_t hi = entries_.size();
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        const std::string& k = entries_[mid]->key;
        int c = CompareNoCase(k, std::string_view(key, keyLength));
        if (c == 0) {
            found = true;
            return mid;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return lo;
}

// Replaces the whole entry, so the key also takes the new spelling and pointers to the old text
// become invalid. A null text is stored as empty.
void Local::Set(const char* key, const char* text)
{
    if (!key) return;
    std::size_t keyLength = std::strlen(key);
    bool found = false;
    std::size_t index = Find(key, keyLength, found);
    auto entry = std::make_unique<Entry>();
    entry->key.assign(key, keyLength);
    entry->text.assign(text ? text : "");
    if (found)
        entries_[index] = std::move(entry);
    else
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
}

// A returned text lives until its entry is replaced or cleared; entries are held by pointer, so
// inserting or merging others does not move it. The not-found text sits in one buffer that the
// next miss overwrites.
const char* Local::Get(const char* key, bool quiet)
{
    const char* k = key ? key : "";
    std::size_t keyLength = std::strlen(k);
    bool found = false;
    if (stringIdent[0] != '\0') {
        // Room for the key's first kVariantKeyPrefix bytes, a dot, the ident and the terminator.
        // With ident b, the key hi is looked up as hi.b first, then as hi.
        char variant[kVariantKeyPrefix + 1 + kStringIdentMax + 1];
        std::size_t n = keyLength < kVariantKeyPrefix ? keyLength : kVariantKeyPrefix;
        std::memcpy(variant, k, n);
        variant[n++] = '.';
        std::size_t identLength = strnlen(stringIdent, kStringIdentMax);
        std::memcpy(variant + n, stringIdent, identLength);
        n += identLength;
        variant[n] = '\0';
        std::size_t index = Find(variant, n, found);
        if (found) return entries_[index]->text.c_str();
    }
    std::size_t index = Find(k, keyLength, found);
    if (found) return entries_[index]->text.c_str();
    if (quiet) return nullptr;
    std::size_t prefix = sizeof(kNotFoundPrefix) - 1;
    std::memcpy(notFound_, kNotFoundPrefix, prefix);
    std::size_t n = prefix;
    // The prefix takes 17 bytes and the key at most 102, so with the terminator notFound_ must
    // hold 120. A longer key is left out whole.
    if (keyLength < kNotFoundKeyLimit) {
        std::memcpy(notFound_ + n, k, keyLength);
        n += keyLength;
    }
    notFound_[n] = '\0';
    return notFound_;
}

// A path that does not fit is cut to destSize - 1 bytes, and the result is still terminated.
char* Local::MakePath(char* dest, std::size_t destSize, const char* fileName) const
{
    if (!dest || destSize == 0) return dest;
    std::string path = MakePath(fileName);
    std::size_t n = path.size() < destSize - 1 ? path.size() : destSize - 1;
    std::memcpy(dest, path.data(), n);
    dest[n] = '\0';
    return dest;
}

std::string Local::MakePath(const char* fileName) const { return directory_ + (fileName ? fileName : ""); }

// Ends the life of the stored texts Get has returned; directory_ is kept.
void Local::Clear() { entries_.clear(); }
