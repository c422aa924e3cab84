// The runtime script functions: keyboard and mouse queries, message box, exit, profiling, the
// cutscene and choice switches, and script vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HostTestUtil.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "core/script/EnginePort.h"
#include "core/script/RuntimeFunctions.h"
#include "platform/Events.h"

using scripttest::Console;
using scripttest::ScriptFixture;

namespace {

// Runs short Lua snippets against the native script functions and reads the results back from Lua
// globals. The engine behind those functions is replaced by a fake whose answers and call counts
// live in the variables below; SetUp resets the counts and installs the fake, and TearDown takes
// it out again. Input tests feed platform events to the global keyboard and mouse and then call
// Update, which closes a frame, before asking the script what it sees. The plain TEST cases need
// no script state and call the converters directly.
double fakeNow = 0;
bool fakeFullScreen = false;
int boxCalls = 0;
// Returned as it stands by the fake box. The tests use 1 for an ordinary answer, 2 for cancel and
// 0 for a box that could not be shown.
int boxAnswer = 1;
// Copies of what the last box was given. SetUp does not clear them, so they mean something only
// after a box was shown in the same test.
std::string boxText, boxCaption;
// Goes up through ResetTimer and also through MsgBox, so a test that uses both must count them
// together.
int timerResets = 0;

class FakeRuntime final : public EnginePort {
public:
    bool IsFullScreen() override { return fakeFullScreen; }
    void ResetFrameTimer() override { ++timerResets; }
    double Clock() override { return fakeNow; }
    int MessageBox(platform::Window*, const char* text, const char* caption, unsigned) override
    {
        ++boxCalls;
        boxText = text;
        boxCaption = caption;
        return boxAnswer;
    }
};
// Has static lifetime because the port is handed over as a plain pointer and must stay valid for
// as long as it is installed.
FakeRuntime fakeRuntime;

class RuntimeTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the port and the input devices
        // change while it is in place.
        ScriptFixture::SetUp();
        fakeNow = 0;
        fakeFullScreen = false;
        boxCalls = 0;
        boxAnswer = 1;
        timerResets = 0;
        ports::SetEnginePort(&fakeRuntime);
        keyboard.Reset();
        mouse.Reset();
        // A process-wide flag that Exit and a cancelled message box set to 1. Left standing, it
        // would spoil the checks of the next test.
        quitState = 0;
    }
    void TearDown() override
    {
        ports::SetEnginePort(nullptr);
        keyboard.Reset();
        mouse.Reset();
        quitState = 0;
        // These two are cleared here and not in SetUp, so the test that switches them on leaves
        // nothing behind for later ones.
        cutsceneFlag = choiceFlag = false;
        ScriptFixture::TearDown();
    }
    // Runs code that must fail; returns the error message (pcall'd).
    std::string ErrorOf(const std::string& code)
    {
        EXPECT_EQ(Run("ok, err = pcall(function() " + code + " end)"), 0) << code;
        lua_getglobal(L, "ok");
        EXPECT_FALSE(lua_toboolean(L, -1)) << code;
        lua_pop(L, 1);
        return String("err");
    }
    // Evaluates an expression into the global r and returns it as text ("nil" for nil).
    std::string Eval(const std::string& expression)
    {
        EXPECT_EQ(Run("r = " + expression), 0) << expression;
        lua_getglobal(L, "r");
        // Nil is tested first because lua_tostring returns a null pointer for it, which a
        // std::string cannot be built from. The same holds for booleans, so callers wrap those in
        // tostring(). Numbers are converted, so 10.5 comes back as "10.5".
        std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }
};

// ------------------------------------------------------------------ keyboard

