// The actor AI on a generated location: the definition keywords (read from generated files),
// pacing on a fake clock (think steps, pauses around attacks, misses), the enemy search in its
// cube, chases given up, wandering, walking paths with their order and waits, noises (also for a
// dead owner), possession, copies and the saved state of the walking path.
#include <gtest/gtest.h>

#include "AiTestUtil.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorAi.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"
#include "tools/actors/AiGenerator.h"

namespace {

// Counts the think steps and the time each one covers.
class CountingAi : public ActorAi {
public:
    void Think(float elapsed) override { steps.push_back(elapsed); }
    std::vector<float> steps;
};

class ActorAiTest : public aitest::AiLocationFixture {};

using aitest::kAiFile;

// ---------------------------------------------------------------- definition

struct KeywordCase {
    // Rows written into the generated definition before the spawn; the fields below hold what the
    // AI must show after loading them.
    std::vector<DefinitionRow> rows;
    float updateTime;
    // A bit mask with one bit per class name: HERO gives 0x1000 and npc gives 0x800, so the two
    // together are expected as 0x1800.
    std::uint32_t enemies;
    float hearDist;
    bool walkArea;
};

TEST_F(ActorAiTest, DefinitionKeywordsTable)
{
    // Class names match in either case, as "HERO" and "npc" show. Names that give no enemy bit,
    // here "Hologram" and "nobody", are passed over without spoiling the rest of the row: MISSILE
    // and object3d still add up to 0x2001. Keywords are stricter than class names: the row spelled
    // "UpdateTime" leaves the 0.5 of the row before it in place.
    const KeywordCase cases[] = {
        {{}, 0.2f, 0u, 200.0f, false},
        {{{"enemy", {"HERO", "npc"}}}, 0.2f, 0x1800u, 200.0f, false},
        {{{"enemy", {"Hologram"}}}, 0.2f, 0u, 200.0f, false},
        {{{"enemy", {"MISSILE", "object3d", "nobody"}}, {"hearDist", {"50"}}}, 0.2f, 0x2001u, 50.0f, false},
        // A later "enemy" starts from an empty set.
        {{{"enemy", {"HERO"}}, {"enemy", {"CHEST"}}}, 0.2f, 0x40u, 200.0f, false},
        // A think base of 0 or below keeps 0.2: the accumulator's remainder needs a positive base.
        {{{"updateTime", {"0"}}}, 0.2f, 0u, 200.0f, false},
        {{{"updateTime", {"-1"}}}, 0.2f, 0u, 200.0f, false},
        {{{"updateTime", {"0.5"}}, {"UpdateTime", {"3"}}}, 0.5f, 0u, 200.0f, false},
        {{WalkWhereverRow(150.0f, 60.0f, 2.0f, 0.5f)}, 0.2f, 0u, 200.0f, true},
    };
    for (const KeywordCase& c : cases) {
        // The address of the rows is passed even when the list is empty, and an AI with its
        // defaults is still expected. A spawn without rows gives an actor that has no AI, which
        // the script method test relies on.
        Actor& actor = Spawn(Vector3(-63, 0, -37), &c.rows);
        ASSERT_NE(actor.ai, nullptr);
        EXPECT_FLOAT_EQ(actor.ai->updateTime, c.updateTime);
        EXPECT_EQ(actor.ai->enemyClasses, c.enemies);
        EXPECT_FLOAT_EQ(actor.ai->hearDist, c.hearDist);
        EXPECT_EQ(actor.ai->walkArea != nullptr, c.walkArea);
        EXPECT_EQ(actor.ai->owner, &actor);
        EXPECT_EQ(actor.ai->mode, ActorAi::kModeNormal);
    }
}

TEST_F(ActorAiTest, EveryKeywordOfTheGeneratedRowsIsRead)
{
    Actor& actor = Spawn(Vector3(-63, 0, -37));
    WriteAi({{"updateTime", {"0.3"}},
             {"timeStopOutOfScreen", {"4"}},
             {"updateOutOfScreen", {"1"}},
             {"timeLeaveTarget", {"5"}},
             {"breakAfterAttack", {"2.5"}},
             {"breakAfterMiss", {"3"}},
             {"hearDist", {"120"}},
             {"enemy", {"HERO", "TO_DESTROY"}},
             WalkWhereverRow(90.0f, 70.0f, 1.5f, 0.25f)});
    // Load is called on an AI without an owner, so reading the keywords must not depend on one.
    ActorAi ai;
    ai.Load(kAiFile);
    EXPECT_FLOAT_EQ(ai.updateTime, 0.3f);
    EXPECT_FLOAT_EQ(ai.timeStopOutOfScreen, 4.0f);
    EXPECT_TRUE(ai.updateOutOfScreen);
    EXPECT_FLOAT_EQ(ai.timeLeaveTarget, 5.0f);
    EXPECT_FLOAT_EQ(ai.breakAfterAttack, 2.5f);
    EXPECT_FLOAT_EQ(ai.pause, 2.5f); // the keyword also sets the current pause
    EXPECT_FLOAT_EQ(ai.breakAfterMiss, 3.0f);
    EXPECT_FLOAT_EQ(ai.hearDist, 120.0f);
    // HERO is 0x1000 and TO_DESTROY is 0x20; the names of one row are joined into one mask.
    EXPECT_EQ(ai.enemyClasses, 0x1020u);
    ASSERT_NE(ai.walkArea, nullptr);
    EXPECT_FLOAT_EQ(ai.walkArea->areaRadius, 90.0f);
    EXPECT_FLOAT_EQ(ai.walkArea->walkDistMax, 70.0f);
    EXPECT_FLOAT_EQ(ai.walkArea->breakTime, 1.5f);
    EXPECT_FLOAT_EQ(ai.walkArea->probability, 0.25f);
    (void)actor;
}

TEST_F(ActorAiTest, AnotherAiKeywordReplacesTheAiAndCopiesCloneIt)
{
    // WalkWhereverRow fills areaRadius, walkDistMax, breakTime and probability in that order, so
    // the 20 given here is the walkDistMax looked for in the clone.
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}, {"hearDist", {"77"}}, WalkWhereverRow(10, 20, 3, 1)};
    Actor& actor = Spawn(Vector3(-63, 0, -37), &rows);
    // Index -1 appends the point. The path exists only so that the last check can show it was not
    // cloned.
    actor.ai->EditWalkingPath()->InsertNewPoint(Vector3(1, 0, 1), Vector3(0, 0, 1), -1);
    auto copy = actor.Clone();
    auto* other = dynamic_cast<Actor*>(copy.get());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->ai, nullptr);
    EXPECT_NE(other->ai.get(), actor.ai.get());
    // The cloned AI has to point at the clone. If the owner pointer were copied as it is, the
    // clone's AI would steer the first actor and would dangle once that actor was gone.
    EXPECT_EQ(other->ai->owner, other);
    EXPECT_EQ(other->ai->enemyClasses, 0x1000u);
    EXPECT_FLOAT_EQ(other->ai->hearDist, 77.0f);
    ASSERT_NE(other->ai->walkArea, nullptr);
    // The walk area is held by pointer, so the clone needs an area of its own and not a second
    // pointer to the same one.
    EXPECT_NE(other->ai->walkArea.get(), actor.ai->walkArea.get());
    EXPECT_FLOAT_EQ(other->ai->walkArea->walkDistMax, 20.0f);
    EXPECT_EQ(other->ai->GetWalkingPath(), nullptr); // the path stays with its actor
}

