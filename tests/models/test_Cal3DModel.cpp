// Model instances of the generated arm: the model matrix (quarter turn, scales, pivot, degenerate
// directions), animation starts by name and by group, time limits and blend, the slot mixer's
// pose driving the skinned vertices, events once per loop (also for zero-length animations),
// jumps of the slot time, frame boxes, and bones.
#include <gtest/gtest.h>

#include <cmath>

#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>

#include "ModelTestUtil.h"
#include "core/engine/EffectsPort.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/SlotMixer.h"

using modeltest::ArmDir;
using modeltest::kArm;

namespace {

void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class ModelInstanceTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        model.reset();
        cache.Clear();
        textureRegistry.Clear();
    }
    Cal3DModel& Make(const std::string& raiseExtra = "", const std::string& extra = "",
                     const modeltest::ArmOptions& options = {})
    {
        dir = std::make_unique<ArmDir>(options, raiseExtra, extra);
        model = cache.CreateModel(kArm);
        EXPECT_NE(model, nullptr);
        return *model;
    }
    // The events due now, as their times.
    std::vector<float> DueEvents(std::uint32_t key = 0)
    {
        std::vector<float> times;
        int eventPosition = 0, slotPosition = 0;
        while (const AnimEvent* e = model->NextAnimEvent(eventPosition, slotPosition, key)) {
            times.push_back(e->time);
            if (times.size() > 100) break;
        }
        return times;
    }

    Cal3DModelCache cache;
    std::unique_ptr<ArmDir> dir;
    std::unique_ptr<Cal3DModel> model;
};

TEST_F(ModelInstanceTest, ModelMatrixAppliesBaseThenOrientation)
{
    Cal3DModel& m = Make("", "(rotate90 1) (scale 2) (pivot 1 2 3)");
    m.SetScale(Vector3(1, 3, 1));
    // Base: quarter turn, rows scaled by 2 x the instance's scale; pivot by the instance's only.
    ExpectVector(m.GetModelMatrix().Apply(Vector3(0, 0, 1)), Vector3(1, 2 * 3 + 6, 3));
    m.SetScale(Vector3(1, 1, 1));
    m.SetPosition(Vector3(10, 0, 0));
    m.SetDirection(Vector3(1, 0, 0));
    // Model y went to -z (times 2), and model z goes along the direction.
    ExpectVector(m.GetModelMatrix().ApplyRotation(Vector3(0, 1, 0)), Vector3(-2, 0, 0));
    ExpectVector(m.GetModelMatrix().t, Vector3(10 + 3, 2, -1));
    // Directions without a usable frame still give a finite matrix.
    for (const Vector3& d : {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, -5, 0), Vector3(NAN, 0, 0)}) {
        m.SetDirection(d);
        const Matrix43& w = m.GetModelMatrix();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(w.R.m[r][c]));
        }
    }
}

// A model that only moves keeps its rotation: the matrix must be the one a full rebuild gives,
// to the bit, whatever the base (quarter turn, scales, pivot) and the orientation.
TEST_F(ModelInstanceTest, MovingAloneGivesTheMatrixOfAFullRebuild)
{
    struct Case {
        const char* extra;
        Vector3 scale, direction, up;
    };
    const Case cases[] = {
        {"", Vector3(1, 1, 1), Vector3(0, 0, 1), Vector3(0, 1, 0)},
        {"(rotate90 1) (scale 2) (pivot 1 2 3)", Vector3(1, 3, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {"(scale 0.5) (pivot -4 0.25 7)", Vector3(2, 2, 2), Vector3(0.3f, 0.2f, -0.9f), Vector3(0.1f, 1, 0)},
        {"(pivot 5 5 5)", Vector3(1, 1, 1), Vector3(0, 1, 0), Vector3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Cal3DModel& m = Make("", c.extra);
        m.SetScale(c.scale);
        m.SetDirection(c.direction);
        m.SetUp(c.up);
        (void)m.GetModelMatrix();
        for (const Vector3& p : {Vector3(10, 0, 0), Vector3(-3.5f, 2.25f, 1e4f), Vector3(0.1f, 0.2f, 0.3f)}) {
            m.SetPosition(p);
            const Matrix43 moved = m.GetModelMatrix();
            m.InvalidateMatrix();
            const Matrix43& rebuilt = m.GetModelMatrix();
            for (int r = 0; r < 3; ++r) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(moved.R.m[r][k], rebuilt.R.m[r][k]);
                EXPECT_EQ(moved.t[r], rebuilt.t[r]);
            }
        }
        // A turn after a move is not lost to the kept rotation.
        const Matrix43 before = m.GetModelMatrix();
        m.SetDirection(Vector3(-0.6f, 0.3f, 0.74f));
        m.SetPosition(Vector3(1, 1, 1));
        const Matrix43 turned = m.GetModelMatrix();
        m.InvalidateMatrix();
        const Matrix43& rebuilt = m.GetModelMatrix();
        bool changed = false;
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(turned.R.m[r][k], rebuilt.R.m[r][k]);
                changed = changed || turned.R.m[r][k] != before.R.m[r][k];
            }
        EXPECT_TRUE(changed);
        TearDown();
        dir.reset();
    }
}

TEST_F(ModelInstanceTest, RaiseTurnsTheSecondBoxAndLeavesTheFirst)
{
    Cal3DModel& m = Make();
    int count = 0;
    const CacheVertex* rest = m.GetSubmeshVertices(0, 0, count, nullptr, nullptr);
    ASSERT_EQ(count, 16);
    const std::vector<CacheVertex> before(rest, rest + count);
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    EXPECT_TRUE(m.Update(0.25f));
    EXPECT_TRUE(m.Dirty());
    ASSERT_TRUE(m.UpdateVertexCache());
    const CacheVertex* posed = m.GetSubmeshVertices(0, 0, count, nullptr, nullptr);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(posed[i].x, before[static_cast<std::size_t>(i)].x);
        EXPECT_FLOAT_EQ(posed[i].y, before[static_cast<std::size_t>(i)].y);
    }
    // The far end of box 1 (x 40 at rest) turns a quarter about arm_1 at x 20.
    EXPECT_NEAR(posed[9].x, 20.0f + 5.0f * (posed[9].x > 20.0f ? 1.0f : -1.0f), 1e-3f);
    EXPECT_NEAR(std::fabs(posed[9].y), 20.0f, 1e-3f);
    Vector3 position, direction;
    m.GetBoneWorld(m.FindBone("arm_1"), position, direction);
    ExpectVector(position, Vector3(20, 0, 0));
    EXPECT_NEAR(std::fabs(direction.y), 1.0f, 1e-4f);
}

