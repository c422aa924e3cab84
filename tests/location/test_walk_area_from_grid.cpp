// The walk area a location builds from its terrain grid, and its ".area" file.
#include <gtest/gtest.h>

#include "LocationTestUtil.h"
#include "location/Location.h"
#include "scene/SceneObject.h"

namespace {

using loctest::FlatDescription;
using loctest::GameDir;
using loctest::LoadGenerated;

int WalkableCells(Location& loc)
{
    int n = 0;
    for (auto& cell : loc.grid.cells)
        if (loc.WalkCellOf(cell.get())->triangle[0] >= 0) ++n;
    return n;
}

TEST(WalkAreaFromGrid, FlatGroundGivesTwoLinkedTrianglesPerCell)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(4, 3, 10.0f, 10.0f, 0.5f));
    loc.BuildWalkArea(true);
    EXPECT_EQ(loc.area.TriangleCount(), 24);
    EXPECT_EQ(loc.area.committedCount, 24);
    EXPECT_EQ(loc.area.vertices.size(), 20u) << "the grid vertices themselves";
    EXPECT_TRUE(loc.WalkAreaReady());
    const WalkCell& inner = *loc.WalkCellOf(loc.grid.CellAtColumnRow(1, 1));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(inner.passable[k], 1);
    const WalkCell& corner = *loc.WalkCellOf(loc.grid.CellAtColumnRow(0, 0));
    EXPECT_EQ(corner.passable[kWalkLeft], 0);
    EXPECT_EQ(corner.passable[kWalkUp], 0);
    // A's three corners are cell corners 2, 1, 0; B's are 3, 2, 0.
    const AreaTriangle& a = loc.area.triangles[static_cast<std::size_t>(inner.triangle[0])];
    EXPECT_EQ(a.vertex[0], loc.grid.CellAtColumnRow(1, 1)->corner[2]);
    EXPECT_EQ(a.walkMask, -1);
    // Without linking the triangles stand alone and paths cannot be planned.
    loc.BuildWalkArea(false);
    EXPECT_FALSE(loc.WalkAreaReady());
    EXPECT_FALSE(loc.area.triangles[0].HasNeighbour(0) || loc.area.triangles[0].HasNeighbour(1) ||
                 loc.area.triangles[0].HasNeighbour(2));
}

TEST(WalkAreaFromGrid, CliffsModelsAndClosedOffCellsAreLeftOut)
{
    GameDir game;
    LocationDescription d = FlatDescription(6, 4);
    d.slopeMesh = "data\\locations\\t\\slope.mdl";
    d.slopeTexture = "rock";
    d.levels.push_back({3, 0, 6, 4, 1, 0}); // vertex columns 3..6 one level up: column 2 slopes
    d.teleports.emplace_back(-140.0f, 0.0f, -90.0f);
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    // Column 2's cells carry cell models (blocked); the raised part beyond them cannot be reached
    // from the teleport, so only columns 0 and 1 stay.
    EXPECT_EQ(WalkableCells(*loc), 2 * 4);
    EXPECT_EQ(loc->area.TriangleCount(), 2 * 2 * 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(loc->grid.CellAtColumnRow(2, row)->model);
        EXPECT_LT(loc->WalkCellOf(loc->grid.CellAtColumnRow(3, row))->triangle[0], 0);
    }
}

TEST(WalkAreaFromGrid, WithoutATeleportNothingIsDropped)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(5, 1, 10.0f, 10.0f, 2.0f));
    // A cliff in the middle cell: more than 0.9 cell sizes between its corners.
    for (int row = 0; row <= 1; ++row) {
        loc.grid.VertexAt(3, row)->level = 1;
        loc.grid.VertexAt(3, row)->UpdatePosition();
        loc.grid.VertexAt(4, row)->level = 1;
        loc.grid.VertexAt(4, row)->UpdatePosition();
        loc.grid.VertexAt(5, row)->level = 1;
        loc.grid.VertexAt(5, row)->UpdatePosition();
    }
    for (auto& cell : loc.grid.cells) cell->UpdateFromCorners();
    loc.BuildWalkArea(true);
    EXPECT_EQ(WalkableCells(loc), 4);
    EXPECT_EQ(loc.WalkCellOf(loc.grid.CellAtColumnRow(1, 0))->passable[kWalkRight], 0);
}