TEST(RuntimeKeys, ScriptKeyNames)
{
    struct Case {
        const char* name;
        // The expected code, or -1 for a name that is no key. Single characters give their ASCII
        // code ('a' is 97), named keys have codes of their own, and capitals are refused.
        int code;
    } cases[] = {
        {";", 59},    {" ", 32}, {"'", 39},   {",", 44},     {"-", 45},      {".", 46},     {"/", 47},
        {"=", 61},    {"[", 91}, {"\\", 92},  {"]", 93},     {"`", 96},      {"a", 97},     {"z", 122},
        {"0", 48},    {"9", 57}, {"esc", 14}, {"anykey", 0}, {"enter", 128}, {"space", 32}, {"X", -1},
        {"word", -1}, {"", -1},  {"!", -1},   {"Esc", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ScriptKeyCode(c.name), c.code) << "'" << c.name << "'";
    // Null is checked apart from the table, whose loop streams the name into its failure message.
    EXPECT_EQ(ScriptKeyCode(nullptr), -1);
}

TEST(RuntimeKeys, ScriptButtonNames)
{
    struct Case {
        const char* name;
        // One bit per button, so masks can be combined. 0 stands for any button and must not be
        // mistaken for the -1 of an unknown name.
        int mask;
    } cases[] = {{"anybutton", 0},  {"lbutton", 1},  {"rbutton", 2}, {"mbutton", 4}, {"wheelup", 8},
                 {"wheeldown", 16}, {"LButton", -1}, {"", -1},       {"button", -1}};
    for (const Case& c : cases) EXPECT_EQ(ScriptButtonMask(c.name), c.mask) << c.name;
}

TEST_F(RuntimeTest, KeyboardQueries)
{
    // 'a' held since an earlier frame, ';' pressed in this one, 'z' pressed and released.
    keyboard.HandleMessage(platform::Event::KeyDown(0x1E)); // a
    // Ends the frame in which 'a' went down. After the second Update below, 'a' is still held but
    // no longer counts as struck.
    keyboard.Update();
    keyboard.HandleMessage(platform::Event::KeyDown(0x27)); // ;
    keyboard.HandleMessage(platform::Event::KeyDown(0x2C)); // z
    keyboard.HandleMessage(platform::Event::KeyUp(0x2C));
    keyboard.Update();

    EXPECT_EQ(Eval("KbdIs('a')"), "1");
    EXPECT_EQ(Eval("KbdStruck('a')"), "nil");
    EXPECT_EQ(Eval("KbdIs(';')"), "1");
    EXPECT_EQ(Eval("KbdStruck(';')"), "1");
    EXPECT_EQ(Eval("KbdIs('z')"), "1"); // pressed during the frame
    EXPECT_EQ(Eval("KbdIs('b')"), "nil");
    EXPECT_EQ(Eval("KbdIs('anykey')"), "1");
    // Without an index the latest key struck is returned. An index counts from 0 in the order of
    // the presses, so 0 is the semicolon and 1 is 'z'. The semicolon comes back as a word, not as
    // the character.
    EXPECT_EQ(Eval("KbdGetStruck()"), "z");
    EXPECT_EQ(Eval("KbdGetStruck(0)"), "semicolon");
    EXPECT_EQ(Eval("KbdGetStruck(1)"), "z");

    ASSERT_EQ(Run("KbdReset()"), 0);
    EXPECT_EQ(Eval("KbdIs('a')"), "nil");
    // Counts the results, since Eval shows "nil" both for a returned nil and for no result at all.
    EXPECT_EQ(Eval("select('#', KbdGetStruck())"), "0");
}

TEST_F(RuntimeTest, KeyboardArgumentErrors)
{
    // A string that names no key gets a reason in parentheses; a missing argument or one of the
    // wrong type, as in the next two lines, gets none.
    EXPECT_EQ(ErrorOf("KbdIs('nokey')"), "bad argument #1 to \"KbdIs\" (invalid key name)\nfile ?, line 1");
    EXPECT_EQ(ErrorOf("KbdStruck()"), "bad argument #1 to \"KbdStruck\"\nfile ?, line 1");
    EXPECT_EQ(ErrorOf("KbdIs({})"), "bad argument #1 to \"KbdIs\"\nfile ?, line 1");
}

TEST_F(RuntimeTest, KbdUseMBSetsAndReportsTheFlag)
{
    // Without an argument the call just reports the flag: 1 when set, nil when not. 'x' arrives
    // while the flag is on and leaves it on; the number 0 turns it off.
    EXPECT_EQ(Eval("KbdUseMB()"), "nil");
    EXPECT_EQ(Eval("KbdUseMB(1)"), "1");
    EXPECT_TRUE(keyboard.Multibyte());
    EXPECT_EQ(Eval("KbdUseMB('x')"), "1");
    EXPECT_EQ(Eval("KbdUseMB(0)"), "nil");
    EXPECT_FALSE(keyboard.Multibyte());
}

// ------------------------------------------------------------------ mouse

TEST_F(RuntimeTest, MouseQueries)
{
    mouse.HandleMessage(platform::Event::MouseButton(platform::EventType::MouseDown, 10, 20, platform::kMouseLeft,
                                                     platform::kMouseLeft));
    mouse.Update();
    EXPECT_EQ(Eval("MouseIs('anybutton')"), "1");
    EXPECT_EQ(Eval("MouseIs('lbutton')"), "1");
    EXPECT_EQ(Eval("MouseIs('rbutton')"), "nil");
    EXPECT_EQ(Eval("MouseStruck('lbutton')"), "1");
    EXPECT_EQ(Eval("MouseDblClk('anybutton')"), "nil");
    // Goes through Run because Eval keeps only the first of several results.
    ASSERT_EQ(Run("x, y = MouseGetXY()"), 0);
    EXPECT_EQ(Number("x"), 10);
    EXPECT_EQ(Number("y"), 20);

    mouse.Update(); // next frame: still held, no longer pressed
    EXPECT_EQ(Eval("MouseIs('anybutton')"), "1");
    EXPECT_EQ(Eval("MouseStruck('anybutton')"), "nil");
    ASSERT_EQ(Run("MouseReset()"), 0);
    EXPECT_EQ(Eval("MouseIs('anybutton')"), "nil");

    EXPECT_EQ(ErrorOf("MouseIs('left')"), "bad argument #1 to \"MouseIs\" (invalid button name)\nfile ?, line 1");
    EXPECT_EQ(ErrorOf("MouseDblClk()"), "bad argument #1 to \"MouseDblClk\"\nfile ?, line 1");
    // Reports the first argument that does not fit: with 1 alone that is the missing second, with
    // 'a' it is the first.
    EXPECT_EQ(ErrorOf("MouseSetXY(1)"), "bad argument #2 to \"MouseSetXY\"\nfile ?, line 1");
    EXPECT_EQ(ErrorOf("MouseSetXY('a', 1)"), "bad argument #1 to \"MouseSetXY\"\nfile ?, line 1");
}

// ------------------------------------------------------------------ timer, exit, message box

TEST_F(RuntimeTest, ResetTimerAndExit)
{
    // Puts a key down beforehand, so the check after ResetTimer can show that it clears the
    // keyboard as well as the frame timer.
    keyboard.HandleMessage(platform::Event::KeyDown(0x1E));
    keyboard.Update();
    ASSERT_EQ(Run("ResetTimer()"), 0);
    EXPECT_EQ(timerResets, 1);
    EXPECT_FALSE(keyboard.IsDown('a'));
    ASSERT_EQ(Run("Exit()"), 0);
    // Exit just raises this flag and returns to the script, which is why Run still succeeds.
    EXPECT_EQ(quitState.load(), 1);
}

TEST_F(RuntimeTest, MsgBoxInFullScreenShowsNothingAndReturnsNothing)
{
    fakeFullScreen = true;
    // In full screen the script gets no result at all rather than nil, so the count is what is
    // checked.
    EXPECT_EQ(Eval("select('#', MsgBox('hello'))"), "0");
    EXPECT_EQ(boxCalls, 0);
}

TEST_F(RuntimeTest, MsgBoxShowsTheJoinedTextAndCancelQuits)
{
    EXPECT_EQ(Eval("MsgBox('a', 1, nil)"), "1");
    // The arguments are joined without a separator and nil is written out, so 'a', 1, nil gives
    // "a1nil".
    EXPECT_EQ(boxText, "a1nil");
    EXPECT_EQ(boxCaption, "LUA Message");
    EXPECT_EQ(quitState.load(), 0);
    EXPECT_EQ(timerResets, 1);
    // 2 is the cancel answer. The script still receives it, and quitState is raised besides.
    boxAnswer = 2;
    EXPECT_EQ(Eval("MsgBox('bye')"), "2");
    EXPECT_EQ(quitState.load(), 1);
    boxAnswer = 0; // no box could be shown
    EXPECT_EQ(Eval("MsgBox()"), "0");
}

// ------------------------------------------------------------------ profiling

TEST_F(RuntimeTest, ProfEnterAndLeaveCountAndSumTimes)
{
    fakeNow = 10.0;
    ASSERT_EQ(Run("ProfEnter('work')"), 0);
    fakeNow = 10.5;
    ASSERT_EQ(Run("ProfLeave('work')"), 0);
    EXPECT_EQ(Eval("_profile.work.count"), "1");
    EXPECT_NEAR(std::stod(Eval("_profile.work.ttime")), 0.5, 1e-9);
    // _time in the outer table holds the clock at the latest ProfLeave, apart from the _time kept
    // in an entry.
    EXPECT_EQ(Eval("_profile._time"), "10.5");

    fakeNow = 20.0;
    ASSERT_EQ(Run("ProfEnter('work')"), 0);
    fakeNow = 20.25;
    ASSERT_EQ(Run("ProfLeave('work')"), 0);
    EXPECT_EQ(Eval("_profile.work.count"), "2");
    // 0.5 from the first pair plus 20.25 - 20.0 = 0.25 from the second. The gap from 10.5 to 20.0,
    // outside both pairs, is not counted.
    EXPECT_NEAR(std::stod(Eval("_profile.work.ttime")), 0.75, 1e-9);

    // A name never entered changes only _profile._time.
    fakeNow = 30.0;
    ASSERT_EQ(Run("ProfLeave('other')"), 0);
    EXPECT_EQ(Eval("_profile.other"), "nil");
    EXPECT_EQ(Eval("_profile._time"), "30");
}

TEST_F(RuntimeTest, ProfilingWithBrokenProfileTableGivesClearErrors)
{
    struct Case {
        const char* setup;
        const char* call;
        // Only part of the full error, which goes on with the place in the script, so it is
        // searched for and not compared whole.
        const char* message;
    } cases[] = {
        {"", "ProfEnter()", "bad argument #1 to \"ProfEnter\" (name expected)"},
        {"", "ProfLeave({})", "bad argument #1 to \"ProfLeave\" (name expected)"},
        {"_profile = nil", "ProfEnter('a')", "ProfEnter: the global _profile is not a table"},
        {"_profile = 5", "ProfLeave('a')", "ProfLeave: the global _profile is not a table"},
        {"_profile = {a = 'x'}", "ProfEnter('a')", "ProfEnter: _profile[\"a\"] is not a table"},
        {"_profile = {a = 3}", "ProfLeave('a')", "ProfLeave: _profile[\"a\"] is not a table"},
        {"_profile = {a = {count = 'n', ttime = 0, _time = 0}}", "ProfLeave('a')",
         "ProfLeave: _profile[\"a\"].count is not a number"},
        {"_profile = {a = {count = 0, ttime = 0}}", "ProfLeave('a')",
         "ProfLeave: _profile[\"a\"]._time is not a number"},
    };
    for (const Case& c : cases) {
        // Replaces the whole _profile table, so a case does not depend on the one before it. The
        // two empty setups leave it alone because their calls already fail on the name.
        ASSERT_EQ(Run(c.setup), 0);
        std::string error = ErrorOf(c.call);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.call << " -> " << error;
    }
}

// ------------------------------------------------------------------ cutscene and choice

TEST_F(RuntimeTest, CutsceneAndChoiceFlags)
{
    struct Case {
        const char* args;
        // What counts is whether the argument is a number or a numeric string, not its value: 0
        // switches the flags on, while nil, 'x' and a table switch them off.
        bool on;
    } cases[] = {{"0", true}, {"", false}, {"nil", false}, {"'12'", true}, {"'x'", false}, {"1", true}, {"{}", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("Cutscene(") + c.args + ") Choice(" + c.args + ")"), 0);
        EXPECT_EQ(cutsceneFlag, c.on) << c.args;
        EXPECT_EQ(choiceFlag, c.on) << c.args;
    }
}

