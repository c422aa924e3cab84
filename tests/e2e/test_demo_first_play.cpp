// End to end: the demo as a new player meets it, played by real clicks and keys in the real game
// (the shell's own main script) under a virtual X server. The raider's reward is the longsword
// its definition makes, and the game tells each step: the reward left at the hero's feet, what he
// picks up, buys and sells; the quest list marks the quest done. A right click on a med kit in
// the backpack or on the mender in its slot uses it (a med kit at full life says why it does
// not). A click on the ring of a gate or on its arch takes the hero through, in both locations,
// also from across the meadow; one click on an item on the ground a few steps away takes it, also
// a little beside a small one; with ctrl held the hero runs. An enemy's life bar and name show in
// a fight and under the pointer. The trader's QUESTS and TALKS rows and the quest list's line of
// who has talked open their lists.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demofirstplay {

namespace fs = std::filesystem;

// The 320 x 240 window shows the game's 640 x 480 layout at half size (y down from the top).
// The inventory (304 x 200 at (328, 8)): its backpack's cells of 32 from (336, 312), the middles
// of its hi-tech slot (608, 328) and of its weapon hand (560, 344). The trader's menu: its QUESTS and TALKS rows below
// the trade row. His list of quests ("quests_list", 280 x 180 at (180, 160)): its first row's middle and its close
// button. The quest list ("tasks", 240 x 300 at (8, 140)): the first row of who has talked.
constexpr int BackpackX(int column) { return (336 + 32 * column + 16) / 2; }
constexpr int BackpackY(int row) { return (312 + 32 * row + 16) / 2; }
constexpr int kHiTechSlotX = 608 / 2, kHiTechSlotY = 328 / 2;
constexpr int kWeaponHandX = 560 / 2, kWeaponHandY = 344 / 2;
constexpr int kQuestsRowY = demosteps::kTradeRowY + 12, kTalksRowY = demosteps::kTradeRowY + 24;
constexpr int kListRowX = 320 / 2, kListRowY = (140 + 36 + 12) / 2;
constexpr int kListCloseX = (180 + 212 + 30) / 2, kListCloseY = (140 + 28 - 10) / 2;
constexpr int kTalkedRowX = (8 + 8 + 112) / 2, kTalkedRowY = (40 + 180 + 10) / 2;
// A free shelf of the trader's shop (column 5, row 1).
constexpr int kFreeShelfX = demosteps::kShelfCellX + 5 * demosteps::kShelfCell;
constexpr int kFreeShelfY = demosteps::kShelfCellY + demosteps::kShelfCell;

class FirstPlay : public demosteps::RealInputShellGame {
protected:
    e2e::InputPhase Key(const std::string& key) const { return demohud::Key(display, key); }
    e2e::InputPhase Aimed() const { return e2e::AimedClick(display, dir.path()); }
    e2e::InputPhase At(int x, int y, bool right = false) const { return e2e::ClickAt(display, x, y, right); }
    // A held key let go.
    e2e::InputPhase KeyUp(const char* key) const
    {
        return [this, key](const std::string&) { EXPECT_TRUE(display.XdoTool({"keyup", key})); };
    }
};

