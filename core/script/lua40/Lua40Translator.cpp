// The translator of the 4.0 dialect: a recursive-descent parser that records edits of the text.
//
// Every change is an edit at a token (Lua40Edit): text put before or after it, or the token
// replaced. No edit inserts a line end or removes one, so the result keeps every line where it
// was. Edits are applied once, at the end.
#include "core/script/lua40/Lua40Translator.h"

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/script/lua40/Lua40Lexer.h"

namespace {

using Tok = Lua40Tok;

// How deeply statements and expressions may nest. The 5.1 compiler stops at 200 levels; this
// is above that, so nothing it takes is refused here, and it bounds the machine stack.
constexpr int kMaxDepth = 250;

constexpr const char* kLocalPrefix = "__l40_";
constexpr const char* kUpvaluePrefix = "__up_";

struct SyntaxError {
    int line;
    std::string message;
};

// Whether a name can be written as a 5.1 name.
bool IsPlainName(std::string_view name)
{
    if (name == "true" || name == "false") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A 5.1 name for a name that cannot be written: ASCII names keep their spelling, others are
// spelled in hexadecimal.
std::string Mangle(const char* prefix, std::string_view name)
{
    std::string out(prefix);
    bool ascii = true;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii) return out.append(name);
    static const char kHex[] = "0123456789abcdef";
    out += 'x';
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += kHex[u >> 4];
        out += kHex[u & 15];
    }
    return out;
}

std::string Quote(std::string_view name) { return "\"" + std::string(name) + "\""; }
std::string GlobalRef(std::string_view name) { return std::string(kGlobalsHelperName) + "()[" + Quote(name) + "]"; }

// Binary operators with their left and right priorities (4.0: `and` and `or` share the lowest).
struct BinaryOp {
    int left;
    int right;
};
constexpr int kUnaryPriority = 8;

bool BinaryPriority(Tok k, BinaryOp& op)
{
    switch (k) {
    case Tok::Or:
    case Tok::And: op = {1, 1}; return true;
    case Tok::Eq:
    case Tok::Ne:
    case Tok::Lt:
    case Tok::Le:
    case Tok::Gt:
    case Tok::Ge: op = {3, 3}; return true;
    case Tok::Concat: op = {5, 4}; return true;
    case Tok::Plus:
    case Tok::Minus: op = {6, 6}; return true;
    case Tok::Star:
    case Tok::Slash:
    case Tok::Percent: op = {7, 7}; return true;
    case Tok::Caret: op = {10, 9}; return true;
    default: return false;
    }
}

bool IsComparison(Tok k)
{
    return k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt || k == Tok::Ge;
}

bool BlockFollows(Tok k)
{
    return k == Tok::Else || k == Tok::Elseif || k == Tok::End || k == Tok::Until || k == Tok::Eof;
}

class Translator {
public:
    Translator(std::string_view source, Lua40LexResult& lex) : s_(source), t_(lex.tokens), edits_(lex.edits) {}

    void Chunk()
    {
        funcs_.push_back({0, {}, true});
        StatementList();
        Check(Tok::Eof);
        CloseScope(0);
    }

private:
    enum class Ctx { Value, Condition };
    enum class NodeKind : std::uint8_t { Other, Call, Compare, Not, And, Or, Paren, Binary, Unary };
    struct Node {
        NodeKind kind;
        std::uint32_t first; // token span
        std::uint32_t last;
        std::int32_t a = -1; // operands
        std::int32_t b = -1;
    };
    struct Local {
        std::string_view name;
        std::string emitted;              // the name in the 5.1 text
        std::vector<std::uint32_t> uses;  // tokens that name it
        std::vector<std::size_t> pending; // edits whose text is the emitted name
    };
    struct Function {
        std::size_t localBase;
        std::vector<std::string_view> upvalues; // %names in order of first use
        bool main;
    };
    struct FinishItem {
        std::int32_t node;
        Ctx ctx;
        bool done;
    };
    struct BodyInfo {
        std::uint32_t paren;
        std::uint32_t endToken;
        bool hasParams;
        std::vector<std::string_view> upvalues;
    };

    // ------------------------------------------------------------ tokens

