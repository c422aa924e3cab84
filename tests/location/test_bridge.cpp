// Bridges: footprints laid on the grid by orientation, turning, the pillar column under a deck,
// placement tests, the location's type list, bridges on the walk area, the "brid" entries of a
// saved location and damaged ones, and a bridge handed from one location to another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "BridgeTestUtil.h"
#include "LocationTestUtil.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/math/Geometry.h"
#include "location/Bridge.h"
#include "location/BridgeType.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"

namespace {

using loctest::FlatDescription;
using loctest::GameDir;
using loctest::LoadGenerated;

using bridgetest::kTypePath;
// Write and Load take this path with backslashes, while Trn() reads the same file from disk with
// forward slashes. A refused Load is checked by filePath still holding this text.
constexpr const char* kLocationPath = "data\\locations\\t\\t.trn";

// A type made in code (not in any location's list): bridges that use it leave it alone.
std::unique_ptr<BridgeType> MakeType(int sizeX, int sizeZ, std::initializer_list<int> kinds)
{
    auto type = std::make_unique<BridgeType>();
    BridgeType& t = *type;
    t.filePath = "made in code";
    t.sizeX = static_cast<std::int8_t>(sizeX);
    t.sizeZ = static_cast<std::int8_t>(sizeZ);
    // The kinds are read row by row with x running fastest: for a 2 x 3 type the list {1, 2, 3, 5,
    // 4, 6} puts its fifth value, 4, at footprint[0][2]. The iterator is not checked against the
    // end of the list, so callers must pass at least sizeX * sizeZ values.
    auto k = kinds.begin();
    for (int z = 0; z < sizeZ; ++z)
        for (int x = 0; x < sizeX; ++x) t.footprint[x][z] = static_cast<std::uint8_t>(*k++);
    // A side with an odd number of cells is centred on a cell, so its anchor node has an odd
    // index; an even side is centred on a line between cells. Placement compares these flags with
    // the node.
    t.oddX = sizeX & 1;
    t.oddZ = sizeZ & 1;
    t.loaded = true;
    return type;
}

// A flat 8 x 8 grid of cell size 50 and height step 25 (no files).
struct Grid {
    // The height step is the cell size times heightFactor, 50 x 0.5 = 25 by default. EXPECT is
    // used since a gtest ASSERT returns from the function and cannot stand in a constructor.
    explicit Grid(float heightFactor = 0.5f) { EXPECT_TRUE(loc.CreateGrid(8, 8, 50.0f, 50.0f, heightFactor)); }
    // The half grid has a node on each cell line and on each cell centre, hence 2 * 8 + 1 = 17 per
    // row. Node (5, 5) has index 5 * 17 + 5 = 90.
    int NodeIndex(int column, int row) const { return row * (2 * loc.grid.Width() + 1) + column; }
    // The pointer is dereferenced without a test, so column and row must lie on the half grid.
    HalfGridNode& NodeAt(int column, int row) { return *loc.grid.NodeAtColumnRow(column, row); }
    Location loc;
};

// Turns the collected cells into tuples that gtest can compare and print. The order is kept, so
// the expected lists also fix the order in which CollectGridNodes walks the footprint. The three
// outputs not asked for are passed as null.
std::vector<std::tuple<int, int, int>> Covered(const Bridge& b, int a, int c)
{
    std::vector<Bridge::GridCell> cells;
    b.CollectGridNodes(a, c, &cells, nullptr, nullptr, nullptr);
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& g : cells) out.emplace_back(g.column, g.row, g.kind);
    return out;
}

