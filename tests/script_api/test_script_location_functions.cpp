// The location script functions: without a location they return nothing; with one they read and
// change its names, fog, colours, brush, switches, objects and texture groups with the documented
// limits; bad arguments are argument errors that change nothing.
#include "ScriptApiTestUtil.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/engine/EffectsPort.h"
#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Area.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/FxPoint.h"
#include "scene/LightPoint.h"
#include "scene/MdlMesh.h"
#include "scene/MouseAction.h"
#include "scene/SoundPoint.h"
#include "scene/Teleport.h"
#include "tools/location/LocationGenerator.h"

namespace {

using scriptapitest::ScriptApiFixture;

// SetUp writes a small generated location into the game directory but does not load it, so a test
// can first check the behaviour without a location and then call Load. The loaded location holds
// one object, the crate, with id 1; ids and counts in the tests build on that.
class ScriptLocationTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure has
        // to be asked for here before the directory is used.
        if (HasFatalFailure()) return;
        LocationDescription d;
        d.path = "data\\locations\\s\\s.trn";
        d.width = 4;
        d.height = 4;
        d.name = "script";
        // Fog() is expected to give this start and end back.
        d.fog = std::make_pair(300, 900);
        GeneratedTexture grass;
        grass.name = "data\\locations\\s\\grass";
        d.textures.push_back(grass);
        d.objects.push_back({"data\\locations\\s\\crate.mdl", 0.0f, 0.0f, 0.0f, 12.0f, "crate"});
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
    }
    // The location host, the three switches and the step sounds are global and outlive the
    // fixture, so what one test changed is undone for the next; the switches test, for one, leaves
    // the editor off. The base part goes last, mirroring SetUp.
    void TearDown() override
    {
        GetLocationHost().FreeAll();
        locationUpdateEnabled = locationRenderEnabled = editorEnabled = true;
        ResetStepSounds();
        ScriptApiFixture::TearDown();
    }
    // Backslashes are escaped twice, once for C++ and once for the script: four here are one in
    // the path. A failed assertion ends only this helper, not the test that called it.
    void Load() { ASSERT_EQ(Run("TerrainLoad(\"data\\\\locations\\\\s\\\\s.trn\")"), 0) << LastError(); }
};

TEST_F(ScriptLocationTest, WithoutALocationNothingIsReturned)
{
    // FogMax stands out in this list: it has an answer even without a location.
    ExpectValues({{"TerrainLoaded()", "nil"},
                  {"TrnName()", "nil"},
                  {"Fog(100, 200)", "nil"},
                  {"BrushSize(3)", "nil"},
                  {"FogMax()", "2000"},
                  {"TrnObjName(1)", "nil"}});
    // The result here is an empty table instead of nil, so a script can loop over it without
    // checking first.
    EXPECT_EQ(Eval("getn(GetGroupsTxr())"), "0");
}

TEST_F(ScriptLocationTest, NamesFogAndObjectsReadBack)
{
    Load();
    // The order of the rows matters: TrnPersistent() has to be asked before the row that switches
    // the flag on.
    ExpectValues({{"TerrainLoaded()", "1"},
                  {"TrnName()", "script"},
                  {"TrnObjName(1)", "crate"},
                  {"TrnObjName(2)", "nil"},
                  {"TrnPersistent()", "nil"},
                  {"TrnPersistent(1)", "1"}});
    ASSERT_EQ(Run("s, e, m = Fog()"), 0);
    EXPECT_EQ(Eval("s"), "300");
    EXPECT_EQ(Eval("e"), "900");
    ASSERT_EQ(Run("s, e = Fog(50)"), 0) << "only a start keeps the end";
    EXPECT_EQ(Eval("e"), "900");
    EXPECT_EQ(Eval("s"), "50");
    ASSERT_EQ(Run("SetObjName(1, 'box')"), 0);
    EXPECT_EQ(Eval("TrnObjName(1)"), "box");
    ASSERT_EQ(Run("TrnName('renamed')"), 0);
    // Read from the location itself, which shows that the script changed it and not some copy.
    EXPECT_STREQ(ActiveLocation()->GetName(), "renamed");
}

TEST_F(ScriptLocationTest, ColoursAndBrushKeepTheirLimits)
{
    Load();
    // Channels are held to 0..255: 300 becomes 255 and -5 becomes 0.
    ASSERT_EQ(Run("r, g, b, a = BkgColor(300, -5)"), 0);
    EXPECT_EQ(Eval("r"), "255");
    EXPECT_EQ(Eval("g"), "0");
    // Sizes end up between 1 and 11, and an even one is lowered: 4 gives 3, 100 gives 11, and 0
    // rises to 1. Shape names match in any case and come back in lower case; an unknown name
    // leaves the last shape, so the 'star' row depends on the row before it.
    ExpectValues({{"BrushSize(1)", "1"},
                  {"BrushSize(4)", "3"},
                  {"BrushSize(100)", "11"},
                  {"BrushSize(0)", "1"},
                  {"BrushShape('LINE_X')", "line_x"},
                  {"BrushShape('star')", "line_x"},
                  {"BrushSmooth(1)", "1"},
                  {"BrushSmooth(0)", "nil"}});
    ASSERT_EQ(Run("r, g, b = SmokeColor(300)"), 0);
    EXPECT_EQ(Eval("r"), "255");
    // A nil channel does not stop the ones after it, so green can be given without red; it is byte
    // 1 of the stored colour.
    ASSERT_EQ(Run("r, g, b = WaterColor(nil, 10)"), 0);
    EXPECT_EQ(Eval("g"), "10");
    EXPECT_EQ(ActiveLocation()->environment.waterBytes[1], 10);
}

