// The terrain grid of a location: its records, derivations, half-step grid, object lists and the
// environment setters, without a render device.
#include <gtest/gtest.h>

#include <cmath>

#include "LocationTestUtil.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "scene/Model.h"

namespace {

std::unique_ptr<Location> Grid(int w, int h, float cell = 10.0f, float factor = 0.5f)
{
    auto loc = std::make_unique<Location>();
    EXPECT_TRUE(loc->CreateGrid(w, h, cell, cell, factor));
    return loc;
}

TEST(LocationGrid, NewLocationHasTheDefaults)
{
    Location loc;
    EXPECT_EQ(loc.Width(), 0);
    EXPECT_EQ(loc.Height(), 0);
    EXPECT_FLOAT_EQ(loc.CellSizeX(), 1.0f);
    EXPECT_FLOAT_EQ(loc.viewDistance, 2000.0f);
    EXPECT_EQ(loc.lightColour, 0xFFFFFFFFu);
    EXPECT_EQ(loc.waterBytes[0], 0);
    EXPECT_EQ(loc.waterBytes[1], 34);
    EXPECT_EQ(loc.waterBytes[2], 153);
    EXPECT_EQ(loc.smokeColour, 0xFFFFFFFFu);
    EXPECT_EQ(loc.forceAlphaLo, 102);
    EXPECT_EQ(loc.forceAlphaHi, 34);
    EXPECT_EQ(loc.forceAlphaVhi, 17);
    EXPECT_EQ(loc.highScarp, 1);
    EXPECT_EQ(loc.waterFrame, -1);
    // Clearing an empty location, and clearing twice, leaves it empty.
    loc.Clear();
    loc.Clear();
    EXPECT_EQ(loc.CellCount(), 0);
}

TEST(LocationGrid, OneCellGridHasItsParts)
{
    auto loc = Grid(1, 1);
    EXPECT_EQ(loc->VertexCount(), 4);
    EXPECT_EQ(loc->gridNodes.size(), 9u);
    EXPECT_EQ(loc->sectors.size(), 1u);
    EXPECT_EQ(loc->clusters.size(), 1u);
    LocationCell* cell = loc->Cell(0);
    ASSERT_TRUE(cell->edgePiece);
    EXPECT_EQ(cell->edgePiece->textureSlot, &loc->mapCornerTexture);
    EXPECT_FLOAT_EQ(cell->edgePiece->angle, 180.0f);
    // The centre node lies at the mean of the four vertices; the cell hangs in the root's slot 0.
    EXPECT_FLOAT_EQ(loc->NodeAtColumnRow(1, 1)->position.x, 0.0f);
    EXPECT_EQ(loc->terrainTree.child[0], cell);
    EXPECT_EQ(loc->clusterTree.child[0], loc->clusters[0].get());
}

TEST(LocationGrid, SizesThatCannotBeBuiltAreRefused)
{
    struct Case {
        int w, h;
        float cell, factor;
    };
    const Case cases[] = {
        {0, 4, 10, 0.5f},   {4, -1, 10, 0.5f},   {2000, 4, 10, 0.5f}, {300, 300, 10, 0.5f},
        {4, 4, 0.0f, 0.5f}, {4, 4, -5.0f, 0.5f}, {4, 4, NAN, 0.5f},   {4, 4, INFINITY, 0.5f},
        {4, 4, 1e9f, 0.5f}, {4, 4, 10.0f, NAN},  {4, 4, 10.0f, 1e6f},
    };
    for (const Case& c : cases) {
        Location loc;
        loc.CreateGrid(3, 3, 5.0f, 5.0f, 0.5f);
        EXPECT_FALSE(loc.CreateGrid(c.w, c.h, c.cell, c.cell, c.factor)) << c.w << " x " << c.h << " cell " << c.cell;
        EXPECT_EQ(loc.Width(), 3) << "the previous grid stays";
    }
}

TEST(LocationGrid, TreeDepthFollowsTheGridSize)
{
    EXPECT_EQ(SpatialTreeDepth(1, 1), 0);
    EXPECT_EQ(SpatialTreeDepth(2, 2), 0);
    EXPECT_EQ(SpatialTreeDepth(5, 2), 2);
    EXPECT_EQ(SpatialTreeDepth(64, 64), 5);
    // A 5 x 2 grid: level 2 has 2 x 1 positions under the root.
    auto loc = Grid(5, 2);
    EXPECT_NE(loc->terrainTree.child[0], nullptr);
    EXPECT_NE(loc->terrainTree.child[1], nullptr);
    EXPECT_EQ(loc->terrainTree.child[2], nullptr);
    EXPECT_EQ(loc->terrainNodes.size(), 2u + 3u);
}

TEST(LocationGrid, VertexHeightsFollowLevelAndSubStep)
{
    auto loc = Grid(2, 2, 10.0f, 0.5f); // height step 5
    struct Case {
        int level, subStep;
        float base, expected;
    };
    const Case cases[] = {{2, -1, 0, 10},    {2, 0, 0, 10}, {2, 1, 0, 10},        {2, 2, 0, 12.5f},
                          {2, 3, 0, 13.75f}, {2, 4, 0, 10}, {-1, -1, 1.5f, -3.5f}};
    for (const Case& c : cases) {
        LocationVertex& v = *loc->Vertex(4);
        v.level = static_cast<std::int8_t>(c.level);
        v.subStep = static_cast<std::int8_t>(c.subStep);
        v.basePosition.y = c.base;
        v.UpdatePosition();
        EXPECT_FLOAT_EQ(v.position.y, c.expected) << c.level << " " << c.subStep;
    }
    // At height 0 the shadow point is the vertex itself.
    LocationVertex& v = *loc->Vertex(0);
    v.UpdatePosition();
    EXPECT_FLOAT_EQ(v.shadowX, v.position.x);
    EXPECT_FLOAT_EQ(v.shadowZ, v.position.z);
}

TEST(LocationGrid, HorizontalLightLeavesShadowPointsFinite)
{
    auto loc = Grid(2, 2);
    loc->lightDirection.Set(1.0f, 0.0f, 0.0f);
    LocationVertex& v = *loc->Vertex(4);
    v.level = 3;
    v.UpdatePosition();
    EXPECT_TRUE(std::isfinite(v.shadowX));
    EXPECT_FLOAT_EQ(v.shadowX, v.position.x);
}

TEST(LocationGrid, NormalsAreUpOnFlatGroundAndTiltOnSlopes)
{
    auto loc = Grid(3, 3);
    for (const LocationVertex& v : loc->vertices) {
        EXPECT_NEAR(v.normal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(v.normal.x, 0.0f, 1e-6f);
    }
    // Raise the right column: the normals of the middle column lean towards -x.
    for (int r = 0; r <= 3; ++r) {
        loc->VertexAt(3, r)->level = 2;
        loc->VertexAt(3, r)->UpdatePosition();
    }
    for (LocationVertex& v : loc->vertices) v.ComputeNormal();
    EXPECT_LT(loc->VertexAt(2, 1)->normal.x, -0.1f);
    EXPECT_NEAR(loc->VertexAt(2, 1)->normal.Length(), 1.0f, 1e-5f);
    // A corner vertex uses its one quadrant and stays a unit normal.
    EXPECT_NEAR(loc->VertexAt(0, 0)->normal.Length(), 1.0f, 1e-5f);
}

TEST(LocationGrid, LayerOrientationsRotateTheUvCorners)
{
    auto loc = Grid(1, 1);
    LocationCell& cell = *loc->Cell(0);
    cell.SetLayerUV(0, 0);
    const float a = LocationCell::kUvLow, b = LocationCell::kUvHigh;
    const float expected0[8] = {a, a, b, a, b, b, a, b};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(cell.layerUV[0][i], expected0[i]);
    cell.SetLayerUV(1, 2);
    const float expected2[8] = {b, b, a, b, a, a, b, a};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(cell.layerUV[1][i], expected2[i]);
    cell.SetLayerUV(2, 5); // any other value is orientation 0
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(cell.layerUV[2][i], expected0[i]);
}

TEST(LocationGrid, CellFloorAndWaterFollowTheCorners)
{
    auto loc = Grid(1, 1, 10.0f, 0.5f);
    const int levels[4] = {3, 5, 4, 3};
    for (int k = 0; k < 4; ++k) {
        LocationVertex& v = *loc->Vertex(loc->Cell(0)->corner[k]);
        v.level = static_cast<std::int8_t>(levels[k]);
        v.UpdatePosition();
    }
    LocationCell& cell = *loc->Cell(0);
    cell.waterLevel = 3;
    cell.UpdateFromCorners();
    EXPECT_EQ(cell.lowestLevel, 3);
    EXPECT_EQ(cell.highestLevel, 5);
    for (const Vector3& f : cell.floor) EXPECT_FLOAT_EQ(f.y, 15.0f);
    for (const Vector3& w : cell.water) EXPECT_FLOAT_EQ(w.y, 15.0f + 0.3f * 5.0f);
}

TEST(LocationGrid, GroundTypeOfACellIsItsCornersMajority)
{
    auto loc = Grid(1, 1);
    loc->GetGroundTypeEntry(2)->kind = kGroundRock;
    loc->GetGroundTypeEntry(3)->kind = kGroundSand;
    loc->GetGroundTypeEntry(5)->kind = kGroundSnow;
    loc->GetGroundTypeEntry(7)->kind = kGroundTech;
    struct Case {
        int codes[4];
        int kind;
    };
    const Case cases[] = {{{3, 3, 5, 5}, kGroundSand},
                          {{7, 2, 2, 7}, kGroundRock},
                          {{5, 5, 5, 2}, kGroundSnow},
                          {{9, 9, 9, 9}, kGroundGround}};
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) loc->Vertex(loc->Cell(0)->corner[k])->terrainCode = c.codes[k];
        EXPECT_EQ(loc->Cell(0)->GetGroundType(), c.kind);
    }
    // A forced code of a corner counts instead of its own.
    loc->Vertex(loc->Cell(0)->corner[0])->forcedCode = 5;
    loc->Vertex(loc->Cell(0)->corner[1])->forcedCode = 5;
    EXPECT_EQ(loc->Cell(0)->GetGroundType(), kGroundSnow);
}

