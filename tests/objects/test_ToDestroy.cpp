// ToDestroy: definition keys, damage and death, delayed damage through the registry's pass,
// holograms, the health bar, the aim point and the script methods, on a generated location
// loaded through the real classes.
#include <gtest/gtest.h>

#include "LocationTestUtil.h"
#include "ObjectsTestUtil.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/ScriptArgs.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "location/LocationLinks.h"
#include "models/AnimEvent.h"
#include "models/Cal3DModelCache.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ToDestroy.h"
#include "scene/ActorsPort.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

// SetUp writes the definition under this name and AddBarrel loads it from there. The path is
// relative, so it resolves only while the working directory is the fixture's temporary one.
constexpr const char* kBarrel = "data\\objects\\barrel.ToDestroy";

// A Lua C function receives nothing but the Lua state, so the functions below reach the fixture's
// objects through these two pointers. Neither owns what it points to: SetUp fills in the registry,
// a test sets the target before it runs go, and TearDown clears both.
ToDestroy* destroyTarget = nullptr;
ObjectRegistry* destroyRegistry = nullptr;

// go(method, ...) on the one target object.
int GoOnDestroyable(lua_State* L)
{
    const ScriptArgs args(L, "go");
    // A number is refused here, although lua_tostring would accept one and convert it.
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = destroyTarget->FindScriptMethod(lua_tostring(L, 1));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    // The name sits at stack index 1, so the method's own arguments start at 2: in go('damage',
    // 30) the 30 is at index 2.
    return CallScriptMethod(L, destroyTarget, m, 2);
}

// RemoveObject(id): what a script's removal does to the registry.
int RemoveObjectById(lua_State* L)
{
    const auto id = static_cast<std::int32_t>(lua_tonumber(L, 1));
    // An id that is not found removes nothing. The true passed to Remove asks for deletion; with
    // false the registry hands the object back to its caller.
    if (GameObject* o = destroyRegistry->Find(id, true, 0)) destroyRegistry->Remove(o, true);
    return 0;
}

// Takes no arguments and returns nothing to Lua. Called from a death handler, it empties the
// registry while UpdateAll is still walking it.
int DeleteEveryObject(lua_State*)
{
    destroyRegistry->DeleteAll();
    return 0;
}

// The game side: counts the quest checks.
class CountingGameFlow : public GameFlowPort {
public:
    void CheckQuestTargets(GameObject&) override { ++questChecks; }
    int questChecks = 0;
};

// Adds nothing of its own, so whatever the hologram tests observe comes from HologramBase and from
// the code that makes and links it.
class TestHologram : public HologramBase {};

// The actors' side: makes holograms and, when asked, generated items.
class TestItems : public ActorsPort {
public:
    bool NewHologram(std::unique_ptr<HologramBase>& hologram) override
    {
        hologram = std::make_unique<TestHologram>();
        return true;
    }
    // While generate is off, item stays untouched and the answer is false, so a barrel loaded from
    // the definition holds nothing. The 0x2 given to the object is the bit that a held item needs,
    // as the item file test shows.
    bool GenerateItem(float, Location*, float, float, float, std::unique_ptr<GameObject>& item) override
    {
        if (generate) item = std::make_unique<objtest::TestObject>(0x2);
        return generate;
    }
    // Records the call and leaves the item with its caller. After a true answer the barrel must
    // still register the item, and after a false one it must discard it; the object count tells
    // the two apart.
    bool DropItem(std::unique_ptr<GameObject>&, const Vector3&, float throwValue, int mode,
                  const Vector3* toward) override
    {
        ++drops;
        lastThrow = throwValue;
        lastMode = mode;
        // Copies the point instead of keeping the pointer, which need not outlive the call. An
        // empty optional records that no direction was given.
        lastToward = toward ? std::optional<Vector3>(*toward) : std::nullopt;
        return dropSucceeds;
    }
    // The hero the camera follows, when one is placed.
    WorldObject* Hero(Location&) override { return hero ? &*hero : nullptr; }
    // Ignores the object passed in, so a test sets the hero's position without moving a real
    // object.
    Vector3 HeroPosition(WorldObject*) override { return heroAt; }
    bool generate = false;
    bool dropSucceeds = false;
    int drops = 0;
    float lastThrow = 0.0f;
    int lastMode = 0;
    std::optional<Vector3> lastToward;
    std::optional<objtest::TestObject> hero;
    Vector3 heroAt;
};