TEST(Bridge, FootprintsLandOnTheGridByOrientation)
{
    Grid g;
    auto one = MakeType(1, 1, {1});
    auto wide = MakeType(2, 3, {1, 2, 3, 5, 4, 6}); // footprint[0][2] = 4
    struct Case {
        const char* what;
        BridgeType* type;
        int orientation, a, b;
        std::vector<std::tuple<int, int, int>> cells;
    };
    // Node (5, 3) is the centre of cell (2, 1), since 2 * 2 + 1 = 5 and 2 * 1 + 1 = 3. Turned once
    // about node (7, 6), footprint[x][z] lands on column 4 - z and row 2 + x: kind 4 at [0][2]
    // goes to cell (2, 2) and kind 1 at [0][0] to (4, 2). Unturned about node (6, 7), it lands on
    // column 2 + x and row 2 + z. Nodes -1 and 17 lie just outside the valid range 0 to 16.
    const Case cases[] = {
        {"1 x 1 on the odd node covers its cell", one.get(), 0, 5, 3, {{2, 1, 1}}},
        {"turned once, 2 x 3 covers 3 along x and 2 along z",
         wide.get(),
         1,
         7,
         6,
         {{2, 2, 4}, {3, 2, 3}, {3, 3, 5}, {4, 2, 1}, {4, 3, 2}}}, // kind 6 is not covered
        {"unturned 2 x 3", wide.get(), 0, 6, 7, {{2, 2, 1}, {2, 3, 3}, {2, 4, 4}, {3, 2, 2}, {3, 3, 5}}},
        {"half off the grid keeps the cells inside", one.get(), 0, -1, 3, {}},
        {"a node past the last column", one.get(), 0, 17, 3, {}},
    };
    for (const Case& c : cases) {
        Bridge b;
        b.location = &g.loc;
        b.type = c.type;
        b.orientation = static_cast<std::int8_t>(c.orientation);
        EXPECT_EQ(Covered(b, c.a, c.b), c.cells) << c.what;
        // The type was assigned directly and not through BuildParts, so no reference was counted
        // for it. It is taken away again before the destructor of b runs.
        b.type = nullptr;
    }
}

TEST(Bridge, TurningSwapsParitiesAndTurnsTheDeck)
{
    // Declared before the type and the bridge, so it is destroyed after them: the bridge refers to
    // both.
    Grid g;
    auto t = MakeType(1, 2, {1, 1});
    Bridge b;
    b.location = &g.loc;
    b.BuildParts(t.get());
    ASSERT_NE(b.deck, nullptr);
    // BuildParts is what counts the reference; a type made by MakeType starts without one.
    EXPECT_EQ(t->refCount, 1);
    EXPECT_EQ(b.oddX, 1);
    EXPECT_EQ(b.oddZ, 0);
    const Vector3 before = b.deck->GetDirection();
    // Orientations wrap within 0 to 3, so one step back from 0 is 3. A quarter turn exchanges the
    // sides of the 1 x 2 footprint, and the parities go with them from (1, 0) to (0, 1).
    b.Rotate(-1);
    EXPECT_EQ(b.orientation, 3);
    EXPECT_EQ(b.oddX, 0);
    EXPECT_EQ(b.oddZ, 1);
    // The expected direction is worked out apart from the bridge: one step of -1 is a turn of -90
    // degrees about the y axis, here around the origin as a direction has no position.
    const Vector3 expected = RotatePointY(before, -90.0f, Vector3());
    EXPECT_NEAR(b.deck->GetDirection().x, expected.x, 1e-5f);
    EXPECT_NEAR(b.deck->GetDirection().z, expected.z, 1e-5f);
    b.SetOrientation(1); // two quarter turns: the parities come back
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.oddX, 0);
    EXPECT_EQ(b.oddZ, 1);
    // Six quarter turns are one full turn and two more: 1 + 6 = 7, which wraps to 3.
    b.Rotate(6);
    EXPECT_EQ(b.orientation, 3);
    // Clear takes the parts back out of the location's scene list, which BuildParts had filled.
    b.Clear();
    EXPECT_EQ(g.loc.lists.sceneObjects.size(), 0u);
}

