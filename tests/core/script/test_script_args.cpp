// The argument reader of native script functions: what it accepts, what it gives back, and the
// error naming the function and the argument for anything else.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "HostTestUtil.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"

using scripttest::ScriptFixture;

namespace {

int probeTag = 0;

// Probe(number, int, string [, number = 7 [, string = "dflt"]]): the values read, as one text,
// and the argument count.
int Probe(lua_State* L)
{
    const ScriptArgs args(L, "Probe");
    // One argument after the other, so the first bad one is the one named.
    const double number = args.Number(1);
    const std::int32_t integer = args.Int(2);
    const std::string string = args.String(3);
    const double optNumber = args.OptNumber(4, 7);
    const std::string optString = args.OptString(5, "dflt");
    const std::string text = std::to_string(number) + " " + std::to_string(integer) + " " + string + " " +
                             std::to_string(optNumber) + " " + optString;
    lua_pushstring(L, text.c_str());
    lua_pushnumber(L, args.Count());
    return 2;
}

// LengthProbe(s [, name]): the length of s in bytes and the name, which must be a string.
int LengthProbe(lua_State* L)
{
    const ScriptArgs args(L, "LengthProbe");
    std::size_t length = 99;
    args.String(1, length);
    const std::string name = args.Count() >= 2 ? args.String(2, "name expected") : "";
    lua_pushstring(L, (std::to_string(length) + name).c_str());
    return 1;
}

// FloatProbe(float [, float = 0.5 [, int = -2]]): the sum.
int FloatProbe(lua_State* L)
{
    const ScriptArgs args(L, "FloatProbe");
    const float a = args.Float(1);
    const float b = args.OptFloat(2, 0.5f);
    lua_pushnumber(L, a + b + args.OptInt(3, -2));
    return 1;
}

int VecProbe(lua_State* L)
{
    const ScriptArgs args(L, "VecProbe");
    const Vector3d v = args.Vector(1);
    lua_pushnumber(L, v.x + 10 * v.y + 100 * v.z);
    return 1;
}

// TableProbe(table): the length of the table.
int TableProbe(lua_State* L)
{
    const ScriptArgs args(L, "TableProbe");
    args.Table(1);
    lua_pushnumber(L, static_cast<lua_Number>(lua_objlen(L, 1)));
    return 1;
}

// A value the function pushed itself is not an argument.
int PushedProbe(lua_State* L)
{
    const ScriptArgs args(L, "PushedProbe");
    lua_pushnumber(L, 5);
    lua_pushnumber(L, args.Number(args.Count() + 1));
    return 1;
}

// UserdataProbe(u): the int it points to, or -1 when it holds null.
int UserdataProbe(lua_State* L)
{
    const ScriptArgs args(L, "UserdataProbe");
    const int* p = static_cast<int*>(args.Userdata(1, probeTag));
    lua_pushnumber(L, p ? *p : -1);
    return 1;
}

// ValueProbe(u [, u2]): the value held by u; whether u2 is of the probe tag.
int ValueProbe(lua_State* L)
{
    const ScriptArgs args(L, "ValueProbe");
    const std::uintptr_t value = args.UserValue(1, probeTag);
    lua_pushstring(L, (std::to_string(value) + (args.IsUserdata(2, probeTag) ? " tagged" : " other")).c_str());
    return 1;
}

// PointerProbe(u): the int it points to; a userdata that holds null is a bad argument.
int PointerProbe(lua_State* L)
{
    const ScriptArgs args(L, "PointerProbe");
    lua_pushnumber(L, *args.Pointer<int>(1, probeTag));
    return 1;
}

int ReasonProbe(lua_State* L)
{
    const ScriptArgs args(L, "ReasonProbe");
    if (args.OptInt(1, 0) < 0) args.Error(1, "negative count");
    lua_pushnumber(L, args.OptInt(1, 3));
    return 1;
}

// KindProbe(...): for arguments 0 to 3, what the reader says of each: h(as), n(umber), s(tring),
// t(able) and the type name, joined with '|'.
int KindProbe(lua_State* L)
{
    const ScriptArgs args(L, "KindProbe");
    std::string kinds;
    for (int i = 0; i <= 3; ++i) {
        if (i > 0) kinds += '|';
        if (args.Has(i)) kinds += 'h';
        if (args.IsNumber(i)) kinds += 'n';
        if (args.IsString(i)) kinds += 's';
        if (args.IsTable(i)) kinds += 't';
        kinds += lua_typename(L, args.Type(i));
    }
    lua_pushstring(L, kinds.c_str());
    return 1;
}

// TableVecProbe(v): a vector that must be a table.
int TableVecProbe(lua_State* L)
{
    const ScriptArgs args(L, "TableVecProbe");
    const Vector3d v = args.TableVector(1);
    lua_pushnumber(L, v.x + 10 * v.y + 100 * v.z);
    return 1;
}

class ScriptArgsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        RegisterScriptFunction(L, "Probe", Probe);
        RegisterScriptFunction(L, "FloatProbe", FloatProbe);
        RegisterScriptFunction(L, "LengthProbe", LengthProbe);
        RegisterScriptFunction(L, "VecProbe", VecProbe);
        RegisterScriptFunction(L, "TableProbe", TableProbe);
        RegisterScriptFunction(L, "PushedProbe", PushedProbe);
        RegisterScriptFunction(L, "UserdataProbe", UserdataProbe);
        RegisterScriptFunction(L, "PointerProbe", PointerProbe);
        RegisterScriptFunction(L, "ValueProbe", ValueProbe);
        RegisterScriptFunction(L, "ReasonProbe", ReasonProbe);
        RegisterScriptFunction(L, "KindProbe", KindProbe);
        RegisterScriptFunction(L, "TableVecProbe", TableVecProbe);
        probeTag = ScriptNewTag(L);
        static int value = 42;
        ScriptPushUserdata(L, &value, probeTag);
        lua_setglobal(L, "probe");
        ScriptPushUserdata(L, nullptr, probeTag);
        lua_setglobal(L, "empty");
        ScriptPushUserdata(L, &value, ScriptNewTag(L));
        lua_setglobal(L, "other");
        ScriptPushUserValue(L, 0xFF102030u, probeTag);
        lua_setglobal(L, "colour");
    }

    // Runs code in a protected call: "ok: " and the global r as text, or the error message.
    std::string Outcome(const std::string& code)
    {
        if (Run("ok, err = pcall(function() " + code + " end)") != 0) return "run failed";
        lua_getglobal(L, "ok");
        const bool ok = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return ok ? "ok: " + String("r") : String("err");
    }
};