TEST_F(ScriptLocationTest, SwitchesOnlyReportWithoutANumber)
{
    Load();
    // A switch that is off reads as nil, not 0. The bare TerrainEnableUpdate() after the 0 still
    // gives nil, so asking does not switch it back on.
    ExpectValues({{"TerrainEnableEditor()", "1"},
                  {"TerrainEnableEditor(0)", "nil"},
                  {"TerrainEnableUpdate(0)", "nil"},
                  {"TerrainEnableUpdate()", "nil"},
                  {"TerrainEnableUpdate(1)", "1"}});
    EXPECT_FALSE(editorEnabled);
}

TEST_F(ScriptLocationTest, DetailLevelAndStepSounds)
{
    // No location is loaded in this test: the detail level and the step sounds work without one.
    // FxType(9) is not taken and leaves the level at 2.
    ExpectValues({{"FxType(2)", "2"}, {"FxType()", "2"}, {"FxType(9)", "2"}, {"FxType(4)", "4"}});
    // Entry 2 x ground + offset gets the pattern with (0, a), or (a, b) with two numbers.
    const struct {
        const char* call;
        // The entry to look at after the call. Sand starts at 2, so offset 1 gives 3; for rock 1.9
        // is cut to 1, giving 4 + 1 = 5. An unknown ground with offset 2 reaches entry 0, as 2 x
        // -1 + 2 would, while with nil it leaves entry 0 as it was.
        int entry;
        const char* pattern; // null: the entry keeps what it had
        int first, last;
    } cases[] = {
        {"SetStepSound('sand', nil, 'sand%02d.wav', 3)", 2, "sand%02d.wav", 0, 3},
        {"SetStepSound('SAND', 1, 'x.wav', 5)", 3, "x.wav", 0, 5},
        {"SetStepSound('Rock', 1.9, 'r%d.wav', 2, 4)", 5, "r%d.wav", 2, 4},
        {"SetStepSound('nothing', 2, 'n.wav', 5)", 0, "n.wav", 0, 5},
        {"SetStepSound('nothing', nil, 'm.wav', 5)", 0, "n.wav", 0, 5},
        {"SetStepSound('tech', 2, {}, 'never read')", 21, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        // A copy, because the call may change the entry itself; the reference taken afterwards
        // shows the new state.
        const StepSound before = GetStepSound(c.entry);
        ASSERT_EQ(Run(c.call), 0) << c.call << ": " << LastError();
        const StepSound& now = GetStepSound(c.entry);
        // The row without a pattern passes a table as argument 3 and must still succeed, so that
        // argument is not read. Comparing whether a pattern is set is enough, and there may be
        // none to dereference further down.
        if (!c.pattern) {
            EXPECT_EQ(now.Pattern() != nullptr, before.Pattern() != nullptr) << c.call;
            continue;
        }
        ASSERT_NE(now.Pattern(), nullptr) << c.call;
        EXPECT_EQ(*now.Pattern(), c.pattern) << c.call;
        EXPECT_EQ(now.First(), c.first) << c.call;
        EXPECT_EQ(now.Last(), c.last) << c.call;
    }
    // Entry 2 still holds the first row's pattern, and the numbering starts at its first value, 0.
    EXPECT_EQ(NextStepSoundFile(kGroundSand, 0).value_or(""), "sand00.wav");

    ExpectArgErrors({{"SetStepSound({}, nil, 'x.wav', 1)", "SetStepSound", 1},
                     {"SetStepSound('sand', nil, {}, 1)", "SetStepSound", 3},
                     {"SetStepSound('sand', nil, 'x.wav')", "SetStepSound", 4},
                     {"SetStepSound('sand', nil, '%s%n', 3)", "SetStepSound", 3}});
    // 01 follows the 00 handed out above: the failed calls neither replaced the pattern nor
    // restarted the count.
    EXPECT_EQ(NextStepSoundFile(kGroundSand, 0).value_or(""), "sand01.wav") << "the refused pattern changed nothing";
}

TEST_F(ScriptLocationTest, BadArgumentsAreErrorsThatChangeNothing)
{
    Load();
    struct Case {
        const char* call;
        const char* name;
    };
    // The calls lack an argument or have one of the wrong type: TrnObjName gets a string where it
    // wants an id, and ObjectPos a number where it wants a table with x, y and z.
    const Case cases[] = {{"CreateNewLocation({})", "CreateNewLocation"},
                          {"TerrainSave()", "TerrainSave"},
                          {"SetObjName(1)", "SetObjName"},
                          {"TrnObjName('x')", "TrnObjName"},
                          {"ObjectPos(1, 5)", "ObjectPos"},
                          {"SetActGroupTxr()", "SetActGroupTxr"},
                          {"Margin3D()", "Margin3D"}};
    for (const Case& c : cases) {
        // Old console lines are dropped so that a message from an earlier row cannot pass for this
        // one's.
        scripttest::Console().lines.clear();
        EXPECT_NE(Run(c.call), 0) << c.call;
        EXPECT_NE(LastError().find(c.name), std::string::npos) << c.call << ": " << LastError();
    }
    // SetObjName(1) failed for want of a name, and the crate kept the one it had.
    EXPECT_EQ(Eval("TrnObjName(1)"), "crate");
}

TEST_F(ScriptLocationTest, LoadBridgePutsANewBridgeOnTheCursor)
{
    EXPECT_EQ(Eval("LoadBridge('data\\\\bridges\\\\plank.bridge')"), "nil") << "no location";
    std::filesystem::create_directories(dir.path() / "data/bridges");
    testutil::WriteFile(dir.path() / "data/bridges/deck.mdl",
                        WriteMdl2({MakeBoxSubMesh("planks", Vector3(-1, -0.2f, -1), Vector3(1, 0, 1))}));
    // The definition names its model by a path from the game directory, so deck.mdl has to be in
    // place before LoadBridge is called with a location loaded.
    testutil::WriteFile(dir.path() / "data/bridges/plank.bridge",
                        "(name \"plank\")\n(model \"data\\bridges\\deck.mdl\")\n(size 1 1 1)\n");
    Load();
    Location& loc = *ActiveLocation();
    const std::string first = Eval("LoadBridge('data\\\\bridges\\\\plank.bridge')");
    ASSERT_EQ(loc.lists.bridges.size(), 1u);
    Bridge* bridge = loc.lists.bridges.front().get();
    // The script gets the id of the deck, which is the scene object, and not that of the bridge.
    EXPECT_EQ(first, std::to_string(bridge->deck->id));
    EXPECT_EQ(loc.editorState.cursor.heldBridge, bridge);
    EXPECT_EQ(loc.editorState.cursor.heldObject, bridge->deck);
    // A second call drops what the cursor held first.
    ASSERT_EQ(Run("LoadBridge('data\\\\bridges\\\\plank.bridge')"), 0) << LastError();
    // There is still one bridge, but it has id 2: the first was removed and its id not given out
    // again. The pointer taken above belongs to the removed bridge and must not be used from here
    // on.
    ASSERT_EQ(loc.lists.bridges.size(), 1u);
    EXPECT_EQ(loc.lists.bridges.front()->id, 2);
    // A definition that cannot be read makes nothing and holds nothing.
    EXPECT_EQ(Eval("LoadBridge('data\\\\bridges\\\\none.bridge')"), "nil");
    // The bridge held before is dropped even when the new definition fails, so the list ends up
    // empty and not with the old bridge in it.
    EXPECT_TRUE(loc.lists.bridges.empty());
    EXPECT_EQ(loc.editorState.cursor.heldBridge, nullptr);
    // With a location loaded the path is required: leaving it out is an argument error, while a
    // file that cannot be read just gives nil.
    EXPECT_NE(Run("LoadBridge()"), 0);
    EXPECT_NE(LastError().find("LoadBridge"), std::string::npos) << LastError();
}

TEST_F(ScriptLocationTest, CameraFunctionsReadAndSetTheGameCamera)
{
    ExpectValues({{"CameraPos()", "nil"}, {"CameraRx()", "nil"}, {"CameraEnable(0)", "nil"}});
    Load();
    // The rows build on each other. Three plain numbers are not a position and leave 10,200,30; a
    // zero vector has no direction and leaves 0,0,-2. abs keeps a negative zero out of the
    // compared text.
    ExpectValues({{"CameraPos({x = 10, y = 200, z = 30})", "10,200,30"},
                  {"CameraPos(1, 2, 3)", "10,200,30"},
                  {"CameraDir({x = 0, y = 0, z = -2})", "0,0,-2"},
                  {"CameraDir({x = 0, y = 0, z = 0})", "0,0,-2"},
                  {"abs(CameraRy())", "0"},
                  {"CameraVUp()", "0,1,0"},
                  {"CameraEnable()", "1"},
                  {"CameraEnable(0)", "nil"},
                  {"CameraEnable(1)", "1"},
                  {"TraceActor()", "nil"}});
    // Position and direction change only together.
    ASSERT_EQ(Run("p, d = CameraPosDir({x = 1, y = 2, z = 3})"), 0) << LastError();
    EXPECT_EQ(Eval("p"), "10,200,30");
    EXPECT_EQ(Eval("d"), "0,0,-2");
    ASSERT_EQ(Run("p, d = CameraPosDir({x = 1, y = 300, z = 3}, {x = 0, y = -1, z = -1})"), 0) << LastError();
    EXPECT_EQ(Eval("p"), "1,300,3");
    // Looking along (0, -1, -1) is 45 degrees down, and -pi/4 is -0.7854.
    EXPECT_EQ(Eval("CameraRx()"), "-0.7854");

    // The standard pair: saved from the current pitch and height, read back, reset to.
    ASSERT_EQ(Run("CameraSaveNewStandardToFile('data\\\\cam.std')"), 0) << LastError();
    EXPECT_EQ(testutil::ReadFile(dir / "data/cam.std"), "(standardCamRxPoxY -0.785398 300.000)\n");
    // Loading a pair also applies it at once: pitch and height take the file's values before
    // CameraStandard is called.
    testutil::WriteFile(dir / "data/low.std", "(standardCamRxPoxY -0.5 120)\n");
    ASSERT_EQ(Run("CameraLoadStandardFromFile('data\\\\low.std')"), 0) << LastError();
    EXPECT_EQ(Eval("CameraRx()"), "-0.5");
    EXPECT_EQ(Eval("CameraPos().y"), "120");
    // Height 400 and a pitch of -atan(1/3), about -0.32, differ from both pairs, so the values
    // below can only come from the reset. It goes to the loaded pair, not to the one saved
    // earlier.
    ASSERT_EQ(Run("CameraPos({x = 0, y = 400, z = 0}) CameraDir({x = 0, y = -1, z = -3}) CameraStandard()"), 0);
    EXPECT_EQ(Eval("CameraRx()"), "-0.5");
    EXPECT_EQ(Eval("CameraPos().y"), "120");

    ASSERT_EQ(Run("CameraSaveNewStandardToFile('..\\\\out.std')"), 0) << "refused, not an error";
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "out.std"));
    for (const char* call : {"CameraSaveNewStandardToFile({})", "CameraLoadStandardFromFile()"}) {
        scripttest::Console().lines.clear();
        EXPECT_NE(Run(call), 0) << call;
        // The expected name is the call's own text up to the bracket, so the list needs no second
        // column.
        EXPECT_NE(LastError().find(std::string(call).substr(0, std::string(call).find('('))), std::string::npos)
            << call << ": " << LastError();
    }
}

