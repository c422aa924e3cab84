// The snow and rain script functions: starting with their parameters, colours, the engine's
// current snow and rain as values are made and collected, and argument errors.
#include "script_api/ScriptApiTestUtil.h"

#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "fx/Rain.h"
#include "fx/Snow.h"
#include "fx/Weather.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Checks that snow and rain made by a script reach the C++ weather objects with the right
// parameters, and that the engine's current snow and rain follow the lifetime of the script
// values. Scripts keep the values in globals, Global turns a global into its C++ object, and
// clearing the global followed by a collection destroys it. TearDown drops the globals the tests
// use before the script state goes.
class ScriptWeatherTest : public ScriptApiFixture {
protected:
    void TearDown() override
    {
        // Assigning nil to a global that was never set is harmless in Lua, so one line serves
        // every test.
        Run("snow = nil rain = nil s2 = nil collectgarbage() collectgarbage()");
        ScriptApiFixture::TearDown();
    }
    template <class T>
    T* Global(const char* name, int tag)
    {
        // The value has to sit at index 1 for Userdata. The cast itself checks nothing, so T must
        // be the type that belongs to the tag.
        lua_settop(L, 0);
        lua_getglobal(L, name);
        T* p = nullptr;
        {
            const ScriptArgs args(L, "test");
            p = static_cast<T*>(args.Userdata(1, tag));
        }
        lua_settop(L, 0);
        return p;
    }
};

TEST_F(ScriptWeatherTest, SnowStartsWithItsParametersAndTheLastMadeIsCurrent)
{
    // SnowStart takes five numbers and an optional sixth, the flake size. The second snow starts
    // at frequency 10 and is then set to 40, so the check below sees the later value.
    ASSERT_EQ(Run("snow = CreateSnow() SnowStart(snow, 20, 30, 0, 1, 2)\n"
                  "s2 = CreateSnow() SnowStart(s2, 10, 30, 0, 1, 2, 0.75) SnowSetFrequency(s2, 40)\n"
                  "SnowUpdate(s2) SnowRender(s2)"),
              0)
        << LastError();
    Snow* snow = Global<Snow>("snow", scriptTagSnow);
    Snow* s2 = Global<Snow>("s2", scriptTagSnow);
    ASSERT_NE(snow, nullptr);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(snow->Frequency(), 20.0f);
    EXPECT_EQ(snow->FlakeSize(), 0.5f) << "five numbers: the size defaults to 0.5";
    EXPECT_EQ(s2->FlakeSize(), 0.75f);
    EXPECT_EQ(s2->Frequency(), 40.0f);
    EXPECT_EQ(weather::CurrentSnow(), s2);
    // Only the current snow clears the engine's pointer when it is collected; snow was replaced
    // when s2 was made.
    ASSERT_EQ(Run("snow = nil collectgarbage() collectgarbage()"), 0) << LastError();
    EXPECT_EQ(weather::CurrentSnow(), s2) << "an older snow leaves the current one alone";
    ASSERT_EQ(Run("s2 = nil collectgarbage() collectgarbage()"), 0) << LastError();
    EXPECT_EQ(weather::CurrentSnow(), nullptr) << "the engine no longer acts on it";
}

TEST_F(ScriptWeatherTest, RainStartsAlongItsDirectionAndPacksItsColour)
{
    // The direction has length 2 on purpose: it is stored as a unit vector, (0, -1, 0).
    ASSERT_EQ(Run("rain = CreateRain() RainStart(rain, 100, 30, 0, 1, 2, 0.5, 1, {x = 0, y = -2, z = 0})\n"
                  "RainSetFrequency(rain, 50) RainUpdate(rain) RainRender(rain)"),
              0)
        << LastError();
    Rain* rain = Global<Rain>("rain", scriptTagRain);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(weather::CurrentRain(), rain);
    EXPECT_EQ(rain->Frequency(), 50.0f);
    EXPECT_EQ(rain->Direction(), Vector3(0, -1, 0));
    // Alpha is the top byte, then red, green and blue. Each part is multiplied by 255 and cut to a
    // whole number: 0.5 gives 127.5, so 0x7F. Nothing is clamped: 2 gives 510, or 0x1FE, of which
    // 0xFE remains.
    struct Case {
        const char* args;
        std::uint32_t colour;
    } cases[] = {
        {"1, 0, 0, 1", 0xFFFF0000u},  {"0, 0.5, 1, 0.5", 0x7F007FFFu},
        {"2, 0, 0, 1", 0xFFFE0000u},  // red wraps within its byte
        {"0, 0, 0, 2", 0xFE000000u},  // alpha wraps within the word
        {"-1, 0, 0, 1", 0xFF010000u}, // -255 masked to 8 bits
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("RainSetColor(rain, ") + c.args + ")"), 0) << LastError();
        EXPECT_EQ(rain->Colour(), c.colour) << c.args;
    }
    // The direction may also come as three plain numbers. A zero vector has no unit length form,
    // so the result is fixed to straight down.
    ASSERT_EQ(Run("RainStart(rain, 10, 30, 0, 1, 2, 0.5, 1, 0, 0, 0)"), 0) << LastError();
    EXPECT_EQ(rain->Direction(), Vector3(0, -1, 0)) << "a zero direction falls straight down";
    ASSERT_EQ(Run("rain = nil collectgarbage() collectgarbage()"), 0) << LastError();
    EXPECT_EQ(weather::CurrentRain(), nullptr);
}

TEST_F(ScriptWeatherTest, WrongArgumentsNameTheFunctionAndTheArgument)
{
    // Both kinds are made so that each can be passed where the other is wanted; the tag tells them
    // apart and argument 1 is refused.
    ASSERT_EQ(Run("snow = CreateSnow() rain = CreateRain()"), 0) << LastError();
    // The index counts the snow or rain value as argument 1, so SnowStart with only four numbers
    // lacks argument 6.
    ExpectArgErrors({
        {"SnowStart(rain, 1, 2, 3, 4, 5)", "SnowStart", 1},
        {"SnowStart(snow, 'x', 2, 3, 4, 5)", "SnowStart", 2},
        {"SnowStart(snow, 1, 2, 3, 4)", "SnowStart", 6},
        {"SnowStart(snow, 1, 2, 3, 4, 5, {})", "SnowStart", 7},
        {"SnowSetFrequency(snow)", "SnowSetFrequency", 2},
        {"SnowUpdate()", "SnowUpdate", 1},
        {"SnowRender(1)", "SnowRender", 1},
        {"RainStart(snow, 1, 2, 3, 4, 5, 6, 7, {x = 0, y = -1, z = 0})", "RainStart", 1},
        {"RainStart(rain, 1, 2, 3, 4, 5, 6, 'x', {x = 0, y = -1, z = 0})", "RainStart", 8},
        {"RainStart(rain, 1, 2, 3, 4, 5, 6, 7, 'down')", "RainStart", 9},
        {"RainStart(rain, 1, 2, 3, 4, 5, 6, 7)", "RainStart", 9},
        {"RainSetFrequency(rain, {})", "RainSetFrequency", 2},
        {"RainSetColor(rain, 1, 0, 0)", "RainSetColor", 5},
        {"RainUpdate(snow)", "RainUpdate", 1},
        {"RainRender()", "RainRender", 1},
    });
    Rain* rain = Global<Rain>("rain", scriptTagRain);
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(rain->Colour(), Rain::kDefaultColour) << "a failed call changed nothing";
}

} // namespace
