#include "location/CollisionModel.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletCollisionCommon.h>

namespace {

btVector3 ToBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

// Collects the hit fractions of one ray cast along the tree.
class RayHits : public btTriangleRaycastCallback {
public:
    RayHits(const btVector3& from, const btVector3& to, bool closest)
        : btTriangleRaycastCallback(from, to), closest_(closest)
    {}
    btScalar reportHit(const btVector3& /*normal*/, btScalar hitFraction, int /*partId*/,
                       int /*triangleIndex*/) override
    {
        if (!hit_ || hitFraction < fraction_) fraction_ = hitFraction;
        hit_ = true;
        // Returning the fraction shortens the ray for the triangles still to come (closest hit);
        // without closest the first hit is enough and 0 stops further reports from mattering.
        return closest_ ? hitFraction : btScalar(0);
    }
    bool Hit() const { return hit_; }
    btScalar Fraction() const { return fraction_; }

private:
    bool closest_;
    bool hit_ = false;
    btScalar fraction_ = 1;
};

} // namespace

CollisionModel::CollisionModel() : mesh_(std::make_unique<btTriangleMesh>(true, false)) {}

CollisionModel::~CollisionModel() = default;

void CollisionModel::SetTriangleCount(int count)
{
    if (count > 0) mesh_->preallocateIndices(count * 3);
}

void CollisionModel::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    if (shape_) return; // finalised: the tree no longer takes triangles
    mesh_->addTriangle(ToBullet(a), ToBullet(b), ToBullet(c), false);
    ++triangles_;
}

bool CollisionModel::Finalize()
{
    if (shape_ || triangles_ == 0) return static_cast<bool>(shape_);
    shape_ = std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true, true);
    return true;
}

bool CollisionModel::RayTest(const Vector3& origin, const Vector3& direction, float minDistance, float maxDistance,
                             bool closest)
{
    if (!shape_ || !(maxDistance > minDistance)) return false;
    const Vector3 from = origin + direction * minDistance;
    const Vector3 to = origin + direction * maxDistance;
    RayHits hits(ToBullet(from), ToBullet(to), closest);
    shape_->performRaycast(&hits, ToBullet(from), ToBullet(to));
    if (!hits.Hit()) return false;
    point_ = from + (to - from) * static_cast<float>(hits.Fraction());
    return true;
}
