// Chest: a blow that does not break it plays "hit"; the breaking blow plays "die", spawns the
// effect list that matches its contents, drops its item on a free cell next to it and, once "die"
// has played, fades it out and removes it; the effect names hold their cache references.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "actors/Chest.h"
#include "actors/Item.h"
#include "actors/Mine.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptArgs.h"
#include "fx/FxCache.h"
#include "models/Cal3DModel.h"
#include "tests/actors/TrapTestUtil.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

using traptest::CellCentre;
using traptest::kCell;

// Drives one chest by hand rather than through the registry, so a test can look at it between
// frames.
class ChestTest : public traptest::TrapFixture {
protected:
    // Runs frames (model animation and update) for the seconds.
    void RunFrames(Chest& chest, float seconds)
    {
        // Each pass counts as 0.05 seconds, so 0.9 seconds is about 18 frames. The loop stops as
        // soon as the chest is marked for removal, which leaves its last state for the test to
        // read.
        for (float t = 0.0f; t < seconds && !chest.remove; t += 0.05f) {
            chest.Animate();
            chest.Update();
        }
    }
};

// Gives the name of the animation in slot 0, or "" when there is no model, no current animation or
// the slot has stopped. The pointer belongs to the animation, so compare it before the model
// changes.
const char* PlayingName(const Chest& chest)
{
    const Cal3DAnimation* a = chest.model ? chest.model->CurrentAnimation(0) : nullptr;
    // A non-null animation implies a model, so the second dereference needs no check of its own.
    return a && chest.model->IsAnimating(0) ? a->name.c_str() : "";
}

// Not owned. It must be set before a script calls go, because GoOnTrap uses it unchecked.
ToDestroy* trapGoTarget = nullptr;

// go(method, ...) on the one target object, through its class's method table.
int GoOnTrap(lua_State* L)
{
    const ScriptArgs args(L, "go");
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = trapGoTarget->FindScriptMethod(lua_tostring(L, 1));
    // Raises a Lua error, so the call below is not reached with a null method and the script's Run
    // returns non-zero.
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    // The 2 is the stack index just after the method name: in go('damage', 4) the 4 sits there.
    return CallScriptMethod(L, trapGoTarget, m, 2);
}

class TrapMethodsTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoOnTrap);
        // The definitions below are written to and loaded from this directory, which lets the test
        // name them by relative path.
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        testutil::WriteFile(dir.path() / "box.chest", "(hp 10)\n");
        testutil::WriteFile(dir.path() / "trap.mine", "(hp 10)\n(damage 5 9)\n");
    }
    void TearDown() override
    {
        // The targets are locals of the test body and are already gone here, so the pointer must
        // not outlive them.
        trapGoTarget = nullptr;
        cwd.reset();
        scriptMethods.Clear();
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    // Declared before cwd and so destroyed after it: the directory outlasts the object that refers
    // to it.
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
};

} // namespace

TEST_F(TrapMethodsTest, ChestsAndMinesAnswerTheDestroyableMethodsThroughGo)
{
    Chest chest;
    chest.Load("box.chest", false);
    Mine mine;
    mine.Load("trap.mine", false);
    for (ToDestroy* target : {static_cast<ToDestroy*>(&chest), static_cast<ToDestroy*>(&mine)}) {
        trapGoTarget = target;
        // Both definitions give 10 hit points: 4 damage leaves 6, still alive, and 20 more kills.
        // The globals are assigned anew for each target, so the second pass doesn't read the first
        // one's results.
        ASSERT_EQ(Run("alive = go('isAlive'); go('damage', 4); hurt = go('isAlive'); go('damage', 20); "
                      "dead = go('isAlive')"),
                  0)
            << target->GetClassName();
        EXPECT_EQ(Number("alive"), 1.0) << target->GetClassName();
        EXPECT_EQ(Number("hurt"), 1.0) << target->GetClassName();
        // A dead target yields nil rather than 0 or false, so the number helper is not used here.
        lua_getglobal(L, "dead");
        EXPECT_TRUE(lua_isnil(L, -1)) << target->GetClassName();
        lua_pop(L, 1);
        EXPECT_NE(Run("go('noSuchMethod')"), 0);
    }
    EXPECT_EQ(chest.state, 0x100);
    EXPECT_EQ(mine.state, 0x100); // no "attack_fast" without a model: it exploded at once
}

