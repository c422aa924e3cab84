// The lexer of the 4.0 dialect.
#include "core/script/lua40/Lua40Lexer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool IsNameStart(unsigned char c)
{
    // Bytes above 127 were letters for the classic engine (its scripts ran under an 8-bit code
    // page whose accented letters the C library called alphabetic); the translator rewrites the
    // names that hold them into forms the 5.1 compiler accepts.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

struct Keyword {
    std::string_view word;
    Lua40Tok kind;
};

// `true` and `false` are not here: they are names in the classic dialect.
constexpr Keyword kKeywords[] = {
    {"and", Lua40Tok::And},       {"break", Lua40Tok::Break},
    {"do", Lua40Tok::Do},         {"else", Lua40Tok::Else},
    {"elseif", Lua40Tok::Elseif}, {"end", Lua40Tok::End},
    {"for", Lua40Tok::For},       {"function", Lua40Tok::Function},
    {"if", Lua40Tok::If},         {"in", Lua40Tok::In},
    {"local", Lua40Tok::Local},   {"nil", Lua40Tok::Nil},
    {"not", Lua40Tok::Not},       {"or", Lua40Tok::Or},
    {"repeat", Lua40Tok::Repeat}, {"return", Lua40Tok::Return},
    {"then", Lua40Tok::Then},     {"until", Lua40Tok::Until},
    {"while", Lua40Tok::While},
};

Lua40Tok WordKind(std::string_view word)
{
    for (const Keyword& k : kKeywords)
        if (k.word == word) return k.kind;
    return Lua40Tok::Name;
}

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    Lua40LexResult Run()
    {
        Lua40LexResult r;
        if (s_.size() >= std::numeric_limits<std::uint32_t>::max()) {
            r.tokens.push_back({});
            return r;
        }
        out_ = &r;
        r.tokens.reserve(s_.size() / 4 + 8);
        SkipFirstLine();
        for (;;) {
            SkipBlanksAndComments();
            Lua40Token t;
            t.start = static_cast<std::uint32_t>(p_);
            t.line = line_;
            if (p_ >= s_.size()) {
                t.kind = Lua40Tok::Eof;
                t.end = t.start;
                t.endLine = line_;
                r.tokens.push_back(t);
                return r;
            }
            t.kind = Next();
            t.end = static_cast<std::uint32_t>(p_);
            t.endLine = line_;
            r.tokens.push_back(t);
        }
    }

private:
    void AddEdit(std::size_t at, std::size_t remove, std::string insert)
    {
        Lua40Edit e;
        e.at = static_cast<std::uint32_t>(at);
        e.remove = static_cast<std::uint32_t>(remove);
        e.phase = Lua40Edit::kReplace;
        e.order = static_cast<std::uint32_t>(out_->edits.size());
        e.insert = std::move(insert);
        out_->edits.push_back(std::move(e));
    }

    // One line end at p_ (a pair of different line-end characters counts as one).
    void SkipLineEnd()
    {
        const char c = s_[p_++];
        if (p_ < s_.size() && IsLineEnd(s_[p_]) && s_[p_] != c) ++p_;
        ++line_;
    }

    void SkipFirstLine()
    {
        if (s_.empty() || s_[0] != '#') return;
        // The classic lexer skipped it; the 5.1 compiler reads it as code unless it is a comment.
        AddEdit(0, 1, "-- ");
        while (p_ < s_.size() && !IsLineEnd(s_[p_])) ++p_;
    }

    void SkipBlanksAndComments()
    {
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (IsLineEnd(c)) {
                SkipLineEnd();
            } else if (c == ' ' || c == '\t' || c == '\v' || c == '\f') {
                ++p_;
            } else if (c == '-' && p_ + 1 < s_.size() && s_[p_ + 1] == '-') {
                p_ += 2;
                // A blank keeps the 5.1 compiler from reading "--[[" as a long comment.
                if (LongBracketLevel(p_) >= 0) AddEdit(p_, 0, " ");
                while (p_ < s_.size() && !IsLineEnd(s_[p_])) ++p_;
            } else {
                return;
            }
        }
    }

    // The level of a long bracket "[==[" at pos (the number of '='), or -1.
    int LongBracketLevel(std::size_t pos) const
    {
        if (pos >= s_.size() || s_[pos] != '[') return -1;
        std::size_t q = pos + 1;
        int level = 0;
        while (q < s_.size() && s_[q] == '=') {
            ++level;
            ++q;
        }
        return q < s_.size() && s_[q] == '[' ? level : -1;
    }

    // A long string opened at p_. Level-0 brackets nest, as the classic engine read them.
    // Returns false when the text ends first.
    bool SkipLongString(int level)
    {
        const std::size_t start = p_;
        p_ += static_cast<std::size_t>(level) + 2;
        int depth = 1;
        bool nested = false;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (IsLineEnd(c)) {
                SkipLineEnd();
                continue;
            }
            if (c == ']') {
                std::size_t q = p_ + 1;
                int l = 0;
                while (q < s_.size() && s_[q] == '=') {
                    ++l;
                    ++q;
                }
                if (l == level && q < s_.size() && s_[q] == ']') {
                    p_ = q + 1;
                    if (level != 0 || --depth == 0) {
                        if (nested) RelevelNestedString(start, p_);
                        return true;
                    }
                    continue;
                }
                p_ = q;
                continue;
            }
            if (level == 0 && c == '[' && p_ + 1 < s_.size() && s_[p_ + 1] == '[') {
                ++depth;
                nested = true;
                p_ += 2;
                continue;
            }
            ++p_;
        }
        return false;
    }

    // A level-0 long string [start, end) that holds nested [[...]]: the 5.1 compiler would refuse
    // it, so its brackets get a level whose closing bracket does not occur inside.
    void RelevelNestedString(std::size_t start, std::size_t end)
    {
        const std::string_view body = s_.substr(start + 2, end - start - 4);
        std::string equals = "=";
        while (body.find("]" + equals + "]") != std::string_view::npos) equals += '=';
        AddEdit(start, 2, "[" + equals + "[");
        AddEdit(end - 2, 2, "]" + equals + "]");
    }

    Lua40Tok QuotedString(char quote)
    {
        ++p_;
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == quote) {
                ++p_;
                return Lua40Tok::String;
            }
            if (IsLineEnd(c)) return Lua40Tok::UnfinishedString;
            if (c == '\\') {
                ++p_;
                if (p_ >= s_.size()) break;
                if (IsLineEnd(s_[p_])) {
                    SkipLineEnd(); // an escaped line end continues the string
                    continue;
                }
            }
            ++p_;
        }
        return Lua40Tok::UnfinishedString;
    }

    // The 5.1 compiler tests some characters against a set with strchr, which also finds the zero
    // that ends the set: a zero byte is taken as one of them ("1\0+2" reads as the numeral 1, and
    // ".\0" as ".."). Reads the byte at p_ when it is in set or zero.
    bool NextIn(const char* set)
    {
        if (p_ >= s_.size() || (s_[p_] != '\0' && !std::strchr(set, s_[p_]))) return false;
        ++p_;
        return true;
    }

    Lua40Tok Numeral()
    {
        // As the 5.1 compiler reads a numeral: digits and dots, an exponent mark, its sign, then
        // any letters, digits or '_' (the number conversion judges the whole, and stops at a zero
        // byte, so "1\0+2" is the number 1).
        auto at = [&](std::size_t i) { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : 0; };
        while (p_ < s_.size() && (IsDigit(at(p_)) || at(p_) == '.')) ++p_;
        if (NextIn("Ee")) NextIn("+-");
        while (p_ < s_.size() && at(p_) < 0x80 && IsNameChar(at(p_))) ++p_;
        return Lua40Tok::Number;
    }

    Lua40Tok Next()
    {
        const unsigned char c = static_cast<unsigned char>(s_[p_]);
        if (IsNameStart(c)) {
            const std::size_t start = p_;
            while (p_ < s_.size() && IsNameChar(static_cast<unsigned char>(s_[p_]))) ++p_;
            return WordKind(s_.substr(start, p_ - start));
        }
        if (IsDigit(c) || (c == '.' && p_ + 1 < s_.size() && IsDigit(static_cast<unsigned char>(s_[p_ + 1]))))
            return Numeral();
        if (c == '"' || c == '\'') return QuotedString(static_cast<char>(c));
        if (c == '[') {
            const int level = LongBracketLevel(p_);
            if (level >= 0) return SkipLongString(level) ? Lua40Tok::String : Lua40Tok::UnfinishedString;
        }
        auto two = [&](char second) { return p_ + 1 < s_.size() && s_[p_ + 1] == second; };
        struct Symbol {
            char c;
            Lua40Tok one;
            char second;
            Lua40Tok two;
        };
        // clang-format off
        static constexpr Symbol kSymbols[] = {
            {'+', Lua40Tok::Plus, 0, Lua40Tok::Invalid},        {'-', Lua40Tok::Minus, 0, Lua40Tok::Invalid},
            {'*', Lua40Tok::Star, 0, Lua40Tok::Invalid},        {'/', Lua40Tok::Slash, 0, Lua40Tok::Invalid},
            {'%', Lua40Tok::Percent, 0, Lua40Tok::Invalid},     {'^', Lua40Tok::Caret, 0, Lua40Tok::Invalid},
            {'#', Lua40Tok::Hash, 0, Lua40Tok::Invalid},        {'=', Lua40Tok::Assign, '=', Lua40Tok::Eq},
            {'~', Lua40Tok::Invalid, '=', Lua40Tok::Ne},        {'<', Lua40Tok::Lt, '=', Lua40Tok::Le},
            {'>', Lua40Tok::Gt, '=', Lua40Tok::Ge},             {'(', Lua40Tok::LParen, 0, Lua40Tok::Invalid},
            {')', Lua40Tok::RParen, 0, Lua40Tok::Invalid},      {'{', Lua40Tok::LBrace, 0, Lua40Tok::Invalid},
            {'}', Lua40Tok::RBrace, 0, Lua40Tok::Invalid},      {'[', Lua40Tok::LBracket, 0, Lua40Tok::Invalid},
            {']', Lua40Tok::RBracket, 0, Lua40Tok::Invalid},    {';', Lua40Tok::Semicolon, 0, Lua40Tok::Invalid},
            {':', Lua40Tok::Colon, 0, Lua40Tok::Invalid},       {',', Lua40Tok::Comma, 0, Lua40Tok::Invalid},
        };
        // clang-format on
        if (c == '.') {
            ++p_;
            if (NextIn(".")) return NextIn(".") ? Lua40Tok::Dots : Lua40Tok::Concat;
            return Lua40Tok::Dot;
        }
        for (const Symbol& sym : kSymbols) {
            if (sym.c != static_cast<char>(c)) continue;
            if (sym.second && two(sym.second)) {
                p_ += 2;
                return sym.two;
            }
            ++p_;
            return sym.one;
        }
        ++p_;
        return Lua40Tok::Invalid;
    }

    std::string_view s_;
    std::size_t p_ = 0;
    std::int32_t line_ = 1;
    Lua40LexResult* out_ = nullptr;
};

} // namespace

