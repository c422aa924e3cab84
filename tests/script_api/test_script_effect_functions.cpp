// The effect switches and calls: UpdateObjects drives the switch the game's per-frame effect
// step reads, the two render flags answer what was set, and Explosion checks its arguments.
#include "ScriptApiTestUtil.h"
#include "core/engine/GameHooks.h"

namespace {

class ScriptEffectFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        savedEffects_ = effectsEnabled;
    }
    void TearDown() override
    {
        effectsEnabled = savedEffects_;
        ScriptApiFixture::TearDown();
    }

private:
    bool savedEffects_ = true;
};

TEST_F(ScriptEffectFunctions, SwitchesAnswerOneWhileSetAndNilOtherwise)
{
    for (const char* f : {"UpdateObjects", "RenderObjects", "RenderObjectsHUD"}) {
        const std::string name = f;
        ExpectValues({
            {(name + "()").c_str(), "1"},
            {(name + "(0)").c_str(), "nil"},
            {(name + "()").c_str(), "nil"},
            {(name + "(nil)").c_str(), "nil"},
            {(name + "(2.5)").c_str(), "1"},
            {(name + "('0')").c_str(), "nil"},
            {(name + "(1)").c_str(), "1"},
        });
        ExpectArgErrors({{(name + "('on')").c_str(), f, 1}, {(name + "({})").c_str(), f, 1}});
        EXPECT_EQ(Eval(name + "()"), "1") << "a wrong argument changes nothing";
    }
}

TEST_F(ScriptEffectFunctions, UpdateObjectsSetsTheEngineEffectSwitch)
{
    ASSERT_EQ(Run("UpdateObjects(0)"), 0);
    EXPECT_FALSE(effectsEnabled);
    ASSERT_EQ(Run("UpdateObjects(1)"), 0);
    EXPECT_TRUE(effectsEnabled);
}

TEST_F(ScriptEffectFunctions, ExplosionTakesAPositionAndTwoNumbers)
{
    ExpectValues({
        {"Explosion({x = 1, y = 2, z = 3}, 1, 2)", "nil"},
        {"Explosion(7, 1, 2)", "nil"},
    });
    ExpectArgErrors({
        {"Explosion()", "Explosion", 1},
        {"Explosion('here', 1, 2)", "Explosion", 1},
        {"Explosion({x = 1}, 1, 2)", "Explosion", 1},
        {"Explosion(7, 'a', 2)", "Explosion", 2},
        {"Explosion(7, 1)", "Explosion", 3},
    });
}

} // namespace