// The record of one object of a save's game state (from its line "(obj D_..." whose file ends in
// the name, to the next object): empty when the save has none.
std::string SavedObject(const std::string& save, const std::string& file)
{
    const std::size_t at = save.find("(file \"" + file + "\")");
    if (at == std::string::npos) return {};
    const std::size_t start = save.rfind("(obj ", at);
    const std::size_t end = save.find("(obj ", at);
    return save.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

TEST_F(FirstPlay, TheRaidersRewardIsTheLongswordItsDefinitionMakesAndEachStepIsTold)
{
    // The trader's quest taken, the raider dies: the game says so, and to tell the trader (the
    // quest is won when he hears of it). Told so, the trader leaves the reward at the hero's feet
    // and the game says so; a click takes it and the game says what was picked up. The quest list
    // ("q") then marks the done quest with a tick. The longsword the hero holds does the damage
    // its definition gives (36 to 52), as the save of the game holds it.
    const std::string result = Play(std::string(demosteps::kShotScript) + R"LUA(
function Driver()
    NewGame()
    local k = DemoTalkToTrader(1)
    GUIVisible("actor_list", 0)
    go("raider", "damage", 100000)
    WaitFor(function() return Said("THE RAIDER IS DEAD") end, 300)
    Rec("won told " .. A(Said("THE RAIDER IS DEAD: TELL THE TRADER, WHO PROMISED A REWARD")))
    k = DemoFinishQuestAtTrader(k)
    GUIVisible("actor_list", 0)
    WaitFor(function() return Said("YOUR REWARD LIES AT YOUR FEET") end, 300)
    Rec("reward told " .. A(Said("YOUR REWARD LIES AT YOUR FEET: LONGSWORD")))
    local found = {}
    WaitFor(function()
        %found.item = DemoItemNear("longsword", go(TraceActor(), "pos"))
        return %found.item
    end, 300)
    DemoTakeItemNear(k, "longsword", go(found.item, "pos"), function() return 1 end)
    Rec("taken " .. A(demo.taken) .. " told " .. A(Said("PICKED UP: LONGSWORD")))
    Rec("list " .. A(Input(k + 1, function() return GUIVisible("tasks") == 1 end, 400)))
    WaitDrawn(3)
    Shot("quests")
    Rec("saved " .. A(SaveGame("reward", "reward")))
    Finish()
end
)LUA",
                                    demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                       demosteps::FinishQuestAtTraderInput(display, dir.path()),
                                                       demosteps::TakeItemInput(display, dir.path()),
                                                       {Key("q")}}));
    EXPECT_EQ(result, "won told 1;reward told 1;taken 1 told 1;list 1;saved 1;") << log;
    // The done quest's row begins with a green tick (the list "tasks" from x 16 and y 70 of the
    // 640 x 480 layout, its marks 18 wide).
    const e2e::Picture quests = e2e::LoadShot(dir.path(), "quests");
    ASSERT_EQ(quests.width, 320);
    const auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xff); };
    EXPECT_GE(e2e::CountIn(
                  quests, 8, 35, 18, 105,
                  [&](std::uint32_t c) { return channel(c, 8) > 150 && channel(c, 16) < 120 && channel(c, 0) < 140; }),
              6)
        << "the done quest's tick";
    const std::string save = testutil::ReadFile(dir / "share" / "kesh" / "save" / "user_0" / "reward.sav");
    const std::string longsword = SavedObject(save, "data\\items\\world\\longsword.weapon");
    ASSERT_FALSE(longsword.empty()) << save;
    EXPECT_NE(longsword.find("(damage 36.00 52.00)"), std::string::npos) << longsword;
}