// Each test gets its own Lua state, temporary directory, generated location and barrel definition.
// The ports point at members of this fixture, so TearDown must reset them before the members are
// destroyed.
class ToDestroyTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because the registrations below use its Lua state
        // L.
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&subsystem);
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoOnDestroyable);
        RegisterScriptFunction(L, "RemoveObject", RemoveObjectById);
        RegisterScriptFunction(L, "DeleteEveryObject", DeleteEveryObject);
        ports::SetGameFlowPort(&flow);
        ports::SetActorsPort(&items);

        // The location, the model and the definition are written and loaded by relative paths, so
        // the working directory has to change before any of them.
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        GeneratedModel m = testutil::TwoBoneModel();
        m.objectPath = kBarrel;
        // The expected values in DefinitionKeysAndCopies mirror these keys and must change along
        // with them. Two numbers after itemOnDie give the chance and the level factor; a string
        // there names an item file instead.
        m.objectKeys = {"(hp 100)",
                        "(onDie \"Died\")",
                        "(dieSound \"crash.wav\")",
                        "(boundingRadius 1.5)",
                        "(targetHeight 0.25)",
                        "(itemOnDie 0.5 2)",
                        "(timeRemoveAfterDie 3)"};
        // This one call writes both the model and the object definition at objectPath, which is
        // what AddBarrel later loads.
        ASSERT_TRUE(WriteGeneratedModelBinary(m, ".", "data\\models\\arm\\arm.mdf", &error)) << error;
        subsystem.InitModelCache();
        location = std::make_unique<Location>();
        location->Load(objtest::kSmallLocation);
        // The tests need the concrete registry for counts, slots and update passes. The location
        // keeps ownership, so this pointer is dead once the location is reset.
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        destroyRegistry = registry;
        // A global that one test changes, so it is set again for each test. A quarter second is
        // exact in binary, which lets frame sums hit tick times exactly.
        actFrameTime = 0.25;
        // The definition's onDie key names this function. It counts deaths and keeps the id passed
        // to it, which a test compares with the barrel's scriptId.
        ASSERT_EQ(Run("deaths = 0; function Died(id) deaths = deaths + 1; lastDead = id end"), 0);
    }
    void TearDown() override
    {
        // The location goes first, so that its objects are destroyed while the model cache, the
        // ports and the Lua state still exist.
        location.reset();
        subsystem.FreeModelCache();
        // Leaves the temporary directory before dir's destructor runs, since some platforms refuse
        // to remove a process's current directory.
        cwd.reset();
        ports::SetGameFlowPort(nullptr);
        ports::SetActorsPort(nullptr);
        destroyTarget = nullptr;
        destroyRegistry = nullptr;
        scriptMethods.Clear();
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    // A barrel loaded from its definition and registered in the location.
    ToDestroy& AddBarrel()
    {
        auto owned = std::make_unique<ToDestroy>();
        // The location is set before Load because loading can already make the held item, and item
        // generation is handed a location.
        owned->SetLocation(location.get());
        owned->Load(kBarrel, false);
        // The plain pointer is taken before the move empties owned. The registry then owns the
        // barrel, and the returned reference is valid until the barrel is deleted.
        ToDestroy* barrel = owned.get();
        registry->Add(std::move(owned));
        return *barrel;
    }

    ObjectsSubsystem subsystem;
    CountingGameFlow flow;
    TestItems items;
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
};

} // namespace

