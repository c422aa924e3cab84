// The location script functions: without a location they return nothing; with one they read and
// change its names, fog, colours, brush, switches, objects and texture groups with the documented
// limits; bad arguments are argument errors that change nothing.
#include "ScriptApiTestUtil.h"

#include <filesystem>

#include "location/GroundType.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/BridgeModel.h"
#include "scene/DevModel.h"
#include "scene/MdlMesh.h"
#include "scene/SoundPoint.h"
#include "tools/location/LocationGenerator.h"

namespace {

using scriptapitest::ScriptApiFixture;

class ScriptLocationTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        LocationDescription d;
        d.path = "data\\locations\\s\\s.trn";
        d.width = 4;
        d.height = 4;
        d.name = "script";
        d.fog = std::make_pair(300, 900);
        GeneratedTexture grass;
        grass.name = "data\\locations\\s\\grass";
        d.textures.push_back(grass);
        d.objects.push_back({"data\\locations\\s\\crate.mdl", 0.0f, 0.0f, 0.0f, 12.0f, "crate"});
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
    }
    void TearDown() override
    {
        GetLocationHost().FreeAll();
        locationUpdateEnabled = locationRenderEnabled = editorEnabled = true;
        ResetStepSounds();
        ScriptApiFixture::TearDown();
    }
    void Load() { ASSERT_EQ(Run("TerrainLoad(\"data\\\\locations\\\\s\\\\s.trn\")"), 0) << LastError(); }
};

TEST_F(ScriptLocationTest, WithoutALocationNothingIsReturned)
{
    ExpectValues({{"TerrainLoaded()", "nil"},
                  {"TrnName()", "nil"},
                  {"Fog(100, 200)", "nil"},
                  {"BrushSize(3)", "nil"},
                  {"FogMax()", "2000"},
                  {"TrnObjName(1)", "nil"}});
    EXPECT_EQ(Eval("getn(GetGroupsTxr())"), "0");
}

TEST_F(ScriptLocationTest, NamesFogAndObjectsReadBack)
{
    Load();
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
    EXPECT_STREQ(ActiveLocation()->GetName(), "renamed");
}

TEST_F(ScriptLocationTest, ColoursAndBrushKeepTheirLimits)
{
    Load();
    ASSERT_EQ(Run("r, g, b, a = BkgColor(300, -5)"), 0);
    EXPECT_EQ(Eval("r"), "255");
    EXPECT_EQ(Eval("g"), "0");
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
    ASSERT_EQ(Run("r, g, b = WaterColor(nil, 10)"), 0);
    EXPECT_EQ(Eval("g"), "10");
    EXPECT_EQ(ActiveLocation()->waterBytes[1], 10);
}

TEST_F(ScriptLocationTest, SwitchesOnlyReportWithoutANumber)
{
    Load();
    ExpectValues({{"TerrainEnableEditor()", "1"},
                  {"TerrainEnableEditor(0)", "nil"},
                  {"TerrainEnableUpdate(0)", "nil"},
                  {"TerrainEnableUpdate()", "nil"},
                  {"TerrainEnableUpdate(1)", "1"}});
    EXPECT_FALSE(editorEnabled);
}

TEST_F(ScriptLocationTest, DetailLevelAndStepSounds)
{
    ExpectValues({{"FxType(2)", "2"}, {"FxType()", "2"}, {"FxType(9)", "2"}, {"FxType(4)", "4"}});
    // Entry 2 x ground + offset gets the pattern with (0, a), or (a, b) with two numbers.
    const struct {
        const char* call;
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
        const StepSound before = GetStepSound(c.entry);
        ASSERT_EQ(Run(c.call), 0) << c.call << ": " << LastError();
        const StepSound& now = GetStepSound(c.entry);
        if (!c.pattern) {
            EXPECT_EQ(now.Pattern() != nullptr, before.Pattern() != nullptr) << c.call;
            continue;
        }
        ASSERT_NE(now.Pattern(), nullptr) << c.call;
        EXPECT_EQ(*now.Pattern(), c.pattern) << c.call;
        EXPECT_EQ(now.First(), c.first) << c.call;
        EXPECT_EQ(now.Last(), c.last) << c.call;
    }
    EXPECT_EQ(NextStepSoundFile(kGroundSand, 0).value_or(""), "sand00.wav");

    ExpectArgErrors({{"SetStepSound({}, nil, 'x.wav', 1)", "SetStepSound", 1},
                     {"SetStepSound('sand', nil, {}, 1)", "SetStepSound", 3},
                     {"SetStepSound('sand', nil, 'x.wav')", "SetStepSound", 4},
                     {"SetStepSound('sand', nil, '%s%n', 3)", "SetStepSound", 3}});
    EXPECT_EQ(NextStepSoundFile(kGroundSand, 0).value_or(""), "sand01.wav") << "the refused pattern changed nothing";
}

