// The particle script functions: the scripts' own particle values, the listed particle effects
// by id, and their argument errors.
#include "script_api/ScriptApiTestUtil.h"

#include "TestUtil.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "fx/ParticleEffect.h"
#include "fx/ParticleSystem.h"
#include "graphics/TextureRegistry.h"
#include "tools/fx/ParticleFiles.h"

namespace {

using fxgen::ParticleGeneratorDescription;
using scriptapitest::ScriptApiFixture;

// Runs scripts against particle files written to the fresh game directory and checks the resulting
// C++ objects. Two kinds of particle are covered: a system the script holds as a value, reached
// through Global, and effects in an engine-wide list, reached by numeric id. SetUp writes two.par,
// whose two generators give the counts the tests expect, and empties the list; TearDown empties it
// again. Tests run script code first, then look at the same state from C++ or through Eval.
class ScriptParticleTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        // Two generators of 9 still particles a second.
        ASSERT_TRUE(fxgen::WriteParticleSystemFile({ParticleGeneratorDescription::Still(9, 1, 0xFF0000, 255),
                                                    ParticleGeneratorDescription::Still(9, 1, 0x00FF00, 255)},
                                                   "data\\fx\\two.par", dir.str(), &error))
            << error;
        // The list is not owned by the fixture, so effects left from elsewhere would upset the
        // exact counts below. It is emptied with both values of the flag.
        RemoveParticleEffects(-1, false);
        RemoveParticleEffects(-1, true);
    }
    void TearDown() override
    {
        RemoveParticleEffects(-1, false);
        RemoveParticleEffects(-1, true);
        ScriptApiFixture::TearDown();
    }
    // The particle system a script global holds.
    ParticleSystem* Global(const char* name)
    {
        // An empty stack puts the pushed global at index 1, the index Userdata reads. The caller
        // gets a borrowed pointer: the script value must stay in its global while the pointer is
        // used.
        lua_settop(L, 0);
        lua_getglobal(L, name);
        ParticleSystem* s = nullptr;
        {
            const ScriptArgs args(L, "test");
            s = static_cast<ParticleSystem*>(args.Userdata(1, scriptTagParticle));
        }
        lua_settop(L, 0);
        return s;
    }
};

TEST_F(ScriptParticleTest, AScriptRunsItsOwnParticleSystem)
{
    ASSERT_EQ(Run("ps = CreateParticle('data\\\\fx\\\\two.par', 1)\n"
                  "bare = CreateParticle('data\\\\fx\\\\two.par', 2)\n"
                  "ParStart(ps, -1)\n"
                  "ParUpdate(ps, {x = 1, y = 2, z = 3})\n"
                  "ParSetOpacity(ps, 0.25)\n"),
              0)
        << LastError();
    ParticleSystem* s = Global("ps");
    ASSERT_NE(s, nullptr);
    // One system per generator in two.par, linked through next.
    EXPECT_EQ(s->ChainLength(), 2);
    EXPECT_TRUE(s->HasQuadBuffer());
    EXPECT_FALSE(Global("bare")->HasQuadBuffer()) << "buffers only for exactly 1";
    EXPECT_NEAR(s->time, 0.05, 1e-6) << "the fixed frame step";
    // At 9 particles a second a 0.05 s step is worth only 0.45 of a particle, yet the chain of two
    // generators already holds 2 after its first update.
    EXPECT_EQ(s->ChainLiveCount(), 2);
    EXPECT_EQ(s->ParticleAt(0).position, Vector3(1, 2, 3));
    EXPECT_EQ(s->opacity, 0.25f);
    EXPECT_EQ(s->next->opacity, 1.0f) << "the first generator's opacity";
    // 0.5 counts as off here although it is not zero. Unlike the opacity, the switch reaches every
    // generator of the chain.
    ASSERT_EQ(Run("ParEnable(ps, 0.5)"), 0) << LastError();
    EXPECT_FALSE(s->enabled);
    EXPECT_FALSE(s->next->enabled);
    // The two vectors after the position go together: giving the first without the second is an
    // argument error, as the last test checks.
    ASSERT_EQ(
        Run("ParEnable(ps, 1) ParUpdate(ps, {x = 0, y = 0, z = 0}, {x = 0, y = 1, z = 0}, {x = 0, y = 0, z = 1})\n"
            "ParFillBuffer(ps) ParRender(ps)"),
        0)
        << LastError();
    EXPECT_TRUE(s->enabled);
    // Lua finalizes a userdata in one collection and frees its memory in a later one, hence two
    // calls. The pointer s must not be used after this.
    ASSERT_EQ(Run("ps = nil bare = nil collectgarbage() collectgarbage()"), 0) << LastError();
}