TEST_F(ToDestroyTest, DefinitionKeysAndCopies)
{
    ToDestroy& barrel = AddBarrel();
    ASSERT_TRUE(barrel.IsLoaded());
    EXPECT_STREQ(barrel.GetClassName(), "ToDestroy");
    EXPECT_EQ(barrel.GetClassBit(), 0x20u);
    // Checks that the barrel's own class bit 0x20 and bit 0x1 are both set; further bits are
    // allowed.
    EXPECT_EQ(barrel.typeMask & 0x21u, 0x21u);
    EXPECT_EQ(barrel.hp, 100.0f);
    // A single hp number sets both the current and the maximum value.
    EXPECT_EQ(barrel.maxHp, 100.0f);
    EXPECT_STREQ(barrel.onDie.Function(), "Died");
    ASSERT_EQ(barrel.dieSounds.size(), 1u);
    EXPECT_EQ(barrel.dieSounds[0], "crash.wav");
    // The boundingRadius key ends up in walkRadius.
    EXPECT_EQ(barrel.walkRadius, 1.5f);
    EXPECT_EQ(barrel.targetHeight, 0.25f);
    EXPECT_EQ(barrel.itemChance, 0.5f);
    EXPECT_EQ(barrel.itemLevelFactor, 2.0f);
    EXPECT_EQ(barrel.timeRemoveAfterDie, 3.0f);
    EXPECT_EQ(barrel.heldItem, nullptr); // no items subsystem: nothing generated

    // Values that differ from the definition show what Clone takes from the live object: hp is
    // copied as 40, not reloaded as 100. The state is reset rather than masked, since 0x104 has no
    // bit 0x1 and yet the copy's state is 1.
    barrel.hp = 40.0f;
    barrel.state = 0x104;
    auto copy = barrel.Clone();
    auto* c = dynamic_cast<ToDestroy*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hp, 40.0f);
    EXPECT_EQ(c->maxHp, 0.0f); // the maximum, the handler and the holograms are not copied
    EXPECT_FALSE(c->onDie.HasFunction());
    EXPECT_EQ(c->state, 1);
    EXPECT_EQ(c->dieSounds, barrel.dieSounds);
}

TEST_F(ToDestroyTest, HitPointsGiveARandomValueInTheirRange)
{
    // Two hp numbers give a range to draw from, and items with a single number sets the drop
    // chance. The crate gets no location, so loading must work without one.
    testutil::WriteFile(dir.path() / "data/objects/crate.ToDestroy", "(hp 50 100)\n(canGetDamage 0)\n(items 1)\n");
    // Several loads make it likelier that a draw outside the range shows up. The maximum must
    // equal the drawn value, not the upper bound of 100.
    for (int i = 0; i < 5; ++i) {
        ToDestroy crate;
        crate.Load("data\\objects\\crate.ToDestroy", false);
        EXPECT_GE(crate.hp, 50.0f);
        EXPECT_LE(crate.hp, 100.0f);
        EXPECT_EQ(crate.maxHp, crate.hp);
        EXPECT_FALSE(crate.canGetDamage);
        EXPECT_EQ(crate.itemChance, 1.0f);
    }
}