// ---------------------------------------------------------------- pacing on a fake clock

TEST_F(ActorAiTest, ThinkStepsComeEveryOneToFiveUpdateTimes)
{
    // A step comes when the gathered time reaches the interval drawn after the last step
    // (1 to 5 update times); it covers whole update times and the rest is carried over.
    CountingAi ai;
    ai.updateTime = 0.2f;
    float clock = 0.0f, last = 0.0f;
    std::vector<float> gaps;
    // 2000 frames of 0.01 are 20 seconds. Even if each interval were drawn at its longest, 1.0
    // second, about 19 steps would come, so the bound of 15 below holds for any draw.
    for (int i = 0; i < 2000; ++i) {
        const std::size_t before = ai.steps.size();
        ai.Update(0.01f);
        clock += 0.01f;
        if (ai.steps.size() != before) {
            gaps.push_back(clock - last);
            last = clock;
        }
    }
    ASSERT_GT(gaps.size(), 15u);
    float covered = 0.0f;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        // Five update times of 0.2 make 1.0 second. One more frame of 0.01 is allowed because a
        // step can only come on a frame, and a further 0.001 covers float rounding.
        EXPECT_LE(gaps[i], 1.0f + 0.011f);
        const float e = ai.steps[i];
        EXPECT_GE(e, 0.2f - 0.001f);
        EXPECT_LE(e, 1.2f + 0.011f);
        // The covered time is a whole number of update times: with 0.75 gathered, a step covers
        // 0.6 and leaves 0.15 in the accumulator.
        EXPECT_NEAR(e / 0.2f, std::round(e / 0.2f), 0.01f) << e;
        covered += e;
    }
    EXPECT_LT(ai.accumulator, 1.0f + 0.011f);
    // The right side comes to the whole clock, so the time handed to the steps plus the time still
    // gathered must account for all of it. Dropping the remainder after a step would show here as
    // a growing gap.
    EXPECT_NEAR(covered + ai.accumulator, last + (clock - last), 0.05f);
    const float mean = last / static_cast<float>(gaps.size());
    // Intervals drawn evenly from 0.2 to 1.0 average 0.6. The bounds are wide because only some
    // thirty random draws are averaged.
    EXPECT_GT(mean, 0.3f);
    EXPECT_LT(mean, 0.9f);
}

