// End to end: the item the player holds on the mouse, in the demo's world with real input under a
// virtual X server. The key "i" opens the inventory and a click on its hi-tech slot lifts the
// mender out of it: the hero no longer holds it, the mouse does. A save made then holds the
// mender (a load gives it back to the hero); a load, a new game or closing every window never
// leaves it on the mouse of another game, nor destroys it.
#include <gtest/gtest.h>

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
const std::string kHelpers = std::string(demosteps::kWalk) + R"LUA(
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
-- A left click on open grass east of the hero (phase k): it drops what the mouse holds there, or
-- walks the hero; either is awaited.
function ClickGround(k)
    local hero = TraceActor()
    local p = go(hero, "pos")
    AimAtPoint({x = p.x + 120, y = p.y, z = p.z})
    Input(k, function() return MendersLying() > 0 or Dist(go(TraceActor(), "pos"), %p) > 20 end, 400)
    WaitDrawn(5)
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