TEST(Bridge, PillarsFillTheDropUnderTheDeck)
{
    struct Case {
        const char* what;
        float heightFactor; // the step is 50 x this
        float deckHeight;   // above the node
        int baseSteps;
        int pillars;
        bool baseShown;
        float baseSteps_below; // base height in steps under the deck
    };
    // In the first row the drop of 87.5 holds three whole steps of 25. The base takes one, leaving
    // two pillars at 25 and 50 under the deck, and the base itself stands 75 under it. In the
    // third row the drop of 0.005 is less than the 0.01 margin, so it counts as none. In the last
    // row the step is 50 x 0.000001, so 100 units would need about two million pillars, and the
    // cap decides the count.
    const Case cases[] = {
        {"3.5 steps with a base of 1", 0.5f, 87.5f, 1, 2, true, 3.0f},
        {"below the node", 0.5f, -12.5f, 0, 0, false, 0.0f},
        {"just above the node: no drop left", 0.5f, 0.005f, 0, 0, false, 0.0f},
        {"a zero step gives no pillars", 0.0f, 100.0f, 0, 0, true, 0.0f},
        {"a tiny step is capped", 1.0e-6f, 100.0f, 0, Bridge::kMaxPillars, true, 0.0f},
    };
    for (const Case& c : cases) {
        Grid g(c.heightFactor);
        auto t = MakeType(1, 1, {1});
        t->pillarModel = "data\\bridges\\pillar.mdl";
        t->pillarBaseModel = "data\\bridges\\base.mdl";
        t->pillarBaseSteps = static_cast<std::int8_t>(c.baseSteps);
        Bridge b;
        b.location = &g.loc;
        b.BuildParts(t.get());
        ASSERT_NE(b.pillarMesh, nullptr) << c.what;
        // A grid with a zero height step gets 25 here just to keep the arithmetic defined. That
        // row expects no pillars and its base height is not compared, so the value reaches no
        // check.
        const float step = g.loc.grid.HeightStep() > 0.0f ? g.loc.grid.HeightStep() : 25.0f;
        // The centre of cell (2, 2); both indices are odd, as a 1 x 1 footprint requires.
        const HalfGridNode& node = g.NodeAt(5, 5);
        const float deck = node.position.y + c.deckHeight;
        b.Place(node, deck);
        ASSERT_EQ(static_cast<int>(b.pillars.size()), c.pillars) << c.what;
        // Checking the first three pillars is enough to show the spacing, and it keeps the capped
        // row from comparing the whole column.
        for (int k = 0; k < std::min(c.pillars, 3); ++k)
            EXPECT_NEAR(b.pillars[static_cast<std::size_t>(k)]->GetPosition().y,
                        deck - static_cast<float>(k + 1) * step, 1e-3f)
                << c.what;
        EXPECT_EQ(!b.pillarBase->hidden, c.baseShown) << c.what;
        // The rows with a zero or tiny step check just that the base is shown; its height is
        // compared where the step is the ordinary 25.
        if (c.baseShown && c.heightFactor == 0.5f) {
            EXPECT_NEAR(b.pillarBase->GetPosition().y, deck - c.baseSteps_below * step, 1e-3f) << c.what;
        }
        // Placing again replaces the column rather than adding to it.
        b.Place(node, deck);
        EXPECT_EQ(static_cast<int>(b.pillars.size()), c.pillars) << c.what;
        // Deck, pillars and base must all leave the scene list; a part left in it would show up in
        // the size check below.
        b.Clear();
        EXPECT_EQ(g.loc.lists.sceneObjects.size(), 0u) << c.what;
    }
}

TEST(Bridge, PlacementNeedsParityAndFreeCells)
{
    Grid g;
    // Kind 2 matters here: its border also keeps a neighbouring cell from taking a bridge, which
    // the check on node (7, 5) relies on.
    auto t = MakeType(1, 1, {2});
    Bridge first, second;
    for (Bridge* b : {&first, &second}) {
        b->location = &g.loc;
        b->BuildParts(t.get());
    }
    // The keyboard is a global that outlives each test, so its state is reset before the placement
    // rules are tried.
    keyboard.Reset();
    EXPECT_FALSE(first.CanPlace(g.NodeAt(4, 4))) << "an even node for an odd footprint";
    ASSERT_TRUE(first.CanPlace(g.NodeAt(5, 5)));
    // CanPlace changes nothing on the grid; it is this call that writes the bridge and its kind
    // into cell (2, 2), and the refusals below depend on it.
    ASSERT_TRUE(g.loc.MarkBridgeOnGrid(first.deck, g.NodeIndex(5, 5), true, &first));
    EXPECT_EQ(g.loc.grid.CellAtColumnRow(2, 2)->bridge, &first);
    EXPECT_EQ(g.loc.grid.CellAtColumnRow(2, 2)->bridgePartKind, 2);
    EXPECT_FALSE(second.CanPlace(g.NodeAt(5, 5))) << "a covered cell";
    EXPECT_FALSE(second.CanPlace(g.NodeAt(7, 5))) << "beside a kind 2 border";
    // Node (9, 5) is cell (4, 2). Cell (3, 2) lies free between it and the first bridge, so the
    // border rule no longer applies.
    EXPECT_TRUE(second.CanPlace(g.NodeAt(9, 5)));
    // Marking never tests: that was CanPlace's.
    EXPECT_TRUE(g.loc.MarkBridgeOnGrid(second.deck, g.NodeIndex(5, 5), true, &second));
    // A node index outside the grid and a null deck are both refused with false.
    EXPECT_FALSE(g.loc.MarkBridgeOnGrid(second.deck, -1, true, &second));
    EXPECT_FALSE(g.loc.MarkBridgeOnGrid(nullptr, g.NodeIndex(5, 5), true, &second));
    // The second bridge has taken over the first one's cell and anchor node, so unplacing the
    // second leaves both empty. The first does not come back, and FindBridgeNode finds no node for
    // it.
    g.loc.UnplaceBridge(&second);
    EXPECT_EQ(g.loc.grid.CellAtColumnRow(2, 2)->bridge, nullptr);
    EXPECT_EQ(g.loc.grid.NodeAtColumnRow(5, 5)->bridge, nullptr);
    EXPECT_EQ(g.loc.FindBridgeNode(&first), nullptr);
    for (Bridge* b : {&first, &second}) b->Clear();
}

