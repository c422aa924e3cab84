// The location editor's less travelled keys, driven by input injected through the engine's window
// procedure on a generated location seen through the real render device: ctrl with the arrows on
// a held model, ramps made and cleared with b, water flooded and drained, the texture clipboard,
// a camera model's click, ctrl + l, and bridges picked up, copied and deleted with ctrl. Each
// test checks what the keys leave in the location and, where the location file keeps it, what a
// save and a fresh load give back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "BridgeTestUtil.h"
#include "LocationEditorTestUtil.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/GameHooks.h"
#include "core/script/HostTestUtil.h"
#include "location/Bridge.h"
#include "location/SolidEditor.h"
#include "scene/BridgeModel.h"
#include "scene/MdlMesh.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"

namespace {

using edittest::KeyDown;
using edittest::KeyUp;

constexpr const char* kPath = "data\\locations\\t\\t.trn";

// Scripts run too: a camera model's click and the editor's callbacks call script functions.
class LocationEditorKeys : public scripttest::ScriptFixture, public edittest::EditorDevice {
protected:
    void TearDown() override
    {
        reloaded.reset();
        Stop();
        scripttest::ScriptFixture::TearDown();
    }

    // The vertex (column, row) of an 8 x 8 grid of cell size 50, and the centre of a cell.
    static Vector3 VertexPoint(int column, int row) { return Vector3(50.0f * (column - 4), 0.0f, 50.0f * (row - 4)); }
    static Vector3 CellCentre(int column, int row) { return VertexPoint(column, row) + Vector3(25, 0, 25); }
    int VertexIndex(int column, int row) const { return row * (loc->grid.Width() + 1) + column; }

    // One frame with the keys going down and a button pressed (0: none), the next with all of
    // them let go.
    void Tap(const std::vector<const char*>& keys, std::uint32_t button = 0)
    {
        for (const char* k : keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        if (button) Frame({Press(button, button)});
        for (const char* k : keys) DefaultWindowProc(KeyUp(k));
        if (button)
            Frame({Release(button, 0)});
        else
            Frame({});
    }

    // Writes the location to its file and loads the file into a second location.
    Location& Reload()
    {
        std::string error;
        EXPECT_TRUE(loc->Write(kPath, false, &error)) << error;
        reloaded = std::make_unique<Location>();
        reloaded->Load(kPath);
        return *reloaded;
    }

    // Ctrl (and alt) held over a world point where the object must be found, and a click of
    // the button there.
    void CtrlClick(const Vector3& at, const SceneObject* pointed, std::uint32_t button, bool alt = false)
    {
        loc->viewChanged = true;
        Frame({MouseAt(at), KeyDown("lctrl")});
        if (alt) Frame({KeyDown("lalt")});
        ASSERT_EQ(loc->editorState.cursor.pointedObject, pointed);
        Frame({Press(button, button)});
        Frame({Release(button, 0), KeyUp("lalt"), KeyUp("lctrl")});
    }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    std::unique_ptr<Location> reloaded;
};

// ------------------------------------------------------------------ ctrl and the arrow keys

// The camera looks down at the origin from the side the heading points away from, so the
// heading runs up the screen.
void LookAlong(Location& l, const Vector3& heading)
{
    const Vector3 dir = Vector3(0.5f * heading.x, -1.0f, 0.5f * heading.z);
    l.camera.SetPosDir(Vector3(0, 0, 0) - dir * 500.0f, dir);
    l.camera.Update(l);
}

TEST_F(LocationEditorKeys, CtrlArrowsMoveTheHeldModelTheWayTheyPointOnTheScreen)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    MODEL* box = edittest::AddBoxModel(*loc, VertexPoint(4, 4));
    loc->editorState.cursor.cursorObject = box;
    actFrameTime = 0.2; // 30 x dt = 6 units a frame

    struct Arrow {
        const char* key;
        int screenX, screenY; // the way the object must go on the screen
    };
    const Arrow arrows[] = {{"eup", 0, -1}, {"edown", 0, 1}, {"eleft", -1, 0}, {"eright", 1, 0}};
    // Each heading brings another row of the key table into play.
    for (const Vector3& heading : {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(-1, 0, 0)}) {
        LookAlong(*loc, heading);
        Frame({MouseAt(VertexPoint(4, 4))});
        for (const Arrow& a : arrows) {
            const std::string what =
                std::string(a.key) + " heading " + std::to_string(heading.x) + "," + std::to_string(heading.z);
            const Vector3 offsets(box->moveX, box->moveY, box->moveZ);
            Tap({"lctrl", a.key});
            const Vector3 moved = Vector3(box->moveX, box->moveY, box->moveZ) - offsets;
            // One frame of 30 x dt along one world axis.
            EXPECT_NEAR(std::fabs(moved.x) + std::fabs(moved.z), 6.0f, 1e-3f) << what;
            EXPECT_TRUE(moved.x == 0.0f || moved.z == 0.0f) << what;
            EXPECT_EQ(moved.y, 0.0f) << what;
            // On the screen (under the camera as it is now) the move goes the key's way.
            const Vector3 s0 = Screen(Vector3()), s1 = Screen(moved);
            const float dx = s1.x - s0.x, dy = s1.y - s0.y;
            if (a.screenX != 0) {
                EXPECT_GT(dx * static_cast<float>(a.screenX), 2.0f * std::fabs(dy)) << what;
            } else {
                EXPECT_GT(dy * static_cast<float>(a.screenY), 2.0f * std::fabs(dx)) << what;
            }
            // The object stands on the cursor's node plus its offsets.
            const HalfGridNode* node = loc->grid.Node(loc->editorState.selectedNode);
            ASSERT_NE(node, nullptr) << what;
            EXPECT_NEAR(box->GetPosition().x, node->position.x + box->moveX, 1e-3f) << what;
            EXPECT_NEAR(box->GetPosition().z, node->position.z + box->moveZ, 1e-3f) << what;
        }
    }
    EXPECT_EQ(loc->editorState.cursor.cursorObject, box) << "moving never drops";