TEST(LocationGrid, SteepCellsAreBlockedBeyondNineTenthsOfACell)
{
    auto loc = Grid(1, 1, 10.0f, 1.0f);
    LocationVertex& v = *loc->Vertex(loc->Cell(0)->corner[2]);
    v.basePosition.y = 9.0f; // exactly 0.9 x cell size
    v.UpdatePosition();
    EXPECT_FALSE(loc->Cell(0)->IsBlocked());
    v.basePosition.y = 9.01f;
    v.UpdatePosition();
    EXPECT_TRUE(loc->Cell(0)->IsBlocked());
}

TEST(LocationGrid, HalfGridSlotsHaveTheirLimits)
{
    auto loc = Grid(1, 1);
    HalfGridNode& node = *loc->Node(0);
    MODEL a, b, c, d, e;
    EXPECT_TRUE(node.AddAnchored(&a));
    EXPECT_TRUE(node.AddAnchored(&b));
    EXPECT_TRUE(node.AddAnchored(&c));
    EXPECT_FALSE(node.AddAnchored(&d));
    EXPECT_FALSE(node.IsCoveredBy(nullptr));
    for (MODEL* m : {&a, &b, &c, &d}) EXPECT_TRUE(node.AddCover(m));
    EXPECT_FALSE(node.AddCover(&e));
    EXPECT_TRUE(node.IsCoveredBy(nullptr));
    EXPECT_TRUE(node.IsCoveredBy(&c));
    EXPECT_FALSE(node.IsCoveredBy(&e));
    EXPECT_TRUE(node.RemoveCover(&c));
    EXPECT_TRUE(node.HasFreeCoverSlot());
    node.ClearSlots();
    EXPECT_FALSE(node.HasAnchored());
}

