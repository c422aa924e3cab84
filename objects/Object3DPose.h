// The arithmetic of an Object3D's placement, fades, box and draw passes, apart from the object so
// that it can be tested without a model, a location or a device.
//
// Conventions: angles in degrees; a heading angle a looks along (cos a, 0, sin a); y is up.
// An object's box corners are kept in this order: the bottom face (A.x, A.y, A.z),
// (B.x, A.y, A.z), (B.x, A.y, B.z), (A.x, A.y, B.z), then the top face the same way with B.y;
// corner 6 is opposite corner 0 and corner 2 is diagonal to corner 0 on the bottom face.
//
// Nothing here fails: degenerate input (a zero or vertical direction, a flat box) gives a
// defined result, documented per function.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

namespace object3d {

// The up angle is kept within this range, so that the tilt never reaches the vertical.
constexpr float kMaxAngleUp = 89.0f;

// The horizontal unit heading of a direction: y dropped, then normalised. A vertical or zero
// direction has no horizontal part; it keeps the previous heading instead of dividing by zero.
Vector3 HeadingOf(const Vector3& direction, const Vector3& previousHeading);

// The direction handed to the model: the unit heading with y replaced by tan(angleUp) when
// |angleUp| > 0.001 (x and z stay those of the unit heading, so the vector is not normalised).
Vector3 TiltedDirection(const Vector3& heading, float angleUp);

// -89..89.
float ClampAngleUp(float degrees);

// The up angle that looks along a 3D vector: +-90 when it is (nearly) vertical, else
// atan(v.y / horizontal length) in degrees.
float AngleUpAlong(const Vector3& vector);

// The heading direction of an angle in degrees.
Vector3 DirectionOfAngle(float degrees);

// The alpha byte of an effective alpha: 255 at 1 or more, else c = alpha x 255 rounded to the
// nearer of floor(c) and ceil(c), ties to floor (127.5 gives 127). Negative values give 0.
int AlphaByteOf(float effectiveAlpha);

// One fade: the value moves toward the target by dt / fadeTime a step (fadeTime is the time a
// change of 1.0 takes).
struct Fade {
    float target = 0.0f;
    float time = 0.0f; // 0: no fade running

    bool Running() const { return time != 0.0f; }
    // Starts a fade of value toward target (negative targets become 0). Returns the fade's
    // duration; 0 and *setNow true when the value is to be set at once (time <= 0 or a change
    // below 0.001).
    float Start(float value, float newTarget, float seconds, bool* setNow);
    // The value after dt; ends the fade when it arrives.
    float Step(float value, float dt);
};

// The eight world corners of the model box A-B under the matrix, in the object's corner order.
void BoxCorners(const Vector3& boxMin, const Vector3& boxMax, const Matrix43& matrix, Vector3 corners[8]);

// The number of box faces (of the six) that the segment p0-p1 crosses. A face counts once even
// when the segment goes through the diagonal between its two triangles.
int CountBoxFaceCrossings(const Vector3& p0, const Vector3& p1, const Vector3 corners[8]);

// True when the point lies inside the box: the vertical segment from it to 10000 above crosses an
// odd number of faces.
bool IsPointInsideBox(const Vector3& point, const Vector3 corners[8]);

// The point at a fraction of the box's height on the line from the middle of the bottom face to
// the middle of the top face (0.5 gives the box centre).
Vector3 BoxPointAt(const Vector3 corners[8], float fraction);

// The bounding cylinder that the box gives. A flat box (bottom and centre at one point) keeps the
// vertical axis.
struct BoxCylinder {
    Vector3 centre;
    Vector3 axis{0.0f, 1.0f, 0.0f};
    float height = 0.0f;
    float radius = 0.0f; // half the bottom diagonal
};
BoxCylinder CylinderOfBox(const Vector3 corners[8]);

// The ground-shadow colour: the colour's alpha scaled by the effective alpha (clamped to 0..1, so
// an object brighter than opaque never wraps the byte), truncated; RGB unchanged.
std::uint32_t ShadowColour(std::uint32_t colour, float effectiveAlpha);

// Whether an object with this alpha byte is drawn in a pass: never at 0; pass 0 only opaque
// objects (255); a pass above 0 only translucent ones; a negative pass every visible one.
bool DrawsInPass(int alphaByte, int pass);

// The vertex colour of a draw: the tint when not 0; else alpha byte over white when translucent;
// else white.
std::uint32_t DrawColour(std::uint32_t tint, int alphaByte);

} // namespace object3d