TEST_F(ToDestroyTest, DamageAppliesUntilDeathAndDiesAgainUntilMarkedDead)
{
    ToDestroy& barrel = AddBarrel();
    barrel.hp = 10.0f;
    // The steps build on each other, so their order matters: 10 - 4 leaves 6, NaN is answered with
    // 0 and changes nothing, and 25 takes the remaining 6 down to 0. The answer to that last hit
    // is still the full 25, not the 6 that were left.
    struct Step {
        float amount;
        float answer;
        float hpAfter;
        int deathsAfter;
    } steps[] = {
        {4.0f, 4.0f, 6.0f, 0},
        {NAN, 0.0f, 6.0f, 0},
        {25.0f, 25.0f, 0.0f, 1},
        {1.0f, 1.0f, 0.0f, 2}, // no dead bit yet: it dies again
    };
    for (const Step& s : steps) {
        EXPECT_EQ(barrel.TakeDamage(s.amount), s.answer) << s.amount;
        EXPECT_EQ(barrel.hp, s.hpAfter) << s.amount;
        EXPECT_EQ(Number("deaths"), s.deathsAfter) << s.amount;
    }
    EXPECT_EQ(Number("lastDead"), barrel.scriptId);
    // One quest check for each of the two deaths.
    EXPECT_EQ(flow.questChecks, 2);

    // The two refusals are tested apart: first the dead bit alone, then a living state with
    // canGetDamage off. Neither may run the handler again, so the count stays at 2.
    barrel.state |= ToDestroy::kDeadState;
    EXPECT_EQ(barrel.TakeDamage(5.0f), 0.0f);
    barrel.state = 1;
    barrel.canGetDamage = false;
    EXPECT_EQ(barrel.TakeDamage(5.0f), 0.0f);
    EXPECT_EQ(Number("deaths"), 2);
}

TEST_F(ToDestroyTest, HeldItemDropsOnDeathOrIsDiscarded)
{
    items.generate = true;
    for (bool succeeds : {true, false}) {
        items.dropSucceeds = succeeds;
        ToDestroy& barrel = AddBarrel();
        // The definition's chance of 0.5 would leave the item to a random draw; at 1 CreateItems
        // is certain to ask for it.
        barrel.itemChance = 1.0f;
        barrel.CreateItems();
        ASSERT_NE(barrel.heldItem, nullptr);
        // Dying does not take the barrel out of the registry, so only a dropped item can change
        // this count.
        const int before = registry->ObjectCount();
        barrel.TakeDamage(1000.0f);
        EXPECT_EQ(barrel.heldItem, nullptr);
        EXPECT_EQ(items.lastThrow, 50.0f);
        EXPECT_EQ(items.lastMode, 2);
        // A dropped item joins the location; a failed drop discards it.
        EXPECT_EQ(registry->ObjectCount(), before + (succeeds ? 1 : 0)) << succeeds;
        // Deletes the barrel and any dropped item, so the next round starts empty. The barrel
        // reference must not be used after this.
        registry->DeleteAll();
    }
    // The failed drop counts too, because the port is asked in both rounds.
    EXPECT_EQ(items.drops, 2);
}

TEST_F(ToDestroyTest, HeldItemIsThrownTowardTheFollowedHero)
{
    items.generate = true;
    // The round without a hero has to come first, since a hero once placed stays. Its position is
    // set in both rounds, so the missing direction in the first comes from the absent hero and not
    // from an unset position.
    for (bool withHero : {false, true}) {
        if (withHero) items.hero.emplace();
        items.heroAt = Vector3(7, 0, 9);
        ToDestroy& barrel = AddBarrel();
        barrel.itemChance = 1.0f;
        barrel.CreateItems();
        barrel.TakeDamage(1000.0f);
        ASSERT_EQ(items.lastToward.has_value(), withHero);
        if (withHero) {
            EXPECT_EQ(items.lastToward->z, 9.0f);
        }
        registry->DeleteAll();
    }
}

TEST_F(ToDestroyTest, ItemFileMakesTheHeldItemWhenItMakesAnItem)
{
    testutil::WriteFile(dir.path() / "data/objects/coin.item", "(name \"coin\")\n");
    testutil::WriteFile(dir.path() / "data/objects/chest.ToDestroy", "(itemOnDie \"data\\\\objects\\\\coin.item\")\n");
    // The maker yields an object with the given bit. One with 0x2 is accepted as the held item;
    // one with 0x1 is not kept.
    struct Case {
        std::uint32_t itemBit;
        bool held;
    } cases[] = {{0x2, true}, {0x1, false}};
    for (const Case& c : cases) {
        // A static local can be used inside the lambda without a capture, so the lambda stays
        // convertible to a plain function pointer.
        static std::uint32_t bit;
        bit = c.itemBit;
        SetGameObjectMaker("item", [] { return std::unique_ptr<GameObject>(new objtest::TestObject(bit)); });
        ToDestroy chest;
        chest.SetLocation(location.get());
        chest.Load("data\\objects\\chest.ToDestroy", false);
        ASSERT_TRUE(chest.itemOnDieFile.has_value());
        EXPECT_EQ(chest.heldItem != nullptr, c.held) << c.itemBit;
        EXPECT_EQ(registry->ObjectCount(), 0); // made without registering
    }
    // The maker table outlives the test, so the replacement is taken out again.
    SetGameObjectMaker("item", nullptr);
}