TEST_F(ScriptLocationTest, BadArgumentsAreErrorsThatChangeNothing)
{
    Load();
    struct Case {
        const char* call;
        const char* name;
    };
    const Case cases[] = {{"CreateNewLocation({})", "CreateNewLocation"},
                          {"TerrainSave()", "TerrainSave"},
                          {"SetObjName(1)", "SetObjName"},
                          {"TrnObjName('x')", "TrnObjName"},
                          {"ObjectPos(1, 5)", "ObjectPos"},
                          {"SetActGroupTxr()", "SetActGroupTxr"},
                          {"Margin3D()", "Margin3D"}};
    for (const Case& c : cases) {
        scripttest::Console().lines.clear();
        EXPECT_NE(Run(c.call), 0) << c.call;
        EXPECT_NE(LastError().find(c.name), std::string::npos) << c.call << ": " << LastError();
    }
    EXPECT_EQ(Eval("TrnObjName(1)"), "crate");
}

TEST_F(ScriptLocationTest, LoadBridgePutsANewBridgeOnTheCursor)
{
    EXPECT_EQ(Eval("LoadBridge('data\\\\bridges\\\\plank.bridge')"), "nil") << "no location";
    std::filesystem::create_directories(dir.path() / "data/bridges");
    testutil::WriteFile(dir.path() / "data/bridges/deck.mdl",
                        WriteMdl2({MakeBoxSubMesh("planks", Vector3(-1, -0.2f, -1), Vector3(1, 0, 1))}));
    testutil::WriteFile(dir.path() / "data/bridges/plank.bridge",
                        "(name \"plank\")\n(model \"data\\bridges\\deck.mdl\")\n(size 1 1 1)\n");
    Load();
    Location& loc = *ActiveLocation();
    const std::string first = Eval("LoadBridge('data\\\\bridges\\\\plank.bridge')");
    ASSERT_EQ(loc.bridges.size(), 1u);
    Bridge* bridge = loc.bridges.front().get();
    EXPECT_EQ(first, std::to_string(bridge->deck->id));
    EXPECT_EQ(loc.editorHeldBridge, bridge);
    EXPECT_EQ(loc.editorHeldObject, bridge->deck);
    // A second call drops what the cursor held first.
    ASSERT_EQ(Run("LoadBridge('data\\\\bridges\\\\plank.bridge')"), 0) << LastError();
    ASSERT_EQ(loc.bridges.size(), 1u);
    EXPECT_EQ(loc.bridges.front()->id, 2);
    // A definition that cannot be read makes nothing and holds nothing.
    EXPECT_EQ(Eval("LoadBridge('data\\\\bridges\\\\none.bridge')"), "nil");
    EXPECT_TRUE(loc.bridges.empty());
    EXPECT_EQ(loc.editorHeldBridge, nullptr);
    EXPECT_NE(Run("LoadBridge()"), 0);
    EXPECT_NE(LastError().find("LoadBridge"), std::string::npos) << LastError();
}

