// Baked vertex lighting, the lighting records of the ".col" file, and picking of MDL2 meshes:
// colours follow the documented factors, records that do not fit are consumed whole and refused,
// and the ray test finds the nearest triangle under the transform.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/math/Geometry.h"
#include "scene/LightPoint.h"
#include "scene/MdlMesh.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::ReadMdl;
using scenetest::TestLocation;

namespace {

// A quad in the mesh's x-y plane facing +z (the engine's up once transformed) and a box.
MdlMesh& QuadAndBox(MdlMesh& mesh)
{
    const Vector3 q[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    EXPECT_TRUE(ReadMdl(mesh, WriteMdl2({MakeQuadSubMesh("q", q, {0, 0, 1}), Box("b", {0, 0, 0}, {1, 1, 1})})));
    return mesh;
}

std::uint32_t Red(std::uint32_t c) { return (c >> 16) & 0xFF; }

// A scene object that answers every ray test with a hit.
class Blocker : public SceneObject {
public:
    bool IntersectRay(const Vector3&, const Vector3&, Vector3*, bool, bool, float*) override { return true; }
};

} // namespace

TEST(MdlLighting, BrightenColourRaisesOnlyTheLowerBytes)
{
    EXPECT_EQ(BrightenColour(0xFF204060u, 0x80FF0000u, 0.5f), 0xFF8F4060u);
    EXPECT_EQ(BrightenColour(0x10101010u, 0xFFFFFFFFu, 2.0f), 0xFFFFFFFFu); // t is clamped to 1
    EXPECT_EQ(BrightenColour(0x10101010u, 0xFFFFFFFFu, -1.0f), 0x10101010u);
}

TEST(MdlLighting, AngleBlendFactorRisesFrom45To135Degrees)
{
    const Vector3 light(0, -1, 0);
    struct Case {
        float degrees;
        float expected;
    } cases[] = {{0, 0.3f}, {45, 0.3f}, {90, 0.65f}, {135, 1.0f}, {180, 1.0f}};
    for (const Case& c : cases) {
        const float a = DegToRad(c.degrees);
        const Vector3 n(std::sin(a), -std::cos(a), 0.0f); // angle c.degrees from the light direction
        EXPECT_NEAR(AngleBlendFactor(n, light, 0.3f, 1.0f), c.expected, 1e-4f) << c.degrees;
    }
}

TEST(MdlLighting, BakedColoursFollowTheLightAngleColourAndShadow)
{
    MdlMesh mesh;
    QuadAndBox(mesh);
    TestLocation location;
    location.lightColour = Vector3(1.0f, 0.5f, 0.0f);
    Matrix43 identity;

    // The quad faces +z; a light along -z lights it fully, a light along +z faces away.
    location.lightDirection = Vector3(0, 0, -1);
    MdlBlockSizes sizes;
    MdlLitColours lit = mesh.ComputeLighting(identity, &sizes, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(sizes, (MdlBlockSizes{24 * 4, 4 * 4})); // list order: the box (last in the file) first
    EXPECT_EQ(lit[1][0], 0xFFFF7F00u);
    location.lightDirection = Vector3(0, 0, 1);
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);
    EXPECT_EQ(Red(lit[1][0]), 76u); // 0.3 of the light

    // Grey light ignores the light colour; no shading ignores the angle.
    const std::uint8_t flags[2] = {0, 1};
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, nullptr, nullptr, flags, nullptr, 0, 0.1f);
    EXPECT_EQ(lit[1][0], 0xFF4C4C4Cu);
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, nullptr, flags, nullptr, nullptr, 0, 0.1f);
    EXPECT_EQ(lit[1][0], 0xFFFF7F00u);

    // With a list of objects a hit lowers the factor to the shadow value.
    location.lightDirection = Vector3(0, 0, -1);
    location.shadowValue = 0.25f;
    Blocker blocker;
    const std::vector<SceneObject*> objects{&blocker};
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, &objects, nullptr, nullptr, nullptr, 0, 0.1f);
    EXPECT_EQ(Red(lit[1][0]), 63u);
    // Without a list, not even the ground is asked.
    location.groundShadow = true;
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);
    EXPECT_EQ(Red(lit[1][0]), 255u);
    const std::vector<SceneObject*> none;
    lit = mesh.ComputeLighting(identity, nullptr, nullptr, &none, nullptr, nullptr, nullptr, 0, 0.1f);
    EXPECT_EQ(Red(lit[1][0]), 63u); // the ground shadows it
}

