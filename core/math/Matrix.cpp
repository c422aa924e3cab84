/*
 * Implements the vector and matrix arithmetic in layers: Matrix43 handles its rotation part
 * through the Matrix33 functions and adds the handling of the translation itself. Static functions
 * write to a caller's destination and return a reference to it, except the inverses, which return
 * a success flag, and Transpose, which returns a new matrix. Results that mix components are built
 * from a copy or a temporary, so a destination may also be an input.
 */
#include "core/math/Matrix.h"

Vector3& Vector3::Normalize()
{
    const float k = 1.0f / std::sqrt(x * x + y * y + z * z);
    x *= k;
    y *= k;
    z *= k;
    return *this;
}

bool Vector3::NormalizeSafe()
{
    const float len2 = x * x + y * y + z * z;
    // The negated test also rejects NaN. Squares that underflow count as zero too: a length of
    // 1e-23 gives 1e-46, below the smallest float, so the vector stays as it is.
    if (!(len2 > 0.0f)) return false;
    Normalize();
    return true;
}

Vector3& Vector3::Scale(Vector3& dst, const Vector3& v, float s)
{
    dst.x = v.x * s;
    dst.y = v.y * s;
    dst.z = v.z * s;
    return dst;
}

Vector3& Vector3::Divide(Vector3& dst, const Vector3& v, float s)
{
    const float k = 1.0f / s;
    dst.x = v.x * k;
    dst.y = v.y * k;
    dst.z = v.z * k;
    return dst;
}

Vector3& Vector3::Add(Vector3& dst, const Vector3& a, const Vector3& b)
{
    dst.x = a.x + b.x;
    dst.y = a.y + b.y;
    dst.z = a.z + b.z;
    return dst;
}

Vector3& Vector3::Subtract(Vector3& dst, const Vector3& a, const Vector3& b)
{
    dst.x = a.x - b.x;
    dst.y = a.y - b.y;
    dst.z = a.z - b.z;
    return dst;
}

Matrix33& Matrix33::SetIdentity()
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (i == j) ? 1.0f : 0.0f;
    return *this;
}

Matrix33& Matrix33::SetColumn(int index, const Vector3& v)
{
    m[0][index] = v.x;
    m[1][index] = v.y;
    m[2][index] = v.z;
    return *this;
}

Matrix33& Matrix33::Multiply(Matrix33& result, const Matrix33& a, const Matrix33& b)
{
    Matrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    result = r;
    return result;
}

float Matrix33::Determinant() const
{
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    // The minus sign of the middle cofactor is already folded into the order of this difference,
    // so the three products are simply added.
    const float c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
}

bool Matrix33::Inverse(const Matrix33& src, Matrix33& out)
{
    const auto& a = src.m;
    // Cofactors; the adjugate is their transpose.
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Only an exact zero is refused; a nearly singular matrix passes and yields very large
    // entries. For the diagonal 2, 4, 5 the determinant is 40 and c00 is 20, giving 20 / 40 = 0.5.
    if (det == 0.0f) {
        out.SetIdentity();
        return false;
    }
    const float k = 1.0f / det;
    Matrix33 r;
    r.m[0][0] = c00 * k;
    r.m[1][0] = c01 * k;
    r.m[2][0] = c02 * k;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
    out = r;
    return true;
}

Vector3& Matrix33::Transform(const Matrix33& mat, Vector3& dst, const Vector3& v)
{
    // Without this copy, a call with dst and v the same would use the new x when computing y and
    // z.
    const Vector3 s = v;
    dst.x = mat.m[0][0] * s.x + mat.m[0][1] * s.y + mat.m[0][2] * s.z;
    dst.y = mat.m[1][0] * s.x + mat.m[1][1] * s.y + mat.m[1][2] * s.z;
    dst.z = mat.m[2][0] * s.x + mat.m[2][1] * s.y + mat.m[2][2] * s.z;
    return dst;
}

Matrix33 Matrix33::Transpose(const Matrix33& mat)
{
    Matrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = mat.m[j][i];
    return r;
}

void Matrix43::Transform(Vector3& p) const { p = Apply(p); }

Vector3 Matrix43::Apply(const Vector3& p) const
{
    Vector3 r;
    Matrix33::Transform(R, r, p);
    r += t;
    return r;
}

Vector3 Matrix43::ApplyRotation(const Vector3& v) const
{
    Vector3 r;
    Matrix33::Transform(R, r, v);
    return r;
}

Matrix43& Matrix43::Multiply(Matrix43& result, const Matrix43& a, const Matrix43& b)
{
    Matrix43 r;
    Matrix33::Multiply(r.R, a.R, b.R);
    // b's translation passes through a.R before a.t is added: with a.R doubling, b.t = (1, 0, 0)
    // and a.t = (0, 3, 0), the result is (2, 3, 0).
    Matrix33::Transform(a.R, r.t, b.t);
    r.t += a.t;
    result = r;
    return result;
}

Matrix43& Matrix43::Assign(Matrix43& dst, const Matrix43& src)
{
    dst = src;
    return dst;
}

bool Matrix43::Inverse(const Matrix43& src, Matrix43& out)
{
    Matrix43 r;
    if (!Matrix33::Inverse(src.R, r.R)) {
        out.SetIdentity();
        return false;
    }
    // Solving q = R.p + t for p gives the inverse R applied to q - t, hence the negated,
    // transformed translation. With R doubling and t = (4, 0, 0) it is (-2, 0, 0).
    Matrix33::Transform(r.R, r.t, -src.t);
    out = r;
    return true;
}

void Matrix43::ToRowVector44(float out[16]) const
{
    for (int i = 0; i < 3; ++i) {
        out[i * 4 + 0] = R.m[0][i];
        out[i * 4 + 1] = R.m[1][i];
        out[i * 4 + 2] = R.m[2][i];
        out[i * 4 + 3] = 0.0f;
    }
    out[12] = t.x;
    out[13] = t.y;
    out[14] = t.z;
    out[15] = 1.0f;
}
