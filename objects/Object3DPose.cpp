/*
 * Works out headings, up angles, fades, box corners and draw-pass choices as functions over plain
 * values, with no state between calls except the target and time inside a Fade. BoxCorners fills
 * the eight-corner array that the crossing, inside, point and cylinder functions index, so they
 * all depend on its corner order. AlphaByteOf gives the byte that DrawsInPass and DrawColour take,
 * so its rounding decides the pass an object falls in. Fade::Start never changes the value itself:
 * when it reports *setNow, the caller has to store the target.
 */
#include "objects/Object3DPose.h"

#include <algorithm>
#include <cmath>

#include "core/math/Geometry.h"

namespace object3d {

namespace {

// pi as the object code has always used it for its heading angles.
constexpr double kHeadingPi = 3.14159265;

// The six faces as corner quads (bottom, top, then the four sides).
constexpr int kFaces[6][4] = {
    {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7},
};

} // namespace

Vector3 HeadingOf(const Vector3& direction, const Vector3& previousHeading)
{
    Vector3 h(direction.x, 0.0f, direction.z);
    const float length = h.Length();
    // The test is negated so that a NaN length also returns the previous heading, which a plain
    // length <= 1e-12f would let through.
    if (!(length > 1e-12f) || !std::isfinite(length)) return previousHeading;
    return Vector3(h.x / length, 0.0f, h.z / length);
}

Vector3 TiltedDirection(const Vector3& heading, float angleUp)
{
    Vector3 d = heading;
    if (std::fabs(angleUp) > 0.001f) {
        const double c = std::cos(static_cast<double>(angleUp) * kHeadingPi / 180.0);
        // 1/cos² - 1 equals tan², so at 45 degrees 1/(c * c) is about 2 and t about 1. The root
        // loses the sign, which the next line takes back from angleUp.
        double t = std::sqrt(1.0 / (c * c) - 1.0);
        if (angleUp < 0.0f) t = -t;
        d.y = static_cast<float>(t);
    }
    return d;
}

float ClampAngleUp(float degrees)
{
    // std::clamp hands a NaN back unchanged, because its comparisons are false, so NaN needs its
    // own case.
    if (std::isnan(degrees)) return 0.0f;
    return std::clamp(degrees, -kMaxAngleUp, kMaxAngleUp);
}

float AngleUpAlong(const Vector3& v)
{
    const double h = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.z) * v.z);
    // Tested before the division by h. A zero vector also ends here and gives 90.
    if (h < 1e-7) return v.y < 0.0f ? -90.0f : 90.0f;
    if (v.y == 0.0f) return 0.0f;
    return static_cast<float>(std::atan(v.y / h) * 180.0 / kHeadingPi);
}

Vector3 DirectionOfAngle(float degrees)
{
    const double a = static_cast<double>(degrees) * kHeadingPi / 180.0;
    return Vector3(static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(std::sin(a)));
}

int AlphaByteOf(float effectiveAlpha)
{
    if (effectiveAlpha >= 1.0f) return 255;
    if (!(effectiveAlpha > 0.0f)) return 0;
    const double c = static_cast<double>(effectiveAlpha) * 255.0;
    const double lo = std::floor(c);
    const double hi = std::ceil(c);
    // An alpha of 0.999 gives c = 254.745, nearer to 255, so such an object already counts as
    // opaque in DrawsInPass.
    return static_cast<int>(c - lo <= hi - c ? lo : hi);
}

float Fade::Start(float value, float newTarget, float seconds, bool* setNow)
{
    if (newTarget < 0.0f) newTarget = 0.0f;
    const float change = std::fabs(newTarget - value);
    if (seconds > 0.0f && change >= 0.001f) {
        target = newTarget;
        time = seconds;
        *setNow = false;
        // time keeps the seconds per unit of change, not this duration: going from 1.0 to 0.25 at
        // 2 seconds per unit lasts 1.5 seconds.
        return seconds * change;
    }
    target = newTarget;
    time = 0.0f;
    *setNow = true;
    return 0.0f;
}

