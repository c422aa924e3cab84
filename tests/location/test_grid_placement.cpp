// Scene objects on the half-step grid: the slot tests of the two placement modes, taking objects
// off, and putting extended models back.
#include <gtest/gtest.h>

#include "location/Location.h"
#include "scene/ExtendedModel.h"
#include "scene/Model.h"

namespace {

// Each test, and each row of the case table, builds its own instance, so slots filled by one check
// can't affect the next. Tests get objects from New, which registers them before they are placed,
// and address nodes through NodeIndex.
struct Placed {
    Placed()
    {
        EXPECT_TRUE(loc.CreateGrid(3, 3, 10.0f, 10.0f, 0.5f)); // 7 x 7 nodes
    }
    // A new model of the location (which owns it).
    template <typename T = MODEL>
    T* New()
    {
        auto* o = new T();
        loc.AddSceneObject(o);
        return o;
    }
    // A row holds two nodes per cell plus the closing one: with width 3, column 3 of row 2 is 2 *
    // 7 + 3 = 17.
    int NodeIndex(int column, int row) const { return row * (2 * loc.grid.Width() + 1) + column; }

    Location loc;
};

TEST(GridPlacement, ModesDecideWhoMayShareANode)
{
    struct Case {
        const char* what;
        // The last two rows fix the capacity: a third object still fits on a node and a fourth is
        // refused.
        int anchoredBefore; // objects stacked on the node first
        bool stacking;
        bool placed;
    };
    const Case cases[] = {
        {"exclusive on a free node", 0, false, true},
        {"exclusive beside an anchored object", 1, false, false},
        {"stacking beside two", 2, true, true},
        {"stacking on a full node", 3, true, false},
    };
    for (const Case& c : cases) {
        Placed p;
        const int node = p.NodeIndex(3, 2);
        // Filling always stacks, since an exclusive placement would be refused from the second
        // object on.
        for (int i = 0; i < c.anchoredBefore; ++i) ASSERT_TRUE(p.loc.PlaceObjectOnGrid(p.New(), node, true)) << c.what;
        MODEL* o = p.New();
        EXPECT_EQ(p.loc.PlaceObjectOnGrid(o, node, c.stacking), c.placed) << c.what;
        const HalfGridNode& n = *p.loc.grid.Node(node);
        bool anchored = false, covering = false;
        // Both slot lists are searched, so a refused object must leave no trace in either one.
        for (const SceneObject* a : n.anchor) anchored = anchored || a == o;
        for (const SceneObject* a : n.cover) covering = covering || a == o;
        EXPECT_EQ(anchored, c.placed) << c.what;
        EXPECT_EQ(covering, c.placed) << c.what;
    }
}

TEST(GridPlacement, IndexesOutsideTheGridAndNoObjectAreRefused)
{
    Placed p;
    MODEL* o = p.New();
    const int nodes = static_cast<int>(p.loc.grid.gridNodes.size());
    EXPECT_FALSE(p.loc.PlaceObjectOnGrid(o, -1, false));
    // Valid indexes run from 0 to 48 here, so the node count 49 is the first one past the end.
    EXPECT_FALSE(p.loc.PlaceObjectOnGrid(o, nodes, false));
    // Node 0 is valid and free, which leaves the null object as the only ground for refusal.
    EXPECT_FALSE(p.loc.PlaceObjectOnGrid(nullptr, 0, false));
    for (const HalfGridNode& n : p.loc.grid.gridNodes) EXPECT_FALSE(n.IsCoveredBy(nullptr));
    // Node coordinates run row by row without a range check.
    int column = -1, row = -1;
    // Index 7 is one full row of 7 nodes, hence column 0 of row 1.
    EXPECT_TRUE(p.loc.grid.GridNodeCoords(2 * p.loc.grid.Width() + 1, &column, &row));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
}

TEST(GridPlacement, LocationWithoutGridHasNothingToUnmark)
{
    Location loc;
    auto* o = new MODEL();
    loc.AddSceneObject(o);
    // CreateGrid was never called, so this must return without reaching for a node.
    loc.UnmarkBridgeOnGrid(o);
    EXPECT_FALSE(loc.PlaceObjectOnGrid(o, 0, true));
    EXPECT_TRUE(loc.RemoveSceneObject(o->id, true));
}

TEST(GridPlacement, UnmarkFreesTheSlotsAndIgnoresStrangers)
{
    Placed p;
    const int node = p.NodeIndex(4, 4);
    MODEL* o = p.New();
    MODEL* stranger = p.New();
    ASSERT_TRUE(p.loc.PlaceObjectOnGrid(o, node, false));
    // The stranger was never placed; unmarking it must not clear the slot held by the other
    // object.
    p.loc.UnmarkBridgeOnGrid(stranger);
    EXPECT_TRUE(p.loc.grid.Node(node)->HasAnchored());
    p.loc.UnmarkBridgeOnGrid(o);
    EXPECT_FALSE(p.loc.grid.Node(node)->HasAnchored());
    EXPECT_FALSE(p.loc.grid.Node(node)->IsCoveredBy(nullptr));
    // An exclusive placement succeeds only if the unmark really emptied the node.
    EXPECT_TRUE(p.loc.PlaceObjectOnGrid(stranger, node, false));
    // An object removed from the location leaves its nodes.
    EXPECT_TRUE(p.loc.RemoveSceneObject(stranger->id, true));
    EXPECT_FALSE(p.loc.grid.Node(node)->HasAnchored());
    EXPECT_FALSE(p.loc.grid.Node(node)->IsCoveredBy(nullptr));
}

TEST(GridPlacement, GroupHookAndRestackKeepObjectsOnTheirNodes)
{
    Placed p;
    const int node = p.NodeIndex(2, 2);
    auto* extended = p.New<EXTENDED_MODEL>();
    MODEL* plain = p.New();
    GridNodeList list;
    p.loc.MarkBridgeOnGrid(extended, node, true, &list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].x, 2);
    EXPECT_EQ(list[0].z, 2);
    // The cast makes the call go through the base class's declaration; the null list shows that
    // collecting nodes is optional.
    static_cast<SceneLocation&>(p.loc).MarkBridgeOnGrid(plain, node, true, nullptr); // the scene layer's hook
    p.loc.RestackExtendedModels();
    const HalfGridNode& n = *p.loc.grid.Node(node);
    int found = 0;
    // Slots are counted in whatever order restacking leaves them; an object anchored twice would
    // raise the sum to 3.
    for (const SceneObject* a : n.anchor) found += (a == extended) + (a == plain);
    EXPECT_EQ(found, 2);
    EXPECT_TRUE(n.IsCoveredBy(extended));
    EXPECT_TRUE(n.IsCoveredBy(plain));
}

} // namespace