TEST(MdlLighting, WithoutAnActiveLocationEveryVertexIsFullyLit)
{
    MdlMesh mesh;
    QuadAndBox(mesh);
    const MdlLitColours lit =
        mesh.ComputeLighting(Matrix43(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);
    for (const auto& block : lit)
        for (std::uint32_t c : block) EXPECT_EQ(c, 0xFFFFFFFFu);
}

TEST(MdlLighting, PointLightsBrightenByDistanceOnly)
{
    MdlMesh mesh;
    QuadAndBox(mesh);
    MdlLitColours lit(2);
    lit[0].assign(24, 0xFF000000u);
    lit[1].assign(4, 0xFF000000u);
    LIGHT_POINT light;
    light.position = Vector3(-1, -1, 0); // on quad corner 0
    light.colour = 0xFFFF0000u;
    light.range = 2.0f;
    mesh.AddPointLight(light, Matrix43(), lit, nullptr, 0);
    EXPECT_EQ(lit[1][0], 0xFFFF0000u); // distance 0: full
    EXPECT_EQ(lit[1][2], 0xFF000000u); // distance 2.83: out of range
    EXPECT_EQ(lit[1][1], 0xFF000000u); // distance 2: at the range, attenuation 0
}

TEST(MdlLightingRecord, WrittenColoursReadBackAndUnsuitableRecordsAreConsumedWhole)
{
    MdlMesh mesh;
    QuadAndBox(mesh);
    MdlBlockSizes sizes;
    const MdlLitColours lit =
        mesh.ComputeLighting(Matrix43(), &sizes, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);

    VectorStream file;
    MdlMesh::WriteLighting(&file, &lit, sizes);
    MdlMesh::WriteLighting(&file, nullptr, sizes); // a model without colours: one 0
    // A record of three blocks for this mesh of two.
    file.WriteU32(3);
    for (std::uint32_t length : {96u, 16u, 8u}) {
        file.WriteU32(length);
        for (std::uint32_t i = 0; i < length / 4; ++i) file.WriteU32(0xFF123456u);
    }
    // A record whose block lengths do not match.
    file.WriteU32(2);
    file.WriteU32(8);
    file.WriteU32(1);
    file.WriteU32(2);
    file.WriteU32(16);
    for (int i = 0; i < 4; ++i) file.WriteU32(7);
    MdlMesh::WriteLighting(&file, &lit, sizes);
    const std::int64_t end = file.Tell();
    file.Seek(0);

    MdlBlockSizes read;
    EXPECT_EQ(mesh.ReadLighting(&file, &read), lit);
    EXPECT_EQ(read, sizes);
    EXPECT_TRUE(mesh.ReadLighting(&file, &read).empty());
    EXPECT_TRUE(read.empty());
    EXPECT_TRUE(mesh.ReadLighting(&file, &read).empty()); // three blocks
    EXPECT_TRUE(mesh.ReadLighting(&file, &read).empty()); // wrong lengths
    EXPECT_EQ(mesh.ReadLighting(&file, &read), lit);      // the stream stayed on the records
    EXPECT_EQ(file.Tell(), end);
    EXPECT_TRUE(mesh.ReadLighting(&file, &read).empty()); // at the end
}

TEST(MdlLightingRecord, ARecordClaimingMoreThanTheFileHoldsIsRefusedWithoutAllocating)
{
    MdlMesh mesh;
    QuadAndBox(mesh);
    VectorStream file;
    file.WriteU32(2);
    file.WriteU32(0x7FFFFFF0u); // a block length far beyond the file
    file.WriteU32(1);
    file.Seek(0);
    MdlBlockSizes read;
    EXPECT_TRUE(mesh.ReadLighting(&file, &read).empty());
    EXPECT_EQ(file.Tell(), file.Size());
    EXPECT_TRUE(mesh.ReadLighting(nullptr, &read).empty());
}

TEST(MdlLightingRecord, WritingWithoutColoursWritesFourZeroBytes)
{
    VectorStream file;
    MdlMesh::WriteLighting(&file, nullptr, MdlBlockSizes{4});
    EXPECT_EQ(file.bytes, std::string(4, '\0'));
    MdlMesh::WriteLighting(nullptr, nullptr, {}); // no file: nothing, no crash
}

TEST(MdlPicking, TheNearestTriangleUnderTheTransformIsHit)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({Box("b", {-1, -1, -1}, {1, 1, 1})})));
    Matrix43 m;
    m.t = Vector3(10, 0, 0);
    Vector3 hit;
    float distance = 1e9f;
    ASSERT_TRUE(mesh.IntersectRay(m, Vector3(10.3f, 0.2f, 10), Vector3(10.3f, 0.2f, -10), &hit, &distance, nullptr));
    ExpectNear(hit, {10.3f, 0.2f, 1});
    EXPECT_NEAR(distance, 9.0f, 1e-4f);
    // A limit at or below the nearest hit refuses it and leaves the limit.
    float limit = 9.0f;
    EXPECT_FALSE(mesh.IntersectRay(m, Vector3(10.3f, 0.2f, 10), Vector3(10.3f, 0.2f, -10), &hit, &limit, nullptr));
    EXPECT_EQ(limit, 9.0f);
    // Without a hit point the first crossing is enough.
    EXPECT_TRUE(mesh.IntersectRay(m, Vector3(10.3f, 0.2f, 10), Vector3(10.3f, 0.2f, -10), nullptr, nullptr, nullptr));
    EXPECT_FALSE(mesh.IntersectRay(m, Vector3(0, 5, 10), Vector3(0, 5, -10), nullptr, nullptr, nullptr));
}