    // Home and end lift and lower, page up and down tilt; ctrl + alt with any of them resets.
    struct Key {
        std::vector<const char*> keys;
        float moveY, angUp;
        bool offsetsKept;
    };
    const Key keys[] = {
        {{"lctrl", "ehome"}, 6.0f, 0.0f, true},
        {{"lctrl", "ehome"}, 12.0f, 0.0f, true},
        {{"lctrl", "eend"}, 6.0f, 0.0f, true},
        {{"lctrl", "epageup"}, 6.0f, 6.0f, true},
        {{"lctrl", "epagedn"}, 6.0f, 0.0f, true},
        {{"lctrl", "epagedn"}, 6.0f, -6.0f, true},
        {{"eup"}, 6.0f, -6.0f, true}, // without ctrl the arrows leave the object alone
        {{"lctrl", "lalt", "epageup"}, 6.0f, 0.0f, true},
        {{"lctrl", "lalt", "eleft"}, 0.0f, 0.0f, false},
    };
    for (const Key& k : keys) {
        const float x = box->moveX, z = box->moveZ;
        Tap(k.keys);
        const std::string what = k.keys.back();
        EXPECT_NEAR(box->moveY, k.moveY, 1e-3f) << what;
        EXPECT_NEAR(box->angUp, k.angUp, 1e-3f) << what;
        if (k.offsetsKept) {
            EXPECT_EQ(box->moveX, x) << what;
            EXPECT_EQ(box->moveZ, z) << what;
        } else {
            EXPECT_EQ(box->moveX, 0.0f) << what;
            EXPECT_EQ(box->moveZ, 0.0f) << what;
        }
    }
    const HalfGridNode* node = loc->grid.Node(loc->editorState.selectedNode);
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(box->GetPosition().x, node->position.x, 1e-3f) << "back on its node";
    EXPECT_NEAR(box->GetPosition().z, node->position.z, 1e-3f);
    EXPECT_NEAR(box->GetPosition().y, node->position.y, 1e-3f);

    // Shift + the middle button resets offsets and tilt at once.
    Tap({"lctrl", "eright"});
    Tap({"lctrl", "epageup"});
    ASSERT_NE(box->moveX + box->moveZ, 0.0f);
    Tap({"lshift"}, Mouse::kMiddle);
    EXPECT_EQ(box->moveX, 0.0f);
    EXPECT_EQ(box->moveZ, 0.0f);
    EXPECT_EQ(box->angUp, 0.0f);

    // Offsets and tilt are the object's own: dropped, saved and loaded, it keeps them.
    Tap({"lctrl", "eright"});
    Tap({"lctrl", "ehome"});
    Tap({"lctrl", "epagedn"});
    const Vector3 offsets(box->moveX, box->moveY, box->moveZ), at = box->GetPosition();
    Tap({}, Mouse::kLeft);
    ASSERT_NE(loc->editorState.cursor.cursorObject, box);
    Tap({"backspace"});
    ASSERT_EQ(loc->lists.sceneObjects.size(), 1u);
    Location& back = Reload();
    ASSERT_EQ(back.lists.sceneObjects.size(), 1u);
    const SceneObject& kept = *back.lists.sceneObjects[0];
    EXPECT_NEAR(kept.moveX, offsets.x, 1e-3f);
    EXPECT_NEAR(kept.moveY, offsets.y, 1e-3f);
    EXPECT_NEAR(kept.moveZ, offsets.z, 1e-3f);
    EXPECT_NEAR(kept.angUp, -6.0f, 1e-3f);
    EXPECT_NEAR(kept.GetPosition().x, at.x, 1e-3f);
    EXPECT_NEAR(kept.GetPosition().y, at.y, 1e-3f);
    EXPECT_NEAR(kept.GetPosition().z, at.z, 1e-3f);
    actFrameTime = 0.05;
}

// A developer model goes wherever the cursor points: the arrows add no offset, ctrl with home
// and end lifts and lowers it faster than a model, and it is put down where it stands.
TEST_F(LocationEditorKeys, CtrlHomeAndEndLiftACarriedDeveloperModel)
{
    LocationDescription d = loctest::FlatDescription(8, 8, kPath);
    d.teleports.push_back(Vector3(-100, 0, -100));
    Start(d);
    ASSERT_EQ(loc->lists.devModels.size(), 1u);
    SceneObject* marker = loc->lists.devModels[0];
    ASSERT_TRUE(marker->HasClass(SceneObject::kClassDevModel));
    ASSERT_TRUE(marker->placesFreely);
    loc->editorState.cursor.cursorObject = marker;
    actFrameTime = 0.2; // 50 x dt = 10 units a frame
    Frame({MouseAt(Vector3(30, 0, 40))});
    struct Case {
        std::vector<const char*> keys;
        float moveY;
    };
    const Case cases[] = {
        {{"lctrl", "ehome"}, 10.0f}, {{"lctrl", "ehome"}, 20.0f}, {{"lctrl", "eend"}, 10.0f},
        {{"ehome"}, 10.0f},          {{"lctrl", "eup"}, 10.0f},   {{"lctrl", "eright"}, 10.0f},
    };
    for (const Case& c : cases) {
        Tap(c.keys);
        const std::string what = std::string(c.keys.front()) + " + " + c.keys.back();
        EXPECT_NEAR(marker->moveY, c.moveY, 1e-3f) << what;
        EXPECT_EQ(marker->moveX, 0.0f) << what;
        EXPECT_EQ(marker->moveZ, 0.0f) << what;
        // At the cursor (which the arrows carry along with the camera) plus its lift.
        EXPECT_NEAR(marker->GetPosition().x, loc->editorState.cursorPoint.x, 1e-3f) << what;
        EXPECT_NEAR(marker->GetPosition().y, c.moveY, 1e-3f) << what;
        EXPECT_NEAR(marker->GetPosition().z, loc->editorState.cursorPoint.z, 1e-3f) << what;
    }
    // Enter puts it down; a copy goes on with the cursor.
    Tap({"kenter"});
    ASSERT_EQ(loc->lists.devModels.size(), 2u);
    EXPECT_NE(loc->editorState.cursor.cursorObject, marker);
    Tap({"backspace"});
    EXPECT_EQ(loc->lists.devModels.size(), 1u);
    EXPECT_NEAR(marker->GetPosition().y, 10.0f, 1e-3f);
    actFrameTime = 0.05;
}

// The editor's camera moves with the arrows, except while ctrl is held over a carried game
// object (the arrows are the object's then).
TEST_F(LocationEditorKeys, ArrowsMoveTheCameraUnlessCtrlHoldsAGameObject)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    LookAlong(*loc, Vector3(0, 0, 1));
    WorldObject carried;
    carried.familyBits = WorldObject::kFamilyObject;
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        bool holdGameObject;
        bool cameraMoves;
    };
    const Case cases[] = {
        {"arrow alone", {"eup"}, false, true},
        {"ctrl + arrow, nothing held", {"lctrl", "eup"}, false, true},
        {"arrow, game object held", {"eup"}, true, true},
        {"ctrl + arrow, game object held", {"lctrl", "eup"}, true, false},
    };
    for (const Case& c : cases) {
        loc->editorState.cursor.cursorObject = c.holdGameObject ? &carried : nullptr;
        Frame({});
        const Vector3 before = loc->camera.position;
        for (const char* k : c.keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        Frame({});
        for (const char* k : c.keys) DefaultWindowProc(KeyUp(k));
        Frame({});
        const Vector3 moved = loc->camera.position - before;
        if (c.cameraMoves) {
            EXPECT_GT(moved.z, 1.0f) << c.what << ": up runs along the view";
        } else {
            EXPECT_NEAR(moved.z, 0.0f, 1e-4f) << c.what;
        }
        EXPECT_NEAR(moved.x, 0.0f, 1e-3f) << c.what;
    }
    loc->editorState.cursor.cursorObject = nullptr;
}

