// End to end: sizes that scripts give the screen's pictures and its bottom band, in the real game
// program headless. A bottom margin is bound to the screen (none below 0, the whole screen at
// most) and the background keeps its place; a picture of the screen larger than any screen, or of
// a negative size, is an argument error that pcall catches, nothing is written, and the game goes
// on taking pictures.
#include <gtest/gtest.h>

#include <string>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tests/graphics/BackgroundFixtures.h"

// A named namespace: the test files of this folder are compiled together.
namespace screensizes {

using e2e::Picture;
using e2e::RunResult;

constexpr std::uint32_t kTop = 0xff0000u, kBottom = 0x0000ffu;

class ScreenSizes : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        // A background of the screen's size: red above its middle row, blue below.
        testutil::WriteFile(dir / "bkg/tb.tga",
                            bkgfix::ColourTga(320, 240, [](int, int y) { return y < 120 ? kTop : kBottom; }));
        Script("bkg/tb.txt", std::string("bitmap bkg\\tb.tga\n") + bkgfix::kCamera);
    }
    Picture Load(const std::string& name) const
    {
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / name), &p)) << name;
        return p;
    }
};

// "-size" with a width or height that is no whole number from 1 up opens the window at the size
// it would have had without the option, and the log says so (it opened a window of one pixel).
TEST_F(ScreenSizes, ASizeOptionThatIsNoWindowSizeKeepsTheWindowsSizeAndSaysSo)
{
    Script("test_main.lua", "writeto(\"size.txt\") write(ScreenWidth(), \"x\", ScreenHeight()) writeto() Exit()\n");
    const std::pair<std::string, std::string> sizes[] = {{"0", "0"}, {"-5", "-7"}, {"abc", "def"}, {"640", "480px"}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(width + " " + height);
        const RunResult r =
            e2e::RunGameWithArguments(dir.path(), {"-window", "-size", width, height, "-luamain", "test_main.lua"});
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(testutil::ReadFile(dir / "size.txt"), "1024x768") << r.log;
        EXPECT_NE(r.log.find("Option -size \"" + width + "\" \"" + height + "\" is no window size"), std::string::npos)
            << r.log;
    }
}

TEST_F(ScreenSizes, ABottomMarginIsBoundToTheScreen)
{
    RunCleanScript(std::string(kFrameCounterScript) + kCheckScript + R"(
function Update()
    if not loaded then
        BkgLoad("bkg\\tb.txt")
        loaded = 1
    end
end
local function Shot(name)
    WaitFrames(3)
    ScreenShot(name)
    WaitFrames(2)
end
function Driver()
    WaitFrames(2)
    local cases = {{-1e300, 0}, {-100000, 0}, {-1, 0}, {12.7, 12}, {1e300, 240}, {100000, 240}, {240, 240}, {0, 0}}
    for i = 1, getn(cases) do
        local given, bound = cases[i][1], cases[i][2]
        local got = BkgDwnMargin(given)
        check(format("BkgDwnMargin(%g) gave %s", given, tostring(got)), got == bound and _bkgDwnMargin == bound)
        check(format("BkgDwnMargin() after %g", given), BkgDwnMargin() == bound)
    end
    Shot("none")
    BkgDwnMargin(-100000)
    Shot("below")
    BkgDwnMargin(120)
    Shot("half")
    Report()
end
CreateTask("Driver")
)");
    // A margin below 0 is none: the picture fills the screen as without one.
    for (const char* name : {"none.tga", "below.tga"}) {
        const Picture p = Load(name);
        ASSERT_EQ(p.height, 240) << name;
        EXPECT_EQ(p.At(160, 40), kTop) << name;
        EXPECT_EQ(p.At(160, 200), kBottom) << name;
    }
    // A band of half the screen: the picture is squeezed into the top half.
    const Picture half = Load("half.tga");
    EXPECT_EQ(half.At(160, 20), kTop);
    EXPECT_EQ(half.At(160, 100), kBottom);
}

TEST_F(ScreenSizes, APictureSizeNoScreenHasIsAnArgumentError)
{
    RunCleanScript(std::string(kFrameCounterScript) + kCheckScript + R"(
function Driver()
    WaitFrames(2)
    local bad = {
        {"GetScreenBitmap", 1, function() return GetScreenBitmap(100000, 100000) end},
        {"GetScreenBitmap", 2, function() return GetScreenBitmap(64, 100000) end},
        {"GetScreenBitmap", 1, function() return GetScreenBitmap(-1, 48) end},
        {"GetScreenBitmap", 1, function() return GetScreenBitmap(1e300, 48) end},
        {"SaveScreenToFile", 2, function() SaveScreenToFile("big.tga", 100000, 100000) end},
        {"SaveScreenToFile", 3, function() SaveScreenToFile("tall.tga", 32, 100000) end},
        {"SaveScreenToFile", 2, function() SaveScreenToFile("negative.tga", -5, 10) end},
    }
    for i = 1, getn(bad) do
        local ok, message = pcall(bad[i][3])
        message = tostring(message)
        check(format("case %d is refused: %s", i, message), not ok)
        check(format("case %d names its argument: %s", i, message),
              strfind(message, format("bad argument #%d to \"%s\"", bad[i][2], bad[i][1]), 1, 1) ~= nil)
    end
    -- The back buffer is free again: pictures of every size a screen has still come.
    local small = GetScreenBitmap(64, 48)
    check("a small picture", BitmapWidth(small) == 64 and BitmapHeight(small) == 48)
    local whole = GetScreenBitmap()
    check("the screen's picture", BitmapWidth(whole) == 320 and BitmapHeight(whole) == 240)
    SaveScreenToFile("ok.tga", 32, 24)
    ScreenShot("after")
    WaitFrames(2)
    Report()
end
CreateTask("Driver")
)");
    for (const char* name : {"big.tga", "tall.tga", "negative.tga"}) EXPECT_FALSE(Exists(name)) << name;
    EXPECT_EQ(Load("ok.tga").width, 32);
    EXPECT_EQ(Load("ok.tga").height, 24);
    EXPECT_EQ(Load("after.tga").width, 320);
}

} // namespace screensizes