TEST(MdlPicking, ARayAlongAnEdgeTwoTrianglesShareHitsTheMesh)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({Box("b", {-1, -1, -1}, {1, 1, 1})})));
    // Through both diagonals of the front face, its centre, an outer edge and a corner: each is
    // on the edge of two triangles, and each hits the face at z = 1. Just past the box: nothing.
    const struct {
        float x, y;
        bool hits;
    } rays[] = {{0.3f, 0.3f, true}, {0.3f, -0.3f, true}, {0.0f, 0.0f, true},
                {1.0f, 0.4f, true}, {1.0f, 1.0f, true},  {1.01f, 0.4f, false}};
    for (const auto& r : rays) {
        Vector3 hit;
        const bool got =
            mesh.IntersectRay(Matrix43(), Vector3(r.x, r.y, 10), Vector3(r.x, r.y, -10), &hit, nullptr, nullptr);
        EXPECT_EQ(got, r.hits) << r.x << "," << r.y;
        if (got) ExpectNear(hit, {r.x, r.y, 1});
    }
}

TEST(MdlPicking, VertexCopiesReplaceThePositionsAndACollapsedTransformHitsNothing)
{
    MdlMesh mesh;
    ASSERT_TRUE(ReadMdl(mesh, WriteMdl2({Box("b", {-1, -1, -1}, {1, 1, 1})})));
    MdlVertexCopies copies;
    CopyVertices(copies, mesh);
    for (Vector3& p : copies[0].positions) p += Vector3(0, 0, 5);
    Vector3 hit;
    ASSERT_TRUE(
        mesh.IntersectRay(Matrix43(), Vector3(0.3f, 0.1f, 10), Vector3(0.3f, 0.1f, -10), &hit, nullptr, &copies));
    ExpectNear(hit, {0.3f, 0.1f, 6});
    Matrix43 flat;
    flat.R.m[2][2] = 0.0f; // scale 0 on one axis: no inverse
    EXPECT_FALSE(mesh.IntersectRay(flat, Vector3(0.3f, 0.1f, 10), Vector3(0.3f, 0.1f, -10), &hit, nullptr, nullptr));
}
