// The terrain grid of a location: its records, derivations, half-step grid, object lists and the
// environment setters, without a render device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "LocationTestUtil.h"
#include "location/GameObjectFacts.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationTables.h"
#include "scene/Model.h"
#include "scene/Object.h"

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
    EXPECT_EQ(loc.grid.Width(), 0);
    EXPECT_EQ(loc.grid.Height(), 0);
    EXPECT_FLOAT_EQ(loc.grid.CellSizeX(), 1.0f);
    EXPECT_FLOAT_EQ(loc.environment.viewDistance, 2000.0f);
    EXPECT_EQ(loc.environment.lightColour, 0xFFFFFFFFu);
    EXPECT_EQ(loc.environment.waterBytes[0], 0);
    EXPECT_EQ(loc.environment.waterBytes[1], 34);
    EXPECT_EQ(loc.environment.waterBytes[2], 153);
    EXPECT_EQ(loc.environment.smokeColour, 0xFFFFFFFFu);
    EXPECT_EQ(loc.forceAlphaLo, 102);
    EXPECT_EQ(loc.forceAlphaHi, 34);
    EXPECT_EQ(loc.forceAlphaVhi, 17);
    EXPECT_EQ(loc.highScarp, 1);
    EXPECT_EQ(loc.waterFrame, -1);
    // Clearing an empty location, and clearing twice, leaves it empty.
    loc.Clear();
    loc.Clear();
    EXPECT_EQ(loc.grid.CellCount(), 0);
}

TEST(LocationGrid, OneCellGridHasItsParts)
{
    auto loc = Grid(1, 1);
    EXPECT_EQ(loc->grid.VertexCount(), 4);
    EXPECT_EQ(loc->grid.gridNodes.size(), 9u);
    EXPECT_EQ(loc->grid.sectors.size(), 1u);
    EXPECT_EQ(loc->grid.clusters.size(), 1u);
    LocationCell* cell = loc->grid.Cell(0);
    ASSERT_TRUE(cell->edgePiece);
    EXPECT_EQ(cell->edgePiece->textureSlot, &loc->mapCornerTexture);
    EXPECT_FLOAT_EQ(cell->edgePiece->angle, 180.0f);
    // The centre node lies at the mean of the four vertices; the cell hangs in the root's slot 0.
    EXPECT_FLOAT_EQ(loc->grid.NodeAtColumnRow(1, 1)->position.x, 0.0f);
    EXPECT_EQ(loc->grid.terrainTree.child[0], cell);
    EXPECT_EQ(loc->grid.clusterTree.child[0], loc->grid.clusters[0].get());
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
        EXPECT_EQ(loc.grid.Width(), 3) << "the previous grid stays";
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
    EXPECT_NE(loc->grid.terrainTree.child[0], nullptr);
    EXPECT_NE(loc->grid.terrainTree.child[1], nullptr);
    EXPECT_EQ(loc->grid.terrainTree.child[2], nullptr);
    EXPECT_EQ(loc->grid.terrainNodes.size(), 2u + 3u);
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
        LocationVertex& v = *loc->grid.Vertex(4);
        v.level = static_cast<std::int8_t>(c.level);
        v.subStep = static_cast<std::int8_t>(c.subStep);
        v.basePosition.y = c.base;
        v.UpdatePosition();
        EXPECT_FLOAT_EQ(v.position.y, c.expected) << c.level << " " << c.subStep;
    }
    // At height 0 the shadow point is the vertex itself.
    LocationVertex& v = *loc->grid.Vertex(0);
    v.UpdatePosition();
    EXPECT_FLOAT_EQ(v.shadowX, v.position.x);
    EXPECT_FLOAT_EQ(v.shadowZ, v.position.z);
}

TEST(LocationGrid, HorizontalLightLeavesShadowPointsFinite)
{
    auto loc = Grid(2, 2);
    loc->environment.lightDirection.Set(1.0f, 0.0f, 0.0f);
    LocationVertex& v = *loc->grid.Vertex(4);
    v.level = 3;
    v.UpdatePosition();
    EXPECT_TRUE(std::isfinite(v.shadowX));
    EXPECT_FLOAT_EQ(v.shadowX, v.position.x);
}

TEST(LocationGrid, NormalsAreUpOnFlatGroundAndTiltOnSlopes)
{
    auto loc = Grid(3, 3);
    for (const LocationVertex& v : loc->grid.vertices) {
        EXPECT_NEAR(v.normal.y, 1.0f, 1e-6f);
        EXPECT_NEAR(v.normal.x, 0.0f, 1e-6f);
    }
    // Raise the right column: the normals of the middle column lean towards -x.
    for (int r = 0; r <= 3; ++r) {
        loc->grid.VertexAt(3, r)->level = 2;
        loc->grid.VertexAt(3, r)->UpdatePosition();
    }
    for (LocationVertex& v : loc->grid.vertices) v.ComputeNormal();
    EXPECT_LT(loc->grid.VertexAt(2, 1)->normal.x, -0.1f);
    EXPECT_NEAR(loc->grid.VertexAt(2, 1)->normal.Length(), 1.0f, 1e-5f);
    // A corner vertex uses its one quadrant and stays a unit normal.
    EXPECT_NEAR(loc->grid.VertexAt(0, 0)->normal.Length(), 1.0f, 1e-5f);
}

