// End to end: the item the player holds on the mouse, in the demo's world with real input under a
// virtual X server. The key "i" opens the inventory and a click on its hi-tech slot lifts the
// mender out of it: the hero no longer holds it, the mouse does. A save made then holds the
// mender (a load gives it back to the hero); a load, a new game or closing every window never
// leaves it on the mouse of another game, nor destroys it. In the game the player starts from
// the shell's menu, every way an item reaches the mouse (bought with the buy dialog, lifted out of
// the backpack or the weapon slot, swapped out of its cell) and F5 then F9 give the item back to
// the hero, shown in his backpack, once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace carriedinput {

namespace fs = std::filesystem;
using e2e::InputPhase;

// The helpers of the scripts: a user for the saves, the menders lying in the location, and the
// lift of the mender out of the inventory's hi-tech slot (phases k and k + 1: the key "i", the
// click on the slot), recorded as "lifted".
const std::string kHelpers = std::string(demosteps::kWalk) + demosteps::kTraderScript + R"LUA(
if not UserByDir("save\\user_0") then CreateUser("Tester") end
function Holds() return go(TraceActor(), "isItem", "mender") end
function MendersLying()
    local n = 0
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if strfind(tostring(GetFileName(all[i])), "mender", 1, 1) then n = n + 1 end
    end
    return n
end
function Lift(k)
    Rec("inventory " .. A(Input(k, function() return HeroGUIVis("inv") end, 400)))
    WaitDrawn(3)
    Rec("lifted " .. A(Input(k + 1, function() return not Holds() end, 400)))
end
-- A left click on open grass 120 units east of the hero (phase k), or as far east and north as
-- given: it drops what the mouse holds, or walks the hero; either is awaited.
function ClickGround(k, east, north)
    local hero = TraceActor()
    local p = go(hero, "pos")
    AimAtPoint({x = p.x + (east or 120), y = p.y, z = p.z - (north or 0)})
    Input(k, function() return MendersLying() > 0 or Dist(go(TraceActor(), "pos"), %p) > 20 end, 400)
    WaitDrawn(5)
end
-- The first mender lying in the location, or nil.
function MenderLying()
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if strfind(tostring(GetFileName(all[i])), "mender", 1, 1) then return all[i] end
    end
end
)LUA";

class CarriedItemsRealInput : public demosteps::RealInputNewGame {
protected:
    CarriedItemsRealInput() : RealInputNewGame(kHelpers) {}

    fs::path UserDir() const { return dir / "share" / "kesh" / "save" / "user_0"; }

    // The lift's input: the key "i" with the pointer over open ground, the click on the slot.
    std::vector<InputPhase> LiftInput() const
    {
        return {demohud::Key(display, "i"),
                e2e::ClickAt(display, demohud::kInventoryHiTechSlot.x, demohud::kInventoryHiTechSlot.y)};
    }
};

} // namespace carriedinput

using carriedinput::CarriedItemsRealInput;

TEST_F(CarriedItemsRealInput, ASaveHoldsTheItemOnTheMouseAndItsLoadGivesItToTheHero)
{
    // Saved with the mender on the mouse, then loaded:
    // the hero holds it again, and a click on the ground drops nothing (the mouse is empty).
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Lift(1)
    Rec("saved " .. A(SaveGame("held", "held.sav")))
    Rec("loaded " .. A(LoadGame("save\\user_0\\held.sav")))
    WaitDrawn(5)
    Rec("holds " .. A(Holds()))
    ClickGround(3)
    Rec("lying " .. MendersLying())
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demosteps::Concat({LiftInput(), {e2e::AimedClick(display, dir.path())}}));
    EXPECT_EQ(result, "inventory 1;lifted 1;saved 1;loaded 1;holds 1;lying 0;");
    const std::string save = testutil::ReadFile(UserDir() / "held.sav");
    EXPECT_NE(save.find("mender.hiTech"), std::string::npos) << "the save holds the mender on the mouse";
}

TEST_F(CarriedItemsRealInput, AnItemDroppedFromTheHandLandsAtTheHerosFeetOnThePointersSide)
{
    // The mender on the mouse, a click on the grass three cells east and two north of the hero:
    // the hero lets it fall beside him, in a cell next to his own on the east (about two cells
    // from him at most), not where the pointer was.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Lift(1)
    local at = go(TraceActor(), "pos")
    ClickGround(3, 150, 100)
    local mender = MenderLying()
    Rec("lying " .. MendersLying())
    if mender then
        DemoAtRest(mender)
        local p = go(mender, "pos")
        Rec("at his feet " .. A(Dist(p, at) < 110) .. " east " .. A(p.x > at.x + 20))
    end
    Finish()
end
CreateTask("Driver")
)LUA",
                                    demosteps::Concat({LiftInput(), {e2e::AimedClick(display, dir.path())}}));
    EXPECT_EQ(result, "inventory 1;lifted 1;lying 1;at his feet 1 east 1;");
}

