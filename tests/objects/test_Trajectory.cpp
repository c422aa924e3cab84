// Flight trajectories: the ballistic parabola through its target, the vertical throw's apex and
// landing, the straight flight's arrival, the angle chooser, and the flights that are refused or
// arrive at once instead of dividing by zero or flying for ever.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/Trajectory.h"

namespace {

// Compares each coordinate separately, so a failure names the axis. A tolerance of 0 demands exact
// equality.
void ExpectPoint(const Vector3& got, const Vector3& want, float tol)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

} // namespace

TEST(Trajectory, BallisticPassesThroughItsTargetAndFliesOn)
{
    BallisticTrajectory b;
    // At 45 degrees, level range is speed squared over gravity, so reaching 100 under gravity 30
    // needs a speed of sqrt(30 * 100), about 54.8.
    ASSERT_TRUE(b.Setup(Vector3(0, 0, 0), Vector3(100, 0, 0), 45.0f, 30.0f));
    EXPECT_EQ(b.kind, 1);
    EXPECT_NEAR(b.launchSpeed, std::sqrt(3000.0f), 1e-3f);
    // Distance over horizontal speed: 100 / (54.8 * 0.707) is about 2.58 s.
    const float arrival = 100.0f / (std::sqrt(3000.0f) * std::cos(45.0f * 3.14159265f / 180.0f));
    // Frames that leave the setup's tiny first step plus whole frames up to the arrival time.
    const int frames = 100;
    const float dt = (arrival - b.elapsed) / frames;
    for (int i = 0; i < frames; ++i) EXPECT_EQ(b.Advance(dt), 1);
    ExpectPoint(b.current, Vector3(100, 0, 0), 2e-2f);
    EXPECT_EQ(b.Advance(0.1f), 1);
    // Passing the target does not end the flight: Advance goes on answering 1 while the point
    // sinks below the launch height.
    EXPECT_LT(b.current.y, 0.0f);
    EXPECT_GT(b.delta.x, 0.0f);
}

TEST(Trajectory, RefusedSetups)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // For the first case, a 45 degree line is only 10 high at x = 10 and gravity bends the path
    // below it, so a target at height 50 cannot be reached.
    struct Case {
        const char* what;
        Vector3 target;
        float angle, gravity;
    } ballistic[] = {
        {"target too steep for the angle", Vector3(10, 50, 0), 45.0f, 30.0f},
        {"straight above", Vector3(0, 50, 0), 45.0f, 30.0f},
        {"straight below", Vector3(0, -50, 0), 45.0f, 30.0f},
        {"same point", Vector3(0, 0, 0), 45.0f, 30.0f},
        {"launched at 90 degrees", Vector3(100, 0, 0), 90.0f, 30.0f},
        {"no gravity", Vector3(100, 0, 0), 45.0f, 0.0f},
        {"gravity upward", Vector3(100, 0, 0), 45.0f, -30.0f},
        {"angle not a number", Vector3(100, 0, 0), nan, 30.0f},
    };
    for (const Case& c : ballistic) {
        BallisticTrajectory b;
        EXPECT_FALSE(b.Setup(Vector3(0, 0, 0), c.target, c.angle, c.gravity)) << c.what;
    }
    struct Throw {
        float apex, gravity;
    } throws[] = {{0.0f, 30.0f}, {-5.0f, 30.0f}, {10.0f, 0.0f}, {10.0f, -30.0f}, {nan, 30.0f}};
    for (const Throw& t : throws) {
        VerticalThrowTrajectory v;
        EXPECT_FALSE(v.Setup(Vector3(), t.apex, 0.0f, t.gravity)) << t.apex << " " << t.gravity;
    }
    // Zero speed is refused here because there is a distance to cover; a flight to its own start
    // accepts it.
    for (float speed : {0.0f, -10.0f, nan}) {
        LinearTrajectory l;
        EXPECT_FALSE(l.Setup(Vector3(), Vector3(10, 0, 0), speed, 300.0f)) << speed;
    }
}