TEST(LocationGrid, LayerOrientationsRotateTheUvCorners)
{
    auto loc = Grid(1, 1);
    LocationCell& cell = *loc->grid.Cell(0);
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
        LocationVertex& v = *loc->grid.Vertex(loc->grid.Cell(0)->corner[k]);
        v.level = static_cast<std::int8_t>(levels[k]);
        v.UpdatePosition();
    }
    LocationCell& cell = *loc->grid.Cell(0);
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
        for (int k = 0; k < 4; ++k) loc->grid.Vertex(loc->grid.Cell(0)->corner[k])->terrainCode = c.codes[k];
        EXPECT_EQ(loc->grid.Cell(0)->GetGroundType(), c.kind);
    }
    // A forced code of a corner counts instead of its own.
    loc->grid.Vertex(loc->grid.Cell(0)->corner[0])->forcedCode = 5;
    loc->grid.Vertex(loc->grid.Cell(0)->corner[1])->forcedCode = 5;
    EXPECT_EQ(loc->grid.Cell(0)->GetGroundType(), kGroundSnow);
}

TEST(LocationGrid, SteepCellsAreBlockedBeyondNineTenthsOfACell)
{
    auto loc = Grid(1, 1, 10.0f, 1.0f);
    LocationVertex& v = *loc->grid.Vertex(loc->grid.Cell(0)->corner[2]);
    v.basePosition.y = 9.0f; // exactly 0.9 x cell size
    v.UpdatePosition();
    EXPECT_FALSE(loc->grid.Cell(0)->IsBlocked());
    v.basePosition.y = 9.01f;
    v.UpdatePosition();
    EXPECT_TRUE(loc->grid.Cell(0)->IsBlocked());
}

TEST(LocationGrid, HalfGridSlotsHaveTheirLimits)
{
    auto loc = Grid(1, 1);
    HalfGridNode& node = *loc->grid.Node(0);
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
    LocationCell& cell = *loc->grid.Cell(4);
    EXPECT_TRUE(cell.LinkSceneObject(&a));
    EXPECT_TRUE(cell.LinkSceneObject(&b));
    EXPECT_FALSE(cell.LinkSceneObject(&a));
    EXPECT_FALSE(cell.LinkSceneObject(&unlisted));
    ASSERT_EQ(cell.sceneObjects.size(), 2u);
    EXPECT_EQ(cell.sceneObjects[0], &b);
    EXPECT_FALSE(cell.UnlinkSceneObject(&unlisted));
    EXPECT_TRUE(cell.UnlinkSceneObject(&a));
    EXPECT_FALSE(cell.UnlinkSceneObject(&a));
    ObjectCluster& cluster = *loc->grid.clusters[0];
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
    EXPECT_EQ(loc->grid.CellIndexAt(-25.0f, 0.0f, &column, &row), 8) << "less than a cell before the grid is column 0";
    EXPECT_EQ(column, 0);
    EXPECT_EQ(loc->grid.CellIndexAt(-30.5f, 0.0f, &column, &row), -1);
    EXPECT_EQ(loc->grid.CellIndexAt(NAN, 0.0f, &column, &row), -1);
    EXPECT_EQ(loc->grid.CellIndexAt(1e30f, -1e30f, &column, &row), -1);
    int c = 0, r = 0;
    EXPECT_TRUE(loc->GridNodeAt(-17.5f, -20.0f, c, r)) << "halfway between two half-grid lines";
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(loc->GridNodeAt(NAN, 0.0f, c, r));
    LocationGrid::GridRange range;
    EXPECT_TRUE(loc->grid.CellRange(-100.0f, -5.0f, -15.0f, 5.0f, &range)) << "a box partly outside is clamped";
    EXPECT_EQ(range.firstColumn, 0);
    EXPECT_EQ(range.lastColumn, 0);
    EXPECT_FALSE(loc->grid.CellRange(30.0f, 0.0f, 40.0f, 1.0f, &range)) << "a box wholly beside the grid";
}

// The sector index the queries use without reading the sector is the sector's own place.
TEST(LocationGrid, SectorIndicesAreThoseOfTheSectorsFound)
{
    auto loc = Grid(7, 5, 10.0f); // sectors of 30: 3 x 2, the last ones partly outside
    const float points[][2] = {{-35.0f, -25.0f}, {-5.0f, 0.0f}, {34.9f, 24.9f}, {55.0f, 0.0f},  {0.0f, 31.0f},
                               {-35.1f, 0.0f},   {NAN, 0.0f},   {1e30f, 0.0f},  {-1e30f, 1e30f}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p[0]) + " " + std::to_string(p[1]));
        int column = -7, row = -7;
        const ObjectSector* sector = loc->grid.SectorAt(p[0], p[1]);
        EXPECT_EQ(loc->grid.SectorIndexAt(p[0], p[1], column, row), sector != nullptr);
        if (!sector) continue;
        EXPECT_EQ(column, sector->column);
        EXPECT_EQ(row, sector->row);
    }
}