TEST_F(ScriptParticleTest, ListedEffectsAreReachedByTheirIds)
{
    // Of these five calls three add an effect: a, b and the first static one. The two placed by
    // the name 'somewhere' add nothing, and CreatePartEffect answers 0 for it.
    ASSERT_EQ(Run("a = CreatePartEffect('data\\\\fx\\\\two.par', {x = 1, y = 0, z = 0})\n"
                  "b = CreatePartEffect('data\\\\fx\\\\two.par', {x = 2, y = 0, z = 0}, 5, "
                  "'data\\\\bitmap\\\\fx\\\\smoke', 2,"
                  " {x = 0, y = 0, z = 1}, 1)\n"
                  "named = CreatePartEffect('data\\\\fx\\\\two.par', 'somewhere')\n"
                  "AddStaticParticle('data\\\\fx\\\\two.par', {x = 3, y = 0, z = 0}, 1)\n"
                  "AddStaticParticle('data\\\\fx\\\\two.par', 'somewhere', 1)\n"),
              0)
        << LastError();
    // Eval prints four significant digits, so an id read back this way is exact only below 10000.
    const int a = static_cast<int>(std::stod(Eval("a")));
    EXPECT_GT(a, 0);
    ExpectValues({{"b - a", "1"}, {"named", "0"}});
    EXPECT_EQ(ParticleEffectCount(), 3);
    const ParticleEffect* b = FindParticleEffect(a + 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->lifeTime, 5.0);
    EXPECT_EQ(b->emissionTime, 2.0);
    EXPECT_EQ(b->direction, Vector3(0, 0, 1));
    EXPECT_EQ(b->Texture()->name, "data\\bitmap\\fx\\smoke");

    // A function that returns nothing counts as nil in an expression, so "action or query" runs
    // the action and then yields the query. The cases share one effect and depend on their order.
    // An unknown id is no error: it reads as enabled and at the origin.
    ExpectValues({
        {"ParticleIsEnabled(a)", "1"},
        {"StopParticle(a) or ParticleIsEnabled(a)", "nil"},
        {"StartParticle(a, 3) or ParticleIsEnabled(a)", "1"},
        {"ParticleIsEnabled(9999)", "1"},
        {"ParticlePos(a)", "1,0,0"},
        {"SetPartPos(a, 4, 5, 6) or ParticlePos(a)", "4,5,6"},
        {"SetPartPos(a, {x = 7, y = 8, z = 9}) or ParticlePos(a)", "7,8,9"},
        {"ParticlePos(9999)", "0,0,0"},
        {"ParOverCursor(a)", "nil"},
    });
    // The second argument of StartParticle became the emission time.
    EXPECT_EQ(FindParticleEffect(a)->emissionTime, 3.0);
    ASSERT_EQ(Run("SetPartInitSpeedScale(a, 2.5)"), 0) << LastError();
    EXPECT_EQ(FindParticleEffect(a)->System()->speedScale, 2.5f);

    // Removing the unknown id 12345 is silently accepted, so the count drops from 3 to 2, not
    // further.
    ASSERT_EQ(Run("RemovePartEffect(a) RemovePartEffect(12345)"), 0) << LastError();
    EXPECT_EQ(ParticleEffectCount(), 2);
    // Here a + 1 is b. Holding it makes it the one survivor of the removal below, which takes the
    // remaining static effect.
    FindParticleEffect(a + 1)->held = true;
    ASSERT_EQ(Run("RemoveAllStaticParticles()"), 0) << LastError();
    EXPECT_EQ(ParticleEffectCount(), 1) << "a held effect stays";
    ASSERT_EQ(Run("c = CreatePartEffect('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0})"), 0) << LastError();
    // Ids a, a + 1 and a + 2 went to the three effects made above, so c gets a + 3. The refused
    // calls used up no id, and removed ids are not handed out again.
    ExpectValues({{"c - a", "3"}});
}

