// The editor's box selection: the drag threshold, what the box takes (scene objects and
// developer models overlapping in x and z, heights ignored), grouping, and the frame update that
// drives it from injected mouse and key events.
#include <gtest/gtest.h>

#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
#include "core/base/Mouse.h"
#include "location/Location.h"
#include "platform/Events.h"
#include "scene/DevModel.h"
#include "scene/ObjectGroup.h"
#include "scene/Point.h"

namespace {

using platform::Event;
using platform::EventType;

// A scene object occupying a fixed box.
SceneObject* AddBox(Location& loc, const Vector3& lo, const Vector3& hi)
{
    auto* o = new SceneObject;
    loc.AddSceneObject(o);
    o->boxMin = lo;
    o->boxMax = hi;
    return o;
}

// A developer point whose model (no mesh) takes its position as its box when asked.
DEV_MODEL* AddPoint(Location& loc, const Vector3& at)
{
    auto* point = new POINT;
    point->location = &loc;
    point->AttachToLocation(nullptr);
    loc.AddDevObject(point);
    DEV_MODEL* model = point->ownerModel;
    model->SetPosition(at);
    model->boxMin = model->boxMax = Vector3(5000, 0, 5000); // stale: the selection refreshes it
    return model;
}

TEST(BoxSelection, ShortDragSelectsAndDrawsNothing)
{
    Location loc;
    AddBox(loc, Vector3(-1, 0, -1), Vector3(1, 0, 1));
    EditorBoxSelection& box = loc.editorState.boxSelection;
    box.Begin(Vector3(0, 0, 0));
    box.Drag(Vector3(2, 0, 2)); // diagonal 2.83
    EXPECT_TRUE(box.Active());
    EXPECT_FALSE(box.Moved());
    EXPECT_EQ(box.Count(), 0);
    box.Drag(Vector3(2, 0, 2.5f)); // diagonal 3.2: past the threshold
    EXPECT_TRUE(box.Moved());
    EXPECT_EQ(box.Count(), 1);
    box.Drag(Vector3(0.5f, 0, 0.5f)); // once moved, a small box still selects
    EXPECT_EQ(box.Count(), 1);
}

TEST(BoxSelection, TakesSceneObjectsThenDeveloperModelsOverlappingInXAndZ)
{
    Location loc;
    SceneObject* high = AddBox(loc, Vector3(10, 500, 10), Vector3(12, 900, 12)); // far above: heights ignored
    SceneObject* edge = AddBox(loc, Vector3(20, 0, 0), Vector3(30, 5, 5));       // touches x = 20
    AddBox(loc, Vector3(21, 0, 0), Vector3(30, 5, 5));                           // just outside
    DEV_MODEL* point = AddPoint(loc, Vector3(5, 0, 5));
    AddPoint(loc, Vector3(50, 0, 50));

    WorldObject game; // a game object standing inside the box
    game.familyBits = WorldObject::kFamilyObject;

    EditorBoxSelection& box = loc.editorState.boxSelection;
    box.Begin(Vector3(20, 0, 20));
    box.Drag(Vector3(0, 0, 0));
    ASSERT_EQ(box.Count(), 3);
    EXPECT_EQ(box.Selected()[0], high);
    EXPECT_EQ(box.Selected()[1], edge);
    EXPECT_EQ(box.Selected()[2], point);
    EXPECT_TRUE(box.Contains(high));
    EXPECT_FALSE(box.Contains(&game));
    EXPECT_EQ(high->GetSelectionState(), 1);

    // A second drag selects afresh: nobody twice.
    box.Drag(Vector3(0, 0, 1));
    EXPECT_EQ(box.Count(), 3);

    // An object that leaves the location leaves the selection.
    loc.RemoveSceneObject(edge->id, true);
    EXPECT_EQ(box.Count(), 2);
    box.Clear();
    EXPECT_FALSE(box.Active());
    EXPECT_EQ(box.Count(), 0);
    EXPECT_EQ(high->GetSelectionState(), 0);
}

TEST(BoxSelection, GroupingMakesAGroupOnlyOfSomething)
{
    Location loc;
    SceneObject* a = AddBox(loc, Vector3(0, 0, 0), Vector3(1, 1, 1));
    SceneObject* b = AddBox(loc, Vector3(4, 0, 4), Vector3(5, 1, 5));
    EditorBoxSelection& box = loc.editorState.boxSelection;

    // Nothing selected: no group (one would belong to no object and never be freed).
    box.Begin(Vector3(100, 0, 100));
    box.Drag(Vector3(110, 0, 110));
    EXPECT_EQ(box.MakeGroup(), nullptr);
    EXPECT_FALSE(box.Active());

    box.Begin(Vector3(-1, 0, -1));
    box.Drag(Vector3(6, 0, 6));
    ObjectGroup* group = box.MakeGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Count(), 2);
    EXPECT_EQ(a->group, group);
    EXPECT_EQ(b->group, group);
    EXPECT_FALSE(box.Active());
    // The members own the group: the location frees it with them.
}

class BoxSelectionFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        keyboard.Reset();
        mouse.Reset();
        editorEnabled = true;
    }
    void TearDown() override
    {
        keyboard.Reset();
        mouse.Reset();
        editorEnabled = true;
    }
    // The events through the engine's own window procedure, then the frame's snapshot and the
    // box-selection part of the frame update at the given cursor point.
    void Frame(const Vector3& cursor, std::initializer_list<Event> events)
    {
        for (const Event& e : events) DefaultWindowProc(e);
        keyboard.Update();
        mouse.Update();
        loc.editorState.cursorPoint = cursor;
        loc.UpdateBoxSelection();
    }
    static Event Down(std::uint32_t b, std::uint32_t held)
    {
        return Event::MouseButton(EventType::MouseDown, 0, 0, b, held);
    }
    static Event Up(std::uint32_t b, std::uint32_t held)
    {
        return Event::MouseButton(EventType::MouseUp, 0, 0, b, held);
    }

    Location loc;
};

TEST_F(BoxSelectionFrames, AltDragSelectsReleaseClearsRightClickGroups)
{
    SceneObject* a = AddBox(loc, Vector3(0, 0, 0), Vector3(1, 1, 1));
    const Event altDown = Event::KeyDown(platform::kScanLeftAlt), altUp = Event::KeyUp(platform::kScanLeftAlt);

    // A left press without alt begins nothing.
    Frame(Vector3(-5, 0, -5), {Down(Mouse::kLeft, Mouse::kLeft)});
    EXPECT_FALSE(loc.editorState.boxSelection.Active());
    Frame(Vector3(-5, 0, -5), {Up(Mouse::kLeft, 0)});

    Frame(Vector3(-5, 0, -5), {altDown, Down(Mouse::kLeft, Mouse::kLeft)});
    EXPECT_TRUE(loc.editorState.boxSelection.Active());
    Frame(Vector3(5, 0, 5), {});
    EXPECT_EQ(loc.editorState.boxSelection.Count(), 1);
    // Letting go ends the selection.
    Frame(Vector3(5, 0, 5), {Up(Mouse::kLeft, 0)});
    EXPECT_FALSE(loc.editorState.boxSelection.Active());
    EXPECT_EQ(a->group, nullptr);

    // Dragged again, a right press while the left is held makes the group.
    Frame(Vector3(-5, 0, -5), {Down(Mouse::kLeft, Mouse::kLeft)});
    Frame(Vector3(5, 0, 5), {});
    Frame(Vector3(5, 0, 5), {Down(Mouse::kRight, Mouse::kLeft | Mouse::kRight)});
    EXPECT_NE(a->group, nullptr);
    EXPECT_FALSE(loc.editorState.boxSelection.Active());
    Frame(Vector3(5, 0, 5), {altUp, Up(Mouse::kRight, Mouse::kLeft), Up(Mouse::kLeft, 0)});

    // With the editor off the selection is cleared, not dragged.
    Frame(Vector3(-5, 0, -5), {altDown, Down(Mouse::kLeft, Mouse::kLeft)});
    editorEnabled = false;
    Frame(Vector3(5, 0, 5), {});
    EXPECT_FALSE(loc.editorState.boxSelection.Active());
}

} // namespace