TEST_F(ToDestroyTest, DelayedDamageTicksThroughTheRegistryPass)
{
    // Frame times that sum exactly, so the four half-second ticks land on their frames.
    for (double frame : {0.25, 0.125, 0.0625}) {
        ToDestroy& barrel = AddBarrel();
        barrel.canGetDamage = false; // ticks apply anyway
        actFrameTime = frame;
        // Damage of 5 is due every 0.5 s for 2 s, which makes four ticks: 100 - 4 * 5 = 80,
        // whatever the frame time.
        barrel.SetDelayedDamage(2.0f, 0.5f, 0.5f, 5.0f, 5.0f, EnergyKindFromName("en2"));
        // Three seconds of frames, 12, 24 or 48 of them, run past the 2 s duration. The extra
        // second shows that no fifth tick comes and that the finished damage is dropped.
        const int frames = static_cast<int>(3.0 / frame);
        for (int i = 0; i < frames; ++i) registry->UpdateAll(false);
        EXPECT_EQ(barrel.hp, 80.0f) << frame;
        EXPECT_EQ(barrel.delayedDamage, nullptr) << frame;
        EXPECT_FALSE(barrel.canGetDamage) << frame;
        registry->Remove(&barrel, true);
    }
}

TEST_F(ToDestroyTest, HandlersRemovingObjectsDuringThePassHold)
{
    // There are three objects before the pass: two barrels and the other one's hologram. A handler
    // that removes the dying barrel leaves 2; one that deletes everything leaves 0.
    struct Case {
        const char* handler;
        int left;
    } cases[] = {
        {"function Died(id) RemoveObject(id) end", 2}, // the other barrel and its hologram stay
        {"function Died(id) DeleteEveryObject() end", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.handler), 0);
        ToDestroy& dying = AddBarrel();
        ToDestroy& other = AddBarrel();
        // The tick interval equals the frame time of 0.25 and the tick's 10 exceeds the 5 hit
        // points, so the handler runs inside the very first pass.
        dying.hp = 5.0f;
        dying.SetDelayedDamage(1.0f, 0.25f, 0.25f, 10.0f, 10.0f, 0);
        ASSERT_NE(other.CreateHologram(Vector3(1, 0, 1)), nullptr);
        registry->UpdateAll(false);
        EXPECT_EQ(registry->ObjectCount(), c.left) << c.handler;
        registry->DeleteAll();
        EXPECT_EQ(registry->ObjectCount(), 0);
    }
}

