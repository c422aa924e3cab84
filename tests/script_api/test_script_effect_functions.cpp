// The effect switches and calls: UpdateObjects drives the switch the game's per-frame effect
// step reads, the two render flags answer what was set, and Explosion checks its arguments.
#include "ScriptApiTestUtil.h"
#include "core/engine/GameHooks.h"
#include "core/engine/ScriptDraw.h"
#include "fx/Lightning.h"

namespace {

// Checks the effect switches, Explosion and the lightning calls by running script code and then
// reading the engine state it changed. The effect switch and the list of bolts are shared by the
// whole program, so the fixture saves and restores the first and clears the second on both sides
// of a test. The exact bolt counts in the lightning tests depend on that clean start. Lightning
// ids travel from script variables back into C++, where Lightning::Find gives the bolt whose
// fields are compared.
class ScriptEffectFunctions : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        savedEffects_ = effectsEnabled;
        Lightning::Remove(-1);
    }
    void TearDown() override
    {
        effectsEnabled = savedEffects_;
        Lightning::Remove(-1);
        ScriptApiFixture::TearDown();
    }

private:
    bool savedEffects_ = true;
};

TEST_F(ScriptEffectFunctions, SwitchesAnswerOneWhileSetAndNilOtherwise)
{
    for (const char* f : {"UpdateObjects", "RenderObjects", "RenderObjectsHUD"}) {
        const std::string name = f;
        // The rows run in order on one switch: a call without an argument reads what the row
        // before it left. The last row turns the switch on again, which the check after the
        // argument errors needs. The strings behind c_str() are temporaries that live until this
        // statement ends, so the pointers must not be kept beyond it.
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
    // Explosion gives no result, which reads as nil. A position may lack z, but {x = 1} without y
    // is refused below as argument 1.
    ExpectValues({
        {"Explosion({x = 1, y = 2, z = 3}, 1, 2)", "nil"},
        {"Explosion({x = 1, y = 2}, 1, 2)", "nil"},
    });
    // A number is an object's id, read as every position argument is: without a current location
    // no id names an object (an object's id is read in the game-object functions' tests).
    ExpectArgErrors({
        {"Explosion(7, 1, 2)", "Explosion", 1},
        {"Explosion()", "Explosion", 1},
        {"Explosion('here', 1, 2)", "Explosion", 1},
        {"Explosion({x = 1}, 1, 2)", "Explosion", 1},
        {"Explosion({x = 1, y = 2, z = 3}, 'a', 2)", "Explosion", 2},
        {"Explosion({x = 1, y = 2, z = 3}, 1)", "Explosion", 3},
    });
}

TEST_F(ScriptEffectFunctions, CreateLightningGivesNewIdsAndTakesDefaultsForWrongKinds)
{
    // The first call passes only the two end points, so its fields show the defaults. The second
    // sets the later arguments, with nil and 'ten' put in to show what a missing or wrong kind
    // gives.
    ASSERT_EQ(Run("a = CreateLightning({x = 0, y = 0, z = 0}, {x = 0, y = 16, z = 0})\n"
                  "b = CreateLightning({x = 0, y = 0, z = 0}, {x = 8, y = 0, z = 0}, 2, nil, 'ten', 5, 4,\n"
                  "                    RGBA(1, 0, 0, 1), 6, 7, 1, 9)"),
              0)
        << LastError();
    const int a = static_cast<int>(Number("a"));
    const int b = static_cast<int>(Number("b"));
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    const Lightning* first = Lightning::Find(a);
    ASSERT_NE(first, nullptr);
    // 16 / 8 gives two segments, and two segments have three points. The second bolt passes 4 as
    // its segment length, so 8 / 4 gives three points too.
    EXPECT_EQ(first->pointCount, 3) << "16 units in segments of about 8";
    EXPECT_FLOAT_EQ(first->parameter3, 1.0f);
    EXPECT_FLOAT_EQ(first->parameter5, 10.0f);
    EXPECT_FLOAT_EQ(first->parameter6, 3.0f);
    EXPECT_EQ(first->colour, PackColor(1, 1, 1, 0.5f));
    EXPECT_FALSE(first->flag);
    const Lightning* second = Lightning::Find(b);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->parameter3, 2.0f);
    EXPECT_FLOAT_EQ(second->parameter5, 10.0f) << "a string where a number belongs takes the default";
    EXPECT_FLOAT_EQ(second->parameter6, 5.0f);
    EXPECT_EQ(second->pointCount, 3) << "8 units in segments of about 4";
    // The packed colour holds alpha in the top byte, then red, green and blue, so RGBA(1, 0, 0, 1)
    // becomes FF FF 00 00.
    EXPECT_EQ(second->colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(second->parameter9, 6.0f);
    EXPECT_FLOAT_EQ(second->parameter10, 7.0f);
    EXPECT_TRUE(second->flag);
    EXPECT_FLOAT_EQ(second->parameter12, 9.0f);

    // Unlike the later arguments, the two positions have no default, so a wrong kind there is an
    // error.
    ExpectArgErrors({
        {"CreateLightning()", "CreateLightning", 1},
        {"CreateLightning(1, 2, 3, 4, 5, 6)", "CreateLightning", 1},
        {"CreateLightning({x = 0, y = 0, z = 0}, 'there')", "CreateLightning", 2},
    });
    EXPECT_EQ(Lightning::Count(), 2u) << "a refused call makes no bolt";
}

TEST_F(ScriptEffectFunctions, RemoveLightningRemovesOneOrAllButNotOnNil)
{
    ASSERT_EQ(Run("a = CreateLightning({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0})\n"
                  "b = CreateLightning({x = 0, y = 0, z = 0}, {x = 2, y = 0, z = 0})\n"
                  "c = CreateLightning({x = 0, y = 0, z = 0}, {x = 3, y = 0, z = 0})"),
              0);
    ASSERT_EQ(Lightning::Count(), 3u);
    // Removing the same id twice, or an id never given, is no error: the count falls from 3 to 2
    // once only.
    ASSERT_EQ(Run("RemoveLightning(b) RemoveLightning(b) RemoveLightning(12345)"), 0);
    EXPECT_EQ(Lightning::Count(), 2u);
    EXPECT_EQ(Lightning::Find(static_cast<int>(Number("b"))), nullptr);
    // An explicit nil is refused while a call with no argument removes all bolts, so a script
    // variable that was never set cannot clear the list by accident.
    ExpectArgErrors({{"RemoveLightning(nil)", "RemoveLightning", 1}, {"RemoveLightning('a')", "RemoveLightning", 1}});
    EXPECT_EQ(Lightning::Count(), 2u) << "a refused call removes nothing";
    ASSERT_EQ(Run("RemoveLightning()"), 0);
    EXPECT_EQ(Lightning::Count(), 0u);
    ASSERT_EQ(Run("d = CreateLightning({x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0})"), 0);
    // The list was emptied just before, so a larger id shows that removing bolts does not restart
    // the numbering.
    EXPECT_GT(Number("d"), Number("c")) << "ids are never given twice";
}

} // namespace
