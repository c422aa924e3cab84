// The mesh cache shares meshes by name without regard to case and deletes them with their last
// reference; mesh instances build their transform lazily (the mesh's z axis up), test rays
// against their box and mesh, and flatten the mesh onto the ground as its shadow.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "scene/MdlMeshCache.h"
#include "scene/MdlMeshInstance.h"

using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;

TEST(MdlMeshCache, NamesDifferingInCaseShareOneMeshUntilTheLastRelease)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\a.mdl", {Box("x", {0, 0, 0}, {1, 1, 1})});
    MdlMesh* lower = MdlMeshCache::Acquire("data\\a.mdl");
    MdlMesh* upper = MdlMeshCache::Acquire("DATA\\A.MDL");
    ASSERT_EQ(lower, upper);
    EXPECT_EQ(lower->refCount, 2);
    EXPECT_EQ(lower->SubMeshCount(), 1);
    EXPECT_EQ(MdlMeshCache::Count(), 1);
    MdlMeshCache::Release(lower);
    EXPECT_EQ(MdlMeshCache::Count(), 1);
    MdlMeshCache::Release(upper);
    EXPECT_EQ(MdlMeshCache::Count(), 0);
    MdlMeshCache::Release(nullptr);
    EXPECT_EQ(MdlMeshCache::Acquire(nullptr), nullptr);
}

TEST(MdlMeshCache, AMissingOrRefusedFileIsCachedEmptyAndNotLoadedAgain)
{
    GameDir dir;
    MdlMesh* missing = MdlMeshCache::Acquire("data\\missing.mdl");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->SubMeshCount(), 0);
    EXPECT_EQ(missing->fileName, "data\\missing.mdl");
    // Writing the file now changes nothing: the cached (empty) mesh comes back.
    scenetest::WriteModel(dir, "data\\missing.mdl", {Box("x", {0, 0, 0}, {1, 1, 1})});
    EXPECT_EQ(MdlMeshCache::Acquire("data\\missing.mdl"), missing);
    EXPECT_EQ(missing->SubMeshCount(), 0);
    EXPECT_EQ(missing->refCount, 2);
    MdlMesh* outside = MdlMeshCache::Acquire("/etc/hostname");
    EXPECT_EQ(outside->SubMeshCount(), 0);
    EXPECT_NE(outside->Error().find("outside"), std::string::npos);
}

TEST(MdlMeshInstance, SharingCountsReferencesAndCopiesThePlacement)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\a.mdl", {Box("x", {-1, -2, 0}, {1, 2, 3})});
    MdlMeshInstance a;
    a.SetMesh("data\\a.mdl");
    ASSERT_NE(a.mesh, nullptr);
    ExpectNear(a.meshMin, {-1, -2, 0});
    a.position = Vector3(5, 6, 7);
    a.scale = Vector3(2, 2, 2);
    {
        MdlMeshInstance b;
        b.CopyFrom(a);
        EXPECT_EQ(b.mesh, a.mesh);
        EXPECT_EQ(a.mesh->refCount, 2);
        ExpectNear(b.position, {5, 6, 7});
        EXPECT_FALSE(b.transformValid);
    }
    EXPECT_EQ(a.mesh->refCount, 1);
    MdlMeshInstance c;
    c.ShareMesh(nullptr);
    EXPECT_EQ(c.mesh, nullptr);
    EXPECT_FALSE(c.IntersectRay(Vector3(0, 0, 0), Vector3(1, 1, 1), nullptr, false, nullptr));
}

TEST(MdlMeshInstance, TheTransformPutsTheMeshZAxisUpAndRebuildsAfterChanges)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\a.mdl", {Box("x", {-1, -1, 0}, {1, 1, 2})});
    MdlMeshInstance i;
    i.SetMesh("data\\a.mdl");
    ExpectNear(i.GetTransform().Apply(Vector3(0, 0, 1)), {0, 1, 0});
    EXPECT_TRUE(i.transformValid);
    // The world box is the mesh box under the transform: the mesh's z range is the height.
    EXPECT_NEAR(i.worldBox.halfExtent[1] + i.worldBox.halfExtent[0] + i.worldBox.halfExtent[2], 3.0f, 1e-4f);
    i.Rotate(90.0f);
    EXPECT_FALSE(i.transformValid);
    ExpectNear(i.direction, {-1, 0, 0});
    i.position = Vector3(10, 0, 0);
    i.scale = Vector3(1, 3, 1);
    i.transformValid = false;
    // Heading -x: the mesh's -y axis points along the heading, its y axis back along +x; its z
    // axis, scaled by 3, up.
    ExpectNear(i.GetTransform().Apply(Vector3(0, 1, 1)), {11, 3, 0});
    // A direction along the up vector still gives a usable transform.
    i.direction = Vector3(0, 1, 0);
    i.transformValid = false;
    const Vector3 p = i.GetTransform().Apply(Vector3(1, 1, 1));
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
}

TEST(MdlMeshInstance, RaysTestTheBoxFirstUnlessTheyStartInsideIt)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\a.mdl", {Box("x", {-1, -1, 0}, {1, 1, 2})});
    MdlMeshInstance i;
    i.SetMesh("data\\a.mdl");
    Vector3 hit;
    float distance = 1e9f;
    ASSERT_TRUE(i.IntersectRay(Vector3(0.3f, 10, 0.1f), Vector3(0.3f, -10, 0.1f), &hit, false, &distance));
    ExpectNear(hit, {0.3f, 2, 0.1f});
    EXPECT_NEAR(distance, 8.0f, 1e-4f);
    // The box alone: the hit is reported, the caller's distance stays.
    float kept = 100.0f;
    ASSERT_TRUE(i.IntersectRay(Vector3(0.3f, 10, 0.1f), Vector3(0.3f, -10, 0.1f), &hit, true, &kept));
    EXPECT_EQ(kept, 100.0f);
    // From inside the box the triangles are tested at once (the box's faces are not hit).
    ASSERT_TRUE(i.IntersectRay(Vector3(0.3f, 1, 0.1f), Vector3(0.3f, 10, 0.1f), &hit, false, nullptr));
    ExpectNear(hit, {0.3f, 2, 0.1f});
    EXPECT_FALSE(i.IntersectRay(Vector3(5, 10, 5), Vector3(5, -10, 5), &hit, false, nullptr));
}

TEST(MdlMeshInstance, TheGroundShadowFallsAlongTheLightOntoTheHeight)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\a.mdl", {Box("x", {-1, -1, 0}, {1, 1, 2})});
    MdlMeshInstance i;
    i.SetMesh("data\\a.mdl");
    Matrix43 m;
    m.t = Vector3(2, 5, 3);
    i.BuildGroundShadow(m, Vector3(0, -1, 0), 0.0f);
    ASSERT_NE(i.groundShadowCopy, nullptr);
    for (const Vector3& p : (*i.groundShadowCopy)[0].positions) EXPECT_EQ(p.y, 0.0f);
    const Vector3 w = m.Apply(i.mesh->subMeshes[0]->Position(0));
    ExpectNear((*i.groundShadowCopy)[0].positions[0], {w.x, 0, w.z});
    i.BuildGroundShadow(m, Vector3(1, -1, 0), 4.0f);
    ExpectNear((*i.groundShadowCopy)[0].positions[0], {w.x + (w.y - 4.0f), 4, w.z});
    i.BuildGroundShadow(m, Vector3(1, 0, 0), 0.0f); // a level light casts nothing
    EXPECT_EQ(i.groundShadowCopy, nullptr);
}