TEST_F(ScriptLocationTest, SavingKeepsToTheGameDirectory)
{
    Load();
    // The directory "saved" is not there yet; the save has to make it.
    ASSERT_EQ(Run("TerrainSave('data\\\\locations\\\\saved\\\\s.trn')"), 0) << LastError();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/locations/saved/s.trn"));
    // A path that climbs above the game directory is passed over without an error, so the file
    // check below is what proves that nothing was written.
    ASSERT_EQ(Run("TerrainSave('..\\\\escape.trn')"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.trn"));
}

} // namespace

namespace {

// ------------------------------------------------------------------ camera models

TEST_F(ScriptLocationTest, ModelsAreLoadedScaledPlacedAndSelected)
{
    ExpectValues({{"LoadModel('data\\\\box.mdl')", "nil"}});
    testutil::WriteFile(dir.path() / "data/box.mdl",
                        WriteMdl2({MakeBoxSubMesh("box", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
    Load();
    Location& loc = *ActiveLocation();
    SceneObject* crate = loc.FindSceneObject(1);
    // The third argument says whether the new model is selected: left out or 2 it is, with 0 it is
    // not. A missing scale is 12, and missing vectors give the origin and a direction along +z.
    const struct {
        const char* call;
        float scale;
        Vector3 position, direction;
        bool selected;
    } loads[] = {
        {"LoadModel('data\\\\box.mdl')", 12.0f, Vector3(0, 0, 0), Vector3(0, 0, 1), true},
        {"LoadModel('data\\\\box.mdl', 0.5, 0, {x = 10, y = 4, z = -20}, {x = 1, y = 0, z = 0})", 0.5f,
         Vector3(10, 4, -20), Vector3(1, 0, 0), false},
        {"LoadModel('data\\\\box.mdl', 3, 2)", 3.0f, Vector3(0, 0, 0), Vector3(0, 0, 1), true},
    };
    for (const auto& c : loads) {
        // Pointing back at the crate before each load keeps the previous row's selection from
        // counting for this one.
        loc.editorState.cursor.pointedObject = crate;
        const std::string id = Eval(c.call);
        // The id arrives as text. A "nil" would become 0 in atoi, and the assertion's message then
        // shows what really came back.
        SceneObject* o = loc.FindSceneObject(std::atoi(id.c_str()));
        ASSERT_NE(o, nullptr) << c.call << " gave " << id;
        EXPECT_TRUE(o->HasClass(SceneObject::kClassModel)) << c.call;
        EXPECT_EQ(o->GetScale(), Vector3(c.scale, c.scale, c.scale)) << c.call;
        EXPECT_EQ(o->size, c.scale) << c.call << ": the map marker is divided by the scale";
        EXPECT_EQ(o->GetPosition(), c.position) << c.call;
        EXPECT_EQ(o->GetDirection(), c.direction) << c.call;
        // Both outcomes are checked: where selected is false, the cursor must not point at the new
        // model.
        EXPECT_EQ(loc.editorState.cursor.pointedObject == o, c.selected) << c.call;
    }
    ExpectArgErrors({{"LoadModel()", "LoadModel", 1}, {"LoadModel({})", "LoadModel", 1}});
    EXPECT_EQ(loc.lists.sceneObjects.size(), 4u) << "the crate and three models";
}

TEST_F(ScriptLocationTest, CameraModelsAreLoadedPlacedAndGivenTheirClickFunction)
{
    // Without a location nothing is made and no argument is read.
    ExpectValues({{"LoadCameraModel('data\\\\cam.mdl')", "nil"}, {"LoadCameraModel()", "nil"}});
    // Missing and wrong arguments pass without an error here, because without a location the calls
    // end before reading them.
    ASSERT_EQ(Run("SetCameraClickEvent() SetCameraActive({}, {})"), 0) << LastError();

    testutil::WriteFile(dir.path() / "data/cam.mdl",
                        WriteMdl2({MakeBoxSubMesh("lens", Vector3(-1, 0, -1), Vector3(1, 2, 1))}));
    Load();
    Location& loc = *ActiveLocation();
    SceneObject* crate = loc.FindSceneObject(1);
    // Set once and not per row: loading camera models must leave this selection alone throughout
    // the loop.
    loc.editorState.cursor.pointedObject = crate;
    // Unlike LoadModel there is no selection flag, so the third argument is the position. In the
    // last row it is the number 7, which is no table and leaves the default position.
    const struct {
        const char* call;
        Vector3 scale, position, direction;
    } loads[] = {
        {"LoadCameraModel('data\\\\cam.mdl')", Vector3(12, 12, 12), Vector3(0, 0, 0), Vector3(0, 0, 1)},
        {"LoadCameraModel('data\\\\cam.mdl', 0.5, {x = 10, y = 4, z = -20}, {x = 1, y = 0, z = 0})",
         Vector3(0.5f, 0.5f, 0.5f), Vector3(10, 4, -20), Vector3(1, 0, 0)},
        {"LoadCameraModel('data\\\\cam.mdl', 2, 7)", Vector3(2, 2, 2), Vector3(0, 0, 0), Vector3(0, 0, 1)},
    };
    // Kept for the checks after the loop, where cameras[0] is the model that scripts address as id
    // 2.
    std::vector<CAMERA_MODEL*> cameras;
    for (const auto& c : loads) {
        const std::string id = Eval(c.call);
        SceneObject* o = loc.FindSceneObject(std::atoi(id.c_str()));
        ASSERT_NE(o, nullptr) << c.call << " gave " << id;
        EXPECT_TRUE(o->HasClass(SceneObject::kClassCameraModel)) << c.call;
        // The class bit and the C++ type are checked apart: the cast gives null if the object
        // merely claims the class.
        auto* camera = dynamic_cast<CAMERA_MODEL*>(o);
        ASSERT_NE(camera, nullptr) << c.call;
        EXPECT_EQ(camera->GetScale(), c.scale) << c.call;
        EXPECT_EQ(camera->GetPosition(), c.position) << c.call;
        EXPECT_EQ(camera->GetDirection(), c.direction) << c.call;
        EXPECT_EQ(camera->size, 12.0f) << c.call << ": the map marker keeps its size";
        EXPECT_TRUE(camera->active) << c.call;
        // A null pointer, not an empty string, stands for having no click function yet.
        EXPECT_EQ(camera->ClickEvent(), nullptr) << c.call;
        EXPECT_EQ(loc.editorState.cursor.pointedObject, crate) << c.call << ": the selection stays";
        cameras.push_back(camera);
    }
    ASSERT_EQ(cameras[0]->id, 2) << "the ids after the crate's";
    const std::string id = "2";

    // The click function and the active switch, on a camera model only; other ids are passed
    // over without reading argument 2.
    ASSERT_EQ(Run("SetCameraClickEvent(" + id + ", 'OnCamera')"), 0) << LastError();
    EXPECT_STREQ(cameras[0]->ClickEvent(), "OnCamera");
    ASSERT_EQ(Run("SetCameraClickEvent(" + id + ", 'OnLens')"), 0) << LastError();
    EXPECT_STREQ(cameras[0]->ClickEvent(), "OnLens");
    EXPECT_EQ(cameras[1]->ClickEvent(), nullptr);
    // Id 1 is the crate and 99 is no object. Neither is a camera model, so even a table in place
    // of the function name goes unnoticed.
    ASSERT_EQ(Run("SetCameraClickEvent(1) SetCameraClickEvent(99, {}) SetCameraActive(1) SetCameraActive(99)"), 0)
        << LastError();
    // Zero switches off, also when written as 0.0; the other numbers tried switch on, the negative
    // one included.
    const struct {
        const char* flag;
        bool active;
    } switches[] = {{"0", false}, {"2", true}, {"0.0", false}, {"-1", true}};
    for (const auto& c : switches) {
        ASSERT_EQ(Run("SetCameraActive(" + id + ", " + c.flag + ")"), 0) << LastError();
        EXPECT_EQ(cameras[0]->active, c.active) << c.flag;
    }

    // An active camera model calls its function with its id; an inactive one calls nothing.
    ASSERT_EQ(Run("function OnLens(id) clicks = (clicks or 0) + 1; clicked = id end"), 0);
    // The name was stored before OnLens existed, so it is looked up when the click fires. The
    // result is true here and false once the model is inactive.
    EXPECT_TRUE(cameras[0]->FireClickEvent());
    EXPECT_EQ(Eval("clicked"), id);
    ASSERT_EQ(Run("SetCameraActive(" + id + ", 0)"), 0);
    EXPECT_FALSE(cameras[0]->FireClickEvent());
    // The count is still 1, so the second click did not run the function.
    EXPECT_EQ(Eval("clicks"), "1");

    // Id 2 is a camera model, so argument 2 is read and its absence counts, unlike with ids 1 and
    // 99 above.
    ExpectArgErrors({{"LoadCameraModel()", "LoadCameraModel", 1},
                     {"LoadCameraModel({})", "LoadCameraModel", 1},
                     {"SetCameraClickEvent()", "SetCameraClickEvent", 1},
                     {"SetCameraClickEvent('first', 'OnLens')", "SetCameraClickEvent", 1},
                     {"SetCameraClickEvent(2)", "SetCameraClickEvent", 2},
                     {"SetCameraClickEvent(2, {})", "SetCameraClickEvent", 2},
                     {"SetCameraActive(nil, 1)", "SetCameraActive", 1},
                     {"SetCameraActive(2)", "SetCameraActive", 2},
                     {"SetCameraActive(2, 'on')", "SetCameraActive", 2}});
    EXPECT_STREQ(cameras[0]->ClickEvent(), "OnLens") << "an argument error changes nothing";
    EXPECT_EQ(loc.lists.sceneObjects.size(), 4u) << "the crate and three camera models";
}

// Developer objects made by CreateDevObj: the definition files of the kinds that read one, and
// an effect cache that takes every effect file (the effects are not played here).
class ScriptDevObjTest : public ScriptLocationTest {
protected:
    class AnyEffect : public EffectsPort {
    public:
        // Reporting success whatever the file lets fx_point objects be made although no test
        // writes data\smoke.fx.
        bool AcquireEffect(const char* /*file*/) override { return true; }
    };
    void SetUp() override
    {
        ScriptLocationTest::SetUp();
        if (HasFatalFailure()) return;
        // The port is global and gets a pointer to a member of this fixture, so TearDown has to
        // clear it before the fixture goes away.
        ports::SetEffectsPort(&effects);
        // The stems of the .def files show up in object names: tel.def leads to tel_tel_1 and
        // box.def to box_box_1.
        testutil::WriteFile(dir / "data/tel.def", "(active 1)\n");
        testutil::WriteFile(dir / "data/area.act", "(objects ACTOR) (dist 40)\n");
        testutil::WriteFile(dir / "data/box.def", "(onClick \"OnBox\")\n");
    }
    // The location is freed while the effects port is still installed, so the clean-up of its
    // objects has a port to use; the port is cleared after that.
    void TearDown() override
    {
        ScriptLocationTest::TearDown();
        ports::SetEffectsPort(nullptr);
    }
    // The developer objects of the location that carry the type bit.
    static std::vector<BASE_OBJECT*> OfType(const Location& loc, std::uint32_t bit)
    {
        std::vector<BASE_OBJECT*> out;
        loc.CollectDevObjects(bit, out);
        return out;
    }

    AnyEffect effects;
};

// One of each kind, in the order of the table; the AREA brings its first corner.
constexpr const char* kEveryKind =
    "CreateDevObj('point3D', 'data\\\\models\\\\dev\\\\p.mdl')\n"
    "CreateDevObj('sound_point', 'data\\\\models\\\\dev\\\\s.mdl', 12, 'data\\\\hum.wav', 'STOPED')\n"
    "CreateDevObj('fx_point', 'data\\\\models\\\\dev\\\\f.mdl', 12, 'data\\\\smoke.fx')\n"
    "CreateDevObj('light_point', 'data\\\\models\\\\dev\\\\l.mdl')\n"
    "CreateDevObj('area', 'data\\\\models\\\\dev\\\\a.mdl', 12, 'data\\\\corner.mdl', 'data\\\\area.act')\n"
    "CreateDevObj('teleport', 'data\\\\models\\\\dev\\\\t.mdl', 12, 'data\\\\tel.def')\n"
    "CreateDevObj('mouse_action', 'data\\\\models\\\\dev\\\\m.mdl', 12, 'data\\\\box.def')\n"
    "CreateDevObj('path_cleaner', 'data\\\\models\\\\dev\\\\c.mdl')\n";

TEST_F(ScriptDevObjTest, CreateDevObjMakesTheKindAskedForInTheLocationScaledAndNamed)
{
    Load();
    Location* loc = ActiveLocation();
    struct Case {
        const char* call;
        const char* result;     // what the call returns ("nil": nothing)
        std::uint32_t typeBits; // of the object made, 0: none made
        float scale;
        const char* name;
        int objects; // developer objects made (an AREA makes its first corner too)
    };
    // CreateDevObj returns 1 for success, not an id. Kind names match in any case, a missing scale
    // is 12, and names count up per kind, so the second sound point is sound_2. The path cleaner
    // takes its name from its model, 'c' giving c_1. 'tree' is no kind and gives nil without an
    // error.
    const Case cases[] = {
        {"CreateDevObj('SOUND_POINT', 'hum', 12, 'data\\\\hum.wav', 'STOPED')", "1", BASE_OBJECT::kSoundPoint, 12.0f,
         "sound_1", 1},
        {"CreateDevObj('point3D', 'p', 0.5)", "1", BASE_OBJECT::kPoint, 0.5f, "point_1", 1},
        {"CreateDevObj('light_point', 'lamp')", "1", BASE_OBJECT::kLightPoint, 12.0f, "light_1", 1},
        {"CreateDevObj('Fx_Point', 'f', 3, 'data\\\\smoke.fx')", "1", BASE_OBJECT::kFxPoint, 3.0f, "fx_1", 1},
        {"CreateDevObj('area', 'a', 12, 'data\\\\corner.mdl', 'data\\\\area.act')", "1", BASE_OBJECT::kArea, 12.0f,
         "area_1", 2},
        {"CreateDevObj('teleport', 't', 12, 'data\\\\tel.def')", "1", BASE_OBJECT::kTeleport, 12.0f, "tel_tel_1", 1},
        {"CreateDevObj('mouse_action', 'm', 12, 'data\\\\box.def')", "1", BASE_OBJECT::kMouseAction, 12.0f, "box_box_1",
         1},
        {"CreateDevObj('path_cleaner', 'c')", "1", BASE_OBJECT::kPathCleaner, 12.0f, "c_1", 1},
        {"CreateDevObj('sound_point', 'hum2', 12, 'data\\\\hum.wav')", "1", BASE_OBJECT::kSoundPoint, 12.0f, "sound_2",
         1},
        {"CreateDevObj('tree', 'x')", "nil", 0, 0.0f, nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::size_t before = loc->lists.devObjects.size(), modelsBefore = loc->lists.devModels.size();
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        // Asserted, because back() below needs a list that is not empty.
        ASSERT_EQ(loc->lists.devObjects.size(), before + c.objects) << c.call;
        EXPECT_EQ(loc->lists.devModels.size(), modelsBefore + c.objects) << c.call;
        if (!c.typeBits) continue;
        // For an AREA the last object is the area itself, so its corner was listed before it.
        BASE_OBJECT* made = loc->lists.devObjects.back();
        EXPECT_TRUE(made->HasType(c.typeBits)) << c.call;
        EXPECT_EQ(made->location, loc) << c.call;
        ASSERT_NE(made->ownerModel, nullptr);
        // The owner model is one of the location's scene objects (so the location saves it) and
        // is the editor's selection.
        EXPECT_EQ(loc->FindSceneObject(made->ownerModel->id), made->ownerModel) << c.call;
        EXPECT_EQ(loc->editorState.cursor.pointedObject, made->ownerModel) << c.call;
        EXPECT_EQ(made->ownerModel->GetScale(), Vector3(c.scale, c.scale, c.scale)) << c.call;
        // Of the kinds made here, just the path cleaner has a model that does not place freely.
        EXPECT_EQ(made->ownerModel->placesFreely, !made->HasType(BASE_OBJECT::kPathCleaner)) << c.call;
        ASSERT_NE(made->GetName(), nullptr) << c.call;
        EXPECT_STREQ(made->GetName(), c.name) << c.call;
        EXPECT_EQ(loc->FindDevObjectByName(c.name), made) << c.call;
    }
    // The sound point took its first state from the fifth argument and stays silent; the one
    // made without a state starts playing.
    const std::vector<BASE_OBJECT*> sounds = OfType(*loc, BASE_OBJECT::kSoundPoint);
    // One comes from the first row and one from the ninth. The static casts below rely on the type
    // bit that OfType filtered by.
    ASSERT_EQ(sounds.size(), 2u);
    const auto* stopped = static_cast<SOUND_POINT*>(sounds[0]);
    EXPECT_EQ(stopped->GetState(), SOUND_POINT::kStopped);
    EXPECT_STREQ(stopped->SoundFile(), "data\\hum.wav");
    EXPECT_EQ(static_cast<SOUND_POINT*>(sounds[1])->GetState(), SOUND_POINT::kPlaying);
    // The mouse-action box answers the cursor in play; the area's corner is named after it.
    const std::vector<BASE_OBJECT*> boxes = OfType(*loc, BASE_OBJECT::kMouseAction);
    ASSERT_EQ(boxes.size(), 1u);
    // Exactly one entry is wanted, neither missing nor doubled.
    EXPECT_EQ(std::count(loc->lists.mouseActions.begin(), loc->lists.mouseActions.end(), boxes[0]), 1);
    // The corner's name is that of its area followed by its index, here 0.
    EXPECT_NE(loc->FindDevObjectByName("area_1_0"), nullptr);

    // An area needs its point and action files, a teleport its definition: the argument error,
    // nothing made.
    const std::size_t before = loc->lists.devObjects.size(), modelsBefore = loc->lists.devModels.size();
    // The number is that of the first argument at fault: an area with neither file fails on 4, one
    // with just the point file on 5.
    ExpectArgErrors({{"CreateDevObj('area', 'a')", "CreateDevObj", 4},
                     {"CreateDevObj('area', 'a', 12, 'data\\\\corner.mdl')", "CreateDevObj", 5},
                     {"CreateDevObj('teleport', 't', 12)", "CreateDevObj", 4},
                     {"CreateDevObj({}, 'p')", "CreateDevObj", 1},
                     {"CreateDevObj('point3D')", "CreateDevObj", 2}});
    // Objects and models are counted apart, so a failing call that left a model without its
    // developer object would be noticed too.
    EXPECT_EQ(loc->lists.devObjects.size(), before);
    EXPECT_EQ(loc->lists.devModels.size(), modelsBefore);
}

TEST_F(ScriptDevObjTest, WithoutALocationCreateDevObjMakesNothing)
{
    EXPECT_EQ(Eval("CreateDevObj('point3D', 'p')"), "nil");
    EXPECT_EQ(Eval("CreateDevObj()"), "nil") << "no location: the arguments are not read";
}

// What a developer object of each kind is, as the location file keeps it.
struct DevObjectRecord {
    std::string className;
    Vector3 position;
    std::string settings; // the class's own values, as text
};

// The casts pick the class, and its values are printed in a fixed order with fixed decimals, so
// two objects can be compared as plain strings. A null name prints as "-", because %s must not be
// given a null pointer.
std::string SettingsOf(const BASE_OBJECT& o)
{
    // The empty start is what kinds without a branch below return, such as the path cleaner. Text
    // past 159 characters would be cut by snprintf.
    char text[160] = "";
    if (const auto* s = dynamic_cast<const SOUND_POINT*>(&o))
        std::snprintf(text, sizeof text, "%s %.2f %.1f %d", s->SoundFile() ? s->SoundFile() : "-", s->GetVolume(),
                      s->GetReach(), s->Enabled() ? 1 : 0);
    else if (const auto* f = dynamic_cast<const FX_POINT*>(&o))
        std::snprintf(text, sizeof text, "%s %d", f->EffectFile() ? f->EffectFile() : "-", f->enabled ? 1 : 0);
    else if (const auto* l = dynamic_cast<const LIGHT_POINT*>(&o))
        std::snprintf(text, sizeof text, "%08x %.1f %d", l->colour, l->range, l->dynamicDisabled ? 1 : 0);
    else if (const auto* a = dynamic_cast<const AREA*>(&o))
        std::snprintf(text, sizeof text, "%s %s %d", a->PointFile() ? a->PointFile() : "-",
                      a->ActionFile() ? a->ActionFile() : "-", a->CornerCount());
    else if (const auto* t = dynamic_cast<const TELEPORT*>(&o))
        std::snprintf(text, sizeof text, "%s %s %d %d", t->DefinitionFile() ? t->DefinitionFile() : "-",
                      t->Dest() ? t->Dest() : "-", t->IsActive() ? 1 : 0, t->quick ? 1 : 0);
    else if (const auto* m = dynamic_cast<const MOUSE_ACTION*>(&o))
        std::snprintf(text, sizeof text, "%s", m->DefinitionFile() ? m->DefinitionFile() : "-");
    return text;
}

// The location's developer objects by name.
std::map<std::string, DevObjectRecord> Records(const Location& loc)
{
    std::map<std::string, DevObjectRecord> out;
    // The values are copied into the record, so the map can be compared after another location has
    // been loaded. Objects that share a name, or have none, would overwrite each other and make
    // the map smaller than the list.
    for (const BASE_OBJECT* o : loc.lists.devObjects)
        out[o->GetName() ? o->GetName() : "?"] = {o->GetClassName(), o->GetPosition(), SettingsOf(*o)};
    return out;
}

TEST_F(ScriptDevObjTest, EveryKindMadeByAScriptIsSavedAndReadBackInItsPlaceWithItsSettings)
{
    Load();
    ASSERT_EQ(Run(kEveryKind), 0) << LastError();
    Location* loc = ActiveLocation();
    // Eight calls, and one more object for the area's first corner.
    ASSERT_EQ(loc->lists.devObjects.size(), 9u);
    // Each placed apart and given settings of its own, through the scripts.
    ASSERT_EQ(Run(R"(
        local places = {point_1 = {-80, 5, -80}, sound_1 = {-40, 0, -80}, fx_1 = {0, 2, -80},
                        light_1 = {40, 30, -80}, area_1 = {-80, 0, 0}, tel_tel_1 = {0, 0, 40},
                        box_box_1 = {40, 0, 40}, c_1 = {75, 0, 75}}
        for id = 1, 40 do
            local name = TrnObjName(id)
            local p = name and places[name]
            if p then ObjectPos(id, {x = p[1], y = p[2], z = p[3]}) end
        end
        for id = 1, 20 do
            if DevSoundPointVolume(id) then DevSoundPointVolume(id, 0.25) DevSoundPointReach(id, 300) end
            if DevLightPointRange(id) then DevLightPointColor(id, 10, 20, 30) DevLightPointRange(id, 99) end
            if DevFxPointEnabled(id) then DevFxPointEnabled(id, 0) end
        end
        TeleportDest('tel_tel_1', nil, 'north')
        TeleportQuick('tel_tel_1', nil, 1)
    )"),
              0)
        << LastError();
    // The script above finds its objects by trying ids, since CreateDevObj does not return them.
    // The records are taken before the save, as the state that the loaded file has to reproduce.
    const std::map<std::string, DevObjectRecord> made = Records(*loc);
    // Nine names for nine objects: no name is shared or missing.
    ASSERT_EQ(made.size(), 9u);
    EXPECT_EQ(made.at("sound_1").settings, "data\\hum.wav 0.25 300.0 1");
    EXPECT_EQ(made.at("fx_1").settings, "data\\smoke.fx 0");
    // The colour is a full alpha byte followed by 10, 20 and 30 in hex: 0a, 14, 1e.
    EXPECT_EQ(made.at("light_1").settings, "ff0a141e 99.0 0");
    EXPECT_EQ(made.at("area_1").settings, "data\\corner.mdl data\\area.act 1");
    // The destination and the last 1 come from the script; the 1 between them is the (active 1) of
    // the definition file.
    EXPECT_EQ(made.at("tel_tel_1").settings, "data\\tel.def north 1 1");
    EXPECT_EQ(made.at("box_box_1").settings, "data\\box.def");
    // The script's list of places has no area_1_0, so the corner was moved by its area and lies 50
    // away from it along z.
    EXPECT_EQ(made.at("area_1_0").position, Vector3(-80, 0, 50)) << "the corner went with its area";

    ASSERT_EQ(Run("TerrainSave('data\\\\locations\\\\saved\\\\s.trn')"), 0) << LastError();
    const std::string text = testutil::ReadFile(dir / "data/locations/saved/s.trn");
    // The line end in the search text closes the class name; without it AREA would also be found
    // in AREA_POINT.
    for (const char* kind : {"POINT", "SOUND_POINT", "FX_POINT", "LIGHT_POINT", "AREA", "AREA_POINT", "TELEPORT",
                             "MOUSE_ACTION", "PATH_CLEANER"})
        EXPECT_NE(text.find(std::string("(devObj ") + kind + "\r\n"), std::string::npos) << kind << " not saved";

    ASSERT_EQ(Run("TerrainLoad('data\\\\locations\\\\saved\\\\s.trn')"), 0) << LastError();
    Location* back = ActiveLocation();
    // Another Location object, so what is compared below was read from the file and is not left
    // over in memory.
    ASSERT_NE(back, loc);
    std::map<std::string, DevObjectRecord> read = Records(*back);
    // A teleport read from a file takes the bare name of its definition file.
    ASSERT_EQ(read.count("tel_tel_"), 1u);
    // The record is put under the name it had before the save, so that the loop can pair the two
    // maps by name. Its class, position and settings are still compared.
    read["tel_tel_1"] = read["tel_tel_"];
    read.erase("tel_tel_");
    // With equal sizes and each saved name found below, the file cannot have brought in an extra
    // object.
    ASSERT_EQ(read.size(), made.size());
    for (const auto& [name, record] : made) {
        ASSERT_EQ(read.count(name), 1u) << name << " not read back";
        const DevObjectRecord& r = read[name];
        EXPECT_EQ(r.className, record.className) << name;
        // Positions pass through a text file, so a small rounding difference is allowed. The
        // settings were already rounded by SettingsOf and have to match exactly.
        EXPECT_NEAR(r.position.x, record.position.x, 1e-3f) << name;
        EXPECT_NEAR(r.position.y, record.position.y, 1e-3f) << name;
        EXPECT_NEAR(r.position.z, record.position.z, 1e-3f) << name;
        EXPECT_EQ(r.settings, record.settings) << name;
    }
}

} // namespace