TEST_F(FirstPlay, BuyingSellingAndTakingAreToldInTheGamesOwnWords)
{
    // A right click on the shelf buys a med kit: the game says what it cost. Carried from the
    // backpack onto a shelf, it is sold: the game says for how much. The chest broken, a click
    // takes its batteries: the game says how many; F12 saves a screenshot and the game says so.
    // None of it is a line of the program's log on the screen: the picture taken after them has
    // no log text in its lower left corner. The raider is kept on his path: on a slow machine he
    // reaches the hero by the strongbox, and a hero in a fight walks to no item.
    const std::string result =
        Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    local hero = TraceActor()
    local k = DemoTalkToTrader(1)
    k = DemoBuyFromTrader(k, "medkit")
    Rec("bought " .. A(demo.bought) .. " told " .. A(Said("BOUGHT MED KIT FOR 5 BATTERIES")))
    Rec("in hand " .. A(Input(k, function() return GUIIsModal() == nil and not go(%hero, "isItem", "medkit") end, 300)))
    Rec("sold " .. A(Input(k + 1, function() return Said("SOLD MED KIT FOR 2 BATTERIES") end, 300)))
    Input(k + 2, function() return not HeroGUIVis("inv") end, 300)
    local box = go("strongbox", "pos")
    go("strongbox", "damage", 100000)
    local found = {}
    WaitFor(function()
        %found.item = DemoItemNear("battery", %box)
        return %found.item
    end, 300)
    DemoTakeItemNear(k + 3, "battery", box)
    WaitDrawn(5)
    Rec("taken " .. A(demo.taken) .. " told " .. A(SaidLike("PICKED UP BATTERIES: %d+|")))
    Rec("screenshot told " .. A(Input(k + 4, function() return Said("SCREENSHOT SAVED") end, 300)))
    ScreenShot("told")
    WaitFor(function() return Exists("told.tga") end, 300)
    Finish()
end
)LUA",
             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                demosteps::BuyFromTraderInput(display, 1, 0),
                                {At(BackpackX(0), BackpackY(0)), At(kFreeShelfX, kFreeShelfY), Key("i")},
                                demosteps::TakeItemInput(display, dir.path()),
                                {Key("F12")}}));
    EXPECT_EQ(result, "bought 1 told 1;in hand 1;sold 1;taken 1 told 1;screenshot told 1;") << log;
    // The log's lines are white (the console's system font); the game's own lines are drawn in
    // its pale gold on a dark band under the key bar.
    e2e::Picture p;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "told.tga"), &p));
    int white = 0;
    for (int y = 160; y < 240; ++y)
        for (int x = 0; x < 160; ++x) white += p.At(x, y) == 0xffffff ? 1 : 0;
    EXPECT_EQ(white, 0) << "a log line shows on the player's screen";
}

TEST_F(FirstPlay, TheDaggersFindIsToldOnceThoughItMovesInTheInventory)
{
    // The trader's quests heard and the raider dead, the hero takes the dagger the raider leaves:
    // the game says to bring it back. Moved from his hand into the backpack and back again, the
    // dagger is still the one found: it is not told again.
    const std::string result =
        Play(R"LUA(
function Holds() return go(TraceActor(), "isItem", "dagger") end
function Driver()
    NewGame()
    local k = DemoTalkToTrader(1)
    GUIVisible("actor_list", 0)
    local at = go("raider", "pos")
    go("raider", "damage", 100000)
    WaitFor(function() return DemoItemNear("dagger", %at) end, 300)
    DemoTakeItemNear(k, "dagger", at)
    Rec("taken " .. A(demo.taken))
    WaitFor(function() return Said("YOU HAVE THE DAGGER") end, 300)
    Input(k + 1, function() return HeroGUIVis("inv") end, 300)
    WaitDrawn(3)
    Input(k + 2, function() return not Holds() end, 300)
    Input(k + 3, Holds, 300)
    Input(k + 4, function() return not Holds() end, 300)
    Rec("moved " .. A(Input(k + 5, Holds, 300)))
    WaitDrawn(10)
    local told, from = 0, 1
    while strfind(said, "YOU HAVE THE DAGGER", from, 1) do
        local _, e = strfind(said, "YOU HAVE THE DAGGER", from, 1)
        told, from = told + 1, e + 1
    end
    Rec("told " .. told)
    Finish()
end
)LUA",
             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                demosteps::TakeItemInput(display, dir.path()),
                                {Key("i"), At(kWeaponHandX, kWeaponHandY), At(BackpackX(3), BackpackY(0)),
                                 At(BackpackX(3), BackpackY(0)), At(kWeaponHandX, kWeaponHandY)}}));
    EXPECT_EQ(result, "taken 1;moved 1;told 1;") << log;
}

