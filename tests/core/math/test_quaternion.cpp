/*
 * Checks quaternion arithmetic against values that can be worked out by hand: normalising,
 * conversion to matrices, rotating vectors, finding the rotation between two vectors and
 * interpolating. Inputs are mostly built by AxisAngle from an axis and an angle in radians, and
 * results go through two comparison helpers that allow a small float error. Where a rotation has
 * no single right answer, the tests apply it to a vector and compare the outcome instead of its
 * components.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/math/Quaternion.h"

namespace {

constexpr float kQuatTol = 1e-5f;

// Signs count here: q and its negation are the same rotation but fail this comparison. A tolerance
// of 0.0f demands exact equality.
void ExpectQuat(const Quaternion& q, float x, float y, float z, float w, float tol = kQuatTol)
{
    EXPECT_NEAR(q.x, x, tol);
    EXPECT_NEAR(q.y, y, tol);
    EXPECT_NEAR(q.z, z, tol);
    EXPECT_NEAR(q.w, w, tol);
}

void ExpectQuatVec(const Vector3& v, const Vector3& e, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, e.x, tol);
    EXPECT_NEAR(v.y, e.y, tol);
    EXPECT_NEAR(v.z, e.z, tol);
}

// Takes the axis by value because it is normalised in place. The half angle goes into the
// components, so a quarter turn about z gives z = w = sin(45°), about 0.7071.
Quaternion AxisAngle(Vector3 axis, float radians)
{
    axis.Normalize();
    const float s = std::sin(radians / 2);
    return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2));
}

TEST(QuaternionTest, NormalizeLeavesZeroAlone)
{
    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    // Zero length has no direction to scale to, so the input must come back exactly, without a
    // division by zero.
    ExpectQuat(zero, 0, 0, 0, 0, 0.0f);
    Quaternion q(0, 3, 0, 4);
    q.Normalize();
    ExpectQuat(q, 0, 0.6f, 0, 0.8f);
}

TEST(QuaternionTest, MatrixLayoutRotatesRowVectors)
{
    const Quaternion q = AxisAngle(Vector3(0, 0, 1), kPi / 2); // a quarter turn about z
    float m[16];
    q.ToMatrix(m);
    // Read in rows of four, the first row is the image of the x axis: (1, 0, 0) becomes (0, 1, 0),
    // which the vector rotation below confirms.
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], kQuatTol) << i;

    Vector3 v(1, 0, 0);
    RotateByQuaternion(q, v);
    ExpectQuatVec(v, Vector3(0, 1, 0));
}

TEST(QuaternionTest, RotateAndMatrixAgreeAndNegatedQuaternionIsTheSameRotation)
{
    const Quaternion q = AxisAngle(Vector3(1, 2, -0.5f), 1.1f);
    const Quaternion n(-q.x, -q.y, -q.z, -q.w);
    const Vector3 v(0.3f, -2, 5);
    Vector3 a = v;
    Vector3 b = v;
    RotateByQuaternion(q, a);
    RotateByQuaternion(n, b);
    ExpectQuatVec(a, b);
    Vector3 c;
    Matrix33::Transform(q.ToMatrix33(), c, v);
    ExpectQuatVec(c, a);
    EXPECT_NEAR(a.Length(), v.Length(), 1e-4f);
}

TEST(QuaternionTest, RotationBetweenVectors)
{
    ExpectQuat(QuaternionRotationBetween(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0, 0, 0.70710678f, 0.70710678f);
    ExpectQuat(QuaternionRotationBetween(Vector3(0, 2, 0), Vector3(0, 5, 0)), 0, 0, 0, 1); // unnormalised, same

    // The last three pairs are opposite vectors. Their cross product is zero and many axes would
    // do, so only the effect of the rotation is checked.
    const Vector3 pairs[][2] = {
        {{1, 0, 0}, {0, 0, 1}},
        {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0, 1, 0}, {0, -1, 0}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0.3f, -0.4f, 0.1f}, {-0.3f, 0.4f, -0.1f}},
    };
    for (const auto& p : pairs) {
        const Quaternion q = QuaternionRotationBetween(p[0], p[1]);
        EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-4f);
        Vector3 u = p[0];
        u.Normalize();
        Vector3 v = p[1];
        v.Normalize();
        RotateByQuaternion(q, u);
        ExpectQuatVec(u, v);
    }
    // A zero vector has no direction, so the answer is the identity.
    ExpectQuat(QuaternionRotationBetween(Vector3(0, 0, 0), Vector3(1, 0, 0)), 0, 0, 0, 1);
}

TEST(QuaternionTest, SlerpEndsAndMidpoint)
{
    const Quaternion id;
    const Quaternion quarter = AxisAngle(Vector3(0, 0, 1), kPi / 2);
    Quaternion out;
    Quaternion::Slerp(out, id, quarter, 0.0f);
    ExpectQuat(out, 0, 0, 0, 1);
    Quaternion::Slerp(out, id, quarter, 1.0f);
    ExpectQuat(out, quarter.x, quarter.y, quarter.z, quarter.w);
    Quaternion::Slerp(out, id, quarter, 0.5f);
    const Quaternion eighth = AxisAngle(Vector3(0, 0, 1), kPi / 4);
    ExpectQuat(out, eighth.x, eighth.y, eighth.z, eighth.w);

    Quaternion::SlerpRaw(out, id, quarter, 0.5f);
    ExpectQuat(out, eighth.x, eighth.y, eighth.z, eighth.w);
}

TEST(QuaternionTest, SlerpBetweenAQuaternionAndItsNegation)
{
    const Quaternion q = AxisAngle(Vector3(1, 1, 0), 0.8f);
    const Quaternion n(-q.x, -q.y, -q.z, -q.w);
    Quaternion out;
    Quaternion::Slerp(out, q, n, 0.5f);
    ExpectQuat(out, n.x, n.y, n.z, n.w); // not the zero quaternion

    // SlerpRaw takes the shorter arc by flipping the second one.
    Quaternion::SlerpRaw(out, q, n, 0.5f);
    ExpectQuat(out, q.x, q.y, q.z, q.w);
}

TEST(QuaternionTest, SlerpNearlyEqualFallsBackToLinear)
{
    const Quaternion a = AxisAngle(Vector3(0, 1, 0), 0.3f);
    // The half angles differ by 0.00005, so the dot product rounds to 1 in float and the sine that
    // a spherical blend divides by vanishes.
    const Quaternion b = AxisAngle(Vector3(0, 1, 0), 0.3001f);
    Quaternion out;
    Quaternion::Slerp(out, a, b, 0.5f);
    EXPECT_FALSE(std::isnan(out.w));
    EXPECT_NEAR(Quaternion::Dot(out, out), 1.0f, 1e-5f);
    Quaternion c;
    Quaternion::Copy(c, out);
    ExpectQuat(c, out.x, out.y, out.z, out.w, 0.0f);
}

} // namespace
