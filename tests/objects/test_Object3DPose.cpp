// The arithmetic of an object's placement, fades, box and passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/Object3DPose.h"

using namespace object3d;

namespace {

// The tolerance applies to x, y and z separately, not to the distance between the points.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// An upright box 1 wide and deep, moved along x.
void UnitBoxAt(float x, Vector3 corners[8], float height = 1.0f)
{
    Matrix43 m;
    m.SetIdentity();
    m.t = Vector3(x, 0.0f, 0.0f);
    BoxCorners(Vector3(0, 0, 0), Vector3(1, height, 1), m, corners);
}

} // namespace

TEST(Object3DPose, HeadingDropsHeightAndKeepsThePreviousOneForVerticalOrZero)
{
    // Dropping y turns (3, 4, 0) into (3, 0, 0), which normalises to (1, 0, 0). The fallback
    // heading has unit length and differs from both computed results, so a case that returns it
    // can't be mistaken for one that was calculated.
    struct Case {
        Vector3 in;
        Vector3 expected;
    } cases[] = {
        {{3, 4, 0}, {1, 0, 0}},
        {{0, -2, 5}, {0, 0, 1}},
        {{0, 5, 0}, {0.6f, 0, 0.8f}}, // vertical: previous heading
        {{0, 0, 0}, {0.6f, 0, 0.8f}}, // zero: previous heading
        {{std::numeric_limits<float>::infinity(), 0, 0}, {0.6f, 0, 0.8f}},
    };
    for (const auto& c : cases) ExpectNear(HeadingOf(c.in, Vector3(0.6f, 0, 0.8f)), c.expected);
}

TEST(Object3DPose, TiltAddsTheTangentOfTheUpAngle)
{
    // The horizontal part keeps its length and y becomes tan(45°) = 1, so the result is not a unit
    // vector.
    ExpectNear(TiltedDirection(Vector3(1, 0, 0), 45.0f), Vector3(1, 1, 0), 1e-4f);
    ExpectNear(TiltedDirection(Vector3(0, 0, 1), -45.0f), Vector3(0, -1, 1), 1e-4f);
    // The tangent here is about 0.000009, which is within the default tolerance, so the direction
    // counts as level.
    ExpectNear(TiltedDirection(Vector3(0, 0, 1), 0.0005f), Vector3(0, 0, 1));
    // Clamping first brings 90 down to 89 degrees, whose tangent is about 57.3.
    EXPECT_TRUE(std::isfinite(TiltedDirection(Vector3(1, 0, 0), ClampAngleUp(90.0f)).y));
}

TEST(Object3DPose, UpAngleIsClampedAndFollowsTheLookVector)
{
    EXPECT_EQ(ClampAngleUp(120.0f), 89.0f);
    EXPECT_EQ(ClampAngleUp(-200.0f), -89.0f);
    EXPECT_EQ(ClampAngleUp(30.0f), 30.0f);
    // NaN fails every ordered comparison, so plain range checks would let it through; the expected
    // result is level.
    EXPECT_EQ(ClampAngleUp(std::nanf("")), 0.0f);
    EXPECT_EQ(AngleUpAlong(Vector3(0, 5, 0)), 90.0f);
    EXPECT_EQ(AngleUpAlong(Vector3(0, -5, 0)), -90.0f);
    // A zero vector has no direction and gives the same answer as straight up.
    EXPECT_EQ(AngleUpAlong(Vector3(0, 0, 0)), 90.0f);
    EXPECT_NEAR(AngleUpAlong(Vector3(1, 1, 0)), 45.0f, 1e-4f);
    EXPECT_EQ(AngleUpAlong(Vector3(2, 0, 1)), 0.0f);
}

TEST(Object3DPose, AngleZeroLooksAlongXAndNinetyAlongZ)
{
    ExpectNear(DirectionOfAngle(0.0f), Vector3(1, 0, 0));
    ExpectNear(DirectionOfAngle(90.0f), Vector3(0, 0, 1));
    ExpectNear(DirectionOfAngle(180.0f), Vector3(-1, 0, 0));
}