TEST_F(ActorAiTest, ARememberedMissDoublesTheThinkRate)
{
    CountingAi plain, missing;
    plain.updateTime = missing.updateTime = 0.2f;
    // The break goes into the length of the miss memory, so it has to be far longer than the 40
    // seconds played or the rate would fall back during the run.
    missing.breakAfterMiss = 1000.0f; // the miss stays remembered for the whole run
    missing.OnMiss(42);
    for (int i = 0; i < 4000; ++i) {
        // TickTimers is what runs the miss memory down. Calling it on every frame proves that the
        // memory really lasts and is not merely left untouched.
        missing.TickTimers(0.01f);
        missing.Update(0.01f);
        plain.Update(0.01f);
    }
    EXPECT_FALSE(missing.HasNoMiss());
    float plainTime = 0.0f, missingTime = 0.0f;
    for (float e : plain.steps) plainTime += e;
    for (float e : missing.steps) missingTime += e;
    // 40 seconds of play are 80 seconds of thinking while the miss is remembered.
    EXPECT_NEAR(plainTime + plain.accumulator, 40.0f, 0.05f);
    EXPECT_NEAR(missingTime + missing.accumulator, 80.0f, 0.05f);
    // Twice the time at the same update time gives about twice the steps. Half as many again is
    // asked for, which leaves room for the random intervals.
    EXPECT_GT(missing.steps.size(), plain.steps.size() * 3 / 2);
}

TEST_F(ActorAiTest, PausesAroundAttacksAndMisses)
{
    ActorAi ai;
    // Setting the field directly does not touch the current pause, unlike the keyword, which sets
    // both.
    ai.breakAfterAttack = 2.0f;
    ai.breakAfterMiss = 2.0f;
    EXPECT_TRUE(ai.IsReady(nullptr)); // a new AI (idle time 1000) is ready at once
    // Both the delay and the pause are drawn at random, so the round is repeated to try the bounds
    // with many draws.
    for (int i = 0; i < 50; ++i) {
        const float delay = ai.TakeAttackDelay();
        EXPECT_GE(delay, 0.16f);
        EXPECT_LE(delay, 0.4f);
        EXPECT_EQ(ai.mode, ActorAi::kModeAttack);
        // AttackDone draws the next pause, between 1.0 and 1.8 for a break of 2, and sets the idle
        // time back to zero. Both are needed: with the old idle time of 1000 the AI would be ready
        // again at once.
        ai.AttackDone();
        EXPECT_GE(ai.pause, 1.0f);
        EXPECT_LE(ai.pause, 1.8f);
        EXPECT_FLOAT_EQ(ai.idleTime, 0.0f);
        EXPECT_FALSE(ai.IsReady(nullptr));
    }
    ai.Resume();
    EXPECT_EQ(ai.mode, ActorAi::kModeNormal);
    // Readiness compares idle time with the pause, so it is set just above the pause instead of
    // waiting for time to pass.
    ai.idleTime = ai.pause + 0.01f;
    EXPECT_TRUE(ai.IsReady(nullptr));

    ai.pause = 1.5f;
    ai.OnMiss(7);
    // A miss cuts the running pause from 1.5 to 0.3, so the next try comes sooner than after an
    // attack that was carried through.
    EXPECT_FLOAT_EQ(ai.pause, 0.3f);
    // The shortest and longest memory come to 2.3 and 3.3 seconds here; the 0.3 in both sums is
    // the new pause.
    EXPECT_GE(ai.missMemory, 1.5f + 0.3f + 0.5f);
    EXPECT_LE(ai.missMemory, 2.5f + 0.3f + 0.5f);
    EXPECT_FALSE(ai.HasNoMiss());
    // The memory runs down on the timers and the target is forgotten.
    for (int i = 0; i < 40 && !ai.HasNoMiss(); ++i) ai.TickTimers(0.1f);
    // The loop gives up after 40 ticks of 0.1, which is 4.0 seconds and so enough for the longest
    // memory of 3.3.
    EXPECT_TRUE(ai.HasNoMiss());
    EXPECT_EQ(ai.missedTargetId, 0);
}