TEST_F(ToDestroyTest, HologramsLinkEndAndUnlinkInEitherOrder)
{
    ToDestroy& barrel = AddBarrel();
    // With a limit of 5, the sixth hologram makes the first one end. Ending only sets its lifeTime
    // to 0; it stays linked and registered, so the list still holds 6.
    barrel.maxHolograms = 5;
    // The registry owns the holograms, so each pointer is valid only until that hologram is
    // removed.
    HologramBase* made[6] = {};
    for (int i = 0; i < 6; ++i) {
        made[i] = barrel.CreateHologram(Vector3(static_cast<float>(i), 0, 0));
        ASSERT_NE(made[i], nullptr);
        EXPECT_EQ(made[i]->number, i + 1);
        EXPECT_EQ(made[i]->source, &barrel);
        EXPECT_EQ(made[i]->typeMask & 0x4020u, 0x4020u);
    }
    EXPECT_EQ(made[0]->lifeTime, 0.0f); // the oldest with life left ends
    EXPECT_GT(made[1]->lifeTime, 0.0f);
    EXPECT_EQ(barrel.Holograms().size(), 6u);

    // A hologram leaving the registry unlinks itself.
    registry->Remove(made[2], true);
    EXPECT_EQ(barrel.Holograms().size(), 5u);
    // The barrel and its five remaining holograms.
    EXPECT_EQ(registry->ObjectCount(), 6);

    // The source leaving takes its holograms with it.
    registry->Remove(&barrel, true);
    EXPECT_EQ(registry->ObjectCount(), 0);

    // A source leaving its location without being deleted removes its holograms too.
    ToDestroy& first = AddBarrel();
    ASSERT_NE(first.CreateHologram(Vector3()), nullptr);
    // With false the caller receives the ownership, so first can still be read below until
    // handedBack is reset.
    std::unique_ptr<GameObject> handedBack = registry->Remove(&first, false);
    EXPECT_EQ(registry->ObjectCount(), 0);
    EXPECT_TRUE(first.Holograms().empty());
    handedBack.reset();

    // DeleteAll with a source before and after its holograms in slot order.
    ToDestroy& filler = AddBarrel();
    ToDestroy& source = AddBarrel();
    registry->Remove(&filler, true); // the hologram below takes the first slot
    // The first hologram reuses the freed slot 0, ahead of the source in slot 1, and the second
    // comes after the source. DeleteAll therefore meets both orders in one walk.
    ASSERT_NE(source.CreateHologram(Vector3()), nullptr);
    ASSERT_NE(source.CreateHologram(Vector3()), nullptr);
    // Confirms the slot reuse; without it the walk would not cover a hologram that comes before
    // its source.
    EXPECT_EQ(registry->SlotObject(0)->GetClassBit(), HologramBase::kClassBit);
    registry->DeleteAll();
    EXPECT_EQ(registry->ObjectCount(), 0);
}

TEST_F(ToDestroyTest, NoHologramWithoutALocationOrAMaker)
{
    ToDestroy loose;
    loose.Load(kBarrel, false);
    EXPECT_EQ(loose.CreateHologram(Vector3()), nullptr);
    ToDestroy& barrel = AddBarrel();
    // This barrel has a location, so the missing actors port is the sole reason for the null
    // result. The count of 1 below shows that nothing half-made was registered.
    ports::SetActorsPort(nullptr);
    EXPECT_EQ(barrel.CreateHologram(Vector3()), nullptr);
    EXPECT_EQ(registry->ObjectCount(), 1);
}

TEST_F(ToDestroyTest, ScriptMethods)
{
    ToDestroy& barrel = AddBarrel();
    destroyTarget = &barrel;
    ASSERT_EQ(Run("go('damage', 30); alive = go('isAlive')"), 0);
    EXPECT_EQ(barrel.hp, 70.0f);
    EXPECT_EQ(Number("alive"), 1);
    // The last argument names the energy kind. A name that is too short, empty or left out gives
    // kind 0 and does not raise a script error.
    struct Case {
        const char* call;
        std::uint32_t kind;
    } cases[] = {
        {"go('delayDamage', 2, 0.5, 0.5, 5, 5, 'en2')", EnergyKindFromName("en2")},
        {"go('delayDamage', 2, 0.5, 0.5, 5, 5, 'e')", 0}, // shorter than a tag
        {"go('delayDamage', 2, 0.5, 0.5, 5, 5, '')", 0},
        {"go('delayDamage', 2, 0.5, 0.5, 5, 5)", 0},
    };
    // Each call replaces the damage set by the one before. The first row leaves a nonzero kind, so
    // the zeros that follow prove the kind is overwritten.
    for (const Case& c : cases) {
        ASSERT_EQ(Run(c.call), 0) << c.call;
        ASSERT_NE(barrel.delayedDamage, nullptr);
        EXPECT_EQ(barrel.delayedDamage->energyKind, c.kind) << c.call;
        EXPECT_EQ(barrel.delayedDamage->duration, 2.0f);
    }
    // Without this check the first row would also pass if en2 were an unknown name with kind 0.
    EXPECT_NE(EnergyKindFromName("en2"), 0u);
    barrel.state |= ToDestroy::kDeadState;
    ASSERT_EQ(Run("dead = go('isAlive')"), 0);
    // A dead target answers nil, not 0, because Lua counts 0 as true in a condition. The value is
    // read from the stack directly and popped to keep the stack balanced.
    lua_getglobal(L, "dead");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    ASSERT_EQ(Run("go('hologram')"), 0);
    EXPECT_EQ(barrel.Holograms().size(), 1u);
}