TEST(Object3DPose, AlphaByteRoundsTiesDown)
{
    // Scaling by 255 gives 127.5 for 0.5, and the tie goes down to 127. Values outside 0 to 1
    // saturate, and NaN becomes fully transparent.
    struct Case {
        float alpha;
        int byte;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 127}, {0.6f, 153}, {1.0f, 255}, {1.2f, 255}, {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(AlphaByteOf(c.alpha), c.byte) << c.alpha;
}

TEST(Object3DPose, FadeTakesItsTimePerUnitOfChange)
{
    Fade fade;
    bool now = true;
    // Start returns the whole duration: a change of 1 at 2 seconds per unit takes 2 seconds. The
    // flag reports whether the fade ended at once.
    EXPECT_FLOAT_EQ(fade.Start(1.0f, 0.0f, 2.0f, &now), 2.0f);
    EXPECT_FALSE(now);
    float a = 1.0f;
    for (int i = 0; i < 10; ++i) a = fade.Step(a, 0.1f);
    EXPECT_NEAR(a, 0.5f, 1e-5f);
    EXPECT_TRUE(fade.Running());
    // Ten more steps would reach 2 seconds only up to rounding. The eleventh makes sure the end is
    // passed, and the value must then be exactly the target, without overshoot.
    for (int i = 0; i < 11; ++i) a = fade.Step(a, 0.1f);
    EXPECT_EQ(a, 0.0f);
    EXPECT_FALSE(fade.Running());

    // A change of only 0.0005, a zero time and a negative time all finish inside Start.
    struct Case {
        float value, target, seconds;
    } atOnce[] = {{1.0f, 0.9995f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.5f, 1.0f, -3.0f}};
    for (const auto& c : atOnce) {
        Fade f;
        EXPECT_EQ(f.Start(c.value, c.target, c.seconds, &now), 0.0f);
        EXPECT_TRUE(now);
        EXPECT_FALSE(f.Running());
    }
    Fade negative;
    negative.Start(1.0f, -3.0f, 1.0f, &now);
    EXPECT_EQ(negative.target, 0.0f);
}

TEST(Object3DPose, BoxCornersFollowTheMatrixInFaceOrder)
{
    Matrix43 m;
    m.SetIdentity();
    m.R.m[0][0] = 2.0f; // x scaled by 2
    m.t = Vector3(10, 20, 30);
    Vector3 c[8];
    BoxCorners(Vector3(-1, 0, -1), Vector3(1, 2, 1), m, c);
    // Scaling comes before translation: x is -1 * 2 + 10 = 8. Corners 0 to 3 go round the bottom,
    // and 4 to 7 lie above them in the same order.
    ExpectNear(c[0], Vector3(8, 20, 29));
    ExpectNear(c[1], Vector3(12, 20, 29));
    ExpectNear(c[2], Vector3(12, 20, 31));
    ExpectNear(c[3], Vector3(8, 20, 31));
    ExpectNear(c[4], Vector3(8, 22, 29));
    ExpectNear(c[6], Vector3(12, 22, 31));
    // The fraction runs up the height at the middle of the box, so 0.85 gives y = 20 + 0.85 * 2 =
    // 21.7.
    ExpectNear(BoxPointAt(c, 0.5f), Vector3(10, 21, 30));
    ExpectNear(BoxPointAt(c, 0.85f), Vector3(10, 21.7f, 30));
}

TEST(Object3DPose, PointInsideCountsEveryFaceCrossing)
{
    Vector3 c[8];
    UnitBoxAt(10.0f, c);
    struct Case {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{10.5f, 0.5f, 0.5f}, true},   {{10.5f, 0.99f, 0.5f}, true},
        {{10.5f, -3.0f, 0.5f}, false}, // below: crosses bottom and top
        {{10.5f, 3.0f, 0.5f}, false},  // above: crosses nothing
        {{12.0f, 0.5f, 0.5f}, false},  // beside
    };
    // An odd number of crossings on the way up means inside.
    for (const auto& k : cases) EXPECT_EQ(IsPointInsideBox(k.p, c), k.inside) << k.p.x << " " << k.p.y;
    // The diagonal between the two triangles of the top face is not a gap.
    EXPECT_TRUE(IsPointInsideBox(Vector3(10.25f, 0.5f, 0.25f), c));
    // Both points have equal x and z offsets, so they lie under the shared edge. The top must
    // count exactly once there, since zero or two crossings would read as outside.
    EXPECT_TRUE(IsPointInsideBox(Vector3(10.75f, 0.5f, 0.75f), c));
    EXPECT_EQ(CountBoxFaceCrossings(Vector3(10.5f, -3, 0.5f), Vector3(10.5f, 3, 0.5f), c), 2);
    // A flat box has no inside.
    Vector3 flat[8];
    UnitBoxAt(0.0f, flat, 0.0f);
    EXPECT_FALSE(IsPointInsideBox(Vector3(0.5f, 0.0f, 0.5f), flat));
}

