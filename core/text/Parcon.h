// Parcon: the parenthesised definition format (windows, items, actors, object and effect
// definitions, object groups, saved game states, the rules file).
//
// Syntax, token by token:
// - blanks (space, tab, LF, VT, FF, CR) separate tokens; bytes 128-255 are ordinary characters;
// - "#" where a token would start begins a comment to the end of the line (inside a token or a
//   quoted string it is an ordinary character);
// - "(", ")", "[" and "]" are one-character tokens and end a bare token running into them;
// - a double quote starts a string that runs to the next double quote on the same line; \" in it
//   stands for a double quote, every other character (a lone backslash too) for itself; a string
//   without its closing quote runs to the end of the line, line feed included;
// - "(" opens a list whose element 0 (its name) is the next item; "[" opens a list whose element
//   0 is an unnamed leaf; ")" or "]" closes either kind; at the top level it ends the parse;
// - <name> includes a file that must exist, <<name>> one that is skipped when missing; the
//   included tokens continue the list that was open; up to five nested includes;
// - quoting changes nothing about a token's meaning: a quoted "(" still opens a list.
//
// Files: every file the parser reads, the main file and its includes, is named by data or a
// script and opens through the one checked open (platform::OpenDataFile, through PakFile): only
// a regular file inside the game or save directory, or an archive entry, is read. A main file
// outside them, or one that is no regular file (a FIFO), is refused (the file fault below)
// whether or not the caller requires the file; such an include counts as missing, with a line in
// the trace log.
//
// All parser errors are fatal (engine Exception, code 0) with the parser's own Polish texts;
// the refusals of a file outside the roots and of a damaged file (ParseWhole) are English, as the
// engine's other file faults are. The tree lives as long as its Parcon; readers copy what they
// keep.
#pragma once

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PathResolver.h"

class ParconNode {
public:
    enum Kind : int { kEmpty = 0, kList = 1, kLeaf = 2 };

    ParconNode() = default;
    ~ParconNode();
    ParconNode(const ParconNode&) = delete;
    ParconNode& operator=(const ParconNode&) = delete;

    Kind GetKind() const { return kind_; }
    bool IsList() const { return kind_ == kList; }
    bool IsLeaf() const { return kind_ == kLeaf; }

    // Leaf: its text (null for the unnamed name leaf of a "[" list). List: null.
    const char* Text() const { return kind_ == kLeaf && hasText_ ? text_.c_str() : nullptr; }
    // Length of a leaf's text (texts may hold bytes of any value except 0).
    std::size_t TextLength() const { return text_.size(); }

    // List: number of elements, element 0 being the name. Leaf: 0.
    std::size_t Count() const { return children_.size(); }
    // Element i of a list, null when out of range.
    const ParconNode* At(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
    // The list's name: the text of element 0 when that is a leaf with text, else null.
    const char* Name() const;

    // Source file the node was read from (for messages); never null.
    const char* FileName() const { return fileName_ ? fileName_ : ""; }

    // Building (used by the parser and by code that builds trees for tests or writers).
    static ParconNode* NewList(const char* fileName);
    static ParconNode* NewLeaf(const char* text, std::size_t length, const char* fileName);
    static ParconNode* NewUnnamedLeaf(const char* fileName);
    void Append(ParconNode* child); // takes ownership

private:
    Kind kind_ = kEmpty;
    bool hasText_ = false;
    std::string text_;
    std::vector<ParconNode*> children_;
    const char* fileName_ = nullptr; // owned by the parser
};

// A list and an index into it; readers walk a list's values with it. Every Next... call needs a
// following element: when none follows, the index stays and the fatal "expected more data"
// error is raised.
class ParconCursor {
public:
    ParconCursor() = default;
    explicit ParconCursor(const ParconNode* list, std::size_t index = 0) : list_(list), index_(index) {}

    void Set(const ParconNode* list, std::size_t index = 0)
    {
        list_ = list;
        index_ = index;
    }
    const ParconNode* List() const { return list_; }
    std::size_t Index() const { return index_; }
    void SetIndex(std::size_t index) { index_ = index; }

    // The element at the index (null when none).
    const ParconNode* Current() const;
    // True when an element follows the index.
    bool HasNext() const;

    // Advances to the next element; returns its text when it is a leaf, null when it is a list.
    const char* NextString();
    // As NextString, converted as a decimal float (prefix; no digits give 0); 0 for a list.
    float NextFloat();
    // As NextString, converted as a decimal integer (prefix; no digits give 0); 0 for a list.
    int NextInt();
    // Advances to the next element and returns it (leaf or list).
    const ParconNode* NextNode();