Lua40LexResult LexLua40(std::string_view text) { return Lexer(text).Run(); }

int Lua40LineEnds(std::string_view text)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsLineEnd(text[i])) continue;
        ++n;
        if (i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != text[i]) ++i;
    }
    return n;
}

const char* Lua40TokenName(Lua40Tok kind)
{
    switch (kind) {
    case Lua40Tok::Eof: return "<eof>";
    case Lua40Tok::Name: return "<name>";
    case Lua40Tok::Number: return "<number>";
    case Lua40Tok::String: return "<string>";
    case Lua40Tok::And: return "and";
    case Lua40Tok::Break: return "break";
    case Lua40Tok::Do: return "do";
    case Lua40Tok::Else: return "else";
    case Lua40Tok::Elseif: return "elseif";
    case Lua40Tok::End: return "end";
    case Lua40Tok::For: return "for";
    case Lua40Tok::Function: return "function";
    case Lua40Tok::If: return "if";
    case Lua40Tok::In: return "in";
    case Lua40Tok::Local: return "local";
    case Lua40Tok::Nil: return "nil";
    case Lua40Tok::Not: return "not";
    case Lua40Tok::Or: return "or";
    case Lua40Tok::Repeat: return "repeat";
    case Lua40Tok::Return: return "return";
    case Lua40Tok::Then: return "then";
    case Lua40Tok::Until: return "until";
    case Lua40Tok::While: return "while";
    case Lua40Tok::Plus: return "+";
    case Lua40Tok::Minus: return "-";
    case Lua40Tok::Star: return "*";
    case Lua40Tok::Slash: return "/";
    case Lua40Tok::Percent: return "%";
    case Lua40Tok::Caret: return "^";
    case Lua40Tok::Hash: return "#";
    case Lua40Tok::Eq: return "==";
    case Lua40Tok::Ne: return "~=";
    case Lua40Tok::Le: return "<=";
    case Lua40Tok::Ge: return ">=";
    case Lua40Tok::Lt: return "<";
    case Lua40Tok::Gt: return ">";
    case Lua40Tok::Assign: return "=";
    case Lua40Tok::LParen: return "(";
    case Lua40Tok::RParen: return ")";
    case Lua40Tok::LBrace: return "{";
    case Lua40Tok::RBrace: return "}";
    case Lua40Tok::LBracket: return "[";
    case Lua40Tok::RBracket: return "]";
    case Lua40Tok::Semicolon: return ";";
    case Lua40Tok::Colon: return ":";
    case Lua40Tok::Comma: return ",";
    case Lua40Tok::Dot: return ".";
    case Lua40Tok::Concat: return "..";
    case Lua40Tok::Dots: return "...";
    case Lua40Tok::Invalid: return "<symbol>";
    case Lua40Tok::UnfinishedString: return "<string>";
    }
    return "?";
}

std::string ApplyLua40Edits(std::string_view text, std::vector<Lua40Edit>& edits)
{
    if (edits.empty()) return std::string(text);
    std::sort(edits.begin(), edits.end(), [](const Lua40Edit& a, const Lua40Edit& b) {
        if (a.at != b.at) return a.at < b.at;
        if (a.phase != b.phase) return a.phase < b.phase;
        // Opening text: the edit made last opens first.
        return a.phase == Lua40Edit::kOpen ? a.order > b.order : a.order < b.order;
    });
    std::size_t extra = 0;
    for (const Lua40Edit& e : edits) extra += e.insert.size();
    std::string out;
    out.reserve(text.size() + extra);
    std::size_t pos = 0;
    for (const Lua40Edit& e : edits) {
        if (e.at < pos || e.at > text.size()) continue; // inside an earlier replacement
        out.append(text.substr(pos, e.at - pos));
        out += e.insert;
        pos = e.at + std::min<std::size_t>(e.remove, text.size() - e.at);
    }
    out.append(text.substr(pos));
    return out;
}