// A game directory with a generated flat location and the bridge definition of BridgeTestUtil.h.
struct BridgeWorld {
    BridgeWorld()
    {
        // The definition has to be on disk before a test calls LoadBridge, which reads it from the
        // game directory. A constructor cannot use ASSERT, so each test checks w.loc itself.
        bridgetest::WriteBridgeDefinition(game.path());
        loc = LoadGenerated(FlatDescription(8, 8, kLocationPath));
    }
    // The bridge of the definition on node (7, 7) (cells (3, 2) to (3, 4)), its deck two steps
    // up, marked on the grid.
    Bridge* PlaceOne()
    {
        // Returns null when the definition does not load, and the callers assert on that. Placing
        // follows a fixed order: test the node, set the parts in position, then mark the grid,
        // since marking does no test of its own.
        Bridge* b = loc->LoadBridge(kTypePath);
        if (!b) return nullptr;
        HalfGridNode& node = *loc->grid.NodeAtColumnRow(7, 7);
        EXPECT_TRUE(b->CanPlace(node));
        // Place takes the absolute height of the deck, so the node's own height is added to the
        // two steps.
        b->Place(node, node.position.y + 2.0f * loc->grid.HeightStep());
        // The index is 7 * 17 + 7 = 126 on this 8 x 8 grid.
        EXPECT_TRUE(loc->MarkBridgeOnGrid(b->deck, 7 * (2 * loc->grid.Width() + 1) + 7, true, b));
        return b;
    }
    std::string Trn() { return testutil::ReadFile(game / "data/locations/t/t.trn"); }
    // Saves the location with one placed bridge and writes a copy under fileName whose "brid"
    // line is replaced by entry (its closing parenthesis kept).
    void SaveWithEntry(const char* fileName, const std::string& entry)
    {
        // The bridge is placed and saved on the first call; later calls cut their entry into the
        // same t.trn, so the cases of a table do not build on each other. A failed ASSERT in here
        // leaves this helper but not the calling test.
        if (!saved) {
            ASSERT_TRUE(PlaceOne());
            ASSERT_TRUE(loc->Write(kLocationPath, false));
            saved = true;
        }
        std::string text = Trn();
        const std::size_t at = text.find("(brid ");
        ASSERT_NE(at, std::string::npos);
        // The replaced range runs from the opening parenthesis up to, but not including, the first
        // closing one. An entry is therefore given with its opening parenthesis and without its
        // closing one, and the first \"brid\" entry is the one that changes.
        text.replace(at, text.find(')', at) - at, entry);
        testutil::WriteFile(game / "data/locations/t" / fileName, text);
    }
    bool saved = false;

    // Declared before loc so that the directory is destroyed after the location that was loaded
    // from it.
    GameDir game;
    std::unique_ptr<Location> loc;
};

// The triangles of the cell's walk data, with the lowest y of their corners.
float LowestWalkCorner(Location& loc, int column, int row, int* triangles)
{
    // The pointer is not tested, so the cell must lie on the walk grid.
    WalkCell* walk = loc.walkGrid.CellAtColumnRow(column, row);
    // A cell without triangles returns this huge height, which fails a comparison with a real one
    // instead of passing as ground level.
    float lowest = 1e9f;
    *triangles = 0;
    for (int k = 0; k < 2; ++k) {
        // A walk cell has two triangle slots, and a slot may name no triangle; such a slot is
        // skipped and not counted.
        const AreaTriangle* t = loc.area.Triangle(walk->triangle[k]);
        if (!t) continue;
        ++*triangles;
        for (int v = 0; v < 3; ++v) lowest = std::min(lowest, loc.area.Corner(*t, v).y);
    }
    return lowest;
}