TEST_F(ActorAiTest, TheAiSearchesAgainAfterSevenTenthsOfThePause)
{
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}, {"breakAfterAttack", {"2"}}};
    Actor& guard = Spawn(Vector3(-63, 0, -37), &rows);
    Actor& target = Spawn(Vector3(-30, 0, -37));
    // A spawned actor is no hero by itself. Adding the bit to its type mask is enough for the
    // search, which compares this mask with the enemy classes.
    target.typeMask |= kTypeHero;
    ActorAi& ai = *guard.ai;
    // The keyword has already set the pause to 2, so it is overwritten to make the limit a plain
    // 0.7. The idle time must also be cleared, because a new AI starts with 1000 and would search
    // at once.
    ai.pause = 1.0f;
    ai.idleTime = 0.0f;
    ai.Think(0.6f);
    EXPECT_EQ(guard.goTarget.objectId, -1); // 0.6 is not above 0.7 x 1.0
    // Think adds its elapsed time to the idle time: 0.6 and 0.2 make 0.8, which is above 0.7, so
    // this step searches and finds the target.
    ai.Think(0.2f);
    EXPECT_EQ(guard.goTarget.objectId, target.scriptId);
    // An enemy found by the AI's own search does not count as provocation; only the counter attack
    // test expects this flag to be set.
    EXPECT_FALSE(ai.provoked);
}

TEST_F(ActorAiTest, ChaseGivenUpAfterTimeLeaveTarget)
{
    std::vector<DefinitionRow> rows = {{"timeLeaveTarget", {"6"}}, {"breakAfterAttack", {"2"}}};
    Actor& chaser = Spawn(Vector3(-63, 0, -37), &rows);
    // The chaser must be under way first, since giving up is seen as its state going back to idle.
    ASSERT_TRUE(chaser.WalkTo(Vector3(60, 0, 40), 0.2f, false));
    ActorAi& ai = *chaser.ai;
    ai.StartChase();
    EXPECT_EQ(ai.mode, ActorAi::kModeChase);
    // ChaseStep takes no time argument and reads the global frame time. A value of 0.5 adds up
    // without rounding, so twelve steps make exactly 6.0 and the limit itself can be tested.
    actFrameTime = 0.5;
    for (int i = 0; i < 12; ++i) ai.ChaseStep(); // 6.0 seconds: not yet above the limit
    EXPECT_NE(chaser.state, action::kIdle);
    EXPECT_FLOAT_EQ(ai.chaseTime, 6.0f);
    // The thirteenth step brings the chase to 6.5 seconds, above the limit of 6, and the chaser
    // stops.
    ai.ChaseStep();
    EXPECT_EQ(chaser.state, action::kIdle);
    EXPECT_FLOAT_EQ(ai.idleTime, 0.0f);
    // Giving up starts a new, short pause with the idle time at zero, so the AI does not take up
    // the same chase in the very next step.
    EXPECT_GE(ai.pause, 0.0f);
    EXPECT_LE(ai.pause, 0.8f);
}

// ---------------------------------------------------------------- the enemy search

TEST_F(ActorAiTest, CubeSearchPicksTheNearestEnemyOfTheEnemyClasses)
{
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO", "NPC"}}, {"hearDist", {"60"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    Actor& farHero = Spawn(Vector3(10, 0, -40));    // 50 away
    Actor& npc = Spawn(Vector3(-40, 0, -5));        // 35 away
    Actor& nearActor = Spawn(Vector3(-30, 0, -40)); // 10 away but not of the enemy classes
    Actor& outside = Spawn(Vector3(-40, 0, 30));    // 70 away: outside the cube
    farHero.typeMask |= kTypeHero;
    npc.typeMask |= kTypeNpc;
    outside.typeMask |= kTypeHero;
    (void)nearActor;
    // The actor 10 away is nearer but has no enemy bit, and of the two enemies inside the cube 35
    // beats 50.
    EXPECT_EQ(guard.ai->FindEnemy(), &npc);
    // Nearly invisible enemies are passed over, unless the owner resists hi-tech.
    npc.SetAlpha(0.1f);
    // With the NPC passed over, the hero 50 away is the next choice; the one 70 away stays out of
    // reach of the hearDist of 60.
    EXPECT_EQ(guard.ai->FindEnemy(), &farHero);
    guard.resistHiTech = true;
    EXPECT_EQ(guard.ai->FindEnemy(), &npc);
    // Without enemy classes the AI attacks nobody.
    guard.ai->enemyClasses = 0;
    EXPECT_EQ(guard.ai->FindEnemy(), nullptr);
}