    Tok K() const { return t_[i_].kind; }
    Tok Peek(std::size_t n) const { return t_[std::min(i_ + n, t_.size() - 1)].kind; }
    std::string_view Text(std::size_t i) const { return s_.substr(t_[i].start, t_[i].end - t_[i].start); }
    bool TestNext(Tok k)
    {
        if (K() != k) return false;
        ++i_;
        return true;
    }

    [[noreturn]] void Error(const std::string& message) const
    {
        const Lua40Token& t = t_[i_];
        std::string near;
        switch (t.kind) {
        case Tok::Name:
        case Tok::Number:
        case Tok::String:
        case Tok::Invalid:
        case Tok::UnfinishedString: near = std::string(Text(i_).substr(0, 60)); break;
        default: near = Lua40TokenName(t.kind); break;
        }
        if (t.kind == Tok::UnfinishedString) throw SyntaxError{t.endLine, "unfinished string near '" + near + "'"};
        throw SyntaxError{t.endLine, message + " near '" + near + "'"};
    }
    void Check(Tok k)
    {
        if (K() != k) Error(std::string("'") + Lua40TokenName(k) + "' expected");
    }
    void CheckMatch(Tok what, Tok who, int line)
    {
        if (K() == what) {
            ++i_;
            return;
        }
        if (line == t_[i_].endLine) Check(what);
        Error(std::string("'") + Lua40TokenName(what) + "' expected (to close '" + Lua40TokenName(who) + "' at line " +
              std::to_string(line) + ")");
    }
    std::uint32_t CheckName()
    {
        if (K() != Tok::Name) Error("<name> expected");
        return static_cast<std::uint32_t>(i_++);
    }

    struct Level {
        explicit Level(Translator& tr) : tr_(tr)
        {
            if (++tr_.depth_ > kMaxDepth) tr_.Error("chunk has too many syntax levels");
        }
        ~Level() { --tr_.depth_; }
        Translator& tr_;
    };

    // ------------------------------------------------------------ edits

    std::size_t AddEdit(std::uint32_t at, std::uint32_t remove, Lua40Edit::Phase phase, std::string text)
    {
        Lua40Edit e;
        e.at = at;
        e.remove = remove;
        e.phase = phase;
        e.order = order_++;
        e.insert = std::move(text);
        edits_.push_back(std::move(e));
        return edits_.size() - 1;
    }
    void InsertBefore(std::size_t tok, std::string text)
    {
        AddEdit(t_[tok].start, 0, Lua40Edit::kOpen, std::move(text));
    }
    std::size_t InsertAfter(std::size_t tok, std::string text)
    {
        return AddEdit(t_[tok].end, 0, Lua40Edit::kClose, std::move(text));
    }
    void Replace(std::size_t tok, std::string text)
    {
        AddEdit(t_[tok].start, t_[tok].end - t_[tok].start, Lua40Edit::kReplace, std::move(text));
    }

    // ------------------------------------------------------------ scopes

    void Declare(std::uint32_t tok)
    {
        const std::string_view name = Text(tok);
        Local l{name, IsPlainName(name) ? std::string(name) : Mangle(kLocalPrefix, name), {tok}, {}};
        locals_.push_back(std::move(l));
    }
    void DeclareSelf() { locals_.push_back(Local{"self", "self", {}, {}}); }

    // Writes the final names of locals that leave scope.
    void Flush(std::vector<Local>& locals, std::size_t from)
    {
        for (std::size_t k = from; k < locals.size(); ++k) {
            Local& l = locals[k];
            if (l.emitted != l.name)
                for (std::uint32_t tok : l.uses) Replace(tok, l.emitted);
            for (std::size_t e : l.pending) edits_[e].insert = l.emitted;
        }
    }
    void CloseScope(std::size_t mark)
    {
        Flush(locals_, mark);
        locals_.resize(mark);
    }

    // The local a name refers to, or null for a global. A name that the 5.1 compiler would
    // bind to a local of a repeat block while 4.0 did not (in its `until` condition) renames
    // that local first.
    Local* Resolve(std::string_view name)
    {
        for (std::vector<Local>* hidden : hidden_)
            for (Local& l : *hidden)
                if (l.name == name && l.emitted.find("__r40_") == std::string::npos) l.emitted = Mangle("__r40_", name);
        for (std::size_t k = locals_.size(); k-- > 0;)
            if (locals_[k].name == name) return &locals_[k];
        return nullptr;
    }