TEST(Bridge, TypesAreSharedAndCounted)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Bridge* a = w.loc->LoadBridge(kTypePath);
    Bridge* b = w.loc->LoadBridge("DATA\\Bridges\\PLANK.bridge"); // the same type, any case
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    // Two bridges but a single entry in the type list: the path is compared without regard to
    // case.
    ASSERT_EQ(w.loc->lists.bridgeTypes.size(), 1u);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->type->refCount, 2);
    EXPECT_EQ(a->deck->Name(), std::string("plank bridge"));
    // Releasing a name that is not in the list must leave the counts of the other types alone.
    w.loc->ReleaseBridgeType("no such type");
    EXPECT_EQ(a->type->refCount, 2);
    // Removing a bridge destroys it, as the list owns it, so a must not be used from here on. The
    // count goes from 2 to 1 and the type stays for b; the second removal takes it to 0 and the
    // type leaves the list.
    w.loc->RemoveBridge(a);
    EXPECT_EQ(b->type->refCount, 1);
    w.loc->RemoveBridge(b);
    EXPECT_TRUE(w.loc->lists.bridgeTypes.empty());
    EXPECT_TRUE(w.loc->lists.bridges.empty());
    EXPECT_TRUE(w.loc->lists.sceneObjects.empty());
    // A definition that cannot be read makes no bridge and leaves no type behind.
    EXPECT_EQ(w.loc->LoadBridge("data\\bridges\\missing.bridge"), nullptr);
    EXPECT_TRUE(w.loc->lists.bridgeTypes.empty());
    // A quote in the path could not be written back into the location file.
    testutil::WriteFile(w.game / "data/bridges/q\"uote.bridge",
                        testutil::ReadFile(w.game / "data/bridges/plank.bridge"));
    // The file exists and is a copy of the good definition, so it is the path alone that is
    // refused.
    EXPECT_EQ(w.loc->LoadBridge("data\\bridges\\q\"uote.bridge"), nullptr);
    EXPECT_TRUE(w.loc->lists.bridgeTypes.empty());
}

TEST(Bridge, DeckJoinsTheWalkAreaAndSurvivesSaveAndReload)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Bridge* b = w.PlaceOne();
    ASSERT_NE(b, nullptr);
    const float deckY = b->deck->GetPosition().y;
    // The deck's own position is not the height walked on: the floor of the mesh lies a tenth of a
    // cell above it, and the walk surface a further 0.03.
    const float walkY = deckY + 0.1f * w.loc->grid.CellSizeX() + 0.03f; // the plank floor, raised by 0.03
    ASSERT_EQ(b->pillars.size(), 1u);                                   // 2 steps up, less the 0.01 margin: one pillar
    // Built after PlaceOne has marked the grid, so that the cells under the deck already know
    // their bridge.
    w.loc->BuildWalkArea(true);
    // Takes the location as a parameter so that the same demands are made of the built area, the
    // one read back from disk and the one rebuilt after loading.
    auto checkDeck = [&](Location& loc, const char* when) {
        for (int row = 2; row <= 4; ++row) {
            const LocationCell* cell = loc.grid.CellAtColumnRow(3, row);
            ASSERT_NE(cell->bridge, nullptr) << when;
            EXPECT_EQ(cell->bridgePartKind, row == 3 ? 3 : 1) << when;
            EXPECT_EQ(cell->GetGroundType(), GroundTypeFromName("METAL")) << when;
            int triangles = 0;
            // The lowest corner is the strict one to compare: had any corner of the cell's
            // triangles stayed on the ground, the minimum would drop to about 0.
            EXPECT_NEAR(LowestWalkCorner(loc, 3, row, &triangles), walkY, 1e-3f) << when << " row " << row;
            EXPECT_EQ(triangles, 2) << when;
        }
        // Ground beside the deck stays on the ground and is not passable onto the high deck.
        int triangles = 0;
        EXPECT_NEAR(LowestWalkCorner(loc, 2, 3, &triangles), 0.0f, 1e-3f) << when;
        EXPECT_EQ(triangles, 2) << when;
        // The step right from cell (2, 3) leads to deck cell (3, 3), two height steps up, so it is
        // closed. The step down from (3, 3) stays on the deck and is open.
        EXPECT_EQ(loc.walkGrid.CellAtColumnRow(2, 3)->passable[kWalkRight], 0) << when;
        EXPECT_EQ(loc.walkGrid.CellAtColumnRow(3, 3)->passable[kWalkDown], 1) << when;
        EXPECT_NEAR(loc.SurfaceHeightAt(loc.grid.CellAtColumnRow(3, 3)->CornerPosition(0).x + 10.0f,
                                        loc.grid.CellAtColumnRow(3, 3)->CornerPosition(0).z + 30.0f),
                    walkY, 1e-2f)
            << when;
    };
    checkDeck(*w.loc, "built");
    ASSERT_TRUE(w.loc->Write(kLocationPath, false));
    // The number after the path is the bridge's id, 1 for the first bridge of a location.
    EXPECT_NE(w.Trn().find("(brid \"data\\bridges\\plank.bridge\" 1 "), std::string::npos);

    // A second location reads the file while the first still exists, so nothing can be shared by
    // accident: its type list is its own, and the type there counts one reference.
    Location again;
    again.Load(kLocationPath);
    ASSERT_EQ(again.lists.bridges.size(), 1u);
    Bridge& r = *again.lists.bridges.front();
    ASSERT_NE(r.deck, nullptr);
    EXPECT_NEAR(r.deck->GetPosition().y, deckY, 1e-3f);
    EXPECT_EQ(r.pillars.size(), 1u);
    EXPECT_EQ(r.type->refCount, 1);
    // Unplacing needs the anchor node, so the reloaded bridge must be found on the node it was
    // saved from.
    EXPECT_EQ(again.FindBridgeNode(&r), again.grid.NodeAtColumnRow(7, 7));
    checkDeck(again, "read from the .area file");
    again.BuildWalkArea(true);
    checkDeck(again, "rebuilt after reloading");
    // The reloaded bridge can be taken off again: the editor picks it up this way.
    again.UnplaceBridge(&r);
    EXPECT_EQ(again.grid.CellAtColumnRow(3, 3)->bridge, nullptr);
}

