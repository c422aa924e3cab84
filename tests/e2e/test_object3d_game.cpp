// End to end: a generated two-bone arm in a generated location in the real game program,
// headless. A script creates and places the object, asks for its bones, animations and place,
// takes a screenshot, raises the arm and takes another, saves the location and loads the copy.
// The pictures must show the red lower box and the green upper box where the camera puts them,
// the upper box gone from its place once raised and the lower one still there; the object-list
// file must hold the object's lines, and loading it must bring the object back to its place.
// The same model from Cal3D binary files must give the same pixels, and damaged models must
// neither stop nor hang the program.
#include <gtest/gtest.h>

#include <cal3d/cal3d.h>

#include <cmath>
#include <cstring>

#include "ArmScene.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "TestUtil.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace object3dgame {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);
// Where the script places the arm.
const Vector3 kPlace(20.0f, 0.0f, 10.0f);
constexpr float kLowerLength = e2e::kArmLowerLength, kUpperLength = e2e::kArmUpperLength;

LocationDescription Scene() { return e2e::ArmLocation("o3d", kEye, kView); }

GeneratedModel Arm() { return e2e::RedGreenArm(); }

void ArmProject(const Vector3& p, int* x, int* y) { e2e::ProjectThroughCamera(kEye, kView, kWidth, kHeight, p, x, y); }

using e2e::ArmChannel;
bool IsRed(std::uint32_t c) { return e2e::IsArmRed(c); }
bool IsGreen(std::uint32_t c) { return e2e::IsArmGreen(c); }

// The middle of the lower box, and of the upper box in its rest pose.
Vector3 LowerMiddle() { return Vector3(kPlace.x, kLowerLength * 0.5f, kPlace.z); }
Vector3 UpperMiddle() { return Vector3(kPlace.x, kLowerLength + kUpperLength * 0.5f, kPlace.z); }

const char* const kScript = R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end
local function near(a, b) return abs(a - b) < 0.05 end

TerrainLoad("data\\locations\\o3d\\o3d.trn")
arm = CreateObject("data\\objects\\arm.Object3D")
check("created", arm ~= nil)
Place(arm, {x = 20, y = 0, z = 10})

frames = 0
function Render()
    frames = frames + 1
end
local function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
function Driver()
    WaitFrames(8)
    local p = go(arm, "pos")
    check("pos", near(p.x, 20) and near(p.y, 0) and near(p.z, 10))
    local b, d = GetBonePos(arm, "arm_1")
    check("upper bone at rest", b ~= nil and near(b.x, 20) and near(b.y, 100) and near(b.z, 10) and near(d.y, 1))
    check("no bone", GetBonePos(arm, "leg_0") == nil)
    check("bones", GetBones(arm).arm == 2)
    local anims = GetObject3DAnimList(arm)
    check("animations", anims ~= nil and getn(anims) == 2 and anims[1] == "raise" and anims[2] == "wave")
    local list = ObjectList("OBJECT3D")
    check("list", getn(list) == 1 and list[1] == arm)
    ScreenShot("rest")
    WaitFrames(2)
    Anim(arm, "raise", 0, 100, 0.25)
    local waited = 0
    repeat
        NextTask()
        waited = waited + 1
        b, d = GetBonePos(arm, "arm_1")
    until d.y < 0.6 or waited > 3000
    check("raised", d.y < 0.6 and d.x < -0.5)
    check("upper bone stays on the lower", near(b.y, 100))
    ScreenShot("raised")
    WaitFrames(2)
    TerrainSave("data\\locations\\copy\\one.trn")
    TerrainLoad("data\\locations\\copy\\one.trn")
    local again = ObjectList("OBJECT3D")
    check("reloaded", getn(again) == 1)
    if getn(again) == 1 then
        local q = go(again[1], "pos")
        check("reloaded pos", near(q.x, 20) and near(q.z, 10))
        Alpha(again[1], 0.3)
        WaitFrames(4)
        check("faded", near(Alpha(again[1]), 0.3))
        ScreenShot("faded")
        WaitFrames(2)
    end
    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    Exit()
end
CreateTask("Driver")
)";

// A game directory with the demo data and the generated location.
void PrepareGameDirectory(const testutil::TempDir& dir)
{
    fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
    std::string error;
    ASSERT_TRUE(WriteGeneratedLocation(Scene(), dir.str(), &error)) << error;
}