TEST(WalkAreaFromGrid, WaterTurnsTheCellToWaterGround)
{
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(2, 1, 10.0f, 10.0f, 0.5f));
    LocationCell& wet = *loc.grid.Cell(1);
    wet.waterDepth = 1;
    wet.waterLevel = 0;
    wet.UpdateWaterSurface();
    loc.BuildWalkArea(true);
    const WalkCell& walk = *loc.WalkCellOf(&wet);
    EXPECT_EQ(loc.area.triangles[static_cast<std::size_t>(walk.triangle[0])].groundType, kWaterGroundType);
    EXPECT_EQ(loc.area.triangles[static_cast<std::size_t>(walk.triangle[1])].groundType, kWaterGroundType);
    const WalkCell& dry = *loc.WalkCellOf(loc.grid.Cell(0));
    EXPECT_NE(loc.area.triangles[static_cast<std::size_t>(dry.triangle[0])].groundType, kWaterGroundType);
}

// A point at columns and rows (fractions of cells) from the grid's origin.
Vector3 InCell(const Location& loc, float column, float row)
{
    return Vector3(loc.walkGrid.OriginX() + column * loc.walkGrid.CellWidth(), 0.0f,
                   loc.walkGrid.OriginZ() + row * loc.walkGrid.CellDepth());
}

// Whether a walker with the filter plans its way from the first column to the last one (off
// the cells' diagonals).
bool PlansAcross(Location& loc, std::int32_t filter)
{
    AreaPosition* pos = loc.area.NewPosition();
    pos->walkFilter = filter;
    const float last = static_cast<float>(loc.walkGrid.Columns() - 1);
    const PathPoint start = loc.area.DropToArea(InCell(loc, 0.6f, 1.4f), 0, false);
    const PathPoint goal = loc.area.DropToArea(InCell(loc, last + 0.6f, 1.4f), 0, false);
    pos->position = start.point;
    pos->triangle = start.triangle;
    PathBuffer path(256);
    const bool ok = start.triangle && goal.triangle && loc.PlanPath(*pos, goal.point, goal.triangle, path, 12);
    loc.area.DeletePosition(pos);
    return ok;
}

TEST(WalkAreaFromGrid, ModelsRestrictingWalkersChangeThePlansAfterTheFirst)
{
    // A model across the middle column lets only walkers of type 0x200 pass: walkers planned
    // before it came are held back after it, also on a location that reads the area from file.
    GameDir game;
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(8, 3, 10.0f, 10.0f, 0.5f));
    loc.BuildWalkArea(true);
    for (const std::int32_t filter : {0x200, 0x400}) EXPECT_TRUE(PlansAcross(loc, filter)) << filter;
    SceneObject fence;
    fence.walkRestriction = true;
    fence.walkMask = 0x200;
    fence.id = 1;
    for (int row = 0; row < 3; ++row) {
        LocationCell* cell = loc.grid.CellAtColumnRow(4, row);
        cell->LinkSceneObject(&fence);
        cell->UpdateWalkMask();
    }
    const struct {
        std::int32_t filter;
        bool passes;
    } cases[] = {{0x200, true}, {0x400, false}, {0x600, true}, {0, true}};
    for (const auto& c : cases) EXPECT_EQ(PlansAcross(loc, c.filter), c.passes) << c.filter;

    ASSERT_TRUE(loc.WriteAreaFile("walk.area"));
    Location again;
    ASSERT_TRUE(again.CreateGrid(8, 3, 10.0f, 10.0f, 0.5f));
    again.BuildWalkArea(true);
    EXPECT_TRUE(PlansAcross(again, 0x400));
    ASSERT_TRUE(again.ReadAreaFile("walk.area"));
    for (const auto& c : cases) EXPECT_EQ(PlansAcross(again, c.filter), c.passes) << "read: " << c.filter;
    for (int row = 0; row < 3; ++row) loc.grid.CellAtColumnRow(4, row)->UnlinkSceneObject(&fence);
}

