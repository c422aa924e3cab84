// The Actor's script methods through `go`: the queued records they lay out (walk and wait, delays
// in frames with their limits, animations with or without a wait), stopping with or without the
// queue, targets given by point name, items, med kits, life and energy values, and the player's
// low-life hook.
#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <lua.hpp>

#include <memory>
#include <string>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "core/script/ScriptArgs.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/BaseObject.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"

namespace {

Actor* methodTarget = nullptr;

int GoOnActor(lua_State* L)
{
    const ScriptArgs args(L, "go");
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = methodTarget->FindScriptMethod(lua_tostring(L, 1));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    return CallScriptMethod(L, methodTarget, m, 2);
}

class ActorScriptMethodsTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoOnActor);
        ASSERT_TRUE(game.written) << game.error;
        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        location = std::make_unique<Location>();
        location->Load(objtest::kSmallLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        game.WriteActor("data\\actors\\s.actor", {"(walkSpeed 100)"});
        auto owned = std::make_unique<Actor>();
        actor = owned.get();
        owned->Load("data\\actors\\s.actor", false);
        registry->Add(std::move(owned));
        actor->PlaceExact(Vector3(-63, 0, -37), false);
        methodTarget = actor;
    }
    void TearDown() override
    {
        methodTarget = nullptr;
        location.reset();
        Actor::onLowLifeFunction.clear();
        scriptMethods.Clear();
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    std::string Text(const std::string& expression)
    {
        if (Run("result = " + expression) != 0) return "error";
        lua_getglobal(L, "result");
        std::string s = "nil";
        if (lua_isnumber(L, -1))
            s = std::to_string(lua_tonumber(L, -1));
        else if (lua_isstring(L, -1))
            s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    // The type numbers of the queued commands, current first.
    std::vector<int> Queued() const
    {
        std::vector<int> types;
        if (const ObjectCommand* c = actor->commandQueue.Current()) types.push_back(CommandType(*c));
        for (const ObjectCommand& c : actor->commandQueue.Pending()) types.push_back(CommandType(c));
        return types;
    }
    std::int32_t FirstDelay() const
    {
        for (const ObjectCommand& c : actor->commandQueue.Pending())
            if (const auto* d = std::get_if<DelayCommand>(&c)) return d->frames;
        return -1;
    }

    actortest::ActorGameDir game;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    Actor* actor = nullptr;
};

} // namespace

