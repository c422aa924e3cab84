// Geometry on Vector3 points and directions: headings and angle arithmetic in the horizontal
// plane, interpolation, segment tests against triangles, quads, boxes and cylinders, box
// corners and bounds and their screen rectangle, point in polygon, and the oriented box.
//
// Conventions:
// - y is up; the horizontal plane is x-z. A heading is in degrees: 0 along +x, 90 along +z.
// - Box corners from the minimum (x0, y0, z0) and maximum (x1, y1, z1):
//   0 (x0,y0,z0), 1 (x0,y0,z1), 2 (x1,y0,z1), 3 (x1,y0,z0),
//   4 (x0,y1,z0), 5 (x0,y1,z1), 6 (x1,y1,z1), 7 (x1,y1,z0).
// - Matrices map a point p to R.p + t (Matrix43).
//
// The functions that need the render device's transforms or the active location's camera ask a
// port (core/math/GeometryPort.h). Its defaults leave corners untransformed, map the screen by the
// identity and know no active location.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/math/DynArray.h"
#include "core/math/GeometryPort.h"
#include "core/math/Matrix.h"

// ---------------------------------------------------------------- angles in the x-z plane

// (x, z) turned by +angle degrees about (cx, cz).
void RotateXZ(float x, float z, float angle, float cx, float cz, float* outX, float* outZ);
// The point with x and z turned as by RotateXZ about the centre's x and z; y unchanged.
Vector3 RotatePointY(const Vector3& point, float angle, const Vector3& centre);
// (x + cos h . d, y, z + sin h . d).
Vector3 PointAtAngle(const Vector3& point, float heading, float distance);
Vector3 VectorAtAngle(const Vector3& point, float heading, float distance);
// atan2(x, -z) in degrees - 90 (double precision): in (-270, 90]; y is ignored.
float DirectionToAngle(const Vector3& direction);
// DirectionToAngle of to - from.
float AngleToPoint(const Vector3& from, const Vector3& to);
// The signed shortest turn from a to b in degrees, in [-180, 180]; an exact half turn gives
// -180 when b >= a and 180 otherwise.
float AngleDiff(float a, float b);
// The angle in radians between two vectors (callers pass unit vectors).
float AngleBetween(const Vector3& a, const Vector3& b);

// ---------------------------------------------------------------- interpolation

// x and z interpolated (t not limited), y taken from b.
Vector3 LerpPoint(const Vector3& a, const Vector3& b, float t);
// a (1 - t) + b t with t limited to [0, 1].
Vector3 LerpVector(const Vector3& a, const Vector3& b, float t);
// A direction between two directions; a zero input yields the other one; opposite directions
// at the midpoint yield b for t >= 0.5, else a.
Vector3 LerpDirection(const Vector3& a, const Vector3& b, float t);

// ---------------------------------------------------------------- segment tests

// The segment p0-p1 against triangle (a, b, c): true when p0 and p1 lie on opposite sides of
// the plane and the crossing point lies strictly inside all three edges (a point on an edge is a
// miss for both triangles that share it). The side of an end is the sign bit of its signed
// distance, so an end exactly on the plane (+0) crosses together with an end below it, and a
// segment lying in the plane never crosses. The crossing point is written to hit (may be null)
// whenever the ends straddle the plane.
// With edgesCount a point on an edge (within a slack of 1e-5 of the triangle's size) is a hit:
// picks and shadow rays through a vertex, or along a shared edge, must not fall through.
bool SegmentHitsTriangle(Vector3* hit, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p0,
                         const Vector3& p1, bool edgesCount = false);
// Triangle (q0, q1, q2), failing that (q0, q2, q3). hit may be null.
bool SegmentHitsQuad(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, const Vector3& q2,
                     const Vector3& q3, Vector3* hit);
// The two vertical diagonal sections and the bottom and top faces of the box (side faces are
// not tested): true at the first hit.
bool SegmentHitsAABox(const Vector3& p0, const Vector3& p1, const Vector3& boxMin, const Vector3& boxMax);
bool SegmentHitsBoxCorners(const Vector3& p0, const Vector3& p1, const Vector3 corners[8]);
// The twelve face triangles; for each hit strictly nearer to p0 than *nearest, stores the
// distance and the hit point and counts one. Returns the count.
int SegmentNearestBoxHit(const Vector3& p0, const Vector3& p1, const Vector3 corners[8], Vector3* hit, float* nearest);
// The corners of the standing quad on a base point that turns to face the active location's
// game camera: e raised by height, f raised by height, f, e. False when no location is active.
bool StandingQuadCorners(const Vector3& base, float width, float height, const Vector3& camera, Vector3 out[4]);
// SegmentHitsQuad against that quad; false when no location is active.
bool SegmentHitsStandingQuad(const Vector3& p0, const Vector3& p1, const Vector3& base, float width, float height,
                             Vector3* hit);