// A walker standing in a cell of the location (a game object's place on the walk area).
AreaPosition* WalkerAt(Location& loc, float column, float row)
{
    AreaPosition* p = loc.area.NewPosition();
    p->position = InCell(loc, column, row);
    return p;
}

// A flat 7 x 4 location cut in two by a wall: vertex column 4 one level up, so that cells 3 and 4
// carry slope models. Its teleport stands in the west part (columns 0 to 2).
LocationDescription WalledDescription()
{
    LocationDescription d = FlatDescription(7, 4);
    d.slopeMesh = "data\\locations\\t\\slope.mdl";
    d.slopeTexture = "rock";
    d.levels.push_back({4, 0, 4, 4, 1, 0});
    d.teleports.emplace_back(-150.0f, 0.0f, -75.0f);
    return d;
}

// Makes the object the camera follows (the hero) stand at columns and rows of the location; its
// registry is a fake one of the test's own, which the location then owns.
void HeroAt(Location& loc, float column, float row)
{
    auto objects = std::make_unique<loctest::FakeObjects>();
    objects->Add(1, 0x1201, InCell(loc, column, row));
    loc.objects = std::move(objects);
    loc.camera.targetId = 1;
}

TEST(WalkAreaFromGrid, AWallLeavesOutItsOwnCellsAndGroundTheHeroCannotGetOnto)
{
    // The east part (columns 5 and 6) keeps its triangles when a traveller arrives there (a
    // point) or the hero stands there. Another walker standing there keeps none of it: it is
    // ground the hero cannot reach. The hero on the wall itself changes nothing.
    GameDir game;
    struct Case {
        const char* name;
        bool eastPoint;
        float heroColumn;   // < 0: no hero in the location
        float walkerColumn; // < 0: no other walker
        bool eastKept;
    };
    // clang-format off
    const Case cases[] = {
        {"nobody gets onto the east",   false, -1.0f, -1.0f, false},
        {"a point in the east",         true,  -1.0f, -1.0f, true},
        {"the hero in the east",        false, 5.5f,  -1.0f, true},
        {"another walker in the east",  false, 1.5f,  5.5f,  false},
        {"the hero on the wall",        false, 3.5f,  -1.0f, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationDescription d = WalledDescription();
        if (c.eastPoint) d.points.push_back({"east", Vector3(150.0f, 0.0f, 25.0f)});
        auto loc = LoadGenerated(d);
        ASSERT_TRUE(loc);
        if (c.heroColumn >= 0.0f) HeroAt(*loc, c.heroColumn, 2.5f);
        const float standing = c.walkerColumn >= 0.0f ? c.walkerColumn : c.heroColumn;
        AreaPosition* walker = standing >= 0.0f ? WalkerAt(*loc, standing, 2.5f) : nullptr;
        loc->BuildWalkArea(true);
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 7; ++column) {
                const bool wall = column == 3 || column == 4;
                const bool kept = column < 3 || (!wall && c.eastKept);
                EXPECT_EQ(loc->WalkCellOf(loc->grid.CellAtColumnRow(column, row))->HasTriangleA(), kept)
                    << "cell " << column << " " << row;
            }
        }
        EXPECT_FALSE(PlansAcross(*loc, 0)) << "the wall stands between the parts";
        if (walker) {
            EXPECT_EQ(walker->triangle != nullptr, c.eastKept) << "the one in the east stands on the walk area";
            loc->area.DeletePosition(walker);
        }
    }
}