TEST_F(ModelInstanceTest, StartsCutTheBlendAndTakeAMillisecondOffTheLimit)
{
    Cal3DModel& m = Make("", "(animationGroup \"any\" \"raise\" \"1\")");
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 5.0f, 1.0f, 2.0f));
    EXPECT_FLOAT_EQ(m.Slot().timeLimit, 0.999f);
    EXPECT_FLOAT_EQ(m.Slot().speed, 2.0f);
    EXPECT_STREQ(m.Slot().animationName, "raise");
    EXPECT_TRUE(m.IsAnimating(0));
    // The limit passes: the slot ends.
    m.Update(0.6f);
    EXPECT_FALSE(m.IsAnimating(0));
    // A group of one member always plays it; unknown names change nothing.
    ASSERT_TRUE(m.PlayNamedAnimation(0, "any", 0.0f, -1.0f, 1.0f));
    EXPECT_EQ(m.CurrentAnimation(), m.FindAnimationRecord("raise"));
    m.Update(1000.0f);
    EXPECT_TRUE(m.IsAnimating(0));
    EXPECT_FALSE(m.PlayNamedAnimation(0, "none", 0.0f, -1.0f, 1.0f));
    EXPECT_EQ(m.CurrentAnimation(), m.FindAnimationRecord("raise"));
    // Stopping keeps the current animation, but it no longer plays.
    m.StopAnimation(0);
    EXPECT_FALSE(m.IsAnimating(0));
    EXPECT_EQ(m.CurrentAnimation(), m.FindAnimationRecord("raise"));
}

TEST_F(ModelInstanceTest, EventsFireOncePerLoopForTheirKey)
{
    Cal3DModel& m = Make("(step 0) (step 0.5) (step left 0.75)");
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    m.Update(0.0f);
    EXPECT_EQ(DueEvents(), std::vector<float>({0.0f}));
    m.Update(0.6f);
    EXPECT_EQ(DueEvents(), std::vector<float>({0.5f}));
    m.Update(0.2f);
    EXPECT_EQ(DueEvents(), std::vector<float>{});
    EXPECT_EQ(DueEvents(PackCode("left")), std::vector<float>({0.75f}));
    // Two whole loops later: each event once per loop missed.
    m.Update(2.0f);
    EXPECT_EQ(DueEvents(), std::vector<float>({0.0f, 0.0f, 0.5f, 0.5f}));
    // A pause of a hundred loops replays the current one and the sixteen before it.
    m.Update(100.0f);
    EXPECT_EQ(DueEvents().size(), 34u);
    // A restart fires everything again from the start.
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    m.Update(0.0f);
    EXPECT_EQ(DueEvents(), std::vector<float>({0.0f}));
}

TEST_F(ModelInstanceTest, AJumpOfTheTimeCountsEventsAlreadyPassedInThisLoop)
{
    Cal3DModel& m = Make("(step 0.25) (step 0.75)");
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    ASSERT_TRUE(m.SetAnimTime(0, 2.5f));
    EXPECT_EQ(m.EventCounters(), std::vector<int>({3, 2}));
    EXPECT_EQ(DueEvents(), std::vector<float>{});
    m.Update(0.3f);
    EXPECT_EQ(DueEvents(), std::vector<float>({0.75f}));
}