TEST_F(ActorAiTest, AnEnemyInTheCornerOfTheCubeIsFound)
{
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}, {"hearDist", {"50"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    Actor& corner = Spawn(Vector3(5, 0, 5)); // 45 along each axis: 63.6 in a straight line
    corner.typeMask |= kTypeHero;
    // The search compares each axis on its own with hearDist: 45 is below 50 on both x and z. A
    // test on the straight distance of 63.6 would miss this enemy.
    EXPECT_EQ(guard.ai->FindEnemy(), &corner);
    guard.ai->Think(0.5f);
    EXPECT_EQ(guard.goTarget.objectId, corner.scriptId);
}

TEST_F(ActorAiTest, ThinkDoesNothingWhenSwitchedOffDeadOrOutOfViewTooLong)
{
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}, {"timeStopOutOfScreen", {"3"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    Actor& hero = Spawn(Vector3(-20, 0, -40));
    hero.typeMask |= kTypeHero;
    // The hero stands 20 away and the AI is ready, so the switch is the only thing that can keep
    // the target empty.
    flow.aiOff = true;
    guard.ai->Think(0.5f);
    EXPECT_EQ(guard.goTarget.objectId, -1);
    flow.aiOff = false;
    guard.hiddenTime = 3.5f;
    // The mode is set to chase so that the reset shows; from the normal mode the check below would
    // prove nothing.
    guard.ai->mode = ActorAi::kModeChase;
    guard.ai->Think(0.5f);
    EXPECT_EQ(guard.goTarget.objectId, -1);
    EXPECT_EQ(guard.ai->mode, ActorAi::kModeNormal); // reset
    // The owner has still been hidden for 3.5 seconds, above the limit of 3, but this flag lifts
    // the limit.
    guard.ai->updateOutOfScreen = true;
    guard.ai->Think(0.5f);
    EXPECT_EQ(guard.goTarget.objectId, hero.scriptId);
}

TEST_F(ActorAiTest, CounterAttackTurnsOnTheAttackerAndPausesHolograms)
{
    std::vector<DefinitionRow> rows = {{"breakAfterMiss", {"2"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    // Neither actor is set up as an enemy of the other: the definition names no enemy classes. The
    // target below can therefore only come from the counter attack.
    Actor& attacker = Spawn(Vector3(-20, 0, -40));
    guard.ai->OnMiss(99);
    guard.ai->CounterAttack(&attacker);
    // The remembered miss on 99 is dropped, so it no longer speeds up the thinking or bears on the
    // new fight.
    EXPECT_TRUE(guard.ai->HasNoMiss());
    EXPECT_TRUE(guard.ai->provoked);
    EXPECT_FLOAT_EQ(guard.ai->hologramPause, 5.0f);
    EXPECT_EQ(guard.goTarget.objectId, attacker.scriptId);
    guard.ai->TickTimers(2.0f);
    EXPECT_FLOAT_EQ(guard.ai->hologramPause, 3.0f);
    guard.ai->TickTimers(4.0f);
    // Taking 4 from the remaining 3 stops at zero and does not go negative.
    EXPECT_FLOAT_EQ(guard.ai->hologramPause, 0.0f);
}

// ---------------------------------------------------------------- wandering and walking paths

TEST_F(ActorAiTest, WanderingInTheWalkAreaFollowsTheSwitchAndTheCooldown)
{
    std::vector<DefinitionRow> rows = {WalkWhereverRow(60.0f, 40.0f, 2.0f, 1.0f)};
    Actor& walker = Spawn(Vector3(-40, 0, -40), &rows);
    SetAiWalkingEnabled(false);
    walker.ai->Think(0.5f);
    EXPECT_EQ(walker.state, action::kIdle);
    SetAiWalkingEnabled(true);
    bool walked = false;
    // Several steps are allowed because the place to walk to is drawn, and a single step is not
    // relied on to start a walk.
    for (int i = 0; i < 10 && !walked; ++i) {
        walker.ai->Think(0.5f);
        walked = (walker.state & action::kWalk) != 0;
    }
    ASSERT_TRUE(walked);
    EXPECT_TRUE(walker.ai->mode & ActorAi::kModeWalking);
    // GoIdle tells the AI that the walk has ended: it leaves the walking mode and draws a
    // cooldown, here 1 to 3 seconds for a break time of 2.
    walker.GoIdle(0.2f, true);
    EXPECT_EQ(walker.ai->mode, ActorAi::kModeNormal);
    EXPECT_GE(walker.ai->walkCooldown, 1.0f);
    EXPECT_LE(walker.ai->walkCooldown, 3.0f);
    // While the cooldown lasts the owner stays.
    walker.ai->Think(0.1f);
    // The step of 0.1 seconds is much shorter than the smallest cooldown of 1.0, so even a
    // probability of 1 must not start a walk.
    EXPECT_EQ(walker.state, action::kIdle);
}

TEST_F(ActorAiTest, WalkingPathInOrderWithWaitsDirectionAndAnimation)
{
    std::vector<DefinitionRow> rows = {{"updateTime", {"0.2"}}};
    Actor& walker = Spawn(Vector3(-60, 0, -60), &rows);
    // EditWalkingPath creates the path when there is none, while GetWalkingPath only returns what
    // is there and may answer null.
    WalkingPath* path = walker.ai->EditWalkingPath();
    const Vector3 points[3] = {Vector3(-20, 0, -60), Vector3(-20, 0, -20), Vector3(-60, 0, -20)};
    for (const Vector3& p : points) path->InsertNewPoint(p, Vector3(1, 0, 0), -1);
    path->randomPoints = false;
    // Only the middle point gets its own wait, direction and animation, so the loop can tell this
    // point's settings from the defaults of the others.
    path->GetPoint(1)->waitMin = 2.0f;
    path->GetPoint(1)->waitMax = 3.0f;
    path->GetPoint(1)->setDir = true;
    path->GetPoint(1)->SetAnim("bore");
    std::vector<int> order;
    for (int visit = 0; visit < 5; ++visit) {
        // The wait drawn at the last point would otherwise keep the walker standing through this
        // think step.
        walker.ai->walkCooldown = 0.0f;
        walker.ai->Think(0.3f);
        ASSERT_TRUE(walker.state & action::kWalk) << visit;
        // The index has to be copied now, because going idle sets actPoint back to -1.
        const int target = path->actPoint;
        order.push_back(target);
        EXPECT_FLOAT_EQ(walker.destination.x, points[target].x);
        EXPECT_FLOAT_EQ(walker.destination.z, points[target].z);
        // Arrival: the actor stands at the point and goes idle.
        walker.PlaceExact(points[target], false);
        walker.GoIdle(0.2f, true);
        const WalkingPoint* reached = path->GetPoint(target);
        EXPECT_GE(walker.ai->walkCooldown, reached->waitMin);
        EXPECT_LE(walker.ai->walkCooldown, reached->waitMax);
        if (target == 1) {
            // Only the start of the name is compared, so the animation may carry a suffix after
            // "bore".
            EXPECT_EQ(walker.animName.find("bore"), 0u) << walker.animName;
        }
        EXPECT_EQ(path->actPoint, -1);
    }
    // The first point is drawn; then the points follow in their order, round the loop.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % 3);
}

TEST_F(ActorAiTest, AnEmptyWalkingPathIsDeletedOnlyWhenTheEditorLeavesIt)
{
    Actor& walker = Spawn(Vector3(-60, 0, -60), nullptr);
    walker.SetAi(std::make_unique<ActorAi>());
    WalkingPath* path = walker.ai->EditWalkingPath();
    // Marks this path as the one in edit. The mark is a global pointer, not a member of the AI, so
    // it has to be cleared whenever the path goes away.
    SetEditedWalkingPath(path);
    walker.ai->Think(0.5f);
    EXPECT_EQ(walker.ai->GetWalkingPath(), path); // the editor is building it
    EXPECT_EQ(EditedWalkingPath(), path);
    SetEditedWalkingPath(nullptr);
    walker.ai->Think(0.5f);
    // With the mark gone, the next think step deletes the path because it has no points. The local
    // pointer dangles from here on and must not be used again.
    EXPECT_EQ(walker.ai->GetWalkingPath(), nullptr);
    // Clearing a path in edit ends the editing first.
    SetEditedWalkingPath(walker.ai->EditWalkingPath());
    // Clearing frees the path, so the global edit pointer must be dropped as well or it would
    // point to freed memory.
    walker.ai->ClearWalkingPath();
    EXPECT_EQ(EditedWalkingPath(), nullptr);
}

TEST_F(ActorAiTest, WalkingPathStateRoundTrip)
{
    Actor& walker = Spawn(Vector3(-60, 0, -60), nullptr);
    walker.SetAi(std::make_unique<ActorAi>());
    std::string none;
    walker.ai->WriteState(none);
    EXPECT_EQ(none, ""); // nothing without a path
    WalkingPath* path = walker.ai->EditWalkingPath();
    path->InsertNewPoint(Vector3(-20, 0, -60), Vector3(0, 0, 1), -1);
    path->InsertNewPoint(Vector3(-20, 0, -20), Vector3(1, 0, 0), -1);
    path->GetPoint(1)->SetAnim("bore");
    path->GetPoint(1)->waitMin = 4.0f;
    path->randomPoints = false;
    std::string text;
    walker.ai->WriteState(text);
    // A search from position 0 tests for a prefix, so only the opening of the text is fixed here
    // and the order of the later fields is left free.
    ASSERT_EQ(text.rfind(" (ai\n  (walkingPath\n", 0), 0u) << text;

    Parcon parser;
    ASSERT_TRUE(parser.ParseMemory(text.data(), text.size(), "state"));
    const ParconNode* list = parser.Root()->At(1);
    ASSERT_NE(list, nullptr);
    ActorAi copy;
    ParconCursor cursor(list, 0);
    copy.ReadState(cursor);
    ASSERT_NE(copy.GetWalkingPath(), nullptr);
    EXPECT_EQ(copy.GetWalkingPath()->PointCount(), 2);
    EXPECT_FALSE(copy.GetWalkingPath()->randomPoints);
    // The path points back to its AI; after reading, this must be the AI that did the reading and
    // not the one that wrote the text.
    EXPECT_EQ(copy.GetWalkingPath()->ai, &copy);
    ASSERT_TRUE(copy.GetWalkingPath()->GetPoint(1)->anim);
    EXPECT_EQ(*copy.GetWalkingPath()->GetPoint(1)->anim, "bore");
    EXPECT_FLOAT_EQ(copy.GetWalkingPath()->GetPoint(1)->waitMin, 4.0f);
    std::string again;
    copy.WriteState(again);
    // Comparing the whole text catches a written value that is lost or changed on reading, even if
    // it has no check of its own above.
    EXPECT_EQ(again, text);
}

TEST_F(ActorAiTest, WalkPointScriptMethodsEditTheAiPath)
{
    Actor& plain = Spawn(Vector3(40, 0, 40));
    UseScriptMethods(&plain);
    // Without an AI the methods still answer: most give nil, while walkPointRandom gives its
    // default of 1. Asking to edit must not create an AI or a path.
    EXPECT_EQ(Eval("go(\"isAi\")"), "nil");
    EXPECT_EQ(Eval("go(\"walkPointRandom\")"), "1.000000");
    EXPECT_EQ(Eval("go(\"walkPointWaitMin\", 0, 3)"), "nil");
    EXPECT_EQ(Eval("go(\"editWalkingPath\")"), "nil");
    EXPECT_EQ(EditedWalkingPath(), nullptr);

    std::vector<DefinitionRow> rows = {{"updateTime", {"0.2"}}};
    Actor& walker = Spawn(Vector3(-60, 0, -60), &rows);
    UseScriptMethods(&walker);
    EXPECT_EQ(Eval("go(\"isAi\")"), "1.000000");
    // Asking with a value does not create a path either, so the 0 is lost and the default comes
    // back.
    EXPECT_EQ(Eval("go(\"walkPointRandom\", 0)"), "1.000000"); // no path yet: nothing set
    EXPECT_EQ(Eval("go(\"walkPointWaitMin\", 0)"), "nil");
    // The answer is nil even on success; the effect shows in the new path and in the edit mark.
    EXPECT_EQ(Eval("go(\"editWalkingPath\")"), "nil");
    WalkingPath* path = walker.ai->GetWalkingPath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(EditedWalkingPath(), path);
    path->InsertNewPoint(Vector3(-20, 0, -60), Vector3(1, 0, 0), -1);
    path->InsertNewPoint(Vector3(-20, 0, -20), Vector3(1, 0, 0), -1);
    // With a value the method sets the field and answers the new value; without one, as on the
    // next line, it only reads.
    EXPECT_EQ(Eval("go(\"walkPointWaitMin\", 0, 2.5)"), "2.500000");
    EXPECT_EQ(Eval("go(\"walkPointWaitMax\", 0)"), "1.500000");
    EXPECT_EQ(Eval("go(\"walkPointSetDir\", 1, 1)"), "1.000000");
    EXPECT_TRUE(path->GetPoint(1)->setDir);
    // A false flag is answered as nil, not as 0, so a script can use the answer directly as a
    // condition.
    EXPECT_EQ(Eval("go(\"walkPointSetDir\", 1, 0)"), "nil");
    EXPECT_EQ(Eval("go(\"walkPointRandom\", 0)"), "nil");
    EXPECT_FALSE(path->randomPoints);
    EXPECT_EQ(Eval("go(\"walkPointAnimName\", 1, \"bore\")"), "bore");
    // An empty name removes the animation, and the optional becomes empty instead of holding an
    // empty string.
    EXPECT_EQ(Eval("go(\"walkPointAnimName\", 1, \"\")"), "nil");
    EXPECT_FALSE(path->GetPoint(1)->anim);
    // An index that names no point answers nothing and changes nothing.
    EXPECT_EQ(Eval("go(\"walkPointWaitMin\", 7, 9)"), "nil");
    EXPECT_EQ(Eval("go(\"walkPointAnimName\", -1, \"x\")"), "nil");
    // The refused calls must not fall back to a valid point: point 0 still has the 2.5 set above.
    EXPECT_FLOAT_EQ(path->GetPoint(0)->waitMin, 2.5f);
    EXPECT_EQ(Eval("go(\"clearWalkingPath\")"), "nil");
    EXPECT_EQ(walker.ai->GetWalkingPath(), nullptr);
    EXPECT_EQ(EditedWalkingPath(), nullptr);
}

// ---------------------------------------------------------------- noises and possession

TEST_F(ActorAiTest, OnHeardWaitsThenWalksAwayAndIgnoresADeadOwner)
{
    std::vector<DefinitionRow> rows = {{"breakAfterAttack", {"1"}}, WalkWhereverRow(60, 40, 1, 1)};
    Actor& listener = Spawn(Vector3(-40, 0, -40), &rows);
    listener.ai->OnHeard(Vector3(-60, 0, -60), 1.0f);
    ASSERT_NE(listener.ai->heardPoint, nullptr);
    // The reaction is put off by a drawn delay of at most 1.0 second, so the single tick of 1.0
    // below is enough for any draw.
    EXPECT_GE(listener.ai->heardPoint->delay, 0.2f);
    EXPECT_LE(listener.ai->heardPoint->delay, 1.0f);
    EXPECT_GE(listener.ai->pause, 2.4f);
    EXPECT_EQ(listener.state, action::kIdle);
    listener.ai->TickTimers(1.0f);
    EXPECT_EQ(listener.ai->heardPoint, nullptr);
    // A walk away may fail to start, so the direction is checked only when there is one; the heard
    // point must be gone in both cases.
    if (listener.state & action::kWalk) {
        EXPECT_EQ(listener.ai->mode, ActorAi::kModeRetreat);
        // The noise lies at lower x and z than the listener, so moving away means growing
        // coordinates. One unit of slack is allowed.
        EXPECT_GE(listener.destination.x, -40.0f - 1.0f); // away from the noise
        EXPECT_GE(listener.destination.z, -40.0f - 1.0f);
    }

    Actor& corpse = Spawn(Vector3(40, 0, 40), &rows);
    corpse.state = action::kDead;
    // An odd value that hearing a noise would raise, as the listener above shows; finding it
    // unchanged proves that nothing was done for the dead owner.
    corpse.ai->pause = 0.25f;
    corpse.ai->OnHeard(Vector3(30, 0, 30), 1.0f);
    EXPECT_EQ(corpse.state, action::kDead);
    EXPECT_EQ(corpse.ai->heardPoint, nullptr);
    EXPECT_FLOAT_EQ(corpse.ai->pause, 0.25f);
}

TEST_F(ActorAiTest, PossessionTurnsTheOwnerOnItsOwnKindForTheDuration)
{
    std::vector<DefinitionRow> rows = {{"enemy", {"HERO"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    // A class mask of 0 means the owner's own class, so it attacks its own kind; any other mask is
    // taken as given, as the 0x400 and 0x800 below show.
    guard.ai->Possess(2.0f, 0);
    EXPECT_EQ(guard.ai->enemyClasses, Actor::kClassBit);
    ASSERT_NE(guard.ai->possession, nullptr);
    guard.ai->TickTimers(1.5f);
    EXPECT_EQ(guard.ai->enemyClasses, Actor::kClassBit);
    // 1.5 and 0.6 make 2.1 seconds, just past the duration of 2. The tick that ends the possession
    // also brings back the HERO mask.
    guard.ai->TickTimers(0.6f);
    EXPECT_EQ(guard.ai->possession, nullptr);
    EXPECT_EQ(guard.ai->enemyClasses, 0x1000u);
    // A second possession ends the first: the classes from before both return.
    guard.ai->Possess(5.0f, 0x400);
    // The first possession must be ended before the classes are saved again. Otherwise 0x400 would
    // be saved as the mask to return to and the guard would never get 0x1000 back.
    guard.ai->Possess(5.0f, 0x800);
    EXPECT_EQ(guard.ai->enemyClasses, 0x800u);
    guard.ai->EndPossession();
    EXPECT_EQ(guard.ai->enemyClasses, 0x1000u);
}

} // namespace
