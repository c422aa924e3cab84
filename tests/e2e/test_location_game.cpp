// End to end: a generated location in the real game program, headless. The scripts load it and
// read its name, fog, camera and objects back, save it, load the copy and save it again; the
// saved files must be the same, the walk area must leave out the cliff and what lies behind it,
// a damaged walk-area file must load as if it were absent, and a screenshot must show the
// ground, the water and a model where the camera puts them, with the fog hiding what lies
// beyond its end; the location's change itself draws that picture, before play resumes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;
const Vector3 kEye(0.0f, 300.0f, 300.0f);
const Vector3 kView(0.0f, -1.0f, -1.0f);
constexpr std::uint8_t kFog[3] = {200, 90, 200};

LocationDescription Scene()
{
    LocationDescription d;
    d.path = "data\\locations\\e2e\\e2e.trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.heightFactor = 0.5f;
    d.name = "e2e";
    d.fog = std::make_pair(450, 600);
    d.bkgColor[0] = kFog[0];
    d.bkgColor[1] = kFog[1];
    d.bkgColor[2] = kFog[2];
    GeneratedTexture grass;
    grass.name = "data\\locations\\e2e\\grass";
    grass.code = 1;
    grass.colour[0] = 40;
    grass.colour[1] = 200;
    grass.colour[2] = 40;
    d.textures.push_back(grass);
    GeneratedTexture water;
    water.name = "data\\locations\\e2e\\water";
    water.colour[0] = 60;
    water.colour[1] = 110;
    water.colour[2] = 230;
    d.waterTextures.push_back(water);
    // A pond around the centre: its vertices one level down, water up to level 0.
    d.levels.push_back({7, 7, 9, 9, -1, 0});
    d.water.push_back({6, 6, 9, 9, 1, 0});
    // A cliff three levels high from vertex column 13 on: the cells of column 12 are too steep
    // and columns 13 to 15 behind them cannot be reached from the teleport.
    d.levels.push_back({13, 0, 16, 16, 3, 0});
    d.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
    d.objects.push_back({"data\\locations\\e2e\\crate.mdl", -100.0f, 0.0f, 0.0f, 12.0f, "crate"});
    d.camera = std::make_pair(kEye, kView);
    return d;
}

// The screen pixel of a world point through the location's camera: the up vector +y, the
// aspect height over width, and the field of view that the Background fits to its full-screen
// viewport, 45 degrees times width over height.
void Project(const Vector3& p, int* x, int* y)
{
    Vector3 f = kView;
    f.Normalize();
    Vector3 right = Vector3::Cross(f, Vector3(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3 up = Vector3::Cross(right, f);
    const Vector3 d = p - kEye;
    const float fov = 45.0f * static_cast<float>(kWidth) / static_cast<float>(kHeight);
    const float t = std::tan(fov * kPi / 360.0f);
    const float aspect = static_cast<float>(kHeight) / static_cast<float>(kWidth);
    const float cx = Vector3::Dot(d, right) / Vector3::Dot(d, f) / t;
    const float cy = Vector3::Dot(d, up) / Vector3::Dot(d, f) / (t * aspect);
    *x = static_cast<int>(std::lround(kWidth / 2.0f * (1.0f + cx)));
    *y = static_cast<int>(std::lround(kHeight / 2.0f * (1.0f - cy)));
}

int Channel(std::uint32_t c, int i) { return static_cast<int>((c >> (16 - 8 * i)) & 255u); }

std::int32_t ReadI32(const std::string& bytes, std::size_t at)
{
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

class LocationGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir.path() / "data", fs::copy_options::recursive);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(Scene(), dir.str(), &error)) << error;
    }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    // Runs the game on test_main.lua: it ends by itself, with no script error.
    RunResult RunMain() const
    {
        RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
        EXPECT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
        return r;
    }
    // The picture shows the ground, the water and the crate where the camera puts them, and the
    // fog beyond its end.
    void ExpectTheLocationIn(const fs::path& file, const std::string& log) const
    {
        ASSERT_TRUE(fs::exists(file)) << log;
        Picture p;
        ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(file), &p));
        ASSERT_EQ(p.width, kWidth);
        int x = 0, y = 0;
        Project(Vector3(100.0f, 0.0f, 100.0f), &x, &y);
        const std::uint32_t ground = p.At(x, y);
        EXPECT_GT(Channel(ground, 1), Channel(ground, 0) + 40)
            << "grass at " << x << "," << y << std::hex << " " << ground;
        EXPECT_GT(Channel(ground, 1), Channel(ground, 2) + 40);
        Project(Vector3(0.0f, 0.0f, 0.0f), &x, &y);
        const std::uint32_t water = p.At(x, y);
        EXPECT_GT(Channel(water, 2), Channel(water, 0) + 40)
            << "water at " << x << "," << y << std::hex << " " << water;
        EXPECT_GT(Channel(water, 2), Channel(water, 1)) << std::hex << water;
        Project(Vector3(-100.0f, 12.0f, 0.0f), &x, &y);
        const std::uint32_t crate = p.At(x, y);
        EXPECT_GT(Channel(crate, 0), Channel(crate, 2) + 30)
            << "crate at " << x << "," << y << std::hex << " " << crate;
        EXPECT_GT(Channel(crate, 0), Channel(crate, 1)) << std::hex << crate;
        // The top row looks at ground more than 600 units away: all fog.
        for (int px : {40, 160, 280}) {
            const std::uint32_t far = p.At(px, 1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(Channel(far, c), kFog[c], 24) << std::hex << far;
        }
    }
    testutil::TempDir dir;
};