TEST_F(ChestTest, AHitChestBreaksDropsItsItemWithinTwoRingsAndFadesOut)
{
    const std::string file =
        Define("data\\objects\\box.chest", traptest::kTrapModel, StandardChestRows(0, traptest::kItemFile));
    const Vector3 at = CellCentre(2, 2);
    Chest* chest = Make<Chest>(file, at);
    ASSERT_NE(chest, nullptr);
    EXPECT_STREQ(chest->GetClassName(), "Chest");
    EXPECT_EQ(chest->typeMask & 0x60u, 0x60u);
    EXPECT_EQ(chest->timeRemoveAfterDie, 0.5f);
    EXPECT_TRUE(chest->hasIdle);
    // The raw pointer is kept because the breaking blow empties heldItem and hands the same object
    // to the registry, where it is checked later.
    auto* item = dynamic_cast<Item*>(chest->heldItem.get());
    ASSERT_NE(item, nullptr);
    EXPECT_GT(chest->sectorCount, 0);
    // Saved now because the chest can't be asked for its id once the registry has dropped it.
    const std::int32_t id = chest->id;

    chest->Animate();
    EXPECT_STREQ(PlayingName(*chest), "idle");
    EXPECT_EQ(chest->TakeDamage(4.0f), 4.0f);
    EXPECT_STREQ(PlayingName(*chest), "hit");
    EXPECT_TRUE(chest->IsLiving());
    EXPECT_EQ(item->registry, nullptr);

    chest->TakeDamage(100.0f);
    EXPECT_FALSE(chest->IsLiving());
    EXPECT_EQ(chest->state, 0x100);
    EXPECT_STREQ(PlayingName(*chest), "die");
    EXPECT_EQ(chest->sectorCount, 0); // no longer found or blocking in the sectors
    EXPECT_EQ(Started("chest_full"), 1);
    EXPECT_EQ(Started("chest_empty"), 0);
    EXPECT_EQ(chest->heldItem, nullptr);
    ASSERT_EQ(item->registry, registry);
    // The bound of 200 updates keeps a drop that never lands from hanging the test; the dropState
    // check then fails instead.
    for (int i = 0; i < 200 && item->dropState == 1; ++i) item->Update();
    item->Update();
    EXPECT_EQ(item->dropState, 0);
    // It lies on the centre of a cell of the two rings around the chest's cell.
    const Vector3 lies = item->Position();
    // Offsets are measured in cells. The item rests 0.001 to the side in x, so that is taken off
    // first: one cell over, lies.x is at.x + kCell + 0.001 and columns comes out as 1. A whole
    // number means a cell centre.
    const float columns = (lies.x - 0.001f - at.x) / kCell;
    const float rows = (lies.z - at.z) / kCell;
    EXPECT_NEAR(columns, std::round(columns), 1e-3f);
    EXPECT_NEAR(rows, std::round(rows), 1e-3f);
    EXPECT_LE(std::fabs(columns), 2.0f);
    EXPECT_LE(std::fabs(rows), 2.0f);
    EXPECT_NEAR(lies.y, 0.0f, 1e-3f);

    // A second breaking blow changes nothing.
    chest->TakeDamage(100.0f);
    chest->Die();
    EXPECT_EQ(Started("chest_full"), 1);

    // "die" plays out (its slot runs one second), then the chest fades over its 0.5 seconds and
    // is removed.
    RunFrames(*chest, 0.9f);
    EXPECT_EQ(chest->removeTime, 0.0f);
    // About 1.1 seconds in all, just past the end of "die", so the fade has begun but not
    // finished.
    RunFrames(*chest, 0.2f);
    EXPECT_GT(chest->removeTime, 0.0f);
    EXPECT_FALSE(chest->remove);
    RunFrames(*chest, 0.6f);
    // The flag only marks the chest. The registry's next update takes it out, so the chest pointer
    // must not be used after that.
    EXPECT_TRUE(chest->remove);
    EXPECT_LT(chest->alpha, 0.2f);
    registry->UpdateAll(false);
    EXPECT_EQ(registry->Find(id, true, 0), nullptr);
}