    // A name token in an expression: its local's name, or the global.
    void NameRef(std::uint32_t tok)
    {
        const std::string_view name = Text(tok);
        if (Local* l = Resolve(name))
            l->uses.push_back(tok);
        else if (!IsPlainName(name))
            Replace(tok, GlobalRef(name));
    }

    // Closing text that names `name` as the enclosing scope sees it.
    void NameRefAfter(std::uint32_t tok, std::string_view name)
    {
        if (Local* l = Resolve(name)) {
            l->pending.push_back(InsertAfter(tok, l->emitted));
            return;
        }
        InsertAfter(tok, IsPlainName(name) ? std::string(name) : GlobalRef(name));
    }

    // ------------------------------------------------------------ statements

    void StatementList()
    {
        while (!BlockFollows(K())) {
            if (TestNext(Tok::Semicolon)) continue;
            const bool last = Statement();
            TestNext(Tok::Semicolon);
            if (last) return; // return and break end a block
        }
    }

    void Block()
    {
        const std::size_t mark = locals_.size();
        StatementList();
        CloseScope(mark);
    }

    bool Statement()
    {
        Level level(*this);
        const std::size_t nodeMark = nodes_.size();
        const int line = t_[i_].line;
        bool last = false;
        switch (K()) {
        case Tok::If: IfStatement(line); break;
        case Tok::While:
            ++i_;
            Condition();
            Check(Tok::Do);
            ++i_;
            Block();
            CheckMatch(Tok::End, Tok::While, line);
            break;
        case Tok::Do:
            ++i_;
            Block();
            CheckMatch(Tok::End, Tok::Do, line);
            break;
        case Tok::For: ForStatement(line); break;
        case Tok::Repeat: RepeatStatement(line); break;
        case Tok::Function: FunctionStatement(line); break;
        case Tok::Local:
            ++i_;
            if (TestNext(Tok::Function))
                LocalFunction(line);
            else
                LocalStatement();
            break;
        case Tok::Return:
            ++i_;
            if (!BlockFollows(K()) && K() != Tok::Semicolon) {
                ++nest_; // nothing may follow a return
                ExpList(Ctx::Value);
                --nest_;
            }
            last = true;
            break;
        case Tok::Break:
            ++i_;
            last = true;
            break;
        default: ExpressionStatement(); break;
        }
        nodes_.resize(nodeMark);
        return last;
    }

    // The condition of if, elseif and while: a `then` or `do` follows, never a statement.
    void Condition()
    {
        ++nest_;
        Finish(Expr(), Ctx::Condition);
        --nest_;
    }

    void IfStatement(int line)
    {
        do {
            ++i_; // if or elseif
            Condition();
            Check(Tok::Then);
            ++i_;
            Block();
        } while (K() == Tok::Elseif);
        if (TestNext(Tok::Else)) Block();
        CheckMatch(Tok::End, Tok::If, line);
    }

    void ForStatement(int line)
    {
        ++i_;
        std::vector<std::uint32_t> names{CheckName()};
        ++nest_; // the loop header ends at `do`
        if (TestNext(Tok::Assign)) {
            Finish(Expr(), Ctx::Value);
            Check(Tok::Comma);
            ++i_;
            Finish(Expr(), Ctx::Value);
            if (TestNext(Tok::Comma)) Finish(Expr(), Ctx::Value);
        } else if (K() == Tok::Comma || K() == Tok::In) {
            while (TestNext(Tok::Comma)) names.push_back(CheckName());
            Check(Tok::In);
            ++i_;
            const std::size_t first = i_;
            if (ExpList(Ctx::Value) == 1) {
                // One expression: a table (4.0) or a call that gives an iterator (5.1).
                InsertBefore(first, std::string(kForInHelperName) + "(");
                InsertAfter(i_ - 1, ")");
            }
        } else {
            Error("'=' or 'in' expected");
        }
        --nest_;
        Check(Tok::Do);
        ++i_;
        const std::size_t mark = locals_.size();
        for (std::uint32_t n : names) Declare(n);
        Block();
        CloseScope(mark);
        CheckMatch(Tok::End, Tok::For, line);
    }

