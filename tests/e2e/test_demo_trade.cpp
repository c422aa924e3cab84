// End to end: buying from the trader of the demo's meadow with real clicks in the real game under
// a virtual X server. The hero talks to the trader (his texts end in his menu), picks the menu's
// trade row, and a right click on the shop's shelf buys what lies there: the item comes into the
// hero's backpack. A left click there opens the buy dialog instead, whose button puts the item
// into the hand. In the game the player starts from the shell's menu, "i" then closes the
// inventory and the shop with it, and afterwards every key of the HUD and the shell's Esc and F5
// work as before the trade; the trader's menu closes by its button and by Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demotrade {

namespace fs = std::filesystem;

class DemoTrade : public e2e::RealInputGame {};

TEST_F(DemoTrade, TheTradersShopSellsTheHeroWhatLiesOnItsShelf)
{
    // The shelves are stocked at the start with the saber (two cells high) and med kits; the
    // first cell holds the first item put there, the saber.
    Script("test_main.lua", std::string(e2e::kInputScript) + demosteps::kNewGame + demosteps::kTraderScript + R"LUA(
function Driver()
    WaitDrawn(10)
    local hero = TraceActor()
    Rec("holds saber " .. A(go(hero, "isItem", "saber")))
    local k = DemoTalkToTrader(1)
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    DemoBuyFromTrader(k, "saber")
    Rec("shop " .. A(demo.shop) .. " bought " .. A(demo.bought))
    Finish()
end
CreateTask("Driver")
)LUA");
    const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                                                   demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                                      demosteps::BuyFromTraderInput(display, 0, 0)}));
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "holds saber nil;texts 3 menu 1;shop 1 bought 1;") << r.log;
}

// The game's own main script (the shell), the frames counted, the trader's steps and the HUD's
// windows, then the test's driver: it starts a new game by the shell's own request.
std::string ShellGame(const std::string& driver)
{
    return demohud::ShellMain() + demosteps::kTraderScript + demohud::HudWindowsDriver() + demosteps::kShellNewGame +
           driver + "CreateTask(\"Driver\")\n";
}

// The close button of the trader's menu ("actor_list" at (200, 180), 240 x 140: the button's 60 x
// 20 at (172, 28) from the window's top left, y its lower edge).
constexpr int kMenuCloseX = (200 + 172 + 30) / 2, kMenuCloseY = (480 - 180 - 140 + 28 - 10) / 2;
// The menu's first row (24 high from 36 below the window's top, 224 wide from 8), a spot of the
// window's background below the rows, and the background's colour.
constexpr int kTradeRowLeft = (200 + 8) / 2, kTradeRowTop = (480 - 180 - 140 + 36) / 2;
constexpr int kMenuBackgroundX = (200 + 120) / 2, kMenuBackgroundY = (480 - 180 - 140 + 136) / 2;
constexpr std::uint32_t kMenuColour = 0x1a1e2e;

class DemoTradeInGame : public e2e::RealInputGame {
protected:
    std::string Play(const std::string& driver, const std::vector<e2e::InputPhase>& phases)
    {
        Script("test_main.lua", ShellGame(driver));
        const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        EXPECT_FALSE(r.timedOut) << r.log;
        EXPECT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        return testutil::ReadFile(dir / "result.txt");
    }

    e2e::InputPhase Key(const std::string& key) const { return demohud::Key(display, key); }
};