TEST_F(ChestTest, TheEffectsFollowTheContentsAndUnloadableNamesAreLeftOut)
{
    struct Case {
        const char* item;
        int full, empty;
    } cases[] = {{traptest::kItemFile, 1, 0}, {"", 0, 1}};
    int column = 1;
    for (const Case& c : cases) {
        std::vector<DefinitionRow> rows = StandardChestRows(0, c.item);
        // Adds a second name of an unknown kind to the list; the loaded chest must keep only the
        // good one.
        rows.push_back({"fxDieEmpty", {"data\\fx\\missing.nokind"}});
        const std::string file = Define("data\\objects\\c" + std::to_string(column) + ".chest", "", rows);
        // Started keeps counting across both cases, so each one compares against its own starting
        // values.
        const int fullBefore = Started("chest_full"), emptyBefore = Started("chest_empty");
        Chest* chest = Make<Chest>(file, CellCentre(column++, 4));
        ASSERT_NE(chest, nullptr);
        EXPECT_EQ(chest->fxDieEmpty, std::vector<std::string>{traptest::EffectFile("chest_empty")});
        EXPECT_EQ(chest->fxDieFull, std::vector<std::string>{traptest::EffectFile("chest_full")});
        EXPECT_FALSE(chest->hasIdle); // no model
        chest->TakeDamage(1000.0f);
        EXPECT_EQ(Started("chest_full") - fullBefore, c.full) << c.item;
        EXPECT_EQ(Started("chest_empty") - emptyBefore, c.empty) << c.item;
    }
    // Each loaded chest holds one reference per name; a copy takes its own.
    const std::string full = traptest::EffectFile("chest_full");
    ASSERT_NE(fxCache.Find(full), nullptr);
    // The baseline includes the chests made in the loop, which are broken but still exist. Loading
    // adds one reference, cloning another, and the end of the block gives both back.
    const int held = fxCache.Find(full)->refCount;
    {
        Chest original;
        original.Load("data\\objects\\c1.chest", false);
        EXPECT_EQ(fxCache.Find(full)->refCount, held + 1);
        auto copy = original.Clone();
        EXPECT_EQ(fxCache.Find(full)->refCount, held + 2);
        EXPECT_EQ(dynamic_cast<Chest*>(copy.get())->fxDieFull, original.fxDieFull);
    }
    EXPECT_EQ(fxCache.Find(full)->refCount, held);
}

TEST_F(ChestTest, WithoutIdleItStaysStillAndARemoveTimeOfZeroKeepsItBroken)
{
    std::vector<DefinitionRow> rows = StandardChestRows(0, "");
    // With a time of 0 the fade never starts: after 3 seconds removeTime is still 0 and alpha
    // still 1.
    rows.push_back({"timeRemoveAfterDie", {"0"}});
    GeneratedModel still = TrapModel("still", false, traptest::kAnimSeconds);
    // Relies on "idle" being the first animation TrapModel generates; if that order changes, the
    // hasIdle check below fails.
    still.animations.erase(still.animations.begin()); // "idle"
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(still, ".", "data\\models\\still\\still.mdf", &error)) << error;
    const std::string file = Define("data\\objects\\still.chest", "data\\models\\still\\still.mdf", rows);
    Chest* chest = Make<Chest>(file, CellCentre(3, 3));
    ASSERT_NE(chest, nullptr);
    ASSERT_NE(chest->model, nullptr);
    EXPECT_FALSE(chest->hasIdle);
    chest->Animate();
    EXPECT_STREQ(PlayingName(*chest), "");
    chest->TakeDamage(1000.0f);
    // Far longer than the roughly 1.7 seconds in which the chest with a 0.5 second fade plays
    // "die" and is marked for removal.
    RunFrames(*chest, 3.0f);
    EXPECT_FALSE(chest->remove);
    EXPECT_EQ(chest->removeTime, 0.0f);
    EXPECT_FLOAT_EQ(chest->alpha, 1.0f);
}
