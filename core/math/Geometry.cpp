/*
 * Works out headings in the XZ plane, blends vectors, tests segments against triangles, boxes and
 * cylinders, and builds box bounds on the screen and in space. The quad and box tests all come
 * down to the one triangle test. Box code shares a fixed order of eight corners, which the
 * triangle tables and the oriented box rely on. No state is kept here: camera, matrix and screen
 * mapping are asked from ports::Geometry() at each use. Where a function takes a nearest distance,
 * the caller must set it beforehand, as it is both the limit and the result.
 */
#include "core/math/Geometry.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsZero(const Vector3& v) { return std::fabs(v.x) < 1e-6f && std::fabs(v.y) < 1e-6f && std::fabs(v.z) < 1e-6f; }

} // namespace

// ---------------------------------------------------------------- angles

void RotateXZ(float x, float z, float angle, float cx, float cz, float* outX, float* outZ)
{
    const float a = DegToRad(angle);
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float dx = x - cx;
    const float dz = z - cz;
    // A positive angle turns +x towards +z: 90 degrees about the origin takes (1, 0) to (0, 1).
    const float rx = cx + dx * c - dz * s;
    const float rz = cz + dx * s + dz * c;
    if (outX) *outX = rx;
    if (outZ) *outZ = rz;
}

Vector3 RotatePointY(const Vector3& point, float angle, const Vector3& centre)
{
    // The copy keeps the height; only x and z are overwritten.
    Vector3 r = point;
    RotateXZ(point.x, point.z, angle, centre.x, centre.z, &r.x, &r.z);
    return r;
}

Vector3 PointAtAngle(const Vector3& point, float heading, float distance)
{
    // Heading 0 points along +x and 90 along +z, the same sense of turning as in RotateXZ.
    const float h = DegToRad(heading);
    return Vector3(point.x + std::cos(h) * distance, point.y, point.z + std::sin(h) * distance);
}

Vector3 VectorAtAngle(const Vector3& point, float heading, float distance)
{
    return PointAtAngle(point, heading, distance);
}

float DirectionToAngle(const Vector3& direction)
{
    const double pi = static_cast<double>(kPi);
    // The inverse of PointAtAngle's heading: +x gives 90 - 90 = 0 and -z gives 0 - 90 = -90. The
    // result lies between -270 and 90 and is not brought into 0 to 360, so compare two such angles
    // with AngleDiff.
    const double a =
        std::atan2(static_cast<double>(direction.x), -static_cast<double>(direction.z)) * 180.0 / pi - 90.0;
    return static_cast<float>(a);
}

float AngleToPoint(const Vector3& from, const Vector3& to) { return DirectionToAngle(to - from); }

float AngleDiff(float a, float b)
{
    // The signed short way from a to b. From 350 to 10, c is 340 and e is 20; b is below a, so the
    // result is +20. Exactly opposite angles give -180 when b is the larger and 180 otherwise.
    const float c = std::fmod(std::fabs(b - a), 360.0f);
    const float e = 360.0f - c;
    if (c < e) return (b >= a) ? c : -c;
    return (b >= a) ? -e : e;
}

float AngleBetween(const Vector3& a, const Vector3& b)
{
    const float lengths = a.Length() * b.Length();
    // Written as a negated comparison so that a NaN length also ends here, like a zero vector. The
    // angle returned below is in radians, unlike the headings above.
    if (!(lengths > 0.0f)) return 0.0f;
    // Rounding can push the cosine of (anti)parallel unit vectors just past 1.
    const float c = std::clamp(Vector3::Dot(a, b) / lengths, -1.0f, 1.0f);
    return std::acos(c);
}

// ---------------------------------------------------------------- interpolation

Vector3 LerpPoint(const Vector3& a, const Vector3& b, float t)
{
    // The height is taken from b at once rather than blended, and t is not clamped, so values
    // outside 0 to 1 go beyond the two points.
    return Vector3(a.x + (b.x - a.x) * t, b.y, a.z + (b.z - a.z) * t);
}