// The keys the editor takes in a frame move nothing else: the model list's keys while it is open,
// ctrl with the arrows and the page keys while a scene object is carried, a and z while the
// collision-solid editor is on. The same keys move the camera when the editor leaves them.
TEST_F(LocationEditorKeys, KeysTheEditorTakesDoNotMoveTheCamera)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    LookAlong(*loc, Vector3(0, 0, 1));
    const bool developer = cheatMode;
    cheatMode = true; // the zoom and pitch keys of the developer's run
    MODEL* box = edittest::AddBoxModel(*loc, VertexPoint(2, 2));
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        bool listOpen;
        bool carrying;
        bool solidEditor;
        bool cameraMoves;
    };
    // clang-format off
    const Case cases[] = {
        {"down, list shut", {"edown"}, false, false, false, true},
        {"down, list open", {"edown"}, true, false, false, false},
        {"up, list open", {"eup"}, true, false, false, false},
        {"page down, list open", {"epagedn"}, true, false, false, false},
        {"left, list open: not the list's", {"eleft"}, true, false, false, true},
        {"ctrl + left, nothing carried", {"lctrl", "eleft"}, false, false, false, true},
        {"ctrl + left, a model carried", {"lctrl", "eleft"}, false, true, false, false},
        {"ctrl + page up, a model carried", {"lctrl", "epageup"}, false, true, false, false},
        {"left, a model carried", {"eleft"}, false, true, false, true},
        {"z, solid editor off", {"z"}, false, false, false, true},
        {"a, solid editor on", {"a"}, false, false, true, false},
        {"z, solid editor on", {"z"}, false, false, true, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        LookAlong(*loc, Vector3(0, 0, 1));
        loc->editorState.modelList.Close();
        if (c.listOpen) loc->editorState.modelList.Open();
        loc->editorState.cursor.cursorObject = c.carrying ? box : nullptr;
        CDOEditor::SetEnabled(c.solidEditor);
        Frame({});
        const Vector3 position = loc->camera.position;
        const float pitch = loc->camera.rxTarget;
        for (const char* k : c.keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        Frame({});
        for (const char* k : c.keys) DefaultWindowProc(KeyUp(k));
        Frame({});
        const bool moved =
            Vector3::Distance(loc->camera.position, position) > 0.5f || std::fabs(loc->camera.rxTarget - pitch) > 1e-4f;
        EXPECT_EQ(moved, c.cameraMoves) << c.what;
    }
    CDOEditor::SetEnabled(false);
    loc->editorState.modelList.Close();
    loc->editorState.cursor.cursorObject = nullptr;
    cheatMode = developer;
}

// A quick chord reaches the game over two frames: ctrl (and alt) go down in one, the click and
// their release come together in the next. The editor still sees the click with its modifiers.
TEST_F(LocationEditorKeys, QuickCtrlChordsPickUpCopyAndDeleteTheModelUnderTheCursor)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    struct Case {
        const char* what;
        std::vector<const char*> modifiers;
        std::uint32_t button;
        int objectsAfter;
        bool carried; // the model under the cursor is on the cursor afterwards
    };
    const Case cases[] = {
        {"ctrl + left picks up", {"lctrl"}, Mouse::kLeft, 1, true},
        {"ctrl + right copies", {"lctrl"}, Mouse::kRight, 2, false},
        {"ctrl + alt + right deletes", {"lctrl", "lalt"}, Mouse::kRight, 0, false},
        {"a left click alone leaves it", {}, Mouse::kLeft, 1, false},
    };
    for (const Case& c : cases) {
        MODEL* box = edittest::AddBoxModel(*loc, VertexPoint(3, 3));
        loc->viewChanged = true;
        Frame({MouseAt(box->boxMax - Vector3(7, 0, 6))});
        for (const char* k : c.modifiers) DefaultWindowProc(KeyDown(k));
        Frame({});
        std::vector<platform::Event> then{Press(c.button, c.button), Release(c.button, 0)};
        for (const char* k : c.modifiers) then.push_back(KeyUp(k));
        for (const platform::Event& e : then) DefaultWindowProc(e);
        Frame({});
        EXPECT_EQ(static_cast<int>(loc->lists.sceneObjects.size()), c.objectsAfter) << c.what;
        if (c.objectsAfter > 0) {
            EXPECT_EQ(loc->editorState.cursor.cursorObject == box, c.carried) << c.what;
        }
        loc->editorState.cursor.cursorObject = nullptr;
        while (!loc->lists.sceneObjects.empty()) loc->DetachSceneObject(loc->lists.sceneObjects.back(), true);
    }
}