    void RepeatStatement(int line)
    {
        ++i_;
        const std::size_t mark = locals_.size();
        StatementList();
        CheckMatch(Tok::Until, Tok::Repeat, line);
        // The block's locals are gone for the condition (4.0 scoping).
        std::vector<Local> hidden(std::make_move_iterator(locals_.begin() + static_cast<std::ptrdiff_t>(mark)),
                                  std::make_move_iterator(locals_.end()));
        locals_.resize(mark);
        hidden_.push_back(&hidden);
        Finish(Expr(), Ctx::Condition);
        hidden_.pop_back();
        Flush(hidden, 0);
    }

    void LocalStatement()
    {
        std::vector<std::uint32_t> names;
        do names.push_back(CheckName());
        while (TestNext(Tok::Comma));
        if (TestNext(Tok::Assign)) ExpList(Ctx::Value);
        for (std::uint32_t n : names) Declare(n);
    }

    // local function Name body (5.1): `local f; f = <wrapped function>` when it has upvalues.
    void LocalFunction(int line)
    {
        const std::uint32_t functionTok = static_cast<std::uint32_t>(i_ - 1);
        const std::uint32_t nameTok = CheckName();
        Declare(nameTok);
        const std::size_t localIndex = locals_.size() - 1;
        BodyInfo body = Body(false, line);
        if (body.upvalues.empty()) return;
        Replace(functionTok, "");
        InsertAfter(nameTok, "; ");
        locals_[localIndex].pending.push_back(InsertAfter(nameTok, locals_[localIndex].emitted));
        InsertAfter(nameTok, " = " + WrapperOpen(body.upvalues) + "function");
        WrapperClose(body);
    }

    // function a.b:c body
    void FunctionStatement(int line)
    {
        const std::uint32_t functionTok = static_cast<std::uint32_t>(i_++);
        const std::uint32_t firstName = CheckName();
        const std::string_view first = Text(firstName);
        const bool firstIsGlobal = Resolve(first) == nullptr;
        NameRef(firstName);
        struct Part {
            std::uint32_t sep;
            std::uint32_t name;
        };
        std::vector<Part> parts;
        bool method = false;
        bool quoted = firstIsGlobal && !IsPlainName(first);
        while (K() == Tok::Dot || K() == Tok::Colon) {
            method = K() == Tok::Colon;
            const std::uint32_t sep = static_cast<std::uint32_t>(i_++);
            const std::uint32_t name = CheckName();
            parts.push_back({sep, name});
            if (!IsPlainName(Text(name))) quoted = true;
            if (method) break;
        }
        const std::uint32_t lastName = parts.empty() ? firstName : parts.back().name;
        BodyInfo body = Body(method, line);
        if (body.upvalues.empty() && !quoted) return;

        // The assignment form: name = function(self, ...) ... end
        Replace(functionTok, "");
        for (const Part& p : parts) {
            const std::string_view name = Text(p.name);
            if (!IsPlainName(name)) {
                Replace(p.sep, "[");
                Replace(p.name, Quote(name) + "]");
            } else if (t_[p.sep].kind == Tok::Colon) {
                Replace(p.sep, ".");
            }
        }
        InsertAfter(lastName, " = " + WrapperOpen(body.upvalues) + "function");
        if (method) InsertAfter(body.paren, body.hasParams ? "self, " : "self");
        WrapperClose(body);
    }

    void ExpressionStatement()
    {
        const std::int32_t target = Primary();
        if (K() == Tok::Assign || K() == Tok::Comma) {
            while (TestNext(Tok::Comma)) Primary();
            Check(Tok::Assign);
            ++i_;
            ExpList(Ctx::Value);
            return;
        }
        if (nodes_[static_cast<std::size_t>(target)].kind != NodeKind::Call) Error("syntax error");
    }

    // ------------------------------------------------------------ functions

    // (params) block end; the function keyword (and a name) are read. A method gets `self`.
    BodyInfo Body(bool method, int line)
    {
        BodyInfo info{};
        funcs_.push_back({locals_.size(), {}, false});
        const int savedNest = nest_;
        nest_ = 0;
        if (method) DeclareSelf();
        Check(Tok::LParen);
        info.paren = static_cast<std::uint32_t>(i_++);
        if (K() != Tok::RParen) {
            info.hasParams = true;
            do {
                if (TestNext(Tok::Dots)) break;
                Declare(CheckName());
            } while (TestNext(Tok::Comma));
        }
        Check(Tok::RParen);
        ++i_;
        StatementList();
        if (K() != Tok::End) CheckMatch(Tok::End, Tok::Function, line);
        info.endToken = static_cast<std::uint32_t>(i_++);
        CloseScope(funcs_.back().localBase);
        info.upvalues = std::move(funcs_.back().upvalues);
        funcs_.pop_back();
        nest_ = savedNest;
        return info;
    }