TEST_F(CarriedItemsRealInput, NoOtherGameGetsTheItemOnTheMouseAndClosingTheWindowsKeepsIt)
{
    // With the mender on the mouse: a load of a save from before, and a new game, give exactly
    // their game (the hero holds the mender of that game, and a click on the ground drops no
    // second one); closing every window keeps the mender on the mouse, and the click lays it on
    // the ground.
    const struct {
        const char* name;
        const char* step;
        const char* expected;
    } cases[] = {
        {"load", "Rec(\"loaded \" .. A(LoadGame(\"save\\\\user_0\\\\before.sav\")))", "loaded 1;holds 1;lying 0;"},
        {"new game", "StartGame(WorldFirstLocation()) TerrainEnableEditor(0) WorldStart() Rec(\"new game\")",
         "new game;holds 1;lying 0;"},
        {"windows closed", "GUIClear() Rec(\"cleared\")", "cleared;holds nil;lying 1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The files of the run before go: its phases were answered, its result read.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("ready_", 0) == 0 || name.rfind("sent_", 0) == 0 || name == "aim.txt" ||
                name == "result.txt")
                std::filesystem::remove(e.path());
        }
        const std::string result = Play(std::string(R"LUA(
function Driver()
    WaitDrawn(5)
    SaveGame("before", "before.sav")
    Lift(1)
    )LUA") + c.step + R"LUA(
    WaitDrawn(5)
    Rec("holds " .. A(Holds()))
    ClickGround(3)
    Rec("lying " .. MendersLying())
    Finish()
end
CreateTask("Driver")
)LUA",
                                        demosteps::Concat({LiftInput(), {e2e::AimedClick(display, dir.path())}}));
        EXPECT_EQ(result, std::string("inventory 1;lifted 1;") + c.expected);
    }
}

// ---------------------------------------------------------------- every way onto the hand, by key

namespace carriedinput {

// The backpack ("pMain" of the inventory window at (328, 8) of the 640 x 480 layout, 304 x 200:
// 6 x 3 cells of 32 pixels from (8, 40) below the window's top): the middle of a cell in the
// 320 x 240 window, and the weapon slot's ("pWeapon", 1 x 2 cells from (216, 40)).
constexpr demohud::Point BackpackCell(int column, int row)
{
    return {(328 + 8 + 32 * column + 16) / 2, (480 - 208 + 40 + 32 * row + 16) / 2};
}
constexpr demohud::Point kWeaponSlot{(328 + 216 + 16) / 2, (480 - 208 + 40 + 32) / 2};
constexpr int kBackpackColumns = 6, kBackpackRows = 3, kHalfCell = 16;
// An empty cell shows the backpack's well; a cell an icon covers is filled.
constexpr std::uint32_t kWellColour = 0x161a24;

// The cells of the backpack an icon covers in a screenshot of the open inventory.
int CoveredBackpackCells(const e2e::Picture& p)
{
    int covered = 0;
    for (int column = 0; column < kBackpackColumns; ++column)
        for (int row = 0; row < kBackpackRows; ++row) {
            const demohud::Point middle = BackpackCell(column, row);
            int other = 0;
            for (int y = middle.y - kHalfCell / 2 + 1; y < middle.y + kHalfCell / 2 - 1; ++y)
                for (int x = middle.x - kHalfCell / 2 + 1; x < middle.x + kHalfCell / 2 - 1; ++x)
                    if (!e2e::NearColour(p.At(x, y), kWellColour, 12)) ++other;
            if (other * 2 > (kHalfCell - 2) * (kHalfCell - 2)) ++covered;
        }
    return covered;
}

// The player's steps around the hand: his med kits (the count beside the status bars), his money
// (the inventory's label), whether he holds the saber; F5 and F9 by the shell's keys, counted by
// the shell's own save and load, then "i" to open the inventory and a screenshot of it named
// after the row, and what the hero holds then. The ways onto the hand, each from phase k,
// returning the next phase: the saber by the buy dialog (the shop open, the dialog's button),
// a med kit lifted out of the backpack, the saber put into the weapon slot and lifted out of it,
// and a med kit dropped onto the saber's cell, which swaps the saber out onto the hand.
const char* const kHandScript = R"LUA(
loads, saves = 0, 0
local load, save = ShellLoad, ShellSave
function ShellLoad(file) local ok = load(file) if ok then loads = loads + 1 end return ok end
function ShellSave(title) local ok = save(title) if ok then saves = saves + 1 end return ok end
function Holds(name) return go(TraceActor(), "isItem", name) end
function Kits() return GUIObjText("world_status", "medkits") end
function Money() return GUIObjText("inv", "money") end
function SaveAndLoad(k, row)
    local s, n = saves, loads
    Rec(row .. " saved " .. A(Input(k, function() return saves > %s end, 600)))
    Rec(row .. " loaded " .. A(Input(k + 1, function() return loads > %n and shell.inGame end, 600)))
    WaitDrawn(5)
    Rec(row .. " open " .. A(Input(k + 2, function() return HeroGUIVis("inv") end, 400)))
    WaitDrawn(3) ScreenShot(row) WaitDrawn(3)
    Rec(row .. " saber " .. A(Holds("saber")) .. " kits " .. A(Kits()) .. " money " .. A(Money()))
    return k + 3
end
function Onto(row, ok) Rec(row .. " onto " .. A(ok)) end
function Bought(k)
    local ok = Input(k, function() return GUIVisible("buyDialog") == 1 end, 400)
    Onto("bought", ok and Input(k + 1, function() return GUIVisible("buyDialog") ~= 1 and Money() == "10" end, 400)
        and not Holds("saber"))
    return k + 2
end
function FromBackpack(k)
    Onto("backpack", Input(k, function() return Kits() == "1" end, 400))
    return k + 1
end
function FromWeaponSlot(k)
    local ok = Input(k, function() return not Holds("saber") end, 400)
    ok = ok and Input(k + 1, function() return Holds("saber") end, 400)
    Onto("weapon", ok and Input(k + 2, function() return not Holds("saber") end, 400))
    return k + 3
end
function Swapped(k)
    local ok = Input(k, function() return Kits() == "1" end, 400)
    Onto("swapped", ok and Input(k + 1, function() return Kits() == "2" and not Holds("saber") end, 400))
    return k + 2
end
)LUA";