TEST_F(DemoTradeInGame, AfterATradeEveryKeyOfTheHeroAndTheShellWorks)
{
    // The saber bought, "i" closes the inventory and ends the trade: the shop closes with it.
    // The shell's key bar stayed open all along: the trade, which closes the other windows,
    // leaves it. Then each HUD key opens its window and closes it again, Esc opens the shell's
    // menu and closes it, and F5 saves.
    const std::string result = Play(R"LUA(
keyBarClosed = 0
function KeyBarChanged() if GUIVisible("game_keys") ~= 1 then keyBarClosed = keyBarClosed + 1 end end
function Driver()
    NewGame()
    GUIOnChangeVis("game_keys", "KeyBarChanged")
    local k = DemoTalkToTrader(1)
    Rec("menu " .. A(demo.menu))
    k = DemoBuyFromTrader(k, "saber")
    Rec("shop " .. A(demo.shop) .. " bought " .. A(demo.bought) .. " inventory " .. A(HeroGUIVis("inv")))
    Rec("key bar closed " .. keyBarClosed)
    Rec("i closes both " .. A(Input(k, function() return not HeroGUIVis("inv") and GUIVisible("shop") ~= 1 end, 400)))
    WaitDrawn(3)
    HudWindows(k + 1)
    k = k + 11
    Rec("esc menu " .. A(Input(k, function() return shell.menuOpen end, 400)))
    Rec("esc back " .. A(Input(k + 1, function() return not shell.menuOpen end, 400)))
    Rec("saved " .. A(Input(k + 2, function() return shell.message == "GAME SAVED" end, 400)))
    Finish()
end
)LUA",
                                    demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                       demosteps::BuyFromTraderInput(display, 0, 0),
                                                       {Key("i")},
                                                       demohud::HudKeys(display),
                                                       {Key("Escape"), Key("Escape"), Key("F5")}}));
    EXPECT_EQ(result, "menu 1;shop 1 bought 1 inventory 1;key bar closed 0;i closes both 1;" +
                          demohud::HudWindowsRecord() + "esc menu 1;esc back 1;saved 1;");
    demohud::ExpectHudWindowsDrawn(dir.path());
}

TEST_F(DemoTradeInGame, TheTradersMenuClosesByItsButtonAndByEsc)
{
    // The first talk ends in the trader's menu: its close button closes it. A second click on
    // the trader, who has nothing new to tell, opens the menu at once: Esc closes it and leaves
    // the shell's menu shut. Then "i" opens the inventory: the keys reach the game.
    const std::string result =
        Play(R"LUA(
function Driver()
    NewGame()
    local k = DemoTalkToTrader(1)
    Rec("menu " .. A(demo.menu))
    WaitDrawn(3)
    ScreenShot("menu")
    Rec("button " .. A(Input(k, function() return GUIVisible("actor_list") ~= 1 end, 400)))
    Aim("trader")
    Rec("again " .. A(Input(k + 1, function() return GUIVisible("actor_list") == 1 end, 600)))
    Rec("esc " .. A(Input(k + 2, function() return GUIVisible("actor_list") ~= 1 end, 400)))
    WaitDrawn(5)
    Rec("shell menu " .. A(shell.menuOpen))
    Rec("inventory " .. A(Input(k + 3, function() return HeroGUIVis("inv") end, 400)))
    Finish()
end
)LUA",
             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                {e2e::ClickAt(display, kMenuCloseX, kMenuCloseY), e2e::AimedClick(display, dir.path()),
                                 Key("Escape"), Key("i")}}));
    EXPECT_EQ(result, "menu 1;button 1;again 1;esc 1;shell menu nil;inventory 1;");
    // The menu's screenshot shows the close button over the window's background, and the text of
    // the trade row (light letters on the dark window).
    e2e::Picture p;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "menu.tga"), &p));
    ASSERT_EQ(p.width, 320);
    EXPECT_TRUE(e2e::NearColour(p.At(kMenuBackgroundX, kMenuBackgroundY), kMenuColour, 6))
        << std::hex << p.At(kMenuBackgroundX, kMenuBackgroundY);
    EXPECT_FALSE(e2e::NearColour(p.At(kMenuCloseX - 12, kMenuCloseY + 3), kMenuColour, 12))
        << std::hex << p.At(kMenuCloseX - 12, kMenuCloseY + 3);
    int letters = 0;
    for (int y = kTradeRowTop; y < kTradeRowTop + 12; ++y)
        for (int x = kTradeRowLeft; x < kTradeRowLeft + 112; ++x)
            if (e2e::NearColour(p.At(x, y), 0xffffff, 0x30)) ++letters;
    EXPECT_GT(letters, 10) << "the trade row has its text";
}

// The trader's shelf well (288 x 96 at (8, 40) from the shop's top left corner, the shop at (8,
// 8) of 304 x 200) on the 320 x 240 window, and a spot of the world where the pointer rests while
// the shop is pictured (its tooltip, beside the pointer, never reaches the shelf).
constexpr int kShelfLeft = (8 + 8) / 2, kShelfTop = (480 - 208 + 40) / 2, kShelfRight = kShelfLeft + 288 / 2,
              kShelfBottom = kShelfTop + 96 / 2;