    static std::string WrapperOpen(const std::vector<std::string_view>& upvalues)
    {
        if (upvalues.empty()) return {};
        std::string s = "(function(";
        for (std::size_t k = 0; k < upvalues.size(); ++k) {
            if (k) s += ", ";
            s += Mangle(kUpvaluePrefix, upvalues[k]);
        }
        return s + ") return ";
    }

    // After the function's end: " end)(a, b)", each name as the enclosing scope sees it.
    void WrapperClose(const BodyInfo& body)
    {
        if (body.upvalues.empty()) return;
        InsertAfter(body.endToken, " end)(");
        for (std::size_t k = 0; k < body.upvalues.size(); ++k) {
            if (k) InsertAfter(body.endToken, ", ");
            NameRefAfter(body.endToken, body.upvalues[k]);
        }
        InsertAfter(body.endToken, ")");
    }

    // Whether the token before i ends right where i starts, as a name written in i's place would
    // run on from: a number (`7%b`, `7.%e5`), a name or a keyword (`a%b`, `return%b`).
    bool GluesToPrevious(std::size_t i) const
    {
        if (i == 0 || t_[i - 1].end != t_[i].start || t_[i - 1].end == t_[i - 1].start) return false;
        if (t_[i - 1].kind == Tok::Number) return true;
        const unsigned char c = static_cast<unsigned char>(s_[t_[i - 1].end - 1]);
        return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    }

    // `%name` at token i.
    void Upvalue(std::size_t i)
    {
        const std::uint32_t nameTok = static_cast<std::uint32_t>(i + 1);
        // The mark goes; a space keeps the name a token of its own where the mark was all that
        // parted it from the token before (`x = a%b(3)` is `x = a` and the call `%b(3)`).
        Replace(i, GluesToPrevious(i) ? " " : "");
        Function& f = funcs_.back();
        if (f.main) {
            NameRef(nameTok); // the main chunk has no enclosing function: the name itself
            return;
        }
        const std::string_view name = Text(nameTok);
        if (std::find(f.upvalues.begin(), f.upvalues.end(), name) == f.upvalues.end()) f.upvalues.push_back(name);
        Replace(nameTok, Mangle(kUpvaluePrefix, name));
    }

    // ------------------------------------------------------------ expressions

    std::int32_t NewNode(NodeKind kind, std::uint32_t first, std::uint32_t last, std::int32_t a = -1,
                         std::int32_t b = -1)
    {
        nodes_.push_back({kind, first, last, a, b});
        return static_cast<std::int32_t>(nodes_.size() - 1);
    }
    const Node& N(std::int32_t n) const { return nodes_[static_cast<std::size_t>(n)]; }

    int ExpList(Ctx ctx)
    {
        int count = 1;
        Finish(Expr(), ctx);
        while (TestNext(Tok::Comma)) {
            Finish(Expr(), ctx);
            ++count;
        }
        return count;
    }

    // Gives comparisons and `not` their 4.0 values where the value is kept, and groups `and`
    // after `or` the 4.0 way. Walks the tree after the fact and without recursion (a chain of
    // ten thousand `+` is a tree that deep); inner edits are made before outer ones, which is
    // the order ApplyLua40Edits nests them in.
    void Finish(std::int32_t root, Ctx rootCtx)
    {
        std::vector<FinishItem>& stack = finishStack_;
        stack.clear();
        stack.push_back({root, rootCtx, false});
        while (!stack.empty()) {
            const FinishItem item = stack.back();
            stack.pop_back();
            Node& node = nodes_[static_cast<std::size_t>(item.node)];
            if (item.done) {
                if ((node.kind == NodeKind::Compare || node.kind == NodeKind::Not) && item.ctx == Ctx::Value) {
                    InsertBefore(node.first, "(");
                    InsertAfter(node.last, " and 1 or nil)");
                } else if (node.kind == NodeKind::And && N(node.a).kind == NodeKind::Or) {
                    // 4.0 read `a or b and c` as `(a or b) and c`; 5.1 binds the `and` first.
                    InsertBefore(N(node.a).first, "(");
                    InsertAfter(N(node.a).last, ")");
                }
                continue;
            }
            Ctx left = Ctx::Value;
            Ctx right = Ctx::Value;
            switch (node.kind) {
            case NodeKind::Not: left = Ctx::Condition; break;
            case NodeKind::And:
            case NodeKind::Or:
            case NodeKind::Paren: left = right = item.ctx; break;
            case NodeKind::Other:
            case NodeKind::Call: continue;
            default: break;
            }
            stack.push_back({item.node, item.ctx, true});
            if (node.b >= 0) stack.push_back({node.b, right, false});
            if (node.a >= 0) stack.push_back({node.a, left, false});
        }
    }