TEST(Bridge, TerrainChangesUnderTheAnchorRestackThePillars)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Bridge* b = w.PlaceOne();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->pillars.size(), 1u);
    const float deckY = b->deck->GetPosition().y;
    // The anchor (7, 7) is the centre of cell (3, 3): its four corners go down two levels.
    const LocationCell& cell = *w.loc->grid.CellAtColumnRow(3, 3);
    // No call to Place follows: changing the vertices must by itself bring the pillars of the
    // bridge anchored there up to date.
    for (int k = 0; k < 4; ++k) w.loc->ChangeVertexLevel(cell.corner[k], -2, 0, false);
    EXPECT_FLOAT_EQ(b->deck->GetPosition().y, deckY) << "the deck keeps its height";
    // The drop is now 2 + 2 = 4 steps. Less the margin it holds three whole steps, just as the two
    // steps before held one.
    EXPECT_EQ(b->pillars.size(), 3u) << "four steps down to the ground, less the margin";
    for (int k = 0; k < 4; ++k) w.loc->ChangeVertexLevel(cell.corner[k], 4, 0, false);
    EXPECT_TRUE(b->pillars.empty()) << "ground above the deck";
}

TEST(Bridge, DamagedBridgeEntriesRefuseTheFileAndKeepTheLocation)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    struct Case {
        const char* what;
        const char* entry;
    };
    // After the path come the bridge id, the deck id, two more numbers, the pillar count, that
    // many pillar ids and then the orientation. In the second row the count is 40 while just four
    // values follow, so it has to be checked against the values present before they are read.
    const Case cases[] = {
        {"truncated", "(brid \"data\\bridges\\plank.bridge\" 1 1 0"},
        {"pillar count beyond the values", "(brid \"data\\bridges\\plank.bridge\" 1 1 0 0 40 2 0 1 0"},
        {"negative pillar count", "(brid \"data\\bridges\\plank.bridge\" 1 1 0 0 -1 0 1 0"},
        {"a list for an id", "(brid \"data\\bridges\\plank.bridge\" 1 (1) 0 0 0 0 1 0"},
        {"no type text", "(brid (x) 1 1 0 0 0 0 1 0"},
    };
    for (const Case& c : cases) {
        w.SaveWithEntry("bad.trn", c.entry);
        try {
            // The damaged file is loaded into the location that already holds the good one. Load
            // throws, and must do so before it has replaced any of the old contents.
            w.loc->Load("data\\locations\\t\\bad.trn");
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.Message()).find("bridge entry 1 is damaged"), std::string::npos)
                << c.what << ": " << e.Message();
        }
        // Nothing of the location loaded before was lost.
        ASSERT_EQ(w.loc->lists.bridges.size(), 1u) << c.what;
        // The cell has to point to the very bridge that is in the list; a bridge rebuilt or freed
        // during the failed load would break this.
        EXPECT_EQ(w.loc->grid.CellAtColumnRow(3, 3)->bridge, w.loc->lists.bridges.front().get()) << c.what;
        EXPECT_EQ(w.loc->filePath, std::string(kLocationPath)) << c.what;
    }
}

