// End to end: the effect script functions in the real game program, headless. A script's render
// draws the cloth sheet (its strip of grey across the screen, nothing below its bottom edge),
// creates and removes lightning records by id, and switches the per-frame effect step.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"

namespace {

namespace fs = std::filesystem;
using e2e::Picture;
using e2e::RunGame;
using e2e::RunResult;

constexpr int kWidth = 320, kHeight = 240;

// Checks collected by the scripts, reported on the console and ended with Exit().
constexpr const char* kScriptPrologue = R"(checks = {}
function check(name, ok)
    if not ok then tinsert(checks, name) end
end
function Report()
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    Exit()
end
frames = 0
)";

class EffectsGame : public e2e::GameDirectory {
protected:
    RunResult Run(const std::string& script)
    {
        Script("test_main.lua", std::string(kScriptPrologue) + script);
        return RunGame(dir.path(), {"-luamain", "test_main.lua"});
    }
    std::string File(const char* rel) const { return testutil::ReadFile(dir / rel); }
    void ExpectCleanRun(const RunResult& r) const
    {
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File("script_error.log");
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    }
};

TEST_F(EffectsGame, TheClothSheetFillsTheScreenAboveItsBottomEdge)
{
    // The cloth functions are registered after the main script's first run: they are called
    // from the render and the task only.
    const RunResult r = Run(R"(function Render()
    if not clothReady then return end
    frames = frames + 1
    ClothUpdate(0, 0, 3, 0, 1, 0, 0)
    ClothCalcNormals()
    ClothRender()
end
function Driver()
    ClothInit()
    clothReady = 1
    while frames < 6 do NextTask() end
    ScreenShot("cloth_shot")
    local r = frames
    while frames < r + 2 do NextTask() end
    Report()
end
CreateTask("Driver")
)");
    ExpectCleanRun(r);
    Picture p;
    ASSERT_TRUE(e2e::DecodeTga(File("cloth_shot.tga"), &p)) << r.log;
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // A flat sheet facing the light: every vertex shade 253; the camera sees it across the whole
    // width, from above the top of the screen down to its bottom edge at y = -8.
    for (int x : {10, kWidth / 2, kWidth - 10})
        for (int y : {10, kHeight / 2})
            EXPECT_TRUE(e2e::NearColour(p.At(x, y), 0xFDFDFDu, 3)) << x << "," << y << std::hex << " " << p.At(x, y);
    EXPECT_FALSE(e2e::NearColour(p.At(kWidth / 2, kHeight - 4), 0xFDFDFDu, 3)) << "below the sheet";
}

TEST_F(EffectsGame, LightningIdsAndTheEffectSwitch)
{
    const RunResult r = Run(R"(local a = CreateLightning({x = 0, y = 0, z = 0}, {x = 0, y = 10, z = 0})
local b = CreateLightning({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 1, nil, "ten")
check("first id", a >= 1)
check("next id", b == a + 1)
RemoveLightning(a)
RemoveLightning(a)
RemoveLightning()
local c = CreateLightning({x = 1, y = 1, z = 1}, {x = 1, y = 1, z = 1})
check("ids are not given twice", c == b + 1)
check("effects off", UpdateObjects(0) == nil and UpdateObjects() == nil)
check("effects on", UpdateObjects(1) == 1)
check("render flags", RenderObjects() == 1 and RenderObjectsHUD(0) == nil)
Explosion({x = 0, y = 0, z = 0}, 1, 2)
Report()
)");
    ExpectCleanRun(r);
}

} // namespace
