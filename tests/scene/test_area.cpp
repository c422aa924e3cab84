// AREA and AREA_POINT: corners made on a circle, named after the area, copied into the outline,
// moved and turned with the area, resolved from file ids, and deleted together; the trigger's
// polygon and the objects counted inside.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/base/Keyboard.h"
#include "core/engine/ObjectsPort.h"
#include "core/text/Parcon.h"
#include "platform/Events.h"
#include "scene/Area.h"
#include "scene/AreaTrigger.h"
#include "scene/DevModel.h"
#include "scene/Object.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// Each test gets a fresh location, and its tests differ mainly in how many corners the area starts
// with. The members are destroyed in reverse order, so the location and the models it owns go
// before the directory.
class AreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scenetest::WriteModel(dir, "data\\area.mdl", {Box("a", {-1, -1, 0}, {1, 1, 2})});
        scenetest::WriteModel(dir, "data\\corner.mdl", {Box("c", {-1, -1, 0}, {1, 1, 1})});
        // The stem of this file name is where the "door" in the expected names comes from: the
        // area becomes door_1 and its corners door_1_0, door_1_1 and so on.
        dir.Write("data\\actions\\door.txt", "(objects HERO)\n");
    }

    // An AREA as the script factory makes it: Init, placed, Update (one corner).
    AREA* MakeArea(const Vector3& at, bool update = true)
    {
        auto* area = new AREA; // its owner model takes it
        area->location = &location;
        // Init has to run before the next lines, because it leaves the ownerModel that they use
        // without a check.
        area->Init("data\\area.mdl", "data\\corner.mdl", "data\\actions\\door.txt");
        area->ownerModel->SetPosition(at);
        area->lastPosition = at;
        location.AddDevObject(area);
        // With update false the area has no corners yet, so a test can make its own number of them
        // with CreatePoints.
        if (update) area->Update();
        return area;
    }

    std::vector<std::string> CornerNames(const AREA& area) const
    {
        std::vector<std::string> names;
        // The names come out in outline order. A corner without a name gives an empty string,
        // because a std::string must not be built from a null pointer.
        for (const AREA_POINT* c : area.corners) names.push_back(c->GetName() ? c->GetName() : "");
        return names;
    }

    GameDir dir;
    TestLocation location;
};

} // namespace

TEST_F(AreaTest, TheScriptFactoryAreaHasOneCornerNamedAfterIt)
{
    AREA* area = MakeArea(Vector3(10, 0, 10));
    EXPECT_STREQ(area->GetName(), "door_1");
    ASSERT_EQ(area->CornerCount(), 1);
    EXPECT_EQ(CornerNames(*area), std::vector<std::string>{"door_1_0"});
    // The single corner lies 50 along +z from the area: 10 + 50 = 60. That is where corner 0 of a
    // circle of radius 50 goes.
    ExpectNear(area->corners[0]->GetPosition(), {10, 0, 60});
    ASSERT_NE(area->trigger, nullptr);
    EXPECT_EQ(area->ownerModel->triggers.size(), 1u);
    // With fewer than three corners the trigger's polygon finds nobody.
    area->UpdateFrame();
    // UpdateFrame has copied the changed outline into the trigger and cleared the flag, even
    // though one point encloses nothing.
    EXPECT_EQ(area->trigger->points.size(), 1u);
    EXPECT_FALSE(area->cornersChanged);
}

TEST_F(AreaTest, CornersOnACircleTurnByMinusTheirShareOfAFullTurn)
{
    AREA* area = MakeArea(Vector3(0, 0, 0), false);
    area->CreatePoints(4, 50);
    ASSERT_EQ(area->CornerCount(), 4);
    ExpectNear(area->corners[0]->GetPosition(), {0, 0, 50});
    // Corner i of n sits at (r sin a, 0, r cos a) with a = i / n of a full turn. For i = 1 of 4, a
    // is 90 degrees, which gives (50, 0, 0). The wider tolerance covers sines and cosines that
    // miss zero by a rounding error.
    ExpectNear(area->corners[1]->GetPosition(), {50, 0, 0}, 1e-3f);
    ExpectNear(area->corners[2]->GetPosition(), {0, 0, -50}, 1e-3f);
    ExpectNear(area->corners[3]->GetPosition(), {-50, 0, 0}, 1e-3f);
    EXPECT_EQ(CornerNames(*area), (std::vector<std::string>{"door_1_0", "door_1_1", "door_1_2", "door_1_3"}));
    // The shape is rebuilt directly instead of through UpdateFrame. All four corners are 50 from
    // the area, and that distance becomes the radius.
    area->RebuildTriggerShape();
    EXPECT_FLOAT_EQ(area->trigger->radius, 50.0f);
    // An AREA without a point file makes no corner.
    AREA bare;
    EXPECT_EQ(bare.AddPoint(0), nullptr);
    bare.CreatePoints(3, 10);
    EXPECT_EQ(bare.CornerCount(), 0);
}