TEST_F(FirstPlay, ARightClickUsesTheMedKitInTheBackpackAndTheMenderInItsSlot)
{
    // Before the trade "k" uses no med kit: the game says there is none. A med kit bought, a
    // right click on it in the backpack while the hero has his whole life keeps it, and the game
    // says why. The hero hurt to a third of his life: with the inventory open a right click on
    // the kit heals him whole and the kit is used up. Hurt again, a right click on the mender in
    // the inventory's hi-tech slot heals him.
    const std::string result =
        Play(R"LUA(
function Hurt(hero) go(hero, "damage", go(hero, "hp") * 2 / 3) return go(hero, "hp") end
function Driver()
    NewGame()
    local hero = TraceActor()
    Rec("none told " .. A(Input(1, function() return Said("YOU HAVE NO MED KIT: THE TRADER SELLS THEM") end, 300)))
    local k = DemoTalkToTrader(2)
    k = DemoBuyFromTrader(k, "medkit")
    Rec("bought " .. A(demo.bought))
    Rec("unhurt told " .. A(Input(k, function() return Said("YOU ARE UNHURT: THE MED KIT IS KEPT FOR LATER") end,
                                  300)) .. " kept " .. A(go(hero, "isItem", "medkit")))
    Input(k + 1, function() return not HeroGUIVis("inv") end, 300)
    local hurt = Hurt(hero)
    Input(k + 2, function() return HeroGUIVis("inv") end, 300)
    WaitDrawn(3)
    Rec("kit heals " .. A(Input(k + 3, function() return go(%hero, "hp") >= go(%hero, "actHpMax") end, 300)))
    Rec("kit used " .. A(not go(hero, "isItem", "medkit")))
    hurt = Hurt(hero)
    Rec("mender heals " .. A(Input(k + 4, function() return go(%hero, "hp") > %hurt + 1 end, 600)))
    Finish()
end
)LUA",
             demosteps::Concat({{Key("k")},
                                demosteps::TalkToTraderInput(display, dir.path()),
                                demosteps::BuyFromTraderInput(display, 1, 0),
                                {At(BackpackX(0), BackpackY(0), true), Key("i"), Key("i"),
                                 At(BackpackX(0), BackpackY(0), true), At(kHiTechSlotX, kHiTechSlotY, true)}}));
    EXPECT_EQ(result, "none told 1;bought 1;unhurt told 1 kept 1;kit heals 1;kit used 1;mender heals 1;") << log;
}

TEST_F(FirstPlay, AClickOnAGatesRingOrArchTakesTheHeroThrough)
{
    // From a few steps west of each gate (the ring's far side lies under the arch, right of the
    // hero as the camera sees him), one click on the ring's far side takes the hero through: to
    // the ruins, and from the ruins' gate back to the meadow; there a click on the top of the
    // arch takes him through again.
    const std::string result = Play(R"LUA(
function Gate() return world.gates[TrnName()] end
function Arrived(name) return TrnName() == name and not world.arriving and not world.departing end
function Through(k, name, p)
    AimAtPoint(p)
    Rec(name .. " " .. A(Input(k, function() return TrnName() == %name end, 900)))
    WaitFor(function() return Arrived(%name) end, 600)
end
function Driver()
    NewGame()
    Walk(-20, -140, 200, -100)
    local g = Gate()
    Through(1, "ruins", {x = g.x + 10, y = 0, z = g.z - 45})
    g = Gate()
    Walk(g.x + 60, g.z + 120, g.x - 150, g.z + 40)
    Through(2, "meadow", {x = g.x + 10, y = 0, z = g.z - 45})
    g = Gate()
    Walk(g.x - 150, g.z + 20)
    Through(3, "ruins", {x = g.x, y = 117, z = g.z})
    Finish()
end
)LUA",
                                    {Aimed(), Aimed(), Aimed()});
    EXPECT_EQ(result, "ruins 1;meadow 1;ruins 1;") << log;
}

