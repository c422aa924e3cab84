// Cell models: a mesh turned to its cell's corner pattern, scaled to the cell and draped over the
// cell's corners; its segment tests and ground texture coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "LocationTestUtil.h"
#include "location/CellModel.h"
#include "location/Location.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"

namespace {

using loctest::GameDir;

// A flat unit quad (x and y from -0.5 to 0.5 at z 0, normal +z) as sub-mesh 0 and, optionally,
// a second quad raised by 0.25 as sub-mesh 1 (the file lists sub-meshes in reverse).
void WriteQuadMesh(const char* path, bool two, const Vector3& normal = Vector3(0, 0, 1))
{
    const Vector3 flat[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector3 raised[4] = {{-0.5f, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f}};
    std::vector<MdlSubMeshData> subs;
    if (two) subs.push_back(MakeQuadSubMesh("ground", raised, Vector3(0, 0, 1)));
    subs.push_back(MakeQuadSubMesh("model", flat, normal));
    testutil::WriteFile(std::filesystem::current_path() / path, WriteMdl2(subs));
}

struct Fitted {
    std::unique_ptr<Location> loc;
    CellModelEntry entry;
    std::unique_ptr<CellModel> model;
};

Fitted Fit(const char* mesh, const float heights[4], int orientation, int groundMode = 0)
{
    Fitted f;
    f.loc = std::make_unique<Location>();
    f.loc->CreateGrid(1, 1, 10.0f, 10.0f, 0.5f);
    f.entry.modelFile = mesh;
    f.entry.groundMode = static_cast<std::int8_t>(groundMode);
    Vector3 c[4], n[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = f.loc->grid.Cell(0)->floor[k];
        c[k].y = heights[k];
        n[k] = Vector3(0, 1, 0);
    }
    f.model = std::make_unique<CellModel>();
    f.model->location = f.loc.get();
    f.model->Setup(&f.entry, orientation, c, n);
    return f;
}

TEST(CellModel, OrientationsTurnByQuarterTurns)
{
    const Vector3 facings[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    for (int o = 0; o < 4; ++o) {
        const Vector3 f = CellModel::FacingOf(o);
        EXPECT_NEAR(f.x, facings[o].x, 1e-5f);
        EXPECT_NEAR(f.z, facings[o].z, 1e-5f);
    }
}

TEST(CellModel, VerticesAreLiftedByTheCornerHeights)
{
    GameDir game;
    WriteQuadMesh("quad.mdl", false);
    const float heights[4] = {0.0f, 2.0f, 6.0f, 1.0f};
    Fitted f = Fit("quad.mdl", heights, 0);
    ASSERT_TRUE(f.model->hasGeometry[0]);
    const Vector3* c = f.loc->grid.Cell(0)->floor;
    // Each mesh corner lands on a cell corner, lifted by exactly that corner's height.
    for (const Vector3& p : f.model->geometry[0].positions) {
        bool matched = false;
        for (int k = 0; k < 4; ++k) {
            if (std::fabs(p.x - c[k].x) < 1e-4f && std::fabs(p.z - c[k].z) < 1e-4f) {
                EXPECT_NEAR(p.y, heights[k], 1e-4f) << "corner " << k;
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << p.x << " " << p.z;
    }
    EXPECT_NEAR(f.model->boxMax.y, 6.0f, 1e-4f);
    // Equal heights lift everything alike and leave up-facing normals up.
    const float level[4] = {3.0f, 3.0f, 3.0f, 3.0f};
    Fitted g = Fit("quad.mdl", level, 1);
    for (std::size_t i = 0; i < g.model->geometry[0].positions.size(); ++i) {
        EXPECT_NEAR(g.model->geometry[0].positions[i].y, 3.0f, 1e-4f);
        EXPECT_NEAR(g.model->geometry[0].normals[i].y, 1.0f, 1e-4f);
    }
}

TEST(CellModel, SegmentTestsAnyHitOrTheNearestStrictly)
{
    GameDir game;
    WriteQuadMesh("two.mdl", true);
    const float flat[4] = {0, 0, 0, 0};
    Fitted f = Fit("two.mdl", flat, 0);
    const Vector3 from(1.0f, 50.0f, 1.5f), to(1.0f, -50.0f, 1.5f);
    float distance = 1e7f;
    EXPECT_TRUE(f.model->HitSegment(from, to, nullptr, &distance)) << "any hit without an output";
    Vector3 hit;
    EXPECT_TRUE(f.model->HitSegment(from, to, &hit, &distance));
    EXPECT_NEAR(hit.y, 2.5f, 1e-4f) << "the raised quad (0.25 x the mean cell size) is nearer";
    float same = distance;
    EXPECT_FALSE(f.model->HitSegment(from, to, &hit, &same)) << "a hit at exactly the distance is not taken";
}

TEST(CellModel, GroundCoordinatesDivideByTheCellWidth)
{
    GameDir game;
    WriteQuadMesh("two.mdl", true);
    Location loc;
    loc.CreateGrid(1, 1, 10.0f, 20.0f, 0.5f);
    CellModelEntry entry;
    entry.modelFile = "two.mdl";
    CellModel model;
    model.location = &loc;
    Vector3 c[4], n[4];
    for (int k = 0; k < 4; ++k) {
        c[k] = loc.grid.Cell(0)->floor[k];
        n[k] = Vector3(0, 1, 0);
    }
    model.Setup(&entry, 0, c, n);
    ASSERT_EQ(model.groundUVSubMesh, 1);
    ASSERT_EQ(model.groundUV.size(), 8u);
    float lo = 1e9f, hi = -1e9f;
    for (std::size_t i = 1; i < model.groundUV.size(); i += 2) {
        lo = std::min(lo, model.groundUV[i]);
        hi = std::max(hi, model.groundUV[i]);
    }
    // The mesh spans 20 units in z; divided by the x size of 10 that is a v range of 2.
    EXPECT_NEAR(hi - lo, 2.0f, 1e-4f);
}

TEST(CellModel, EdgeNormalsAreFlattenedOnceAndNotForGroundModeOne)
{
    GameDir game;
    // Every vertex of the quad lies on its edges, with a normal tilted along x.
    WriteQuadMesh("tilted.mdl", false, Vector3(0.6f, 0.0f, 0.8f));
    const float flat[4] = {0, 0, 0, 0};
    {
        Fitted f = Fit("tilted.mdl", flat, 0, 1);
        EXPECT_NEAR(f.model->mesh->subMeshes[0]->normals[0].x, 0.6f, 1e-5f) << "ground mode 1 never flattens";
    }
    {
        Fitted first = Fit("tilted.mdl", flat, 0, 0);
        const Vector3 n = first.model->mesh->subMeshes[0]->normals[0];
        EXPECT_NEAR(n.x, 0.0f, 1e-5f) << "the first user flattens the edge normals";
        EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
        // A second user of the same mesh (while the first holds it) changes nothing more.
        first.model->mesh->subMeshes[0]->normals[0] = Vector3(0.6f, 0.0f, 0.8f);
        Fitted second = Fit("tilted.mdl", flat, 0, 0);
        EXPECT_NEAR(second.model->mesh->subMeshes[0]->normals[0].x, 0.6f, 1e-5f);
    }
}

TEST(CellModel, MissingMeshDrawsNothingAndIsNeverHit)
{
    GameDir game;
    const float flat[4] = {1, 1, 1, 1};
    Fitted f = Fit("missing.mdl", flat, 0);
    EXPECT_FALSE(f.model->hasGeometry[0]);
    float d = 1e7f;
    EXPECT_FALSE(f.model->HitSegment(Vector3(0, 9, 0), Vector3(0, -9, 0), nullptr, &d));
    const Vector3 centre = (f.loc->grid.Cell(0)->floor[0] + f.loc->grid.Cell(0)->floor[2]) * 0.5f;
    EXPECT_NEAR(f.model->boxMin.x, centre.x, 1e-5f);
    EXPECT_NEAR(f.model->boxMax.z, centre.z, 1e-5f);
}

} // namespace