// A box centred anywhere in a keep area, its corners included, has the range the area was taken
// for; and for a point (no reach) the area is all but a sliver of its cell or sector, so that an
// object crossing the grid compares its lists only right beside an edge. Small and large cells,
// coordinates near the origin and thousands of units away.
TEST(LocationGrid, KeepAreasHoldTheirRangeToTheirCornersAndCoverNearlyTheWholeSpan)
{
    struct Grid_ {
        int size;
        float cell;
    };
    for (const Grid_ g : {Grid_{7, 10.0f}, Grid_{64, 0.5f}, Grid_{16, 1000.0f}}) {
        auto loc = Grid(g.size, g.size, g.cell);
        const LocationGrid& grid = loc->grid;
        const float extent = grid.boundsMax.x - grid.boundsMin.x;
        for (const bool sectors : {false, true}) {
            const float span = (sectors ? 3.0f : 1.0f) * g.cell;
            auto range = [&](float x, float z, float r, LocationGrid::GridRange* out) {
                return sectors ? grid.SectorRange(x - r, z - r, x + r, z + r, out)
                               : grid.CellRange(x - r, z - r, x + r, z + r, out);
            };
            for (const float reach : {0.0f, 0.3f * g.cell, 1.7f * g.cell}) {
                for (int i = 0; i < 11; ++i) {
                    // Points spread over the grid, none on an edge.
                    const float x = grid.boundsMin.x + extent * (0.013f + 0.0971f * static_cast<float>(i));
                    const float z = grid.boundsMin.z + extent * (0.987f - 0.0893f * static_cast<float>(i));
                    SCOPED_TRACE(testing::Message() << "cell " << g.cell << (sectors ? " sectors" : " cells")
                                                    << " reach " << reach << " at " << x << "," << z);
                    LocationGrid::GridRange r;
                    ASSERT_TRUE(range(x, z, reach, &r));
                    const LocationGrid::KeepArea area =
                        sectors ? grid.SectorKeepArea(r, reach) : grid.CellKeepArea(r, reach);
                    if (reach == 0.0f) {
                        // The span of the point's column and row (the last ones may end at the bounds).
                        auto within = [span](float origin, float limit, int index) {
                            const float lo = origin + span * static_cast<float>(index);
                            return std::min(lo + span, limit) - lo;
                        };
                        EXPECT_TRUE(area.Holds(x, z));
                        EXPECT_GT(area.maxX - area.minX,
                                  0.99f * within(grid.boundsMin.x, grid.boundsMax.x, r.firstColumn));
                        EXPECT_GT(area.maxZ - area.minZ,
                                  0.99f * within(grid.boundsMin.z, grid.boundsMax.z, r.firstRow));
                    }
                    if (!(area.minX <= area.maxX && area.minZ <= area.maxZ)) continue;
                    for (const float cx : {area.minX, area.maxX})
                        for (const float cz : {area.minZ, area.maxZ}) {
                            LocationGrid::GridRange at;
                            ASSERT_TRUE(range(cx, cz, reach, &at));
                            EXPECT_EQ(at.firstColumn, r.firstColumn) << cx << "," << cz;
                            EXPECT_EQ(at.lastColumn, r.lastColumn) << cx << "," << cz;
                            EXPECT_EQ(at.firstRow, r.firstRow) << cx << "," << cz;
                            EXPECT_EQ(at.lastRow, r.lastRow) << cx << "," << cz;
                        }
                }
            }
        }
    }
}

// ------------------------------------------------------------------ ray tests through the trees

// The answer of a terrain or walk-surface ray test: the cell, vertex and node, the point and the
// running distance, and the walk triangle.
struct RayAnswer {
    bool hit = false;
    TerrainHit terrain;
    Vector3 point;
    float nearest = 0.0f;
    AreaTriangle* triangle = nullptr;
};

// Every leaf asked in slot order whatever its box says: the reference the trees must agree with.
void WalkEveryLeaf(SpatialItem* item, const Vector3& from, const Vector3& to, RayAnswer& a)
{
    if (!item) return;
    if (item->kind == SpatialItem::kNode || item->kind == SpatialItem::kSurfaceNode) {
        for (SpatialItem* c : static_cast<SpatialNode*>(item)->child) WalkEveryLeaf(c, from, to, a);
        return;
    }
    if (item->kind == SpatialItem::kCell)
        item->RayTest(from, to, a.terrain, false);
    else
        item->RayTestSurface(from, to, &a.point, &a.nearest, &a.triangle, false);
}