TEST(WalkAreaFromGrid, TheHeroReachesOnlyTheWalkAreaOnHisSideOfTheWall)
{
    // A point in the east keeps that part in the walk area (a traveller may arrive there), yet
    // from the west the hero gets there by no walk: the pointer shows the walk mark only where
    // he reaches, on his own side, wherever he stands.
    GameDir game;
    LocationDescription d = WalledDescription();
    d.points.push_back({"east", Vector3(150.0f, 0.0f, 25.0f)});
    auto loc = LoadGenerated(d);
    ASSERT_TRUE(loc);
    struct Case {
        const char* name;
        float heroColumn;
        bool west, east;
    };
    const Case cases[] = {{"the hero in the west", 1.5f, true, false}, {"the hero in the east", 5.5f, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeroAt(*loc, c.heroColumn, 2.5f);
        WorldObject& hero = *loc->objects->Find(1, 0);
        EXPECT_EQ(loc->HeroReaches(hero, InCell(*loc, 0.5f, 0.5f)), c.west);
        EXPECT_EQ(loc->HeroReaches(hero, InCell(*loc, 6.5f, 3.5f)), c.east);
        EXPECT_FALSE(loc->HeroReaches(hero, InCell(*loc, 3.5f, 0.5f))) << "the wall";
    }
}

TEST(WalkAreaFromGrid, AStoredAreaThatLeavesOutTheHerosGroundIsBuiltAnewWithHim)
{
    // Stored when only the teleport counted, the area has no east part; the hero standing there
    // when the location is loaded makes it anew. The hero on the wall does not, nor another
    // walker in the east: the log says nothing of them.
    GameDir game;
    auto loc = LoadGenerated(WalledDescription());
    ASSERT_TRUE(loc);
    ASSERT_EQ(loc->area.TriangleCount(), 2 * 3 * 4);
    AreaPosition* other = WalkerAt(*loc, 5.5f, 2.5f);
    loc->GiveWalkersTheirGround();
    EXPECT_EQ(loc->area.TriangleCount(), 2 * 3 * 4) << "another walker in the east";
    EXPECT_EQ(other->triangle, nullptr);
    HeroAt(*loc, 3.5f, 1.5f);
    loc->GiveWalkersTheirGround();
    EXPECT_EQ(loc->area.TriangleCount(), 2 * 3 * 4) << "the hero on the wall";
    HeroAt(*loc, 6.6f, 0.4f); // in triangle A, off the diagonal
    AreaPosition* east = WalkerAt(*loc, 6.6f, 0.4f);
    loc->GiveWalkersTheirGround();
    EXPECT_EQ(loc->area.TriangleCount(), 2 * 5 * 4);
    ASSERT_NE(east->triangle, nullptr);
    EXPECT_EQ(loc->WalkCellOf(loc->grid.CellAtColumnRow(6, 0))->triangle[0], loc->area.IndexOf(east->triangle))
        << "the hero stands on the new area";
    EXPECT_TRUE(loc->WalkAreaReady());
    // Saved with him, the area is the one a load reads.
    ASSERT_TRUE(loc->Save("data\\locations\\t\\t.trn", false, 16, 16));
    Location again;
    again.Load("data\\locations\\t\\t.trn");
    EXPECT_EQ(again.area.TriangleCount(), 2 * 5 * 4);
    loc->area.DeletePosition(east);
    loc->area.DeletePosition(other);
}

TEST(WalkAreaFromGrid, AreaFileRoundTripsAndPlansPaths)
{
    GameDir game;
    Location loc;
    ASSERT_TRUE(loc.CreateGrid(6, 6, 10.0f, 10.0f, 0.5f));
    loc.BuildWalkArea(true);
    ASSERT_TRUE(loc.WriteAreaFile("walk.area"));
    Location again;
    ASSERT_TRUE(again.CreateGrid(6, 6, 10.0f, 10.0f, 0.5f));
    ASSERT_TRUE(again.ReadAreaFile("walk.area"));
    EXPECT_EQ(again.area.TriangleCount(), 72);
    EXPECT_TRUE(again.WalkAreaReady());
    // The walk surface answers heights and probes over the read area.
    Vector3 hit;
    AreaTriangle* tri = nullptr;
    EXPECT_EQ(again.ProbeGround(1.0f, 50.0f, 3.0f, &hit, &tri), 2);
    EXPECT_NE(tri, nullptr);
    EXPECT_FLOAT_EQ(again.SurfaceHeightAt(1.0f, 3.0f), 0.0f);
    // A grid of another size refuses the cell block: the walk area is not taken.
    Location other;
    ASSERT_TRUE(other.CreateGrid(5, 6, 10.0f, 10.0f, 0.5f));
    std::string why;
    EXPECT_FALSE(other.ReadAreaFile("walk.area", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(other.area.TriangleCount(), 0);
}

} // namespace
