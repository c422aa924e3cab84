// Object3D every frame: a moving object is listed in exactly the sectors and cells under it, once,
// in id order, whether it stays over the same ones or crosses to others, and after its id changed.
// Drawn through the real render device: the developer's ring zones show the object's three radii.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/engine/ObjectsPort.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "location/LocationCell.h"
#include "location/LocationDrawFixture.h"
#include "models/Cal3DModelCache.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/objects/Object3DFixture.h"
#include "tools/models/ModelGenerator.h"

namespace {

class Object3DFrameTest : public o3dtest::Object3DFixture {
protected:
    // A model-less object registered in the location at a point.
    Object3D& AddBare(const Vector3& at)
    {
        auto owned = std::make_unique<Object3D>();
        owned->SetLocation(location.get());
        Object3D* o = owned.get();
        registry->Add(std::move(owned));
        o->SetPosition(at);
        return *o;
    }

    static bool SortedById(const std::vector<WorldObject*>& list)
    {
        return std::is_sorted(list.begin(), list.end(),
                              [](const WorldObject* a, const WorldObject* b) { return a->id < b->id; });
    }

    // Every cell and sector of the location lists the object once when it lies under the object's
    // point and never otherwise, and every list stays in id order.
    void ExpectListedOnlyUnder(const Object3D& o)
    {
        LocationGrid& grid = location->grid;
        const Vector3 p = o.position;
        LocationGrid::GridRange cellRange, sectorRange;
        ASSERT_TRUE(grid.CellRange(p.x, p.z, p.x, p.z, &cellRange));
        ASSERT_TRUE(grid.SectorRange(p.x, p.z, p.x, p.z, &sectorRange));
        const LocationCell* under = grid.CellAtColumnRow(cellRange.firstColumn, cellRange.firstRow);
        for (const auto& cell : grid.cells) {
            const auto listed = std::count(cell->gameObjects.begin(), cell->gameObjects.end(), &o);
            EXPECT_EQ(listed, cell.get() == under ? 1 : 0) << "cell " << cell.get();
            EXPECT_TRUE(SortedById(cell->gameObjects));
        }
        for (const ObjectSector& s : grid.sectors) {
            const bool isUnder = s.column == sectorRange.firstColumn && s.row == sectorRange.firstRow;
            const auto listed = std::count(s.gameObjects.begin(), s.gameObjects.end(), &o);
            EXPECT_EQ(listed, isUnder ? 1 : 0) << "sector " << s.column << "," << s.row;
            EXPECT_TRUE(SortedById(s.gameObjects));
        }
        ASSERT_EQ(o.cells.size(), 1u);
        EXPECT_EQ(o.cells[0], under);
    }
};

TEST_F(Object3DFrameTest, AMovingObjectIsListedOnlyUnderItselfFrameAfterFrame)
{
    Object3D& o = AddBare(Vector3(-63.0f, 0.0f, -37.0f));
    // Within one cell, across a cell edge, across a sector edge, back, and to a far corner.
    const Vector3 path[] = {
        {-63.0f, 0.0f, -37.0f}, {-61.0f, 0.0f, -36.0f}, {-45.0f, 0.0f, -36.0f}, {-44.0f, 0.0f, -30.0f},
        {60.0f, 0.0f, 70.0f},   {61.0f, 0.0f, 71.0f},   {-63.0f, 0.0f, -37.0f}, {90.0f, 0.0f, -90.0f},
    };
    for (const Vector3& p : path) {
        o.SetPosition(p);
        o.Update();
        SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.z);
        ExpectListedOnlyUnder(o);
    }
}

TEST_F(Object3DFrameTest, AnObjectWhoseIdChangedIsListedAgainInIdOrder)
{
    Object3D& a = AddBare(Vector3(-63.0f, 0.0f, -37.0f));
    Object3D& b = AddBare(Vector3(-62.0f, 0.0f, -36.0f));
    a.Update();
    b.Update();
    ASSERT_LT(a.id, b.id);
    // A saved state read back gives the object another id while it stays over the same cell.
    a.id = b.id + 100;
    a.SetPosition(Vector3(-63.5f, 0.0f, -37.0f));
    a.Update();
    ExpectListedOnlyUnder(a);
    ExpectListedOnlyUnder(b);
    const std::vector<WorldObject*>& list = a.cells[0]->gameObjects;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &b);
    EXPECT_EQ(list[1], &a);
}

TEST_F(Object3DFrameTest, AnObjectShownAgainIsListedAgainWhereItStands)
{
    Object3D& o = AddBare(Vector3(-63.0f, 0.0f, -37.0f));
    o.Update();
    o.SetHidden(true);
    EXPECT_TRUE(o.cells.empty());
    o.SetHidden(false);
    o.SetPosition(Vector3(-62.0f, 0.0f, -37.0f));
    o.Update();
    ExpectListedOnlyUnder(o);
}

