/*
 * Checks vector and matrix arithmetic against products and inverses worked out by hand. Matrices
 * are written as nine values row by row and act on column vectors, so in a product the right
 * operand is applied first. Several tests confirm a product a second way, by applying its operands
 * one after the other to a point. Others cover writing a result into one of its own operands,
 * inputs that have no inverse or no direction, and the change of layout for row-vector consumers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "core/math/Matrix.h"

namespace {

constexpr float kMatrixTol = 1e-5f;

void ExpectMatrixVec(const Vector3& v, float x, float y, float z, float tol = kMatrixTol)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Fills row by row: value i goes to row i / 3, column i % 3. Pass at most nine values, as a tenth
// would land outside the matrix; with fewer, the remaining elements keep their defaults.
Matrix33 Make33(std::initializer_list<float> values)
{
    Matrix33 m;
    int i = 0;
    for (float v : values) {
        m.m[i / 3][i % 3] = v;
        ++i;
    }
    return m;
}

void ExpectMat(const Matrix33& m, std::initializer_list<float> values, float tol = kMatrixTol)
{
    int i = 0;
    for (float v : values) {
        EXPECT_NEAR(m.m[i / 3][i % 3], v, tol) << "element " << i / 3 << "," << i % 3;
        ++i;
    }
}

TEST(Vector3Test, ArithmeticReturnsDestination)
{
    Vector3 a(1, 2, 3);
    Vector3 b(4, -5, 6);
    Vector3 d;
    // The static operations return a reference to their destination, which is what lets the lines
    // below check a result in place.
    EXPECT_EQ(&Vector3::Add(d, a, b), &d);
    ExpectMatrixVec(d, 5, -3, 9);
    ExpectMatrixVec(Vector3::Subtract(d, a, b), -3, 7, -3);
    ExpectMatrixVec(Vector3::Scale(d, a, 2.0f), 2, 4, 6);
    ExpectMatrixVec(Vector3::Divide(d, b, 4.0f), 1, -1.25f, 1.5f);
    Vector3 c = a;
    c += b;
    ExpectMatrixVec(c, 5, -3, 9);
    c -= b;
    ExpectMatrixVec(c, 1, 2, 3);
    ExpectMatrixVec(c.Set(7, 8, 9), 7, 8, 9);
}

TEST(Vector3Test, DivideMultipliesByTheFloatReciprocal)
{
    // 1/3 rounded to a float, then multiplied: differs from a true division for some inputs.
    const float k = 1.0f / 3.0f;
    Vector3 d;
    Vector3::Divide(d, Vector3(1.0f, 10.0f, 7.0f), 3.0f);
    // Compared exactly, since a tolerance would hide the difference between the two ways of
    // dividing.
    EXPECT_EQ(d.x, 1.0f * k);
    EXPECT_EQ(d.y, 10.0f * k);
    EXPECT_EQ(d.z, 7.0f * k);
}

TEST(Vector3Test, NormalizeAndSafeForm)
{
    Vector3 v(3, 0, 4);
    v.Normalize();
    ExpectMatrixVec(v, 0.6f, 0, 0.8f);
    Vector3 zero;
    // A zero vector has no direction: the safe form reports false and leaves it at zero instead of
    // dividing by its length.
    EXPECT_FALSE(zero.NormalizeSafe());
    ExpectMatrixVec(zero, 0, 0, 0);
    Vector3d d(1.5, -2.25, 1e10);
    Vector3 n;
    n.FromVector3d(d);
    EXPECT_EQ(n.x, 1.5f);
    EXPECT_EQ(n.y, -2.25f);
    EXPECT_EQ(n.z, static_cast<float>(1e10));
}

TEST(Matrix33Test, MultiplyAgainstHandComputedProduct)
{
    const Matrix33 a = Make33({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const Matrix33 b = Make33({2, 0, 1, 1, 3, 0, 0, 1, 4});
    Matrix33 r;
    Matrix33::Multiply(r, a, b);
    // Row i of the result is row i of a times b.
    ExpectMat(r, {4, 9, 13, 13, 21, 28, 22, 34, 47});

    // Applying the result equals applying b first, then a.
    const Vector3 v(1, -2, 0.5f);
    Vector3 viaB;
    Vector3 viaBoth;
    Vector3 viaProduct;
    Matrix33::Transform(b, viaB, v);
    Matrix33::Transform(a, viaBoth, viaB);
    Matrix33::Transform(r, viaProduct, v);
    ExpectMatrixVec(viaProduct, viaBoth.x, viaBoth.y, viaBoth.z, 1e-4f);
}

TEST(Matrix33Test, MultiplyIntoAnOperandGivesTheSameProduct)
{
    Matrix33 a = Make33({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const Matrix33 b = Make33({2, 0, 1, 1, 3, 0, 0, 1, 4});
    // The destination is also the left operand. Storing elements as they are computed would
    // overwrite values of a that are still needed.
    Matrix33::Multiply(a, a, b);
    ExpectMat(a, {4, 9, 13, 13, 21, 28, 22, 34, 47});
}

TEST(Matrix33Test, InverseAgainstHandComputedValues)
{
    // det = -3; inverse = adjugate / det.
    const Matrix33 m = Make33({1, 2, 3, 4, 5, 6, 7, 8, 10});
    Matrix33 inv;
    ASSERT_TRUE(Matrix33::Inverse(m, inv));
    // First element: (5*10 - 6*8) / -3 = -2/3.
    ExpectMat(inv, {-2.0f / 3, -4.0f / 3, 1, -2.0f / 3, 11.0f / 3, -2, 1, -2, 1}, 1e-5f);
    Matrix33 product;
    Matrix33::Multiply(product, m, inv);
    ExpectMat(product, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-5f);
}

TEST(Matrix33Test, SingularInverseGivesIdentityAndFalse)
{
    // Filled with nines to show that a failed inverse still overwrites the output. The input's
    // second row is twice its first, so the determinant is 0.
    Matrix33 out = Make33({9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_FALSE(Matrix33::Inverse(Make33({1, 2, 3, 2, 4, 6, 0, 1, 1}), out));
    ExpectMat(out, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0f);
    EXPECT_FALSE(Matrix33::Inverse(Make33({0, 0, 0, 0, 0, 0, 0, 0, 0}), out));
}

TEST(Matrix33Test, SetColumnAndTranspose)
{
    Matrix33 m;
    m.SetColumn(1, Vector3(7, 8, 9));
    ExpectMat(m, {1, 7, 0, 0, 8, 0, 0, 9, 1}, 0.0f);
    ExpectMat(Matrix33::Transpose(m), {1, 0, 0, 7, 8, 9, 0, 0, 1}, 0.0f);
    m.SetIdentity();
    ExpectMat(m, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0.0f);
}

TEST(Matrix43Test, MultiplyAppliesTheRightOperandFirst)
{
    Matrix43 a;
    a.R = Make33({0, -1, 0, 1, 0, 0, 0, 0, 1}); // a quarter turn about z
    a.t.Set(10, 0, 0);
    Matrix43 b;
    b.R = Make33({2, 0, 0, 0, 2, 0, 0, 0, 2});
    b.t.Set(0, 1, 0);
    Matrix43 r;
    Matrix43::Multiply(r, a, b);
    // r.R = a.R . b.R, r.t = a.R . b.t + a.t
    ExpectMat(r.R, {0, -2, 0, 2, 0, 0, 0, 0, 2});
    // a.R turns b's offset (0, 1, 0) into (-1, 0, 0), and adding a.t gives 9. Adding the two
    // offsets unturned would give (10, 1, 0).
    ExpectMatrixVec(r.t, 9, 0, 0);

    const Vector3 p(1, 2, 3);
    const Vector3 expected = a.Apply(b.Apply(p));
    ExpectMatrixVec(r.Apply(p), expected.x, expected.y, expected.z);
    Vector3 q = p;
    r.Transform(q);
    ExpectMatrixVec(q, expected.x, expected.y, expected.z);

    Matrix43 copy;
    Matrix43::Assign(copy, r);
    // A bytewise comparison, stricter than the tolerance used elsewhere.
    EXPECT_EQ(0, std::memcmp(&copy, &r, sizeof r));

    Matrix43::Multiply(a, a, b); // into an operand
    ExpectMatrixVec(a.t, 9, 0, 0);
}

TEST(Matrix43Test, InverseUndoesTheTransform)
{
    Matrix43 m;
    // The 3 makes this more than a rotation, so a transpose would not serve as its inverse.
    m.R = Make33({0, -1, 0, 1, 0, 0, 0, 0, 3});
    m.t.Set(5, -2, 1);
    Matrix43 inv;
    ASSERT_TRUE(Matrix43::Inverse(m, inv));
    const Vector3 p(0.5f, 4, -7);
    const Vector3 back = inv.Apply(m.Apply(p));
    ExpectMatrixVec(back, p.x, p.y, p.z);

    Matrix43 singular;
    singular.R = Make33({0, 0, 0, 0, 1, 0, 0, 0, 1});
    singular.t.Set(1, 2, 3);
    EXPECT_FALSE(Matrix43::Inverse(singular, inv));
    // inv still held the earlier inverse, so a zero offset shows that failure resets the
    // translation too.
    ExpectMatrixVec(inv.t, 0, 0, 0, 0.0f);
}

TEST(Matrix43Test, RowVectorFormTransposesTheRotation)
{
    Matrix43 m;
    m.R = Make33({1, 2, 3, 4, 5, 6, 7, 8, 9});
    m.t.Set(10, 11, 12);
    float out[16];
    m.ToRowVector44(out);
    // Each column of R becomes a row, starting with 1, 4, 7. The offset moves to the last row, and
    // the fourth column is 0, 0, 0, 1.
    const float expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

} // namespace