    // subexpr: operators with a priority above limit.
    std::int32_t Expr(int limit = 0)
    {
        Level level(*this);
        std::int32_t left;
        const Tok k = K();
        if (k == Tok::Not || k == Tok::Minus || k == Tok::Hash) {
            const std::uint32_t first = static_cast<std::uint32_t>(i_++);
            const std::int32_t operand = Expr(kUnaryPriority);
            left = NewNode(k == Tok::Not ? NodeKind::Not : NodeKind::Unary, first, N(operand).last, operand);
        } else {
            left = Simple();
        }
        BinaryOp op;
        while (BinaryPriority(K(), op) && op.left > limit) {
            if (K() == Tok::Percent && UpvalueStatementFollows()) break;
            const Tok opTok = K();
            ++i_;
            const std::int32_t right = Expr(op.right);
            NodeKind kind = NodeKind::Binary;
            if (IsComparison(opTok))
                kind = NodeKind::Compare;
            else if (opTok == Tok::And)
                kind = NodeKind::And;
            else if (opTok == Tok::Or)
                kind = NodeKind::Or;
            left = NewNode(kind, N(left).first, N(right).last, left, right);
        }
        return left;
    }

    std::int32_t Simple()
    {
        const std::uint32_t first = static_cast<std::uint32_t>(i_);
        switch (K()) {
        case Tok::Number:
        case Tok::String:
        case Tok::Nil:
        case Tok::Dots: ++i_; return NewNode(NodeKind::Other, first, first);
        case Tok::LBrace: Constructor(); return NewNode(NodeKind::Other, first, static_cast<std::uint32_t>(i_ - 1));
        case Tok::Function: {
            const int line = t_[i_].line;
            ++i_;
            BodyInfo body = Body(false, line);
            if (!body.upvalues.empty()) {
                InsertBefore(first, WrapperOpen(body.upvalues));
                WrapperClose(body);
            }
            return NewNode(NodeKind::Other, first, body.endToken);
        }
        default: return Primary();
        }
    }

    // A name, an upvalue or a parenthesised expression, with its suffixes.
    std::int32_t Primary()
    {
        const std::uint32_t first = static_cast<std::uint32_t>(i_);
        std::int32_t node;
        if (K() == Tok::Name) {
            NameRef(first);
            ++i_;
            node = NewNode(NodeKind::Other, first, first);
        } else if (K() == Tok::Percent && Peek(1) == Tok::Name) {
            Upvalue(i_);
            i_ += 2;
            node = NewNode(NodeKind::Other, first, first + 1);
        } else if (K() == Tok::LParen) {
            const int line = t_[i_].line;
            ++i_;
            ++nest_;
            const std::int32_t inner = Expr();
            --nest_;
            CheckMatch(Tok::RParen, Tok::LParen, line);
            node = NewNode(NodeKind::Paren, first, static_cast<std::uint32_t>(i_ - 1), inner);
        } else {
            Error("unexpected symbol");
        }
        for (;;) {
            const Tok k = K();
            const bool suffix = k == Tok::Dot || k == Tok::LBracket || k == Tok::Colon || k == Tok::LParen ||
                                k == Tok::String || k == Tok::LBrace;
            if (!suffix) return node;
            if (N(node).kind == NodeKind::Paren) {
                // A parenthesised expression used as a prefix: its value is used.
                Finish(N(node).a, Ctx::Value);
                nodes_[static_cast<std::size_t>(node)].kind = NodeKind::Other;
            }
            switch (k) {
            case Tok::Dot: {
                const std::uint32_t dot = static_cast<std::uint32_t>(i_++);
                const std::uint32_t name = CheckName();
                if (!IsPlainName(Text(name))) {
                    Replace(dot, "[");
                    Replace(name, Quote(Text(name)) + "]");
                }
                break;
            }
            case Tok::LBracket:
                ++i_;
                ++nest_;
                Finish(Expr(), Ctx::Value);
                --nest_;
                Check(Tok::RBracket);
                ++i_;
                break;
            case Tok::Colon: {
                const std::uint32_t colon = static_cast<std::uint32_t>(i_++);
                const std::uint32_t name = CheckName();
                if (IsPlainName(Text(name))) {
                    CallArgs();
                } else {
                    // o:name(args) -> helper(o, "name", args)
                    InsertBefore(first, std::string(kMethodHelperName) + "(");
                    Replace(colon, ", ");
                    Replace(name, Quote(Text(name)));
                    CallArgs(true);
                }
                node = NewNode(NodeKind::Call, first, static_cast<std::uint32_t>(i_ - 1));
                continue;
            }
            case Tok::LParen:
            case Tok::String:
            case Tok::LBrace:
                CallArgs();
                node = NewNode(NodeKind::Call, first, static_cast<std::uint32_t>(i_ - 1));
                continue;
            default: return node;
            }
            node = NewNode(NodeKind::Other, first, static_cast<std::uint32_t>(i_ - 1));
        }
    }