TEST_F(Object3DFrameTest, SmallStepsAcrossEveryEdgeKeepTheListsOfTheBoxUnderTheObject)
{
    // Steps of a fraction of a cell: most stay over the same cells and sectors, some end just
    // beside an edge, some on it. Then the object's reach grows and shrinks where it stands.
    Object3D& o = AddBare(Vector3(-99.0f, 0.0f, -97.0f));
    LocationGrid& grid = location->grid;
    auto expectListed = [&](const char* what) {
        const Vector3 p = o.position;
        const float sectorReach = o.cylinder.sectorRadius, cellReach = 0.25f * o.cylinder.collisionRadius;
        LocationGrid::GridRange cellRange, sectorRange;
        ASSERT_TRUE(grid.CellRange(p.x - cellReach, p.z - cellReach, p.x + cellReach, p.z + cellReach, &cellRange));
        ASSERT_TRUE(
            grid.SectorRange(p.x - sectorReach, p.z - sectorReach, p.x + sectorReach, p.z + sectorReach, &sectorRange));
        std::size_t cellsUnder = 0;
        for (int row = 0; row < grid.Height(); ++row)
            for (int column = 0; column < grid.Width(); ++column) {
                const LocationCell* cell = grid.CellAtColumnRow(column, row);
                const bool under = column >= cellRange.firstColumn && column <= cellRange.lastColumn &&
                                   row >= cellRange.firstRow && row <= cellRange.lastRow;
                cellsUnder += under ? 1 : 0;
                const auto listed = std::count(cell->gameObjects.begin(), cell->gameObjects.end(), &o);
                ASSERT_EQ(listed, under ? 1 : 0)
                    << what << " at " << p.x << "," << p.z << " cell " << column << "," << row;
            }
        for (const ObjectSector& s : grid.sectors) {
            const bool under = s.column >= sectorRange.firstColumn && s.column <= sectorRange.lastColumn &&
                               s.row >= sectorRange.firstRow && s.row <= sectorRange.lastRow;
            const auto listed = std::count(s.gameObjects.begin(), s.gameObjects.end(), &o);
            ASSERT_EQ(listed, under ? 1 : 0)
                << what << " at " << p.x << "," << p.z << " sector " << s.column << "," << s.row;
        }
        ASSERT_EQ(o.cells.size(), cellsUnder) << what;
    };
    for (float t = 0.0f; t <= 196.0f; t += 0.9f) {
        o.SetPosition(Vector3(-99.0f + t, 0.0f, -97.0f + 0.93f * t));
        o.Update();
        expectListed("diagonal");
    }
    const float row = grid.boundsMin.z + grid.CellSizeZ(); // the edge between rows 0 and 1
    for (const float z : {row - 0.001f, row, row + 0.001f}) {
        for (float x = -99.0f; x <= 99.0f; x += 1.3f) {
            o.SetPosition(Vector3(x, 0.0f, z));
            o.Update();
            expectListed("along an edge");
        }
    }
    o.SetPosition(Vector3(10.0f, 0.0f, 10.0f));
    o.Update();
    expectListed("a point");
    for (const float reach : {60.0f, 200.0f, 4.0f, 0.0f}) {
        o.cylinder.sectorRadius = reach;
        o.cylinder.collisionRadius = reach;
        o.SetPosition(Vector3(10.5f, 0.0f, 10.0f));
        o.Update();
        expectListed("another reach");
    }
}

// An object without a model flying out of view has nothing to animate, but its layer alpha still
// goes back to its full value over the fade and it casts no shadow.
TEST_F(Object3DFrameTest, AModelLessObjectFlyingOutOfViewFadesItsLayerAlphaBack)
{
    Object3D& o = AddBare(Vector3(-63.0f, 10.0f, -37.0f));
    ASSERT_EQ(o.model, nullptr);
    ASSERT_TRUE(o.ThrowLinear(Vector3(60.0f, 10.0f, 70.0f), 5.0f, 300.0f));
    o.layerAlpha = 0.4f;
    o.shadowThisFrame = true;
    o.Update();
    ASSERT_TRUE(o.IsFlying());
    ASSERT_FALSE(o.inView);
    EXPECT_FALSE(o.shadowThisFrame);
    EXPECT_TRUE(o.layerAlphaFade.Running());
    EXPECT_FLOAT_EQ(o.layerAlphaFade.target, 1.0f);
    for (int frame = 0; frame < 10 && o.layerAlphaFade.Running(); ++frame) o.Update();
    EXPECT_FALSE(o.layerAlphaFade.Running());
    EXPECT_NEAR(o.layerAlpha, 1.0f, 1e-4f);
    EXPECT_TRUE(o.IsFlying());
}