// A script looping over the listed-effect functions makes effects up to the generators the list
// may hold, then nothing: CreatePartEffect answers 0 and the script runs on.
TEST_F(ScriptParticleTest, ListedEffectsStopAtTheirBound)
{
    // Each effect made from this file takes as many generators as one system may have, so the
    // bound is reached after few effects.
    std::vector<ParticleGeneratorDescription> generators(ParticleSystem::kMaxGenerators,
                                                         ParticleGeneratorDescription::Still(9, 1, 0xFF0000, 255));
    std::string error;
    ASSERT_TRUE(fxgen::WriteParticleSystemFile(generators, "data\\fx\\big.par", dir.str(), &error)) << error;
    // The loop asks for more effects than fit. "first" keeps the first id that was given, for the
    // removal further down.
    ASSERT_EQ(Run("made = 0\n"
                  "for i = 1, 100 do\n"
                  "    local id = CreatePartEffect('data\\\\fx\\\\big.par', {x = i, y = 0, z = 0})\n"
                  "    if id ~= 0 then made = made + 1 first = first or id end\n"
                  "end\n"
                  "last = CreatePartEffect('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0})\n"
                  "AddStaticParticle('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0}, 1)\n"),
              0)
        << LastError();
    // 64 big files fill the 4096 generators; then nothing, until an effect is removed.
    ExpectValues({{"made", "64"}, {"last", "0"}});
    EXPECT_EQ(ParticleEffectCount(), 64);
    // The bound counts generators, not effects: removing one big effect makes room for both small
    // ones, which need 2 generators each, so 64 - 1 + 2 = 65 effects.
    ASSERT_EQ(Run("RemovePartEffect(first)\n"
                  "AddStaticParticle('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0}, 1)\n"
                  "again = CreatePartEffect('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0})\n"),
              0)
        << LastError();
    EXPECT_EQ(ParticleEffectCount(), 65);
    EXPECT_GT(std::stod(Eval("again")), 0.0);
}

TEST_F(ScriptParticleTest, WrongArgumentsNameTheFunctionAndTheArgument)
{
    // A valid system is needed so that the cases with ps get past argument 1 and fail on a later
    // one.
    ASSERT_EQ(Run("ps = CreateParticle('data\\\\fx\\\\two.par')"), 0) << LastError();
    ExpectArgErrors({
        {"CreateParticle()", "CreateParticle", 1},
        {"CreateParticle('data\\\\fx\\\\two.par', 'x')", "CreateParticle", 2},
        {"ParStart(1, 1)", "ParStart", 1},
        {"ParStart(ps)", "ParStart", 2},
        {"ParUpdate(ps)", "ParUpdate", 2},
        {"ParUpdate(ps, {x = 0, y = 0, z = 0}, 5)", "ParUpdate", 3},
        {"ParUpdate(ps, {x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0})", "ParUpdate", 4},
        {"ParFillBuffer({})", "ParFillBuffer", 1},
        {"ParRender()", "ParRender", 1},
        {"ParSetOpacity(ps, 'x')", "ParSetOpacity", 2},
        {"ParEnable(ps)", "ParEnable", 2},
        {"AddStaticParticle('data\\\\fx\\\\two.par', 5, 1)", "AddStaticParticle", 2},
        {"AddStaticParticle('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0})", "AddStaticParticle", 3},
        {"CreatePartEffect({}, {x = 0, y = 0, z = 0})", "CreatePartEffect", 1},
        {"CreatePartEffect('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0}, 1, 't', 'x')", "CreatePartEffect", 5},
        {"CreatePartEffect('data\\\\fx\\\\two.par', {x = 0, y = 0, z = 0}, 1, 't', 1, 5)", "CreatePartEffect", 6},
        {"RemovePartEffect('x')", "RemovePartEffect", 1},
        {"StartParticle()", "StartParticle", 1},
        {"StopParticle('x')", "StopParticle", 1},
        {"ParOverCursor()", "ParOverCursor", 1},
        {"SetPartPos(1, 'x')", "SetPartPos", 2},
        {"SetPartInitSpeedScale(1)", "SetPartInitSpeedScale", 2},
        {"ParticleIsEnabled()", "ParticleIsEnabled", 1},
        {"ParticlePos('x')", "ParticlePos", 1},
    });
    // The failing CreatePartEffect and AddStaticParticle calls had a good file name in most cases,
    // so this shows that they fail before anything is listed.
    EXPECT_EQ(ParticleEffectCount(), 0) << "nothing was made by a failed call";
}

} // namespace
