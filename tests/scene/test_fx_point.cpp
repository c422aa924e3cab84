// FX_POINT: the effect file held in the effect cache, the effect spawned in the current location
// and respawned when it ends, stopped, killed or left to fade (and then removed by the effect
// list), moved with the point, and the keys of location files.
#include <gtest/gtest.h>

#include <map>

#include "SceneTestUtil.h"
#include "core/engine/EffectsPort.h"
#include "core/text/Parcon.h"
#include "scene/FxPoint.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::TestLocation;

namespace {

// An effect subsystem that records what the points do with their effects.
class Effects : public EffectsPort {
public:
    // One record per spawn. Records stay in the list after a kill, so handles given out earlier
    // keep naming the same effect.
    struct Live {
        std::string file;
        Vector3 position;
        bool running = true;
        bool fades = false;
        bool killed = false;
        bool autoRemove = false;
    };
    // The refusal comes before the count is touched, so a refused name gets no entry in
    // references.
    bool AcquireEffect(const char* file) override
    {
        if (std::string(file) == "missing.fx") return false;
        ++references[file];
        return true;
    }
    // There is no floor at zero: a release without a matching acquire leaves -1, which a count
    // check would show.
    void ReleaseEffect(const char* file) override { --references[file]; }
    // The handle is the index plus one: the first effect gets 1, and 0 stays free to mean that a
    // point has no effect.
    EffectHandle SpawnEffect(const char* file, const Vector3& position, const Vector3&, SceneLocation*) override
    {
        live.push_back(Live{file, position});
        live.back().fades = fadeNext;
        return live.size();
    }
    bool IsRunning(EffectHandle e) override { return At(e).running; }
    // True tells the point that the effect is fading out and can be left to the effect list; false
    // makes the point kill it.
    bool Stop(EffectHandle e) override { return At(e).fades; }
    void Kill(EffectHandle e) override { At(e).killed = true; }
    void SetAutoRemove(EffectHandle e, bool on) override { At(e).autoRemove = on; }
    void MoveTo(EffectHandle e, const Vector3& p) override { At(e).position = p; }
    // Handle 0, or one not spawned yet, makes at() throw instead of reading outside the list.
    Live& At(EffectHandle e) { return live.at(e - 1); }

    std::map<std::string, int> references;
    std::vector<Live> live;
    // Copied into each effect when it is spawned, so a change here leaves effects that already
    // exist as they were.
    bool fadeNext = false;
};

// Points are locals of the test bodies, so they are destroyed, and release their files, before
// TearDown takes the port away.
class FxPointTest : public ::testing::Test {
protected:
    void SetUp() override { ports::SetEffectsPort(&effects); }
    void TearDown() override { ports::SetEffectsPort(nullptr); }
    Effects effects;
    TestLocation location;
};

} // namespace

TEST_F(FxPointTest, TheFileIsHeldAndAMissingOneChangesNothing)
{
    {
        // The inner block ends the point's life before the last check.
        FX_POINT point;
        EXPECT_TRUE(point.SetEffectFile("smoke.fx"));
        // Both refusals leave the earlier file in place with its single reference.
        EXPECT_FALSE(point.SetEffectFile("missing.fx"));
        EXPECT_FALSE(point.SetEffectFile(nullptr));
        EXPECT_STREQ(point.EffectFile(), "smoke.fx");
        EXPECT_EQ(effects.references["smoke.fx"], 1);
        EXPECT_TRUE(point.SetEffectFile("fire.fx"));
        EXPECT_EQ(effects.references["smoke.fx"], 0);
    }
    EXPECT_EQ(effects.references["fire.fx"], 0); // released with the point
}

TEST_F(FxPointTest, AnEnabledPointRespawnsItsEffectAfterItEnds)
{
    FX_POINT point;
    point.SetEffectFile("smoke.fx");
    point.UpdateFrame();
    ASSERT_EQ(effects.live.size(), 1u);
    EXPECT_EQ(point.LiveEffect(), 1u);
    effects.At(1).running = false; // a one-shot effect has finished
    // This update only kills the ended effect and drops its handle. The replacement comes with the
    // next one, so the list grows to 2 there.
    point.UpdateFrame();
    EXPECT_TRUE(effects.At(1).killed);
    EXPECT_EQ(point.LiveEffect(), 0u);
    point.UpdateFrame();
    EXPECT_EQ(effects.live.size(), 2u);
}

TEST_F(FxPointTest, WithoutACurrentLocationNothingIsSpawned)
{
    ports::SetGameFlowPort(nullptr);
    FX_POINT point;
    point.SetEffectFile("smoke.fx");
    point.UpdateFrame();
    EXPECT_TRUE(effects.live.empty());
}

TEST_F(FxPointTest, StoppingKillsOrLeavesAFadingEffectToTheList)
{
    FX_POINT point;
    point.SetEffectFile("smoke.fx");
    point.StartEffect();
    point.SetEnabled(0);
    EXPECT_TRUE(effects.At(1).killed);
    // Has to be set before the point is enabled again, because SetEnabled(1) spawns at once,
    // without waiting for UpdateFrame.
    effects.fadeNext = true;
    point.SetEnabled(1);
    ASSERT_EQ(effects.live.size(), 2u);
    point.ResetRuntime();
    EXPECT_FALSE(effects.At(2).killed);
    EXPECT_TRUE(effects.At(2).autoRemove); // deleted by the list once it has faded
    EXPECT_EQ(point.LiveEffect(), 0u);
    // Disabled, a finished effect that is still referenced is killed.
    point.StartEffect();
    // Writing the field directly goes round SetEnabled, so effect 3 is not stopped and the point
    // still refers to it.
    point.enabled = false;
    effects.At(3).running = false;
    point.UpdateFrame();
    // Effect 3 was spawned with fades set and is killed all the same: once it has ended there is
    // nothing left to fade.
    EXPECT_TRUE(effects.At(3).killed);
    EXPECT_EQ(effects.live.size(), 3u);
}

TEST_F(FxPointTest, KeysAreWrittenAndReadAndCopiesTakeTheFile)
{
    FX_POINT point;
    point.SetEffectFile("smoke.fx");
    point.enabled = false;
    VectorStream file;
    point.WriteProperties(file);
    EXPECT_EQ(file.bytes, "  (id 0)\r\n  (fxFileName \"smoke.fx\")\r\n  (enabled 0)\r\n");
    FX_POINT read;
    Parcon parser;
    // The written keys carry no enclosing block, so one is put round them; it is then found at
    // index 1 of the root.
    const std::string text = "(devObj FX_POINT " + file.bytes + ")";
    parser.ParseMemory(text.data(), text.size(), "block");
    read.ReadProperties(*parser.Root()->At(1));
    EXPECT_STREQ(read.EffectFile(), "smoke.fx");
    EXPECT_FALSE(read.enabled);
    // Each point holds a reference of its own: one for the writer, one for the reader, and the
    // clone below makes three.
    EXPECT_EQ(effects.references["smoke.fx"], 2);
    const std::unique_ptr<BASE_OBJECT> copy = point.Clone();
    EXPECT_STREQ(static_cast<FX_POINT&>(*copy).EffectFile(), "smoke.fx");
    EXPECT_EQ(effects.references["smoke.fx"], 3);
}
