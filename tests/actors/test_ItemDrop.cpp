// Items dropped into a generated location: the free cell found on the dropper's side, the throw
// and its landing, the holder letting go, drops that have nowhere to go, and what the cursor
// picks an item lying there by.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actors/Item.h"
#include "actors/ItemDropSpot.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "core/math/Geometry.h"
#include "location/Location.h"
#include "location/LocationLinks.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

constexpr const char* kDropLocation = "data\\locations\\drop\\drop.trn";
constexpr float kCell = 50.0f;

// The centre of cell (column, row) of the 6 x 6 location (columns along x from -150).
Vector3 CellCentre(int column, int row) { return Vector3(-150 + kCell * column + 25, 0, -150 + kCell * row + 25); }

// Owns an item until it lets go of it, handing it to its location's registry.
class OwningHolder : public ItemHolder {
public:
    void LetGoOfItem(Item& item) override
    {
        ++letGo;
        item.SetHolder(nullptr, -1);
        auto* registry = dynamic_cast<ObjectRegistry*>(item.GetLocation()->objects.get());
        if (held.get() == &item) registry->Add(std::move(held));
    }
    void OnHeldItemChanged(Item&) override {}
    std::unique_ptr<Item> held;
    int letGo = 0;
};

class ItemDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports::SetObjectsPort(&subsystem);
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        LocationDescription d;
        d.path = kDropLocation;
        d.width = 6;
        d.height = 6;
        d.cellSize = kCell;
        GeneratedTexture grass;
        grass.name = "data\\locations\\drop\\grass";
        d.textures.push_back(grass);
        d.teleports.emplace_back(-100.0f, 0.0f, -100.0f);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, ".", &error)) << error;
        location = std::make_unique<Location>();
        location->Load(kDropLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        actFrameTime = 0.05;
    }
    void TearDown() override
    {
        location.reset();
        cwd.reset();
        ports::SetObjectsPort(nullptr);
    }
    // A registered item standing on the cell (linked to it by its first update).
    Item* Blocker(int column, int row)
    {
        auto owned = std::make_unique<Item>();
        Item* item = owned.get();
        registry->Add(std::move(owned));
        item->SetPosition(CellCentre(column, row));
        item->Update();
        return item;
    }
    bool Free(int column, int row)
    {
        LocationCell* cell = location->grid.CellAtColumnRow(column, row);
        return cell && cell->gameObjects.empty();
    }
    // Runs frames until the item rests; the highest point it reached.
    float Fall(Item& item)
    {
        float highest = item.Position().y;
        for (int i = 0; i < 200 && item.dropState == 1; ++i) {
            EXPECT_TRUE(item.IsFlying());
            item.Update();
            highest = std::max(highest, item.Position().y);
        }
        EXPECT_EQ(item.dropState, 0);
        item.Update(); // the flight ended last frame is put away in the next
        EXPECT_FALSE(item.IsFlying());
        return highest;
    }

    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    ObjectsSubsystem subsystem;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
};

TEST_F(ItemDropTest, TheGeneratedGroundIsWalkableAndFree)
{
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 6; ++r) {
            LocationCell* cell = location->grid.CellAtColumnRow(c, r);
            ASSERT_NE(cell, nullptr);
            const WalkCell* walk = location->WalkCellOf(cell);
            ASSERT_NE(walk, nullptr);
            EXPECT_TRUE(walk->HasTriangleA()) << c << "," << r;
            EXPECT_TRUE(Free(c, r));
        }
}

TEST_F(ItemDropTest, AFreeCellTakesTheItemAtItsCentreOnTheGround)
{
    Item probe;
    probe.SetLocation(location.get());
    Vector3 spot(-20, 30, -40); // in cell (2, 2), off its centre
    EXPECT_TRUE(probe.FindDropSpot(spot, 1, nullptr));
    EXPECT_NEAR(spot.x, -25.0f + 0.001f, 1e-3f);
    EXPECT_NEAR(spot.z, -25.0f, 1e-3f);
    EXPECT_NEAR(spot.y, 0.0f, 1e-3f);
    probe.SetLocation(nullptr);
}

TEST_F(ItemDropTest, AnOccupiedCellSendsTheItemToTheNearestFreeCellOnTheDroppersSide)
{
    Blocker(2, 2);
    ASSERT_FALSE(Free(2, 2));
    Item probe;
    probe.SetLocation(location.get());
    const struct {
        Vector3 from;
        int column, row;
    } cases[] = {{CellCentre(5, 2), 3, 2}, {CellCentre(2, 0), 2, 1}, {CellCentre(0, 5), 1, 3}};
    for (const auto& c : cases) {
        Vector3 spot = CellCentre(2, 2);
        EXPECT_TRUE(probe.FindDropSpot(spot, 1, &c.from));
        const Vector3 want = CellCentre(c.column, c.row);
        EXPECT_NEAR(spot.x, want.x + 0.001f, 1e-3f) << c.column << "," << c.row;
        EXPECT_NEAR(spot.z, want.z, 1e-3f) << c.column << "," << c.row;
    }
    // Without a dropper the ring is searched from the +z side.
    Vector3 spot = CellCentre(2, 2);
    EXPECT_TRUE(probe.FindDropSpot(spot, 1, nullptr));
    EXPECT_NEAR(spot.z, CellCentre(2, 3).z, 1e-3f);
    EXPECT_NEAR(spot.x, CellCentre(2, 3).x + 0.001f, 1e-3f);
    probe.SetLocation(nullptr);
}

