// `Trajectory`: the flight of a thrown object or a missile. It knows where the flight started,
// where it is aimed and where the flying object is now, and advances one frame time at a time;
// each kind computes the position from the elapsed time, never by summing steps.
//
// Kinds (their numbers are kept in saved states): 0 the base, which never moves; 1 a ballistic
// parabola between two points for a launch angle and gravity; 2 a vertical throw up and down
// again; 3 a straight line at constant speed. Advance answers 0 (no step: a frame time that is
// not positive), 1 (moved) or 2 (arrived). A ballistic flight never arrives by itself: it goes
// on past and below its target until its owner stops it.
//
// Failures: a setup that describes no flight answers false and the owner does not fly: a
// ballistic angle that cannot reach the target, a target straight above or below the start
// (no horizontal distance), a launch angle of 90 degrees or more, gravity of 0 or less; a vertical
// throw with no height or gravity of 0 or less (it would rise for ever); a linear flight at a speed
// of 0 or less toward a distinct target. A linear flight to its own start arrives at the first
// step.
#pragma once

#include "core/math/Matrix.h"

class Trajectory {
public:
    enum Kind { kBase = 0, kBallistic = 1, kVerticalThrow = 2, kLinear = 3 };
    enum Step { kNoStep = 0, kMoved = 1, kArrived = 2 };

    Trajectory() = default;
    virtual ~Trajectory() = default;

    // start = current = previous = from; the target and gravity stored; elapsed 0. True.
    bool SetEnds(const Vector3& from, const Vector3& to, float gravityValue);
    // The base step: nothing (0) for a frame time that is not positive, else elapsed grows,
    // previous = current and the answer is 1.
    virtual int Advance(float dt);

    int kind = kBase;
    Vector3 current;
    Vector3 previous;
    Vector3 start;
    Vector3 target;
    // The last step's displacement (ballistic, vertical) or the velocity per second (linear).
    Vector3 delta;
    bool orient = true;
    float gravity = 300.0f;
    float elapsed = 0.0f;
};

class BallisticTrajectory : public Trajectory {
public:
    BallisticTrajectory() { kind = kBallistic; }
    // Angle in degrees; false when no parabola at that angle reaches the target.
    bool Setup(const Vector3& from, const Vector3& to, float angleDegrees, float gravityValue);
    int Advance(float dt) override;

    float launchAngle = 0.0f; // radians
    float sinAngle = 0.0f;
    float cosAngle = 0.0f;
    float launchSpeed = 0.0f;
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    float horizontalDistance = 0.0f;
};

class VerticalThrowTrajectory : public Trajectory {
public:
    VerticalThrowTrajectory()
    {
        kind = kVerticalThrow;
        orient = false;
    }
    // Up to the apex height above the start and down to the landing offset; false for a height or
    // gravity of 0 or less.
    bool Setup(const Vector3& from, float apex, float landingOffset, float gravityValue);
    int Advance(float dt) override;

    float apexHeight = 0.0f;
    float landingLimit = 0.0f;
    float lastHeight = 0.0f;
    float initialSpeed = 0.0f;
    bool pastApex = false;
};

class LinearTrajectory : public Trajectory {
public:
    LinearTrajectory() { kind = kLinear; }
    // False for a speed of 0 or less toward a distinct target.
    bool Setup(const Vector3& from, const Vector3& to, float speedValue, float gravityValue);
    int Advance(float dt) override;

    float speed = 0.0f;
    float flightTime = 0.0f;
};

// The launch angle (degrees) a thrower at `from` uses toward `to` for a base angle: the base
// (clamped to 0.01..80) for a target below, else the larger of the elevation plus a fifth of what
// is left to 90 degrees and the base plus 5.
float ChooseBallisticAngle(const Vector3& from, const Vector3& to, float baseDegrees);