TEST_F(LocationGame, LoadsReadsBackSavesAndShowsTheLocation)
{
    testutil::WriteFile(dir / "test_main.lua", R"(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

TerrainLoad("data\\locations\\e2e\\e2e.trn")
check("loaded", TerrainLoaded() == 1)
local name = TrnName()
check("name", name == "e2e")
local s, e, m = Fog()
check("fog", s == 450 and e == 600 and m == 2000)
check("object name", TrnObjName(2) == "crate")
check("no object", TrnObjName(99) == nil)
SetObjName(2, "box")
check("renamed", TrnObjName(2) == "box")
SetObjName(2, "crate")

TerrainSave("data\\locations\\copy\\one.trn")
TerrainLoad("data\\locations\\copy\\one.trn")
TerrainSave("data\\locations\\copy\\two.trn")
TerrainLoad("data\\locations\\e2e\\e2e.trn")

frames = 0
function Render()
    frames = frames + 1
end
function Driver()
    while frames < 8 or currentTime < 0.3 do NextTask() end
    local eye = GetCamPos()
    check("camera", abs(eye.x) < 0.01 and abs(eye.y - 300) < 0.01 and abs(eye.z - 300) < 0.01)
    local pos, dir = CameraPosDir()
    check("game camera", abs(pos.y - 300) < 0.01 and abs(pos.z - 300) < 0.01 and abs(dir.y - dir.z) < 1e-4)
    check("camera pitch", abs(CameraRx() + 0.7854) < 1e-3 and abs(CameraRy()) < 1e-6)
    ScreenShot("location_shot")
    local r = frames
    while frames < r + 2 do NextTask() end
    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    Exit()
end
CreateTask("Driver")
)");
    const RunResult r = RunMain();
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;

    // Saved, reloaded and saved again: the same files.
    for (const char* ext : {".trn", ".col", ".area"}) {
        const std::string one = File((std::string("data/locations/copy/one") + ext).c_str());
        const std::string two = File((std::string("data/locations/copy/two") + ext).c_str());
        EXPECT_FALSE(one.empty()) << ext;
        EXPECT_TRUE(one == two) << ext << " differs: " << one.size() << " and " << two.size() << " bytes";
    }
    // Two triangles per walkable cell: 16 x 16 cells less the cliff column and the 3 columns
    // behind it.
    const std::string area = File("data/locations/copy/one.area");
    ASSERT_GE(area.size(), 8u);
    EXPECT_EQ(ReadI32(area, 4), 2 * (16 * 16 - 4 * 16));

    ExpectTheLocationIn(dir / "location_shot.tga", r.log);
}

// A location change draws the new location's first frame itself, before the frame it happened
// in ends (behind the loading screen, which stays on the screen): the back buffer holds the
// location right after the script's TerrainLoad returns, without a frame drawn since.
TEST_F(LocationGame, ALocationChangeDrawsTheNewLocationBeforePlayResumes)
{
    testutil::WriteFile(dir / "test_main.lua", R"(frames = 0
function Render()
    frames = frames + 1
end
function Driver()
    while frames < 3 do NextTask() end
    TerrainLoad("data\\locations\\e2e\\e2e.trn")
    SaveBitmap("after_load.tga", GetScreenBitmap())
    Exit()
end
CreateTask("Driver")
)");
    const RunResult r = RunMain();
    ExpectTheLocationIn(dir / "after_load.tga", r.log);
}

TEST_F(LocationGame, DamagedWalkAreaLoadsAsIfAbsent)
{
    testutil::WriteFile(dir / "test_main.lua", R"(TerrainLoad("data\\locations\\e2e\\e2e.trn")
TerrainSave("data\\locations\\copy\\good.trn")
Exit()
)");
    RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_EQ(r.status, 0) << r.log;
    const std::string good = File("data/locations/copy/good.area");
    ASSERT_FALSE(good.empty());
    std::string damaged = good;
    damaged[4] = '\x7f'; // a triangle count far beyond what the file holds
    testutil::WriteFile(dir / "data/locations/copy/good.area", damaged);
    testutil::WriteFile(dir / "test_main.lua", R"(TerrainLoad("data\\locations\\copy\\good.trn")
TerrainSave("data\\locations\\copy\\again.trn")
Exit()
)");
    r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(File("data/locations/copy/again.area") == good) << "built from the grid as without the file";
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
}

} // namespace
