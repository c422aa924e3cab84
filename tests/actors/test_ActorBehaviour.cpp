// Actor behaviour on a generated location: walking and running speeds and animations, the queued
// walk at walk speed, arriving and going idle, boredom and a model without "bore", going to a
// point to call a script function, step kinds outside the table and a water effect that does not
// load.
#include <gtest/gtest.h>

#include "ActorTestFixture.h"

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/FrameTiming.h"
#include "core/math/Random.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"

namespace {

class ActorBehaviourTest : public actortest::ActorLocationFixture {
protected:
    // Points off the cells' edges and diagonals, so the ground probes find one triangle.
    Actor& Spawn(const std::vector<std::string>& rows, const Vector3& at = Vector3(-63, 0, -37))
    {
        // Every spawn rewrites the same file and loads it straight away, so actors with different
        // rows can follow each other in one test.
        game->WriteActor("data\\actors\\w.actor", rows);
        return AddLoaded("data\\actors\\w.actor", at);
    }
    // Reads a Lua global and answers -1 when it is not a number, which keeps a missing value apart
    // from the 0 the scripts start with. The pop keeps the Lua stack level, since the loops call
    // this once per frame.
    double Number(const char* global)
    {
        lua_getglobal(L, global);
        const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -1.0;
        lua_pop(L, 1);
        return v;
    }
};

class ActorWithoutBoreTest : public ActorBehaviourTest {
protected:
    // googletest constructs the fixture before it calls SetUp, so the flag is already in place
    // when the set-up runs.
    ActorWithoutBoreTest() { withBore = false; }
};

} // namespace

TEST_F(ActorBehaviourTest, RunModeAndRunKeyChooseTheGait)
{
    // The run key reverses the run mode: either one alone runs, both together walk. A run speed of
    // 0 or exhaustion forces the walk in any case.
    const struct {
        bool runMode, runKey;
        float runSpeed;
        bool exhausted;
        float speed;
        const char* anim;
    } cases[] = {
        {true, false, 120.0f, false, 120.0f, "run"}, {true, true, 120.0f, false, 50.0f, "walk"},
        {false, true, 120.0f, false, 120.0f, "run"}, {true, false, 0.0f, false, 50.0f, "walk"},
        {true, false, 120.0f, true, 50.0f, "walk"},  {false, false, 120.0f, false, 50.0f, "walk"},
    };
    for (const auto& c : cases) {
        Actor& a = Spawn({"(walkSpeed 50)", "(runSpeed " + std::to_string(c.runSpeed) + ")"});
        a.runMode = c.runMode;
        a.runKeyHeld = c.runKey;
        a.exhausted = c.exhausted;
        ASSERT_TRUE(a.WalkTo(Vector3(58, 0, 41), 0.15f, false));
        EXPECT_FLOAT_EQ(a.movingSpeed, c.speed);
        EXPECT_EQ(a.animName, c.anim);
        // 0xA is the walk bit 0x2 together with 0x8, which is added for running.
        EXPECT_EQ(a.state, c.speed > 50.0f ? 0xA : 0x2);
    }
}

TEST_F(ActorBehaviourTest, QueuedWalkGoesAtWalkSpeedAndArrivesIdle)
{
    Actor& a = Spawn({"(walkSpeed 50)", "(runSpeed 120)"});
    // Run mode is on, so a direct WalkTo would go at 120; the queued command must still use the 50
    // of the walk speed.
    a.runMode = true;
    a.commandQueue.Push(WalkCommand{Vector3(-3, 0, -37)});
    // This command holds the queue until the actor has stopped, so an empty queue at the end shows
    // that the arrival was noticed.
    a.commandQueue.Push(WaitStoppedCommand{});
    registry->UpdateAll(false);
    EXPECT_EQ(a.state, 0x2);
    EXPECT_FLOAT_EQ(a.movingSpeed, 50.0f);
    int frames = 0;
    // The limit of 200 frames keeps a walk that never arrives from hanging the test.
    while (a.state != 1 && frames < 200) {
        registry->UpdateAll(false);
        ++frames;
    }
    EXPECT_EQ(a.state, 1);
    EXPECT_NEAR(a.Position().x, -3.0f, 0.5f);
    // 60 units at 50 a second take 1.2 s: 24 frames of 0.05 s.
    EXPECT_GE(frames, 22);
    EXPECT_LE(frames, 26);
    // The wait until stopped ends at its next poll.
    registry->UpdateAll(false);
    EXPECT_TRUE(a.commandQueue.Empty());
    EXPECT_EQ(a.animName, "idle");
}

TEST_F(ActorBehaviourTest, WalkingFailsWithoutSpeedOrGround)
{
    Actor& a = Spawn({"(walkSpeed 0)"});
    EXPECT_FALSE(a.WalkTo(Vector3(-3, 0, -37), 0.15f, false));
    EXPECT_EQ(a.state, 1);
    Actor& b = Spawn({});
    // The target lies far outside the generated location, where there is no ground to stand on. A
    // refused walk must leave the actor idle.
    EXPECT_FALSE(b.WalkTo(Vector3(5000, 0, 5000), 0.15f, false));
    EXPECT_EQ(b.state, 1);
}

TEST_F(ActorBehaviourTest, BoredomComesAfterTheDrawnIdleTime)
{
    for (int round = 0; round < 3; ++round) {
        Actor& a = Spawn({"(boreFreq 6)"});
        // The threshold is drawn between 0.75 and 1.5 times boreFreq, so 6 gives 4.5 to 9.0
        // seconds.
        EXPECT_GE(a.boreThreshold, 4.5f);
        EXPECT_LE(a.boreThreshold, 9.0f);
        double idle = 0.0;
        while (a.state == 1 && idle < 12.0) {
            a.Update();
            idle += 0.05;
        }
        EXPECT_EQ(a.state, 0x800);
        EXPECT_GE(idle, 4.5);
        // A little above the 9.0 of the threshold, because boredom is only noticed on a frame and
        // frames are 0.05 apart.
        EXPECT_LE(idle, 9.1);
        EXPECT_EQ(a.animName, "bore");
        registry->Remove(&a, true);
        registry->UpdateAll(false);
    }
}