// ------------------------------------------------------------------ ramps with b

TEST_F(LocationEditorKeys, ShiftBMakesARampWithTheBrushCodeAndClearsItWithout)
{
    LocationDescription d = loctest::FlatDescription(8, 8, kPath);
    GeneratedRect high;
    high.x0 = 0, high.z0 = 0, high.x1 = 3, high.z1 = 8, high.value = 1; // columns 0..3 a level up
    d.levels.push_back(high);
    Start(d);
    const int v = VertexIndex(4, 4);
    auto marks = [this](Location& l) {
        std::vector<int> out;
        for (int row = 3; row <= 5; ++row)
            for (int column = 3; column <= 5; ++column) out.push_back(l.grid.VertexAt(column, row)->subStep);
        return out;
    };
    const std::vector<int> none(9, -1);
    ASSERT_EQ(marks(*loc), none);

    // Shift over the vertex; b with 2 chooses brush code 2 (b pressed without a code clears
    // nothing); then shift + b makes the ramp toward the high -x side.
    Frame({MouseAt(VertexPoint(4, 4)), KeyDown("lshift")});
    ASSERT_EQ(loc->editorState.selectedVertex, v);
    Frame({KeyDown("b")});
    Frame({KeyDown("2")});
    Frame({KeyUp("2"), KeyUp("b")});
    ASSERT_EQ(loc->editorState.brushCode, 2);
    Frame({KeyDown("b")});
    Frame({KeyUp("b")});
    // clang-format off
    const std::vector<int> ramp = {
        4, 0, 0,
        4, 2, 1,
        4, 0, 0,
    };
    // clang-format on
    EXPECT_EQ(marks(*loc), ramp);
    EXPECT_EQ(loc->grid.Vertex(v)->extra, 2) << "the key the ramp was made with";
    EXPECT_NEAR(loc->grid.Vertex(v)->position.y, 0.5f * loc->grid.HeightStep(), 1e-3f) << "lifted half a level";

    // The ramp is stored with the vertices.
    Location& back = Reload();
    EXPECT_EQ(marks(back), ramp);
    EXPECT_NEAR(back.grid.Vertex(v)->position.y, 0.5f * back.grid.HeightStep(), 1e-3f);

    // A vertex with no high neighbour takes no ramp.
    Frame({MouseAt(VertexPoint(6, 6))});
    Frame({KeyDown("b")});
    Frame({KeyUp("b")});
    EXPECT_EQ(loc->grid.VertexAt(6, 6)->subStep, -1);
    EXPECT_EQ(marks(*loc), ramp);

    // Ctrl drops the brush code; shift + b on any vertex of the ramp then clears all of it.
    Frame({KeyDown("lctrl")});
    Frame({KeyUp("lctrl")});
    ASSERT_EQ(loc->editorState.brushCode, -1);
    Frame({MouseAt(VertexPoint(5, 5))});
    Frame({KeyDown("b")});
    Frame({KeyUp("b"), KeyUp("lshift")});
    EXPECT_EQ(marks(*loc), none);
    EXPECT_NEAR(loc->grid.Vertex(v)->position.y, 0.0f, 1e-3f);
    EXPECT_EQ(marks(Reload()), none);
}

// A slow frame may see the key held to choose a brush code go down together with its digit:
// that key chose the code and edits nothing; pressed again on its own it does its edit.
TEST_F(LocationEditorKeys, TheKeyThatChoosesABrushCodeEditsNothingInTheSameFrame)
{
    LocationDescription d = loctest::FlatDescription(8, 8, kPath);
    GeneratedRect high;
    high.x0 = 0, high.z0 = 0, high.x1 = 3, high.z1 = 8, high.value = 1; // columns 0..3 a level up
    d.levels.push_back(high);
    struct Case {
        const char* key;
        int levelAfter; // the vertex's level once the key is pressed again on its own
        int subStepAfter;
    };
    const Case cases[] = {{"h", 1, -1}, {"g", -1, -1}, {"j", -1, -1}, {"b", 0, 2}};
    for (const Case& c : cases) {
        Start(d);
        loc->editorState.brushSize = 0;
        const int v = VertexIndex(4, 4);
        Frame({MouseAt(VertexPoint(4, 4)), KeyDown("lshift")});
        Frame({KeyDown(c.key), KeyDown("2")});
        EXPECT_EQ(loc->editorState.brushCode, 2) << c.key;
        EXPECT_EQ(loc->grid.Vertex(v)->level, 0) << c.key;
        EXPECT_EQ(loc->grid.Vertex(v)->subStep, -1) << c.key;
        Frame({KeyUp("2"), KeyUp(c.key)});
        Frame({KeyDown(c.key)});
        EXPECT_EQ(loc->grid.Vertex(v)->level, c.levelAfter) << c.key;
        EXPECT_EQ(loc->grid.Vertex(v)->subStep, c.subStepAfter) << c.key;
        Frame({KeyUp(c.key), KeyUp("lshift")});
        Stop();
    }
}

