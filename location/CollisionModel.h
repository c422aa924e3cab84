// A static triangle model for segment tests: our thin layer over Bullet's collision library
// (a bounding-volume tree over the triangles, btBvhTriangleMeshShape, and its ray cast).
//
// Build it once: SetTriangleCount (a hint), AddTriangle per triangle, Finalize. Coordinates are
// world coordinates; the model has no transform. A ray test asks along a unit direction from an
// origin for the part of the ray between two distances; the collision point of the last test that
// hit is kept. Triangles are two-sided.
#pragma once

#include <memory>

#include "core/math/Matrix.h"

class btTriangleMesh;
class btBvhTriangleMeshShape;

class CollisionModel {
public:
    CollisionModel();
    ~CollisionModel();
    CollisionModel(const CollisionModel&) = delete;
    CollisionModel& operator=(const CollisionModel&) = delete;

    void SetTriangleCount(int count);
    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // Builds the tree; false (and no model to test) when no triangle was added.
    bool Finalize();
    int TriangleCount() const { return triangles_; }

    // Tests the ray origin + t x direction for t in [minDistance, maxDistance]. With closest the
    // collision point is the nearest hit, otherwise any hit. False when nothing is hit.
    bool RayTest(const Vector3& origin, const Vector3& direction, float minDistance, float maxDistance, bool closest);
    // The point of the last hit, in world coordinates.
    const Vector3& CollisionPoint() const { return point_; }

private:
    std::unique_ptr<btTriangleMesh> mesh_;
    std::unique_ptr<btBvhTriangleMeshShape> shape_;
    int triangles_ = 0;
    Vector3 point_;
};
