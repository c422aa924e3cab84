// AiWalking: the switch of the AIs' wandering in their walk areas, read and set from scripts (the
// actor script functions of script_api/actors).
#include <gtest/gtest.h>

#include "ScriptApiTestUtil.h"

#include "actors/ActorAi.h"

namespace {

class ScriptAiWalkingTest : public scriptapitest::ScriptApiFixture {
protected:
    void TearDown() override
    {
        SetAiWalkingEnabled(true);
        ScriptApiFixture::TearDown();
    }
};

TEST_F(ScriptAiWalkingTest, ReadsAndSetsTheSwitch)
{
    SetAiWalkingEnabled(true);
    ExpectValues({
        {"AiWalking()", "1"},
        {"AiWalking(0)", "nil"},
        {"AiWalking()", "nil"},
        {"AiWalking(\"1\")", "1"}, // a numeric string is a number to the script
        {"AiWalking(nil)", "1"},
        {"AiWalking({})", "1"}, // not a number: the switch stays
        {"AiWalking(0.5)", "nil"},
        {"AiWalking(7)", "1"},
    });
    EXPECT_TRUE(AiWalkingEnabled());
    Eval("AiWalking(0)");
    EXPECT_FALSE(AiWalkingEnabled());
}

} // namespace
