// The location editor driven by injected input on a generated location seen through the real
// render device: the terrain pick and its lock, vertex and brush editing, the brush and view
// keys, placing and copying models, autosave, and the editor's quiet frames (editor off, a GUI
// window taking the keyboard, a walking path being edited).
#include <gtest/gtest.h>

#include <bitset>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LocationEditorTestUtil.h"
#include "core/engine/Console.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/HostTestUtil.h"
#include "core/script/ScriptArgs.h"
#include "core/script/ScriptHost.h"
#include "location/GameObjectFacts.h"
#include "location/LocationEditor.h"
#include "location/WalkingPath.h"
#include "scene/ActorsPort.h"
#include "scene/MdlMesh.h"
#include "scene/Model.h"
#include "scene/ObjectGroup.h"

namespace {

using edittest::KeyDown;
using edittest::KeyUp;

class LocationEditor : public ::testing::Test, public edittest::EditorDevice {
protected:
    void SetUp() override { Start(loctest::FlatDescription(6, 6)); }
    void TearDown() override { Stop(); }

    // The vertex (column, row) of the 6 x 6 grid: x = 50 (column - 3), z = 50 (row - 3).
    static Vector3 VertexPoint(int column, int row) { return Vector3(50.0f * (column - 3), 0.0f, 50.0f * (row - 3)); }
    int VertexIndex(int column, int row) const { return row * (loc->grid.Width() + 1) + column; }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
};

TEST_F(LocationEditor, ShiftSelectsTheVertexUnderTheCursorAndShiftAltKeepsIt)
{
    // Without shift nothing is selected.
    Frame({MouseAt(VertexPoint(2, 4) + Vector3(3, 0, 3))});
    EXPECT_EQ(loc->editorState.selectedVertex, -1);
    EXPECT_EQ(loc->editorState.selectedCell, -1);

    Frame({KeyDown("lshift")});
    EXPECT_EQ(loc->editorState.selectedVertex, VertexIndex(2, 4));
    EXPECT_EQ(loc->editorState.lockedVertex, VertexIndex(2, 4));
    EXPECT_GE(loc->editorState.selectedCell, 0);

    // Shift + alt: the mouse moves, the selection stays.
    Frame({KeyDown("lalt"), MouseAt(VertexPoint(5, 1))});
    EXPECT_EQ(loc->editorState.selectedVertex, VertexIndex(2, 4));
    Frame({KeyUp("lalt")});
    EXPECT_EQ(loc->editorState.selectedVertex, VertexIndex(5, 1));
    Frame({KeyUp("lshift")});
    EXPECT_EQ(loc->editorState.selectedVertex, -1);
}

// Keys that step the brush and the views, one frame each (modifiers pressed with the key and let
// go after it).
TEST_F(LocationEditor, BrushAndViewKeysStepTheirSettings)
{
    struct Case {
        const char* what;
        std::vector<const char*> keys; // the last is the key, the others are held with it
        std::function<void(Location&)> before;
        std::function<int(Location&)> value;
        int want;
    };
    auto radius = [](Location& l) { return l.editorState.brushSize; };
    auto debug = [](Location& l) { return l.debugBits; };
    auto display = [](Location& l) { return static_cast<int>(l.editorState.editorDisplayBits); };
    const std::vector<Case> cases = {
        {"r from 5", {"r"}, [](Location& l) { l.editorState.brushSize = 5; }, radius, 0},
        {"r from 2", {"r"}, [](Location& l) { l.editorState.brushSize = 2; }, radius, 3},
        {"alt r from 0", {"lalt", "r"}, [](Location& l) { l.editorState.brushSize = 0; }, radius, 5},
        {"alt r from 3", {"lalt", "r"}, [](Location& l) { l.editorState.brushSize = 3; }, radius, 2},
        {"t from 2",
         {"t"},
         [](Location& l) { l.editorState.brushSmooth = 2; },
         [](Location& l) { return l.editorState.brushSmooth; },
         1},
        {"t from 7",
         {"t"},
         [](Location& l) { l.editorState.brushSmooth = 7; },
         [](Location& l) { return l.editorState.brushSmooth; },
         2},
        {"y from 4",
         {"y"},
         [](Location& l) { l.editorState.brushShape = 4; },
         [](Location& l) { return l.editorState.brushShape; },
         8},
        {"y from 3",
         {"y"},
         [](Location& l) { l.editorState.brushShape = 3; },
         [](Location& l) { return l.editorState.brushShape; },
         1},
        {"f from 1", {"f"}, [](Location& l) { l.debugBits = 1; }, debug, 2},
        {"f from 4", {"f"}, [](Location& l) { l.debugBits = 4; }, debug, 0},
        {"ctrl f from 1", {"lctrl", "f"}, [](Location& l) { l.debugBits = 1; }, debug, 5},
        {"ctrl f from 5", {"lctrl", "f"}, [](Location& l) { l.debugBits = 5; }, debug, 9},
        {"ctrl f from 14", {"lctrl", "f"}, [](Location& l) { l.debugBits = 14; }, debug, 2},
        {"ctrl s from 1", {"lctrl", "s"}, [](Location& l) { l.editorState.editorDisplayBits = 1; }, display, 3},
        {"ctrl s from 3", {"lctrl", "s"}, [](Location& l) { l.editorState.editorDisplayBits = 3; }, display, 2},
        {"ctrl s from 2", {"lctrl", "s"}, [](Location& l) { l.editorState.editorDisplayBits = 2; }, display, 1},
        {"ctrl tab",
         {"lctrl", "tab"},
         [](Location& l) { l.editorState.showWalkArea = false; },
         [](Location& l) { return static_cast<int>(l.editorState.showWalkArea); },
         1},
    };
    for (const Case& c : cases) {
        c.before(*loc);
        for (const char* k : c.keys) DefaultWindowProc(KeyDown(k));
        Frame({});
        for (const char* k : c.keys) DefaultWindowProc(KeyUp(k));
        Frame({});
        EXPECT_EQ(c.value(*loc), c.want) << c.what;
    }
}

TEST_F(LocationEditor, QuietFramesClearTheReferencesAndChangeNothingElse)
{
    struct Gui : GuiPort {
        bool GuiTakesKeyboard() override { return true; }
    } gui;
    WalkingPath path;
    struct Quiet {
        const char* what;
        std::function<void()> on, off;
    };
    const std::vector<Quiet> quiet = {
        {"editor off", [] { editorEnabled = false; }, [] { editorEnabled = true; }},
        {"GUI has the keys", [&gui] { ports::SetGuiPort(&gui); }, [] { ports::SetGuiPort(nullptr); }},
        {"walking path", [&path] { SetEditedWalkingPath(&path); }, [] {}},
    };
    auto* stale = new SceneObject;
    loc->AddSceneObject(stale);
    for (const Quiet& q : quiet) {
        loc->editorState.brushSize = 2;
        loc->editorState.selectedVertex = 7;
        loc->editorState.lockedCell = 3;
        loc->editorState.cursor.pointedObject = stale;
        q.on();
        Frame({KeyDown("lshift"), KeyDown("r"), MouseAt(VertexPoint(1, 1))});
        Frame({KeyUp("lshift"), KeyUp("r")});
        EXPECT_EQ(loc->editorState.brushSize, 2) << q.what;
        EXPECT_EQ(loc->editorState.selectedVertex, -1) << q.what;
        EXPECT_EQ(loc->editorState.lockedCell, -1) << q.what;
        EXPECT_EQ(loc->editorState.cursor.pointedObject, nullptr) << q.what;
        q.off();
    }
    // Enter ends the walking-path mode; the editor works again from the next frame.
    Frame({KeyDown("kenter")});
    EXPECT_EQ(EditedWalkingPath(), nullptr);
    Frame({KeyUp("kenter"), KeyDown("r")});
    EXPECT_EQ(loc->editorState.brushSize, 3);
    Frame({KeyUp("r")});
}

TEST_F(LocationEditor, ShiftWRaisesTheBrushAndShiftDFlattensToZero)
{
    loc->editorState.brushSize = 1;
    loc->editorState.brushShape = 2;
    const int centre = VertexIndex(3, 3), side = VertexIndex(4, 3), far = VertexIndex(5, 3);
    // The cursor straight over the vertex: the peak it becomes stays under the cursor.
    Frame({MouseAt(VertexPoint(3, 3)), KeyDown("lshift"), KeyDown("w")});
    for (int i = 0; i < 9; ++i) Frame({});
    Frame({KeyUp("w")});
    // Ten frames of 0.05 s at 40 units a second: 20 units at the centre, less beside it.
    EXPECT_NEAR(loc->grid.Vertex(centre)->basePosition.y, 20.0f, 1e-3f);
    EXPECT_GT(loc->grid.Vertex(side)->basePosition.y, 0.0f);
    EXPECT_LT(loc->grid.Vertex(side)->basePosition.y, 20.0f);
    EXPECT_EQ(loc->grid.Vertex(far)->basePosition.y, 0.0f);
    EXPECT_NEAR(loc->grid.Vertex(centre)->position.y, 20.0f, 1e-3f);

    // The selected vertex's height is the flatten target without ctrl; d flattens towards 0.
    EXPECT_NEAR(loc->editorState.brushFlattenHeight, 20.0f, 1e-3f);
    Frame({KeyDown("d")});
    EXPECT_EQ(loc->editorState.brushFlattenHeight, 0.0f);
    EXPECT_LT(loc->grid.Vertex(centre)->basePosition.y, 20.0f);
    Frame({KeyUp("d"), KeyUp("lshift")});
}

TEST_F(LocationEditor, DigitsChooseTheBrushCodeAndShiftHRaisesTheLevel)
{
    loc->editorState.brushSize = 0;
    const int v = VertexIndex(2, 2);
    Frame({MouseAt(VertexPoint(2, 2)), KeyDown("lshift")});
    // h held + 3 over the vertex selected last frame: brush code 3 of page 0.
    Frame({KeyDown("h"), KeyDown("3")});
    EXPECT_EQ(loc->editorState.brushCode, 3);
    Frame({KeyUp("3"), KeyUp("h")});
    const int level = loc->grid.Vertex(v)->level;
    Frame({KeyDown("h")});
    EXPECT_EQ(loc->grid.Vertex(v)->level, level + 1);
    Frame({KeyUp("h"), KeyDown("j")});
    EXPECT_EQ(loc->grid.Vertex(v)->level, level);
    Frame({KeyUp("j"), KeyUp("lshift")});

    // Ctrl without alt drops the code; ctrl + alt + digit over nothing turns the page and keeps
    // the code's last digit (0 stands for the tenth).
    struct Page {
        int page, code, digit;
        int wantPage, wantCode;
    };
    for (const Page& p : {Page{20, 37, 5, 40, 47}, Page{20, 30, 5, 40, 50}, Page{0, -1, 1, 0, -1}}) {
        loc->editorState.brushPage = p.page;
        loc->editorState.brushCode = p.code;
        const std::string digit = std::to_string(p.digit);
        Frame({MouseAt(Vector3(1000, 0, 1000)), KeyDown("lctrl"), KeyDown("lalt"), KeyDown(digit.c_str())});
        EXPECT_EQ(loc->editorState.brushPage, p.wantPage) << p.code;
        EXPECT_EQ(loc->editorState.brushCode, p.wantCode) << p.code;
        Frame({KeyUp(digit.c_str()), KeyUp("lalt")});
        EXPECT_EQ(loc->editorState.brushCode, -1); // ctrl alone
        Frame({KeyUp("lctrl")});
    }
}

TEST_F(LocationEditor, AutosaveWritesTheNamedFileEveryPeriodOfEditorTime)
{
    const std::int32_t saved = editorAutosaveInterval;
    editorAutosaveInterval = 300;
    struct Case {
        const char* name;
        const char* file;
    };
    for (const Case& c : {Case{"meadow", "meadow_autosave"}, Case{"..\\..\\evil", ".._.._evil_autosave"}}) {
        loc->name = c.name;
        loc->editorState.autosaveInterval = 0.04f;
        editorEnabled = false;
        Frame({});
        EXPECT_FLOAT_EQ(loc->editorState.autosaveInterval, 0.04f) << "no countdown with the editor off";
        editorEnabled = true;
        Frame({});
        EXPECT_FLOAT_EQ(loc->editorState.autosaveInterval, 300.0f);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/locations/autosave" / (std::string(c.file) + ".trn")))
            << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil_autosave.trn"));
    loc->name.reset();
    loc->fileName.reset();
    EXPECT_EQ(loc->AutosavePath(), "data\\locations\\autosave\\autosave.trn");
    // No "-autosave" option: the interval never counts.
    editorAutosaveInterval = -1;
    loc->editorState.autosaveInterval = -1.0f;
    Frame({});
    EXPECT_EQ(loc->editorState.autosaveInterval, -1.0f);
    editorAutosaveInterval = saved;
}

// Which keys of a frame are the editor's, so that the game's shortcut keys leave them alone.
TEST(EditorKeys, AKeyTheEditorAnswersToIsItsOwn)
{
    auto code = [](const char* name) { return static_cast<std::size_t>(Keyboard::KeyCode(name)); };
    struct Case {
        const char* what;
        EditorKeyContext context;
        const char* key;
        bool editors;
    };
    EditorKeyContext plain, shift, ctrl, list, path, carrying, codeKey;
    shift.shift = true;
    ctrl.ctrl = true;
    list.modelListOpen = true;
    path.walkingPathEdited = true;
    carrying.carrying = true;
    codeKey.brushCodeKeyHeld = true;
    const Case cases[] = {
        {"f9 rebuilds the walk area", plain, "f9", true},
        {"n opens the model list", plain, "n", true},
        {"h alone opens the game's hi-tech bar", plain, "h", false},
        {"i alone opens the game's inventory", plain, "i", false},
        {"esc alone opens the game's menu", plain, "esc", false},
        {"f5 is the game's quick save", plain, "f5", false},
        {"shift + h raises a level", shift, "h", true},
        {"shift + q lowers the ground", shift, "q", true},
        {"shift + a digit paints", shift, "3", true},
        {"shift + esc stays the game's", shift, "esc", false},
        {"ctrl + p asks for properties", ctrl, "p", true},
        {"ctrl + i is no editor key", ctrl, "i", false},
        {"the open model list takes esc", list, "esc", true},
        {"the open model list takes i", list, "i", true},
        {"enter ends a walking path", path, "enter", true},
        {"f9 rests while a path is edited", path, "f9", false},
        {"k turns what is carried", carrying, "k", true},
        {"k alone is the game's med kit", plain, "k", false},
        {"h held scales what is carried along z", carrying, "h", true},
        {"enter drops what is carried", carrying, "enter", true},
        {"a digit with g held chooses a brush code", codeKey, "1", true},
        {"a digit alone is the game's", plain, "1", false},
    };
    for (const Case& c : cases) {
        std::bitset<256> pressed;
        pressed.set(code(c.key));
        pressed.set(code("m")); // never the editor's: it must not be taken along
        const std::bitset<256> mine = EditorKeysOf(c.context, pressed);
        EXPECT_EQ(mine.test(code(c.key)), c.editors) << c.what;
        EXPECT_EQ(mine.test(code("m")), c.context.modelListOpen) << c.what;
    }
}

// Every edit tells the console what it did, or why it did nothing, and leaves the walk area
// behind until it is built again; saving builds it first.
TEST_F(LocationEditor, EditsAreToldAndTheSaveBuildsTheWalkAreaAgain)
{
    console.Init(256, 16384);
    loc->editorState.brushSize = 0;
    const int v = VertexIndex(3, 3);
    auto newest = [] { return std::string(console.Output().Get(0) ? console.Output().Get(0) : ""); };
    struct Case {
        const char* what;
        std::vector<std::vector<platform::Event>> frames;
        const char* told;
        bool edit;
    };
    const Case cases[] = {
        {"a ramp without a brush code and no ramp there", {{KeyDown("b")}, {KeyUp("b")}}, "No ramp at vertex", false},
        {"a level key without a brush code", {{KeyDown("h")}, {KeyUp("h")}}, "no brush code", false},
        {"a ramp with a brush code on flat ground",
         {{KeyDown("g")}, {KeyDown("1")}, {KeyUp("1"), KeyUp("g")}, {KeyDown("b")}, {KeyUp("b")}},
         "no level step beside the vertex",
         false},
        {"a level raised with the brush code", {{KeyDown("h")}, {KeyUp("h")}}, "Level raised by 1", true},
        {"the ground raised while shift + w is held",
         {{KeyDown("lctrl")}, {KeyUp("lctrl")}, {KeyDown("w")}, {}, {}, {KeyUp("w")}},
         "Ground raised under the brush",
         true},
        {"a terrain code painted", {{KeyDown("2")}, {KeyUp("2")}}, "Terrain code 2 painted", true},
    };
    Frame({MouseAt(VertexPoint(3, 3)), KeyDown("lshift")});
    for (const Case& c : cases) {
        loc->editorState.walkAreaStale = false;
        for (const auto& events : c.frames) Frame(events);
        EXPECT_NE(newest().find(c.told), std::string::npos) << c.what << ": " << newest();
        EXPECT_EQ(loc->editorState.walkAreaStale, c.edit) << c.what;
    }
    Frame({KeyUp("lshift")});
    EXPECT_GT(loc->grid.Vertex(v)->level, 0);

    // The save brings the walk area up to date before writing it, and says so.
    ASSERT_TRUE(loc->editorState.walkAreaStale);
    ASSERT_TRUE(loc->Save("data\\locations\\edited\\edited.trn", false, 16, 12));
    EXPECT_FALSE(loc->editorState.walkAreaStale);
    bool told = false;
    for (int i = 0; i < console.Output().Count(); ++i)
        told = told || std::string(console.Output().Get(i)).find("Walk area rebuilt") != std::string::npos;
    EXPECT_TRUE(told);
    console.Free();
}

TEST_F(LocationEditor, ModelListLoadsAModelOntoTheCursorAndDropsCopies)
{
    std::filesystem::create_directories("data/models/props");
    testutil::WriteFile("data/models/props/Crate.mdl",
                        WriteMdl2({MakeBoxSubMesh("box", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
    testutil::WriteFile("data/models/props/readme.txt", "not a model");
    const auto cwdBefore = std::filesystem::current_path();

    Frame({KeyDown("n")});
    Frame({KeyUp("n")});
    ASSERT_TRUE(loc->editorState.modelList.IsOpen());
    ASSERT_EQ(loc->editorState.modelList.Files().size(), 1u);
    EXPECT_EQ(loc->editorState.modelList.Files()[0], "data\\models\\props\\Crate.mdl");
    // While the list is open the editor's other keys do nothing.
    loc->editorState.brushSize = 1;
    Frame({KeyDown("r")});
    Frame({KeyUp("r")});
    EXPECT_EQ(loc->editorState.brushSize, 1);
    Frame({KeyDown("kenter")});
    Frame({KeyUp("kenter")});
    EXPECT_FALSE(loc->editorState.modelList.IsOpen());
    EXPECT_EQ(std::filesystem::current_path(), cwdBefore);
    auto* model = dynamic_cast<MODEL*>(loc->editorState.cursor.cursorObject);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetScale(), Vector3(12, 12, 12));
    EXPECT_EQ(loc->lists.sceneObjects.size(), 1u);

    // It follows the cursor from node to node and the left button drops it; a copy goes on.
    Frame({MouseAt(VertexPoint(4, 4))});
    EXPECT_TRUE(loc->editorState.highlight);
    EXPECT_NEAR(model->GetPosition().x, VertexPoint(4, 4).x, 1e-3f);
    EXPECT_NEAR(model->GetPosition().z, VertexPoint(4, 4).z, 1e-3f);
    Frame({Press(Mouse::kLeft, Mouse::kLeft)});
    EXPECT_EQ(loc->lists.sceneObjects.size(), 2u);
    EXPECT_NE(loc->editorState.cursor.cursorObject, model);
    // Held on the same node the copy cannot go where the first stands.
    Frame({});
    EXPECT_FALSE(loc->editorState.highlight);
    EXPECT_EQ(loc->lists.sceneObjects.size(), 2u);
    Frame({Release(Mouse::kLeft, 0)});
    // The right button deletes what the cursor carries; the dropped model stays.
    Frame({Press(Mouse::kRight, Mouse::kRight)});
    Frame({Release(Mouse::kRight, 0)});
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
    ASSERT_EQ(loc->lists.sceneObjects.size(), 1u);
    EXPECT_EQ(loc->lists.sceneObjects[0], model);

    // Ctrl + right copies the model under the cursor onto it; ctrl + alt + right deletes.
    Frame({KeyDown("lctrl"), MouseAt(VertexPoint(4, 4) + Vector3(0, 10, 0))});
    EXPECT_EQ(loc->editorState.cursor.pointedObject, model);
    Frame({Press(Mouse::kRight, Mouse::kRight)});
    Frame({Release(Mouse::kRight, 0), KeyUp("lctrl")});
    EXPECT_EQ(loc->lists.sceneObjects.size(), 2u);
    ASSERT_NE(loc->editorState.cursor.cursorObject, nullptr);
    Frame({KeyDown("backspace")});
    Frame({KeyUp("backspace")});
    EXPECT_EQ(loc->lists.sceneObjects.size(), 1u);
    Frame({KeyDown("lctrl"), KeyDown("lalt"), Press(Mouse::kRight, Mouse::kRight)});
    Frame({Release(Mouse::kRight, 0), KeyUp("lalt"), KeyUp("lctrl")});
    EXPECT_EQ(loc->lists.sceneObjects.size(), 0u);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);

    // Esc closes the list without loading anything.
    Frame({KeyDown("n")});
    Frame({KeyUp("n"), KeyDown("esc")});
    Frame({KeyUp("esc")});
    EXPECT_FALSE(loc->editorState.modelList.IsOpen());
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
}

TEST_F(LocationEditor, RenderShowsTheBoxSelectionAndTheBrushMarkers)
{
    auto draw = [this] {
        loc->viewChanged = true;
        loc->UpdateVisibility();
        loc->RebuildObjectLists();
        renderDevice->BeginScene();
        renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
        loc->Render();
        renderDevice->EndScene();
        return ReadBack();
    };
    auto red = [](std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 255u); };
    auto blue = [](std::uint32_t rgb) { return static_cast<int>(rgb & 255u); };
    const Vector3 inside = Screen(Vector3(-60, 0, -60)), outside = Screen(Vector3(60, 0, 60));
    const int ix = static_cast<int>(inside.x), iy = static_cast<int>(inside.y);
    const int ox = static_cast<int>(outside.x), oy = static_cast<int>(outside.y);

    std::vector<std::uint32_t> img = draw();
    const std::uint32_t plain = Pixel(img, ix, iy);
    EXPECT_NEAR(red(plain), red(Pixel(img, ox, oy)), 3) << "the same ground everywhere";

    // A box over the lower left quarter: whitened inside, not outside.
    loc->editorState.boxSelection.Begin(Vector3(-120, 0, -120));
    loc->editorState.boxSelection.Drag(Vector3(-10, 0, -10));
    img = draw();
    EXPECT_GT(red(Pixel(img, ix, iy)), red(plain) + 20);
    EXPECT_NEAR(red(Pixel(img, ox, oy)), red(plain), 3);
    // A drag under the threshold draws nothing.
    loc->editorState.boxSelection.Begin(Vector3(-60, 0, -60));
    loc->editorState.boxSelection.Drag(Vector3(-59, 0, -59));
    img = draw();
    EXPECT_NEAR(red(Pixel(img, ix, iy)), red(plain), 3);
    loc->editorState.boxSelection.Clear();

    // The selected vertex carries a yellow marker (lines through it): red up, blue down.
    auto yellowNear = [&](const std::vector<std::uint32_t>& picture, const Vector3& at) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const std::uint32_t p = Pixel(picture, static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy);
                if (red(p) > 200 && blue(p) < 80) return true;
            }
        return false;
    };
    const Vector3 v = Screen(VertexPoint(4, 4));
    EXPECT_FALSE(yellowNear(img, v));
    loc->editorState.selectedVertex = VertexIndex(4, 4);
    img = draw();
    EXPECT_TRUE(yellowNear(img, v));
}

// ------------------------------------------------------------------ scripts and game objects

// A registry of one game object standing at (100, 0, -50), and the game objects, actors and
// game flow as the editor calls them, recording what they were asked.
class OneObject : public LocationObjects {
public:
    void CollectObjects3D(std::vector<Object3DView>& out) override
    {
        Object3DView v;
        v.object = &object;
        v.position = Vector3(100, 0, -50);
        v.inView = true;
        v.pick.centre = v.position;
        v.pick.height = 40.0f;
        v.pick.radius = 15.0f;
        out.push_back(v);
    }
    WorldObject* Find(std::int32_t id, std::uint32_t) override { return id == object.id ? &object : nullptr; }
    std::uint32_t TypeFlagsOf(WorldObject*) override { return kTypeObject3D | kTypeActor; }