// ------------------------------------------------------------------ water

using loctest::ShoreGenerators;
using loctest::WetCells;

TEST_F(LocationEditorKeys, XWithTheButtonsFloodsAndDrainsTheSelectedCell)
{
    // A basin one level deep: vertices 2..4 at -1, so cells 1..4 have their floor at -1.
    LocationDescription d = loctest::FlatDescription(8, 8, kPath);
    GeneratedRect basin;
    basin.x0 = 2, basin.z0 = 2, basin.x1 = 4, basin.z1 = 4, basin.value = -1;
    d.levels.push_back(basin);
    Start(d);
    Frame({MouseAt(CellCentre(2, 2)), KeyDown("lshift")});
    const LocationCell* start = loc->grid.CellAtColumnRow(2, 2);
    ASSERT_EQ(loc->editorState.selectedCell, start->Index());

    // In order, from a dry basin; alt keeps the selection (shift + alt locks the pick).
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        std::uint32_t button; // 0: the last key does it
        int wet;
        int startDepth, startLevel;
    };
    const Case cases[] = {
        {"x + left floods the basin one level", {"x"}, Mouse::kLeft, 16, 1, -1},
        {"x + right drains the pond", {"x"}, Mouse::kRight, 0, 0, -1},
        {"alt + x + left waters one cell", {"lalt", "x"}, Mouse::kLeft, 1, 1, -1},
        {"x + enter floods the rest", {"x", "kenter"}, 0, 16, 1, -1},
        {"alt + x + backspace drains one cell", {"lalt", "x", "backspace"}, 0, 15, 0, -1},
        {"ctrl + x + left floods two levels up", {"lctrl", "x"}, Mouse::kLeft, 64, 2, 0},
        {"x + backspace drains everything at that level", {"x", "backspace"}, 0, 0, 0, 0},
        {"right without x or d is no drain", {}, Mouse::kRight, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Tap(c.keys, c.button);
        EXPECT_EQ(loc->editorState.selectedCell, start->Index()) << c.what;
        EXPECT_EQ(WetCells(*loc), c.wet) << c.what;
        EXPECT_EQ(start->waterDepth, c.startDepth) << c.what;
        EXPECT_EQ(start->waterLevel, c.startLevel) << c.what;
    }

    // Water is stored with the cells; the shore waves are built again on loading.
    Tap({"x"}, Mouse::kLeft);
    Frame({KeyUp("lshift")});
    ASSERT_EQ(WetCells(*loc), 16);
    const int shore = ShoreGenerators(*loc);
    EXPECT_GT(shore, 0);
    Location& back = Reload();
    EXPECT_EQ(WetCells(back), 16);
    EXPECT_EQ(back.grid.CellAtColumnRow(2, 2)->waterLevel, -1);
    EXPECT_EQ(back.grid.CellAtColumnRow(4, 4)->waterDepth, 1);
    EXPECT_EQ(ShoreGenerators(back), shore);
}

// ------------------------------------------------------------------ the texture clipboard

// Two textures of ground 1 (grass, then clover) and rock (11) on the columns from 6 on.
LocationDescription Grounds()
{
    LocationDescription d = loctest::FlatDescription(8, 8, kPath);
    GeneratedTexture clover = d.textures[0], rock = d.textures[0];
    clover.name = "data\\locations\\t\\clover";
    rock.name = "data\\locations\\t\\rock";
    rock.code = 11;
    d.textures.push_back(clover);
    d.textures.push_back(rock);
    GeneratedRect rocky;
    rocky.x0 = 6, rocky.z0 = 0, rocky.x1 = 8, rocky.z1 = 8, rocky.value = 11;
    d.codes.push_back(rocky);
    return d;
}

// The base texture of a cell by the last component of its name.
std::string BaseTexture(Location& l, int column, int row)
{
    const TerrainTexture* e = l.grid.CellAtColumnRow(column, row)->layerEntry[0];
    if (!e) return "none";
    EXPECT_EQ(l.grid.CellAtColumnRow(column, row)->layerTexture[0], e->texture);
    return e->name.substr(e->name.find_last_of('\\') + 1);
}