TEST_F(ScriptArgsTest, ReadsWhatIsGivenAndNamesTheFunctionAndArgumentOtherwise)
{
    const std::string line = "\nfile ?, line 1";
    const struct {
        const char* code;
        std::string outcome;
    } cases[] = {
        // Numbers, 32-bit integers, strings; numeric strings and numbers convert both ways.
        {"r = Probe(1.5, 2.9, 's')", "ok: 1.500000 2 s 7.000000 dflt"},
        {"r = Probe('2', -3.7, 5)", "ok: 2.000000 -3 5 7.000000 dflt"},
        {"r = Probe(1, 1e12, 'a', nil, 'x')", "ok: 1.000000 2147483647 a 7.000000 x"},
        {"r = Probe(1, -1e12, 'a', '8')", "ok: 1.000000 -2147483648 a 8.000000 dflt"},
        {"local t, n = Probe(1, 1, 'a', 0, 'b', 'extra') r = n", "ok: 6"},
        {"r = Probe()", "bad argument #1 to \"Probe\"" + line},
        {"r = Probe('one', 1, 's')", "bad argument #1 to \"Probe\"" + line},
        {"r = Probe(1, 'x', 's')", "bad argument #2 to \"Probe\"" + line},
        {"r = Probe(1, 2)", "bad argument #3 to \"Probe\"" + line},
        {"r = Probe(1, 2, {})", "bad argument #3 to \"Probe\"" + line},
        {"r = Probe(1, 2, probe)", "bad argument #3 to \"Probe\"" + line},
        {"r = LengthProbe('a\\0b')", "ok: 3"},
        {"r = LengthProbe(125)", "ok: 3"},
        {"r = LengthProbe()", "bad argument #1 to \"LengthProbe\"" + line},
        {"r = LengthProbe('', 'x')", "ok: 0x"},
        {"r = LengthProbe('', {})", "bad argument #2 to \"LengthProbe\" (name expected)" + line},
        // Optional arguments: missing or nil take the fallback, a wrong kind is still an error.
        {"r = Probe(1, 2, 's', 'four')", "bad argument #4 to \"Probe\"" + line},
        {"r = Probe(1, 2, 's', 4, {})", "bad argument #5 to \"Probe\"" + line},
        {"r = FloatProbe(1)", "ok: -0.5"},
        {"r = FloatProbe(1, nil, 4)", "ok: 5.5"},
        {"r = FloatProbe(1, 2.25, nil)", "ok: 1.25"},
        {"r = FloatProbe(1, 2, 'x')", "bad argument #3 to \"FloatProbe\"" + line},
        {"r = FloatProbe(nil, 2)", "bad argument #1 to \"FloatProbe\"" + line},
        // Vectors: a table of x, y, z or three numbers.
        {"r = VecProbe({x = 1, y = 2, z = 3})", "ok: 321"},
        {"r = VecProbe(4, 5, 6)", "ok: 654"},
        {"r = VecProbe(4, 5)", "bad argument #1 to \"VecProbe\"" + line},
        {"r = VecProbe()", "bad argument #1 to \"VecProbe\"" + line},
        {"r = VecProbe({x = 1, y = 'y', z = 3})", "bad argument #1 to \"VecProbe\"" + line},
        {"r = TableVecProbe({x = 1, y = 2, z = 3})", "ok: 321"},
        {"r = TableVecProbe(4, 5, 6)", "bad argument #1 to \"TableVecProbe\"" + line},
        // Tables.
        {"r = TableProbe({1, 2})", "ok: 2"},
        {"r = TableProbe('t')", "bad argument #1 to \"TableProbe\"" + line},
        {"r = TableProbe()", "bad argument #1 to \"TableProbe\"" + line},
        // Values the function pushed itself are not arguments.
        {"r = PushedProbe(1)", "bad argument #2 to \"PushedProbe\"" + line},
        // Tagged userdata: the tag must match; Pointer also refuses a null pointer.
        {"r = UserdataProbe(probe)", "ok: 42"},
        {"r = UserdataProbe(empty)", "ok: -1"},
        {"r = UserdataProbe(other)", "bad argument #1 to \"UserdataProbe\"" + line},
        {"r = UserdataProbe({})", "bad argument #1 to \"UserdataProbe\"" + line},
        {"r = UserdataProbe()", "bad argument #1 to \"UserdataProbe\"" + line},
        {"r = ValueProbe(colour, probe)", "ok: 4279246896 tagged"},
        {"r = ValueProbe(empty, other)", "ok: 0 other"},
        {"r = ValueProbe(colour)", "ok: 4279246896 other"},
        {"r = ValueProbe(other)", "bad argument #1 to \"ValueProbe\"" + line},
        {"r = PointerProbe(probe)", "ok: 42"},
        {"r = PointerProbe(empty)", "bad argument #1 to \"PointerProbe\"" + line},
        {"r = PointerProbe(other)", "bad argument #1 to \"PointerProbe\"" + line},
        // An error with a reason.
        {"r = ReasonProbe()", "ok: 3"},
        {"r = ReasonProbe(-1)", "bad argument #1 to \"ReasonProbe\" (negative count)" + line},
        // Kinds: index 0 is never an argument; nil is not given; numbers and numeric strings are
        // both.
        {"r = KindProbe(1, nil, 'x')", "ok: no value|hnsnumber|nil|hsstring"},
        {"r = KindProbe('2', {}, probe)", "ok: no value|hnsstring|httable|huserdata"},
        {"r = KindProbe()", "ok: no value|no value|no value|no value"},
    };
    for (const auto& c : cases) EXPECT_EQ(Outcome(c.code), c.outcome) << c.code;
}

} // namespace