TEST_F(ActorWithoutBoreTest, AModelWithoutBoreNeverGetsBored)
{
    Actor& a = Spawn({"(boreFreq 0.5)"});
    // 400 updates of 0.05 are 20 seconds, many times the longest wait a boreFreq of 0.5 could
    // draw, so only the missing animation can keep the actor idle.
    for (int i = 0; i < 400; ++i) a.Update();
    EXPECT_EQ(a.state, 1);
    EXPECT_FALSE(a.boreEnabled);
}

TEST_F(ActorBehaviourTest, GoingToAPointCallsTheScriptFunctionOnArrival)
{
    ASSERT_EQ(Run("arrived = 0\nfunction Arrived(id) arrived = id end"), 0);
    Actor& a = Spawn({"(walkSpeed 100)"});
    ASSERT_TRUE(a.WalkToAndCall(Vector3(37, 0, -37), "Arrived"));
    // 0x82 is the walk bit 0x2 with 0x80, which is set while the actor is going to a target.
    EXPECT_EQ(a.state, 0x82);
    EXPECT_EQ(a.goTarget.type, 5);
    // 100 units at a speed of 100 take 1 second, or 20 frames of 0.05; the limit of 60 leaves room
    // for a late arrival.
    for (int i = 0; i < 60 && Number("arrived") == 0; ++i) registry->UpdateAll(false);
    EXPECT_EQ(Number("arrived"), a.scriptId);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.goTarget.type, 0);
    // The target is cleared together with its text, so the function cannot be called a second time
    // by a later stop.
    EXPECT_FALSE(a.goTarget.text.has_value());
    // Names the saved go target could not carry back are refused; nothing walks.
    const char* refused[] = {"Arr\"ived", "Arrived)", "Arrived\n(type 1)", ""};
    for (const char* name : refused) {
        EXPECT_FALSE(a.WalkToAndCall(Vector3(58, 0, 41), name)) << name;
        EXPECT_EQ(a.state, 1);
    }
    EXPECT_FALSE(a.WalkToAndCall(Vector3(58, 0, 41), nullptr));
    // Near enough, the function is called at once.
    ASSERT_EQ(Run("arrived = 0"), 0);
    // The actor already stands at the point, so the call happens inside WalkToAndCall and no
    // update is needed before the check.
    EXPECT_TRUE(a.WalkToAndCall(a.Position(), "Arrived"));
    EXPECT_EQ(Number("arrived"), a.scriptId);
}

TEST_F(ActorBehaviourTest, AGoTargetWhoseObjectIsGoneEndsIdle)
{
    Actor& a = Spawn({"(walkSpeed 50)"});
    Actor& b = Spawn({}, Vector3(58, 0, 41));
    a.WalkToObject(b, false);
    EXPECT_EQ(a.state, 0x82);
    EXPECT_EQ(a.goTarget.type, 3);
    // The target is removed while the walker is still heading for it. The next update has to
    // notice that the object is gone and end the walk instead of following it.
    registry->Remove(&b, true);
    registry->UpdateAll(false);
    EXPECT_EQ(a.state, 1);
}

TEST_F(ActorBehaviourTest, StepKindsOutsideTheTableAndAWaterEffectThatDidNotLoad)
{
    Actor& a = Spawn({});
    // Kinds past the step-sound table play the plain ground kind instead of reading past it.
    for (int kind : {-1, 0, 10, 11, 57, 1 << 30}) a.PlayStepSound(kind);
    AnimEvent water;
    water.kind = kAnimEventWater;
    auto payload = std::make_unique<AnimEventFx>();
    // The load fails but the payload object remains, so the event below carries an effect with
    // nothing to play. It must still be handled and must add nothing to the list.
    EXPECT_FALSE(payload->Load("data\\fx\\missing.fx", "walker_1"));
    water.payload = std::move(payload);
    // The location may have no effect list yet, so a missing list counts as zero both before and
    // after the event.
    FxList* list = FxList::OfLocation(location.get());
    const std::size_t before = list ? list->Count() : 0;
    EXPECT_TRUE(a.OnAnimEvent(kAnimEventWater, water));
    EXPECT_EQ(list ? list->Count() : 0, before);
    AnimEvent empty;
    empty.kind = kAnimEventWater;
    // An event with no payload at all takes the same way: it is reported as handled and the null
    // pointer is not followed.
    EXPECT_TRUE(a.OnAnimEvent(kAnimEventWater, empty));
}

TEST_F(ActorBehaviourTest, AnActorTracedInTheObjectListBecomesTheCameraTarget)
{
    game->WriteActor("data\\actors\\c.actor", {});
    // The (trace) mark in the saved object makes this actor the camera target on reading.
    testutil::WriteFile(game->dir.path() / "traced.dyn",
                        "(obj \"data\\actors\\c.actor\" (id 7)\n (pos -63.000 0.000 -37.000)\n (trace)\n)\n");
    ASSERT_TRUE(registry->ReadFile("traced.dyn"));
    WorldObject* target = location->camera.GetTargetActor();
    ASSERT_NE(target, nullptr);
    auto* actor = dynamic_cast<Actor*>(target);
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->IsPlayerActor());
    std::string out;
    actor->WriteState(out);
    // The mark must be written out again, or the camera would lose its target after the next save
    // and load.
    EXPECT_NE(out.find(" (trace)\n"), std::string::npos) << out;
}
