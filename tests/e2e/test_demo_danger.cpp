// End to end: the demo's dangers, in the real game (the shell's own main script) under a virtual X
// server with real clicks and keys. A new hero who stands still before the raider, answering his
// blows with the blade he starts with, falls: the game says so and what the player can do, and
// F9 brings back the game saved before the fight. The snare bites the hero who steps on it; the
// game tells the snare going off, the chest breaking open, the raider falling and the quest's task
// done, and the quest's line is still on the screen after the new level it brings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoHud.h"
#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demodanger {

// Shown(part): a line of the message line that is on the screen now holds the text.
constexpr const char* kShownScript = R"LUA(
function Shown(part)
    for i = 1, getn(shell.messages) do
        local m = shell.messages[i]
        if currentTime < m.untilTime and strfind(m.text, part, 1, 1) then return 1 end
    end
end
)LUA";

class DemoDanger : public demosteps::RealInputShellGame {
protected:
    DemoDanger() : RealInputShellGame(kShownScript) {}
    e2e::InputPhase Key(const std::string& key) const { return demohud::Key(display, key); }
    e2e::InputPhase Aimed() const { return e2e::AimedClick(display, dir.path()); }
};

} // namespace demodanger

using demodanger::DemoDanger;

TEST_F(DemoDanger, AHeroWhoStandsStillBeforeTheRaiderFallsAndF9BringsBackTheSave)
{
    // F5 saves the new game. The hero walks near the raider's ground and is given no order: the
    // raider comes for him and he answers with his blade until one of them falls. He does, the
    // raider still standing; the message line says so and what to do. F9 loads the save: the
    // hero lives again, away from the raider.
    const std::string result = Play(R"LUA(
function Driver()
    NewGame()
    Rec("saved " .. A(Input(1, function() return Said("GAME SAVED") end, 600)))
    local hero = TraceActor()
    Walk(-100, 0, 60, 180)
    local over = function() return not go(%hero, "isAlive") or not go("raider", "isAlive") end
    Until(over, 90)
    Rec("hero fell " .. A(not go(hero, "isAlive")) .. " raider stands " .. A(go("raider", "isAlive")))
    Rec("told " .. A(Shown("YOU HAVE FALLEN: F9 LOADS THE LAST SAVE, ESC OPENS THE MENU")))
    Rec("loaded " .. A(Input(2, function() return Said("GAME LOADED") end, 600)))
    hero = TraceActor()
    Rec("alive " .. A(hero and go(hero, "isAlive") and Dist(go(hero, "pos"), go("raider", "pos")) > 260))
    Finish()
end
)LUA",
                                    {Key("F5"), Key("F9")});
    EXPECT_EQ(result, "saved 1;hero fell 1 raider stands 1;told 1;loaded 1;alive 1;") << log;
}

TEST_F(DemoDanger, TheSnareBitesAndFallsBreakagesAndAWonQuestAreTold)
{
    // The trader's quests taken, the hero is sent over the snare by a click on the bank beyond
    // it: it goes off under him and takes a good part of his life. A click on the strongbox
    // breaks it open. The raider, brought before the hero and worn down to a breath, falls to a
    // click on him: his fall, the quest's task done and the new level it brings are on the screen
    // together.
    const std::string result =
        Play(R"LUA(
function Driver()
    NewGame()
    local hero = TraceActor()
    local k = DemoTalkToTrader(1)
    GUIVisible("actor_list", 0)
    -- The raider waits in the far corner, out of hearing, until his turn comes.
    go("raider", "placePos", {x = 420, y = 0, z = 360})
    local snare = DemoItemNear("snare", {x = 100, z = -400})
    local s = go(snare, "pos")
    -- From well south of it (out of its hearing) toward the bank beyond it.
    Walk(-100, -160, s.x, s.z + 260)
    local full = go(hero, "hp")
    AimAtPoint({x = s.x, y = s.y, z = s.z - 40})
    Rec("snapped " .. A(Input(k, function() return not go(%snare, "isAlive") end, 600)))
    WaitDrawn(10)
    Rec("bitten " .. A(go(hero, "hp") < full * 0.85) .. " told " .. A(Said("A SNARE SNAPS SHUT!")))
    local chest = DemoItemNear("strongbox", {x = -100, z = 250})
    Walk(0, 0, -40, 250)
    DemoAimMiddle(chest)
    Rec("broken " .. A(Input(k + 1, function() return not go(%chest, "isAlive") end, 600)) ..
        " told " .. A(Said("THE STRONGBOX BREAKS OPEN")))
    local h = go(hero, "pos")
    go("raider", "placePos", {x = h.x + 60, y = h.y, z = h.z - 60})
    DemoAtRest("raider")
    go("raider", "damage", go("raider", "hp") - 1)
    Aim("raider")
    Rec("felled " .. A(Input(k + 2, function() return not go("raider", "isAlive") end, 900)))
    WaitDrawn(5)
    Rec("shown " .. A(Shown("THE RAIDER FALLS")) .. A(Shown("TELL THE TRADER")) .. A(Shown("A NEW LEVEL")))
    Finish()
end
)LUA",
             demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()), {Aimed(), Aimed(), Aimed()}}));
    EXPECT_EQ(result, "snapped 1;bitten 1 told 1;broken 1 told 1;felled 1;shown 111;") << log;
}
