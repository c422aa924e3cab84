// Where a walker stands on a walk area and how it follows a path of points.
//
// A PathBuffer is a fixed-capacity run of PathPoints (a point and the walk triangle it lies in);
// whoever creates one owns it, and a path never grows beyond its capacity: writers drop the points
// that do not fit; its storage grows as points come (most paths are short). An AreaPosition is an
// object's place on the walk area (point, triangle) plus the state of following a path it refers to
// (not owns). Positions are created and deleted through their Area, which keeps them in a list so
// that it can put them back onto new triangles; an owner may also hold a position itself and have
// the area list and unlist it (Area::ListPosition, Area::UnlistPosition).
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"

class Area;
struct AreaTriangle;

// One point of a path: a position and the walk triangle under it (null when none).
struct PathPoint {
    Vector3 point;
    AreaTriangle* triangle = nullptr;
};

class PathBuffer {
public:
    // A buffer for capacity points; a capacity below 2 becomes 2. Count 0. Indexes below the
    // smaller of the capacity and kFirstPoints, and below the count, are always stored.
    explicit PathBuffer(int capacity);

    static constexpr int kFirstPoints = 16;

    int count = 0;
    int Capacity() const { return capacity_; }
    PathPoint* Points() { return points_.get(); }
    const PathPoint* Points() const { return points_.get(); }
    PathPoint& operator[](int i) { return points_[i]; }
    const PathPoint& operator[](int i) const { return points_[i]; }

    bool Full() const { return count >= capacity_; }
    // Appends the point when there is room; false (nothing stored) when the buffer is full.
    bool Append(const Vector3& point, AreaTriangle* triangle);
    bool Append(const PathPoint& p) { return Append(p.point, p.triangle); }

    // The sum of the straight distances between consecutive points; 0 for fewer than two.
    float Length() const;

private:
    void Grow();

    int capacity_;
    int stored_; // points allocated, at most capacity_
    std::unique_ptr<PathPoint[]> points_;
};

class AreaPosition {
public:
    Vector3 position;
    AreaTriangle* triangle = nullptr; // null when off the area
    AreaPosition* next = nullptr;     // the Area's list
    Area* listedIn = nullptr;         // the Area whose list holds it; null when none
    PathBuffer* path = nullptr;       // not owned
    Vector3 direction{0.0f, 0.0f, 1.0f};
    float travelled = 0.0f;
    float segmentLength = 0.0f;
    int segment = 0;
    float size = 0.0f;
    std::int32_t walkFilter = 0; // the owner's object-type bits; 0 walks everywhere

    // Starts following path from the given point and triangle (another position's or a path
    // point's). The first segment runs from path point 0 to point 1; a path of fewer than two
    // points, or two equal points, has no direction: (0, 0, 1) with length 0, and the first
    // Advance ends it. Null path: as ResetPath, after taking the point and triangle.
    void SetPath(const Vector3& point, AreaTriangle* tri, PathBuffer* newPath);
    void SetPath(const PathPoint& source, PathBuffer* newPath) { SetPath(source.point, source.triangle, newPath); }
    void SetPath(const AreaPosition& source, PathBuffer* newPath)
    {
        SetPath(source.position, source.triangle, newPath);
    }
    void ResetPath();

    // Moves distance along the path. True while the position is still on the way; false at the
    // end of the path (standing on its last point) and when the next triangle refuses the walker
    // (position and triangle then stay where they were).
    bool Advance(float distance);

    void SetSize(float s) { size = s; }

    // A triangle refuses this walker when the walker has a filter, the triangle's walk mask shares
    // no bit with it, and the mask differs from that of the triangle the walker stands on (so a
    // walker may always go on through triangles like the one it is on).
    bool Refuses(const AreaTriangle* tri) const;
};