float Fade::Step(float value, float dt)
{
    if (time == 0.0f) return value;
    const float step = dt / time;
    const float left = target - value;
    // Comparing with the distance left prevents overshoot: with time 2 and dt 0.1 the step is
    // 0.05, so 0.97 moving to 1 lands exactly on 1.
    if (step >= std::fabs(left)) {
        time = 0.0f;
        return target;
    }
    return left > 0.0f ? value + step : value - step;
}

void BoxCorners(const Vector3& a, const Vector3& b, const Matrix43& m, Vector3 corners[8])
{
    const Vector3 local[8] = {
        {a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}, {a.x, a.y, b.z},
        {a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z},
    };
    for (int i = 0; i < 8; ++i) corners[i] = m.Apply(local[i]);
}

int CountBoxFaceCrossings(const Vector3& p0, const Vector3& p1, const Vector3 corners[8])
{
    int count = 0;
    for (const auto& f : kFaces) {
        // Each quad is listed around its rim, so q0-q2 is a diagonal and the two triangles below
        // cover the whole face.
        const Vector3& q0 = corners[f[0]];
        const Vector3& q1 = corners[f[1]];
        const Vector3& q2 = corners[f[2]];
        const Vector3& q3 = corners[f[3]];
        // Edges count inside a face, so the diagonal between its triangles is not a gap; the
        // face is counted once however many of its triangles the segment touches.
        if (SegmentHitsTriangle(nullptr, q0, q1, q2, p0, p1, true) ||
            SegmentHitsTriangle(nullptr, q0, q2, q3, p0, p1, true))
            ++count;
    }
    return count;
}

bool IsPointInsideBox(const Vector3& point, const Vector3 corners[8])
{
    const Vector3 top(point.x, point.y + 10000.0f, point.z);
    // From inside, the segment leaves through one face; from below the box it enters and leaves,
    // giving two.
    return (CountBoxFaceCrossings(point, top, corners) & 1) != 0;
}

Vector3 BoxPointAt(const Vector3 corners[8], float fraction)
{
    const Vector3 bottom = (corners[0] + corners[2]) * 0.5f;
    const Vector3 topMiddle = (corners[4] + corners[6]) * 0.5f;
    return bottom + (topMiddle - bottom) * fraction;
}

BoxCylinder CylinderOfBox(const Vector3 corners[8])
{
    BoxCylinder c;
    c.centre = (corners[0] + corners[6]) * 0.5f;
    const Vector3 bottom = (corners[0] + corners[2]) * 0.5f;
    Vector3 axis = c.centre - bottom;
    const float half = axis.Length();
    c.height = 2.0f * half;
    if (half > 1e-12f && std::isfinite(half)) c.axis = Vector3(axis.x / half, axis.y / half, axis.z / half);
    c.radius = Vector3::Distance(corners[0], bottom);
    return c;
}

std::uint32_t ShadowColour(std::uint32_t colour, float effectiveAlpha)
{
    float a = std::isnan(effectiveAlpha) ? 0.0f : std::clamp(effectiveAlpha, 0.0f, 1.0f);
    // Alpha 0x80 at 0.3 gives 38.4, kept as 38.
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * a) & 0xFFu;
    return (alpha << 24) | (colour & 0xFFFFFFu);
}

bool DrawsInPass(int alphaByte, int pass)
{
    if (alphaByte <= 0) return false;
    if (pass == 0) return alphaByte == 255;
    if (pass > 0) return alphaByte < 255;
    return true;
}

std::uint32_t DrawColour(std::uint32_t tint, int alphaByte)
{
    if (tint != 0) return tint;
    // A tint returns before this with its own alpha, and alphaByte is then ignored. Without one,
    // 128 gives 0x80FFFFFF.
    if (alphaByte < 255) return (static_cast<std::uint32_t>(alphaByte) << 24) | 0xFFFFFFu;
    return 0xFFFFFFFFu;
}

} // namespace object3d