constexpr int kRestX = 240, kRestY = 60;

TEST_F(DemoTradeInGame, ASaveAndALoadGiveBackTheShelvesAsTheyWere)
{
    // The hero buys the saber and a med kit; the shop is pictured, closed, the game saved (F5)
    // and loaded again (F9). Back at the trader the shelves hold what they held when saved: no
    // new saber, no new med kit where the bought one lay; the hero keeps both and his batteries.
    const std::string result = Play(
        std::string(demosteps::kShotScript) + R"LUA(
function Kits() return GUIObjText("world_status", "medkits") end
function Money() return GUIObjText("shop", "money") end
function Rest(k) Input(k, function() return 1 end) WaitDrawn(3) end
function Driver()
    NewGame()
    local hero = TraceActor()
    local k = DemoTalkToTrader(1)
    k = DemoBuyFromTrader(k, "saber")
    Rec("saber " .. A(demo.bought))
    Rec("kit " .. A(Input(k, function() return go(%hero, "isItem", "medkit") end, 300)))
    Rest(k + 1)
    Shot("before")
    local kits, money = Kits(), Money()
    Rec("closed " .. A(Input(k + 2, function() return GUIVisible("shop") ~= 1 end, 400)))
    Rec("saved " .. A(Input(k + 3, function() return shell.message == "GAME SAVED" end, 400)))
    Rec("loaded " .. A(Input(k + 4, function() return shell.message == "GAME LOADED" end, 400)))
    hero = TraceActor()
    Aim("trader")
    Rec("menu " .. A(Input(k + 5, function() return GUIVisible("actor_list") == 1 end, 600)))
    Rec("shop " .. A(Input(k + 6, function() return GUIVisible("shop") == 1 end, 400)))
    Rest(k + 7)
    Shot("after")
    Rec("saber " .. A(go(hero, "isItem", "saber")) .. " kits " .. A(Kits() == kits) .. " money " ..
        A(Money() == money) .. " " .. A(money))
    Finish()
end
)LUA",
        demosteps::Concat(
            {demosteps::TalkToTraderInput(display, dir.path()),
             demosteps::BuyFromTraderInput(display, 0, 0),
             {e2e::ClickAt(display, demosteps::kShelfCellX + demosteps::kShelfCell, demosteps::kShelfCellY, true),
              e2e::PointerAt(display, kRestX, kRestY), Key("i"), Key("F5"), Key("F9"),
              e2e::AimedClick(display, dir.path()), e2e::ClickAt(display, demosteps::kTradeRowX, demosteps::kTradeRowY),
              e2e::PointerAt(display, kRestX, kRestY)}}));
    EXPECT_EQ(result, "saber 1;kit 1;closed 1;saved 1;loaded 1;menu 1;shop 1;saber 1 kits 1 money 1 15;");
    const e2e::Picture before = e2e::LoadShot(dir.path(), "before"), after = e2e::LoadShot(dir.path(), "after");
    ASSERT_EQ(before.width, 320);
    ASSERT_EQ(after.width, 320);
    int differing = 0;
    for (int y = kShelfTop; y < kShelfBottom; ++y)
        for (int x = kShelfLeft; x < kShelfRight; ++x) differing += before.At(x, y) != after.At(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the shelves after the load differ from those saved";
}

// The buy dialog a left click on the shelf's first cell opens (its buttons: demosteps). The
// frame's left edge covers x 127..130.
using demosteps::kBuyButtonY;
using demosteps::kCancelButtonY;
using demosteps::kDialogButtonX;
constexpr int kDialogFrameX = 128, kDialogFrameY = 120;
constexpr std::uint32_t kDialogFrameColour = 0x5a6482;
// The backpack's free column 5, rows 0 and 1 (the saber is two cells high): the middle of the two
// cells, where the carried saber's icon lies cell for cell when dropped.
constexpr int kBackpackX = (328 + 8 + 5 * 32 + 16) / 2, kBackpackY = (480 - 208 + 40 + 32) / 2;

