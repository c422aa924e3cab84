#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "GraphicsDeviceFixture.h"
#include "graphics/ShadowMesh.h"

namespace {

// Fills a mesh the way its owner does: every vertex with its own index as weld word.
void Fill(ShadowMesh& mesh, const std::vector<Vector3>& points, const std::vector<std::uint32_t>& indices)
{
    mesh.AddVertices(static_cast<std::uint32_t>(points.size()));
    for (std::uint32_t i = 0; i < points.size(); ++i) mesh.SetVertex(i, points[i], i);
    mesh.AddIndices(static_cast<std::uint32_t>(indices.size()));
    for (std::uint32_t i = 0; i < indices.size(); ++i) mesh.SetIndex(i, indices[i]);
    mesh.WeldVertices();
}

const Vector3 kDown(0, -1, 0);

TEST(ShadowMeshTest, OneTriangleAgainstTheLightHasThreeEdges)
{
    ShadowMesh mesh;
    // Its normal (C - B) x (B - A) points up, against a light shining down: its edges count.
    Fill(mesh, {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1)}, {0, 1, 2});
    ASSERT_EQ(mesh.BuildSilhouette(kDown, 0.0f), 3);
    // Each edge runs against the triangle's winding.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;
    for (const ShadowMesh::Edge& e : mesh.Edges()) edges.push_back({e.a, e.b});
    EXPECT_EQ(edges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 1}, {0, 2}}));
    EXPECT_EQ(mesh.VertexAt(1).projected, Vector3(1, 0, 0));
    // With the light along the normal, nothing.
    EXPECT_EQ(mesh.BuildSilhouette(Vector3(0, 1, 0), 0.0f), 0);
}

TEST(ShadowMeshTest, SharedEdgesDropOutAndWeldedCopiesCountAsShared)
{
    ShadowMesh mesh;
    // Two triangles of one quad in different "sub-meshes": vertices 3 and 4 repeat 1 and 2.
    Fill(mesh,
         {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 0), Vector3(0, 1, 1), Vector3(1, 1, 1)},
         {0, 1, 2, 3, 5, 4});
    EXPECT_TRUE(mesh.IsVertexProjected(1));
    EXPECT_FALSE(mesh.IsVertexProjected(3));
    EXPECT_EQ(mesh.IndexAt(3), 1u);
    EXPECT_EQ(mesh.BuildSilhouette(kDown, 0.0f), 4);
}

TEST(ShadowMeshTest, AClosedMeshLitFromOneSideGivesALoop)
{
    // A cube under a light straight down: the top and the sides (edge-on counts) add their edges,
    // and what remains is the loop around the bottom.
    ShadowMesh mesh;
    const std::vector<Vector3> p = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1),
                                    Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 1), Vector3(0, 1, 1)};
    // Outward normals under (C - B) x (B - A).
    const std::vector<std::uint32_t> tris = {4, 5, 6, 4, 6, 7, // top
                                             0, 3, 2, 0, 2, 1, // bottom
                                             0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    Fill(mesh, p, tris);
    const int n = mesh.BuildSilhouette(kDown, -5.0f);
    ASSERT_EQ(n, 4);
    // Every vertex of the loop is used once as a start and once as an end.
    std::vector<std::uint32_t> starts, ends;
    for (const ShadowMesh::Edge& e : mesh.Edges()) {
        starts.push_back(e.a);
        ends.push_back(e.b);
    }
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(starts, ends);
    for (std::uint32_t v : starts) {
        EXPECT_LT(v, 4u) << "a bottom corner";
        EXPECT_FLOAT_EQ(mesh.VertexAt(v).projected.y, -5.0f);
    }
}