TEST(Bridge, EntriesNamingNoBridgePartAreDiscardedWithTheirParts)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    struct Case {
        const char* what;
        const char* entry;
        std::size_t bridges;
        int orientation;
    };
    // These entries are well formed, so the file loads and just the bridge is dropped when its ids
    // make no sense: 999 names no object, and the second row claims object 1 for two parts. In the
    // last row the orientation -3 is the same turn as -3 + 4 = 1.
    const Case cases[] = {
        {"a deck id naming nothing", "(brid \"data\\bridges\\plank.bridge\" 1 999 0 0 0 0 1 0", 0, 0},
        {"the deck twice", "(brid \"data\\bridges\\plank.bridge\" 1 1 1 0 0 0 1 0", 0, 0},
        {"surplus values are passed over", "(brid \"data\\bridges\\plank.bridge\" 1 1 0 0 0 0 1 1 7 7 7", 1, 0},
        {"an orientation beyond 0..3 is the same turn", "(brid \"data\\bridges\\plank.bridge\" 1 1 0 0 0 -3 1 1", 1, 1},
    };
    for (const Case& c : cases) {
        w.SaveWithEntry("odd.trn", c.entry);
        Location l;
        l.Load("data\\locations\\t\\odd.trn");
        EXPECT_EQ(l.lists.bridges.size(), c.bridges) << c.what;
        if (!l.lists.bridges.empty()) {
            EXPECT_EQ(l.lists.bridges.front()->orientation, c.orientation) << c.what;
        }
        // The saved bridge had a deck and one pillar, but every entry here gives a pillar count of
        // 0. A bridge that is kept therefore claims the deck alone, and the pillar goes as an
        // unclaimed part.
        int parts = 0;
        for (const SceneObject* o : l.lists.sceneObjects) parts += o->HasClass(SceneObject::kClassBridgeModel) ? 1 : 0;
        EXPECT_EQ(parts, c.bridges == 0 ? 0 : 1) << c.what << ": unclaimed parts are dropped";
        // Nothing dropped stays on the clusters it was placed over while it was read.
        for (const auto& cluster : l.grid.clusters)
            for (const SceneObject* o : cluster->sceneObjects)
                EXPECT_NE(std::find(l.lists.sceneObjects.begin(), l.lists.sceneObjects.end(), o),
                          l.lists.sceneObjects.end())
                    << c.what;
        // With the bridge dropped, the grid must not keep its mark or its kind, or the cell would
        // stay blocked for a bridge that does not exist.
        if (c.bridges == 0) {
            EXPECT_EQ(l.grid.CellAtColumnRow(3, 3)->bridge, nullptr) << c.what;
            EXPECT_EQ(l.grid.CellAtColumnRow(3, 3)->bridgePartKind, 0) << c.what;
        }
    }
}

TEST(Bridge, HandingABridgeToAnotherLocationMovesItWhole)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Bridge* b = w.PlaceOne();
    ASSERT_NE(b, nullptr);
    auto other = std::make_unique<Location>();
    ASSERT_TRUE(other->CreateGrid(8, 8, 50.0f, 50.0f, 0.5f));
    // One call moves everything: the bridge, its parts and its type reference leave the old
    // location, the old grid loses its marks, and the new location gets its own entry in the type
    // list.
    other->AddBridge(b);
    EXPECT_TRUE(w.loc->lists.bridges.empty());
    EXPECT_TRUE(w.loc->lists.bridgeTypes.empty());
    EXPECT_TRUE(w.loc->lists.sceneObjects.empty());
    EXPECT_EQ(w.loc->grid.CellAtColumnRow(3, 3)->bridge, nullptr);
    ASSERT_EQ(other->lists.bridges.size(), 1u);
    EXPECT_EQ(b->location, other.get());
    ASSERT_EQ(other->lists.bridgeTypes.size(), 1u);
    // The bridge must refer to the type in the new list, since the old list has let its entry go.
    EXPECT_EQ(b->type, other->lists.bridgeTypes.front().get());
    EXPECT_EQ(b->type->refCount, 1);
    for (const BRIDGE_MODEL* p : b->Parts()) EXPECT_EQ(p->owner, other.get());
    // Equal sizes show that each part arrived once and that nothing else came along.
    EXPECT_EQ(other->lists.sceneObjects.size(), b->Parts().size());
    // Either location goes first without touching what the other owns.
    w.loc.reset();
    other->RemoveBridge(b);
    EXPECT_TRUE(other->lists.sceneObjects.empty());
}

