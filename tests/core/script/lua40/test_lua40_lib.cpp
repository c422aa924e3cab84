// The 4.0 library layer: shipped 4.0 scripts run unchanged; io stays inside the game and save
// directories.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/script/Lua40TestUtil.h"

namespace {

using lua40test::Console;
using lua40test::Lua40;
namespace fs = std::filesystem;

// A broad sample of 4.0 syntax and library names in one script, among them the %n upvalue and a
// for loop directly over a table. Each result lands in a global that is checked below.
TEST_F(Lua40, ClassicScriptRunsUnchanged)
{
    Script(R"(
        function make(n)
            return function(x) return x + %n end
        end
        add5 = make(5)
        r1 = add5(1)

        t = {a = 1, b = 2, c = 3}
        sum = 0
        for k, v in t do sum = sum + v end

        list = {}
        tinsert(list, "x"); tinsert(list, "y"); tinsert(list, 1, "w")
        n = getn(list)
        listn = list.n
        joined = list[1] .. list[2] .. list[3]
        removed = tremove(list)
        afterRemove = getn(list)

        s = strupper(strsub("hello", 2, 3)) .. strlower("AB") .. strrep("-", 2) .. strlen("abc")
        f = format("%d-%s", 7, "z")
        p = strfind("abc", "b")
        g = gsub("aaa", "a", "b")
        b = strbyte("A") .. strchar(66)

        foreach(t, function(k, v) if v == 2 then found = k end end)
        idx = foreachi({"p", "q"}, function(i, v) if v == "q" then return i end end)
        c = call(function(a, b) return a + b end, {2, 3})
        raw = rawgettable(t, "a")
        rawsettable(t, "z", 26)
        m = mod(7, 3)
        big = max(1, 5, 3) .. min(4, 2, 8)
    )");
    EXPECT_EQ(Number("r1"), 6);
    EXPECT_EQ(Number("sum"), 6);
    EXPECT_EQ(Number("n"), 3);
    // The insertions also maintain the field n of the table, which classic scripts read directly.
    EXPECT_EQ(Number("listn"), 3);
    // Inserting "w" at position 1 moves "x" and "y" up by one.
    EXPECT_EQ(String("joined"), "wxy");
    // Without a position tremove takes the last element, so two remain.
    EXPECT_EQ(String("removed"), "y");
    EXPECT_EQ(Number("afterRemove"), 2);
    // The parts are "EL" from characters 2 to 3 of "hello", "ab", "--" and the length 3.
    EXPECT_EQ(String("s"), "ELab--3");
    EXPECT_EQ(String("f"), "7-z");
    EXPECT_EQ(Number("p"), 2);
    EXPECT_EQ(String("g"), "bbb");
    EXPECT_EQ(String("b"), "65B");
    EXPECT_EQ(String("found"), "b");
    // foreachi stops at the first callback result that is not nil and returns it, here the index
    // of "q".
    EXPECT_EQ(Number("idx"), 2);
    EXPECT_EQ(Number("c"), 5);
    EXPECT_EQ(Number("raw"), 1);
    EXPECT_EQ(Number("m"), 1);
    EXPECT_EQ(String("big"), "52");
    // Nothing may have been printed along the way. The streamed lines[0] is evaluated only when
    // the check fails, and then at least one line exists.
    EXPECT_TRUE(Console().lines.empty()) << Console().lines[0];
}

TEST_F(Lua40, GetnUsesTheFieldNFirst)
{
    Script(R"(
        a = getn({1, 2, 3})
        b = getn({n = 7, 1})
        c = getn({[5] = 1, [2] = 1})
        d = getn({})
        e = tremove({})
    )");
    // Without a field n the size is the largest numeric index, so keys 5 and 2 alone give 5. A
    // field n wins over the contents: {n = 7, 1} counts as 7 although it holds one element.
    EXPECT_EQ(Number("a"), 3);
    EXPECT_EQ(Number("b"), 7);
    EXPECT_EQ(Number("c"), 5);
    EXPECT_EQ(Number("d"), 0);
    EXPECT_TRUE(IsNil("e"));
}

struct MathCase {
    const char* expression;
    double expected;
};

TEST_F(Lua40, MathUsesDegrees)
{
    // Angles go in and come out in degrees, and only deg and rad convert. The result of mod takes
    // the sign of the dividend: -7 = -2 * 3 - 1 gives -1, where the 5.1 operator % would give 2.
    const MathCase cases[] = {
        {"sin(90)", 1.0},       {"cos(180)", -1.0},       {"tan(45)", 1.0},      {"asin(1)", 90.0},
        {"acos(0)", 90.0},      {"atan(1)", 45.0},        {"atan2(1, 1)", 45.0}, {"atan2(0, -1)", 180.0},
        {"abs(-2.5)", 2.5},     {"ceil(1.2)", 2.0},       {"floor(-1.2)", -2.0}, {"sqrt(16)", 4.0},
        {"exp(0)", 1.0},        {"log(1)", 0.0},          {"log10(1000)", 3.0},  {"mod(-7, 3)", -1.0},
        {"ldexp(0.5, 3)", 4.0}, {"PI", 3.14159265358979}, {"deg(PI)", 180.0},    {"rad(180)", 3.14159265358979},
    };
    for (const MathCase& c : cases) {
        // RunFile is used directly so that a failure names the expression. The assignment to v
        // keeps only the first result.
        ASSERT_EQ(RunFile(std::string("v = ") + c.expression), 0) << c.expression;
        EXPECT_NEAR(Number("v"), c.expected, 1e-9) << c.expression;
    }
    Script("m, e = frexp(8); randomseed(3); r = random(1, 6)");
    // frexp splits 8 into 0.5 * 2^4.
    EXPECT_NEAR(Number("m"), 0.5, 1e-12);
    EXPECT_EQ(Number("e"), 4);
    EXPECT_GE(Number("r"), 1);
    EXPECT_LE(Number("r"), 6);
}

// The expected value is text even for numeric results, because String converts numbers: a position
// of 2 is compared as "2".
struct LibTextCase {
    const char* expression;
    const char* expected;
};

// Results of the 4.0 string functions where 4.0 and 5.1 differ.
TEST_F(Lua40, StringFunctionsGiveClassicResults)
{
    // In the plain search "." means itself and is found at 2, while as a pattern it matches the
    // first character. For "%d" the number -3.7 is cut to -3. 2.25 is an exact tie in binary and
    // prints as 2.2. 4278190080 is above INT_MAX and must still print in full as FF000000.
    const LibTextCase cases[] = {
        // A replacement function that returns no string deletes the match; numbers count as text.
        {"gsub('a1b2', '%d', function(d) if d == '1' then return 'X' end end)", "aXb"},
        {"gsub('a1b2', '(%d)', function(d) return d + 1 end)", "a2b3"},
        {"gsub('a b', '%a', function() return {} end)", " "},
        {"gsub('hello world', '(%w+)', '<%1>')", "<hello> <world>"},
        {"gsub('aaa', 'a', 'b', 2)", "bba"},
        // Any fourth argument of strfind, nil too, asks for a plain search.
        {"strfind('a.b', '.', 1, nil)", "2"},
        {"strfind('a.b', '.')", "1"},
        {"strfind('a.b', '%.', 1)", "2"},
        // Unsigned conversions print negative numbers as 32-bit values.
        {"format('%x', -1)", "ffffffff"},
        {"format('%08X|%u', -2, -1)", "FFFFFFFE|4294967295"},
        {"format('%%x %x %o', 255, 8)", "%x ff 10"},
        {"format('%d %5.1f %s', -3.7, 2.25, 'z')", "-3   2.2 z"},
        {"format('%X', 4278190080)", "FF000000"},
    };
    for (const LibTextCase& c : cases) {
        ASSERT_EQ(RunFile(std::string("v = ") + c.expression), 0) << c.expression;
        EXPECT_EQ(String("v"), c.expected) << c.expression;
    }
    // gsub still counts every match, also those replaced by nothing.
    Script("s, n = gsub('a1b2', '%d', function() end)");
    EXPECT_EQ(String("s"), "ab");
    EXPECT_EQ(Number("n"), 2);
    // Argument faults name the function.
    Script("ok, e = pcall(function() return gsub(nil, 'a', 'b') end)");
    EXPECT_NE(String("e").find("gsub"), std::string::npos) << String("e");
    // collectgarbage takes the classic limit argument.
    Script("collectgarbage(0); collectgarbage(); k = collectgarbage('count')");
    EXPECT_GT(Number("k"), 0);
}

TEST_F(Lua40, TagNumbersAreTheClassicOnes)
{
    Script(R"(
        tn, tnum, tstr, ttab, tfun, tud = tag(nil), tag(1), tag("s"), tag({}), tag(print), tag(dostring(""))
        tfile = tag(_STDOUT)
        first = newtag()
        second = newtag()
        back = tag(settag(settag({}, first), tag({})))
    )");
    // The basic types have fixed tags from 0 to 5. The 0 belongs to the value that dostring("")
    // returns, which the misuse test below uses as its native object.
    EXPECT_EQ(Number("tn"), 1);
    EXPECT_EQ(Number("tnum"), 2);
    EXPECT_EQ(Number("tstr"), 3);
    EXPECT_EQ(Number("ttab"), 4);
    EXPECT_EQ(Number("tfun"), 5);
    EXPECT_EQ(Number("tud"), 0);
    EXPECT_EQ(Number("tfile"), 6);
    // The engine's nine tags follow the io library's two (6, 7): scripts get 17 first.
    EXPECT_EQ(Number("first"), 17);
    EXPECT_EQ(Number("second"), 18);
    // settag returns its object, so the calls can be nested. Setting the tag of a plain table
    // takes the object back to 4.
    EXPECT_EQ(Number("back"), 4);
}

TEST_F(Lua40, TagsAreMetatables)
{
    Script(R"(
        T = newtag()
        obj = settag({}, T)
        same = tag(obj) == T
        plain = tag({}) ~= T
        old = settagmethod(T, "index", function(t, k) return k .. "?" end)
        got = obj.what
        back = gettagmethod(T, "index") ~= nil
        U = newtag()
        copytagmethods(U, T)
        other = settag({}, U).x
        nilTag = tag(nil) ~= tag(1) and tag(nil) ~= T
        settagmethod(tag(nil), "getglobal", function(name, value) return "global " .. name end)
        g = undefinedThing
        settagmethod(tag(nil), "getglobal", nil)
        g2 = undefinedThing
    )");
    // Comparisons kept in variables are 1 or nil, as in 4.0.
    EXPECT_EQ(Show("same"), "1");
    EXPECT_EQ(Show("plain"), "1");
    // settagmethod returns the handler it replaces, and a new tag has none.
    EXPECT_TRUE(IsNil("old"));
    // The object has no key "what", so the index handler is called with that key and appends the
    // question mark.
    EXPECT_EQ(String("got"), "what?");
    EXPECT_EQ(Show("back"), "1");
    // copytagmethods takes the destination first. U gets the handler of T, and its object answers
    // in the same way.
    EXPECT_EQ(String("other"), "x?");
    EXPECT_EQ(Show("nilTag"), "1");
    // The getglobal handler of the nil tag runs when a global without a value is read. Setting it
    // to nil removes it, so the second read gives plain nil again.
    EXPECT_EQ(String("g"), "global undefinedThing");
    EXPECT_TRUE(IsNil("g2"));
}

TEST_F(Lua40, TagMisuseIsAScriptError)
{
    // Native objects keep their tag and their collector: scripts may not change either, and no
    // value gets a collector of the scripts (the classic dialect had no newproxy).
    Script(R"(
        T = newtag()
        noProxy = newproxy == nil
        ok1, e1 = pcall(settagmethod, T, "gc", function() end)
        ok2, e2 = pcall(settag, dostring(""), T)
        ok3, e3 = pcall(settag, {}, 9999)
        ok4, e4 = pcall(settagmethod, T, "nonsense", print)
        ok5, e5 = pcall(tinsert)
    )");
    EXPECT_EQ(Show("noProxy"), "1");
    // In order: a gc handler, a new tag for a native object, a tag number that newtag never gave
    // out, an unknown event name and a call without arguments. pcall must catch all five.
    for (const char* ok : {"ok1", "ok2", "ok3", "ok4", "ok5"}) EXPECT_EQ(Show(ok), "false") << ok;
    EXPECT_NE(String("e1").find("gc"), std::string::npos);
    EXPECT_NE(String("e3").find("invalid tag"), std::string::npos);
}

TEST_F(Lua40, CallWithOptionX)
{
    // With the option "x" an error inside the called function ends the call with nil instead of
    // spreading. Without it the error passes through call and reaches pcall. A fourth argument is
    // an error handler, which receives the message while the result is still nil.
    Script(R"(
        r = call(function() error("inside") end, {}, "x")
        ok, e = pcall(call, function() error("inside too") end, {})
        seen = nil
        r2 = call(function() error("handled") end, {}, "x", function(m) seen = m end)
    )");
    EXPECT_TRUE(IsNil("r"));
    EXPECT_EQ(Show("ok"), "false");
    EXPECT_NE(String("e").find("inside too"), std::string::npos);
    EXPECT_NE(String("seen").find("handled"), std::string::npos);
    EXPECT_TRUE(IsNil("r2"));
}

// Sizes and positions come from scripts: each is checked before it sizes a stack or a loop, so a
// hostile table gives a script error the caller can catch, and the game goes on.
TEST_F(Lua40, CountsFromScriptsAreCheckedBeforeUse)
{
    // A count can come from the field n or from the largest numeric key, so both forms are tried.
    // Values such as 3e9 and 1e300 do not fit an int and have to be refused before any conversion.
    // tinsert already refuses 2147483646, because the new element would need one index more.
    const struct {
        const char* call;
        const char* error;
    } refused[] = {
        {"call(f, {n = 2147483646})", "call: too many arguments"},
        {"call(f, {[3e9] = 1})", "call: too many arguments"},
        {"call(f, {n = 7901})", "call: too many arguments"},
        {"tinsert({[3e9] = 1}, 'x')", "tinsert: table size out of range"},
        {"tinsert({n = 2147483647}, 'x')", "tinsert: table size out of range"},
        {"tinsert({n = 2147483646}, 'x')", "tinsert: table size out of range"},
        {"tinsert({}, 3e9, 'x')", "position out of range"},
        {"tremove({[2 ^ 31] = 1})", "tremove: table size out of range"},
        {"foreachi({[3e9] = 1}, f)", "foreachi: table size out of range"},
        {"getn({n = 1e300})", "getn: table size out of range"},
    };
    // The function stays a global between the scripts of this test, so the cases below can name
    // it. It returns the number of arguments it received.
    Script("f = function(...) return arg.n end");
    for (const auto& c : refused) {
        Script(std::string("ok, e = pcall(function() return ") + c.call + " end)");
        EXPECT_EQ(Show("ok"), "false") << c.call;
        EXPECT_NE(String("e").find(c.error), std::string::npos) << c.call << ": " << String("e");
    }
    // The largest sizes still allowed work as in 4.0.
    Script(R"(
        most = call(f, {n = 7900})
        t = {n = 2147483645}
        tinsert(t, 'last')
        last, size = t[2147483646], getn(t)
        stop = foreachi({n = 2147483646}, function(i) if i == 3 then return i end end)
    )");
    // 7900 arguments are the limit: the same call with 7901 is among the refused ones.
    EXPECT_EQ(Number("most"), 7900);
    EXPECT_EQ(String("last"), "last");
    // The insertion raised the size from 2147483645 to 2147483646, the largest one getn still
    // accepts here.
    EXPECT_EQ(Number("size"), 2147483646);
    // The table has no elements, yet the callback runs for each index up to n. Returning at 3
    // keeps this from becoming a loop of two billion steps.
    EXPECT_EQ(Number("stop"), 3);
    // Errors caught by pcall stay with the script and must not reach script_error.log.
    EXPECT_EQ(ErrorLog(), "");
}

} // namespace