TEST_F(ItemDropTest, WithNoFreeCellInTheRingsThePositionStays)
{
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) Blocker(c, r);
    Item probe;
    probe.SetLocation(location.get());
    const Vector3 from = CellCentre(5, 2);
    Vector3 spot(-20, 3, -30);
    EXPECT_FALSE(probe.FindDropSpot(spot, 1, &from));
    EXPECT_FLOAT_EQ(spot.x, -20.0f);
    EXPECT_FLOAT_EQ(spot.y, 3.0f);
    // The second ring reaches free cells.
    EXPECT_TRUE(probe.FindDropSpot(spot, 2, &from));
    EXPECT_NEAR(spot.x, CellCentre(4, 2).x + 0.001f, 1e-3f);
    // Outside the grid there is no cell: the position is kept.
    Vector3 outside(1000, 5, 1000);
    EXPECT_FALSE(probe.FindDropSpot(outside, 2, nullptr));
    EXPECT_FLOAT_EQ(outside.x, 1000.0f);
    probe.SetLocation(nullptr);
    Vector3 any(0, 0, 0);
    EXPECT_FALSE(probe.FindDropSpot(any, 1, nullptr)); // no location
}

TEST_F(ItemDropTest, AThrownItemStartsFortyAboveRisesTwelveSpinsAndLands)
{
    std::unique_ptr<Item> owned = std::make_unique<Item>();
    owned->SetLocation(location.get());
    Item* item = owned.get();
    const Vector3 at = CellCentre(4, 4);
    ASSERT_TRUE(Item::Drop(owned, at, 50.0f, 1, nullptr));
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(item->registry, registry);
    EXPECT_EQ(item->dropState, 1);
    EXPECT_NEAR(item->Position().y, 40.0f, 1e-3f);
    EXPECT_GE(item->dropSpinSpeed, 400.0f);
    EXPECT_LE(item->dropSpinSpeed, 600.0f);
    const float startAngle = item->angle;
    const float highest = Fall(*item);
    EXPECT_NEAR(highest, 52.0f, 1.0f);
    EXPECT_NEAR(item->Position().x, at.x + 0.001f, 1e-3f);
    EXPECT_NEAR(item->Position().y, 0.0f, 1e-3f);
    EXPECT_NE(item->angle, startAngle);
    EXPECT_EQ(item->throwSoundId, -1);
    // The next item dropped on the same spot lies beside it.
    item->Update();
    std::unique_ptr<Item> second = std::make_unique<Item>();
    second->SetLocation(location.get());
    Item* next = second.get();
    ASSERT_TRUE(Item::Drop(second, at, 50.0f, 1, nullptr));
    Fall(*next);
    EXPECT_NEAR(next->Position().z, CellCentre(4, 5).z, 1e-3f);
}

TEST_F(ItemDropTest, TheHolderLetsGoAndHandsTheItemToTheLocation)
{
    OwningHolder holder;
    holder.held = std::make_unique<Item>();
    Item* item = holder.held.get();
    item->SetLocation(location.get());
    item->SetHolder(&holder, 12);
    const Vector3 from = CellCentre(0, 0);
    ASSERT_TRUE(item->Drop(CellCentre(3, 3), 50.0f, 2, &from));
    EXPECT_EQ(holder.letGo, 1);
    EXPECT_EQ(holder.held, nullptr);
    EXPECT_EQ(item->Holder(), nullptr);
    EXPECT_EQ(item->holderId, -1);
    EXPECT_EQ(item->registry, registry);
    Fall(*item);
    EXPECT_NEAR(item->Position().z, CellCentre(3, 3).z, 1e-3f);
}