TEST_F(FirstPlay, AClickOnTheGatesRingFromAcrossTheMeadowTakesTheHeroThrough)
{
    // From where he starts, fourteen cells west of the gate, with the camera turned to look
    // across the meadow at it (less steeply than its own pitch, so that the ring shows): one
    // click on the ring's near side walks the hero all the way there and through it.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    local g = world.gates[TrnName()]
    local h = go(TraceActor(), "pos")
    local d = Dist(h, g)
    CameraDir({x = (g.x - h.x) / d, y = -0.45, z = (g.z - h.z) / d})
    AimAtPoint({x = g.x - 25, y = 0, z = g.z})
    Rec("ruins " .. A(Input(1, function() return TrnName() == "ruins" end, 1500)))
    Finish()
end
)LUA",
                                    {Aimed()});
    EXPECT_EQ(result, "ruins 1;") << log;
}

TEST_F(FirstPlay, OneClickOnAnItemAFewStepsAwayWalksThereAndTakesIt)
{
    // A battery dropped four steps north-east of the hero, where the camera shows it right of and
    // above him: a click on it walks him there and he takes it.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Walk(-100, 0)
    local hero = TraceActor()
    local p = go(hero, "pos")
    local battery = CreateObject("data\\items\\world\\battery.item")
    go(battery, "placePos", {x = p.x + 150, y = p.y, z = p.z - 220})
    DemoAtRest(battery)
    local key = DemoObjectKey(battery)
    DemoAimMiddle(battery)
    Rec("taken " .. A(Input(1, function() return not DemoObjectsNow()[%key] end, 600)))
    Rec("told " .. A(SaidLike("PICKED UP BATTERIES: %d+|")))
    Finish()
end
)LUA",
                                    {Aimed()});
    EXPECT_EQ(result, "taken 1;told 1;") << log;
}

TEST_F(FirstPlay, APlainClickALittleBesideASmallItemOnTheGroundTakesIt)
{
    // The raider's dagger and a purse of batteries, each dropped four steps from the hero: a
    // click where a hand would put it, a little beside the thing itself (10 to its side, at half
    // its height), walks him there and he takes it.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Cheat("ai off")
    local k = 1
    for _, file in {"data\\items\\world\\dagger.weapon", "data\\items\\world\\battery.item"} do
        Walk(-100, 0)
        local p = go(TraceActor(), "pos")
        local item = CreateObject(file)
        go(item, "placePos", {x = p.x + 150, y = p.y, z = p.z - 220})
        DemoAtRest(item)
        local key = DemoObjectKey(item)
        RestingCamera()
        local at = go(item, "boxMiddle", 0.5)
        AimAtPoint({x = at.x + 10, y = at.y, z = at.z})
        Rec("taken " .. A(Input(k, function() return not DemoObjectsNow()[%key] end, 600)))
        k = k + 1
    end
    Finish()
end
)LUA",
                                    {Aimed(), Aimed()});
    EXPECT_EQ(result, "taken 1;taken 1;") << log;
}

