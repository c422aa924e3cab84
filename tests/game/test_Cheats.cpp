// The developer cheat commands: the switches each command sets or clears, what is no command,
// and the switches as the actor code asks for them through the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ItemPrices.h"
#include "actors/TrapTestUtil.h"
#include "game/Cheats.h"
#include "game/Game.h"
#include "location/LocationHost.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

// Runs command texts through RunCheatCommand and compares the global cheatSwitches, copied into a
// plain value, with the state each sequence should leave. superItemsSwitch is checked beside it
// because the super items commands have to keep both flags equal. These globals outlive a single
// test, so the fixture and the table loop put them back to their defaults. The resurrect fixture
// loads a real location through the location host instead, since that command acts on whatever the
// active camera's targetId names and not on a switch.
struct Switches {
    bool aiOff, immortal, superItems, superDamage;
};

// The values are matched to the fields of Switches by position. All four are bool, so a changed
// order in either place would still compile and compare the wrong switches.
Switches Now()
{
    return {cheatSwitches.aiOff, cheatSwitches.immortal, cheatSwitches.superItems, cheatSwitches.superDamage};
}

class CheatCommands : public ::testing::Test {
protected:
    void SetUp() override { cheatSwitches = CheatSwitches(); }
    void TearDown() override
    {
        cheatSwitches = CheatSwitches();
        // This flag is a global of its own beside cheatSwitches; left on, it would carry over into
        // later tests of the same process.
        superItemsSwitch = false;
    }
};

TEST_F(CheatCommands, CommandsSetAndClearTheirSwitch)
{
    // The commands of a row run in order on the same switches, and expected is the state after the
    // last one. For example "ai on" after all four cheats clears only aiOff and leaves {false,
    // true, true, true}, while "off" in the same place clears all four.
    const struct {
        std::vector<const char*> commands;
        Switches expected;
        bool lastTaken;
    } cases[] = {
        {{"ai off"}, {true, false, false, false}, true},
        {{"ai off", "ai on"}, {false, false, false, false}, true},
        {{"immortal"}, {false, true, false, false}, true},
        {{"immortal", "mortal"}, {false, false, false, false}, true},
        {{"super items"}, {false, false, true, false}, true},
        {{"super items", "normal items"}, {false, false, false, false}, true},
        {{"super damage"}, {false, false, false, true}, true},
        {{"super damage", "normal damage"}, {false, false, false, false}, true},
        {{"AI OFF", "Super Damage"}, {true, false, false, true}, true}, // any case
        {{"super  damage"}, {false, false, false, false}, false},       // two blanks: no command
        {{"super damage "}, {false, false, false, false}, false},       // compared as a whole text
        {{"immortality"}, {false, false, false, false}, false},
        {{""}, {false, false, false, false}, false},
        {{nullptr}, {false, false, false, false}, false},
        {{"ai off", "immortal", "super items", "super damage", "off"}, {false, false, false, false}, true},
        {{"ai off", "immortal", "super items", "super damage", "ai on"}, {false, true, true, true}, true},
        {{"immortal", "resurrect"}, {false, true, false, false}, true}, // no active location: nothing
    };
    for (const auto& c : cases) {
        // Without this reset a row would start from the state before it: "AI OFF", "Super Damage"
        // leaves two switches on, and the next row, whose text is no command, expects all four
        // off.
        cheatSwitches = CheatSwitches();
        superItemsSwitch = false;
        bool taken = false;
        // Each result overwrites the one before, so lastTaken speaks for the last command only; an
        // earlier one that was refused shows up in the switches.
        for (const char* command : c.commands) taken = RunCheatCommand(command);
        const Switches s = Now();
        // A std::string must not be built from a null pointer, so the null row gets a label of its
        // own.
        const std::string what = c.commands.back() ? c.commands.back() : "(null)";
        EXPECT_EQ(s.aiOff, c.expected.aiOff) << what;
        EXPECT_EQ(s.immortal, c.expected.immortal) << what;
        EXPECT_EQ(s.superItems, c.expected.superItems) << what;
        EXPECT_EQ(s.superDamage, c.expected.superDamage) << what;
        // The item prices read the same switch: free while it is on.
        EXPECT_EQ(superItemsSwitch, c.expected.superItems) << what;
        EXPECT_EQ(taken, c.lastTaken) << what;
    }
}

