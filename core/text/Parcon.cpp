/*
 * Turns bracketed text into a tree of lists and leaves, walks that tree with a cursor, and quotes
 * text for writing back. Parse and ParseMemory clear the old state, fill slot 0 with the main text
 * and call BuildRoot, which makes the root list and hands it to ParseList. ParseList takes tokens
 * from ScanToken, which takes lines from NextLine. An include pushes another slot and its end pops
 * back to the includer, while the stack of open lists carries on across both. The damage flags
 * collected on the way are judged afterwards by Damage.
 */
#include "core/text/Parcon.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/base/Exception.h"
#include "core/base/Log.h"
#include "core/io/Stream.h"
#include "core/text/TextNumber.h"

namespace {

// The literals are split where a hex escape is followed by a letter from a to f: a hex escape
// takes in every hex digit after it, so "\x85d" would be read as one oversized character.
const char kMsgFileNotFound[] = "B\xC5\x82\xC4\x85"
                                "d w Parcon: Nie mog\xC4\x99 znale\xC5\xBA\xC4\x87 pliku %s!";
const char kMsgTooDeep[] = "B\xC5\x82\xC4\x85"
                           "d w Parcon: Przy do\xC5\x82\xC4\x85"
                           "czaniu plik\xC3\xB3w maksymalna liczba zag\xC5\x82"
                           "ebie\xC5\x84 to %d!";
const char kMsgMoreData[] = "B\xC5\x82\xC4\x85"
                            "d w Parcon: Spodziewa\xC5\x82"
                            "em si\xC4\x99 wi\xC4\x99kszej ilo\xC5\x9B"
                            "ci danych! Ostatnio wczytane:"
                            "\n\nPlik: %s\nWarto\xC5\x9B\xC4\x87: %s\nNazwa listy: %s";
const char kNoName[] = "bez nazwy";
const char kRootName[] = "__root__";

// Bytes 128 to 255 match none of these tests, whether char is signed or not, so UTF-8 letters stay
// inside a token.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsBracket(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The damage a token would do as a number: a word that begins with a decimal number beyond the
// range of a float (about 3.4e38) is read by every reader's float or int conversion as infinity or
// a clamped value, and a file written back from it holds 0 or that clamped value instead. A token
// holding a blank is a quoted phrase, never a value. Empty when the token does no such damage.
std::string NumberOutOfRange(const std::string& token)
{
    if (token.find_first_of(" \t") != std::string::npos) return {};
    const char* end = nullptr;
    const double value = ParseDecimalPrefix(token.c_str(), &end);
    // An unmoved end pointer means the token does not begin with a number. A word of forty nines
    // gives about 1e40, above FLT_MAX, and is reported.
    if (end == token.c_str() || std::fabs(value) <= FLT_MAX) return {};
    constexpr std::size_t kShown = 40;
    const std::string shown = token.size() > kShown ? token.substr(0, kShown) + "..." : token;
    return "it holds the number " + shown + ", beyond the range of any value read from it";
}

} // namespace

// ---------------------------------------------------------------- ParconNode

ParconNode::~ParconNode()
{
    // Deep trees are freed without recursion, so a file of many nested lists cannot exhaust the
    // machine stack here.
    std::vector<ParconNode*> pending;
    // Each node hands its children to the pending list before it is deleted, so its own destructor
    // finds nothing left to walk and the call depth stays at one.
    pending.swap(children_);
    while (!pending.empty()) {
        ParconNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        for (ParconNode* child : node->children_) pending.push_back(child);
        node->children_.clear();
        delete node;
    }
}

const char* ParconNode::Name() const
{
    if (kind_ != kList || children_.empty()) return nullptr;
    // Null has several causes here: the list is empty, element 0 is itself a list, or it is the
    // unnamed leaf of a "[" list.
    return children_[0]->Text();
}

ParconNode* ParconNode::NewList(const char* fileName)
{
    auto* node = new ParconNode;
    node->kind_ = kList;
    node->fileName_ = fileName;
    return node;
}