TEST(ShadowMeshTest, ProjectionsCoverTheOddCases)
{
    ShadowMesh mesh;
    Fill(mesh, {Vector3(0, 0, 0), Vector3(4, 2, 0), Vector3(0, 2, 4)}, {0, 1, 2});
    // A vertex at the plane height projects onto itself.
    mesh.BuildSilhouette(Vector3(1, -1, 0), 0.0f);
    EXPECT_EQ(mesh.VertexAt(0).projected, Vector3(0, 0, 0));
    EXPECT_EQ(mesh.VertexAt(1).projected, Vector3(6, 0, 0));
    // A direction without a vertical part keeps the last projection (at first the vertex itself).
    ShadowMesh flat;
    Fill(flat, {Vector3(0, 3, 0), Vector3(0, 3, 1), Vector3(1, 3, 0)}, {0, 1, 2});
    EXPECT_EQ(flat.BuildSilhouette(Vector3(0, 0, 1), 0.0f), 3);
    EXPECT_EQ(flat.VertexAt(2).projected, Vector3(1, 3, 0));
}

TEST(ShadowMeshTest, DegenerateEdgesAndMeshesBeyondSixteenBits)
{
    ShadowMesh mesh;
    // A triangle whose two corners weld together has one real edge, counted twice: it drops out.
    Fill(mesh, {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 0)}, {0, 1, 2});
    EXPECT_EQ(mesh.BuildSilhouette(kDown, 0.0f), 0);

    ShadowMesh big;
    std::vector<Vector3> points;
    for (int i = 0; i < 70000; ++i) points.emplace_back(static_cast<float>(i), 1.0f, 0.0f);
    points.emplace_back(0.0f, 1.0f, 1.0f);
    points.emplace_back(70000.0f, 1.0f, 0.0f);
    Fill(big, points, {70000, 70001, 69999});
    ASSERT_EQ(big.BuildSilhouette(Vector3(0, 1, 0), 0.0f), 3);
    bool seen = false;
    for (const ShadowMesh::Edge& e : big.Edges()) seen |= e.a == 70001 || e.b == 70001;
    EXPECT_TRUE(seen) << "indices past 65535 are kept whole";
}

// The shadow drawn through the real device, seen from straight above: x to the right, z up the
// screen, one world unit a pixel.
class ShadowMeshDrawTest : public gfxtest::GraphicsDeviceFixture {
protected:
    static constexpr std::uint32_t kShadow = 0x4080c0u;

    void SetUp() override
    {
        GraphicsDeviceFixture::SetUp();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        renderDevice->BeginScene();
        renderDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderDevice->SetTexture(0, 0);
        // A parallel view that keeps what lies within 100 units of the camera along its view.
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 100.0f, -100.0f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, 50.0f, kHeight / 2.0f}, down[3] = {0, -1, 0}, north[3] = {0, 0, 1};
        renderDevice->SetCamera(pos, down, north);
        renderDevice->SetWorld(Matrix43());
    }

    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // The screen row of world z.
    static int Row(int z) { return kHeight - 1 - z; }
};

TEST_F(ShadowMeshDrawTest, AStandingTriangleCastsItsShadowWhereTheLightFalls)
{
    // A triangle standing on the ground (y = 0) with its tip 40 up, lit from above and behind
    // (the light runs down and toward -z at 45 degrees): the tip's shadow lies 40 toward -z, the
    // feet cast onto themselves, so the shadow is the triangle (100, 120), (140, 120), (120, 80)
    // on the ground. Its winding faces the light, so every edge is on the silhouette.
    ShadowMesh mesh;
    Fill(mesh, {Vector3(100, 0, 120), Vector3(140, 0, 120), Vector3(120, 40, 120)}, {0, 2, 1});
    ASSERT_EQ(mesh.BuildSilhouette(Vector3(0, -1, -1), 0.0f), 3);
    mesh.DrawEdges(0xff000000u | kShadow);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    struct Probe {
        int x, z;
        bool shadowed;
    };
    const Probe probes[] = {
        {120, 100, true},  {120, 85, true},  {110, 115, true},  {130, 115, true}, // inside
        {120, 75, false},  {105, 90, false}, {135, 90, false},                    // beyond the tip, beside it
        {120, 125, false}, {95, 118, false}, {145, 118, false},                   // behind the caster, past its feet
    };
    for (const Probe& p : probes) EXPECT_EQ(Pixel(img, p.x, Row(p.z)), p.shadowed ? kShadow : 0u) << p.x << ", " << p.z;
}

} // namespace