TEST(Trajectory, VerticalThrowPeaksAndLands)
{
    // An offset of 0 lands back at the launch height. An offset of 20 is above the apex of 10, so
    // the throw arrives as soon as it has passed the apex.
    struct Case {
        float landingOffset;
        bool arrivesRightAfterApex;
    } cases[] = {{0.0f, false}, {20.0f, true}};
    for (const Case& c : cases) {
        VerticalThrowTrajectory v;
        ASSERT_TRUE(v.Setup(Vector3(5, 2, 7), 10.0f, c.landingOffset, 30.0f));
        EXPECT_FALSE(v.orient);
        const float dt = 1.0f / 64.0f;
        int result = 1, steps = 0;
        float highest = 0.0f;
        bool sawApex = false;
        int stepsAfterApex = 0;
        // The limit of 1000 steps, about 15.6 s of flight, ends the loop even if the throw never
        // reports its arrival.
        while (result == 1 && steps < 1000) {
            result = v.Advance(dt);
            ++steps;
            highest = std::max(highest, v.current.y - 2.0f);
            if (sawApex) ++stepsAfterApex;
            // Updated after the counter above, so the step that passes the apex is not counted
            // itself. A count of 0 means the throw arrived on that very step.
            sawApex = sawApex || v.pastApex;
            EXPECT_EQ(v.current.x, 5.0f);
            EXPECT_EQ(v.current.z, 7.0f);
        }
        EXPECT_EQ(result, 2) << c.landingOffset;
        EXPECT_NEAR(highest, 10.0f, 0.01f);
        if (c.arrivesRightAfterApex) {
            EXPECT_EQ(stepsAfterApex, 0);
            EXPECT_GT(v.current.y - 2.0f, 9.0f);
        } else {
            EXPECT_LE(v.current.y, 2.0f);
            EXPECT_GT(v.current.y, 2.0f - 30.0f * 1.2f * dt); // the first step at or below the start
            // About 1.15 s, which is the flight time for height = v*t - 30*t*t with an apex of 10.
            // The gravity term has no factor of one half here, unlike the ballistic case.
            EXPECT_NEAR(v.elapsed, 2.0f * std::sqrt(10.0f / 30.0f), dt);
        }
    }
}

TEST(Trajectory, LinearArrivesAndGoesOn)
{
    LinearTrajectory l;
    // The offsets 300 and 400 make a distance of 500, so speed 100 takes 5 s and delta is the
    // velocity per second, (60, 0, 80).
    ASSERT_TRUE(l.Setup(Vector3(0, 0, 0), Vector3(300, 0, 400), 100.0f, 300.0f));
    EXPECT_FLOAT_EQ(l.flightTime, 5.0f);
    ExpectPoint(l.delta, Vector3(60, 0, 80), 1e-4f);
    // Nineteen quarter seconds make 4.75 s, still in flight; the twentieth reaches exactly 5.0 s
    // and arrives.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(l.Advance(0.25f), 1);
    EXPECT_EQ(l.Advance(0.25f), 2);
    ExpectPoint(l.current, Vector3(300, 0, 400), 1e-3f);
    EXPECT_EQ(l.Advance(0.25f), 2);
    EXPECT_GT(l.current.x, 300.0f);

    // To its own start: no direction, and it arrives at the first step without moving.
    LinearTrajectory here;
    ASSERT_TRUE(here.Setup(Vector3(1, 2, 3), Vector3(1, 2, 3), 0.0f, 300.0f));
    EXPECT_EQ(here.Advance(0.1f), 2);
    ExpectPoint(here.current, Vector3(1, 2, 3), 0.0f);
}

TEST(Trajectory, StepsOfNoTimeChangeNothing)
{
    LinearTrajectory l;
    ASSERT_TRUE(l.Setup(Vector3(), Vector3(10, 0, 0), 1.0f, 300.0f));
    l.Advance(1.0f);
    // Taken after one real step. A step of zero, negative or NaN time must answer 0 and leave both
    // the elapsed time and this position alone.
    const Vector3 previous = l.previous;
    for (float dt : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_EQ(l.Advance(dt), 0) << dt;
        EXPECT_EQ(l.elapsed, 1.0f);
        EXPECT_EQ(l.previous.x, previous.x);
    }
    // The base class has no path of its own: it keeps kind 0 and reports a flight still under way.
    Trajectory base;
    EXPECT_EQ(base.Advance(1.0f), 1);
    EXPECT_EQ(base.kind, 0);
}

TEST(Trajectory, BallisticAngleChoice)
{
    // For a level target the angle is the larger of 18 and the limited base plus 5: 100 counts as
    // 80 and gives 85, while -5 counts as 0.01 and gives 18. The target at (100, 100) lies 45
    // degrees up, and a fifth of the 45 left to vertical is added, which makes 54.
    struct Case {
        Vector3 target;
        float base, angle;
    } cases[] = {
        {Vector3(100, -20, 0), 30.0f, 30.0f}, // below: the base
        {Vector3(100, 0, 0), 30.0f, 35.0f},   // level: 18 or base + 5
        {Vector3(100, 0, 0), 100.0f, 85.0f},  // base counts as 80
        {Vector3(100, 0, 0), -5.0f, 18.0f},   // base counts as 0.01
        {Vector3(100, 100, 0), 10.0f, 45.0f + 0.2f * 45.0f},
        {Vector3(0, 50, 0), 30.0f, 90.0f}, // straight above
        {Vector3(0, -50, 0), 30.0f, 30.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ChooseBallisticAngle(Vector3(), c.target, c.base), c.angle, 1e-3f)
            << c.target.x << " " << c.target.y << " " << c.base;
}