Vector3 LerpVector(const Vector3& a, const Vector3& b, float t)
{
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float s = 1.0f - t;
    return Vector3(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
}

Vector3 LerpDirection(const Vector3& a, const Vector3& b, float t)
{
    // A zero vector has no direction to blend, so the other one is returned as it is, without
    // being normalised.
    if (IsZero(a)) return b;
    if (IsZero(b)) return a;
    Vector3 na = a;
    na.Normalize();
    Vector3 nb = b;
    nb.Normalize();
    Vector3 r = LerpVector(na, nb, t);
    // Opposite directions cancel out near t = 0.5 and leave nothing to normalise; the end nearer
    // to t is returned instead.
    if (IsZero(r)) return (t >= 0.5f) ? nb : na;
    r.Normalize();
    return r;
}

// ---------------------------------------------------------------- segment tests

bool SegmentHitsTriangle(Vector3* hit, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p0,
                         const Vector3& p1, bool edgesCount)
{
    // The normal is left unnormalised: the tests below need only signs and ratios, in which its
    // length cancels out. That length is twice the triangle's area.
    const Vector3 n = Vector3::Cross(b - a, c - b);
    const float na = Vector3::Dot(n, a);
    const float d0 = Vector3::Dot(n, p0) - na;
    const float d1 = Vector3::Dot(n, p1) - na;
    // A zero distance counts by its sign bit (+0 above the plane, -0 below), so an end exactly
    // on the plane belongs to one side and a segment from it into the other side crosses.
    if (d0 == d1) return false;
    if (std::signbit(d0) == std::signbit(d1)) return false;
    // The test for equal distances above keeps the divisor from being 0, which also covers a
    // segment parallel to the plane and a triangle without area. With d0 = 3 and d1 = -1 the point
    // lies at 3/4 of the segment.
    const Vector3 q = p0 + (p1 - p0) * (d0 / (d0 - d1));
    // Stored before the edges are tested, so the caller may use the point only when the result is
    // true.
    if (hit) *hit = q;
    // On the inner side of every edge: the edge's cross product points along n (strictly, unless
    // edges count; then within a slack relative to the triangle's size).
    const float slack = edgesCount ? -1.0e-5f * Vector3::Dot(n, n) : 0.0f;
    // The side value and n dot n both grow with the square of the area, so one slack factor suits
    // small and large triangles alike.
    auto outside = [&](float side) { return edgesCount ? side < slack : side <= 0.0f; };
    if (outside(Vector3::Dot(Vector3::Cross(b - a, q - a), n))) return false;
    if (outside(Vector3::Dot(Vector3::Cross(c - b, q - b), n))) return false;
    if (outside(Vector3::Dot(Vector3::Cross(a - c, q - c), n))) return false;
    return true;
}

bool SegmentHitsQuad(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, const Vector3& q2,
                     const Vector3& q3, Vector3* hit)
{
    // Split along the diagonal q0-q2, so the corners must be given in order around the outline.
    if (SegmentHitsTriangle(hit, q0, q1, q2, p0, p1)) return true;
    return SegmentHitsTriangle(hit, q0, q2, q3, p0, p1);
}

namespace {

// Two upright sections through the diagonals (0-2-6-4 and 1-5-7-3), then the bottom and the top. A
// line that enters by one side face and leaves by another must cross a diagonal, so the side faces
// need no triangles. A segment lying wholly between the sections crosses nothing and counts as a
// miss.
constexpr int kSectionTriangles[8][3] = {
    {0, 6, 4}, {0, 2, 6}, {1, 5, 7}, {1, 7, 3}, {0, 1, 2}, {0, 2, 3}, {4, 7, 6}, {4, 6, 5},
};

// The real surface, two triangles to a face: the four sides in turn, then bottom and top. Nearest
// hits need these, since the diagonal sections lie inside the box. The winding is free because the
// triangle test accepts crossings from both sides.
constexpr int kFaceTriangles[12][3] = {
    {0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3},
    {3, 7, 4}, {3, 4, 0}, {0, 1, 2}, {0, 2, 3}, {4, 7, 6}, {4, 6, 5},
};

// Sets the corner order the tables above index: 0 to 3 go round the bottom, corner i + 4 lies
// above corner i, and 0 and 6 are opposite ends of a diagonal. A change here must be matched in
// both tables and in OrientedBox::FromCorners.
void MinMaxCorners(const Vector3& lo, const Vector3& hi, Vector3 c[8])
{
    c[0].Set(lo.x, lo.y, lo.z);
    c[1].Set(lo.x, lo.y, hi.z);
    c[2].Set(hi.x, lo.y, hi.z);
    c[3].Set(hi.x, lo.y, lo.z);
    c[4].Set(lo.x, hi.y, lo.z);
    c[5].Set(lo.x, hi.y, hi.z);
    c[6].Set(hi.x, hi.y, hi.z);
    c[7].Set(hi.x, hi.y, lo.z);
}

} // namespace

bool SegmentHitsBoxCorners(const Vector3& p0, const Vector3& p1, const Vector3 corners[8])
{
    for (const auto& tri : kSectionTriangles) {
        if (SegmentHitsTriangle(nullptr, corners[tri[0]], corners[tri[1]], corners[tri[2]], p0, p1)) return true;
    }
    return false;
}

bool SegmentHitsAABox(const Vector3& p0, const Vector3& p1, const Vector3& boxMin, const Vector3& boxMax)
{
    Vector3 corners[8];
    MinMaxCorners(boxMin, boxMax, corners);
    return SegmentHitsBoxCorners(p0, p1, corners);
}

int SegmentNearestBoxHit(const Vector3& p0, const Vector3& p1, const Vector3 corners[8], Vector3* hit, float* nearest)
{
    // Counts how often the nearest distance was improved, not the faces crossed. Starting from
    // 100, hits at 7 and then 3 give 2, while 3 and then 7 give 1; 0 means nothing closer than the
    // caller's limit.
    int found = 0;
    for (const auto& tri : kFaceTriangles) {
        Vector3 q;
        if (!SegmentHitsTriangle(&q, corners[tri[0]], corners[tri[1]], corners[tri[2]], p0, p1)) continue;
        const float d = Vector3::Distance(q, p0);
        if (d < *nearest) {
            *nearest = d;
            if (hit) *hit = q;
            ++found;
        }
    }
    return found;
}

bool StandingQuadCorners(const Vector3& base, float width, float height, const Vector3& camera, Vector3 out[4])
{
    Vector3 d = base - camera;
    d.y = 0.0f;
    // Seen from straight above (no horizontal offset) the quad keeps a fixed orientation
    // instead of collapsing to nothing.
    if (!d.NormalizeSafe()) d.Set(1.0f, 0.0f, 0.0f);
    // Half the width along the view direction, then a quarter turn about the base, gives one lower
    // corner; f is its mirror image through the base. With the base at the origin, the camera at
    // (0, 0, -10) and width 2, e is (-1, 0, 0) and f is (1, 0, 0).
    d *= width / 2.0f;
    const Vector3 e = RotatePointY(base + d, 90.0f, base);
    const Vector3 f(2.0f * base.x - e.x, base.y, 2.0f * base.z - e.z);
    // Upper pair first, then the lower pair in reverse, so the corners run round the outline as
    // SegmentHitsQuad needs.
    out[0] = Vector3(e.x, e.y + height, e.z);
    out[1] = Vector3(f.x, f.y + height, f.z);
    out[2] = f;
    out[3] = e;
    return true;
}

bool SegmentHitsStandingQuad(const Vector3& p0, const Vector3& p1, const Vector3& base, float width, float height,
                             Vector3* hit)
{
    Vector3 camera;
    // The quad turns with the camera, so without a camera position there is nothing to test
    // against.
    if (!ports::Geometry().GetActiveCameraPosition(camera)) return false;
    Vector3 q[4];
    StandingQuadCorners(base, width, height, camera, q);
    return SegmentHitsQuad(p0, p1, q[0], q[1], q[2], q[3], hit);
}

int LineCylinderSolve(const Vector3& origin, const Vector3& direction, const Cylinder& cylinder, float t[2])
{
    constexpr float kEpsilon = 1e-12f;
    const Vector3& W = cylinder.axis;
    Vector3 U;
    // U is built perpendicular to the axis W from W.z and the larger of W.x and W.y. This keeps
    // the square root away from 0 for any axis that is not zero.
    if (std::fabs(W.y) > std::fabs(W.x)) {
        const float inv = 1.0f / std::sqrt(W.y * W.y + W.z * W.z);
        U.Set(0.0f, W.z * inv, -W.y * inv);
    } else {
        const float len = std::sqrt(W.x * W.x + W.z * W.z);
        if (len == 0.0f) return 0; // a zero axis defines no cylinder
        const float inv = 1.0f / len;
        U.Set(-W.z * inv, 0.0f, W.x * inv);
    }
    // U, V and W form the cylinder's own frame, in which z runs along the axis. The axis must have
    // unit length, or the heights and radii measured in this frame would be scaled.
    const Vector3 V = Vector3::Cross(W, U);

    Vector3 d(Vector3::Dot(U, direction), Vector3::Dot(V, direction), Vector3::Dot(W, direction));
    const float dLength = d.Length();
    // A zero direction is no line: it crosses nothing.
    if (!(dLength > 1e-6f)) return 0;
    // From here on d has length 1 and the solutions are distances; multiplying by s turns them
    // back into multiples of direction. With a direction of length 4, a wall 2 units away gives t
    // = 0.5.
    const float s = 1.0f / dLength;
    d *= s;

    const Vector3 rel = origin - cylinder.centre;
    const Vector3 p(Vector3::Dot(U, rel), Vector3::Dot(V, rel), Vector3::Dot(W, rel));
    const float h = cylinder.height * 0.5f;
    const float r2 = cylinder.radius * cylinder.radius;

    // Parallel to the axis: through both caps or not at all.
    if (std::fabs(d.z) >= 1.0f - kEpsilon) {
        if (p.x * p.x + p.y * p.y <= r2) {
            // The cap at +h is written first, so the two values are not sorted; callers must pick
            // the smaller themselves.
            t[0] = (h - p.z) * s / d.z;
            t[1] = (-h - p.z) * s / d.z;
            return 2;
        }
        return 0;
    }

    // Terms of a*t*t + 2*b*t + c = 0 for the distance to the axis; with b halved, the discriminant
    // is b*b - a*c. For radius 1, p = (-3, 0) and d = (1, 0) they are 1, -3 and 8, and the roots
    // are 2 and 4.
    const float a = d.x * d.x + d.y * d.y;
    const float b = p.x * d.x + p.y * d.y;
    const float c = p.x * p.x + p.y * p.y - r2;

    // Perpendicular to the axis: the wall only, within the height.
    if (std::fabs(d.z) <= kEpsilon) {
        // The height stays the same along such a line, so one check decides it. This case is kept
        // apart because the caps below divide by d.z.
        if (std::fabs(p.z) > h) return 0;
        const float disc = b * b - a * c;
        if (disc < 0.0f) return 0;
        if (disc > 0.0f) {
            const float root = std::sqrt(disc);
            t[0] = (-b - root) * s / a;
            t[1] = (-b + root) * s / a;
            return 2;
        }
        t[0] = -b * s / a;
        return 1;
    }

    // General case: the caps, then the wall between them.
    int n = 0;
    const float tCap0 = (h - p.z) / d.z;
    const float tCap1 = (-h - p.z) / d.z;
    for (float tc : {tCap0, tCap1}) {
        const float x = p.x + tc * d.x;
        const float y = p.y + tc * d.y;
        if (x * x + y * y <= r2) t[n++] = tc * s;
    }
    // A line meets the surface of a convex solid at no more than two points, so two cap hits
    // complete the answer.
    if (n == 2) return 2;

    const float disc = b * b - a * c;
    if (disc < 0.0f) return n;
    // The wall exists only between the two cap planes. Which plane comes first depends on the sign
    // of d.z, hence the sorting.
    const float tMin = std::min(tCap0, tCap1);
    const float tMax = std::max(tCap0, tCap1);
    float roots[2];
    int rootCount;
    if (disc > 0.0f) {
        const float root = std::sqrt(disc);
        roots[0] = (-b - root) / a;
        roots[1] = (-b + root) / a;
        rootCount = 2;
    } else {
        roots[0] = -b / a;
        rootCount = 1;
    }
    // A crossing on the rim can pass both the cap and the wall test; stopping at two keeps the
    // writes inside t.
    for (int i = 0; i < rootCount && n < 2; ++i) {
        if (roots[i] >= tMin && roots[i] <= tMax) t[n++] = roots[i] * s;
    }
    return n;
}

int SegmentHitsCylinder(const Vector3& p0, const Vector3& p1, const Cylinder& cylinder, Vector3* hit, float* nearest)
{
    const Vector3 D = p1 - p0;
    float t[2];
    const int n = LineCylinderSolve(p0, D, cylinder, t);
    if (n == 0) return 0;
    float best = -1.0f;
    for (int i = 0; i < n; ++i) {
        // The smallest value not behind p0 wins. With p0 inside the cylinder and solutions -0.5
        // and 0.4, it is 0.4, the way out.
        if (t[i] >= 0.0f && (best < 0.0f || t[i] < best)) best = t[i];
    }
    // The direction is the whole segment, so t = 1 is p1 and anything beyond it misses.
    if (best < 0.0f || best > 1.0f) return 0;
    const float distance = D.Length() * best;
    if (distance > *nearest) return 0;
    *nearest = distance;
    if (hit) *hit = p0 + D * best;
    // The number of crossings of the endless line, which may include some outside the segment;
    // callers can rely on it being nonzero for a hit.
    return n;
}

// ---------------------------------------------------------------- boxes and bounds

void BoxCornersFromMinMax(const Vector3& boxMin, const Vector3& boxMax, Vector3 corners[8], bool transform)
{
    MinMaxCorners(boxMin, boxMax, corners);
    if (!transform) return;
    Matrix43 m;
    // Without a matrix the corners stay in the space of the box.
    if (!ports::Geometry().GetWorldViewProjection(m)) return;
    for (int i = 0; i < 8; ++i) m.Transform(corners[i]);
}

void GetBoxCorners(const Vector3& boxMin, const Vector3& boxMax, const Matrix43& matrix, Vector3 corners[8],
                   bool transform)
{
    MinMaxCorners(boxMin, boxMax, corners);
    if (!transform) return;
    for (int i = 0; i < 8; ++i) matrix.Transform(corners[i]);
}

namespace {

// A power of two, which a float holds exactly, so the comparisons in ToScreenInt are not blurred
// by rounding.
constexpr int kRectLimit = 1073741824;

// The comparisons are negated so that a NaN fails the first one and becomes the lower limit
// instead of reaching the cast.
int ToScreenInt(float v)
{
    // Truncated towards zero; kept inside the rectangle's start values so the conversion is
    // always defined.
    if (!(v > -static_cast<float>(kRectLimit))) return -kRectLimit;
    if (!(v < static_cast<float>(kRectLimit))) return kRectLimit;
    return static_cast<int>(v);
}

} // namespace

void ProjectBoxToScreenRect(const Vector3& boxMin, const Vector3& boxMax, ScreenRect* rect, Vector3* corners,
                            bool transform)
{
    Vector3 local[8];
    Vector3* c = corners ? corners : local;
    BoxCornersFromMinMax(boxMin, boxMax, c, transform);

    ScreenMapping map;
    ports::Geometry().GetScreenMapping(map);

    // Starts inside out, so the first corner sets all four sides.
    ScreenRect r{kRectLimit, kRectLimit, -kRectLimit, -kRectLimit};
    for (int i = 0; i < 8; ++i) {
        float sx;
        float sy;
        if (map.projectionMode != 0) {
            sx = c[i].x * map.scaleX + map.offsetX;
            sy = c[i].y * map.scaleY + map.offsetY;
        } else {
            if (!(c[i].z < 0.0f)) {
                // At or behind the eye: the projection is undefined (or mirrored), and the box
                // reaches around the viewer; it covers the whole screen.
                r = ScreenRect{-kRectLimit, -kRectLimit, kRectLimit, kRectLimit};
                // One such corner is enough: it replaces what earlier corners gave, and the rest
                // must not shrink the rectangle again.
                break;
            }
            // Points in front of the eye have negative z, so k is positive. With z = -4, x = 2,
            // scaleX = 100 and offsetX = 320, sx is 320 + 100 * 0.5 = 370.
            const float k = -1.0f / c[i].z;
            sx = map.offsetX + map.scaleX * (k * c[i].x);
            sy = map.offsetY + map.scaleY * (k * c[i].y);
        }
        const int ix = ToScreenInt(sx);
        const int iy = ToScreenInt(sy);
        r.left = std::min(r.left, ix);
        r.top = std::min(r.top, iy);
        r.right = std::max(r.right, ix);
        r.bottom = std::max(r.bottom, iy);
    }
    if (rect) *rect = r;
}

void GetBoxScreenRect(const Vector3& boxMin, const Vector3& boxMax, ScreenRect* rect)
{
    Vector3 corners[8];
    ProjectBoxToScreenRect(boxMin, boxMax, rect, corners, true);
}

void TransformBounds(Vector3& boxMin, Vector3& boxMax, const Matrix43& matrix)
{
    Vector3 corners[8];
    // All eight corners are needed, as a rotation can make any of them the extreme. The box stays
    // aligned to the axes and so may grow: a unit cube turned 45 degrees about y becomes about
    // 1.41 wide, and turning it back gives 2, not 1. Keep the original bounds for repeated turns.
    GetBoxCorners(boxMin, boxMax, matrix, corners, true);
    boxMin = corners[0];
    boxMax = corners[0];
    for (int i = 1; i < 8; ++i) GrowBounds(corners[i], boxMin, boxMax);
}

void GrowBounds(const Vector3& point, Vector3& boxMin, Vector3& boxMax)
{
    boxMin.x = std::min(boxMin.x, point.x);
    boxMin.y = std::min(boxMin.y, point.y);
    boxMin.z = std::min(boxMin.z, point.z);
    boxMax.x = std::max(boxMax.x, point.x);
    boxMax.y = std::max(boxMax.y, point.y);
    boxMax.z = std::max(boxMax.z, point.z);
}

// ---------------------------------------------------------------- point in polygon

bool PointInPolygonXZ(float u, float v, const PolygonPoint* const* points, int count)
{
    if (!points) return false;
    // The entries are dereferenced unchecked, so none of the count pointers may be null.
    return PointInPolygonWith(u, v, count, [points](int i) { return *points[i]; });
}

// ---------------------------------------------------------------- oriented box

void OrientedBox::Clear()
{
    // A cleared box has no directions: each projection in Contains would be 0, so FromCorners must
    // run before points are tested.
    centre.Set(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        axis[i].Set(0.0f, 0.0f, 0.0f);
        halfExtent[i] = 0.0f;
    }
}

void OrientedBox::FromCorners(const Vector3 c[8])
{
    // The three edges that meet at corner 1, in the order of MinMaxCorners: towards -z, +y and +x
    // for an unrotated box.
    const Vector3 edges[3] = {c[0] - c[1], c[5] - c[1], c[2] - c[1]};
    bool valid[3];
    for (int i = 0; i < 3; ++i) {
        const float length = edges[i].Length();
        halfExtent[i] = length * 0.5f;
        axis[i] = edges[i];
        valid[i] = length > 0.0f;
        if (valid[i]) axis[i].Normalize();
    }
    // A flat box (an edge of length 0): give that axis a unit direction perpendicular to the
    // others, so the point test still works with its half-extent of 0.
    const Vector3 standard[3] = {Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)};
    for (int i = 0; i < 3; ++i) {
        if (valid[i]) continue;
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        Vector3 n;
        if (valid[j] && valid[k]) {
            n = Vector3::Cross(axis[j], axis[k]);
        } else if (valid[j] || valid[k]) {
            const Vector3& known = valid[j] ? axis[j] : axis[k];
            // When the known axis is parallel to standard[i] the product vanishes; standard[j] is
            // perpendicular to standard[i], so the second try succeeds.
            n = Vector3::Cross(known, standard[i]);
            if (!n.NormalizeSafe()) n = Vector3::Cross(known, standard[j]);
        } else {
            n = standard[i];
        }
        if (!n.NormalizeSafe()) n = standard[i];
        axis[i] = n;
        // Marks the axis as usable for the next rounds. For a box shrunk to a point, the first
        // axis takes its standard direction and the other two are derived from it, staying
        // perpendicular.
        valid[i] = true;
    }
    centre = c[0] + (c[6] - c[0]) * 0.5f;
}

bool OrientedBox::Contains(const Vector3& point, float margin) const
{
    const Vector3 d = point - centre;
    for (int i = 0; i < 3; ++i) {
        // The projection is a true distance only because the axes have unit length. Points exactly
        // on a face count as inside, and a negative margin shrinks the box.
        if (std::fabs(Vector3::Dot(d, axis[i])) > halfExtent[i] + margin) return false;
    }
    return true;
}

float OrientedBox::BoundingRadius() const
{
    // Half the box's diagonal: half-extents of 1, 2 and 2 give a radius of 3.
    return std::sqrt(halfExtent[0] * halfExtent[0] + halfExtent[1] * halfExtent[1] + halfExtent[2] * halfExtent[2]);
}