TEST_F(LocationEditorKeys, CtrlButtonsCopyACellTextureAndPasteItOnTheSameGround)
{
    Start(Grounds());
    ASSERT_EQ(BaseTexture(*loc, 1, 1), "grass");
    ASSERT_EQ(BaseTexture(*loc, 6, 3), "rock");

    // Without ctrl the left button takes the next variant of the ground; with ctrl the right
    // button copies it.
    Frame({MouseAt(CellCentre(1, 1)), KeyDown("lshift")});
    Tap({}, Mouse::kLeft);
    ASSERT_EQ(BaseTexture(*loc, 1, 1), "clover");
    EXPECT_EQ(loc->textureClipboard, nullptr);
    Tap({"lctrl"}, Mouse::kRight);
    ASSERT_NE(loc->textureClipboard, nullptr);
    EXPECT_EQ(loc->textureClipboard, loc->grid.CellAtColumnRow(1, 1)->layerEntry[0]);
    EXPECT_EQ(BaseTexture(*loc, 1, 1), "clover") << "copying leaves the cell";

    // Pasted with ctrl + a click, ctrl + enter, and on every cell a ctrl + left drag reaches.
    Frame({MouseAt(CellCentre(3, 1))});
    Tap({"lctrl"}, Mouse::kLeft);
    Frame({MouseAt(CellCentre(3, 2))});
    Tap({"lctrl", "kenter"});
    Frame({MouseAt(CellCentre(2, 4)), KeyDown("lctrl")});
    Frame({Press(Mouse::kLeft, Mouse::kLeft)});
    Frame({MouseAt(CellCentre(3, 4), Mouse::kLeft)});
    Frame({MouseAt(CellCentre(4, 4), Mouse::kLeft)});
    Frame({Release(Mouse::kLeft, 0), KeyUp("lctrl")});
    const std::vector<std::pair<int, int>> pasted = {{3, 1}, {3, 2}, {2, 4}, {3, 4}, {4, 4}};
    for (auto [column, row] : pasted) EXPECT_EQ(BaseTexture(*loc, column, row), "clover") << column << "," << row;
    EXPECT_EQ(BaseTexture(*loc, 3, 3), "grass") << "not on the drag";

    // Other ground refuses it, either way round.
    Frame({MouseAt(CellCentre(6, 3))});
    Tap({"lctrl"}, Mouse::kLeft);
    EXPECT_EQ(BaseTexture(*loc, 6, 3), "rock");
    Tap({"lctrl", "backspace"});
    EXPECT_EQ(loc->textureClipboard, loc->grid.CellAtColumnRow(6, 3)->layerEntry[0]);
    Frame({MouseAt(CellCentre(0, 0))});
    Tap({"lctrl"}, Mouse::kLeft);
    Frame({KeyUp("lshift")});
    EXPECT_EQ(BaseTexture(*loc, 0, 0), "grass");

    // The pasted textures are stored with the cells.
    Location& back = Reload();
    for (auto [column, row] : pasted) EXPECT_EQ(BaseTexture(back, column, row), "clover") << column << "," << row;
    EXPECT_EQ(BaseTexture(back, 1, 1), "clover");
    EXPECT_EQ(BaseTexture(back, 0, 0), "grass");
    EXPECT_EQ(BaseTexture(back, 6, 3), "rock");
}

// A click or key that goes to a model (deleting, picking up or copying it) leaves the cell
// under the cursor alone: no texture variant, no paste, no copy into the clipboard, no water
// drained and no brush code taken from the terrain.
TEST_F(LocationEditorKeys, ObjectClicksLeaveTheCellBeneathAlone)
{
    Start(Grounds());
    // Every case starts on the grounds as loaded, under water (the whole flat ground flooded).
    std::vector<std::pair<TerrainTexture*, TextureEntry*>> loaded;
    for (const auto& cell : loc->grid.cells) loaded.emplace_back(cell->layerEntry[0], cell->layerTexture[0]);
    auto reset = [this, &loaded] {
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            loc->grid.cells[i]->layerEntry[0] = loaded[i].first;
            loc->grid.cells[i]->layerTexture[0] = loaded[i].second;
        }
        loc->FloodWater(loc->grid.CellAtColumnRow(0, 0)->Index(), 1, true);
    };
    struct Cells {
        std::vector<const TerrainTexture*> textures;
        int wet = 0;
        bool operator==(const Cells&) const = default;
    };
    auto cells = [this] {
        Cells out;
        for (const auto& cell : loc->grid.cells) out.textures.push_back(cell->layerEntry[0]);
        out.wet = WetCells(*loc);
        return out;
    };
    TerrainTexture* clover = nullptr;
    for (const auto& t : loc->textures)
        if (t->name.find("clover") != std::string::npos) clover = t.get();
    ASSERT_NE(clover, nullptr);

    struct Case {
        const char* what;
        bool held; // the model is carried; else it stands under the cursor
        std::vector<const char*> keys;
        std::uint32_t button;
        int objectsAfter;
    };
    const Case cases[] = {
        {"right button deletes the carried model", true, {}, Mouse::kRight, 0},
        {"x + right deletes the carried model", true, {"x"}, Mouse::kRight, 0},
        {"backspace with x deletes the carried model", true, {"x", "backspace"}, 0, 0},
        {"shift + ctrl + left picks the model up", false, {"lshift", "lctrl"}, Mouse::kLeft, 1},
        {"shift + ctrl + right copies the model", false, {"lshift", "lctrl"}, Mouse::kRight, 2},
        {"shift + ctrl + alt + right deletes the model", false, {"lshift", "lctrl", "lalt"}, Mouse::kRight, 0},
    };
    for (const Case& c : cases) {
        reset();
        ASSERT_EQ(WetCells(*loc), 64) << c.what;
        MODEL* box = edittest::AddBoxModel(*loc, VertexPoint(3, 3));
        const Vector3 top = box->boxMax - Vector3(7, 0, 6);
        loc->textureClipboard = clover;
        loc->viewChanged = true;
        if (c.held) {
            loc->editorState.cursor.cursorObject = box;
            Frame({MouseAt(VertexPoint(3, 3))});
        } else {
            Frame({MouseAt(top), KeyDown("lshift")}); // shift first: the cell is selected
        }
        const Cells before = cells();
        for (const char* k : c.keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        if (c.held) {
            ASSERT_GE(loc->editorState.selectedCell, 0) << c.what;
        } else {
            ASSERT_EQ(loc->editorState.cursor.pointedObject, box) << c.what;
        }
        if (c.button) Frame({Press(c.button, c.button)});
        for (const char* k : c.keys) DefaultWindowProc(KeyUp(k));
        if (c.button)
            Frame({Release(c.button, 0)});
        else
            Frame({});
        EXPECT_EQ(static_cast<int>(loc->lists.sceneObjects.size()), c.objectsAfter) << c.what;
        EXPECT_TRUE(cells() == before) << c.what;
        EXPECT_EQ(loc->textureClipboard, clover) << c.what;
        EXPECT_EQ(loc->editorState.brushCode, -1) << c.what;
        // Whatever is carried or left goes before the next case.
        Tap({"backspace"});
        while (!loc->lists.sceneObjects.empty()) loc->DetachSceneObject(loc->lists.sceneObjects.back(), true);
    }
}