TEST_F(CheatCommands, TheGameAnswersTheActorCodesNames)
{
    Game game;
    game.Cheat("ai off");
    game.Cheat("super damage");
    EXPECT_TRUE(game.CheatOn("ai off"));
    EXPECT_TRUE(game.CheatOn("super damage"));
    EXPECT_FALSE(game.CheatOn("immortal"));
    EXPECT_FALSE(game.CheatOn("super items"));
    // Asked while the AI switch is on, so the false answer comes from the spelling and not from
    // the state.
    EXPECT_FALSE(game.CheatOn("AI OFF")); // the code's names, not commands
    EXPECT_FALSE(game.CheatOn(nullptr));
    game.Cheat("off");
    EXPECT_FALSE(game.CheatOn("ai off"));
    EXPECT_FALSE(game.CheatOn("super damage"));
}

TEST_F(CheatCommands, ResurrectWithoutAnActiveLocationDoesNothing)
{
    // A location left active by another test would give the command an actor to look for, and the
    // test would no longer cover the empty case.
    ASSERT_EQ(ActiveLocation(), nullptr);
    EXPECT_TRUE(RunCheatCommand("resurrect"));
    EXPECT_TRUE(RunCheatCommand("RESURRECT"));
}

// "resurrect" brings back the actor the active location's camera follows, and nothing else.
class CheatResurrect : public traptest::TrapFixture {
protected:
    void SetUp() override
    {
        traptest::TrapFixture::SetUp();
        // The cheat looks at the active location: the ground is loaded as the scripts load one.
        played = GetLocationHost().CreateNewLocation(traptest::kGround, 0, 0);
        ASSERT_NE(played, nullptr);
        // The inherited registry is pointed at the played location, so the objects the test
        // handles are those among which the camera's targetId is looked up.
        registry = dynamic_cast<ObjectRegistry*>(played->objects.get());
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override
    {
        // The host owns the location, so it is freed there and never through played, which must
        // not be used afterwards.
        GetLocationHost().FreeAll();
        traptest::TrapFixture::TearDown();
    }
    Location* played = nullptr; // the host's
};

TEST_F(CheatResurrect, TheFollowedActorComesBack)
{
    std::string error;
    ASSERT_TRUE(
        WriteGeneratedModelBinary(ActorModel("walker", 0.25f, false), ".", "data\\models\\walker\\walker.mdf", &error))
        << error;
    // The definition names the model written just above, so both files have to be in place before
    // the first actor is made from it.
    testutil::WriteFile(dir.path() / "data/actors/hero.actor", "(model \"data\\models\\walker\\walker.mdf\")\n");
    ASSERT_EQ(ActiveLocation(), played);
    enum Follow { kActor, kDestroyable, kNothing };
    const struct {
        Follow follow;
        bool actorBack;
    } cases[] = {{kActor, true}, {kDestroyable, false}, {kNothing, false}};
    // Every row makes its own pair and kills both, so an actor that stays dead does so because of
    // what the camera follows.
    for (const auto& c : cases) {
        Actor* actor = Make<Actor>("data\\actors\\hero.actor", traptest::CellCentre(2, 2));
        ASSERT_NE(actor, nullptr);
        ToDestroy* other = Target(traptest::CellCentre(4, 4));
        actor->Die();
        other->Die();
        ASSERT_TRUE(actor->IsDead());
        // The id -1 stands for a camera that follows nothing.
        played->camera.targetId = c.follow == kActor         ? actor->scriptId
                                  : c.follow == kDestroyable ? other->scriptId
                                                             : -1;
        // The result is true in all three rows: it says that the text is a command, not that
        // somebody came back.
        EXPECT_TRUE(RunCheatCommand("Resurrect"));
        EXPECT_EQ(!actor->IsDead(), c.actorBack) << c.follow;
        if (c.actorBack) {
            // Coming back means full values too, not just a cleared dead state.
            EXPECT_FLOAT_EQ(actor->hp, actor->lifeMax);
            EXPECT_FLOAT_EQ(actor->energy, actor->energyMax);
            EXPECT_FLOAT_EQ(actor->stamina, actor->staminaMax);
        }
        registry->Remove(actor);
        registry->Remove(other);
    }
}

} // namespace