TEST(LocationGrid, ObjectListsStayOrderedAndUnique)
{
    auto loc = Grid(3, 3);
    MODEL a, b, unlisted;
    a.id = 7;
    b.id = 3;
    unlisted.id = -1;
    LocationCell& cell = *loc->Cell(4);
    EXPECT_TRUE(cell.LinkSceneObject(&a));
    EXPECT_TRUE(cell.LinkSceneObject(&b));
    EXPECT_FALSE(cell.LinkSceneObject(&a));
    EXPECT_FALSE(cell.LinkSceneObject(&unlisted));
    ASSERT_EQ(cell.sceneObjects.size(), 2u);
    EXPECT_EQ(cell.sceneObjects[0], &b);
    EXPECT_FALSE(cell.UnlinkSceneObject(&unlisted));
    EXPECT_TRUE(cell.UnlinkSceneObject(&a));
    EXPECT_FALSE(cell.UnlinkSceneObject(&a));
    ObjectCluster& cluster = *loc->clusters[0];
    EXPECT_TRUE(cluster.LinkSceneObject(&b));
    EXPECT_TRUE(cluster.changed);
    // A cluster without scene objects has a flat box at height 0.
    cluster.UnlinkSceneObject(&b);
    cluster.RebuildBox();
    EXPECT_FLOAT_EQ(cluster.boxMin.y, 0.0f);
    EXPECT_FLOAT_EQ(cluster.boxMax.y, 0.0f);
}