RayAnswer TerrainAnswer(Location& loc, const Vector3& from, const Vector3& to, float nearest, bool everyLeaf)
{
    RayAnswer a;
    a.terrain.distance = nearest;
    if (everyLeaf) {
        WalkEveryLeaf(&loc.grid.terrainTree, from, to, a);
        a.hit = a.terrain.cell >= 0;
    } else {
        a.hit = loc.grid.terrainTree.RayTest(from, to, a.terrain, false);
    }
    return a;
}

RayAnswer SurfaceAnswer(Location& loc, const Vector3& from, const Vector3& to, float nearest, bool everyLeaf)
{
    RayAnswer a;
    a.nearest = nearest;
    if (everyLeaf) {
        WalkEveryLeaf(&loc.grid.surfaceTree, from, to, a);
        a.hit = a.triangle != nullptr;
    } else {
        a.hit = loc.grid.surfaceTree.RayTestSurface(from, to, &a.point, &a.nearest, &a.triangle, false) && a.triangle;
    }
    return a;
}

// Both trees give exactly what asking every leaf gives.
void ExpectSameAsEveryLeaf(Location& loc, const Vector3& from, const Vector3& to, float nearest, const char* what)
{
    const RayAnswer t = TerrainAnswer(loc, from, to, nearest, false);
    const RayAnswer tr = TerrainAnswer(loc, from, to, nearest, true);
    EXPECT_EQ(t.hit, tr.hit) << what;
    EXPECT_EQ(t.terrain.cell, tr.terrain.cell) << what;
    EXPECT_EQ(t.terrain.vertex, tr.terrain.vertex) << what;
    EXPECT_EQ(t.terrain.node, tr.terrain.node) << what;
    EXPECT_EQ(t.terrain.distance, tr.terrain.distance) << what;
    if (t.hit && tr.hit) {
        EXPECT_EQ(t.terrain.point.x, tr.terrain.point.x) << what;
        EXPECT_EQ(t.terrain.point.y, tr.terrain.point.y) << what;
        EXPECT_EQ(t.terrain.point.z, tr.terrain.point.z) << what;
    }
    const RayAnswer s = SurfaceAnswer(loc, from, to, nearest, false);
    const RayAnswer sr = SurfaceAnswer(loc, from, to, nearest, true);
    EXPECT_EQ(s.hit, sr.hit) << what;
    EXPECT_EQ(s.triangle, sr.triangle) << what;
    EXPECT_EQ(s.nearest, sr.nearest) << what;
    if (s.hit && sr.hit) {
        EXPECT_EQ(s.point.x, sr.point.x) << what;
        EXPECT_EQ(s.point.y, sr.point.y) << what;
        EXPECT_EQ(s.point.z, sr.point.z) << what;
    }
}

// A 9 x 7 location of cell size 50 (height step 25): vertex columns 5..8 of rows 1..5 stand two
// levels up (height 50), the cells of column 4 in rows 0..5 and of row 0 and 5 around the plateau
// carry slope models that rise to it; the walk area reaches the flat ground from the teleport in
// the corner.
std::unique_ptr<Location> PlateauLocation(const LocationDescription& d)
{
    auto loc = loctest::LoadGenerated(d);
    if (loc) loc->UpdateVisibility(); // the frame's upkeep: every box current
    return loc;
}

LocationDescription PlateauDescription()
{
    LocationDescription d = loctest::FlatDescription(9, 7);
    d.slopeMesh = "data\\locations\\t\\slope.mdl";
    d.slopeTexture = "rock";
    d.levels.push_back({5, 1, 8, 5, 2, 0});
    d.teleports.emplace_back(-200.0f, 0.0f, -150.0f);
    return d;
}

Vector3 CellCentre(const LocationDescription& d, int column, int row)
{
    const Vector3 a = d.VertexPosition(column, row), b = d.VertexPosition(column + 1, row + 1);
    return Vector3((a.x + b.x) / 2.0f, 0.0f, (a.z + b.z) / 2.0f);
}

