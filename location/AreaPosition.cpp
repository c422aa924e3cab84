/*
 * Stores a route as a growing list of points with their triangles, and moves a position along it
 * by distance. SetPath starts a walk, repeated Advance calls carry it from segment to segment, and
 * ResetPath detaches it. The buffer is held by plain pointer and read on each step, so it must
 * outlive the walk.
 */
#include "location/AreaPosition.h"

#include <algorithm>

#include "location/WalkArea.h"

PathBuffer::PathBuffer(int capacity)
    : capacity_(capacity < 2 ? 2 : capacity), stored_(std::min(capacity_, kFirstPoints)),
      points_(std::make_unique<PathPoint[]>(static_cast<std::size_t>(stored_)))
{}

void PathBuffer::Grow()
{
    // Doubling stops exactly at the limit: with capacity_ 100 and 64 stored, 50 < 64 gives 100.
    // Halving the limit keeps the test itself from overflowing.
    const int stored = capacity_ / 2 < stored_ ? capacity_ : stored_ * 2;
    auto points = std::make_unique<PathPoint[]>(static_cast<std::size_t>(stored));
    std::copy(points_.get(), points_.get() + stored_, points.get());
    points_ = std::move(points);
    stored_ = stored;
}

bool PathBuffer::Append(const Vector3& point, AreaTriangle* triangle)
{
    if (count >= capacity_) return false;
    if (count >= stored_) {
        // The point may lie in this buffer: keep it before the storage moves.
        const PathPoint kept{point, triangle};
        Grow();
        points_[count] = kept;
    } else {
        points_[count].point = point;
        points_[count].triangle = triangle;
    }
    ++count;
    return true;
}

float PathBuffer::Length() const
{
    float sum = 0.0f;
    for (int i = 0; i + 1 < count; ++i) sum += Vector3::Distance(points_[i].point, points_[i + 1].point);
    return sum;
}

void AreaPosition::SetPath(const Vector3& point, AreaTriangle* tri, PathBuffer* newPath)
{
    position = point;
    triangle = tri;
    travelled = 0.0f;
    segment = 0;
    path = newPath;
    direction = Vector3(0.0f, 0.0f, 1.0f);
    segmentLength = 0.0f;
    // A path of fewer than two points has no first segment: reading point 1 would read past it.
    if (!path || path->count < 2) return;
    const Vector3 d = (*path)[1].point - (*path)[0].point;
    segmentLength = d.Length();
    if (segmentLength != 0.0f) {
        direction = d;
        direction.Normalize();
    }
}

void AreaPosition::ResetPath()
{
    path = nullptr;
    direction = Vector3(0.0f, 0.0f, 1.0f);
    travelled = 0.0f;
    segmentLength = 0.0f;
    segment = 0;
}

bool AreaPosition::Refuses(const AreaTriangle* tri) const
{
    if (walkFilter == 0 || !tri) return false;
    // One shared bit is enough to pass. Without one, a triangle is still accepted if its mask
    // equals the current triangle's, so a walker already on excluded ground can keep moving across
    // it.
    if ((tri->walkMask & walkFilter) != 0) return false;
    return !triangle || tri->walkMask != triangle->walkMask;
}

bool AreaPosition::Advance(float distance)
{
    if (!path || segment + 1 >= path->count) return false;
    PathBuffer& p = *path;
    travelled += distance;
    if (travelled < segmentLength) {
        if (Refuses(p[segment].triangle)) return false;
        position = p[segment].point + direction * travelled;
        return true;
    }
    // travelled counts from the start of the current segment. With lengths 3 and 4, travelled 2
    // and distance 3, the sum 5 passes the first segment and leaves 2 on the second.
    do {
        ++segment;
        // Arrival also returns false, but with position and triangle set to the last point; later
        // calls then stop at the first check.
        if (segment + 1 == p.count) {
            const PathPoint& last = p[segment];
            if (Refuses(last.triangle)) return false;
            position = last.point;
            triangle = last.triangle;
            return false;
        }
        if (Refuses(p[segment + 1].triangle)) return false;
        triangle = p[segment + 1].triangle;
        direction = p[segment + 1].point - p[segment].point;
        // Must subtract the finished segment's length before the next line replaces it.
        travelled -= segmentLength;
        segmentLength = direction.Length();
    } while (travelled > segmentLength);
    if (segmentLength != 0.0f) direction.Normalize();
    position = p[segment].point + direction * travelled;
    return true;
}