ParconNode* ParconNode::NewLeaf(const char* text, std::size_t length, const char* fileName)
{
    auto* node = new ParconNode;
    node->kind_ = kLeaf;
    // Keeps a null text apart from an empty one: a quoted "" gives a leaf whose Text is an empty
    // string, the unnamed leaf gives null.
    node->hasText_ = text != nullptr;
    if (text) node->text_.assign(text, length);
    node->fileName_ = fileName;
    return node;
}

ParconNode* ParconNode::NewUnnamedLeaf(const char* fileName) { return NewLeaf(nullptr, 0, fileName); }

void ParconNode::Append(ParconNode* child)
{
    if (!child) return;
    try {
        children_.push_back(child);
    } catch (...) {
        // Ownership passes with the call, even when the vector cannot grow, so the caller must not
        // delete the child after an exception.
        delete child;
        throw;
    }
}

// ---------------------------------------------------------------- ParconCursor

const ParconNode* ParconCursor::Current() const { return list_ ? list_->At(index_) : nullptr; }

// Written as index + 1 < count so that an empty list needs no subtraction from zero. In a list of
// 3 elements with the index at 0, two advances succeed and the third is fatal.
bool ParconCursor::HasNext() const { return list_ && index_ + 1 < list_->Count(); }

void ParconCursor::MissingData() const
{
    // The index has not moved yet, so this is the last element read successfully, which the
    // message quotes to help find the spot in the data.
    const ParconNode* current = Current();
    const char* file = current ? current->FileName() : (list_ ? list_->FileName() : "");
    const char* value = (current && current->Text()) ? current->Text() : "";
    const char* name = list_ ? list_->Name() : nullptr;
    FatalError(kMsgMoreData, file, value, name ? name : kNoName);
}

const ParconNode* ParconCursor::Advance()
{
    if (!HasNext()) MissingData();
    ++index_;
    return list_->At(index_);
}

const ParconNode* ParconCursor::NextNode() { return Advance(); }

const char* ParconCursor::NextString()
{
    const ParconNode* node = Advance();
    return node->IsLeaf() ? node->Text() : nullptr;
}

float ParconCursor::NextFloat()
{
    const ParconNode* node = Advance();
    // The cursor has already moved past the element, so a list or an unnamed leaf uses up one
    // position and yields 0.
    if (!node->IsLeaf() || !node->Text()) return 0.0f;
    return static_cast<float>(ParseDecimalPrefix(node->Text()));
}

int ParconCursor::NextInt()
{
    const ParconNode* node = Advance();
    if (!node->IsLeaf() || !node->Text()) return 0;
    return ParseIntPrefix(node->Text());
}

bool ParconCursor::NextIsLeaf() const { return HasNext() && list_->At(index_ + 1)->IsLeaf(); }

bool ParconCursor::IsInt() const
{
    const ParconNode* node = Current();
    if (!node || !node->IsLeaf()) return false;
    const char* text = node->Text();
    // The unnamed leaf passes, as an empty text does. A sign does not: "-5" is refused here,
    // though NextInt does not consult this test.
    if (!text) return true;
    for (; *text; ++text)
        if (!IsDigit(*text)) return false;
    return true;
}