TEST_F(ToDestroyTest, DyingAnimationEventAndAimPoint)
{
    ToDestroy& barrel = AddBarrel();
    AnimEvent die;
    // Animation event 12 leads to the death handler without any damage being dealt.
    barrel.OnAnimEvent(12, die);
    EXPECT_EQ(Number("deaths"), 1);

    // The box is 2 wide, 4 high and 2 deep, with corners 0 to 3 at the bottom and 4 to 7 at the
    // top.
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3(i == 1 || i == 2 || i == 5 || i == 6 ? 2.0f : 0.0f, i >= 4 ? 4.0f : 0.0f,
                             i == 2 || i == 3 || i == 6 || i == 7 ? 2.0f : 0.0f);
    barrel.SetBoxCorners(corners);
    // The aim point is the middle of the box in x and z, while targetHeight is the fraction of its
    // height: 0.25 * 4 = 1.
    struct Case {
        float targetHeight;
        float y;
    } cases[] = {{0.5f, 2.0f}, {0.0f, 0.0f}, {0.25f, 1.0f}, {1.0f, 4.0f}};
    for (const Case& c : cases) {
        barrel.targetHeight = c.targetHeight;
        Vector3 aim;
        barrel.GetAimPoint(aim);
        EXPECT_NEAR(aim.x, 1.0f, 1e-5f);
        EXPECT_NEAR(aim.y, c.y, 1e-5f) << c.targetHeight;
        EXPECT_NEAR(aim.z, 1.0f, 1e-5f);
    }
}

TEST_F(ToDestroyTest, TheDeadAreNoTargetOfTheCursor)
{
    // A living barrel is picked by the cursor; once marked dead its body is passed over, so that
    // a click reaches what lies by it (what it dropped, the ground).
    ToDestroy& barrel = AddBarrel();
    Object3DView view;
    barrel.FillView(view);
    EXPECT_TRUE(view.pickable);
    barrel.state |= ToDestroy::kDeadState;
    // Starts from a fresh view, so that the first call's results cannot carry over into the second
    // check.
    view = Object3DView{};
    barrel.FillView(view);
    EXPECT_FALSE(view.pickable);
    EXPECT_EQ(view.object, &barrel) << "the rest of the view is filled as before";
}