TEST(Object3DPose, CylinderOfAFlatBoxKeepsTheVerticalAxis)
{
    Vector3 c[8];
    UnitBoxAt(0.0f, c, 4.0f);
    BoxCylinder cyl = CylinderOfBox(c);
    ExpectNear(cyl.centre, Vector3(0.5f, 2.0f, 0.5f));
    ExpectNear(cyl.axis, Vector3(0, 1, 0));
    EXPECT_NEAR(cyl.height, 4.0f, 1e-5f);
    // The radius reaches the corners of the 1 by 1 base, half its diagonal.
    EXPECT_NEAR(cyl.radius, std::sqrt(0.5f), 1e-5f);

    Vector3 flat[8];
    UnitBoxAt(0.0f, flat, 0.0f);
    cyl = CylinderOfBox(flat);
    // With no height there is no bottom-to-top vector to normalise, so the axis must fall back to
    // straight up.
    ExpectNear(cyl.axis, Vector3(0, 1, 0));
    EXPECT_EQ(cyl.height, 0.0f);
    EXPECT_TRUE(std::isfinite(cyl.radius));
}

TEST(Object3DPose, ShadowAlphaScalesAndNeverWraps)
{
    // Only the top byte is scaled: 0x4F is 79, half is 39.5, and that truncates to 39, or 0x27.
    struct Case {
        float alpha;
        std::uint32_t colour;
    } cases[] = {
        {0.5f, 0x27000000u}, {1.0f, 0x4F000000u}, {3.0f, 0x4F000000u}, {-1.0f, 0x00000000u}, {0.0f, 0x00000000u}};
    for (const auto& c : cases) EXPECT_EQ(ShadowColour(0x4F000000u, c.alpha), c.colour) << c.alpha;
    // Doubling 0xFF without a limit would overflow the byte. The lower 24 bits stay as they are.
    EXPECT_EQ(ShadowColour(0xFF123456u, 2.0f), 0xFF123456u);
}

TEST(Object3DPose, PassesSplitOpaqueAndTranslucentObjects)
{
    // Pass 0 takes alpha 255 only, while passes 1 and 2 take translucent objects. Pass -1 accepts
    // both kinds, but alpha 0 is still skipped.
    struct Case {
        int alphaByte, pass;
        bool draws;
    } cases[] = {
        {255, 0, true}, {255, 1, false}, {128, 0, false}, {128, 1, true},  {128, 2, true},
        {0, -1, false}, {0, 0, false},   {1, -1, true},   {255, -1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(DrawsInPass(c.alphaByte, c.pass), c.draws) << c.alphaByte << " " << c.pass;
    // Colour 0 means none was set, giving white with the object's alpha. A nonzero colour is used
    // unchanged and ignores the alpha byte.
    EXPECT_EQ(DrawColour(0, 128), 0x80FFFFFFu);
    EXPECT_EQ(DrawColour(0, 255), 0xFFFFFFFFu);
    EXPECT_EQ(DrawColour(0xFF00FF00u, 128), 0xFF00FF00u);
}