bool ParconCursor::IsNumber() const
{
    const ParconNode* node = Current();
    if (!node || !node->IsLeaf()) return false;
    const char* text = node->Text();
    if (!text) return true;
    int points = 0;
    for (; *text; ++text) {
        if (*text == '.') {
            // "1.5" passes and "1.2.3" fails at its second point. A lone "." passes too, since no
            // digit is required.
            if (++points > 1) return false;
        } else if (!IsDigit(*text)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- Parcon

Parcon::Parcon() = default;

Parcon::~Parcon() { Clear(); }

void Parcon::Clear()
{
    while (depth_ >= 0) CloseFile();
    // The nodes hold pointers into names_, so the tree goes before the names are emptied. Node
    // pointers and cursors kept from an earlier parse dangle after this.
    delete root_;
    root_ = nullptr;
    listsOpenAtEnd_ = 0;
    stoppedAtClose_ = false;
    textAfterEnd_ = false;
    numberOutOfRange_.clear();
    names_.clear();
}

// Elements of a std::set do not move when others are inserted, so the pointer stays valid until
// Clear, and files with the same name share one string.
const char* Parcon::InternName(const std::string& name) { return names_.insert(name).first->c_str(); }

bool Parcon::PushSlot(const char* name)
{
    // Tested before the slot is touched: slots_ has 6 entries, so depth 4 may become 5, but 5 may
    // not become 6. A file that includes itself ends here.
    if (depth_ + 1 > kMaxDepth) FatalError(kMsgTooDeep, kMaxDepth);
    ++depth_;
    Slot& slot = slots_[depth_];
    slot.name.assign(name ? name : "");
    if (slot.name.size() > kMaxName) slot.name.resize(kMaxName);
    return true;
}

bool Parcon::OpenFile(const char* name)
{
    PushSlot(name);
    Slot& slot = slots_[depth_];

    PakFile file;
    bool ok = file.Open(slot.name.c_str()) == kStreamOk;
    openResult_ = file.OpenResult();
    if (ok) {
        // The whole content is taken and the file closed before any token is scanned, so nested
        // includes do not keep files open.
        slot.content = file.ReadAll();
        ok = file.State() == kStreamOk;
        file.Close();
    }
    if (!ok) {
        slot.content.clear();
        slot.name.clear();
        // Back to the includer's slot, whose line and position are untouched, so scanning can go
        // on right after a skipped include.
        --depth_;
        return false;
    }
    slot.open = true;
    slot.source = InternName(slot.name);
    slot.contentPos = 0;
    slot.line.assign(1, '\n'); // the first scan reads the first line
    slot.pos = 0;
    slot.token.clear();
    return true;
}

bool Parcon::CloseFile()
{
    if (depth_ < 0) return false;
    Slot& slot = slots_[depth_];
    slot.open = false;
    slot.source = nullptr;
    // Swapping with a temporary releases the buffer, where clear() could keep its capacity in the
    // slot.
    std::string().swap(slot.content);
    slot.contentPos = 0;
    slot.line.clear();
    slot.pos = 0;
    --depth_;
    // True means an includer is current again and can be read on; false means the main file was
    // the one closed.
    return depth_ >= 0;
}

std::string ParconQuote(std::string_view text)
{
    std::string body;
    body.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n' || c == '\r') continue;
        // The text a\"b becomes a\\"b. ScanToken keeps the first backslash because no quote
        // follows it, then reads \" as a quote, which restores the text.
        if (c == '"') body.push_back('\\');
        body.push_back(c);
    }
    // A body that ends in a backslash ends in a lone one (an escaped quote ends in the quote).
    while (!body.empty() && body.back() == '\\') body.pop_back();
    // ParseList cannot see that a token was quoted, so these two tests must match the ones it uses
    // for brackets and includes.
    const bool bracket = body.size() == 1 && IsBracket(body[0]);
    const bool include = body.size() >= 2 && body.front() == '<' && body.back() == '>';
    if (bracket || include) body.clear();
    return '"' + body + '"';
}

bool Parcon::NextLine(Slot& slot)
{
    if (slot.contentPos >= slot.content.size()) return false;
    // Lines of any length are taken whole (a cut line would silently drop data).
    std::size_t start = slot.contentPos;
    std::size_t lf = slot.content.find('\n', start);
    std::size_t end = lf == std::string::npos ? slot.content.size() : lf + 1;
    slot.line.assign(slot.content, start, end - start);
    slot.contentPos = end;
    // CR LF reads as LF.
    std::size_t n = slot.line.size();
    if (n >= 2 && slot.line[n - 1] == '\n' && slot.line[n - 2] == '\r') {
        slot.line.erase(n - 2, 1);
    }
    // A zero byte ends the line, as it ends a C string.
    std::size_t zero = slot.line.find('\0');
    // contentPos already lies beyond the line feed, so "ab", a zero byte and "cd" leave just "ab",
    // and the next call starts on the following line.
    if (zero != std::string::npos) slot.line.resize(zero);
    slot.pos = 0;
    return true;
}

bool Parcon::ScanToken()
{
    if (depth_ < 0) return false;
    Slot& slot = slots_[depth_];
    slot.token.clear();
    for (;;) {
        const std::string& line = slot.line;
        while (slot.pos < line.size() && IsBlank(line[slot.pos])) ++slot.pos;
        // A "#" counts only here, at the start of a token. The loop also passes over empty lines,
        // so false means the slot's text is used up.
        if (slot.pos >= line.size() || line[slot.pos] == '#') {
            if (!NextLine(slot)) return false;
            continue;
        }
        break;
    }
    const std::string& line = slot.line;
    std::size_t p = slot.pos;
    char c = line[p];
    if (IsBracket(c)) {
        slot.token.assign(1, c);
        slot.pos = p + 1;
        return true;
    }
    if (c == '"') {
        ++p;
        while (p < line.size()) {
            char d = line[p];
            // Must come before the test for a closing quote, or the quote in \" would end the
            // string.
            if (d == '\\' && p + 1 < line.size() && line[p + 1] == '"') {
                slot.token.push_back('"');
                p += 2;
                continue;
            }
            if (d == '"') {
                slot.pos = p + 1;
                return true;
            }
            slot.token.push_back(d);
            ++p;
        }
        slot.pos = p; // no closing quote: the string ran to the end of the line
        return true;
    }
    // Stops before a bracket without consuming it: "ab(1" gives "ab", then "(", then "1". A double
    // quote inside a bare word is an ordinary character.
    while (p < line.size() && !IsBlank(line[p]) && !IsBracket(line[p])) {
        slot.token.push_back(line[p]);
        ++p;
    }
    slot.pos = p;
    return true;
}

ParconNode* Parcon::ParseList(ParconNode* list)
{
    // The open lists, innermost last. Built without recursion so deep nesting cannot exhaust
    // the machine stack. Every new list is appended to its parent at once, so the whole tree
    // is owned by the root even when an error unwinds mid-parse.
    std::vector<ParconNode*> open{list};
    listsOpenAtEnd_ = 0;
    stoppedAtClose_ = false;
    for (;;) {
        if (!ScanToken()) {
            if (CloseFile()) continue;
            // The main file has ended: every open list ends.
            listsOpenAtEnd_ = static_cast<int>(open.size()) - 1;
            break;
        }
        const std::string& token = slots_[depth_].token;
        const char* source = slots_[depth_].source;
        if (token.size() == 1 && (token[0] == ')' || token[0] == ']')) {
            if (open.size() == 1) { // a closing bracket at the top level ends the parse
                stoppedAtClose_ = true;
                // Leaves the files open, so that BuildRoot can look for text after the bracket.
                break;
            }
            open.pop_back();
            continue;
        }
        if (token.size() == 1 && token[0] == '(') {
            ParconNode* child = ParconNode::NewList(source);
            open.back()->Append(child);
            open.push_back(child);
            continue;
        }
        if (token.size() == 1 && token[0] == '[') {
            ParconNode* child = ParconNode::NewList(source);
            open.back()->Append(child);
            // Fills the place of the name, so values start at index 1 in both kinds of list: "[5
            // 6]" has 3 elements, as "(n 5 6)" has.
            child->Append(ParconNode::NewUnnamedLeaf(source));
            open.push_back(child);
            continue;
        }
        if (token.size() >= 2 && token.front() == '<' && token.back() == '>') {
            bool optional =
                token.size() >= 4 && token.compare(0, 2, "<<") == 0 && token.compare(token.size() - 2, 2, ">>") == 0;
            // "<<x>>" gives "x", optional. The length test of 4 keeps the two pairs of marks from
            // overlapping, so "<<>" is a required include named "<".
            std::string name = optional ? token.substr(2, token.size() - 4) : token.substr(1, token.size() - 2);
            if (name.size() > kMaxName) name.resize(kMaxName);
            if (depth_ + 1 > kMaxDepth) FatalError(kMsgTooDeep, kMaxDepth);
            // An include named by a data file must not reach outside the game and save
            // directories; such a name is treated as a missing file.
            const std::string includer = slots_[depth_].name;
            if (!OpenFile(name.c_str())) {
                if (openResult_ == platform::DataOpen::kOutside || openResult_ == platform::DataOpen::kNotAFile)
                    traceLog->Printf("Parcon: include \"%s\" in \"%s\" not read: %s\n", name.c_str(), includer.c_str(),
                                     platform::DataOpenReason(openResult_));
                if (!optional) FatalError(kMsgFileNotFound, name.c_str());
            }
            continue;
        }
        // Only the first such token is kept. Brackets and includes have left the loop by now, so
        // file names are not tested as numbers.
        if (numberOutOfRange_.empty()) numberOutOfRange_ = NumberOutOfRange(token);
        open.back()->Append(ParconNode::NewLeaf(token.data(), token.size(), source));
    }
    return list;
}

bool Parcon::Parse(const char* path, bool fatal)
{
    Clear();
    if (!OpenFile(path)) {
        // These two refusals come before the fatal test, so a caller that tolerates a missing file
        // still gets them.
        if (openResult_ == platform::DataOpen::kOutside)
            FatalError("File \"%s\" lies outside the game and save directories", path ? path : "");
        if (openResult_ == platform::DataOpen::kNotAFile) FatalError("File \"%s\" is not a regular file", path ? path : "");
        if (fatal) FatalError(kMsgFileNotFound, path ? path : "");
        return false;
    }
    BuildRoot();
    return true;
}

bool Parcon::ParseWhole(const char* path, bool fatal)
{
    if (!Parse(path, fatal)) return false;
    if (Damage()) {
        const std::string name = path ? path : "", damage = Damage(); // Clear frees what it says
        Clear();
        FatalError("File \"%s\" is damaged: %s", name.c_str(), damage.c_str());
    }
    return true;
}

bool Parcon::HoldsList() const
{
    if (!root_) return false;
    // Starts at 1 because element 0 is the root's name leaf. Looking at the top level is enough,
    // since a deeper list needs one there to hold it.
    for (std::size_t i = 1; i < root_->Count(); ++i)
        if (root_->At(i)->IsList()) return true;
    return false;
}

const char* Parcon::Damage() const
{
    if (listsOpenAtEnd_ > 0) return "it ends inside an entry (the file is cut short)";
    if (textAfterEnd_) return "a closing bracket without an opening one ends it before its end";
    if (!numberOutOfRange_.empty()) return numberOutOfRange_.c_str();
    return nullptr;
}

bool Parcon::ParseMemory(const char* data, std::size_t size, const char* name)
{
    Clear();
    PushSlot(name);
    Slot& slot = slots_[depth_];
    // The bytes are copied, so the caller's buffer need not outlive the call. Null data reads as
    // an empty text whatever the size.
    slot.content.assign(data ? data : "", data ? size : 0);
    slot.open = true;
    slot.source = InternName(slot.name);
    slot.contentPos = 0;
    slot.line.assign(1, '\n');
    slot.pos = 0;
    slot.token.clear();
    BuildRoot();
    return true;
}

void Parcon::BuildRoot()
{
    const char* source = slots_[0].source;
    // Stored in root_ before parsing, so a tree left half built by an exception is still freed by
    // Clear.
    root_ = ParconNode::NewList(source);
    root_->Append(ParconNode::NewLeaf(kRootName, sizeof(kRootName) - 1, source));
    ParseList(root_);
    // Whatever follows a stray closing bracket (also in the files that included it) was not read.
    while (stoppedAtClose_ && !textAfterEnd_ && depth_ >= 0) {
        // One more token settles it: "(a) ) b" sets the flag, while "(a) ) # note" does not, as
        // blanks and comments yield no token. A file with nothing left is closed and the search
        // moves on to its includer.
        if (ScanToken())
            textAfterEnd_ = true;
        else
            CloseFile();
    }
    while (depth_ >= 0) CloseFile();
}