TEST_F(DemoTradeInGame, ALeftClickOnAShelfItemOpensTheBuyDialogWhoseButtonBuysIt)
{
    // In the trader's shop a left click on a med kit opens its buy dialog; Esc closes it and
    // buys nothing (the shell's menu stays shut). A left click on the saber opens its own, in the
    // same place, the middle of the window, though the click fell elsewhere: its button BUY puts
    // the saber into the hand and the dialog closes; a click on the backpack drops the saber
    // there, and only then is it the hero's. The screenshot of the open dialog shows its frame
    // and the texts of its two buttons.
    const std::string result = Play(
        R"LUA(
function Dialog() return GUIVisible("buyDialog") == 1 end
function Driver()
    NewGame()
    local hero = TraceActor()
    local k = DemoTalkToTrader(1)
    Rec("menu " .. A(demo.menu))
    Rec("shop " .. A(Input(k, function() return GUIVisible("shop") == 1 end, 400)))
    Rec("dialog " .. A(Input(k + 1, Dialog, 400)))
    WaitDrawn(3)
    ScreenShot("kit_dialog")
    Rec("esc " .. A(Input(k + 2, function() return not Dialog() end, 400)))
    WaitDrawn(5)
    Rec("shop " .. GUIVisible("shop") .. " shell menu " .. A(shell.menuOpen) .. " kit " .. A(go(hero, "isItem", "medkit")))
    Rec("dialog " .. A(Input(k + 3, Dialog, 400)))
    WaitDrawn(3)
    ScreenShot("buy_dialog")
    Rec("buy " .. A(Input(k + 4, function() return not Dialog() end, 400)))
    Rec("saber " .. A(go(hero, "isItem", "saber")))
    Rec("dropped " .. A(Input(k + 5, function() return go(%hero, "isItem", "saber") end, 400)))
    Finish()
end
)LUA",
        demosteps::Concat(
            {demosteps::TalkToTraderInput(display, dir.path()),
             {e2e::ClickAt(display, demosteps::kTradeRowX, demosteps::kTradeRowY),
              e2e::ClickAt(display, demosteps::kShelfCellX + demosteps::kShelfCell, demosteps::kShelfCellY),
              Key("Escape"), e2e::ClickAt(display, demosteps::kShelfCellX, demosteps::kShelfCellY),
              e2e::ClickAt(display, kDialogButtonX, kBuyButtonY), e2e::ClickAt(display, kBackpackX, kBackpackY)}}));
    EXPECT_EQ(result, "menu 1;shop 1;dialog 1;esc 1;shop 1 shell menu nil kit nil;dialog 1;buy 1;saber nil;"
                      "dropped 1;");
    const e2e::Picture p = e2e::LoadShot(dir.path(), "buy_dialog"), kit = e2e::LoadShot(dir.path(), "kit_dialog");
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(kit.width, 320);
    // Both dialogs' frames have the middle of the window for theirs.
    for (const e2e::Picture* shot : {&kit, &p}) {
        int left = p.width, right = -1, top = p.height, bottom = -1;
        for (int y = 0; y < shot->height; ++y)
            for (int x = 0; x < shot->width; ++x)
                if (e2e::NearColour(shot->At(x, y), kDialogFrameColour, 6)) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        EXPECT_NEAR((left + right) / 2.0, 160.0, 1.5) << left << ".." << right;
        EXPECT_NEAR((top + bottom) / 2.0, 120.0, 1.5) << top << ".." << bottom;
    }
    EXPECT_TRUE(e2e::NearColour(p.At(kDialogFrameX, kDialogFrameY), kDialogFrameColour, 6))
        << std::hex << p.At(kDialogFrameX, kDialogFrameY);
    for (const int row : {kBuyButtonY, kCancelButtonY}) {
        int letters = 0;
        for (int y = row - 4; y <= row + 4; ++y)
            for (int x = kDialogButtonX - 18; x < kDialogButtonX + 18; ++x)
                if (e2e::NearColour(p.At(x, y), 0xffffff, 0x30)) ++letters;
        EXPECT_GT(letters, 5) << "the button on row " << row << " has its text";
    }
}

} // namespace demotrade