// ------------------------------------------------------------------ a camera model's click

TEST_F(LocationEditorKeys, ClickingACameraModelCallsItsFunctionAndNothingElse)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    ASSERT_EQ(Run("function OnCamera(id) clicks = (clicks or 0) + 1; clicked = id end"), 0);
    auto* camera = edittest::AddBoxModel(*loc, VertexPoint(3, 3), new CAMERA_MODEL);
    camera->SetClickEvent("OnCamera");
    const Vector3 at = camera->GetPosition();
    const Vector3 top = camera->boxMax - Vector3(7, 0, 6); // off the top face's diagonal
    loc->viewChanged = true;
    Frame({MouseAt(top)});

    // Whatever ctrl and a button would do to another model (pick up, copy, delete), a camera
    // model only reports the click.
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        std::uint32_t button;
    };
    const Case cases[] = {
        {"ctrl + left", {"lctrl"}, Mouse::kLeft},
        {"ctrl + right", {"lctrl"}, Mouse::kRight},
        {"ctrl + alt + right", {"lctrl", "lalt"}, Mouse::kRight},
    };
    int clicks = 0;
    for (const Case& c : cases) {
        for (const char* k : c.keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        ASSERT_EQ(loc->editorState.cursor.pointedObject, camera) << c.what;
        Frame({Press(c.button, c.button)});
        for (const char* k : c.keys) DefaultWindowProc(KeyUp(k));
        Frame({Release(c.button, 0)});
        EXPECT_EQ(Number("clicks"), ++clicks) << c.what;
        EXPECT_EQ(Number("clicked"), camera->id) << c.what;
        EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr) << c.what;
        ASSERT_EQ(loc->lists.sceneObjects.size(), 1u) << c.what;
        EXPECT_EQ(camera->GetPosition(), at) << c.what;
    }
    // A function the scripts do not define is skipped.
    camera->SetClickEvent("NoSuchFunction");
    Tap({"lctrl"}, Mouse::kLeft);
    EXPECT_EQ(Number("clicks"), clicks);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    EXPECT_EQ(loc->lists.sceneObjects.size(), 1u);
}

// ------------------------------------------------------------------ ctrl + l

TEST_F(LocationEditorKeys, CtrlLPutsTheDefaultGroupOnTheCursor)
{
    Start(loctest::FlatDescription(8, 8, kPath));
    // Without the file nothing is loaded and nothing is lost; the console says why.
    console.Init(64, 4096);
    MODEL* kept = edittest::AddBoxModel(*loc, VertexPoint(1, 1));
    Tap({"lctrl", "l"});
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    ASSERT_EQ(loc->lists.sceneObjects.size(), 1u);
    EXPECT_EQ(loc->lists.sceneObjects[0], kept);
    ASSERT_GT(console.Output().Count(), 0);
    EXPECT_NE(std::string(console.Output().Get(0)).find("data\\groups\\default.gr"), std::string::npos);
    console.Free();

    // The default group: two boxes a cell apart, written by the group writer and taken out of
    // the location again.
    {
        MODEL* a = edittest::AddBoxModel(*loc, VertexPoint(6, 6));
        MODEL* b = edittest::AddBoxModel(*loc, VertexPoint(7, 6));
        a->SetName("anchor");
        auto* group = new ObjectGroup;
        group->AddMany({a, b});
        std::filesystem::create_directories("data/groups");
        ASSERT_TRUE(group->Save(a, "data\\groups\\default.gr", loc));
        group->RemoveFromLocation(loc);
        ASSERT_EQ(loc->lists.sceneObjects.size(), 1u);
    }
    Tap({"lctrl", "l"});
    ASSERT_EQ(loc->lists.sceneObjects.size(), 3u);
    auto* anchor = dynamic_cast<SceneObject*>(loc->editorState.cursor.cursorObject);
    ASSERT_NE(anchor, nullptr);
    EXPECT_STREQ(anchor->Name(), "anchor");
    ASSERT_NE(anchor->group, nullptr);
    EXPECT_EQ(anchor->group->Count(), 2);

    // It follows the cursor and the left button puts it down; what goes on is a copy.
    Frame({MouseAt(VertexPoint(2, 5))});
    EXPECT_TRUE(loc->editorState.highlight);
    Tap({}, Mouse::kLeft);
    EXPECT_NE(loc->editorState.cursor.cursorObject, anchor);
    EXPECT_NEAR(anchor->GetPosition().x, VertexPoint(2, 5).x, 1e-3f);
    EXPECT_NEAR(anchor->GetPosition().z, VertexPoint(2, 5).z, 1e-3f);
    Tap({"backspace"});
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    ASSERT_EQ(loc->lists.sceneObjects.size(), 3u);
    // The other member came along: a cell beside the anchor.
    const SceneObject* other = nullptr;
    for (SceneObject* o : loc->lists.sceneObjects)
        if (o != anchor && o != kept) other = o;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->group, anchor->group);
    EXPECT_NEAR(other->GetPosition().x, VertexPoint(3, 5).x, 1e-3f);
    EXPECT_NEAR(other->GetPosition().z, VertexPoint(3, 5).z, 1e-3f);

    // While something is carried ctrl + l is not read.
    MODEL* carried = edittest::AddBoxModel(*loc, VertexPoint(0, 0));
    loc->editorState.cursor.cursorObject = carried;
    Tap({"lctrl", "l"});
    EXPECT_EQ(loc->editorState.cursor.cursorObject, carried);
    EXPECT_EQ(loc->lists.sceneObjects.size(), 4u);
    Tap({"backspace"});
    EXPECT_EQ(loc->lists.sceneObjects.size(), 3u);

    Location& back = Reload();
    EXPECT_GE(back.lists.sceneObjects.size(), 3u);
}

