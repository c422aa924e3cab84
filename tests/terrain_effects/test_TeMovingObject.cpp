// The moving base: its steps along two, three and one points, the point lists it builds from the
// developer points (and the ranges and names it refuses), its light and its copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "fx/DynamicLight.h"
#include "location/Location.h"
#include "terrain_effects/TeMovingObject.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Keeps a location beside the movers, because each mover holds a raw pointer to it and must be
// gone before the fixture is.
class MovingTest : public tetest::TerrainEffectFixture {
protected:
    // Loads a mover from a definition written on the spot. The owner is set before Load, so a
    // points row is read with a location already in place. A failed load is reported but the mover
    // is still returned, since a function with a return value cannot use ASSERT.
    std::unique_ptr<TeMovingObject> Mover(const std::vector<DefinitionRow>& rows)
    {
        Write("move.def", GenerateDefinitionText(rows));
        auto mover = std::make_unique<TeMovingObject>();
        mover->owner = &loc;
        EXPECT_TRUE(mover->Load("move.def"));
        return mover;
    }
    Location loc;
};

TEST_F(MovingTest, StepsAlongTheirPoints)
{
    // Traced for three points: step 1 arrives at 0 and does not move, step 2 goes to 3. Step 3 is
    // 3 away from 6, which counts as arrived, so it stays at 3 and only the target changes. With
    // two points that arriving step puts the object back at 0 instead. With one point at 5 it
    // stops at 3, as the 2 left are less than a step.
    struct Row {
        const char* name;
        std::vector<Vector3> points;
        std::vector<Vector3> positions; // after each step
    };
    // Speed 3: a step that arrives (within one step of the point) does not move.
    const Row rows[] = {
        {"three points travel on from the last to the first",
         {{0, 0, 0}, {6, 0, 0}, {12, 0, 0}},
         {{0, 0, 0}, {3, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}, {9, 0, 0}, {6, 0, 0}}},
        {"two points jump back to the first", {{0, 0, 0}, {6, 0, 0}}, {{0, 0, 0}, {3, 0, 0}, {0, 0, 0}, {3, 0, 0}}},
        {"one point: the object stays", {{5, 0, 0}}, {{3, 0, 0}, {3, 0, 0}, {3, 0, 0}}},
    };
    for (const Row& row : rows) {
        auto mover = Mover({{"moving", {"1"}}, {"movingSpeed", {"3"}}});
        mover->SetPoints(row.points);
        for (std::size_t i = 0; i < row.positions.size(); ++i) {
            mover->MoveStep();
            const Vector3 p = mover->GetPosition(), e = row.positions[i];
            EXPECT_NEAR(Vector3::Distance(p, e), 0.0f, 1e-3f)
                << row.name << ", step " << i << ": " << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST_F(MovingTest, RandomSpeedAndModesThatDoNothing)
{
    // Two points and a speed are given so that only the missing moving row can keep the object at
    // the origin.
    auto fixed = Mover({{"randomPoints", {"1"}}, {"movingSpeed", {"4"}}});
    fixed->SetPoints({{5, 0, 0}, {9, 0, 0}});
    fixed->MoveStep();
    EXPECT_EQ(fixed->GetPosition(), Vector3()) << "random points without moving do nothing";
    // The speed is drawn at random on load, so several movers are tried. A draw lies on a whole
    // tenth, from 15 to 25 tenths here, with both ends allowed.
    for (int i = 0; i < 20; ++i) {
        auto drawn = Mover({{"randomSpeed", {"1"}}, {"minSpeed", {"1.5"}}, {"maxSpeed", {"2.5"}}});
        const float tenths = drawn->Speed() * 10.0f;
        EXPECT_NEAR(tenths, std::round(tenths), 1e-3f);
        EXPECT_GE(drawn->Speed(), 1.5f - 1e-5f);
        EXPECT_LE(drawn->Speed(), 2.5f + 1e-5f);
    }
    // A minimum above the maximum leaves no range to draw from, and the speed ends at 0.
    auto backwards = Mover({{"randomSpeed", {"1"}}, {"minSpeed", {"2"}}, {"maxSpeed", {"1"}}});
    EXPECT_EQ(backwards->Speed(), 0.0f);
    // Rows are taken in order, so the later disable row wins.
    auto enabled = Mover({{"disable", {"1"}}, {"disable", {"0"}}});
    EXPECT_TRUE(enabled->Enabled());
}

TEST_F(MovingTest, PointListsComeFromTheDeveloperPoints)
{
    struct Row {
        std::vector<std::string> points; // prefix first last
        std::size_t count;
    };
    const std::string longPrefix(30, 'p');
    // Both ends count, so 1 to 4 gives four points. A first or last of 0, a last before the first,
    // a last of 2000 and a 30-character prefix each give an empty list, while Load still succeeds.
    // A prefix of 29 characters is accepted.
    const Row rows[] = {
        {{"lamp", "1", "4"}, 4},
        {{"lamp", "0", "4"}, 0},
        {{"lamp", "1", "0"}, 0},
        {{"lamp", "5", "2"}, 0},
        {{"lamp", "1", "2000"}, 0},
        {{longPrefix, "1", "2"}, 0},
        {{std::string(29, 'p'), "1", "9"}, 9},
    };
    for (const Row& row : rows) {
        auto mover = Mover({{"points", row.points}});
        EXPECT_EQ(mover->Points().size(), row.count) << row.points[0] << " " << row.points[1] << " " << row.points[2];
    }
}

TEST_F(MovingTest, ASecondLightReplacesTheFirstAndCopiesTakeTheirOwn)
{
    auto lit = Mover({{"light", {}}, {"moving", {"1"}}});
    Write("two.def", "(light (range 10))\n(light (range 20))\n");
    TeMovingObject twice;
    twice.owner = &loc;
    ASSERT_TRUE(twice.Load("two.def"));
    ASSERT_NE(twice.Light(), nullptr);
    EXPECT_FLOAT_EQ(twice.Light()->Record().dvRange, 20.0f);

    // Points set by hand, not by the definition, show that the copy takes the current list.
    twice.SetPoints({{1, 0, 0}, {2, 0, 0}});
    std::unique_ptr<SceneObject> copy = twice.Duplicate();
    auto& moved = static_cast<TeMovingObject&>(*copy);
    ASSERT_NE(moved.Light(), nullptr);
    EXPECT_NE(moved.Light(), twice.Light());
    EXPECT_EQ(moved.Points().size(), 2u);
    EXPECT_EQ(copy->GetCreateArgument(), "") << "a plain moving object keeps no record";
}

} // namespace