TEST(Bridge, PartsLeavingFromOutsideAreForgotten)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Bridge* b = w.PlaceOne();
    ASSERT_NE(b, nullptr);
    // A script removes the deck by its id: the bridge must not keep it.
    ASSERT_TRUE(w.loc->RemoveSceneObject(b->deck->id, true));
    EXPECT_EQ(b->deck, nullptr);
    // Removal has to cope with a bridge whose deck is already null and still take out the parts
    // that are left, here the pillar.
    w.loc->RemoveBridge(b);
    EXPECT_TRUE(w.loc->lists.bridges.empty());
    EXPECT_TRUE(w.loc->lists.sceneObjects.empty());

    // Clearing a bridge whose deck is in a group takes the whole group out.
    Bridge* grouped = w.loc->LoadBridge(kTypePath);
    ASSERT_NE(grouped, nullptr);
    auto* lamp = new MODEL;
    // From here the location owns the lamp, which is why the test does not delete it.
    w.loc->AddSceneObject(lamp);
    auto* group = new ObjectGroup;
    group->Add(grouped->deck);
    group->Add(lamp);
    // The lamp is no part of the bridge; it goes because it shares a group with the deck.
    w.loc->RemoveBridge(grouped);
    EXPECT_TRUE(w.loc->lists.sceneObjects.empty());
}

TEST(Bridge, HeldObjectsMoveToTheCursorNode)
{
    BridgeWorld w;
    ASSERT_TRUE(w.loc);
    Location& loc = *w.loc;
    // Nodes per row of the half grid, 17 for 8 cells, so node (7, 7) is 7 * 17 + 7 = 126.
    const int stride = 2 * loc.grid.Width() + 1;
    loc.editorState.selectedNode = 7 * stride + 7;
    EXPECT_FALSE(loc.MoveHeldObjectToNode(false, true, false)) << "nothing held";

    Bridge* b = loc.LoadBridge(kTypePath);
    ASSERT_NE(b, nullptr);
    // The cursor holds a bridge through two fields that belong together: the bridge itself and its
    // deck as the held object.
    loc.editorState.cursor.heldBridge = b;
    loc.editorState.cursor.heldObject = b->deck;
    EXPECT_TRUE(loc.MoveHeldObjectToNode(false, true, false));
    EXPECT_FLOAT_EQ(b->deck->GetPosition().x, loc.grid.NodeAtColumnRow(7, 7)->position.x);
    // Node (6, 6) has even indices, while the 1 x 3 footprint is odd along both sides, so the move
    // is refused.
    loc.editorState.selectedNode = 6 * stride + 6;
    EXPECT_FALSE(loc.MoveHeldObjectToNode(false, true, false)) << "parity";
    // Cancelling removes the held bridge from the location, so b must not be used afterwards.
    loc.CancelPlacement();
    EXPECT_TRUE(loc.lists.bridges.empty());
    EXPECT_EQ(loc.editorState.cursor.heldBridge, nullptr);

    auto* model = new MODEL;
    loc.AddSceneObject(model);
    loc.editorState.cursor.heldObject = model;
    // An even node suits a plain model, as the parity rule comes from a bridge's footprint.
    loc.editorState.selectedNode = 4 * stride + 4;
    EXPECT_TRUE(loc.MoveHeldObjectToNode(false, true, false));
    EXPECT_FLOAT_EQ(model->GetPosition().z, loc.grid.NodeAtColumnRow(4, 4)->position.z);
    auto* other = new MODEL;
    loc.AddSceneObject(other);
    // The second model covers the very node the held one is to go to. The first argument of the
    // move then decides: false demands a free node, true allows stacking.
    ASSERT_TRUE(loc.PlaceObjectOnGrid(other, 4 * stride + 4, false));
    EXPECT_FALSE(loc.MoveHeldObjectToNode(false, true, false)) << "exclusive on a covered node";
    EXPECT_TRUE(loc.MoveHeldObjectToNode(true, true, false)) << "stacking beside one";
    // Five past the end of the node list, so the move must check the index before it reads a node.
    loc.editorState.selectedNode = static_cast<int>(loc.grid.gridNodes.size()) + 5;
    EXPECT_FALSE(loc.MoveHeldObjectToNode(true, true, false)) << "a cursor node outside the grid";
    loc.editorState.selectedNode = 4 * stride + 4;
    loc.editorState.cursor.pointedObject = other;
    EXPECT_FALSE(loc.MoveHeldObjectToNode(true, true, false)) << "an object is selected";
}

} // namespace