TEST_F(AreaTest, ACopiedCornerJoinsTheOutlineAfterTheOriginal)
{
    AREA* area = MakeArea(Vector3(0, 0, 0), false);
    area->CreatePoints(4, 50);
    AREA_POINT* second = area->corners[1];
    const std::unique_ptr<SceneObject> copy = second->ownerModel->Duplicate();
    const auto* model = static_cast<const DEV_MODEL*>(copy.get());
    location.AddSceneObject(const_cast<SceneObject*>(copy.get()));
    const_cast<std::unique_ptr<SceneObject>&>(copy).release(); // the location owns it now
    ASSERT_EQ(area->CornerCount(), 5);
    // The copy of corner 1 takes index 2, so the old corners 2 and 3 move up to 3 and 4. Names
    // follow the index, not the object: the copy is now door_1_2 and the old door_1_2 is door_1_3.
    EXPECT_EQ(area->corners[2], model->DevObject());
    EXPECT_EQ(CornerNames(*area),
              (std::vector<std::string>{"door_1_0", "door_1_1", "door_1_2", "door_1_3", "door_1_4"}));
}

TEST_F(AreaTest, RenamingMovingAndTurningCarryTheCorners)
{
    AREA* area = MakeArea(Vector3(0, 0, 0), false);
    area->CreatePoints(2, 10);
    area->SetName("zone");
    EXPECT_EQ(CornerNames(*area), (std::vector<std::string>{"zone_0", "zone_1"}));

    area->ownerModel->SetPosition(Vector3(5, 1, 0));
    // Corner 0 started at (0, 0, 10) and is shifted by the same (5, 1, 0) as the area.
    ExpectNear(area->corners[0]->GetPosition(), {5, 1, 10});
    EXPECT_FLOAT_EQ(area->corners[0]->ownerModel->moveY, 1.0f);

    // Turning by 90 degrees about the area: +z goes to -x.
    area->ownerModel->SetDirection(Vector3(-1, 0, 0));
    // The corner's offset from the area, (0, 0, 10), turns into (-10, 0, 0). Added to the area's
    // position (5, 1, 0), that gives (-5, 1, 0).
    ExpectNear(area->corners[0]->GetPosition(), {-5, 1, 0}, 1e-3f);

    // With "alt" held and the area not selected, its corners stay behind. "alt" has no scan code
    // of its own: it is held while either alt key is, so the left one is pressed.
    int altScan = 0;
    while (altScan < Keyboard::kNumScan && Keyboard::ScanToCode(altScan) != Keyboard::KeyCode("lalt")) ++altScan;
    ASSERT_LT(altScan, Keyboard::kNumScan);
    keyboard.HandleMessage(platform::Event::KeyDown(static_cast<std::uint16_t>(altScan)));
    keyboard.Update();
    // Without this check a key that was not held would show up only as a corner that moved, which
    // hides the real cause.
    ASSERT_TRUE(keyboard.IsDown(Keyboard::kAlt));
    const Vector3 before = area->corners[0]->GetPosition();
    area->ownerModel->SetPosition(Vector3(50, 1, 0));
    ExpectNear(area->corners[0]->GetPosition(), before, 1e-3f);
    // The keyboard object is shared beyond this test, so a key left down would change how areas
    // move in later ones.
    keyboard.Reset();
}

TEST_F(AreaTest, DeletingTheLastCornerDeletesTheAreaAndTheAreaItsCorners)
{
    AREA* area = MakeArea(Vector3(0, 0, 0), false);
    area->CreatePoints(2, 10);
    // Three objects: the area and its two corners.
    EXPECT_EQ(location.devObjects.size(), 3u);
    DestroyDevObject(area->corners[0]);
    EXPECT_EQ(area->CornerCount(), 1);
    EXPECT_EQ(CornerNames(*area), std::vector<std::string>{"door_1_0"}); // renamed from the removed index on
    // This removes the last corner and with it the area, so area and its corners must not be used
    // from here on; only the location is checked.
    DestroyDevObject(area->corners[0]);
    EXPECT_TRUE(location.devObjects.empty());
    EXPECT_TRUE(location.objects.empty());

    AREA* other = MakeArea(Vector3(0, 0, 0), false);
    other->CreatePoints(3, 10);
    DestroyDevObject(other);
    EXPECT_TRUE(location.devObjects.empty());
    EXPECT_TRUE(location.objects.empty());
}