TEST(HealthBar, FilledSpanFollowsTheHitPoints)
{
    // The filled part is span * hp / maxHp rounded down and kept within the span: 39 * 50 / 100 =
    // 19.5 gives 19.
    struct Case {
        int screenWidth;
        float hp, maxHp;
        int span, filled;
    } cases[] = {
        {838, 50, 100, 31, 15},                           // 15.5 rounds down
        {838, 100, 100, 31, 31},                          // full
        {838, 0, 100, 31, 0},    {838, 150, 100, 31, 31}, // above the maximum: full
        {838, 50, 0, 31, 0},                              // no maximum: empty, never a division by zero
        {1024, 50, 100, 39, 19},
    };
    for (const Case& c : cases) {
        const HealthBarLayout b = LayoutHealthBar(c.screenWidth, 768, 100.5f, 50.0f, c.hp, c.maxHp);
        EXPECT_EQ(b.innerRight - b.innerLeft, c.span) << c.screenWidth << " " << c.hp << "/" << c.maxHp;
        EXPECT_EQ(b.filled, c.filled) << c.screenWidth << " " << c.hp << "/" << c.maxHp;
    }
    // The bar's bottom lies at the given y and its top at a larger value, so y grows upward in
    // this layout.
    const HealthBarLayout b = LayoutHealthBar(1024, 768, 100.0f, 50.0f, 1, 1);
    EXPECT_EQ(b.left, 78);
    EXPECT_EQ(b.right, 121);
    EXPECT_EQ(b.bottom, 50);
    EXPECT_EQ(b.top, 58);
}

TEST(DelayedDamageLine, WritesAndReadsBack)
{
    DelayedDamage d;
    // The damage bounds differ, 5 and 7, so writing them in the wrong order would show in the
    // line.
    d.Set(2.0f, 0.5f, 0.5f, 5.0f, 7.0f, EnergyKindFromName("en1"));
    d.elapsed = 0.75f;
    std::string line;
    d.Write(line, 2, "delayDamage");
    EXPECT_EQ(line, "  (delayDamage 2.00 0.75 0.00 5.00 7.00 0.50 0.50 0.50 en1)\n");
    std::string wide;
    d.Write(wide, 40, "k");
    // The indent is capped: asking for 40 puts the bracket at column 31.
    EXPECT_EQ(wide.find('('), 31u);

    Parcon parser;
    parser.ParseMemory(line.data(), line.size(), "state");
    ASSERT_NE(parser.Root(), nullptr);
    ParconCursor cursor(parser.Root()->At(1));
    DelayedDamage back;
    back.Read(cursor);
    // Comparing the rewritten text checks each written field at once. The values used are exact at
    // two decimals, so rounding cannot hide a difference.
    std::string again;
    back.Write(again, 2, "delayDamage");
    EXPECT_EQ(again, line);
}

TEST(DelayedDamageLine, BadLinesFailClearlyOrGiveNoKind)
{
    // Eight numbers are required and the kind after them is optional. An unknown name or a nested
    // list in its place gives kind 0, while too few numbers throw.
    struct Case {
        const char* text;
        bool fails;
        std::uint32_t kind;
    } cases[] = {
        {"(d 1 2 3 4 5 6 7 8)", false, 0},
        {"(d 1 2 3 4 5 6 7 8 en3)", false, EnergyKindFromName("en3")},
        {"(d 1 2 3 4 5 6 7 8 en9)", false, 0},
        {"(d 1 2 3 4 5 6 7 8 (en1))", false, 0},
        {"(d 1 2 3)", true, 0},
        {"(d)", true, 0},
    };
    for (const Case& c : cases) {
        Parcon parser;
        parser.ParseMemory(c.text, std::strlen(c.text), "state");
        ASSERT_NE(parser.Root(), nullptr) << c.text;
        ParconCursor cursor(parser.Root()->At(1));
        DelayedDamage d;
        // Filled with values unlike those in the lines, so a successful read must replace them,
        // the kind included, and a failed one must leave them as they were.
        d.Set(9.0f, 1.0f, 1.0f, 2.0f, 2.0f, EnergyKindFromName("en2"));
        const DelayedDamage before = d;
        bool failed = false;
        try {
            d.Read(cursor);
        } catch (const Exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails) << c.text;
        if (failed) {
            EXPECT_EQ(d.duration, before.duration) << c.text; // nothing lost
            EXPECT_EQ(d.energyKind, before.energyKind) << c.text;
        } else {
            EXPECT_EQ(d.duration, 1.0f) << c.text;
            EXPECT_EQ(d.currentInterval, 8.0f) << c.text;
            EXPECT_EQ(d.energyKind, c.kind) << c.text;
        }
    }
}
