// The script function Cheat: a string argument runs the command; anything else does nothing.
#include "../ScriptApiTestUtil.h"

#include "game/Cheats.h"

namespace {

// Runs Cheat from scripts and reads the outcome from the global cheatSwitches. Because those
// switches outlive a test, they are reset before and after each one.
class CheatFunction : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        scriptapitest::ScriptApiFixture::SetUp();
        cheatSwitches = CheatSwitches();
    }
    void TearDown() override
    {
        cheatSwitches = CheatSwitches();
        scriptapitest::ScriptApiFixture::TearDown();
    }
};

TEST_F(CheatFunction, RunsTheCommandOfAStringArgument)
{
    // The result is stored in r so that the next check can show that it is nil.
    ASSERT_EQ(Run("r = Cheat('IMMORTAL')"), 0);
    EXPECT_TRUE(cheatSwitches.immortal);
    EXPECT_EQ(Eval("r"), "nil"); // returns nothing
    ASSERT_EQ(Run("Cheat('super damage') Cheat('ai off')"), 0);
    EXPECT_TRUE(cheatSwitches.superDamage);
    EXPECT_TRUE(cheatSwitches.aiOff);
    // The single command 'off' clears all three switches set above.
    ASSERT_EQ(Run("Cheat('off')"), 0);
    EXPECT_FALSE(cheatSwitches.immortal || cheatSwitches.superDamage || cheatSwitches.aiOff);
}

TEST_F(CheatFunction, OtherArgumentsDoNothing)
{
    // An unknown command is treated like a wrong type: the script runs on without an error and no
    // switch changes.
    for (const char* code : {"Cheat()", "Cheat(1)", "Cheat(nil)", "Cheat({})", "Cheat('no such command')"}) {
        ASSERT_EQ(Run(code), 0) << code;
        EXPECT_FALSE(cheatSwitches.immortal || cheatSwitches.superDamage || cheatSwitches.aiOff ||
                     cheatSwitches.superItems)
            << code;
    }
}

} // namespace
