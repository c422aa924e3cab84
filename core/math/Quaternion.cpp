/*
 * Normalises, blends and converts rotation quaternions, and builds one from a pair of vectors.
 * ToMatrix serves both ToMatrix33 and RotateByQuaternion, so its signs fix the direction of turn
 * for both. It does not normalise, so a pure rotation needs a unit quaternion. Slerp settles the
 * signs, then runs SlerpRaw and Normalize.
 */
#include "core/math/Quaternion.h"

#include <cmath>

Quaternion& Quaternion::Normalize()
{
    const float n = x * x + y * y + z * z + w * w;
    if (n > 0.0f) {
        const float k = 1.0f / std::sqrt(n);
        x *= k;
        y *= k;
        z *= k;
        w *= k;
    }
    return *this;
}

void Quaternion::ToMatrix(float m[16]) const
{
    // A quarter turn about z, (0, 0, 0.707, 0.707), gives m[0] = 0 and m[1] = 1, so the x axis
    // turns onto y.
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * x * y + 2.0f * w * z;
    m[2] = 2.0f * x * z - 2.0f * w * y;
    m[3] = 0.0f;
    m[4] = 2.0f * x * y - 2.0f * w * z;
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * y * z + 2.0f * w * x;
    m[7] = 0.0f;
    m[8] = 2.0f * x * z + 2.0f * w * y;
    m[9] = 2.0f * y * z - 2.0f * w * x;
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[11] = 0.0f;
    m[12] = 0.0f;
    m[13] = 0.0f;
    m[14] = 0.0f;
    m[15] = 1.0f;
}

Matrix33 Quaternion::ToMatrix33() const
{
    float m[16];
    ToMatrix(m);
    // ToMatrix multiplies row vectors from the left; a Matrix33 dots its rows with a column
    // vector, so it takes the transpose.
    Matrix33 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j * 4 + i];
    return r;
}

Quaternion& Quaternion::Copy(Quaternion& dst, const Quaternion& src)
{
    dst = src;
    return dst;
}

float Quaternion::Dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternion& Quaternion::SlerpRaw(Quaternion& out, const Quaternion& q1, const Quaternion& q2In, float t)
{
    Quaternion q2 = q2In;
    float c = Dot(q1, q2);
    if (c < 0.0f) {
        // q and -q are the same rotation; negating q2 makes the blend take the shorter way.
        q2 = Quaternion(-q2.x, -q2.y, -q2.z, -q2.w);
        c = -c;
    }
    float k1;
    float k2;
    // Nearly equal inputs bring sin(theta) close to 0, so linear weights replace the division by
    // it.
    if (1.0f - c > 1e-6f) {
        // The cosine of unit quaternions can exceed 1 by rounding; acos needs it in range.
        const float theta = std::acos(c > 1.0f ? 1.0f : c);
        const float s = std::sin(theta);
        k1 = std::sin((1.0f - t) * theta) / s;
        k2 = std::sin(t * theta) / s;
    } else {
        k1 = 1.0f - t;
        k2 = t;
    }
    out = Quaternion(k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y, k1 * q1.z + k2 * q2.z, k1 * q1.w + k2 * q2.w);
    return out;
}

Quaternion& Quaternion::Slerp(Quaternion& out, const Quaternion& q1In, const Quaternion& q2, float t)
{
    Quaternion q1 = q1In;
    // Flipping q1 here leaves SlerpRaw nothing to flip, so t = 1 ends at q2 itself rather than at
    // -q2.
    if (Dot(q1, q2) < 0.0f) q1 = Quaternion(-q1.x, -q1.y, -q1.z, -q1.w);
    SlerpRaw(out, q1, q2, t);
    return out.Normalize();
}

Quaternion QuaternionRotationBetween(const Vector3& uIn, const Vector3& vIn)
{
    Vector3 u = uIn;
    Vector3 v = vIn;
    if (!u.NormalizeSafe() || !v.NormalizeSafe()) return Quaternion();
    const Vector3 c = Vector3::Cross(u, v);
    const float d = Vector3::Dot(u, v);
    const float n2 = 2.0f * (1.0f + d);
    if (n2 <= 1e-6f) {
        // Opposite vectors: every axis perpendicular to u gives the shortest arc; take one.
        Vector3 axis = Vector3::Cross(u, Vector3(1.0f, 0.0f, 0.0f));
        // When u lies along x the first cross product vanishes, and the y axis serves instead.
        if (axis.LengthSquared() < 1e-6f) axis = Vector3::Cross(u, Vector3(0.0f, 1.0f, 0.0f));
        axis.Normalize();
        return Quaternion(axis.x, axis.y, axis.z, 0.0f);
    }
    // n is twice the cosine of the half angle: for perpendicular vectors n2 = 2, n = 1.414 and w =
    // 0.707.
    const float n = std::sqrt(n2);
    return Quaternion(c.x / n, c.y / n, c.z / n, n / 2.0f);
}

void RotateByQuaternion(const Quaternion& q, Vector3& v)
{
    float m[16];
    q.ToMatrix(m);
    // The copy keeps the old x and y for the later lines once v is overwritten.
    const Vector3 s = v;
    v.x = s.x * m[0] + s.y * m[4] + s.z * m[8];
    v.y = s.x * m[1] + s.y * m[5] + s.z * m[9];
    v.z = s.x * m[2] + s.y * m[6] + s.z * m[10];
}
