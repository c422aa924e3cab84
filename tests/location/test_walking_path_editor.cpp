// The walking path in the location editor: the arrow meshes and their ray test, mouse editing of
// the moving point, and the properties callback.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "LocationTestUtil.h"
#include "core/base/Mouse.h"
#include "core/script/HostTestUtil.h"
#include "location/WalkingPath.h"
#include "platform/Events.h"
#include "scene/MdlMesh.h"

namespace {

using platform::Event;
using platform::EventType;

class Ai : public WalkingPathOwner {
public:
    Location* PathLocation() override { return location; }
    std::int32_t ActorScriptId() override { return 31; }
    Location* location = nullptr;
};

class WalkingPathEditor : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        scripttest::ScriptFixture::SetUp();
        location = loctest::LoadGenerated(loctest::FlatDescription(6, 6));
        ASSERT_NE(location, nullptr);
        ai.location = location.get();
        path.ai = &ai;
        mouse.Reset();
        // An arrow 2 x 2 x 2 units in its own coordinates.
        std::filesystem::create_directories("data/models/dev/walk_point");
        testutil::WriteFile("data/models/dev/walk_point/walk_point.mdl",
                            WriteMdl2({MakeBoxSubMesh("arrow", Vector3(-1, -1, -1), Vector3(1, 1, 1))}));
    }
    void TearDown() override
    {
        FreeWalkPointModels();
        mouse.Reset();
        location.reset();
        scripttest::ScriptFixture::TearDown();
    }
    // One editor frame with the cursor's ground point and these mouse events.
    void Frame(const Vector3& ground, std::initializer_list<Event> events)
    {
        location->editorState.cursorWalkPoint = ground;
        location->editorState.cursorOnTerrain = true;
        for (const Event& e : events) mouse.HandleMessage(e);
        mouse.Update();
        path.Edit();
    }

    std::unique_ptr<Location> location;
    Ai ai;
    WalkingPath path;
};

TEST_F(WalkingPathEditor, ArrowMeshesAndTheirRayTest)
{
    EXPECT_FALSE(LoadWalkPointModelActive("data\\models\\dev\\walk_point\\missing.mdl"));
    EXPECT_NE(walkPointModelSetDir, nullptr); // an empty mesh stays in place
    ASSERT_TRUE(LoadWalkPointModel("data\\models\\dev\\walk_point\\walk_point.mdl"));

    WalkingPoint p;
    p.pos = Vector3(100, 0, 50);
    p.dir = Vector3(1, 0, 0);
    float nearest = 1e9f;
    Vector3 hit;
    // Scaled by 30 the arrow is 60 units across: a ray from above meets a face at y = +-30 (which
    // one is the mesh's one-sided test's business) and the nearest distance becomes the hit's.
    ASSERT_TRUE(p.HitArrow(*walkPointModel, Vector3(100, 500, 50), Vector3(100, -500, 50), &hit, &nearest));
    EXPECT_NEAR(std::fabs(hit.y), 30.0f, 1e-3f);
    EXPECT_NEAR(nearest, 500.0f - hit.y, 1e-2f);
    EXPECT_FALSE(p.HitArrow(*walkPointModel, Vector3(100, 900, 50), Vector3(100, -500, 50), &hit, &nearest));
    EXPECT_FALSE(p.HitArrow(*walkPointModel, Vector3(300, 500, 50), Vector3(300, -500, 50), &hit, &nearest));
    path.Draw(0); // no device: nothing drawn, nothing breaks
}

