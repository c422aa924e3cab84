/*
 * Computes flight paths step by step: a parabola through a target, a throw straight up and down,
 * and a straight line. Setup must answer true before Advance is used; each Advance then runs the
 * shared clock, keeps the old point in previous and sets the new current. The vertical and linear
 * flights report arrival, while the ballistic one flies on past its target and leaves the end to
 * the caller.
 */
#include "objects/Trajectory.h"

#include <algorithm>
#include <cmath>

namespace {

// Closer than this the start and target of a flight count as one point.
constexpr float kSamePoint = 1e-6f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

bool Trajectory::SetEnds(const Vector3& from, const Vector3& to, float gravityValue)
{
    start = current = previous = from;
    target = to;
    gravity = gravityValue;
    elapsed = 0.0f;
    return true;
}

int Trajectory::Advance(float dt)
{
    // Written as a negation so that NaN is refused along with zero and negative steps; nothing
    // changes then, and previous keeps its point.
    if (!(dt > 0.0f)) return kNoStep;
    elapsed += dt;
    previous = current;
    return kMoved;
}

// ---------------------------------------------------------------- ballistic

bool BallisticTrajectory::Setup(const Vector3& from, const Vector3& to, float angleDegrees, float gravityValue)
{
    SetEnds(from, to, gravityValue);
    launchAngle = angleDegrees * kPi / 180.0f;
    sinAngle = std::sin(launchAngle);
    cosAngle = std::cos(launchAngle);
    dx = to.x - from.x;
    dy = to.y - from.y;
    dz = to.z - from.z;
    horizontalDistance = std::sqrt(dx * dx + dz * dz);
    const float d = horizontalDistance;
    // No horizontal distance, a launch straight up (or beyond) or no pull down: no parabola
    // through the target, and the formula below would divide by zero.
    if (!Finite(from) || !Finite(to) || !(d > kSamePoint) || !(cosAngle > 1e-6f) || !(gravityValue > 0.0f))
        return false;
    // The parabola's height equation at the target, solved for the squared speed. At 45 degrees,
    // distance 10, equal height and gravity 10 it gives 100, so the speed is 10. A target above
    // the launch line makes it negative, which the next check refuses.
    const float v2 = (gravityValue * d * d) / (d * sinAngle / cosAngle - dy) / (2.0f * cosAngle * cosAngle);
    if (!(v2 > 0.0f) || !std::isfinite(v2)) return false;
    launchSpeed = std::sqrt(v2);
    // A tiny first step fills delta before the first real one; the clock therefore starts at a
    // millionth of a second.
    Advance(0.000001f);
    return true;
}

int BallisticTrajectory::Advance(float dt)
{
    if (Trajectory::Advance(dt) == kNoStep) return kNoStep;
    const float t = elapsed;
    current.y = launchSpeed * t * sinAngle - 0.5f * gravity * t * t + start.y;
    const float f = (launchSpeed * t * cosAngle) / horizontalDistance;
    current.x = start.x + f * dx;
    current.z = start.z + f * dz;
    delta = Vector3(current.x - previous.x, current.y - previous.y, current.z - previous.z);
    return kMoved;
}

// ---------------------------------------------------------------- vertical throw

bool VerticalThrowTrajectory::Setup(const Vector3& from, float apex, float landingOffset, float gravityValue)
{
    SetEnds(from, from, gravityValue);
    target.y += landingOffset;
    // Capped at the apex, since a higher landing point is never reached: with apex 2 and offset 3
    // the flight ends once it is past the top.
    landingLimit = std::min(apex, landingOffset);
    apexHeight = apex;
    pastApex = false;
    lastHeight = 0.0f;
    // Without height the throw is no flight; without gravity it would rise for ever.
    if (!(apex > 0.0f) || !(gravityValue > 0.0f) || !std::isfinite(apex) || !std::isfinite(gravityValue) ||
        !std::isfinite(landingOffset))
        return false;
    // Matches the height formula in Advance, which subtracts gravity * t * t without the usual
    // half. Apex 4 and gravity 9 give speed 12, and 12t - 9t² peaks at 4 when t is 2/3.
    initialSpeed = 2.0f * gravityValue * std::sqrt(apex / gravityValue);
    delta = Vector3(0.0f, 1.0f, 0.0f);
    return true;
}

int VerticalThrowTrajectory::Advance(float dt)
{
    if (Trajectory::Advance(dt) == kNoStep) return kNoStep;
    const float t = elapsed;
    const float h = (initialSpeed - gravity * t) * t;
    // Remembered because the rise passes through the same low heights as the fall; only the fall
    // may count as landing.
    if (!pastApex && h <= lastHeight) pastApex = true;
    lastHeight = h;
    current = Vector3(start.x, start.y + h, start.z);
    delta = Vector3(current.x - previous.x, current.y - previous.y, current.z - previous.z);
    return pastApex && h <= landingLimit ? kArrived : kMoved;
}

// ---------------------------------------------------------------- linear

bool LinearTrajectory::Setup(const Vector3& from, const Vector3& to, float speedValue, float gravityValue)
{
    start = current = previous = from;
    target = to;
    speed = speedValue;
    gravity = gravityValue;
    const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!Finite(from) || !Finite(to) || !std::isfinite(length)) return false;
    if (length <= kSamePoint) {
        // Already there: no direction, and the flight arrives at its first step.
        delta = Vector3();
        flightTime = 0.0f;
        return true;
    }
    if (!(speedValue > 0.0f) || !std::isfinite(speedValue)) return false; // it would never arrive
    // Here delta is a velocity per second, not the last step: from the origin to (3, 0, 4) at
    // speed 10 it is (6, 0, 8), with a flight time of 0.5.
    const float k = speedValue / length;
    delta = Vector3(d.x * k, d.y * k, d.z * k);
    flightTime = length / speedValue;
    return true;
}

int LinearTrajectory::Advance(float dt)
{
    if (Trajectory::Advance(dt) == kNoStep) return kNoStep;
    current = Vector3(current.x + dt * delta.x, current.y + dt * delta.y, current.z + dt * delta.z);
    return elapsed >= flightTime ? kArrived : kMoved;
}

// ---------------------------------------------------------------- choosing the angle

float ChooseBallisticAngle(const Vector3& from, const Vector3& to, float baseDegrees)
{
    const float hx = to.x - from.x, hz = to.z - from.z;
    const float d = std::sqrt(hx * hx + hz * hz);
    const float rise = to.y - from.y;
    float e;
    if (std::fabs(d) < 0.0000001f)
        e = to.y < from.y ? -90.0f : 90.0f;
    else
        e = rise == 0.0f ? 0.0f : std::atan(rise / d) * 180.0f / kPi;
    const float b = std::clamp(baseDegrees, 0.01f, 80.0f);
    if (e < 0.0f) return b;
    // Aims above the target's elevation by a fifth of what is left to the vertical, and at least 5
    // degrees above the base. Elevation 45 with base 30 gives 54; a level target with base 45
    // gives 50.
    return std::max(e + 0.2f * (90.0f - e), b + 5.0f);
}