// ------------------------------------------------------------------ bridges with ctrl

TEST_F(LocationEditorKeys, CtrlPicksUpCopiesAndDeletesABridge)
{
    bridgetest::WriteBridgeDefinition(".");
    Start(loctest::FlatDescription(8, 8, kPath));
    auto marked = [this](const Bridge* b) {
        int n = 0;
        for (const auto& cell : loc->grid.cells)
            if (cell->bridge == b && cell->bridgePartKind > 0) ++n;
        return n;
    };
    auto dropHere = [this](const Vector3& at) {
        Frame({MouseAt(at)});
        EXPECT_TRUE(loc->editorState.highlight);
        Tap({}, Mouse::kLeft);
        Tap({}, Mouse::kRight); // the next one that came onto the cursor goes
        EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    };
    // One bridge, turned a quarter (k) and put down over cell (3, 3): the 1 x 3 deck then runs
    // along x.
    Bridge* b = loc->LoadBridge(bridgetest::kTypePath);
    ASSERT_NE(b, nullptr);
    loc->editorState.cursor.heldBridge = b;
    loc->editorState.cursor.cursorObject = b->deck;
    Frame({MouseAt(CellCentre(3, 3))});
    Tap({"k"});
    ASSERT_EQ(b->orientation, 1);
    dropHere(CellCentre(3, 3));
    ASSERT_EQ(loc->lists.bridges.size(), 1u);
    ASSERT_EQ(marked(b), 3);
    EXPECT_EQ(loc->grid.CellAtColumnRow(2, 3)->bridge, b);
    EXPECT_EQ(loc->grid.CellAtColumnRow(4, 3)->bridge, b);

    // Ctrl + left picks it up: unmarked and carried; put down again two rows further.
    CtrlClick(b->deck->GetPosition() + Vector3(7, 0, 6), b->deck, Mouse::kLeft);
    EXPECT_EQ(loc->editorState.cursor.heldBridge, b);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, b->deck);
    EXPECT_EQ(marked(b), 0);
    EXPECT_EQ(loc->FindBridgeNode(b), nullptr);
    dropHere(CellCentre(3, 5));
    ASSERT_EQ(loc->lists.bridges.size(), 1u);
    EXPECT_EQ(marked(b), 3);
    EXPECT_EQ(loc->grid.CellAtColumnRow(3, 5)->bridge, b);
    EXPECT_EQ(loc->grid.CellAtColumnRow(3, 3)->bridge, nullptr);

    // Ctrl + right copies it: a new bridge of the type and turn, carried from where the first
    // stands, which stays marked.
    const Vector3 onMoved = b->deck->GetPosition() + Vector3(7, 0, 6);
    CtrlClick(onMoved, b->deck, Mouse::kRight);
    ASSERT_EQ(loc->lists.bridges.size(), 2u);
    Bridge* copy = loc->editorState.cursor.heldBridge;
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, b);
    EXPECT_EQ(copy->type, b->type);
    EXPECT_EQ(copy->orientation, 1);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, copy->deck);
    EXPECT_EQ(marked(b), 3);
    EXPECT_FALSE(loc->editorState.highlight) << "not over the first";
    dropHere(CellCentre(3, 1));
    ASSERT_EQ(loc->lists.bridges.size(), 2u);
    EXPECT_EQ(marked(copy), 3);
    EXPECT_EQ(loc->grid.CellAtColumnRow(4, 1)->bridge, copy);
    // A copy thrown away at once takes nothing of the bridge it was copied from.
    const std::size_t parts = loc->lists.sceneObjects.size();
    CtrlClick(onMoved, b->deck, Mouse::kRight);
    ASSERT_EQ(loc->lists.bridges.size(), 3u);
    Tap({"backspace"});
    EXPECT_EQ(loc->lists.bridges.size(), 2u);
    EXPECT_EQ(loc->lists.sceneObjects.size(), parts);
    EXPECT_EQ(marked(b), 3);
    EXPECT_NE(loc->FindBridgeNode(b), nullptr);

    // Ctrl + alt + right deletes the first, parts and marks.
    const std::size_t objects = loc->lists.sceneObjects.size();
    CtrlClick(onMoved, b->deck, Mouse::kRight, true);
    ASSERT_EQ(loc->lists.bridges.size(), 1u);
    EXPECT_EQ(loc->lists.bridges.front().get(), copy);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    EXPECT_EQ(loc->editorState.cursor.heldBridge, nullptr);
    EXPECT_LT(loc->lists.sceneObjects.size(), objects);
    EXPECT_EQ(loc->grid.CellAtColumnRow(3, 5)->bridge, nullptr);

    // What is left is stored: one bridge, turned, over the same cells.
    Location& back = Reload();
    ASSERT_EQ(back.lists.bridges.size(), 1u);
    const Bridge& kept = *back.lists.bridges.front();
    EXPECT_EQ(kept.orientation, 1);
    for (int column = 2; column <= 4; ++column)
        EXPECT_EQ(back.grid.CellAtColumnRow(column, 1)->bridge, &kept) << column;
    EXPECT_EQ(back.grid.CellAtColumnRow(3, 5)->bridge, nullptr);
}

} // namespace
