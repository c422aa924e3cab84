// The translation of the 4.0 dialect: what it writes (every line where it was, strings and
// comments untouched), the syntax errors it reports with their lines, and 4.0 programs run through
// the real loader and host giving their 4.0 results.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "TestUtil.h"
#include "core/script/Lua40TestUtil.h"
#include "core/script/RuntimeFunctions.h"
#include "core/script/lua40/Lua40Lexer.h"
#include "core/script/lua40/Lua40Translator.h"

namespace {

using lua40test::Console;
using lua40test::Lua40;

// The tests compare two of these counts with each other. A translation that added or dropped a
// line end would shift the line numbers of later compiler and run-time errors away from the
// script's own lines.
int Lines(const std::string& s) { return Lua40LineEnds(s); }

// A source text and its exact translation, spaces included. Plain C strings end at the first zero
// byte, so the zero byte test has a table of its own with std::string.
struct TextCase {
    const char* in;
    const char* out;
};

// For texts that must translate. A refused text is recorded with its line and message, but the
// text is still returned and the test goes on, since an ASSERT cannot be used in a function that
// returns a value.
std::string Translate(const std::string& in)
{
    Lua40Translation t = TranslateLua40(in);
    EXPECT_TRUE(t.ok) << in << "\n" << t.errorLine << ": " << t.error;
    return t.text;
}

// A 5.1 closure shares the variable itself, so a later assignment would show through. The
// translation therefore wraps the function in another one that is called at once, whose __up_
// parameters take the current values. `%a..%b..%a` gives one parameter for each name, in the order
// of first use: (__up_a, __up_b), called with (a, b).
TEST(Lua40Translation, UpvaluesLoopsStringsAndComments)
{
    // Text that goes leaves its spaces behind: in `function o:m(a)` the keyword disappears, the
    // space after it stays, and the implied self becomes a written first parameter. A nested long
    // string needs a bracket level whose closing mark does not occur in it: `[[a [[b]=] ]] ]]`
    // holds `]=]`, so level 1 would end too early and level 2 is taken.
    const TextCase cases[] = {
        // In the main chunk there is no enclosing function: %name is the name.
        {"local x = %y", "local x = y"},
        {"f(%a, %b)", "f(a, b)"},
        {"x = {%a.b; t[%i]}", "x = {a.b; t[i]}"},
        {"x = - %a", "x = - a"},
        // In a function, the closure gets the values the names have when it is made.
        {"f = function() return %a end", "f = (function(__up_a) return function() return __up_a end end)(a)"},
        {"f = function(o) return function() %o:Close() end end",
         "f = function(o) return (function(__up_o) return function() __up_o:Close() end end)(o) end"},
        {"f = function() %t.x = v end", "f = (function(__up_t) return function() __up_t.x = v end end)(t)"},
        {"t = {f = function() return %a..%b..%a end}",
         "t = {f = (function(__up_a, __up_b) return function() return __up_a..__up_b..__up_a end end)(a, b)}"},
        {"function o:m(a) return %z + a end",
         " o.m = (function(__up_z) return function(self, a) return __up_z + a end end)(z)"},
        {"function o.p.m() return %z end", " o.p.m = (function(__up_z) return function() return __up_z end end)(z)"},
        {"local function f() return %q end",
         "local  f; f = (function(__up_q) return function() return __up_q end end)(q)"},
        // A `%` after a complete expression: a new statement when only that reads (4.0) ...
        {"x = a %o:Close()", "x = a o:Close()"},
        {"function g() x = a %o:Close() end",
         " g = (function(__up_o) return function() x = a __up_o:Close() end end)(o)"},
        {"local x = a\n%f()", "local x = a\nf()"},
        // ... also where the mark alone parted it from a name, a number or a keyword.
        {"x = a%b(3)", "x = a b(3)"},
        {"x = n%getn(t)", "x = n getn(t)"},
        {"x = 7%b(3)", "x = 7 b(3)"},
        {"x = 7.%e5()", "x = 7. e5()"},
        {"set = funct%ion(t, v)", "set = funct ion(t, v)"},
        {"function g() x = a%b(3) end", " g = (function(__up_b) return function() x = a __up_b(3) end end)(b)"},
        {"function g() return%q end", " g = (function(__up_q) return function() return __up_q end end)(q)"},
        // ... else the modulo operator of 5.1.
        {"x = a % b", "x = a % b"},
        {"x = a%b + f()%c + t[1]%d + 'q'%e", "x = a%b + f()%c + t[1]%d + 'q'%e"},
        {"y = a % f(b) + 1", "y = a % f(b) + 1"},
        {"if a % f() then end", "if a % f() then end"},
        {"return a %f()", "return a %f()"},
        // Strings and comments are never touched.
        {"s = '%y' .. \"%z\"", "s = '%y' .. \"%z\""},
        {"s = \"a\\\"%b\" .. %c", "s = \"a\\\"%b\" .. c"},
        {"s = [[%y\nfor k, v in t do]] x = %y", "s = [[%y\nfor k, v in t do]] x = y"},
        {"s = [==[ ]] %y ]==] x = %y", "s = [==[ ]] %y ]==] x = y"},
        // Nested [[...]] strings were valid: they get brackets the 5.1 compiler accepts.
        {"s = [[ [[nested]] %y ]] x = %y", "s = [=[ [[nested]] %y ]=] x = y"},
        {"s = [[a [[b]=] ]] ]]", "s = [==[a [[b]=] ]] ]==]"},
        {"-- %y for k, v in t do\nx = %y", "-- %y for k, v in t do\nx = y"},
        // "--" always ends at the line end: "--[[" opens no long comment.
        {"--[[ %y\nx = %y", "-- [[ %y\nx = y"},
        {"x = 1 --[==[ note\ny = %z --]]", "x = 1 -- [==[ note\ny = z --]]"},
        // A first line that starts with '#' is skipped.
        {"# first line %x\ny = %z", "--  first line %x\ny = z"},
        // The table loop, and one expression after `in` in general, goes through the helper.
        {"for k, v in t do end", "for k, v in __forin40(t) do end"},
        {"for k,v in self.items do end", "for k,v in __forin40(self.items) do end"},
        {"for k, v in {1, 2} do end", "for k, v in __forin40({1, 2}) do end"},
        {"for k, v in pairs(t) do end", "for k, v in __forin40(pairs(t)) do end"},
        {"for k, v in %t do end", "for k, v in __forin40(t) do end"},
        {"for k, v in\nt\ndo end", "for k, v in\n__forin40(t)\ndo end"},
        {"for k, v in t do for i, j in v do end end",
         "for k, v in __forin40(t) do for i, j in __forin40(v) do end end"},
        {"for k, v in next, t do end", "for k, v in next, t do end"},
        {"for i = 1, 10 do end", "for i = 1, 10 do end"},
        {"", ""},
    };
    for (const TextCase& c : cases) {
        const std::string out = Translate(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // Given the exact match above, this mainly guards the table: an expected text written with
        // a line end too many or too few fails here.
        EXPECT_EQ(Lines(out), Lines(c.in)) << c.in;
    }
}

// A 4.0 comparison gives 1 or nil, a 5.1 one true or false. `(a == b and 1 or nil)` turns true
// into 1, and false into `false or nil`, which is nil. A condition only asks whether the value is
// true, and false and nil answer alike there, so it needs no wrapping.
TEST(Lua40Translation, ComparisonsNotAndLogicalOperators)
{
    // 5.1 binds `and` tighter than `or`, so `a or b and c` would read as `a or (b and c)`: with a
    // = 1 and c = nil that is 1, where the 4.0 reading from left to right gives nil. Parentheses
    // are needed where an `and` follows an `or`; `a and b or c` already groups the same way in
    // both. `not not a` is wrapped once, because the inner result is only tested for truth.
    const TextCase cases[] = {
        // Kept or passed on: 1 or nil.
        {"x = (a == b)", "x = ((a == b and 1 or nil))"},
        {"f(1 == 1, a ~= b)", "f((1 == 1 and 1 or nil), (a ~= b and 1 or nil))"},
        {"return a < b, {a <= b}, t[a > b]",
         "return (a < b and 1 or nil), {(a <= b and 1 or nil)}, t[(a > b and 1 or nil)]"},
        {"x = not a", "x = (not a and 1 or nil)"},
        {"x = not not a", "x = (not not a and 1 or nil)"},
        {"x = (a == b) == (c == d)", "x = (((a == b and 1 or nil)) == ((c == d and 1 or nil)) and 1 or nil)"},
        {"x = (a < b) .. 's'", "x = ((a < b and 1 or nil)) .. 's'"},
        {"x = a == b or c", "x = (a == b and 1 or nil) or c"},
        // In a condition they stay as they are.
        {"if a == b then elseif not c then end", "if a == b then elseif not c then end"},
        {"while a < b and not c do end", "while a < b and not c do end"},
        {"repeat until a >= b or c ~= d", "repeat until a >= b or c ~= d"},
        {"if not (a == b) then end", "if not (a == b) then end"},
        // `and` and `or` share one priority in 4.0.
        {"x = a or b and c", "x = (a or b) and c"},
        {"x = a or b and c or d", "x = (a or b) and c or d"},
        {"x = a and b or c", "x = a and b or c"},
        {"x = a == b or c and d", "x = ((a == b and 1 or nil) or c) and d"},
        {"x = a or b == c and d", "x = (a or (b == c and 1 or nil)) and d"},
        {"if a or b and c then end", "if (a or b) and c then end"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(Translate(c.in), c.out) << c.in;
}

// `true` and `false` are keywords in 5.1 but plain names here, and a byte such as \xE9 cannot
// stand in a name. The replacement depends on what the name is: a local or parameter is renamed, a
// global is indexed in the table __globals40() gives, a field becomes a string key, and a method
// call goes through __callm40, which writes the object expression just once.
TEST(Lua40Translation, NamesThe51TextCannotWrite)
{
    // A local with a byte that cannot stand in a name is spelled by its bytes in hex: c, a, f,
    // \xE9 are 63 61 66 e9, hence __l40_x636166e9. 5.1 lets an `until` condition see the locals of
    // its block, so x is renamed in the block when the condition uses that name, and left alone
    // when it does not. 5.1 also refuses a call whose "(" starts a line, so the bracket moves up
    // before the line end.
    const TextCase cases[] = {
        {"local true = 1; y = true", "local __l40_true = 1; y = __l40_true"},
        {"false = 2", "__globals40()[\"false\"] = 2"},
        {"t.true = 3; x = {true = 1, false}", "t[\"true\"] = 3; x = {[\"true\"] = 1, __globals40()[\"false\"]}"},
        {"o:true(1); o:false(); o:true'x'; o:true{}",
         "__callm40(o, \"true\", 1); __callm40(o, \"false\"); __callm40(o, \"true\", 'x'); __callm40(o, \"true\", {})"},
        {"function true() end", " __globals40()[\"true\"] = function() end"},
        {"function a.true:false() end", " a[\"true\"][\"false\"] = function(self) end"},
        {"f = function(true) return true end", "f = function(__l40_true) return __l40_true end"},
        {"for true, false in t do end", "for __l40_true, __l40_false in __forin40(t) do end"},
        {"caf\xE9 = 1", "__globals40()[\"caf\xE9\"] = 1"},
        {"local caf\xE9 = 1", "local __l40_x636166e9 = 1"},
        {"g = function() return %true end",
         "g = (function(__up_true) return function() return __up_true end end)(__globals40()[\"true\"])"},
        // The locals of a repeat block are out of scope in its condition.
        {"repeat local x = 1 until x", "repeat local __r40_x = 1 until x"},
        {"repeat local x = 1; y = x until z", "repeat local x = 1; y = x until z"},
        // A call whose "(" starts a new line stays a call.
        {"f\n(x)", "f(\nx)"},
        {"f = g\n(h)(x)", "f = g(\nh)(x)"},
    };
    for (const TextCase& c : cases) {
        const std::string out = Translate(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // In the call cases the line end changes places with the bracket: the count stays, and so
        // do the line numbers of what follows.
        EXPECT_EQ(Lines(out), Lines(c.in)) << c.in;
    }
}

// The 5.1 compiler takes a zero byte in strings and comments, as a '.' after a '.', and as part
// of a numeral ("1\0+2" is the number 1): the translation takes the same texts, on the same lines,
// with the same values.
TEST(Lua40Translation, ZeroBytesReadAsThe51CompilerReadsThem)
{
    using namespace std::string_literals;
    // The s literals keep the zero bytes, and the length travels with the text. In a numeral, a
    // zero byte can take the place of the exponent letter and a second one that of the sign. In
    // "1\0+2" the "+" is then read as the sign, so all of it is one numeral with the value 1. In
    // "1\0\0+2" the sign's place is already filled, so the numeral ends before "+" and the sum is
    // 3.
    const struct {
        std::string text;
        const char* x;
    } cases[] = {
        {"x = 'a\0b'"s, "a"},
        {"x = 1 -- \0\n"s, "1"},
        {"x = 1\0"s, "1"},
        {"x = 1\0+2"s, "1"},
        {"x = 1\0\0+2"s, "3"},
        {"x = 1\0\0abc"s, "1"},
        {"x = 'a' .\0 'b'"s, "ab"},
        {"function f(.\0.) return arg.n end\nx = f(1, 2)"s, "2"},
        {"y = 1\0 == 1\nx = y"s, "1"},
        {"\n\nx = (2\0 < 1)\nx = tostring(x)"s, "nil"},
    };
    for (const auto& c : cases) {
        const std::string& text = c.text;
        // A new state for each text, so an x left by an earlier one cannot satisfy the check. It
        // has the standard 5.1 libraries and none of the host's functions.
        lua_State* S = luaL_newstate();
        luaL_openlibs(S);
        // The untranslated text is compiled first and dropped without running. This confirms what
        // the test rests on, that the 5.1 compiler takes the text, before the translator is held
        // to it.
        ASSERT_EQ(luaL_loadbuffer(S, text.data(), text.size(), "=t"), 0) << lua_tostring(S, -1);
        lua_pop(S, 1);
        const Lua40Translation t = TranslateLua40(text);
        // PrintToString shows the zero bytes as escapes; streamed as they are, they would be
        // invisible in the message.
        ASSERT_TRUE(t.ok) << testing::PrintToString(text) << ": " << t.errorLine << ": " << t.error;
        EXPECT_EQ(Lines(t.text), Lines(text)) << testing::PrintToString(text);
        ASSERT_EQ(luaL_loadbuffer(S, t.text.data(), t.text.size(), "=t"), 0) << lua_tostring(S, -1);
        ASSERT_EQ(lua_pcall(S, 0, 0, 0), 0) << lua_tostring(S, -1);
        lua_getglobal(S, "x");
        // lua_tostring turns a number into text, so numbers and strings share one expected column.
        // The last program calls tostring itself, because lua_tostring gives a null pointer for
        // nil.
        EXPECT_STREQ(lua_tostring(S, -1), c.x) << testing::PrintToString(text);
        lua_close(S);
    }
    // Anywhere else it starts no token, for both.
    const Lua40Translation bad = TranslateLua40("x = 1\n\0 y = 2"s);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.errorLine, 2);
}

// The line counts from 1. The message is compared whole and carries neither chunk name nor line,
// which Lua40ErrorMessage puts in front.
struct ErrorCase {
    const char* in;
    int line;
    const char* message;
};

TEST(Lua40Translation, SyntaxErrorsNameTheirLine)
{
    const ErrorCase cases[] = {
        {"x = = 1", 1, "unexpected symbol near '='"},
        {"x = 1\ny = 2\n\nlocal = 5", 4, "<name> expected near '='"},
        {"function f()\n  x = 1\n", 3, "'end' expected (to close 'function' at line 1) near '<eof>'"},
        {"if a then\nx = 1\nelse", 3, "'end' expected (to close 'if' at line 1) near '<eof>'"},
        {"x = 'open\ny = 1", 1, "unfinished string near ''open'"},
        {"f(a\n", 2, "')' expected (to close '(' at line 1) near '<eof>'"},
        {"x = 1 y", 1, "syntax error near '<eof>'"},
        {"return 1\nx = 2", 2, "'<eof>' expected near 'x'"},
        {"for k do end", 1, "'=' or 'in' expected near 'do'"},
        {"for k, v do end", 1, "'in' expected near 'do'"},
        {"x = %", 1, "unexpected symbol near '%'"},
        {"a.b:c = 1", 1, "function arguments expected near '='"},
        {"x = @", 1, "unexpected symbol near '@'"},
        {"\r\n\r\nx = =", 3, "unexpected symbol near '='"},
        {"s = [[never\nclosed", 2, "unfinished string near '[[never\nclosed'"},
    };
    for (const ErrorCase& c : cases) {
        const Lua40Translation t = TranslateLua40(c.in);
        // The test stops here if the text is accepted, as there would be no error to compare line
        // and message with.
        ASSERT_FALSE(t.ok) << c.in;
        EXPECT_EQ(t.errorLine, c.line) << c.in;
        EXPECT_EQ(t.error, c.message) << c.in;
    }
    // Nesting has a limit, like the 5.1 compiler's: a clear error, never an exhausted stack.
    const Lua40Translation deep = TranslateLua40("x = " + std::string(100000, '(') + "1");
    ASSERT_FALSE(deep.ok);
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with these words; what follows them is left open.
    EXPECT_EQ(deep.error.rfind("chunk has too many syntax levels", 0), 0u) << deep.error;
    // A long operator chain is no nesting.
    std::string chain = "x = 1";
    // Mixing `+` and `==` makes the chain switch between two priorities 20000 times. A parser that
    // went one level deeper for each operator would hit the nesting limit. Only the translation is
    // checked; the result is not compiled.
    for (int i = 0; i < 20000; ++i) chain += " + 1 == 1";
    EXPECT_TRUE(TranslateLua40(chain).ok);
}

// The translation result is filled in by hand, so the test covers just the wording: "@" marks a
// file name, "=" a name used as it stands, and other names are source text, shown by their first
// line.
TEST(Lua40Translation, ErrorMessagesNameTheChunkLikeTheCompiler)
{
    Lua40Translation t;
    t.ok = false;
    t.errorLine = 7;
    t.error = "boom";
    EXPECT_EQ(Lua40ErrorMessage("@data\\x.lua", t), "data\\x.lua:7: boom");
    EXPECT_EQ(Lua40ErrorMessage("=test", t), "test:7: boom");
    EXPECT_EQ(Lua40ErrorMessage("x = 1\ny = 2", t), "[string \"x = 1...\"]:7: boom");
    // A file name that is too long loses its front, so the end, which tells files apart, stays
    // readable.
    EXPECT_EQ(Lua40ErrorMessage(("@" + std::string(100, 'd') + "\\f.lua").c_str(), t).rfind("...", 0), 0u);
    // The same words the compiler uses for a chunk name.
    lua_State* L = luaL_newstate();
    for (const char* name : {"@data\\x.lua", "=test", "x = 1\ny = 2", "short"}) {
        ASSERT_NE(luaL_loadbuffer(L, "\n\n\n\n\n\nx = = 1", 15, name), 0);
        const std::string compiler = lua_tostring(L, -1);
        lua_pop(L, 1);
        const std::string ours = Lua40ErrorMessage(name, t);
        EXPECT_EQ(compiler.substr(0, compiler.find(":7:")), ours.substr(0, ours.find(":7:"))) << name;
    }
    lua_close(L);
}

// The expected text is the demo itself with the listed places replaced, so a change anywhere else
// in the translation shows up as a difference.
TEST(Lua40Translation, TheDemoScriptChangesOnlyWhereTheRulesSay)
{
    const std::string demo = testutil::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/data/lua_scripts/showcase.lua");
    ASSERT_FALSE(demo.empty());
    std::string expected = demo;
    const TextCase changes[] = {
        {"demo.blink = not demo.blink", "demo.blink = (not demo.blink and 1 or nil)"},
        {"for _, s in demo.stars do", "for _, s in __forin40(demo.stars) do"},
    };
    for (const TextCase& c : changes) {
        const std::size_t at = expected.find(c.in);
        // If the demo is edited and a listed line disappears, the test stops here and the table
        // must follow. find takes the first match only, so a further place that the rules change
        // needs an entry of its own.
        ASSERT_NE(at, std::string::npos) << c.in;
        expected.replace(at, std::string(c.in).size(), c.out);
    }
    EXPECT_EQ(Translate(demo), expected);
}

// ---------------------------------------------------------------- 4.0 programs, run

struct ProgramCase {
    // Names the rule under test, for the failure messages.
    const char* what;
    const char* program; // sets the global r
    const char* r;       // r as text ("<nil>" for nil)
};

TEST_F(Lua40, ProgramsGiveTheir40Results)
{
    // Some results traced: the loop closures keep 1, 2 and 3, so 1 + 20 + 300 is 321. The nested
    // upvalues go from 10 to 11 to 22. The loop over get() adds 1 * 4 and 2 * 5, giving 14. With
    // true and false as names the sum is the local 1, the field 2 and the function's 3, not the
    // globals 5 and 6. `until x` sees the global string and ends after one pass; seeing the
    // block's nil, it would never end.
    const ProgramCase cases[] = {
        {"an upvalue starts a statement: method call",
         "o = {Close = function(self) self.closed = 1 end}\n"
         "make = function(o) return function() %o:Close() end end\n"
         "make(o)()\nr = o.closed",
         "1"},
        {"an upvalue starts a statement: field assignment",
         "T = {}\nset = function(t, v) return function() %t.x = %v end end\nset(T, 5)()\nr = T.x", "5"},
        {"an upvalue keeps the value of a local when the closure was made",
         "function f() local x = 1; local g = function() return %x end; x = 2; return g() end\nr = f()", "1"},
        {"an upvalue keeps the value of a global when the closure was made",
         "G = 1\nfunction getG() return function() return %G end end\nh = getG(); G = 2; r = h()", "1"},
        {"closures made in a loop",
         "fs = {}\nfor i = 1, 3 do fs[i] = function() return %i end end\nr = fs[1]() + fs[2]() * 10 + fs[3]() * 100",
         "321"},
        {"the chaining idiom",
         "Greet = function(n) return 'hi ' .. n end\n"
         "Greet = function(n) return strupper(%Greet(n)) end\nr = Greet('bo')",
         "HI BO"},
        {"upvalues in nested functions",
         "function outer() local a = 10 return function() local b = %a + 1 return function() return %b * 2 end end "
         "end\n"
         "r = outer()()()",
         "22"},
        {"a method call on an upvalue as a value",
         "o = {v = 7, Get = function(self) return self.v end}\nf = function() return %o:Get() + 1 end\nr = f()", "8"},
        {"the table loop", "t = {a = 1, b = 2, c = 3}\ns = 0\nfor k, v in t do s = s + v end\nr = s", "6"},
        {"the table loop over a call that gives a table",
         "function get() return {4, 5} end\ns = 0\nfor i, v in get() do s = s + i * v end\nr = s", "14"},
        {"a 5.1 iterator in the loop", "s = ''\nfor i, v in ipairs({'a', 'b'}) do s = s .. i .. v end\nr = s", "1a2b"},
        {"a comparison stored", "x = (1 == 2)\nif x == nil then r = 'nil' else r = 'other' end", "nil"},
        {"a true comparison stored", "x = 2 > 1\nr = x", "1"},
        {"a comparison passed to format", "r = format('%d', 2 > 1)", "1"},
        {"a comparison returned", "function eq(a, b) return a == b end\nr = tostring(eq(1, 1)) .. tostring(eq(1, 2))",
         "1nil"},
        {"comparisons put in a table",
         "t = {1 == 1, 1 == 2, 3; flag = 2 < 1}\nr = tostring(t[1]) .. tostring(t[2]) .. t[3] .. tostring(t.flag)",
         "1nil3nil"},
        {"comparisons compared", "r = ((1 < 2) == (3 < 4)) .. ((1 < 2) == 1)", "11"},
        {"not", "r = tostring(not nil) .. tostring(not 1) .. tostring(not (1 == 2))", "1nil1"},
        {"and and or", "r = tostring(1 == 1 and 'y' or 'n') .. tostring(1 == 2 and 'y') .. tostring(nil or 1 == 1)",
         "ynil1"},
        {"and and or share one priority", "r = tostring(1 or nil and nil)", "nil"},
        {"an unset true is nil", "r = true", "<nil>"},
        {"true and false are names",
         "true = 5; false = 6\nlocal true = 1\nt = {true = 2}\nfunction false() return 3 end\nr = true + t.true + "
         "false()",
         "6"},
        {"the until condition does not see the block's locals",
         "x = 'global'\nn = 0\nrepeat local x = nil; n = n + 1 until x\nr = n", "1"},
        {"a call on the next line", "function f(a) return a * 2 end\nr = f\n(21)", "42"},
        {"the modulo operator of 5.1 scripts", "a, n = 7, 4\nr = a % n", "3"},
        {"a 5.1 boolean read by the 4.0 library", "r = format('%d', rawequal(1, 1)) .. strrep('x', rawequal(1, 1))",
         "1x"},
        {"a 5.1 false read as no value by the 4.0 library", "r = strsub('abc', 2, rawequal(1, 2))", "bc"},
    };
    for (const ProgramCase& c : cases) {
        // The programs share one state, so r is cleared first: a program that sets nothing must
        // not pass with the result of the one before. Other globals do carry over, which is why
        // the unset `true` is tested before the program that assigns to it.
        lua_pushnil(L);
        lua_setglobal(L, "r");
        ASSERT_EQ(RunFile(c.program), 0) << c.what << "\n" << c.program << "\n" << ErrorLog();
        EXPECT_EQ(String("r"), c.r) << c.what;
    }
}

TEST_F(Lua40, NativeFunctionsReadComparisonsAnd51BooleansAsTheir40Values)
{
    // EnableTasks takes a number: a comparison (and a 5.1 true) is one, so nothing halts.
    Script("EnableTasks(1 == 1)\nEnableTasks(rawequal(1, 1))");
    // A call and the value its flag must have afterwards. The cases cover both sources of a truth
    // value: a comparison the translation turns into 1 or nil, and a real boolean from rawequal.
    const struct {
        const char* call;
        bool on;
    } flags[] = {
        {"Cutscene(1 == 1)", true},          {"Cutscene(1 == 2)", false}, {"Cutscene(rawequal(1, 1))", true},
        {"Cutscene(rawequal(1, 2))", false}, {"Choice(2 > 1)", true},     {"Choice(not 1)", false},
    };
    for (const auto& f : flags) {
        // Both flags start as the opposite of what is expected, so a call that does nothing fails
        // the check.
        cutsceneFlag = !f.on;
        choiceFlag = !f.on;
        Script(f.call);
        // The start of the call's text picks the flag to look at: Cutscene sets one, Choice the
        // other.
        EXPECT_EQ(std::string(f.call).rfind("Cutscene", 0) == 0 ? cutsceneFlag : choiceFlag, f.on) << f.call;
    }
    // The last case checks only choiceFlag and leaves cutsceneFlag at the true it was preset to,
    // so both are cleared here.
    cutsceneFlag = choiceFlag = false;
    // An argument error in one of the calls above would have halted the scripts.
    EXPECT_EQ(Console().state, kConsoleRunning);
    // print still shows a boolean as it is.
    Script("print(rawequal(1, 1))");
    ASSERT_FALSE(Console().lines.empty());
    EXPECT_EQ(Console().lines.back(), "true");
}

TEST_F(Lua40, ErrorMessagesAreTheScriptsOwn)
{
    // error("x") reports x itself, without the position 5.1 would add; the traceback has it.
    EXPECT_EQ(RunFile("function F()\n  error('boom')\nend\nF()\n"), kScriptRunError);
    const std::string log = ErrorLog();
    // The line end straight after the message is part of the search, so a position added before
    // "boom" or text added after it would make this fail.
    EXPECT_NE(log.find("error: boom\nstack traceback:"), std::string::npos) << log;
    EXPECT_NE(log.find("game.lua:2: in function 'F'"), std::string::npos) << log;
    // A script's handler gets the message as it was raised.
    Script("old = _ERRORMESSAGE\n_ERRORMESSAGE = function(m) got = m end");
    EXPECT_EQ(RunFile("error('plain')"), kScriptRunError);
    // The comparison is exact: a handler that was given a position or a traceback along with the
    // message would fail here.
    EXPECT_EQ(String("got"), "plain");
    Script("_ERRORMESSAGE = old");
}

TEST_F(Lua40, ErrorsAreSilencedThe40Way)
{
    // The four ways: no handler set, an error without a message, and a nil handler given to call,
    // with and without 'x'. With 'x' the call swallows its error, so a bare error() follows to
    // make that program fail too. All four can then be checked for the same status: the report is
    // silenced, not the failure.
    const char* quiet[] = {
        "_ERRORMESSAGE = nil\nerror('quiet one')",
        "error()",
        "x = call(function() error('quiet two') end, {}, 'x', nil)\nerror()",
        "call(function() error('quiet three') end, {}, '', nil)",
    };
    // The first program removes the handler. It is kept here and put back after each run, or the
    // later programs would be silent for want of a handler and prove nothing.
    Script("builtin = _ERRORMESSAGE");
    for (const char* program : quiet) {
        EXPECT_EQ(RunFile(program), kScriptRunError) << program;
        EXPECT_EQ(ErrorLog(), "") << program;
        // Lines[0] is evaluated only when the check fails, that is, when there is a line to show;
        // on an empty list it is not reached.
        EXPECT_TRUE(Console().lines.empty()) << program << ": " << Console().lines[0];
        Script("_ERRORMESSAGE = builtin");
    }
    // An explicit nil as the fourth argument silences the call, while leaving the argument out, as
    // in the last program of this test, does not. The nil handler must last only for the call, so
    // the global one is read again afterwards.
    Script("r = call(function() error('quiet') end, {}, 'x', nil)\nafter = _ERRORMESSAGE");
    EXPECT_TRUE(IsNil("r"));
    EXPECT_FALSE(IsNil("after")) << "the handler of the call is restored";
    // With its own handler the call reports through it once, also when the error propagates.
    Script("seen = ''\n"
           "ok = pcall(call, function() error('inner') end, {}, '', function(m) seen = seen .. m .. ';' end)");
    // Without 'x' the error goes on out of call, and pcall catches it. A second report through the
    // same handler would give "inner;inner;", and one through the built-in handler would appear in
    // the log checked next.
    EXPECT_EQ(String("seen"), "inner;");
    EXPECT_EQ(ErrorLog(), "");
    // Without a fourth argument, errors are reported as usual.
    EXPECT_EQ(RunFile("r = call(function() error('loud') end, {}, 'x')"), 0);
    EXPECT_NE(ErrorLog().find("error: loud"), std::string::npos);
}

} // namespace