TEST(LocationGrid, RaysFindTheNearestCellAndWalkTriangle)
{
    loctest::GameDir game;
    const LocationDescription d = PlateauDescription();
    auto loc = PlateauLocation(d);
    ASSERT_TRUE(loc);
    ASSERT_TRUE(loc->grid.CellAtColumnRow(4, 3)->model) << "the plateau's side is a slope model";
    ASSERT_FALSE(loc->grid.terrainTree.dirty || loc->grid.terrainTree.changed);
    const Vector3 c11 = CellCentre(d, 1, 1), c43 = CellCentre(d, 4, 3), c63 = CellCentre(d, 6, 3);
    const Vector3 corner22 = d.VertexPosition(2, 2);
    const Vector3 edge = (d.VertexPosition(3, 3) + d.VertexPosition(3, 4)) * 0.5f;
    struct Case {
        const char* what;
        Vector3 from, to;
        float nearest;
        int column, row; // the terrain cell expected; -1 none
        float pointY;    // the height of the terrain point expected (when a cell is)
        bool walk;       // a walk triangle expected (their edges do not count, the terrain's do)
    };
    const Case cases[] = {
        {"straight down on flat ground", c11 + Vector3(5, 500, 7), c11 + Vector3(5, -10000, 7), 1e9f, 1, 1, 0.0f, true},
        {"straight down on the plateau", c63 + Vector3(0, 500, 0), c63 + Vector3(0, -10000, 0), 1e9f, 6, 3, 50.0f,
         false},
        // The slope rises from the ground (column 4) to the plateau (column 5): 0.64 of the way.
        {"straight down on a slope model", c43 + Vector3(7, 500, 3), c43 + Vector3(7, -500, 3), 1e9f, 4, 3, 32.0f,
         false},
        {"rising over the flat ground onto the plateau", Vector3(-400, 20, c63.z), Vector3(400, 68, c63.z), 1e9f, 6, 3,
         50.0f, false},
        {"from below the ground upwards", c11 + Vector3(5, -300, 7), c11 + Vector3(5, 300, 7), 1e9f, 1, 1, 0.0f, true},
        {"through a vertex four cells share", corner22 + Vector3(0, 500, 0), corner22 + Vector3(0, -500, 0), 1e9f, -2,
         -2, 0.0f, false},
        {"along an edge two cells share", edge + Vector3(0, 500, 0), edge + Vector3(0, -500, 0), 1e9f, -2, -2, 0.0f,
         false},
        {"the ground beyond the running distance", c11 + Vector3(0, 500, 0), c11 + Vector3(0, -500, 0), 400.0f, -1, -1,
         0.0f, false},
        {"outside the grid, going away", Vector3(-1000, 100, 0), Vector3(-2000, -100, 0), 1e9f, -1, -1, 0.0f, false},
        {"high over the whole grid", Vector3(-1000, 1000, -800), Vector3(1000, 900, 800), 1e9f, -1, -1, 0.0f, false},
    };
    for (const Case& c : cases) {
        const RayAnswer t = TerrainAnswer(*loc, c.from, c.to, c.nearest, false);
        if (c.column == -1) {
            EXPECT_FALSE(t.hit) << c.what;
            EXPECT_EQ(t.terrain.cell, -1) << c.what;
        } else {
            ASSERT_TRUE(t.hit) << c.what;
            EXPECT_NEAR(t.terrain.point.y, c.pointY, 0.01f) << c.what;
            if (c.column >= 0) {
                EXPECT_EQ(t.terrain.cell, loc->grid.CellAtColumnRow(c.column, c.row)->Index()) << c.what;
            }
        }
        const RayAnswer s = SurfaceAnswer(*loc, c.from, c.to, c.nearest, false);
        EXPECT_EQ(s.hit, c.walk) << c.what;
        if (c.walk && c.column >= 0) {
            const WalkCell* walk = loc->WalkCellOf(loc->grid.CellAtColumnRow(c.column, c.row));
            const AreaTriangle* a = &loc->area.triangles[static_cast<std::size_t>(walk->triangle[0])];
            const AreaTriangle* b = &loc->area.triangles[static_cast<std::size_t>(walk->triangle[1])];
            EXPECT_TRUE(s.triangle == a || s.triangle == b) << c.what;
        }
        ExpectSameAsEveryLeaf(*loc, c.from, c.to, c.nearest, c.what);
    }
}