TEST_F(AreaTest, CornersReadAsIdsAreResolvedAndUnknownIdsDropped)
{
    AREA* area = MakeArea(Vector3(0, 0, 0), false);
    area->CreatePoints(3, 10);
    VectorStream file;
    area->WriteProperties(file);
    EXPECT_NE(file.bytes.find("  (pointFileName \"data\\corner.mdl\")\r\n"), std::string::npos);
    EXPECT_NE(file.bytes.find("  (actionFileName \"data\\actions\\door.txt\")\r\n"), std::string::npos);
    // The area was added first and has id 1, so its corners are written as 2, 3 and 4.
    EXPECT_NE(file.bytes.find("  (points 2 3 4)\r\n"), std::string::npos) << file.bytes;

    TestLocation other;
    auto* copy = new AREA;
    copy->location = &other;
    copy->AttachToLocation("data\\area.mdl");
    Parcon parser;
    const std::string text = "(devObj AREA (points 2 99 4))";
    parser.ParseMemory(text.data(), text.size(), "block");
    copy->ReadProperties(*parser.Root()->At(1));
    EXPECT_EQ(copy->cornerIds, (std::vector<std::int32_t>{2, 99, 4}));
    std::vector<SceneObject*> loaded;
    for (const AREA_POINT* c : area->corners) loaded.push_back(c->ownerModel);
    // The list holds the models of corners 2, 3 and 4. Id 2 finds the first, 99 matches nothing
    // and is dropped, and 4 finds the third, so the two resolved corners close up to indices 0 and
    // 1.
    copy->ResolvePoints(loaded);
    ASSERT_EQ(copy->CornerCount(), 2);
    EXPECT_EQ(copy->corners[0], area->corners[0]);
    EXPECT_EQ(copy->corners[1], area->corners[2]);
    // Resolving also points the corner back at the copy, although the first area's outline still
    // lists the same corner.
    EXPECT_EQ(copy->corners[0]->area, copy);
    copy->Detach(); // the corners belong to the first area's models
    area->Detach();
    for (auto& o : location.objects) o->Detach();
}

TEST_F(AreaTest, ObjectsInsideAreCountedWhenTheyLiveAndMatch)
{
    AREA* area = MakeArea(Vector3(0, 0, 0));
    EXPECT_FALSE(area->HasObjectInside(5));
    Object hero, corpse, crate;
    hero.scriptId = 5;
    // The hero and the corpse each carry one bit of 0x1400 as well as 0x20; the crate lacks 0x20.
    hero.typeMask = 0x1000 | 0x20;
    corpse.scriptId = 6;
    corpse.typeMask = 0x400 | 0x20;
    crate.scriptId = 7;
    crate.typeMask = 0x2;
    location.gameObjects = {&hero, &corpse, &crate};
    // The list holds script ids and is filled by hand here. Id 8 belongs to no object in the
    // location, so it must not be counted.
    area->trigger->inside = {5, 6, 7, 8};
    EXPECT_TRUE(area->HasObjectInside(7));
    EXPECT_EQ(area->CountObjectsInside(0x1400, 10), 2);
    // The second argument caps the count: two objects match, but only one is reported.
    EXPECT_EQ(area->CountObjectsInside(0x1400, 1), 1);
    EXPECT_EQ(area->CountObjectsInside(0x2, 10), 0); // not destroyable
    // Until a port is set the corpse counts as living, hence the 2 above. This port reports id 6
    // as dead, and the same call then gives 1.
    class Dead : public ObjectsPort {
    public:
        bool IsLiving(Object* o) override { return o->scriptId != 6; }
    } dead;
    ports::SetObjectsPort(&dead);
    EXPECT_EQ(area->CountObjectsInside(0x1400, 10), 1);
    // The port is a local object, so the shared pointer to it has to be cleared before the test
    // returns.
    ports::SetObjectsPort(nullptr);
    area->ResetRuntime();
    EXPECT_TRUE(area->trigger->inside.empty());
}
