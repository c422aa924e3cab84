// End to end: the demo in an 800 x 600 window, played by real clicks and keys in the real game (the
// shell's own main script) under a virtual X server, read back from the game's screenshots. The
// menu's status line tells a message for its time, then the profile again. A long message wraps
// within the middle of the screen, clear of the hero's bars. The trader's texts keep their
// wrapped lines apart; the buy dialog is large enough to read and hides the shelf under it; a
// right click on an item the hero cannot pay for says what it costs; the weapon slot without a
// weapon item shows the blade the hero fights with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demolargewindow {

using e2e::CountIn;
using e2e::Picture;

constexpr int kWidth = 800, kHeight = 600;
// The game's 640 x 480 layout at 1.25 times, y down from the top: the menu's SAVE GAME button;
// the text window's CLOSE button; the trader's TRADE row; the middle of the shop's shelf cell
// (column, row); the inventory's weapon slot (32 x 64 at (216, 104) of the window at (328, 8));
// the left edge of the hero's bars (the status window at x 596).
constexpr int kSaveGameX = 400, kSaveGameY = 336;
constexpr int kTextCloseX = 685, kTextCloseY = 437;
constexpr int kTradeRowX = 280, kTradeRowY = 250;
constexpr int ShelfX(int column) { return (32 + 32 * column) * 5 / 4; }
constexpr int ShelfY(int row) { return (328 + 32 * row) * 5 / 4; }
constexpr int kWeaponSlotLeft = (328 + 216) * 5 / 4, kWeaponSlotTop = (480 - 208 + 40) * 5 / 4;
constexpr int kWeaponSlotWidth = 32 * 5 / 4, kWeaponSlotHeight = 64 * 5 / 4;
constexpr int kBarsLeft = 596 * 5 / 4;

int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); }

// The rows of the rectangle that hold a pixel passing the test, as runs [first, last] from the top.
template <typename Test>
std::vector<std::pair<int, int>> RowRuns(const Picture& p, int left, int top, int right, int bottom, Test test)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = top; y < bottom; ++y) {
        if (CountIn(p, left, y, right, y + 1, test) == 0) continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    return runs;
}

class LargeWindow : public demosteps::RealInputShellGame {
protected:
    LargeWindow() : RealInputShellGame(demosteps::kShotScript, {kWidth, kHeight}, {1024, 768}) {}
    e2e::InputPhase At(int x, int y, bool right = false) const { return e2e::ClickAt(display, x, y, right); }
    Picture Load(const std::string& name) const
    {
        const Picture p = e2e::LoadShot(dir.path(), name);
        EXPECT_EQ(p.width, kWidth) << name;
        return p;
    }
};

// The message line's letters (RGBA 1, 0.9, 0.6) and the text windows' white letters.
bool MessageLetter(std::uint32_t c) { return Channel(c, 16) > 200 && Channel(c, 8) > 170 && Channel(c, 0) < 180; }
bool WhiteLetter(std::uint32_t c) { return Channel(c, 16) > 200 && Channel(c, 8) > 200 && Channel(c, 0) > 200; }

} // namespace demolargewindow

using namespace demolargewindow;

TEST_F(LargeWindow, StatusLinesPassAndALongMessageWrapsClearOfTheBars)
{
    // Without a game, SAVE GAME says there is none to save; a few seconds on, the menu's status
    // line names the profile again. In a game the hero falls: the long line that says so and what
    // to do wraps on two lines or more, none of them reaching the screen's edge or the bars.
    const std::string result = Play(R"LUA(
function Status() return GUIObjText("main_menu", "status") end
function Driver()
    WaitDrawn(3)
    Rec("none " .. A(Input(1, function() return Status() == "NO GAME TO SAVE" end)))
    local said = currentTime
    WaitFor(function() return currentTime > %said + 5 end, 100000)
    Rec("then " .. A(Status()))
    NewGame()
    local hero = TraceActor()
    go(hero, "damage", go(hero, "hp") + 1)
    WaitFor(function() return Said("YOU HAVE FALLEN") end, 300)
    WaitDrawn(5)
    Shot("fallen")
    Finish()
end
)LUA",
                                    {At(kSaveGameX, kSaveGameY)});
    EXPECT_EQ(result, "none 1;then PROFILE: PLAYER;") << log;
    const Picture p = Load("fallen");
    // The message line: under the key bar, above the middle of the screen.
    const auto runs = RowRuns(p, 200, 40, 600, kHeight / 2, MessageLetter);
    EXPECT_GE(runs.size(), 2u) << "the long line wraps";
    for (const auto& [top, bottom] : runs) {
        EXPECT_EQ(CountIn(p, 0, top, 8, bottom + 1, MessageLetter), 0) << "clear of the left edge, row " << top;
        EXPECT_EQ(CountIn(p, kBarsLeft - 4, top, kWidth, bottom + 1, MessageLetter), 0)
            << "clear of the bars, row " << top;
    }
}