// A grey post (a box 40 high and 20 wide on one standing bone) in a location, seen from the side
// at the height of its foot against the black clear colour; its walk radius is 40, so its
// cylinder radius is 40, its collision radius 28 and the green zone's radius 40.
class RingZoneDisplayDraw : public loctest::LocationDrawFixture {
protected:
    static constexpr float kWalkRadius = 40.0f;

    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        ports::SetObjectsPort(&subsystem);
        GeneratedModel m;
        m.skeletonName = "post";
        m.boxes = {{40.0f, 20.0f, 20.0f, 0x808080, "", ""}};
        m.objectPath = "data\\objects\\post.Object3D";
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(m, dir.str(), "data\\models\\post\\post.mdf", &error)) << error;
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(100.0f, 2.5f, 400.0f), Vector3(0.0f, 0.0f, -1.0f));
        registry = dynamic_cast<ObjectRegistry*>(loc->objects.get());
        ASSERT_NE(registry, nullptr);
        auto owned = std::make_unique<Object3D>();
        post = owned.get();
        registry->Add(std::move(owned));
        ASSERT_TRUE(post->Load("data\\objects\\post.Object3D", false));
        post->walkRadius = kWalkRadius;
        post->Place(Vector3(100.0f, 0.0f, 100.0f), true);
        post->EnsureAreaPosition();
    }
    void TearDown() override
    {
        ringZoneDisplayFlag = false;
        loc.reset();
        delete modelCache;
        modelCache = nullptr;
        ports::SetObjectsPort(nullptr);
        LocationDrawFixture::TearDown();
    }
    std::vector<std::uint32_t> Frame()
    {
        registry->UpdateAll(false);
        post->Animate();
        return Draw();
    }
    // The pixel showing the world point.
    static std::uint32_t At(const std::vector<std::uint32_t>& img, const Vector3& world)
    {
        const Vector3 s = Screen(world);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
        return Pixel(img, x, y);
    }
    // The colour blended over the pixel by the zones, each covering it with its front and its
    // back wall (source alpha over the rest).
    static std::uint32_t Over(std::uint32_t below, std::initializer_list<std::uint32_t> zones)
    {
        int c[3] = {Ch(below, 0), Ch(below, 1), Ch(below, 2)};
        for (std::uint32_t argb : zones)
            for (int wall = 0; wall < 2; ++wall) {
                const double a = static_cast<double>(argb >> 24) / 255.0;
                for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(Ch(argb, i) * a + c[i] * (1.0 - a)));
            }
        return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
    }
    static void ExpectNear(std::uint32_t got, std::uint32_t want, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Ch(got, i), Ch(want, i), 4) << what << std::hex << " got " << got << " want " << want;
    }

    ObjectsSubsystem subsystem;
    ObjectRegistry* registry = nullptr;
    Object3D* post = nullptr;
};

TEST_F(RingZoneDisplayDraw, TheZonesShowTheCollisionWalkAndCylinderRadii)
{
    ringZoneDisplayFlag = false;
    Frame();
    const std::vector<std::uint32_t> plain = Frame();
    ASSERT_FALSE(plain.empty());
    ASSERT_NEAR(post->cylinder.radius, kWalkRadius, 1e-3f);
    ASSERT_NEAR(post->cylinder.collisionRadius, 0.7f * kWalkRadius, 1e-3f);
    ASSERT_NEAR(post->GetBoundingRadius(), kWalkRadius, 1e-3f);
    const float bottom = post->cylinder.centre.y - post->cylinder.height * 0.5f;
    const float middle = post->cylinder.centre.y;
    // Beside the post: inside the red zone, between the red and the white one, and low beside
    // the post where the green zone stands too.
    const Vector3 inRed(120.0f, middle, 100.0f), outsideRed(134.0f, middle, 100.0f), low(134.0f, 2.5f, 100.0f);
    const Vector3 farOut(150.0f, middle, 100.0f), above(120.0f, bottom + post->cylinder.height + 5.0f, 100.0f);
    for (const Vector3& p : {inRed, outsideRed, low, farOut, above}) EXPECT_EQ(At(plain, p), 0u) << "nothing there";

    ringZoneDisplayFlag = true;
    const std::vector<std::uint32_t> rings = Frame();
    ExpectNear(At(rings, inRed), Over(0, {0x55FF0000u, 0x33FFFFFFu}), "red and white");
    ExpectNear(At(rings, outsideRed), Over(0, {0x33FFFFFFu}), "white alone");
    ExpectNear(At(rings, low), Over(0, {0x4400FF00u, 0x33FFFFFFu}), "green low, with white");
    EXPECT_EQ(At(rings, farOut), 0u) << "nothing beyond the radii";
    EXPECT_EQ(At(rings, above), 0u) << "nothing above the cylinder";
    ringZoneDisplayFlag = false;
    EXPECT_EQ(Frame(), plain) << "switched off, the zones are gone";
}

} // namespace