TEST_F(WalkingPathEditor, MovingPointFollowsTheCursorAndIsDeletedWithTheRightButton)
{
    path.InsertNewPoint(Vector3(0, 0, 0), Vector3(0, 0, -1), -1);
    path.InsertNewPoint(Vector3(50, 0, 0), Vector3(0, 0, -1), -1);
    path.actPoint = 1;
    Frame(Vector3(70, 3, 20), {});
    EXPECT_EQ(path.GetPoint(1)->pos, Vector3(70, 3, 20));

    // Without a valid ground point the moving point stays.
    location->editorState.cursorOnTerrain = false;
    location->editorState.cursorOnWalkSurface = false;
    for (const Event& e : {Event::MouseMove(5, 5, 0)}) mouse.HandleMessage(e);
    mouse.Update();
    path.Edit();
    EXPECT_EQ(path.GetPoint(1)->pos, Vector3(70, 3, 20));

    // A left press holds the point; letting go places it and a copy becomes the next to place.
    Frame(Vector3(70, 3, 20), {Event::MouseButton(EventType::MouseDown, 5, 5, Mouse::kLeft, Mouse::kLeft)});
    EXPECT_TRUE(path.holding);
    Frame(Vector3(90, 3, 20), {Event::MouseButton(EventType::MouseUp, 5, 5, Mouse::kLeft, 0)});
    EXPECT_EQ(path.PointCount(), 3);
    EXPECT_EQ(path.actPoint, 2);
    EXPECT_FALSE(path.holding);
    EXPECT_EQ(path.GetPoint(1)->pos, Vector3(70, 3, 20));

    Frame(Vector3(90, 3, 20), {Event::MouseButton(EventType::MouseDown, 5, 5, Mouse::kRight, Mouse::kRight)});
    EXPECT_EQ(path.PointCount(), 2);
    EXPECT_EQ(path.actPoint, -1);
}

// A point on the pointer that was never set down is no part of the path: a save leaves it out
// and the end of the editing throws it away; a placed point taken up stays where it was left.
TEST_F(WalkingPathEditor, APointNeverSetDownIsLeftOutAndThrownAwayAtTheEnd)
{
    const Event down = Event::MouseButton(EventType::MouseDown, 5, 5, Mouse::kLeft, Mouse::kLeft);
    const Event up = Event::MouseButton(EventType::MouseUp, 5, 5, Mouse::kLeft, 0);
    Frame(Vector3(10, 0, 10), {down}); // a new point onto the pointer
    Frame(Vector3(10, 0, 10), {up});
    Frame(Vector3(40, 0, 10), {});
    Frame(Vector3(40, 0, 10), {down});
    Frame(Vector3(40, 0, 10), {up}); // set down; its copy goes on with the pointer
    ASSERT_EQ(path.PointCount(), 2);
    std::string written;
    path.Write(written, 0);
    EXPECT_EQ(written.find("(point"), written.rfind("(point")) << written;
    EXPECT_EQ(written.find("(actPoint"), std::string::npos) << written;

    path.EndEditing();
    ASSERT_EQ(path.PointCount(), 1);
    EXPECT_EQ(path.GetPoint(0)->pos, Vector3(40, 0, 10));
    EXPECT_EQ(path.actPoint, -1);

    // Taken up (a left click on its arrow makes it the moving point) and the editing ended: kept.
    path.actPoint = 0;
    Frame(Vector3(60, 0, 10), {});
    path.EndEditing();
    ASSERT_EQ(path.PointCount(), 1);
    EXPECT_EQ(path.GetPoint(0)->pos, Vector3(60, 0, 10));
}

TEST_F(WalkingPathEditor, PropertiesCallback)
{
    ASSERT_EQ(Run("function C_WalkingPointProperties(actor, index) got = actor .. ':' .. index end"), 0);
    path.InsertNewPoint(Vector3(), Vector3(0, 0, -1), -1);
    path.ShowPointProperties(3); // outside the points: nothing
    EXPECT_TRUE(IsNil("got"));
    path.ShowPointProperties(0);
    EXPECT_EQ(String("got"), "31:0");

    WalkingPath orphan; // a clone without an AI asks nothing
    orphan.InsertNewPoint(Vector3(), Vector3(), -1);
    Run("got = nil");
    orphan.ShowPointProperties(0);
    EXPECT_TRUE(IsNil("got"));
    EXPECT_EQ(orphan.PickPoint(), -1);
}

} // namespace