TEST(LocationGrid, CursorRaysAgreeWithAskingEveryCell)
{
    loctest::GameDir game;
    LocationDescription d = PlateauDescription();
    d.water.push_back({1, 4, 2, 5, 1, 1}); // a pond: its water raises the cells' boxes
    auto loc = PlateauLocation(d);
    ASSERT_TRUE(loc);
    // Cursor rays: from a few eye points towards a fan of far points at height -10000, with the
    // running distance of the cursor (the walk surface's, then the terrain with it).
    const Vector3 eyes[] = {{0, 400, 600}, {-350, 120, -300}, {225, 900, 0}, {30, 60, 10}};
    int hits = 0;
    for (const Vector3& eye : eyes) {
        for (int i = 0; i <= 24; ++i) {
            for (int j = 0; j <= 24; ++j) {
                const Vector3 aim(-300.0f + 25.0f * static_cast<float>(i), 0.0f,
                                  -250.0f + 21.0f * static_cast<float>(j));
                const Vector3 far = eye + (aim - eye) * ((eye.y + 10000.0f) / eye.y);
                const RayAnswer s = SurfaceAnswer(*loc, eye, far, 1e9f, false);
                ExpectSameAsEveryLeaf(*loc, eye, far, 1e9f, "cursor ray");
                ExpectSameAsEveryLeaf(*loc, eye, far, s.nearest, "cursor ray after the walk surface");
                if (TerrainAnswer(*loc, eye, far, 1e9f, false).hit) ++hits;
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
    EXPECT_GT(hits, 4 * 25 * 25 / 3) << "many rays meet the ground";
}

TEST(LocationGrid, RaysMeetTerrainEditedBeforeTheFramesUpkeep)
{
    loctest::GameDir game;
    const LocationDescription d = PlateauDescription();
    auto loc = PlateauLocation(d);
    ASSERT_TRUE(loc);
    // Raise vertex (2, 2) by four levels (100): its four cells become a peak, marked changed but
    // with the boxes of flat ground until the next upkeep. A level ray at height 40 meets it.
    LocationVertex* v = loc->grid.VertexAt(2, 2);
    v->level = 4;
    v->UpdatePosition();
    loc->RefreshCellsAroundVertex(static_cast<int>(v - loc->grid.vertices.data()), false);
    const Vector3 from(-400, 40, d.VertexPosition(2, 2).z + 1.0f), to(400, 40, d.VertexPosition(2, 2).z + 1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        const RayAnswer t = TerrainAnswer(*loc, from, to, 1e9f, false);
        ASSERT_TRUE(t.hit) << "pass " << pass;
        const LocationCell* cell = loc->grid.Cell(t.terrain.cell);
        EXPECT_EQ(cell->column, 1) << "the peak's near side, pass " << pass;
        EXPECT_EQ(cell->row, 2) << "pass " << pass;
        ExpectSameAsEveryLeaf(*loc, from, to, 1e9f, "edited terrain");
        loc->UpdateVisibility(); // the second pass with the boxes brought up to date
    }
}

TEST(LocationGrid, RaysMeetACellModelReachingBeyondItsCell)
{
    loctest::GameDir game;
    LocationDescription d = loctest::FlatDescription(5, 5);
    // The object's mesh (a box 2 x 2 x 2 mesh units) is written with the location; as a cell
    // model it is scaled by the cell size: 100 x 100 x 100 over a cell of 50.
    d.objects.push_back({"data\\locations\\t\\crate.mdl", 100.0f, 100.0f, 0.0f, 12.0f, ""});
    auto loc = loctest::LoadGenerated(d);
    ASSERT_TRUE(loc);
    loc->UpdateVisibility();
    CellModelEntry entry;
    entry.modelFile = "data\\locations\\t\\crate.mdl";
    LocationCell* cell = loc->grid.CellAtColumnRow(2, 2);
    cell->SetModel(&entry, 0, false); // what the editor does when it places a cell model
    ASSERT_TRUE(cell->model);
    ASSERT_LT(cell->model->boxMin.z, d.VertexPosition(2, 2).z - 10.0f) << "the model reaches into row 1";
    loc->UpdateVisibility();
    // A level ray at height 50 through row 1, 10 units short of the cell's own edge, meets the
    // model's side.
    const float z = d.VertexPosition(2, 2).z - 10.0f;
    const Vector3 from(-400, 50, z), to(400, 50, z);
    const RayAnswer t = TerrainAnswer(*loc, from, to, 1e9f, false);
    ASSERT_TRUE(t.hit);
    EXPECT_EQ(t.terrain.cell, cell->Index());
    EXPECT_NEAR(t.terrain.point.x, cell->model->boxMin.x, 0.01f);
    ExpectSameAsEveryLeaf(*loc, from, to, 1e9f, "a model beyond its cell");
    cell->SetModel(nullptr, 0, false);
}

// A segment that meets a cell's ground exactly on a corner, an edge or the diagonal (a missile
// or a falling object whose track runs along the line two triangles share) hits the ground
// instead of passing through it; a segment a little beside the cell does not.
TEST(LocationGrid, SegmentsOnCellEdgesAndDiagonalsHitTheGround)
{
    auto loc = Grid(2, 2, 10.0f, 0.5f);
    LocationCell& cell = *loc->grid.Cell(0);
    // One corner raised: the two triangles are different planes, so a hit on the diagonal is a
    // hit on both and one off it lies on one plane only.
    LocationVertex& raised = *loc->grid.Vertex(cell.corner[1]);
    raised.level = 4;
    raised.UpdatePosition();
    cell.UpdateFromCorners();
    cell.RebuildBox();
    Vector3 corner[4];
    for (int k = 0; k < 4; ++k) corner[k] = cell.CornerPosition(k);
    const Vector3 up(0, 30, 0);
    const Vector3 edgeMid = (corner[0] + corner[1]) * 0.5f;
    const Vector3 diagMid = (corner[0] + corner[2]) * 0.5f;
    struct Case {
        const char* what;
        Vector3 from, to;
        bool hits;
        Vector3 point; // where, when it hits
    };
    const Case cases[] = {
        {"straight down through a corner", corner[0] + up, corner[0] - up, true, corner[0]},
        {"straight down through the raised corner", corner[1] + up, corner[1] - up, true, corner[1]},
        {"straight down through an edge", edgeMid + up, edgeMid - up, true, edgeMid},
        {"straight down through the diagonal", diagMid + up, diagMid - up, true, diagMid},
        {"slanting down along an edge", corner[0] + up, corner[1] - up, true, edgeMid},
        {"slanting down along the diagonal", corner[2] + up, corner[0] - up, true, diagMid},
        {"straight down a little outside the corner", corner[0] + Vector3(-0.05f, 30, -0.05f),
         corner[0] + Vector3(-0.05f, -30, -0.05f), false, Vector3()},
    };
    for (const Case& c : cases) {
        const Vector3 lo(std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y), std::min(c.from.z, c.to.z));
        const Vector3 hi(std::max(c.from.x, c.to.x), std::max(c.from.y, c.to.y), std::max(c.from.z, c.to.z));
        Vector3 hit(-1, -1, -1);
        float nearest = 1e9f;
        EXPECT_EQ(cell.HitSegment(c.from, c.to, lo, hi, &hit, &nearest), c.hits) << c.what;
        if (!c.hits) {
            EXPECT_FLOAT_EQ(nearest, 1e9f) << c.what;
            continue;
        }
        EXPECT_NEAR(hit.x, c.point.x, 1e-3f) << c.what;
        EXPECT_NEAR(hit.y, c.point.y, 1e-3f) << c.what;
        EXPECT_NEAR(hit.z, c.point.z, 1e-3f) << c.what;
        EXPECT_NEAR(nearest, Vector3::Distance(c.from, c.point), 1e-3f) << c.what;
        // A hit no nearer than the one already known is not taken.
        float nearer = nearest * 0.5f;
        EXPECT_FALSE(cell.HitSegment(c.from, c.to, lo, hi, &hit, &nearer)) << c.what;
    }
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
        EXPECT_EQ(loc.environment.fogStart, c.fogStart);
        EXPECT_EQ(loc.environment.fogEnd, c.fogEnd);
        EXPECT_NEAR(loc.environment.fogStartFactor, c.startFactor, 1e-6f);
        EXPECT_FLOAT_EQ(loc.environment.fogEndFactor, c.endFactor);
        EXPECT_FLOAT_EQ(loc.environment.viewDistance, c.view);
    }
    // An end of 0 would give a start factor that is no number: the fog stays as it was.
    loc.SetFog(500, 0);
    EXPECT_EQ(loc.environment.fogEnd, 1000);
    EXPECT_TRUE(std::isfinite(loc.environment.fogStartFactor));
    loc.SetFog(INT32_MIN, INT32_MIN);
    EXPECT_EQ(loc.environment.fogEnd, -2000);
}

TEST(LocationEnvironment, LightTintsAmbientAndWater)
{
    Location loc;
    loc.SetLightColor(0xFF808080u);
    EXPECT_EQ(ambientColour, 0xFF464646u);
    EXPECT_EQ(loc.environment.deepWaterColour, 0xDD00114Cu);
    loc.SetLightColor(0xFFFFFFFFu);
    EXPECT_EQ(loc.environment.deepWaterColour, 0xDD002299u);
    EXPECT_EQ(loc.environment.shallowWaterColour, 0x60002299u);
    EXPECT_EQ(loc.environment.waterTextureColour, 0xF6BFC7E5u);
    loc.environment.SetSmokeColor(300, -5, 128);
    int smoke[3];
    loc.environment.SmokeBytes(smoke);
    EXPECT_EQ(smoke[0], 255);
    EXPECT_EQ(smoke[1], 0);
    EXPECT_EQ(smoke[2], 128);
    loc.environment.smokeR = 0.5f; // 127.5: an exact half goes down
    loc.environment.SmokeBytes(smoke);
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

// ------------------------------------------------------------------ keep areas and typed queries

namespace {

bool SameRange(const LocationGrid::GridRange& a, const LocationGrid::GridRange& b)
{
    return a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn && a.firstRow == b.firstRow &&
           a.lastRow == b.lastRow;
}

// The range of a box about (x, z), clamped to 3 x 3 for sectors as the sector link clamps it.
bool RangeAbout(const LocationGrid& grid, bool sectors, float x, float z, float reach, LocationGrid::GridRange* r)
{
    if (!sectors) return grid.CellRange(x - reach, z - reach, x + reach, z + reach, r);
    if (!grid.SectorRange(x - reach, z - reach, x + reach, z + reach, r)) return false;
    r->lastColumn = std::min(r->lastColumn, r->firstColumn + 2);
    r->lastRow = std::min(r->lastRow, r->firstRow + 2);
    return true;
}

} // namespace

TEST(LocationGrid, KeepAreasHoldOnlyWhereTheRangeStays)
{
    // 11 x 11 cells of 10 (x and z from -55 to 55): sectors of 30, the last one reaching past the
    // bounds. Centres on a fine lattice, including the bounds, the cell edges and beyond.
    auto loc = Grid(11, 11, 10.0f);
    const LocationGrid& grid = loc->grid;
    int held = 0;
    for (const bool sectors : {false, true}) {
        for (const float reach : {0.0f, 2.5f, 14.0f, 40.0f}) {
            for (float x0 = -61.0f; x0 <= 61.0f; x0 += 4.3f) {
                for (float z0 = -58.0f; z0 <= 58.0f; z0 += 9.7f) {
                    LocationGrid::GridRange range;
                    if (!RangeAbout(grid, sectors, x0, z0, reach, &range)) continue;
                    const LocationGrid::KeepArea area =
                        sectors ? grid.SectorKeepArea(range, reach) : grid.CellKeepArea(range, reach);
                    for (float x = -62.0f; x <= 62.0f; x += 0.25f) {
                        for (const float z : {z0 - 3.0f, z0 - 0.01f, z0, z0 + 0.01f, z0 + 3.0f}) {
                            if (!area.Holds(x, z)) continue;
                            ++held;
                            LocationGrid::GridRange now;
                            ASSERT_TRUE(RangeAbout(grid, sectors, x, z, reach, &now))
                                << (sectors ? "sectors" : "cells") << " reach " << reach << " at " << x << "," << z;
                            ASSERT_TRUE(SameRange(now, range))
                                << (sectors ? "sectors" : "cells") << " reach " << reach << " from " << x0 << "," << z0
                                << " at " << x << "," << z;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(held, 10000) << "the areas cover most of each span";

    // The middle of a cell holds; an empty range, a negative or not-a-number reach and a point not
    // a number hold nowhere.
    LocationGrid::GridRange middle;
    ASSERT_TRUE(grid.CellRange(0.0f, 0.0f, 0.0f, 0.0f, &middle)); // the cell from -5 to 5
    EXPECT_TRUE(grid.CellKeepArea(middle, 0.0f).Holds(0.0f, 0.0f));
    EXPECT_TRUE(grid.CellKeepArea(middle, 0.0f).Holds(4.5f, -4.5f));
    EXPECT_FALSE(grid.CellKeepArea(middle, 0.0f).Holds(NAN, 0.0f));
    EXPECT_FALSE(grid.CellKeepArea(middle, -1.0f).Holds(0.0f, 0.0f));
    EXPECT_FALSE(grid.CellKeepArea(middle, NAN).Holds(0.0f, 0.0f));
    EXPECT_FALSE(grid.CellKeepArea(LocationGrid::GridRange{}, 0.0f).Holds(0.0f, 0.0f));
}

TEST(LocationGrid, SectorsAnswerQueriesByClass)
{
    auto loc = Grid(6, 6, 10.0f); // four sectors of 30
    ObjectSector& sector = loc->grid.sectors[0];
    Object actor, item, both, scenery;
    actor.id = 4;
    actor.typeMask = kTypeActor;
    item.id = 2;
    item.typeMask = kTypeItem;
    both.id = 9;
    both.typeMask = kTypeItem | kTypeActor;
    scenery.id = 5; // not a game object: listed, but of no class
    scenery.familyBits = WorldObject::kFamilyScene;
    scenery.typeMask = kTypeItem;
    for (Object* o : {&actor, &item, &both, &scenery}) EXPECT_TRUE(sector.LinkGameObject(o));
    EXPECT_FALSE(sector.LinkGameObject(&actor));
    ASSERT_EQ(sector.gameObjects.size(), sector.gameObjectTypes.size());

    auto query = [&](std::uint32_t mask) {
        std::vector<WorldObject*> found;
        loc->QueryObjectsOfType(Vector3(-29.0f, 0.0f, -29.0f), Vector3(-1.0f, 0.0f, -1.0f), mask, found,
                                [](WorldObject*) { return true; });
        std::vector<std::int32_t> ids;
        for (const WorldObject* o : found) ids.push_back(o->id);
        return ids;
    };
    EXPECT_EQ(query(kTypeItem), (std::vector<std::int32_t>{2, 9}));
    EXPECT_EQ(query(kTypeActor), (std::vector<std::int32_t>{4, 9}));
    EXPECT_EQ(query(kTypeChest), std::vector<std::int32_t>{});
    // The filter still decides among the objects of the class.
    std::vector<WorldObject*> found;
    loc->QueryObjectsOfType(Vector3(-29.0f, 0.0f, -29.0f), Vector3(-1.0f, 0.0f, -1.0f), kTypeItem, found,
                            [&](WorldObject* o) { return o != &both; });
    EXPECT_EQ(found, (std::vector<WorldObject*>{&item}));

    // Unlinked objects leave the class bits of the sector with them.
    EXPECT_TRUE(sector.UnlinkGameObject(&both));
    EXPECT_TRUE(sector.UnlinkGameObject(&actor));
    EXPECT_FALSE(sector.UnlinkGameObject(&actor));
    EXPECT_EQ(sector.typesListed, static_cast<std::uint32_t>(kTypeItem));
    EXPECT_EQ(query(kTypeActor), std::vector<std::int32_t>{});

    // A list filled by hand is asked object by object, and a link takes its bits again.
    sector.gameObjects.insert(sector.gameObjects.begin(), &actor);
    actor.id = 1;
    EXPECT_EQ(query(kTypeActor), (std::vector<std::int32_t>{1}));
    EXPECT_TRUE(sector.LinkGameObject(&both));
    ASSERT_EQ(sector.gameObjects.size(), sector.gameObjectTypes.size());
    EXPECT_EQ(query(kTypeActor), (std::vector<std::int32_t>{1, 9}));
    sector.FreeList();
    EXPECT_EQ(query(kTypeItem), std::vector<std::int32_t>{});
}