TEST_F(ActorScriptMethodsTest, DelaysAreFramesKeptInRange)
{
    const struct {
        const char* seconds;
        std::int32_t frames;
    } cases[] = {{"1.5", 45}, {"1.04", 31}, {"0.01", 0}, {"-3", 0}, {"1e30", 2147483647}, {"0/0", 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(Run(std::string("go('resetQueue'); go('qDelay', ") + c.seconds + ")"), 0) << c.seconds;
        EXPECT_EQ(FirstDelay(), c.frames) << c.seconds;
    }
}

TEST_F(ActorScriptMethodsTest, QueuedOrdersLayOutTheirRecords)
{
    ASSERT_EQ(Run("go('qWalk', {x = -3, y = 0, z = -37})"), 0);
    EXPECT_EQ(Queued(), (std::vector<int>{2, 11}));
    ASSERT_EQ(Run("go('qAnim', 'idle', 0.2, 0, 1, 1); go('qAnim', 'idle'); go('qScript', 'x = 1'); go('qWaitAnim')"),
              0);
    EXPECT_EQ(Queued(), (std::vector<int>{2, 11, 1, 1, 10, 15, 10}));
    // A queued walk or move clears what was queued before it.
    ASSERT_EQ(Run("go('qMove', {x = -3, y = 0, z = -37})"), 0);
    EXPECT_EQ(Queued(), (std::vector<int>{3, 11}));
    // stop(0.2, 0) keeps the queue; stop() empties it.
    ASSERT_EQ(Run("go('stop', 0.2, 0)"), 0);
    EXPECT_EQ(Queued(), (std::vector<int>{3, 11}));
    EXPECT_EQ(actor->state, 1);
    ASSERT_EQ(Run("go('stop')"), 0);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(Text("go('canBreak')"), std::to_string(1.0));
}

TEST_F(ActorScriptMethodsTest, PointNamesResolveThroughTheDeveloperObjects)
{
    // The generated location's teleport is its one developer object.
    std::vector<BASE_OBJECT*> devs;
    ASSERT_GT(location->CollectDevObjects(0xFFFFFFFFu, devs), 0);
    ASSERT_NE(devs[0]->GetName(), nullptr);
    const std::string name = devs[0]->GetName();
    const Vector3 at = location->GetDevObjectPos(name.c_str());
    ASSERT_EQ(Run("go('qWalk', '" + name + "')"), 0);
    ASSERT_EQ(Queued(), (std::vector<int>{2, 11}));
    const auto& walk = std::get<WalkCommand>(actor->commandQueue.Pending().front());
    EXPECT_FLOAT_EQ(walk.target.x, at.x);
    EXPECT_FLOAT_EQ(walk.target.z, at.z);
    // A name that names no developer object queues nothing and moves nothing.
    ASSERT_EQ(Run("go('resetQueue'); go('qWalk', 'nowhere'); go('move', 'nowhere')"), 0);
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(actor->state, 1);
    // "walk" with such a name heads for the origin (here, as the teleport, a corner of four cells,
    // where the ground probe finds no single triangle, so the walk is refused); its run flag is
    // stored either way.
    ASSERT_EQ(Run("go('walk', 'nowhere', 1)"), 0);
    EXPECT_TRUE(actor->runMode);
    ASSERT_EQ(Run("go('walk', '" + name + "', 0)"), 0);
    EXPECT_FALSE(actor->runMode);
}

TEST_F(ActorScriptMethodsTest, ValuesItemsAndMedKits)
{
    EXPECT_EQ(Text("go('hp')"), std::to_string(100.0));
    EXPECT_EQ(Text("go('actHpMax')"), std::to_string(100.0));
    EXPECT_EQ(Text("go('energy')"), std::to_string(100.0));
    EXPECT_EQ(Text("go('actEnergyMax')"), std::to_string(100.0));
    EXPECT_EQ(Text("go('walkSpeed')"), std::to_string(100.0));
    EXPECT_EQ(Text("go('walkSpeed', 70)"), std::to_string(70.0));
    EXPECT_EQ(Text("go('isAi')"), "nil");
    EXPECT_EQ(Text("go('walkPointRandom')"), std::to_string(1.0));
    EXPECT_EQ(Text("go('walkPointWaitMin', 99999)"), "nil");
    auto kit = std::make_unique<Item>();
    kit->itemType = itemtype::kMedkit;
    kit->quantity = 2;
    Item* raw = kit.get();
    actor->AddItem(std::move(kit));
    EXPECT_EQ(Text("go('useMedKit')"), "nil"); // full life
    actor->hp = 40.0f;
    EXPECT_EQ(Text("go('useMedKit')"), std::to_string(1.0));
    EXPECT_EQ(raw->quantity, 1);
    EXPECT_EQ(Text("go('isItem', 'none')"), "nil");
    EXPECT_EQ(Text("go('removeItem', 'none')"), "nil");
    actor->hp = 50.0f;
    ASSERT_EQ(Run("go('chargeLife', 0.5)"), 0);
    EXPECT_FLOAT_EQ(actor->hp, 50.0f + 100.0f * 0.5f * 0.05f);
    EXPECT_NE(Run("go('qDelay', 'soon')"), 0); // a wrong argument type is the dispatcher's error
}

TEST_F(ActorScriptMethodsTest, ThePlayersLowLifeCallsItsHookOnce)
{
    location->camera.targetId = actor->id;
    ASSERT_TRUE(actor->IsPlayerActor());
    ASSERT_EQ(Run("low = 0\nfunction Low() low = low + 1 end"), 0);
    Actor::onLowLifeFunction = "Low";
    actor->SetHp(20.0f);
    EXPECT_EQ(Text("low"), std::to_string(1.0));
    actor->SetHp(30.0f); // rising: no call
    EXPECT_EQ(Text("low"), std::to_string(1.0));
    actor->SetHp(-5.0f);
    EXPECT_FLOAT_EQ(actor->hp, 0.0f);
    EXPECT_EQ(Text("low"), std::to_string(1.0)); // 0 stops the alarm and calls nothing
    actor->SetHp(500.0f);
    EXPECT_FLOAT_EQ(actor->hp, actor->lifeMax);
}

TEST_F(ActorScriptMethodsTest, AnimationSetFallsBackToThePlainAnimations)
{
    ASSERT_EQ(Run("go('vil', 1)"), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(actor->animationKey), PackCode("vil"));
    // The model has no "vil" variants: the plain ones play.
    EXPECT_EQ(actor->animName, "idle");
    ASSERT_EQ(Run("go('anim', 'walk')"), 0);
    EXPECT_EQ(actor->animName, "walk");
    EXPECT_EQ(actor->lastActionAnim, "walk");
    ASSERT_EQ(Run("go('vil', 0)"), 0);
    EXPECT_EQ(actor->animationKey, 0);
    EXPECT_EQ(actor->animName, "walk"); // replayed in the default set
}