    // True when an element follows the index and it is a leaf.
    bool NextIsLeaf() const;
    // The element at the index is a leaf of ASCII digits only (an empty text counts).
    bool IsInt() const;
    // The element at the index is a leaf of ASCII digits with at most one "." among them.
    bool IsNumber() const;

private:
    [[noreturn]] void MissingData() const;
    const ParconNode* Advance();

    const ParconNode* list_ = nullptr;
    std::size_t index_ = 0;
};

// The text as a quoted string of this format, quotes included, that the parser reads back as
// the same text: a double quote in it is written as \". What no quoted string can hold is left
// out, so that a file written with it always reads back: line breaks (the string would end at
// the line's end) and backslashes just before the closing quote (they would escape it). A text
// that would read back as something else, a lone bracket or an include ("<name>"), is written
// as the empty string.
std::string ParconQuote(std::string_view text);

class Parcon {
public:
    static constexpr int kMaxDepth = 5;          // nested includes below the main file
    static constexpr std::size_t kMaxName = 127; // file names are cut to this many characters

    Parcon();
    ~Parcon();
    Parcon(const Parcon&) = delete;
    Parcon& operator=(const Parcon&) = delete;

    // Opens the main file and builds the tree. A missing file returns false (tree empty), or,
    // with fatal set, raises "Błąd w Parcon: Nie mogę znaleźć pliku %s!". A file outside the
    // game and save directories always raises "File \"<path>\" lies outside the game and save
    // directories", and one that is no regular file "File \"<path>\" is not a regular file".
    bool Parse(const char* path, bool fatal);
    // Parse for the readers that take a file whole or not at all: a text that cannot be the
    // whole file (Damage) raises "File \"<path>\" is damaged: <damage>" before the caller reads
    // any of it. The readers of files that scripts and data name (definitions, windows, effects,
    // groups, object lists) use this; the parser itself keeps closing what a file leaves open.
    bool ParseWhole(const char* path, bool fatal);

    // The same with the main file's bytes given in memory (name is used in messages and as the
    // source name of its nodes); includes are opened from files as usual. Always true.
    bool ParseMemory(const char* data, std::size_t size, const char* name);

    // The root list: element 0 is the leaf "__root__", then the top-level items. Null before a
    // successful Parse.
    const ParconNode* Root() const { return root_; }

    // How the last Parse or ParseMemory ended, for readers that refuse a damaged file rather
    // than take what it gives: the number of lists still open when the text ended (a file cut
    // short: they were closed there), and whether a closing bracket at the top level stopped the
    // parse with more text after it (that text was not read).
    int ListsOpenAtEnd() const { return listsOpenAtEnd_; }
    bool TextAfterEnd() const { return textAfterEnd_; }
    // Why the text last parsed cannot be a whole file, or null when it can: it ends inside an
    // entry (cut short; ListsOpenAtEnd), a closing bracket at the top level ends it before its
    // end (TextAfterEnd; random bytes nearly always show one of the two), or a word begins with a
    // decimal number beyond the range of a float (it would be read as infinity and written back
    // as 0; a quoted phrase, holding a blank, is never a number).
    const char* Damage() const;
    // Whether the root holds a list: a text of nothing but blanks, comments or bare words
    // describes nothing (an empty file, or one that holds some other kind of text).
    bool HoldsList() const;

    // Frees the tree and closes any open file (Parse does this first itself).
    void Clear();

    // The lower-level steps, for readers that drive the parser themselves.
    bool OpenFile(const char* name);
    bool CloseFile();
    bool ScanToken();
    ParconNode* ParseList(ParconNode* list);

    // The token last scanned, and the current depth (-1 none, 0 main file, 1-5 includes).
    const std::string& Token() const { return slots_[depth_ < 0 ? 0 : depth_].token; }
    int Depth() const { return depth_; }

private:
    struct Slot {
        std::string name;
        const char* source = nullptr; // the interned name the slot's nodes point at
        bool open = false;
        std::string content; // the file's bytes, read whole when it is opened
        std::size_t contentPos = 0;
        std::string line;    // the current line (with its line feed)
        std::size_t pos = 0; // read position in the line
        std::string token;
    };

    bool NextLine(Slot& slot);
    bool PushSlot(const char* name);
    void BuildRoot();
    const char* InternName(const std::string& name);

    Slot slots_[kMaxDepth + 1];
    int depth_ = -1;
    ParconNode* root_ = nullptr;
    int listsOpenAtEnd_ = 0;
    bool stoppedAtClose_ = false; // the last ParseList ended at a top-level closing bracket
    bool textAfterEnd_ = false;
    std::string numberOutOfRange_; // the damage of the first token beyond a float's range, if any
    platform::DataOpen openResult_ = platform::DataOpen::kOpened; // how the last OpenFile ended
    std::set<std::string> names_; // source file names the nodes point at
};