TEST_F(ScriptLocationTest, CameraFunctionsReadAndSetTheGameCamera)
{
    ExpectValues({{"CameraPos()", "nil"}, {"CameraRx()", "nil"}, {"CameraEnable(0)", "nil"}});
    Load();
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
    EXPECT_EQ(Eval("CameraRx()"), "-0.7854");

    // The standard pair: saved from the current pitch and height, read back, reset to.
    ASSERT_EQ(Run("CameraSaveNewStandardToFile('data\\\\cam.std')"), 0) << LastError();
    EXPECT_EQ(testutil::ReadFile(dir / "data/cam.std"), "(standardCamRxPoxY -0.785398 300.000)\n");
    testutil::WriteFile(dir / "data/low.std", "(standardCamRxPoxY -0.5 120)\n");
    ASSERT_EQ(Run("CameraLoadStandardFromFile('data\\\\low.std')"), 0) << LastError();
    EXPECT_EQ(Eval("CameraRx()"), "-0.5");
    EXPECT_EQ(Eval("CameraPos().y"), "120");
    ASSERT_EQ(Run("CameraPos({x = 0, y = 400, z = 0}) CameraDir({x = 0, y = -1, z = -3}) CameraStandard()"), 0);
    EXPECT_EQ(Eval("CameraRx()"), "-0.5");
    EXPECT_EQ(Eval("CameraPos().y"), "120");

    ASSERT_EQ(Run("CameraSaveNewStandardToFile('..\\\\out.std')"), 0) << "refused, not an error";
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "out.std"));
    for (const char* call : {"CameraSaveNewStandardToFile({})", "CameraLoadStandardFromFile()"}) {
        scripttest::Console().lines.clear();
        EXPECT_NE(Run(call), 0) << call;
        EXPECT_NE(LastError().find(std::string(call).substr(0, std::string(call).find('('))), std::string::npos)
            << call << ": " << LastError();
    }
}

TEST_F(ScriptLocationTest, SavingKeepsToTheGameDirectory)
{
    Load();
    ASSERT_EQ(Run("TerrainSave('data\\\\locations\\\\saved\\\\s.trn', 1)"), 0) << LastError();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/locations/saved/s.trn"));
    ASSERT_EQ(Run("TerrainSave('..\\\\escape.trn')"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.trn"));
}

} // namespace

namespace {

TEST_F(ScriptLocationTest, CreateDevObjMakesTheKindAskedForScaledAndNamed)
{
    Load();
    Location* loc = ActiveLocation();
    struct Case {
        const char* call;
        const char* result;     // what the call returns ("nil": nothing)
        std::uint32_t typeBits; // of the object made, 0: none made
        float scale;
    };
    const Case cases[] = {
        {"CreateDevObj('SOUND_POINT', 'hum', 12, 'data\\\\hum.wav', 'STOPED')", "1", BASE_OBJECT::kSoundPoint, 12.0f},
        {"CreateDevObj('point3D', 'p', 0.5)", "1", BASE_OBJECT::kPoint, 0.5f},
        {"CreateDevObj('light_point', 'lamp')", "1", BASE_OBJECT::kLightPoint, 12.0f},
        {"CreateDevObj('tree', 'x')", "nil", 0, 0.0f},
    };
    for (const Case& c : cases) {
        const std::size_t before = loc->devObjects.size();
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        if (!c.typeBits) {
            EXPECT_EQ(loc->devObjects.size(), before) << c.call;
            continue;
        }
        ASSERT_EQ(loc->devObjects.size(), before + 1) << c.call;
        BASE_OBJECT* made = loc->devObjects.back();
        EXPECT_TRUE(made->HasType(c.typeBits)) << c.call;
        ASSERT_NE(made->ownerModel, nullptr);
        EXPECT_EQ(made->ownerModel->GetScale(), Vector3(c.scale, c.scale, c.scale)) << c.call;
        EXPECT_NE(made->GetName(), nullptr) << c.call;
    }
    // The sound point took its initial state from the fifth argument.
    SOUND_POINT* sound = nullptr;
    for (BASE_OBJECT* o : loc->devObjects)
        if (!sound) sound = dynamic_cast<SOUND_POINT*>(o);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetState(), SOUND_POINT::kStopped);
    EXPECT_STREQ(sound->SoundFile(), "data\\hum.wav");

    // An area needs its point and action files: error 4 without the first, nothing made.
    const std::size_t before = loc->devObjects.size();
    EXPECT_NE(Run("CreateDevObj('area', 'a')"), 0);
    EXPECT_NE(LastError().find("CreateDevObj"), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("4"), std::string::npos) << LastError();
    EXPECT_EQ(loc->devObjects.size(), before);
}

} // namespace