TEST_F(LargeWindow, TheTradersTextsAndShopReadWellAndARightClickSaysWhatItLacks)
{
    // A click on the trader: his first text's wrapped lines stand apart. His shop: a right click
    // on the greatsword, dearer than the hero's batteries, says so; the inventory beside the shop
    // shows in the weapon slot the blade the hero fights with. A left click on the saber opens the
    // buy dialog: large, and the shelf does not show through it.
    const std::string result =
        Play(R"LUA(
function TextOpen() return GUIVisible("text_view") == 1 end
function Driver()
    NewGame()
    Aim("trader")
    Rec("talk " .. A(Input(1, TextOpen, 600)))
    WaitDrawn(5)
    Shot("text")
    for k = 2, 4 do
        if TextOpen() then Input(k, function() return not TextOpen() end) WaitDrawn(5) end
    end
    WaitFor(function() return GUIVisible("actor_list") == 1 end, 100)
    Rec("shop " .. A(Input(5, function() return GUIVisible("shop") == 1 end, 300)))
    WaitDrawn(5)
    Shot("shop")
    Rec("told " .. A(Input(6, function() return Said("GREATSWORD COSTS 75 BATTERIES: YOU HAVE 50") end, 300)))
    Rec("dialog " .. A(Input(7, function() return GUIVisible("buyDialog") == 1 end, 300)))
    WaitDrawn(5)
    Shot("dialog")
    Finish()
end
)LUA",
             {e2e::AimedClick(display, dir.path(), {kWidth, kHeight}), At(kTextCloseX, kTextCloseY),
              At(kTextCloseX, kTextCloseY), At(kTextCloseX, kTextCloseY), At(kTradeRowX, kTradeRowY),
              At(ShelfX(2), ShelfY(0), true), At(ShelfX(0), ShelfY(0))});
    EXPECT_EQ(result, "talk 1;shop 1;told 1;dialog 1;") << log;

    // The text window's letters (it lies along the bottom, 560 x 140 at (40, 8)): between two
    // lines of the text, three rows at least without a letter.
    const auto lines = RowRuns(Load("text"), 60, (480 - 148 + 36) * 5 / 4, 740, (480 - 8) * 5 / 4, WhiteLetter);
    ASSERT_GE(lines.size(), 2u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_GE(lines[i].first - lines[i - 1].second - 1, 3) << "rows between line " << i << " and " << i + 1;

    // The weapon slot, with no weapon item in it, shows the hero's own blade, dimmed: its steel
    // down the slot's middle, where the slot's mark is a hollow outline.
    const Picture shop = Load("shop");
    const int middle = kWeaponSlotLeft + kWeaponSlotWidth / 2;
    const auto light = [](std::uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0) > 200; };
    EXPECT_GT(CountIn(shop, middle - 1, kWeaponSlotTop + 12, middle + 1, kWeaponSlotTop + 55, light), 20)
        << "the blade";

    // The buy dialog's own colour (0.1, 0.12, 0.2), unmixed with what lies under it, over a
    // large part of the window.
    const auto dialog = [](std::uint32_t c) { return e2e::NearColour(c, 0x1a1f33, 3); };
    EXPECT_GT(CountIn(Load("dialog"), 0, 0, kWidth, kHeight, dialog), 20000);
}
