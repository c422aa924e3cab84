// End to end: the scripts draw frames themselves in the real game program, headless. GameRender
// draws one whole frame at once (its Render runs once, a screenshot asked for is written before
// it returns), with or without presenting it; called from Render it draws nothing, nor does
// ClearScene there; ClearScene shows the loading picture for the frames asked, calling the named
// function in each.
#include <gtest/gtest.h>

#include <string>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/gui/GuiGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace framefunctionsgame {

// The loading picture's colour, and the square Render draws: x 100..219, y 80..159 of 320 x 240.
constexpr std::uint32_t kLoading = 0x20a040;

const char* const kScript = R"(checks = {}
function check(name, ok)
    if not ok then tinsert(checks, name) end
end
function Exists(name) local f = openfile(name, "r") if f then closefile(f) return 1 end return nil end
colour = RGBA(1, 0, 0)
frames = 0
function Render()
    frames = frames + 1
    HUDBegin()
    DrawRectangle({x = 100, y = 80, z = 0}, 120, 80, colour)
    HUDEnd()
    if nested then
        local before = frames
        GameRender()
        ClearScene(nil, 2, "OnLoading")
        check("no frame inside a frame", frames == before)
    end
end
loads = 0
function OnLoading()
    loads = loads + 1
    if loads == 2 then SaveBitmap("loading.tga", GetScreenBitmap()) end
end
function Driver()
    -- The engine draws no frame before its first logic tick.
    while frameCount < 2 do NextTask() end
    local before = frames
    ScreenShot("red")
    GameRender(0)
    check("one frame", frames == before + 1)
    check("red written at once", Exists("red.tga"))
    colour = RGBA(0, 0, 1)
    ScreenShot("blue")
    GameRender()
    check("blue written at once", Exists("blue.tga"))
    nested = 1
    local f = frames
    while frames < f + 3 do NextTask() end
    nested = nil
    check("no loading screen inside a frame", loads == 0)
    ClearScene("data\\bitmap\\green", 3, "OnLoading")
    check("three loading frames", loads == 3)
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    Exit()
end
CreateTask("Driver")
)";

} // namespace framefunctionsgame

class FrameFunctionsGame : public e2e::GameDirectory {};

TEST_F(FrameFunctionsGame, ScriptsDrawWholeFramesAndLoadingScreens)
{
    namespace here = framefunctionsgame;
    testutil::WriteFile(dir / "data/bitmap/green.tga", MakeGuiSolidTga(8, 8, here::kLoading));
    const e2e::RunResult r = RunCleanScript(here::kScript);

    struct Case {
        const char* file;
        std::uint32_t inside, outside; // at the square's middle and beside it
    };
    const Case cases[] = {
        {"red.tga", 0xff0000, 0x000000},
        {"blue.tga", 0x0000ff, 0x000000},
        {"loading.tga", here::kLoading, here::kLoading},
    };
    for (const Case& c : cases) {
        e2e::Picture p;
        ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / c.file), &p)) << c.file << "\n" << r.log;
        ASSERT_EQ(p.width, 320) << c.file;
        EXPECT_TRUE(e2e::NearColour(p.At(160, 120), c.inside, 8)) << c.file << std::hex << " " << p.At(160, 120);
        EXPECT_TRUE(e2e::NearColour(p.At(60, 120), c.outside, 8)) << c.file << std::hex << " " << p.At(60, 120);
    }
}