    WorldObject object;
};

class Services : public ObjectsPort, public ActorsPort, public GameFlowPort {
public:
    LocationObjects* NewLocationObjects(Location&) override
    {
        auto* objects = new OneObject();
        objects->object.familyBits = WorldObject::kFamilyObject;
        objects->object.id = 77;
        last = objects;
        return objects;
    }
    float GetScale(WorldObject&) override { return scale; }
    void SetScale(WorldObject&, float s) override { scale = s; }
    const char* TypeName(WorldObject&) override { return "Actor"; }
    void SetAlternateGait(WorldObject&, bool on) override { gait = on; }
    void RecheckQuests(int) override { ++rechecks; }
    void MarkForRemoval(WorldObject& o) override { removed = &o; }
    void Delete(WorldObject& o) override { deleted = &o; }

    float scale = 1.0f;
    bool gait = true;
    int rechecks = 0;
    WorldObject* removed = nullptr;
    WorldObject* deleted = nullptr;
    OneObject* last = nullptr;
};

class LocationEditorScripts : public scripttest::ScriptFixture, public edittest::EditorDevice {
protected:
    void SetUp() override
    {
        scripttest::ScriptFixture::SetUp();
        ports::SetObjectsPort(&services);
        ports::SetActorsPort(&services);
        ports::SetGameFlowPort(&services);
        Start(loctest::FlatDescription(6, 6));
    }
    void TearDown() override
    {
        Stop();
        ports::SetGameFlowPort(nullptr);
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        scripttest::ScriptFixture::TearDown();
    }
    Services services;
};

TEST_F(LocationEditorScripts, CtrlOverAGroupedModelCallsTheGroupAndPropertyFunctions)
{
    ASSERT_EQ(Run("function C_SaveGroup(name, id) saved = name .. ':' .. id end\n"
                  "function MouseText(t) shown = t end\n"
                  "function C_ObjProperties(id, name) props = id end"),
              0);
    MODEL* a = edittest::AddBoxModel(*loc, Vector3(-50, 0, 50));
    MODEL* b = edittest::AddBoxModel(*loc, Vector3(50, 0, 50));
    auto* group = new ObjectGroup;
    group->AddMany({a, b});
    const Vector3 top = a->boxMax - Vector3(7, 0, 6); // off the top face's diagonal
    loc->viewChanged = true;
    Frame({}); // the visibility pass sees the new models

    Frame({KeyDown("lctrl"), MouseAt(top)});
    EXPECT_EQ(loc->editorState.cursor.pointedObject, a);
    EXPECT_EQ(loc->editorState.cursor.selectedGameObject, a);
    EXPECT_EQ(b->GetSelectionState(), 2) << "in the selected object's group";
    Frame({KeyDown("s")});
    EXPECT_EQ(String("saved"), "default:" + std::to_string(a->id));
    Frame({KeyUp("s"), KeyDown("p")});
    EXPECT_EQ(Number("props"), a->id);
    Frame({KeyUp("p"), KeyDown("lshift")});
    EXPECT_EQ(String("shown"), a->GetCreateArgument());
    Frame({KeyUp("lshift")});

    // g leaves the group; ctrl + alt + g over the other dissolves what is left.
    Frame({KeyDown("g")});
    EXPECT_EQ(a->group, nullptr);
    EXPECT_EQ(b->group, group);
    Frame({KeyUp("g"), KeyUp("lctrl")});
}

TEST_F(LocationEditorScripts, GameObjectsFollowedShrunkAndAskedForTheirProperties)
{
    ASSERT_EQ(Run("function ObjectProperties(kind, id) asked = kind .. ':' .. id end"), 0);
    WorldObject& actor = services.last->object;
    const Vector3 onIt(100, 20, -50);

    // Ctrl over the object points at it; backapostrophe makes the camera follow, then stop. A
    // followed actor takes the ctrl state the game's mouse control saw last.
    loc->editorState.lastCtrlState = true;
    Frame({KeyDown("lctrl"), MouseAt(onIt)});
    EXPECT_EQ(loc->editorState.cursor.pointedGameObject, &actor);
    Frame({KeyDown("backapostrophe")});
    EXPECT_EQ(loc->camera.targetId, 77);
    EXPECT_TRUE(services.gait);
    Frame({KeyUp("backapostrophe")});
    Frame({KeyDown("backapostrophe")});
    EXPECT_EQ(loc->camera.targetId, -1);
    EXPECT_FALSE(services.gait);
    EXPECT_EQ(services.rechecks, 2);
    Frame({KeyUp("backapostrophe"), KeyDown("p")});
    EXPECT_EQ(String("asked"), "Actor:77");
    Frame({KeyUp("p")});
    // Ctrl + alt + right marks it for removal.
    Frame({KeyDown("lalt"), Press(Mouse::kRight, Mouse::kRight)});
    Frame({KeyUp("lalt"), Release(Mouse::kRight, 0)});
    EXPECT_EQ(services.removed, &actor);

    // Left click picks it up; semicolon shrinks it, never below 0.1.
    Frame({Press(Mouse::kLeft, Mouse::kLeft)});
    Frame({Release(Mouse::kLeft, 0), KeyUp("lctrl")});
    ASSERT_EQ(loc->editorState.cursor.cursorObject, &actor);
    struct Shrink {
        float from, dt, want;
    };
    for (const Shrink& c : {Shrink{0.1f, 0.05f, 0.1f}, Shrink{0.05f, 0.05f, 0.05f}, Shrink{0.12f, 0.2f, 0.1f},
                            Shrink{1.0f, 0.05f, 0.97f}}) {
        services.scale = c.from;
        actFrameTime = c.dt;
        Frame({KeyDown("semicolon")});
        Frame({KeyUp("semicolon")});
        EXPECT_NEAR(services.scale, c.want, 1e-5f) << c.from;
    }
    actFrameTime = 0.05;
    EXPECT_TRUE(loc->editorState.highlight);
    // The right button deletes what the cursor carries.
    Frame({Press(Mouse::kRight, Mouse::kRight)});
    Frame({Release(Mouse::kRight, 0)});
    EXPECT_EQ(services.deleted, &actor);
    EXPECT_EQ(loc->editorState.cursor.cursorObject, nullptr);
}

// The scripts' RemoveModel as the location carries it out, for the callbacks below.
Location* modelsOf = nullptr;
int RemoveModelNow(lua_State* L)
{
    const ScriptArgs args(L, "RemoveModel");
    if (modelsOf) modelsOf->RemoveSceneObject(args.Int(1), true);
    return 0;
}

TEST_F(LocationEditorScripts, ACallbackThatRemovesTheModelItWasCalledForEndsTheStepWithoutIt)
{
    // Ctrl over a grouped model, then the key whose callback gets the model: the callback removes
    // it. The model leaves the location at once (its group with it); the editor's step does
    // nothing more with it, and the next frames run without it.
    RegisterScriptFunction(L, "RemoveModel", RemoveModelNow);
    modelsOf = loc;
    struct Case {
        const char* callback;
        const char* key;
    };
    // clang-format off
    const Case cases[] = {
        {"function C_SaveGroup(name, id) asked = id RemoveModel(id) end", "s"},
        {"function C_ObjProperties(id, name) asked = id RemoveModel(id) end", "p"},
        {"function MouseText(text) asked = 1 RemoveModel(pointed) end", "lshift"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        ASSERT_EQ(
            Run(std::string("asked = nil C_SaveGroup = nil C_ObjProperties = nil MouseText = nil\n") + c.callback), 0);
        MODEL* a = edittest::AddBoxModel(*loc, Vector3(-50, 0, 50));
        MODEL* b = edittest::AddBoxModel(*loc, Vector3(50, 0, 50));
        auto* group = new ObjectGroup;
        group->AddMany({a, b});
        const std::int32_t id = a->id;
        ASSERT_EQ(Run("pointed = " + std::to_string(id)), 0);
        loc->viewChanged = true;
        Frame({});
        Frame({KeyDown("lctrl"), MouseAt(a->boxMax - Vector3(7, 0, 6))});
        ASSERT_EQ(loc->editorState.cursor.pointedObject, a);
        Frame({KeyDown(c.key)});
        EXPECT_FALSE(IsNil("asked"));
        EXPECT_EQ(loc->FindSceneObject(id), nullptr);
        EXPECT_EQ(b->group, nullptr) << "the group went with the model";
        EXPECT_NE(loc->editorState.cursor.pointedObject, static_cast<SceneObject*>(a));
        Frame({KeyUp(c.key)});
        Frame({KeyUp("lctrl")});
        loc->RemoveSceneObject(b->id, true);
    }
    modelsOf = nullptr;
}

} // namespace