// Runs the arm script in the directory; the two screenshots decoded.
void RunArm(const testutil::TempDir& dir, Picture* rest, Picture* raised)
{
    testutil::WriteFile(dir / "test_main.lua", kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "rest.tga"), rest)) << r.log;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "raised.tga"), raised)) << r.log;
    ASSERT_EQ(rest->width, kWidth);
}

class Object3DGame : public ::testing::Test {
protected:
    void SetUp() override { PrepareGameDirectory(dir); }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    testutil::TempDir dir;
};

} // namespace object3dgame

using namespace object3dgame;

TEST_F(Object3DGame, PlacedArmIsDrawnRaisedSavedAndLoadedBack)
{
    std::string error;
    ASSERT_TRUE(WriteGeneratedModel(Arm(), dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
    Picture rest, raised;
    RunArm(dir, &rest, &raised);
    if (HasFatalFailure()) return;

    int x = 0, y = 0;
    ArmProject(LowerMiddle(), &x, &y);
    EXPECT_TRUE(IsRed(rest.At(x, y))) << "lower box at " << x << "," << y << std::hex << " " << rest.At(x, y);
    EXPECT_TRUE(IsRed(raised.At(x, y))) << "lower box moved: " << std::hex << raised.At(x, y);
    ArmProject(UpperMiddle(), &x, &y);
    EXPECT_TRUE(IsGreen(rest.At(x, y))) << "upper box at " << x << "," << y << std::hex << " " << rest.At(x, y);
    EXPECT_FALSE(IsGreen(raised.At(x, y))) << "upper box still there: " << std::hex << raised.At(x, y);
    // Raised toward -x: the upper box now lies left of the lower one's top.
    ArmProject(Vector3(kPlace.x - kUpperLength * 0.5f, kLowerLength, kPlace.z), &x, &y);
    EXPECT_TRUE(IsGreen(raised.At(x, y)))
        << "raised upper box at " << x << "," << y << std::hex << " " << raised.At(x, y);
    // Well away from the arm the ground shows.
    ArmProject(Vector3(-200.0f, 0.0f, 100.0f), &x, &y);
    EXPECT_FALSE(IsRed(rest.At(x, y)) || IsGreen(rest.At(x, y))) << std::hex << rest.At(x, y);

    // Loaded back and faded to 0.3: the ground shows through the lower box.
    Picture faded;
    ASSERT_TRUE(e2e::DecodeTga(File("faded.tga"), &faded));
    ArmProject(LowerMiddle(), &x, &y);
    const std::uint32_t opaque = rest.At(x, y), through = faded.At(x, y);
    EXPECT_GT(ArmChannel(through, 1), ArmChannel(opaque, 1) + 20) << std::hex << opaque << " " << through;
    EXPECT_GT(ArmChannel(through, 2), ArmChannel(opaque, 2) + 20) << std::hex << opaque << " " << through;

    // The object's entry in the saved object list, with its place.
    const std::string dyn = File("data/locations/copy/one.dyn");
    EXPECT_NE(dyn.find("(obj \"data\\objects\\arm.Object3D\""), std::string::npos) << dyn;
    EXPECT_NE(dyn.find(" (scale 1.000)\n"), std::string::npos) << dyn;
    EXPECT_NE(dyn.find(" (pos 20.000 0.000 10.000)\n"), std::string::npos) << dyn;
}

TEST_F(Object3DGame, CalBinaryFilesGiveTheSamePixels)
{
    std::string error;
    ASSERT_TRUE(WriteGeneratedModel(Arm(), dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
    testutil::TempDir binaryDir;
    PrepareGameDirectory(binaryDir);
    ASSERT_TRUE(WriteGeneratedModelBinary(Arm(), binaryDir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
    Picture text, binary, raised;
    RunArm(dir, &text, &raised);
    if (HasFatalFailure()) return;
    RunArm(binaryDir, &binary, &raised);
    if (HasFatalFailure()) return;
    ASSERT_EQ(binary.width, text.width);
    ASSERT_EQ(binary.height, text.height);
    int differing = 0;
    for (std::size_t i = 0; i < text.pixels.size(); ++i)
        if (!e2e::NearColour(text.pixels[i], binary.pixels[i])) ++differing;
    EXPECT_EQ(differing, 0);
    int x = 0, y = 0;
    ArmProject(UpperMiddle(), &x, &y);
    EXPECT_TRUE(IsGreen(binary.At(x, y))) << std::hex << binary.At(x, y);
}

// Damaged models: 17 bones, a face index past the vertices, a frame-box file claiming 2^31 - 1
// boxes, a zero-length animation with events, a binary mesh whose last face names vertex 1000000
// (Cal3D's loader followed it, and the game died with a segmentation fault when the object was
// made). Each object is made (with or without a model), placed and animated; the binary mesh loses
// its face with a console line; the program runs on and ends normally.
TEST_F(Object3DGame, DamagedModelsNeitherStopNorHangTheProgram)
{
    std::string error;
    GeneratedModel seventeen = Arm();
    seventeen.boxes.resize(17, Arm().boxes[1]);
    seventeen.objectPath = "data\\objects\\seventeen.Object3D";
    ASSERT_TRUE(WriteGeneratedModel(seventeen, dir.str(), "data\\models\\seventeen\\seventeen.mdf", &error)) << error;

    GeneratedModel face = Arm();
    face.objectPath = "data\\objects\\face.Object3D";
    ASSERT_TRUE(WriteGeneratedModel(face, dir.str(), "data\\models\\face\\face.mdf", &error)) << error;
    std::string mesh = File("data/models/face/face_mesh.raw");
    const std::size_t at = mesh.find("(face vertices 0 1 2)");
    ASSERT_NE(at, std::string::npos);
    mesh.replace(at, 21, "(face vertices 0 1 999)");
    testutil::WriteFile(dir / "data/models/face/face_mesh.raw", mesh);

    GeneratedModel boxes = Arm();
    boxes.objectPath = "data\\objects\\boxes.Object3D";
    ASSERT_TRUE(WriteGeneratedModel(boxes, dir.str(), "data\\models\\boxes\\boxes.mdf", &error)) << error;
    std::string box = File("data/models/boxes/boxes_raise.box");
    ASSERT_GE(box.size(), 4u);
    box[0] = '\xff';
    box[1] = '\xff';
    box[2] = '\xff';
    box[3] = '\x7f';
    testutil::WriteFile(dir / "data/models/boxes/boxes_raise.box", box);

    GeneratedModel still = Arm();
    still.objectPath = "data\\objects\\still.Object3D";
    GeneratedAnimation zero;
    zero.name = "still";
    zero.duration = 0.0f;
    zero.events = {"(rotate 0 0.5)", "(step 0 1)"};
    still.animations.push_back(zero);
    still.standardAnim = "still";
    ASSERT_TRUE(WriteGeneratedModel(still, dir.str(), "data\\models\\still\\still.mdf", &error)) << error;

    GeneratedModel far = Arm();
    far.objectPath = "data\\objects\\far.Object3D";
    ASSERT_TRUE(WriteGeneratedModelBinary(far, dir.str(), "data\\models\\far\\far.mdf", &error)) << error;
    std::string farMesh = File("data/models/far/far.cmf");
    ASSERT_GE(farMesh.size(), 4u);
    const std::int32_t farVertex = 1000000;
    std::memcpy(&farMesh[farMesh.size() - 4], &farVertex, 4);
    testutil::WriteFile(dir / "data/models/far/far.cmf", farMesh);

    testutil::WriteFile(dir / "test_main.lua", R"(TerrainLoad("data\\locations\\o3d\\o3d.trn")
names = {"seventeen", "face", "boxes", "still", "far"}
ids = {}
for i = 1, getn(names) do
    local id = CreateObject("data\\objects\\" .. names[i] .. ".Object3D")
    if id then
        tinsert(ids, id)
        Place(id, {x = -150 + 100 * i, y = 0, z = 0})
    else
        print("no object: " .. names[i])
    end
end
frames = 0
function Render()
    frames = frames + 1
end
function Driver()
    while frames < 5 do NextTask() end
    if Object("boxes") then Anim("boxes", "raise", 0, 100, 1) end
    if Object("still") then Anim("still", "still", 0, -1, 1) end
    if Object("far") then Anim("far", "raise", 0, 100, 1) end
    while frames < 60 do NextTask() end
    print("objects: " .. getn(ObjectList("OBJECT3D")))
    ScreenShot("damaged")
    local r = frames
    while frames < r + 2 do NextTask() end
    Exit()
end
CreateTask("Driver")
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 60.0);
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("objects: 5"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("far.cmf: 1 faces name missing vertices and are dropped"), std::string::npos) << r.log;
    EXPECT_TRUE(fs::exists(dir / "damaged.tga")) << r.log;
}