TEST_F(ItemDropTest, ADropWithoutAnyLocationIsRefusedAndTheItemKept)
{
    std::unique_ptr<Item> owned = std::make_unique<Item>();
    Item* item = owned.get();
    EXPECT_FALSE(Item::Drop(owned, Vector3(0, 0, 0), 50.0f, 1, nullptr));
    EXPECT_EQ(owned.get(), item);
    EXPECT_EQ(item->dropState, 0);
    OwningHolder holder;
    holder.held = std::move(owned);
    item->SetHolder(&holder, 3);
    EXPECT_FALSE(item->Drop(Vector3(0, 0, 0), 50.0f, 1, nullptr));
    EXPECT_EQ(holder.letGo, 0); // the holder keeps it
    EXPECT_EQ(item->Holder(), &holder);
    // Dropping an item nobody hands over (in no registry) cannot give it to the location.
    Item loose;
    loose.SetLocation(location.get());
    EXPECT_FALSE(loose.Drop(CellCentre(1, 1), 50.0f, 1, nullptr));
    EXPECT_EQ(loose.registry, nullptr);
    loose.SetLocation(nullptr);
}

TEST_F(ItemDropTest, AnItemWithADropAnimationPlaysItInsteadOfFalling)
{
    GeneratedModel m = testutil::TwoBoneModel();
    m.objectPath = "data\\items\\arm.item";
    m.animations[0].name = "drop";
    m.animations[0].duration = 0.5f;
    m.animations[1].name = "ground";
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(m, dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
    modelCache = new Cal3DModelCache;
    modelCache->Init();
    {
        auto owned = std::make_unique<Item>();
        owned->SetLocation(location.get());
        owned->Load("data\\items\\arm.item", false);
        ASSERT_NE(owned->Model(), nullptr);
        EXPECT_TRUE(owned->hasDropAnim);
        Item* item = owned.get();
        ASSERT_TRUE(Item::Drop(owned, CellCentre(1, 4), 50.0f, 1, nullptr));
        EXPECT_EQ(item->animName, "drop");
        EXPECT_NEAR(item->Position().y, 0.0f, 1e-3f); // placed on the spot, not thrown
        EXPECT_TRUE(item->IsFlying());
        for (int i = 0; i < 100 && item->dropState == 1; ++i) {
            item->Animate();
            item->Update();
        }
        EXPECT_EQ(item->dropState, 0);
        EXPECT_EQ(item->animName, "ground");
        registry->Remove(item, true);
    }
    location.reset();
    delete modelCache;
    modelCache = nullptr;
}

TEST_F(ItemDropTest, AnItemLyingOnTheGroundIsPickedWhereAHandAimsAtIt)
{
    // A dagger-sized thing (18 long, 5 wide, 2 high) lies at a cell's centre. Seen from the
    // standard camera, clicks at its middle and a little beside it (12 to the side, 10 short of
    // it, 15 above it) all take it; one two cells away does not. Held by someone, it keeps its
    // own box's pick.
    Item* item = Blocker(2, 2);
    const Vector3 at = item->Position();
    Vector3 box[8];
    BoxCornersFromMinMax(at + Vector3(-9, 0, -2.5f), at + Vector3(9, 2, 2.5f), box, false);
    item->SetBoxCorners(box);
    item->UpdateBounds();
    const Vector3 eye = at + Vector3(0, 250, 240);
    struct Case {
        const char* name;
        Vector3 aim;
        bool lying, held;
    };
    // clang-format off
    const Case cases[] = {
        {"its middle",         at + Vector3(0, 1, 0),   true,  true},
        {"beside it",          at + Vector3(12, 0, 0),  true,  false},
        {"short of it",        at + Vector3(0, 0, 10),  true,  false},
        {"above it",           at + Vector3(0, 15, 0),  true,  false},
        {"two cells away",     at + Vector3(100, 0, 0), false, false},
    };
    // clang-format on
    OwningHolder holder;
    for (const bool held : {false, true}) {
        item->SetHolder(held ? &holder : nullptr, held ? 1 : -1);
        Object3DView view;
        item->FillView(view);
        if (!held) {
            EXPECT_NEAR(view.pick.centre.y - 0.5f * view.pick.height, at.y, 1e-3f) << "it stands on the ground";
            EXPECT_GE(view.pick.radius, Item::kPickRadius);
            EXPECT_GE(view.pick.height, Item::kPickHeight);
        }
        for (const Case& c : cases) {
            // The eye ray through the aimed point, on to the ground and beyond.
            const Vector3 far = eye + (c.aim - eye) * 2.0f;
            Vector3 hit;
            float nearest = 1.0e9f;
            EXPECT_EQ(SegmentHitsCylinder(eye, far, view.pick, &hit, &nearest) > 0, held ? c.held : c.lying)
                << c.name << (held ? ", held" : ", lying");
        }
    }
    item->SetHolder(nullptr, -1);
}

TEST_F(ItemDropTest, NoLabelWhileAltIsUpAndNoHighlightUnlessPicked)
{
    Item* item = Blocker(1, 1);
    item->SetVisibleName("%s%n%s");
    item->inView = true;
    item->Update();
    EXPECT_EQ(item->labelRect[2], 0);
    item->RenderOverlay(); // nothing to draw, and nothing read from the name as a format
}

} // namespace
