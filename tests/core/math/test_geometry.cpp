/*
 * Pins down geometry helpers with hand-computed cases: headings and interpolation, segments
 * against triangles, quads, boxes and cylinders, bounds and screen rectangles, point in polygon
 * and oriented boxes. Most tests pass literal inputs to free functions and compare the result by
 * component within a tolerance. Helpers that need the view transform, screen mapping or camera
 * fetch them through an installed port, so a fixture installs a fake one before each such test and
 * removes it afterwards. Tests steer the fake through its public fields, failure answers included.
 * The nearest-hit distance is both input and output, so it is reset before each independent case.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Geometry.h"

namespace {

// Absolute, not relative. Exact cases pass 0.0f instead, and the parallel-vector case widens it to
// 1e-3.
constexpr float kTol = 1e-4f;

// Uses the non-fatal checks, so one call reports each wrong component rather than stopping at the
// first. A tol of 0 demands equality, though -0 still matches 0.
void ExpectVec(const Vector3& v, float x, float y, float z, float tol = kTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Stands in for the display front end and the active location.
class FakeHost : public GeometryPort {
public:
    bool GetWorldViewProjection(Matrix43& out) override
    {
        // Filled in even when there is no device, so a caller that ignores the return value would
        // pick up a transform and the test would notice.
        out = wvp;
        return hasDevice;
    }
    bool GetScreenMapping(ScreenMapping& out) override
    {
        // Unlike the transform, the mapping is written on success only; on failure the caller's
        // struct keeps what it held.
        if (hasDevice) out = mapping;
        return hasDevice;
    }
    bool GetActiveCameraPosition(Vector3& out) override
    {
        // Also written when the answer is false, so a miss without a location has to come from the
        // return value and not from a useless camera position.
        out = camera;
        return hasLocation;
    }

    bool hasDevice = true;
    bool hasLocation = true;
    // The screen rectangle tests leave this at its default and rely on it acting as the identity.
    Matrix43 wvp;
    ScreenMapping mapping;
    Vector3 camera;
};

// The port is handed the address of a member, so it must be cleared before the fixture dies.
// GoogleTest builds a new fixture for each test, which keeps changed host fields from leaking into
// the next one. A test may clear the port early; clearing it again in TearDown does no harm.
class GeometryHostTest : public ::testing::Test {
protected:
    void SetUp() override { ports::SetGeometryPort(&host); }
    void TearDown() override { ports::SetGeometryPort(nullptr); }
    FakeHost host;
};

// ---------------------------------------------------------------- angles

TEST(AngleTest, DirectionToAngle)
{
    // Headings are in degrees in the ground plane: 0 along +x, 90 along +z. Straight back along -x
    // is pinned to -180 rather than 180, and (1, 7, 1) gives 45 because height is ignored.
    const struct {
        Vector3 dir;
        float expected;
    } cases[] = {
        {{1, 0, 0}, 0.0f}, {{0, 0, 1}, 90.0f}, {{0, 0, -1}, -90.0f}, {{-1, 0, 0}, -180.0f}, {{1, 7, 1}, 45.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(DirectionToAngle(c.dir), c.expected, kTol) << c.dir.x << "," << c.dir.z;
    EXPECT_NEAR(AngleToPoint(Vector3(5, 0, 5), Vector3(5, 3, 9)), 90.0f, kTol);
}

TEST(AngleTest, AngleDiffIsTheSignedShortestTurn)
{
    // The result is b - a brought back by whole turns: 10 to 350 is 340 - 360 = -20, and 720 to 30
    // is -690 + 720 = 30. A half turn has two equally short answers and comes out with the sign
    // opposite to b - a, so 0 to 180 gives -180 but 180 to 0 gives 180.
    const struct {
        float a, b, expected;
    } cases[] = {
        {350, 10, 20}, {10, 350, -20}, {0, 180, -180},   {180, 0, 180}, {0, 540, -180},
        {0, 90, 90},   {90, 0, -90},   {-170, 170, -20}, {720, 30, 30},
    };
    for (const auto& c : cases) EXPECT_NEAR(AngleDiff(c.a, c.b), c.expected, kTol) << c.a << " -> " << c.b;
}

TEST(AngleTest, RotationsAndPointsAtAngles)
{
    float x = 0;
    float z = 0;
    RotateXZ(3, 2, 90, 2, 2, &x, &z); // (1, 0) from the centre turns to (0, 1)
    EXPECT_NEAR(x, 2.0f, kTol);
    EXPECT_NEAR(z, 3.0f, kTol);
    // The point keeps its own height of 7; the centre's -1 plays no part.
    ExpectVec(RotatePointY(Vector3(3, 7, 2), 90, Vector3(2, -1, 2)), 2, 7, 3);
    ExpectVec(PointAtAngle(Vector3(0, 0, 0), 90, 2), 0, 0, 2);
    // x = 1 + cos 180 = 0 and z = 1 + sin 180 = 1, with the height 5 carried over.
    ExpectVec(VectorAtAngle(Vector3(1, 5, 1), 180, 1), 0, 5, 1);
    // Heading and PointAtAngle agree.
    const Vector3 p = PointAtAngle(Vector3(0, 0, 0), -30, 4);
    EXPECT_NEAR(DirectionToAngle(p), -30.0f, kTol);
}

TEST(AngleTest, AngleBetweenStaysDefinedForParallelVectors)
{
    // This angle is in radians, while the heading functions above work in degrees.
    EXPECT_NEAR(AngleBetween(Vector3(1, 0, 0), Vector3(0, 0, 1)), kPi / 2, kTol);
    Vector3 u(0.3f, 0.4f, 0.5f);
    u.Normalize();
    const float same = AngleBetween(u, u); // the cosine may round past 1
    EXPECT_FALSE(std::isnan(same));
    // An angle taken from a cosine is imprecise near 0 and pi: a cosine off by 1e-7 moves the
    // angle by about sqrt(2e-7) = 4.5e-4, which is already more than kTol.
    EXPECT_NEAR(same, 0.0f, 1e-3f);
    EXPECT_NEAR(AngleBetween(u, -u), kPi, 1e-3f);
}

// ---------------------------------------------------------------- interpolation

TEST(LerpTest, PointVectorAndDirection)
{
    // Only x and z are blended. The height is the second point's 5, where a blend would give 1 +
    // 0.25 * 4 = 2.
    ExpectVec(LerpPoint(Vector3(0, 1, 0), Vector3(10, 5, 20), 0.25f), 2.5f, 5, 5);
    ExpectVec(LerpPoint(Vector3(0, 1, 0), Vector3(10, 5, 20), 2.0f), 20, 5, 40); // t not limited
    const Vector3 a(1, 2, 3);
    const Vector3 b(5, 6, 7);
    // Here t is limited to 0..1, unlike in LerpPoint: 1.5 gives b and -1 gives a.
    ExpectVec(LerpVector(a, b, 1.5f), 5, 6, 7);
    ExpectVec(LerpVector(a, b, -1.0f), 1, 2, 3);
    ExpectVec(LerpVector(a, b, 0.5f), 3, 4, 5);

    // Opposite directions cancel at the midpoint, which leaves nothing to normalise, so the second
    // one is returned. At 0.4 the blend is 0.6 - 0.4 = 0.2 along +x, which normalises to the
    // first.
    ExpectVec(LerpDirection(Vector3(1, 0, 0), Vector3(-1, 0, 0), 0.5f), -1, 0, 0);
    ExpectVec(LerpDirection(Vector3(1, 0, 0), Vector3(-1, 0, 0), 0.4f), 1, 0, 0);
    // The lengths 4 and 2 must not weigh in. Blending the raw vectors would give (2, 0, 1),
    // leaning towards x; equal components show that unit directions are blended.
    ExpectVec(LerpDirection(Vector3(4, 0, 0), Vector3(0, 0, 2), 0.5f), std::sqrt(0.5f), 0, std::sqrt(0.5f));
    // The surviving input comes back as it is, with its length of 3 and not as a unit vector. The
    // next case shows that a length of 1e-7 already counts as zero.
    ExpectVec(LerpDirection(Vector3(0, 0, 0), Vector3(0, 3, 0), 0.2f), 0, 3, 0); // a zero input: the other
    ExpectVec(LerpDirection(Vector3(0, 0, 2), Vector3(1e-7f, 0, 0), 0.9f), 0, 0, 2);
}

// ---------------------------------------------------------------- segment tests

TEST(SegmentTest, TriangleNeedsEndsStrictlyOnBothSidesAndAPointStrictlyInside)
{
    // The triangle lies in z = 0, with its long edge on x + y = 2. In the first case the segment
    // runs from z = -1 to 3, so it meets the plane a quarter of the way along.
    const Vector3 a(0, 0, 0);
    const Vector3 b(2, 0, 0);
    const Vector3 c(0, 2, 0);
    Vector3 hit;
    EXPECT_TRUE(SegmentHitsTriangle(&hit, a, b, c, Vector3(0.5f, 0.5f, -1), Vector3(0.5f, 0.5f, 3)));
    ExpectVec(hit, 0.5f, 0.5f, 0);
    EXPECT_TRUE(SegmentHitsTriangle(&hit, a, b, c, Vector3(0.5f, 0.5f, 3), Vector3(0.5f, 0.5f, -1)));  // either way
    // The end at z = 0 counts as the positive side, the same as the end at z = 3, so there is no
    // change of side and no hit.
    EXPECT_FALSE(SegmentHitsTriangle(&hit, a, b, c, Vector3(0.5f, 0.5f, 0), Vector3(0.5f, 0.5f, 3)));  // starts on it
    EXPECT_FALSE(SegmentHitsTriangle(&hit, a, b, c, Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0.5f, 3)));  // same side
    EXPECT_FALSE(SegmentHitsTriangle(&hit, a, b, c, Vector3(1.5f, 1.5f, -1), Vector3(1.5f, 1.5f, 1))); // outside
    EXPECT_FALSE(SegmentHitsTriangle(&hit, a, b, c, Vector3(1, 0, -1), Vector3(1, 0, 1)));             // on an edge
    // A null hit pointer is accepted here, on a miss.
    EXPECT_FALSE(SegmentHitsTriangle(nullptr, a, b, c, Vector3(0, 0, -1), Vector3(5, 5, -1)));         // parallel
}

TEST(SegmentTest, WithEdgesCountingEdgesAndCornersHitButOutsideStillMisses)
{
    const Vector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    // The last argument makes edges and corners count: (1, 0), a miss in the strict form above, is
    // now a hit. It does not widen the triangle, since a point 0.01 beyond edge ab still misses.
    const struct {
        const char* what;
        float x, y;
        bool hits;
    } cases[] = {
        {"inside", 0.5f, 0.5f, true},           {"on edge ab", 1.0f, 0.0f, true},
        {"on the long edge", 1.0f, 1.0f, true}, {"on corner c", 0.0f, 2.0f, true},
        {"just outside", 1.0f, -0.01f, false},  {"far outside", 1.5f, 1.5f, false},
    };
    for (const auto& k : cases) {
        Vector3 hit;
        EXPECT_EQ(SegmentHitsTriangle(&hit, a, b, c, Vector3(k.x, k.y, -1), Vector3(k.x, k.y, 1), true), k.hits)
            << k.what;
        if (k.hits) ExpectVec(hit, k.x, k.y, 0);
    }
}

TEST(SegmentTest, AnEndOnThePlaneCountsByItsSignBit)
{
    // n = (0, 0, 4): an end at z = 0 has the signed distance +0, so it lies on the positive side.
    const Vector3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    // A hit needs the two ends on different sides. From +0 to -2 the side changes; from +0 to 2,
    // or with both ends at +0, it does not. A comparison with zero that rejects on-plane ends
    // would break the first two rows.
    const struct {
        const char* what;
        Vector3 p, q;
        bool hits;
    } cases[] = {
        {"from the plane (+0) to below", {0.5f, 0.5f, 0}, {0.5f, 0.5f, -2}, true},
        {"from below to the plane (+0)", {0.5f, 0.5f, -2}, {0.5f, 0.5f, 0}, true},
        {"from the plane (+0) to above", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 2}, false},
        {"lying in the plane", {0.2f, 0.5f, 0}, {0.6f, 0.5f, 0}, false},
    };
    for (const auto& k : cases) {
        Vector3 hit;
        EXPECT_EQ(SegmentHitsTriangle(&hit, a, b, c, k.p, k.q), k.hits) << k.what;
        if (k.hits) ExpectVec(hit, 0.5f, 0.5f, 0);
    }
    // A degenerate triangle has no plane: always a miss.
    EXPECT_FALSE(SegmentHitsTriangle(nullptr, a, b, Vector3(4, 0, 0), Vector3(1, 0, -1), Vector3(1, 0, 1)));
}

TEST(SegmentTest, QuadTriesBothTriangles)
{
    // The two hit points lie on opposite sides of the q0-q2 diagonal, so a triangle with that
    // diagonal as an edge can catch only one of them. The last segment, at x = 2.5, is outside
    // both.
    const Vector3 q0(0, 0, 0), q1(2, 0, 0), q2(2, 2, 0), q3(0, 2, 0);
    Vector3 hit;
    EXPECT_TRUE(SegmentHitsQuad(Vector3(1.5f, 0.5f, 1), Vector3(1.5f, 0.5f, -1), q0, q1, q2, q3, &hit));
    ExpectVec(hit, 1.5f, 0.5f, 0);
    EXPECT_TRUE(SegmentHitsQuad(Vector3(0.5f, 1.5f, 1), Vector3(0.5f, 1.5f, -1), q0, q1, q2, q3, &hit));
    ExpectVec(hit, 0.5f, 1.5f, 0);
    EXPECT_FALSE(SegmentHitsQuad(Vector3(2.5f, 1.5f, 1), Vector3(2.5f, 1.5f, -1), q0, q1, q2, q3, &hit));
}

TEST(SegmentTest, AxisAlignedBoxSectionsAndFaces)
{
    const Vector3 lo(0, 0, 0);
    const Vector3 hi(2, 2, 2);
    // Hits come from the bottom and top faces and from the two upright diagonal sections, x = z
    // and x + z = 2. The segment at z = 0.7 crosses those at x = 0.7 and x = 1.3. The last row
    // enters at x = 0 but stops at (0.1, 0.5), short of both sections, so it is a miss although it
    // pierces a side.
    const struct {
        const char* what;
        Vector3 p0, p1;
        bool hits;
    } cases[] = {
        {"vertical through the box (bottom and top faces)", {0.8f, -1, 1.3f}, {0.8f, 3, 1.3f}, true},
        {"vertical, entering from below only", {0.8f, -1, 1.3f}, {0.8f, 1, 1.3f}, true},
        {"horizontal through the middle crosses the diagonal sections", {-1, 1, 0.7f}, {3, 1, 0.7f}, true},
        {"horizontal along z", {0.3f, 1, -1}, {0.3f, 1, 3}, true},
        {"wholly inside", {0.5f, 0.5f, 0.2f}, {0.6f, 0.6f, 0.3f}, false},
        {"wholly outside", {3, 1, 3}, {5, 1, 5}, false},
        {"through a side face only (side faces are not tested)", {-1, 1, 0.3f}, {0.1f, 1, 0.5f}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SegmentHitsAABox(c.p0, c.p1, lo, hi), c.hits) << c.what;
        // The same box given as untransformed corners has to give the same answers, so a change to
        // one form must be carried over to the other.
        Vector3 corners[8];
        BoxCornersFromMinMax(lo, hi, corners, false);
        EXPECT_EQ(SegmentHitsBoxCorners(c.p0, c.p1, corners), c.hits) << c.what;
    }
}

TEST(SegmentTest, NearestBoxHitKeepsARunningMinimum)
{
    Vector3 corners[8];
    BoxCornersFromMinMax(Vector3(0, 0, 0), Vector3(2, 2, 2), corners, false);
    // A marker value: with a running minimum of 0 no crossing can be nearer, so both the return
    // value and this point must show that nothing was written.
    Vector3 hit(9, 9, 9);
    float nearest = 0.0f;
    EXPECT_EQ(SegmentNearestBoxHit(Vector3(-1, 1, 0.7f), Vector3(3, 1, 0.7f), corners, &hit, &nearest), 0);
    ExpectVec(hit, 9, 9, 9); // untouched

    nearest = 100.0f;
    // The result counts improvements, not crossings. The face x = 0 at distance 1 is taken; the
    // face x = 2 at distance 3 is no nearer, which leaves 1. Side faces do count here, unlike in
    // the yes-or-no box test.
    EXPECT_EQ(SegmentNearestBoxHit(Vector3(-1, 1, 0.7f), Vector3(3, 1, 0.7f), corners, &hit, &nearest), 1);
    EXPECT_NEAR(nearest, 1.0f, kTol);
    ExpectVec(hit, 0, 1, 0.7f);

    // From the other side the far face comes first in the list, then the nearer one.
    nearest = 100.0f;
    EXPECT_EQ(SegmentNearestBoxHit(Vector3(3, 1, 0.7f), Vector3(-1, 1, 0.7f), corners, &hit, &nearest), 2);
    EXPECT_NEAR(nearest, 1.0f, kTol);
    ExpectVec(hit, 2, 1, 0.7f);

    // A second shape tested against the same running minimum finds nothing nearer.
    Vector3 far[8];
    // The minimum of 1 is deliberately kept from the call before. This box starts at x = -8, which
    // is 11 away from the start at x = 3.
    BoxCornersFromMinMax(Vector3(-10, 0, 0), Vector3(-8, 2, 2), far, false);
    EXPECT_EQ(SegmentNearestBoxHit(Vector3(3, 1, 0.7f), Vector3(-12, 1, 0.7f), far, &hit, &nearest), 0);
}

TEST_F(GeometryHostTest, StandingQuadFacesTheCamera)
{
    host.camera = Vector3(10, 5, 0); // on the +x side of the base
    Vector3 q[4];
    StandingQuadCorners(Vector3(0, 0, 0), 2, 3, host.camera, q);
    // Width 2 and height 3 give z from -1 to 1 and y from 0 to 3, ordered as top edge, then bottom
    // edge running back. The camera's height of 5 does not tilt the quad, which stays upright in x
    // = 0.
    ExpectVec(q[0], 0, 3, -1);
    ExpectVec(q[1], 0, 3, 1);
    ExpectVec(q[2], 0, 0, 1);
    ExpectVec(q[3], 0, 0, -1);

    Vector3 hit;
    // This form takes no camera argument; it asks the port, so it depends on host.camera set
    // above.
    EXPECT_TRUE(SegmentHitsStandingQuad(Vector3(5, 1.5f, 0.3f), Vector3(-5, 1.5f, 0.3f), Vector3(0, 0, 0), 2, 3, &hit));
    ExpectVec(hit, 0, 1.5f, 0.3f);
    EXPECT_FALSE(
        SegmentHitsStandingQuad(Vector3(5, 3.5f, 0.3f), Vector3(-5, 3.5f, 0.3f), Vector3(0, 0, 0), 2, 3, &hit));

    // The same segment hit a moment ago, so only the missing location can turn it into a miss. The
    // case after it does the same with no port installed.
    host.hasLocation = false;
    EXPECT_FALSE(
        SegmentHitsStandingQuad(Vector3(5, 1.5f, 0.3f), Vector3(-5, 1.5f, 0.3f), Vector3(0, 0, 0), 2, 3, &hit));
    ports::SetGeometryPort(nullptr);
    EXPECT_FALSE(
        SegmentHitsStandingQuad(Vector3(5, 1.5f, 0.3f), Vector3(-5, 1.5f, 0.3f), Vector3(0, 0, 0), 2, 3, &hit));
}

TEST(SegmentTest, StandingQuadSeenFromStraightAboveStaysAQuad)
{
    Vector3 q[4];
    // With the camera right above the base, the horizontal direction to it is (0, 0), and
    // normalising that would give NaN. A bottom edge still 2 long shows that some usable direction
    // replaces it.
    StandingQuadCorners(Vector3(1, 0, 1), 2, 3, Vector3(1, 50, 1), q);
    for (const auto& c : q) {
        EXPECT_FALSE(std::isnan(c.x));
        EXPECT_FALSE(std::isnan(c.z));
    }
    EXPECT_NEAR(Vector3::Distance(q[2], q[3]), 2.0f, kTol);
}

// ---------------------------------------------------------------- cylinders

class CylinderTest : public ::testing::Test {
protected:
    // The length is the full one, centred on the first point, so the caps are at y = -2 and y = 2;
    // the last value is the radius.
    Cylinder cyl{Vector3(0, 0, 0), Vector3(0, 1, 0), 4.0f, 1.0f};
};

TEST_F(CylinderTest, LinePerpendicularToTheAxis)
{
    float t[2];
    // x = -5 + t meets the wall at x = -1 and x = 1, so t is 4 and 6. The direction is not
    // normalised, which is why doubling it below halves both values.
    ASSERT_EQ(LineCylinderSolve(Vector3(-5, 0, 0), Vector3(1, 0, 0), cyl, t), 2);
    EXPECT_NEAR(t[0], 4.0f, kTol);
    EXPECT_NEAR(t[1], 6.0f, kTol);
    ASSERT_EQ(LineCylinderSolve(Vector3(-5, 0, 0), Vector3(2, 0, 0), cyl, t), 2); // parameters follow the length
    EXPECT_NEAR(t[0], 2.0f, kTol);
    EXPECT_NEAR(t[1], 3.0f, kTol);
    EXPECT_EQ(LineCylinderSolve(Vector3(-5, 3, 0), Vector3(1, 0, 0), cyl, t), 0); // above the top
    EXPECT_EQ(LineCylinderSolve(Vector3(-5, 0, 2), Vector3(1, 0, 0), cyl, t), 0); // misses the wall
}

TEST(CylinderRim, ACapCrossingAtTheRimIsKeptWhenRoundingMakesTheWallMiss)
{
    // Lines that touch the top cap (y = 1) on its rim at t = 3 and graze the wall: rounding puts
    // the wall's discriminant below zero, yet the cap crossing was found and must not be lost.
    const Cylinder cylinder{Vector3(0, 0, 0), Vector3(0, 1, 0), 2.0f, 1.0f};
    const struct {
        Vector3 origin;
        Vector3 direction;
    } lines[] = {
        {Vector3(-1.00216317f, 2.11562681f, 2.99927807f), Vector3(0.000721128716f, -0.371875554f, -0.999999762f)},
        {Vector3(-2.48089218f, 1.31025779f, 1.96091151f), Vector3(0.548176527f, -0.103419274f, -0.83636266f)},
    };
    for (const auto& l : lines) {
        float t[2] = {-1, -1};
        // One or two crossings are accepted, because rounding decides whether the wall is found as
        // well. The cap crossing has to be in the first slot either way.
        ASSERT_GE(LineCylinderSolve(l.origin, l.direction, cylinder, t), 1);
        EXPECT_NEAR(t[0], 3.0f, 1e-4f);
    }
}

TEST_F(CylinderTest, LineAlongTheAxisCrossesBothCaps)
{
    float t[2];
    // y = -10 + 2t reaches the top cap at t = 6 and the bottom cap at t = 4. The top one is stored
    // first, so the parameters are not sorted and a caller wanting the first crossing must compare
    // them.
    ASSERT_EQ(LineCylinderSolve(Vector3(0.5f, -10, 0), Vector3(0, 2, 0), cyl, t), 2);
    EXPECT_NEAR(t[0], 6.0f, kTol); // y = 2
    EXPECT_NEAR(t[1], 4.0f, kTol); // y = -2
    EXPECT_EQ(LineCylinderSolve(Vector3(3, -10, 0), Vector3(0, 1, 0), cyl, t), 0);
}

TEST_F(CylinderTest, GeneralLinesThroughWallOrCaps)
{
    float t[2];
    ASSERT_EQ(LineCylinderSolve(Vector3(-5, -5, 0), Vector3(1, 1, 0), cyl, t), 2); // the wall twice
    EXPECT_NEAR(t[0], 4.0f, kTol);
    EXPECT_NEAR(t[1], 6.0f, kTol);
    // x = 0.1t is 0.7 at the top cap (t = 7) and 0.3 at the bottom cap (t = 3), both within the
    // radius of 1.
    ASSERT_EQ(LineCylinderSolve(Vector3(0, -5, 0), Vector3(0.1f, 1, 0), cyl, t), 2); // both caps
    EXPECT_NEAR(t[0], 7.0f, kTol);
    EXPECT_NEAR(t[1], 3.0f, kTol);
    // At the top cap x would be 0.25 * 7 = 1.75, outside the radius, so that crossing is dropped.
    // The line leaves through the wall at t = 4 instead, where y = -1.
    ASSERT_EQ(LineCylinderSolve(Vector3(0, -5, 0), Vector3(0.25f, 1, 0), cyl, t), 2); // bottom cap, then wall
    EXPECT_NEAR(t[0], 3.0f, kTol);
    EXPECT_NEAR(t[1], 4.0f, kTol);
    EXPECT_EQ(LineCylinderSolve(Vector3(-5, -5, 3), Vector3(1, 1, 0), cyl, t), 0);
}

TEST_F(CylinderTest, ZeroDirectionCrossesNothing)
{
    // Marker values: with a count of 0 the output must stay as it was.
    float t[2] = {-7, -7};
    EXPECT_EQ(LineCylinderSolve(Vector3(0, 0, 0), Vector3(0, 0, 0), cyl, t), 0);
    EXPECT_EQ(t[0], -7.0f);
}

TEST_F(CylinderTest, SegmentTakesTheNearestCrossingOnTheSegment)
{
    Vector3 hit;
    float nearest = 100.0f;
    // The running minimum is a distance from the segment's start, not a fraction of its length:
    // the wall at x = -1 is 4 away from x = -5.
    EXPECT_EQ(SegmentHitsCylinder(Vector3(-5, 0, 0), Vector3(5, 0, 0), cyl, &hit, &nearest), 2);
    EXPECT_NEAR(nearest, 4.0f, kTol);
    ExpectVec(hit, -1, 0, 0);

    nearest = 3.0f; // something nearer was already found
    EXPECT_EQ(SegmentHitsCylinder(Vector3(-5, 0, 0), Vector3(5, 0, 0), cyl, &hit, &nearest), 0);
    EXPECT_EQ(nearest, 3.0f);

    nearest = 100.0f; // ends before the cylinder
    EXPECT_EQ(SegmentHitsCylinder(Vector3(-5, 0, 0), Vector3(-2, 0, 0), cyl, &hit, &nearest), 0);

    nearest = 100.0f; // starts inside: the way out counts
    // The result is not a count of improvements here. Of the crossings at x = -1 and x = 1 only
    // the second lies on the segment, yet 2 is expected, so use it as hit or no hit.
    EXPECT_EQ(SegmentHitsCylinder(Vector3(0, 0, 0), Vector3(5, 0, 0), cyl, &hit, &nearest), 2);
    ExpectVec(hit, 1, 0, 0);
    EXPECT_NEAR(nearest, 1.0f, kTol);

    nearest = 100.0f; // a zero-length segment
    EXPECT_EQ(SegmentHitsCylinder(Vector3(0, 0, 0), Vector3(0, 0, 0), cyl, &hit, &nearest), 0);
}

// ---------------------------------------------------------------- boxes and bounds

TEST(BoxTest, CornerOrderAndMatrixCorners)
{
    Vector3 c[8];
    BoxCornersFromMinMax(Vector3(1, 2, 3), Vector3(4, 5, 6), c, false);
    // The order goes round the bottom (min y) and then round the top, so corner i + 4 is directly
    // above corner i and corner 6 holds all three maxima. Other tests here index c[6] on that
    // basis.
    const float expected[8][3] = {{1, 2, 3}, {1, 2, 6}, {4, 2, 6}, {4, 2, 3},
                                  {1, 5, 3}, {1, 5, 6}, {4, 5, 6}, {4, 5, 3}};
    for (int i = 0; i < 8; ++i) ExpectVec(c[i], expected[i][0], expected[i][1], expected[i][2], 0.0f);

    Matrix43 m;
    m.t.Set(10, 0, 0);
    GetBoxCorners(Vector3(1, 2, 3), Vector3(4, 5, 6), m, c, true);
    ExpectVec(c[6], 14, 5, 6, 0.0f);
    // With the flag false the matrix is ignored, so x is 4 again and not 14.
    GetBoxCorners(Vector3(1, 2, 3), Vector3(4, 5, 6), m, c, false);
    ExpectVec(c[6], 4, 5, 6, 0.0f);
}

TEST(BoxTest, TransformAndGrowBounds)
{
    Matrix43 m;
    m.R.m[0][0] = 0;
    m.R.m[0][2] = 1; // x' = z
    m.R.m[2][0] = -1;
    m.R.m[2][2] = 0; // z' = -x
    m.t.Set(10, 0, 0);
    Vector3 lo(0, 0, 0);
    Vector3 hi(1, 2, 3);
    // Because z' = -x, the low corner maps to z = 0 and the high one to z = -1. Minimum and
    // maximum have to be found again after the transform, or the bounds would be inverted.
    TransformBounds(lo, hi, m);
    ExpectVec(lo, 10, 0, -1);
    ExpectVec(hi, 13, 2, 0);

    // Only x and y widen the bounds; -0.5 already lies between -1 and 0.
    GrowBounds(Vector3(0, 5, -0.5f), lo, hi);
    ExpectVec(lo, 0, 0, -1);
    ExpectVec(hi, 13, 5, 0);
}

TEST_F(GeometryHostTest, BoxCornersUseTheDeviceTransform)
{
    host.wvp.R.m[0][0] = 2;
    host.wvp.t.Set(0, 0, -1);
    Vector3 c[8];
    BoxCornersFromMinMax(Vector3(0, 0, 0), Vector3(1, 1, 1), c, true);
    // Corner (1, 1, 1) becomes (2 * 1, 1, 1 - 1).
    ExpectVec(c[6], 2, 1, 0, 0.0f);
    host.hasDevice = false; // no device: untransformed
    BoxCornersFromMinMax(Vector3(0, 0, 0), Vector3(1, 1, 1), c, true);
    ExpectVec(c[6], 1, 1, 1, 0.0f);
}

TEST_F(GeometryHostTest, ScreenRectParallelAndPerspective)
{
    // Parallel mode is scale and offset only: x from -1 to 1 gives 400 -/+ 100. The y scale is
    // negative, so the greatest y becomes the top, 300 - 100 = 200.
    host.mapping = ScreenMapping{100, 400, -100, 300, 1};
    ScreenRect r;
    Vector3 buffer[8];
    ProjectBoxToScreenRect(Vector3(-1, -1, -1), Vector3(1, 1, 0.5f), &r, buffer, true);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 400);

    host.mapping.projectionMode = 0;
    // Mode 0 divides by depth. The near face at z = -2 gives 100 / 2 = 50 either side of the
    // centre and decides the rectangle; the far face at z = -4 would give only 25.
    GetBoxScreenRect(Vector3(-1, -1, -4), Vector3(1, 1, -2), &r);
    EXPECT_EQ(r.left, 350);
    EXPECT_EQ(r.top, 250);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.bottom, 350);

    // Reaching behind the eye: no division by zero; the box covers the screen.
    GetBoxScreenRect(Vector3(-1, -1, -1), Vector3(1, 1, 1), &r);
    EXPECT_LE(r.left, 0);
    EXPECT_LE(r.top, 0);
    EXPECT_GE(r.right, 800);
    EXPECT_GE(r.bottom, 600);
}

TEST_F(GeometryHostTest, ScreenRectTruncatesTowardsZeroAndClampsHugeValues)
{
    host.mapping = ScreenMapping{1, 0, 1, 0, 1};
    ScreenRect r;
    // With scale 1 and offset 0 the coordinates become pixels directly: -1.7 gives -1 and 2.9
    // gives 2. 1e20 does not fit an int, and converting it unchecked would be undefined, so it is
    // limited to 2^30. The corner buffer may be null.
    ProjectBoxToScreenRect(Vector3(-1.7f, 0.2f, 0), Vector3(2.9f, 1e20f, 0), &r, nullptr, true);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(r.bottom, 1073741824);
}

// ---------------------------------------------------------------- point in polygon

struct GroundPoint {
    float x;
    float z;
};

TEST(PolygonTest, UnitSquare)
{
    // The array holds pointers to these points, so they must outlive it.
    GroundPoint pts[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    DynArray<GroundPoint*> poly;
    for (auto& p : pts) poly.Append(&p);
    // Points on the z = 0 and z = 1 edges count as inside; the table leaves the left and right
    // edges open.
    const struct {
        float u, v;
        bool inside;
    } cases[] = {
        {0.5f, 0.5f, true},   {1.5f, 0.5f, false},  {0.5f, 0.0f, true},   {0.5f, 1.0f, true},
        {-0.1f, 0.5f, false}, {0.5f, -0.1f, false}, {0.99f, 0.99f, true},
    };
    for (const auto& c : cases) EXPECT_EQ(PointInPolygonXZ(c.u, c.v, poly), c.inside) << c.u << "," << c.v;

    DynArray<GroundPoint*> two;
    two.Append(&pts[0]);
    two.Append(&pts[2]);
    // (0.5, 0.5) lies on the line between the two points, but fewer than three points enclose
    // nothing.
    EXPECT_FALSE(PointInPolygonXZ(0.5f, 0.5f, two));
    DynArray<GroundPoint*> none;
    EXPECT_FALSE(PointInPolygonXZ(0.0f, 0.0f, none));

    // The plain form over PolygonPoint pointers agrees.
    PolygonPoint raw[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const PolygonPoint* rawPtrs[4] = {&raw[0], &raw[1], &raw[2], &raw[3]};
    for (const auto& c : cases) EXPECT_EQ(PointInPolygonXZ(c.u, c.v, rawPtrs, 4), c.inside) << c.u << "," << c.v;
    EXPECT_FALSE(PointInPolygonXZ(0.5f, 0.5f, nullptr, 4));
}

TEST(PolygonTest, ConcavePolygonOfScreenPoints)
{
    // An L shape in x and y of Vector3 points.
    Vector3 pts[6] = {{0, 0, 9}, {2, 0, 9}, {2, 1, 9}, {1, 1, 9}, {1, 2, 9}, {0, 2, 9}};
    // z is 9 throughout, so these answers hold only if the second coordinate of such points is y,
    // despite the XZ in the function's name.
    DynArray<Vector3*> poly;
    for (auto& p : pts) poly.Append(&p);
    EXPECT_TRUE(PointInPolygonXZ(0.5f, 1.5f, poly));
    EXPECT_TRUE(PointInPolygonXZ(1.5f, 0.5f, poly));
    // This point is in the notch: inside the 2 by 2 extent, outside the L.
    EXPECT_FALSE(PointInPolygonXZ(1.5f, 1.5f, poly));
}

// ---------------------------------------------------------------- oriented box

TEST(OrientedBoxTest, FromTransformedCorners)
{
    Matrix43 m; // a quarter turn about y, then moved
    m.R.m[0][0] = 0;
    m.R.m[0][2] = 1;
    m.R.m[2][0] = -1;
    m.R.m[2][2] = 0;
    m.t.Set(5, 1, -2);
    Vector3 c[8];
    GetBoxCorners(Vector3(0, 0, 0), Vector3(2, 4, 6), m, c, true);
    OrientedBox box;
    box.FromCorners(c);
    const Vector3 centre = m.Apply(Vector3(1, 2, 3));
    ExpectVec(box.centre, centre.x, centre.y, centre.z);
    // Axis 0 follows the step from corner 0 to corner 1, which runs along the box's z, so the half
    // sizes come out as 6/2, 4/2 and 2/2. The radius is then sqrt(9 + 4 + 1).
    EXPECT_NEAR(box.halfExtent[0], 3.0f, kTol); // along the box's z
    EXPECT_NEAR(box.halfExtent[1], 2.0f, kTol);
    EXPECT_NEAR(box.halfExtent[2], 1.0f, kTol);
    EXPECT_NEAR(box.BoundingRadius(), std::sqrt(14.0f), kTol);

    EXPECT_TRUE(box.Contains(centre, 0));
    EXPECT_TRUE(box.Contains(m.Apply(Vector3(1.9f, 3.9f, 5.9f)), 0));
    EXPECT_FALSE(box.Contains(m.Apply(Vector3(1, 2, 6.05f)), 0));
    // The second argument widens the box: the point is 0.05 beyond the face, within a margin of
    // 0.1.
    EXPECT_TRUE(box.Contains(m.Apply(Vector3(1, 2, 6.05f)), 0.1f));

    box.Clear();
    EXPECT_EQ(box.halfExtent[0], 0.0f);
    ExpectVec(box.axis[2], 0, 0, 0, 0.0f);
}

TEST(OrientedBoxTest, FlatBoxStillContainsPointsOnItsPlane)
{
    Vector3 c[8];
    BoxCornersFromMinMax(Vector3(0, 0, 0), Vector3(2, 0, 2), c, false);
    OrientedBox box;
    box.FromCorners(c);
    // The flat side has no edge to take a direction from, but its axis must still have unit
    // length. With a zero axis each point would project to 0 on it, and (1, 0.5, 1) would wrongly
    // count as contained.
    for (const auto& axis : box.axis) EXPECT_NEAR(axis.Length(), 1.0f, kTol);
    EXPECT_TRUE(box.Contains(Vector3(1, 0, 1), 0));
    EXPECT_FALSE(box.Contains(Vector3(1, 0.5f, 1), 0));
    EXPECT_TRUE(box.Contains(Vector3(1, 0.5f, 1), 1));

    BoxCornersFromMinMax(Vector3(3, 3, 3), Vector3(3, 3, 3), c, false); // a point
    box.FromCorners(c);
    EXPECT_TRUE(box.Contains(Vector3(3, 3, 3), 0));
    EXPECT_FALSE(box.Contains(Vector3(3, 3.5f, 3), 0.1f));
}

} // namespace
