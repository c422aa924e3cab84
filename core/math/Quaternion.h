// Rotations as quaternions (x, y, z, w), w the scalar part.
#pragma once

#include "core/math/Matrix.h"

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    // Scales to unit length; a zero quaternion is left unchanged.
    Quaternion& Normalize();
    // The 4 x 4 rotation matrix, row by row, in the layout in which a row vector is multiplied
    // from the left.
    void ToMatrix(float m[16]) const;
    // The upper 3 x 3 part of ToMatrix as a Matrix33 that rotates column vectors (R.v).
    Matrix33 ToMatrix33() const;

    static Quaternion& Copy(Quaternion& dst, const Quaternion& src);
    static float Dot(const Quaternion& a, const Quaternion& b);
    // Spherical interpolation along the shorter arc without normalising the result.
    static Quaternion& SlerpRaw(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);
    // SlerpRaw with q1 flipped when the two lie in opposite hemispheres, then normalised.
    static Quaternion& Slerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);
};

// The shortest-arc rotation that turns u onto v. Opposite vectors give a half turn about an
// axis perpendicular to u; a zero vector gives the identity.
Quaternion QuaternionRotationBetween(const Vector3& u, const Vector3& v);
// v rotated by q.
void RotateByQuaternion(const Quaternion& q, Vector3& v);