    // The arguments of a call. Through the method helper (viaHelper) they follow the object and
    // the name it was given: `, args)`.
    void CallArgs(bool viaHelper = false)
    {
        switch (K()) {
        case Tok::LParen: {
            const int line = t_[i_].line;
            if (viaHelper) {
                Replace(i_, Peek(1) == Tok::RParen ? "" : ", ");
            } else if (t_[i_].line != t_[i_ - 1].endLine) {
                // 4.0 read this as a call; the 5.1 compiler refuses a "(" on a new line.
                InsertAfter(i_ - 1, "(");
                Replace(i_, "");
            }
            ++i_;
            ++nest_;
            if (K() != Tok::RParen) ExpList(Ctx::Value);
            --nest_;
            CheckMatch(Tok::RParen, Tok::LParen, line);
            break;
        }
        case Tok::LBrace:
        case Tok::String: {
            const std::size_t open = i_;
            if (viaHelper) InsertBefore(open, ", ");
            if (K() == Tok::LBrace)
                Constructor();
            else
                ++i_;
            if (viaHelper) InsertAfter(i_ - 1, ")");
            break;
        }
        default: Error("function arguments expected");
        }
    }

    void Constructor()
    {
        const int line = t_[i_].line;
        Check(Tok::LBrace);
        ++i_;
        ++nest_;
        while (K() != Tok::RBrace) {
            if (K() == Tok::Name && Peek(1) == Tok::Assign) {
                const std::string_view name = Text(i_);
                if (!IsPlainName(name)) Replace(i_, "[" + Quote(name) + "]");
                i_ += 2;
                Finish(Expr(), Ctx::Value);
            } else if (K() == Tok::LBracket) {
                ++i_;
                Finish(Expr(), Ctx::Value);
                Check(Tok::RBracket);
                ++i_;
                Check(Tok::Assign);
                ++i_;
                Finish(Expr(), Ctx::Value);
            } else {
                Finish(Expr(), Ctx::Value);
            }
            if (!TestNext(Tok::Comma) && !TestNext(Tok::Semicolon)) break;
        }
        --nest_;
        CheckMatch(Tok::RBrace, Tok::LBrace, line);
    }

    // ------------------------------------------------------------ `%` after an expression

    static bool StatementMayStart(Tok k)
    {
        switch (k) {
        case Tok::Eof:
        case Tok::End:
        case Tok::Else:
        case Tok::Elseif:
        case Tok::Until:
        case Tok::Semicolon:
        case Tok::Name:
        case Tok::Percent:
        case Tok::If:
        case Tok::While:
        case Tok::Do:
        case Tok::For:
        case Tok::Repeat:
        case Tok::Function:
        case Tok::Local:
        case Tok::Return:
        case Tok::Break: return true;
        default: return false;
        }
    }