TEST_F(FirstPlay, CtrlHeldMakesTheHeroRunAheadOfAWalker)
{
    // The hero and the trader (given the hero's walking speed) set off side by side toward points
    // 280 north: the hero by a click on the ground, the trader when the hero has started. Where the
    // hero arrives, the two have come as far, give or take a step; with ctrl held over the click,
    // the hero runs and has come half as far again as the trader.
    const std::string result =
        Play(R"LUA(
-- One race from the marks: the hero sent off by phase k's click, the trader as the hero starts.
-- A try whose click did not bring the hero to his goal starts again from the marks. Answers the
-- hero's way over the trader's.
function Race(k)
    local hero = TraceActor()
    local race = {}
    local marks = function()
        go(%hero, "stop")
        go("trader", "stop")
        go(%hero, "placePos", {x = 0, y = 0, z = 120})
        go("trader", "placePos", {x = 80, y = 0, z = 120})
        DemoAtRest(%hero)
        DemoAtRest("trader")
        %race.start, %race.from, %race.sent = go(%hero, "pos"), go("trader", "pos"), nil
        AimAtPoint({x = 0, y = 0, z = -160})
    end
    marks()
    local arrived = function()
        if not %race.sent and Dist(go(%hero, "pos"), %race.start) > 5 then
            %race.sent = 1
            go("trader", "walk", {x = 80, y = 0, z = -160})
        end
        return Dist(go(%hero, "pos"), {x = 0, z = -160}) < 20
    end
    if not Input(k, arrived, 600, marks) then return 0 end
    return Dist(go(hero, "pos"), race.start) / Dist(go("trader", "pos"), race.from)
end
function Driver()
    NewGame()
    -- The raider waits in the far corner, out of hearing.
    go("raider", "placePos", {x = 420, y = 0, z = 360})
    go("trader", "walkSpeed", go(TraceActor(), "walkSpeed"))
    local walked = Race(1)
    local ran = Race(2)
    Input(3, function() return 1 end)
    Rec("walked even " .. A(walked > 0.8 and walked < 1.25) .. " ran ahead " .. A(ran > 1.35))
    Finish()
end
)LUA",
             {Aimed(), e2e::AimedXdo(display, dir.path(), {"keydown", "ctrl", "click", "1"}), KeyUp("ctrl")});
    EXPECT_EQ(result, "walked even 1 ran ahead 1;") << log;
}

TEST_F(FirstPlay, TheTradersQuestsAndTalksOpenTheirListsAndTheQuestListsSpeakerHisTalks)
{
    // After the first talk the trader's menu offers QUESTS and TALKS: each opens its list (his
    // quests still to be done, the talks heard from him), whose first row opens its text and whose
    // close button goes back to his menu. The quest list's line of who has talked opens his talks.
    const std::string result =
        Play(R"LUA(
function Open(name) return GUIVisible(name) == 1 end
function Driver()
    NewGame()
    local k = DemoTalkToTrader(1)
    Rec("menu " .. A(demo.menu))
    Rec("quests " .. A(Input(k, function() return Open("quests_list") end, 300)))
    Rec("quest text " .. A(Input(k + 1, function() return Open("text_view") end, 300)))
    Rec("text closed " .. A(Input(k + 2, function() return not Open("text_view") end, 300)))
    Rec("list closed " .. A(Input(k + 3, function() return not Open("quests_list") and Open("actor_list") end, 300)))
    Rec("talks " .. A(Input(k + 4, function() return Open("dialogs_list") end, 300)))
    Rec("talk text " .. A(Input(k + 5, function() return Open("text_view") end, 300)))
    Input(k + 6, function() return not Open("text_view") end, 300)
    Input(k + 7, function() return not Open("dialogs_list") end, 300)
    Input(k + 8, function() return not Open("actor_list") end, 300)
    Rec("quest list " .. A(Input(k + 9, function() return Open("tasks") end, 300)))
    Rec("his talks " .. A(Input(k + 10, function() return Open("dialogs_list") end, 300)))
    Finish()
end
)LUA",
             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                {At(demosteps::kTradeRowX, kQuestsRowY), At(kListRowX, kListRowY),
                                 At(demosteps::kTextCloseX, demosteps::kTextCloseY), At(kListCloseX, kListCloseY),
                                 At(demosteps::kTradeRowX, kTalksRowY), At(kListRowX, kListRowY),
                                 At(demosteps::kTextCloseX, demosteps::kTextCloseY), At(kListCloseX, kListCloseY),
                                 Key("Escape"), Key("q"), At(kTalkedRowX, kTalkedRowY)}}));
    EXPECT_EQ(result, "menu 1;quests 1;quest text 1;text closed 1;list closed 1;talks 1;talk text 1;quest list 1;"
                      "his talks 1;")
        << log;
}

} // namespace demofirstplay