TEST_F(ModelInstanceTest, AZeroLengthAnimationFiresItsEventsOnceAndEnds)
{
    // Cal3D's binary loader refuses a zero length; the text files can give one.
    Cal3DModel& m = Make("(step 0) (die 0)");
    m.FindAnimationRecord("raise")->coreAnimation->setDuration(0.0f);
    ASSERT_TRUE(m.PlayNamedAnimation(0, "raise", 0.5f, -1.0f, 1.0f));
    m.Update(0.1f);
    EXPECT_EQ(DueEvents().size(), 2u);
    m.Update(5.0f);
    EXPECT_TRUE(DueEvents().empty());
    EXPECT_TRUE(m.SetAnimTime(0, 3.0f));
    EXPECT_EQ(m.EventCounters(), std::vector<int>({1, 1}));
}

TEST_F(ModelInstanceTest, TheBoxFollowsTheNearestFrameTiesGoingDown)
{
    Cal3DModel& m = Make();
    model.reset();
    dir->Write("data\\models\\arm\\raise.box",
               modeltest::BoxFile(
                   3, {{Vector3(), Vector3(0, 0, 0)}, {Vector3(), Vector3(1, 1, 1)}, {Vector3(), Vector3(2, 2, 2)}}));
    cache.Clear();
    model = cache.CreateModel(kArm);
    ASSERT_NE(model, nullptr);
    (void)m;
    ASSERT_TRUE(model->PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    struct Case {
        float time;
        float max;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.26f, 1.0f}, {0.5f, 1.0f}, {0.75f, 1.0f}, {1.0f, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        ASSERT_TRUE(model->SetAnimTime(0, c.time));
        EXPECT_FLOAT_EQ(model->Box().max.x, c.max);
    }
    // Back to earlier times, and the same time asked again: each time has its own box.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        SCOPED_TRACE(it->time);
        ASSERT_TRUE(model->SetAnimTime(0, it->time));
        model->SyncBox();
        EXPECT_FLOAT_EQ(model->Box().max.x, it->max);
    }
}

TEST_F(ModelInstanceTest, ThePlacedBoxIsTakenAgainOnlyAfterTheMixerChanged)
{
    Make();
    model.reset();
    dir->Write("data\\models\\arm\\raise.box",
               modeltest::BoxFile(
                   3, {{Vector3(), Vector3(0, 0, 0)}, {Vector3(), Vector3(1, 1, 1)}, {Vector3(), Vector3(2, 2, 2)}}));
    cache.Clear();
    model = cache.CreateModel(kArm);
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(model->PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    const FrameBox marked{Vector3(), Vector3(5, 5, 5)};
    // Each step changes the mixer (or not), then the box is synced twice as a model placed on two
    // frames would be; a box set by hand in between stays while the mixer does not change.
    struct Step {
        const char* what;
        float update;  // seconds to advance, or -1 for none
        float setTime; // slot time to set, or -1 for none
        bool stop;     // stop slot 0
        bool mark;     // set the marked box before the syncs
        float max;     // the box's max.x after the syncs
    };
    const Step steps[] = {
        {"advanced to 0.3", 0.3f, -1.0f, false, false, 1.0f},
        {"no change, marked", -1.0f, -1.0f, false, true, 5.0f},
        {"advanced to 0.8", 0.5f, -1.0f, false, false, 2.0f},
        {"time set to 0.1", -1.0f, 0.1f, false, false, 0.0f},
        {"no change again, marked", -1.0f, -1.0f, false, true, 5.0f},
        {"stopped, marked", -1.0f, -1.0f, true, true, 5.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.update >= 0.0f) model->Update(step.update);
        if (step.setTime >= 0.0f) {
            ASSERT_TRUE(model->SetAnimTime(0, step.setTime));
        }
        if (step.stop) model->StopAnimation(0);
        if (step.mark) model->SetBox(marked);
        model->SyncBox();
        model->SyncBox();
        EXPECT_FLOAT_EQ(model->Box().max.x, step.max);
    }
    // A new start takes the box from its frames again.
    ASSERT_TRUE(model->PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
    model->SyncBox();
    EXPECT_FLOAT_EQ(model->Box().max.x, 0.0f);
}

TEST_F(ModelInstanceTest, BonesAreFoundByNameAndChain)
{
    Cal3DModel& m = Make();
    EXPECT_NE(m.FindBone("arm_0"), nullptr);
    EXPECT_EQ(m.FindBone("ARM_0"), nullptr);
    std::vector<BoneStem> stems;
    ASSERT_TRUE(m.FindBones(stems));
    ASSERT_EQ(stems.size(), 1u);
    EXPECT_EQ(stems[0].stem, "arm");
    EXPECT_EQ(stems[0].count, 2);
    EXPECT_TRUE(m.CheckBoneRotations());
    // Hung by its arm_0 on the host's arm_1, the own arm_1 lands 20 further along the host's.
    Matrix43 attach;
    Cal3DModel::GetAttachTransform(attach, m.FindBone("arm_1"), m.FindBone("arm_0"));
    Vector3 position, direction;
    m.GetAttachedBoneWorld(m.FindBone("arm_1"), m.FindBone("arm_0"), m.FindBone("arm_1"), position, direction);
    ExpectVector(position, Vector3(40, 0, 0));
}

} // namespace