    // Past the bracket that opens at j and its match; 0 when the text ends first.
    std::size_t SkipBalanced(std::size_t j) const
    {
        int depth = 0;
        for (; j < t_.size(); ++j) {
            switch (t_[j].kind) {
            case Tok::LParen:
            case Tok::LBracket:
            case Tok::LBrace: ++depth; break;
            case Tok::RParen:
            case Tok::RBracket:
            case Tok::RBrace:
                if (--depth == 0) return j + 1;
                break;
            case Tok::Eof: return 0;
            default: break;
            }
        }
        return 0;
    }

    // At a `%` after a complete expression of a statement: whether `%name...` reads as the
    // next statement (a call, or an assignment to a field of the upvalue), which is how 4.0
    // read it. Otherwise the `%` is the modulo operator of a 5.1 script.
    bool UpvalueStatementFollows() const
    {
        if (nest_ != 0 || Peek(1) != Tok::Name) return false;
        std::size_t j = i_ + 2;
        bool call = false;
        bool indexed = false;
        for (;;) {
            const Tok k = t_[j].kind;
            if (k == Tok::Dot) {
                if (t_[j + 1].kind != Tok::Name) return false;
                j += 2;
                call = false;
                indexed = true;
            } else if (k == Tok::LBracket) {
                if ((j = SkipBalanced(j)) == 0) return false;
                call = false;
                indexed = true;
            } else if (k == Tok::Colon) {
                if (t_[j + 1].kind != Tok::Name) return false;
                j += 2;
                const Tok a = t_[j].kind;
                if (a == Tok::String) {
                    ++j;
                } else if (a == Tok::LParen || a == Tok::LBrace) {
                    if ((j = SkipBalanced(j)) == 0) return false;
                } else {
                    return false;
                }
                call = true;
            } else if (k == Tok::String) {
                ++j;
                call = true;
            } else if (k == Tok::LParen || k == Tok::LBrace) {
                if ((j = SkipBalanced(j)) == 0) return false;
                call = true;
            } else {
                break;
            }
        }
        if (call) return StatementMayStart(t_[j].kind);
        return indexed && (t_[j].kind == Tok::Assign || t_[j].kind == Tok::Comma);
    }

    std::string_view s_;
    const std::vector<Lua40Token>& t_;
    std::vector<Lua40Edit>& edits_;
    std::size_t i_ = 0;
    std::uint32_t order_ = 0;
    int depth_ = 0;
    int nest_ = 0; // brackets open in the current function's current statement
    std::vector<Local> locals_;
    std::vector<Function> funcs_;
    std::vector<std::vector<Local>*> hidden_;
    std::vector<Node> nodes_;
    std::vector<FinishItem> finishStack_;
};

} // namespace

Lua40Translation TranslateLua40(std::string_view source)
{
    Lua40Translation result;
    if (source.size() >= 0xFFFFFFFFu) {
        result.ok = false;
        result.errorLine = 1;
        result.error = "script too large";
        return result;
    }
    Lua40LexResult lex = LexLua40(source);
    // Room for the edits a script of this size makes: growing the list step by step made the
    // translation of an 860 KB script four times slower (bench_lua40).
    lex.edits.reserve(lex.edits.size() + lex.tokens.size() / 4 + 16);
    try {
        Translator translator(source, lex);
        translator.Chunk();
    } catch (const SyntaxError& e) {
        result.ok = false;
        result.errorLine = e.line;
        result.error = e.message;
        return result;
    }
    result.text = ApplyLua40Edits(source, lex.edits);
    return result;
}

std::string Lua40ErrorMessage(const char* chunkName, const Lua40Translation& translation)
{
    const char* source = chunkName ? chunkName : "?";
    std::string id;
    constexpr std::size_t kIdSize = LUA_IDSIZE;
    if (*source == '=') {
        id.assign(source + 1, std::min(std::strlen(source + 1), kIdSize - 1));
    } else if (*source == '@') {
        const std::size_t room = kIdSize - sizeof(" '...' ");
        const char* name = source + 1;
        const std::size_t length = std::strlen(name);
        if (length > room) {
            id = "...";
            name += length - room;
        }
        id += name;
    } else {
        std::size_t length = std::strcspn(source, "\n\r");
        const std::size_t room = kIdSize - sizeof(" [string \"...\"] ");
        if (length > room) length = room;
        id = "[string \"";
        id.append(source, length);
        if (source[length] != '\0') id += "...";
        id += "\"]";
    }
    return id + ":" + std::to_string(translation.errorLine) + ": " + translation.error;
}
