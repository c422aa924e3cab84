// The skinned vertex caches of the arm and the shapes made from them: the 36-byte vertices as
// Cal3D's renderer writes them with a byte stride, faces the device cannot draw left out with a
// message, faces naming missing vertices dropped, ground shadows and shells (flat light, vertices on the ground, zero
// normals).
#include <gtest/gtest.h>

#include <cmath>

#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>

#include "ModelTestUtil.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"

using modeltest::ArmDir;
using modeltest::kArm;

namespace {

class VertexCacheTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        model.reset();
        cache.Clear();
        textureRegistry.Clear();
    }
    Cal3DModel& Make(const modeltest::ArmOptions& options = {})
    {
        dir = std::make_unique<ArmDir>(options);
        model = cache.CreateModel(kArm);
        EXPECT_NE(model, nullptr);
        return *model;
    }
    Cal3DModelCache cache;
    std::unique_ptr<ArmDir> dir;
    std::unique_ptr<Cal3DModel> model;
};

TEST_F(VertexCacheTest, EveryVertexLandsInItsOwn36Bytes)
{
    Cal3DModel& m = Make();
    CalCoreSubmesh& core = *m.CoreModel()->calCoreModel->getCoreMesh(0)->getCoreSubmesh(0);
    int count = 0;
    const std::uint16_t* faces = nullptr;
    int faceCount = 0;
    const CacheVertex* v = m.GetSubmeshVertices(0, 0, count, &faces, &faceCount);
    ASSERT_EQ(count, 16);
    ASSERT_EQ(faceCount, 24);
    // A stride taken in floats instead of bytes would put vertex 1 far from its place.
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const auto& src = core.getVectorVertex()[static_cast<std::size_t>(i)];
        const auto& uv = core.getVectorVectorTextureCoordinate()[0][static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(v[i].x, src.position.x);
        EXPECT_FLOAT_EQ(v[i].y, src.position.y);
        EXPECT_FLOAT_EQ(v[i].z, src.position.z);
        EXPECT_NEAR(v[i].nz, src.normal.z, 1e-5f);
        EXPECT_FLOAT_EQ(v[i].u, uv.u);
        EXPECT_FLOAT_EQ(v[i].v, uv.v);
        EXPECT_EQ(v[i].colour, 0xffffffffu);
    }
    // The flip on loading: 0.25 written, 0.75 kept.
    EXPECT_FLOAT_EQ(v[2].v, 0.75f);
    const auto& coreFace = core.getVectorFace()[5];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(faces[15 + k], coreFace.vertexId[k]);
}

TEST_F(VertexCacheTest, ASubmeshBeyondTheSharedBufferKeepsItsVerticesButNoFaces)
{
    modeltest::ArmOptions tooLarge;
    tooLarge.extraVertices = kSharedVertexBufferSize;
    modeltest::ConsoleCapture console;
    Cal3DModel& m = Make(tooLarge);
    SubmeshVertexCache* sub = m.Cache(0, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->drawable);
    EXPECT_TRUE(sub->faces.empty());
    EXPECT_EQ(sub->vertexCount, 16 + kSharedVertexBufferSize);
    EXPECT_TRUE(console.Has("is not drawn"));
}

TEST_F(VertexCacheTest, AFaceNamingAMissingVertexIsDroppedOnLoading)
{
    modeltest::ArmOptions pastVertices;
    pastVertices.badFaceIndex = 16;
    modeltest::ConsoleCapture console;
    Cal3DModel& m = Make(pastVertices);
    SubmeshVertexCache* sub = m.Cache(0, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->drawable);
    EXPECT_EQ(sub->faceCount, 23);
    EXPECT_TRUE(console.Has("1 faces name missing vertices and are dropped"));
}

TEST(SubmeshVertexCache, GroundShadowsProjectAlongTheLight)
{
    SubmeshVertexCache sub;
    sub.Allocate(3);
    sub.vertices[0] = {0, 10, 0, 0, 1, 0, 0xffffffffu, 0, 0};
    sub.vertices[1] = {5, 0, 0, 0, 1, 0, 0xffffffffu, 0, 0};
    sub.vertices[2] = {1, 4, 2, 0, 1, 0, 0xffffffffu, 0, 0};
    Matrix43 m;
    m.SetIdentity();
    m.t.Set(0, 2, 0);
    struct Case {
        Vector3 light;
        int vertex;
        Vector3 expected;
    };
    // clang-format off
    const Case cases[] = {
        {Vector3(1, -1, 0), 0, Vector3(10, 2, 0)},  // 10 above the ground: 10 along x
        {Vector3(1, -1, 0), 1, Vector3(5, 2, 0)},   // on the ground: its world place
        {Vector3(1, 0, 0), 2, Vector3(1, 4, 2)},    // no vertical part: model coordinates
    };
    // clang-format on
    for (const Case& c : cases) {
        sub.ProjectShadow(m, c.light, 2.0f, 0x80000000u);
        const CacheVertex& v = sub.copy[static_cast<std::size_t>(c.vertex)];
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        EXPECT_FLOAT_EQ(v.z, c.expected.z);
        EXPECT_EQ(v.colour, 0x80000000u);
    }
    EXPECT_EQ(sub.vertices[0].y, 10.0f); // the vertices stay as they were
}

TEST(SubmeshVertexCache, ShellsPushOutAlongNormalsAndLeaveVerticesWithoutOne)
{
    SubmeshVertexCache sub;
    sub.Allocate(2);
    sub.vertices[0] = {1, 0, 0, 0, 0, 2, 0xffffffffu, 0.5f, 0.5f};
    sub.vertices[1] = {2, 0, 0, 0, 0, 0, 0xffffffffu, 0.5f, 0.5f};
    Matrix43 m;
    m.SetIdentity();
    m.t.Set(10, 0, 0);
    sub.BuildShell(m, 0.0f, 0xff00ff00u, 0.25f, -0.25f);
    EXPECT_FLOAT_EQ(sub.copy[0].x, 11.0f);
    EXPECT_FLOAT_EQ(sub.copy[0].z, 0.0f);
    EXPECT_EQ(sub.copy[0].colour, 0xff00ff00u);
    EXPECT_FLOAT_EQ(sub.copy[0].u, 0.75f);
    EXPECT_FLOAT_EQ(sub.copy[0].v, 0.25f);
    sub.BuildShell(m, 3.0f, 0xff00ff00u, 0, 0);
    EXPECT_FLOAT_EQ(sub.copy[0].z, 3.0f);
    EXPECT_FLOAT_EQ(sub.copy[1].x, 12.0f);
    EXPECT_TRUE(std::isfinite(sub.copy[1].z));
    EXPECT_FLOAT_EQ(sub.copy[1].z, 0.0f);
}

} // namespace