// A cylinder: centre of its axis, unit axis direction, full height along the axis, radius.
struct Cylinder {
    Vector3 centre;
    Vector3 axis{0.0f, 1.0f, 0.0f};
    float height = 0.0f;
    float radius = 0.0f;
};

// 0, 1 or 2 line parameters where the line origin + t . direction crosses the cylinder's wall
// or end caps. A zero direction crosses nothing (0).
int LineCylinderSolve(const Vector3& origin, const Vector3& direction, const Cylinder& cylinder, float t[2]);
// The nearest crossing of the segment with the cylinder when it is on the segment and not
// farther than *nearest: stores the distance and hit point and returns the number of crossings
// of the line; 0 otherwise.
int SegmentHitsCylinder(const Vector3& p0, const Vector3& p1, const Cylinder& cylinder, Vector3* hit, float* nearest);

// ---------------------------------------------------------------- boxes and bounds

// An integer screen rectangle (inclusive).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The eight corners; with transform, each then transformed by the device's object-to-clip
// matrix.
void BoxCornersFromMinMax(const Vector3& boxMin, const Vector3& boxMax, Vector3 corners[8], bool transform);
// The eight corners; with transform, each transformed by the given matrix.
void GetBoxCorners(const Vector3& boxMin, const Vector3& boxMax, const Matrix43& matrix, Vector3 corners[8],
                   bool transform);
// The screen rectangle of the box's corners (built into the corner buffer, which may be null).
// In perspective a corner at or behind the eye makes the rectangle cover everything.
void ProjectBoxToScreenRect(const Vector3& boxMin, const Vector3& boxMax, ScreenRect* rect, Vector3* corners,
                            bool transform);
void GetBoxScreenRect(const Vector3& boxMin, const Vector3& boxMax, ScreenRect* rect);
// min and max become the axis-aligned bounds of the eight corners after the matrix.
void TransformBounds(Vector3& boxMin, Vector3& boxMax, const Matrix43& matrix);
// min and max widened per component to contain the point.
void GrowBounds(const Vector3& point, Vector3& boxMin, Vector3& boxMax);

// ---------------------------------------------------------------- point in polygon

// One polygon point: its first two floats.
struct PolygonPoint {
    float u;
    float v;
};

// Whether (u, v) lies inside the polygon (even-odd rule over the edges including the closing
// one; a point on an edge running along v is inside). Fewer than 3 points: false.
// pointAt(i) gives point i as a PolygonPoint.
template <typename PointAt>
bool PointInPolygonWith(float u, float v, int count, PointAt pointAt)
{
    if (count < 3) return false;
    bool inside = false;
    PolygonPoint p = pointAt(count - 1);
    for (int i = 0; i < count; ++i) {
        const PolygonPoint q = pointAt(i); // the edge runs from p to q
        if ((p.v <= v && v < q.v) || (q.v <= v && v < p.v)) {
            const float edgeU = p.u + (q.u - p.u) * (v - p.v) / (q.v - p.v);
            if (u < edgeU) inside = !inside;
        }
        if (p.v == q.v && v == p.v && u >= (p.u < q.u ? p.u : q.u) && u <= (p.u < q.u ? q.u : p.u)) return true;
        p = q;
    }
    return inside;
}

bool PointInPolygonXZ(float u, float v, const PolygonPoint* const* points, int count);

// The same over a DynArray of pointers to points whose first two floats are the coordinates
// (x and z of a world position, or x and y of a screen position).
template <typename P>
bool PointInPolygonXZ(float u, float v, const DynArray<P*>& polygon)
{
    static_assert(std::is_trivially_copyable_v<P> && sizeof(P) >= sizeof(PolygonPoint),
                  "polygon points start with two floats");
    return PointInPolygonWith(u, v, polygon.count, [&polygon](int i) {
        PolygonPoint pt;
        std::memcpy(&pt, polygon.items[i], sizeof pt);
        return pt;
    });
}

// ---------------------------------------------------------------- oriented box

struct OrientedBox {
    Vector3 centre;
    Vector3 axis[3];
    float halfExtent[3] = {0.0f, 0.0f, 0.0f};

    // All fields 0.
    void Clear();
    // From eight corners in the standard order: axis 0 along c0 - c1, axis 1 along c5 - c1,
    // axis 2 along c2 - c1, each half-extent half that length; centre halfway from c0 to c6.
    // A flat box (an edge of length 0) gets a unit axis perpendicular to the others.
    void FromCorners(const Vector3 corners[8]);
    // True when the point's distance from the centre along each axis is at most that
    // half-extent plus the margin.
    bool Contains(const Vector3& point, float margin) const;
    // The radius of the sphere around the centre that holds the box.
    float BoundingRadius() const;
};