// ------------------------------------------------------------------ script vectors

int ReadVector(lua_State* L)
{
    // Taken before anything is pushed, so that the reader's limit covers the script's arguments
    // and not values added later.
    int argCount = lua_gettop(L);
    int index = static_cast<int>(lua_tonumber(L, 1));
    Vector3d v;
    bool ok = GetScriptVector(L, v, index, argCount);
    lua_pushboolean(L, ok);
    lua_newtable(L);
    // Fills the table on top of the stack, so the new table must be pushed just before it and is
    // then the second result.
    PushScriptVector(L, v);
    return 2;
}

TEST_F(RuntimeTest, GetScriptVectorReadsTablesAndNumberTriples)
{
    RegisterScriptFunction(L, "ReadVector", ReadVector);
    struct Case {
        const char* args;
        bool ok;
        // A failed read gives 0, 0, 0 even where some fields were good: {x = 1, y = 2} must not
        // leave 1 and 2 behind.
        double x, y, z;
    } cases[] = {
        {"2, {x = 1, y = 2, z = 3}", true, 1, 2, 3},
        {"2, {x = '1.5', y = 2, z = '-3'}", true, 1.5, 2, -3},
        {"2, {x = 1, y = 2}", false, 0, 0, 0},
        {"2, {x = 1, y = 'a', z = 3}", false, 0, 0, 0},
        {"2, 4, 5, 6", true, 4, 5, 6},
        {"2, 4, 5", false, 0, 0, 0},
        {"2, 4, 'x', 6", false, 0, 0, 0},
        // Read raw: a tag method that would give the missing field is not asked.
        {"2, setmetatable({x = 1, y = 2}, {__index = function(t, k) return 9 end})", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("ok, v = ReadVector(") + c.args + ")"), 0) << c.args;
        lua_getglobal(L, "ok");
        EXPECT_EQ(lua_toboolean(L, -1) != 0, c.ok) << c.args;
        lua_pop(L, 1);
        EXPECT_DOUBLE_EQ(std::stod(Eval("v.x")), c.x) << c.args;
        EXPECT_DOUBLE_EQ(std::stod(Eval("v.y")), c.y) << c.args;
        EXPECT_DOUBLE_EQ(std::stod(Eval("v.z")), c.z) << c.args;
    }
    // A tag method that would fail (or free what the reader's caller holds) never runs.
    ASSERT_EQ(Run("ok = ReadVector(2, setmetatable({}, {__index = function() asked = 1 error('no fields') end}))"), 0);
    // asked is still nil, so the tag method did not run. tostring is needed because Eval cannot
    // turn a boolean into text.
    EXPECT_EQ(Eval("tostring(ok) .. ' ' .. tostring(asked)"), "false nil");
}

// Fractions are cut towards zero, values beyond 32 bits stop at the nearest limit, and NaN becomes
// 0. A plain cast would be undefined for the last two kinds.
TEST(RuntimeNumbers, NumberToIntSaturates)
{
    EXPECT_EQ(ScriptNumberToInt(3.9), 3);
    EXPECT_EQ(ScriptNumberToInt(-3.9), -3);
    EXPECT_EQ(ScriptNumberToInt(1e20), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(ScriptNumberToInt(-1e20), -2147483647 - 1);
    EXPECT_EQ(ScriptNumberToInt(std::nan("")), 0);
}

} // namespace