class HandSavedByKey : public e2e::RealInputGame {
protected:
    e2e::InputPhase Click(demohud::Point p, bool right = false) const { return e2e::ClickAt(display, p.x, p.y, right); }
    // The keys with the pointer on the inventory's free spot: no name of a thing in the world
    // shows over the backpack in the screenshot.
    e2e::InputPhase Key(const char* key) const { return demohud::Key(display, key, demohud::kInventoryFreeSpot); }
};

} // namespace carriedinput

using carriedinput::HandSavedByKey;

TEST_F(HandSavedByKey, EveryWayOntoTheHandGivesTheItemBackShownOnceAfterF5AndF9)
{
    using carriedinput::BackpackCell;
    // The trade first: two med kits bought with right clicks go into the backpack's first column
    // (5 batteries each), then each way onto the hand in turn, the saber (30 batteries) bought by
    // the first. After each F5 and F9 the hero holds the saber and both kits, his money is what he
    // paid left, and the backpack shows exactly the saber's two cells and a cell for each kit.
    const struct {
        const char* row;
        const char* steps; // the Lua function of the way onto the hand
        std::vector<e2e::InputPhase> input;
    } rows[] = {
        {"bought",
         "Bought",
         {Click({demosteps::kShelfCellX, demosteps::kShelfCellY}),
          Click({demosteps::kDialogButtonX, demosteps::kBuyButtonY})}},
        {"backpack", "FromBackpack", {Click(BackpackCell(0, 0))}},
        {"weapon",
         "FromWeaponSlot",
         {Click(BackpackCell(1, 0)), Click(carriedinput::kWeaponSlot), Click(carriedinput::kWeaponSlot)}},
        {"swapped", "Swapped", {Click(BackpackCell(0, 0)), Click(BackpackCell(1, 0))}},
    };
    std::string driver = R"LUA(
function Driver()
    NewGame()
    local k = DemoTalkToTrader(1)
    Rec("shop " .. A(Input(k, function() return GUIVisible("shop") == 1 end, 400)))
    WaitDrawn(5)
    Rec("kits " .. A(Input(k + 1, function() return Kits() == "1" end, 400)) .. " " ..
        A(Input(k + 2, function() return Kits() == "2" end, 400)))
    k = k + 3
)LUA";
    std::vector<std::vector<e2e::InputPhase>> phases{
        demosteps::TalkToTraderInput(display, dir.path()),
        {e2e::ClickAt(display, demosteps::kTradeRowX, demosteps::kTradeRowY),
         Click({demosteps::kShelfCellX + demosteps::kShelfCell, demosteps::kShelfCellY}, true),
         Click({demosteps::kShelfCellX + demosteps::kShelfCell, demosteps::kShelfCellY + demosteps::kShelfCell},
               true)}};
    std::string expected = "shop 1;kits 1 1;";
    for (const auto& r : rows) {
        driver += std::string("    k = SaveAndLoad(") + r.steps + "(k), \"" + r.row + "\")\n";
        phases.push_back(r.input);
        phases.push_back({Key("F5"), Key("F9"), Key("i")});
        expected += std::string(r.row) + " onto 1;" + r.row + " saved 1;" + r.row + " loaded 1;" + r.row + " open 1;" +
                    r.row + " saber 1 kits 2 money 10;";
    }
    driver += "    Finish()\nend\n";
    Script("test_main.lua", demosteps::ShellGame(std::string(carriedinput::kHandScript) + driver));
    const e2e::RunResult r =
        e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, demosteps::Concat(phases), 480.0);
    demosteps::ExpectCleanRun(r, dir.path());
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), expected);
    for (const auto& row : rows) {
        e2e::Picture p;
        ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / (std::string(row.row) + ".tga")), &p)) << row.row;
        ASSERT_EQ(p.width, 320) << row.row;
        EXPECT_EQ(carriedinput::CoveredBackpackCells(p), 4) << row.row << ": the saber's two cells and one per kit";
    }
}