TEST(LocationGrid, GridLookupsTruncateTowardZero)
{
    auto loc = Grid(4, 4, 10.0f); // x from -20 to 20
    int column = 0, row = 0;
    EXPECT_EQ(loc->CellIndexAt(-25.0f, 0.0f, &column, &row), 8) << "less than a cell before the grid is column 0";
    EXPECT_EQ(column, 0);
    EXPECT_EQ(loc->CellIndexAt(-30.5f, 0.0f, &column, &row), -1);
    EXPECT_EQ(loc->CellIndexAt(NAN, 0.0f, &column, &row), -1);
    EXPECT_EQ(loc->CellIndexAt(1e30f, -1e30f, &column, &row), -1);
    int c = 0, r = 0;
    EXPECT_TRUE(loc->GridNodeAt(-17.5f, -20.0f, c, r)) << "halfway between two half-grid lines";
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(loc->GridNodeAt(NAN, 0.0f, c, r));
    Location::GridRange range;
    EXPECT_TRUE(loc->CellRange(-100.0f, -5.0f, -15.0f, 5.0f, &range)) << "a box partly outside is clamped";
    EXPECT_EQ(range.firstColumn, 0);
    EXPECT_EQ(range.lastColumn, 0);
    EXPECT_FALSE(loc->CellRange(30.0f, 0.0f, 40.0f, 1.0f, &range)) << "a box wholly beside the grid";
}

TEST(LocationEnvironment, FogKeepsItsLimits)
{
    Location loc;
    struct Case {
        int start, end;
        int fogStart, fogEnd;
        float startFactor, endFactor, view;
    };
    const Case cases[] = {
        {-900, -1250, -900, -1250, -0.72f, -1.0f, 1250.0f},
        {300, 5000, 300, 2000, 0.15f, 1.0f, 2000.0f},
        {3000, 1000, 1000, 1000, 1.0f, 1.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        loc.SetFog(c.start, c.end);
        EXPECT_EQ(loc.fogStart, c.fogStart);
        EXPECT_EQ(loc.fogEnd, c.fogEnd);
        EXPECT_NEAR(loc.fogStartFactor, c.startFactor, 1e-6f);
        EXPECT_FLOAT_EQ(loc.fogEndFactor, c.endFactor);
        EXPECT_FLOAT_EQ(loc.viewDistance, c.view);
    }
    // An end of 0 would give a start factor that is no number: the fog stays as it was.
    loc.SetFog(500, 0);
    EXPECT_EQ(loc.fogEnd, 1000);
    EXPECT_TRUE(std::isfinite(loc.fogStartFactor));
    loc.SetFog(INT32_MIN, INT32_MIN);
    EXPECT_EQ(loc.fogEnd, -2000);
}

TEST(LocationEnvironment, LightTintsAmbientAndWater)
{
    Location loc;
    loc.SetLightColor(0xFF808080u);
    EXPECT_EQ(ambientColour, 0xFF464646u);
    EXPECT_EQ(loc.deepWaterColour, 0xDD00114Cu);
    loc.SetLightColor(0xFFFFFFFFu);
    EXPECT_EQ(loc.deepWaterColour, 0xDD002299u);
    EXPECT_EQ(loc.shallowWaterColour, 0x60002299u);
    EXPECT_EQ(loc.waterTextureColour, 0xF6BFC7E5u);
    loc.SetSmokeColor(300, -5, 128);
    int smoke[3];
    loc.SmokeBytes(smoke);
    EXPECT_EQ(smoke[0], 255);
    EXPECT_EQ(smoke[1], 0);
    EXPECT_EQ(smoke[2], 128);
    loc.smokeR = 0.5f; // 127.5: an exact half goes down
    loc.SmokeBytes(smoke);
    EXPECT_EQ(smoke[0], 127);
}

TEST(LocationEnvironment, NamesFallBackToTheFileName)
{
    Location loc;
    loc.fileName = "forest";
    loc.SetName("glade");
    EXPECT_STREQ(loc.GetName(), "glade");
    loc.SetName(nullptr);
    EXPECT_FALSE(loc.localisedName);
    EXPECT_STREQ(loc.GetName(), "forest");
    loc.SetMusicName("");
    EXPECT_FALSE(loc.musicName);
}

TEST(LocationEnvironment, DetailLevelsMapToMasks)
{
    const std::uint32_t saved = effectsDetailMask;
    const std::uint32_t masks[] = {0, 1, 23, 31};
    for (int level = 1; level <= 4; ++level) {
        SetFxDetailLevel(level);
        EXPECT_EQ(effectsDetailMask, masks[level - 1]);
        EXPECT_EQ(GetFxDetailLevel(), level);
    }
    SetFxDetailLevel(5);
    SetFxDetailLevel(0);
    EXPECT_EQ(effectsDetailMask, 31);
    effectsDetailMask = 7;
    EXPECT_EQ(GetFxDetailLevel(), 4);
    EXPECT_EQ(effectsDetailMask, 31);
    effectsDetailMask = saved;
}

} // namespace
