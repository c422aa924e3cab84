// The localised string table: every text shown to the player is looked up by a dotted key
// ("gme.gameTitle", "err.olst.CantAdd") in the one global table `localStrings`.
//
// String files ("strings_errors.txt", then "strings.txt", in "data\local\" or, with a language
// named, "data\local\<language>\"): an optional UTF-8 byte-order mark, then lines of
//     key = text
// split with GetToken (so texts with blanks are quoted, "" inside quotes is one quote, "//"
// starts a comment; a quoted text without its closing quote runs to the end of the line, line
// feed included). A line without tokens is skipped; anything else that is not key, "=" and
// text is a fatal format error naming the file and line. The first "<>" in a text becomes the
// key's speech file reference "<voices\<key>.wav>". A key given again replaces the earlier text.
// Keys compare case-insensitively (ASCII letters folded).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/base/CodePage.h" // utf8Mode

// The string-table variant suffix set by the script function SetIdent (at most 9 characters,
// empty at start), and the number SetIdent stores beside it (1 at start; read by GetIdent).
constexpr std::size_t kStringIdentMax = 9;
extern char stringIdent[kStringIdentMax + 1];
extern int stringIdentNumber;
// Sets stringIdent, cut to 9 characters (null: empty).
void SetStringIdent(const char* ident);

class Local {
public:
    static constexpr std::size_t kMaxLine = 8191;        // bytes of one line (without its line feed)
    static constexpr std::size_t kMaxKey = 1023;         // bytes of one key
    static constexpr std::size_t kNotFoundSize = 128;    // the "-- not found --: " buffer
    static constexpr std::size_t kVariantKeyPrefix = 52; // key characters kept in a variant key

    Local();
    ~Local();
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    // Builds the language directory ("data\local\" plus "<language>\" when a language is given),
    // loads "strings_errors.txt" and "strings.txt" from it and sets the window title to
    // "gme.gameTitle" when that key exists. A language name that could lead outside the data
    // directory (containing "/", "\", "..", a drive colon or a control character) is refused with
    // a message on the trace log and the default directory is used instead.
    // Missing files and malformed lines are fatal.
    void Init(const char* language);

    // Loads one string file (fatal on a missing file or a malformed line).
    void Add(const char* path);

    // Loads a string file whose bytes are given in memory (path is used in messages).
    void AddMemory(const char* data, std::size_t size, const char* path);

    // Adds the pair, or replaces the text of an existing key (case-insensitive).
    void Set(const char* key, const char* text);

    // The text of the key: tries "<key 52 characters>.<stringIdent>" first when stringIdent is
    // set, then the key. Missing: null when quiet, else the not-found buffer
    // ("-- not found --: " followed by the key when it is shorter than 103 characters), which
    // the next failed lookup overwrites. Texts stay valid until Clear.
    const char* Get(const char* key, bool quiet = false);

    // dest = language directory + fileName, cut to destSize - 1 characters; returns dest.
    // Before Init the directory is empty.
    char* MakePath(char* dest, std::size_t destSize, const char* fileName) const;
    std::string MakePath(const char* fileName) const;

    // The language directory ("data\local\..." with a trailing "\"), empty before Init.
    const std::string& Directory() const { return directory_; }

    // Frees every entry.
    void Clear();

    std::size_t Count() const { return entries_.size(); }

    // Whether a language name may be used as a directory under "data\local\".
    static bool IsSafeLanguageName(const char* language);

    // Init sends the window title to ports::WindowTitle() (core/text/WindowTitlePort.h): the text
    // as stored, and whether UTF-8 mode is on. In UTF-8 mode the title is cut after 127
    // characters as Utf8ToWide counts them (a four-byte sequence is one character).

private:
    struct Entry {
        std::string key;
        std::string text;
    };

    // Adds the entries of one file in one pass: sorted once and merged with the table, so a
    // file loads in n log n whatever the order of its keys (inserting one key at a time moves
    // the rest of the table each time: 200,000 keys in reverse order took 22 s). Of keys equal
    // ignoring case, the one given last wins, in the file as across files.
    void Merge(std::vector<std::unique_ptr<Entry>> added);

    // Index of the key, or of its insertion point (found = false).
    std::size_t Find(const char* key, std::size_t keyLength, bool& found) const;

    std::vector<std::unique_ptr<Entry>> entries_;
    char notFound_[kNotFoundSize];
    std::string directory_;
};

// The one string table of the program.
extern Local localStrings;
