// Disturbances reaching the actors through the actors port: the location's alert over a square
// (only actors of the type mask inside it take the damage and hear the point), a dead actor that
// stays down, a blow that kills on the way, and a teleport pad whose phases alert the enemies
// around it.
#include <gtest/gtest.h>

#include "AiTestUtil.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/Enemy.h"
#include "actors/Npc.h"
#include "scene/Teleport.h"

namespace {

constexpr float kFullHp = 1000.0f;

class ActorAlertTest : public aitest::AiLocationFixture {
protected:
    // An actor of the class with an AI and plenty of hit points, linked into the sectors.
    template <class T>
    T& Listener(const Vector3& at)
    {
        T& actor = Spawn<T>(at);
        actor.SetAi(std::make_unique<ActorAi>());
        actor.lifeMax = actor.maxHp = kFullHp;
        actor.hp = kFullHp;
        return actor;
    }
    // Whether the actor's AI heard the point, with a delay within the hearing factor's range.
    static ::testing::AssertionResult Heard(const Actor& actor, const Vector3& point, float hearing)
    {
        if (!actor.ai || !actor.ai->heardPoint) return ::testing::AssertionFailure() << "heard nothing";
        const AiHeardPoint& h = *actor.ai->heardPoint;
        if (h.position.x != point.x || h.position.z != point.z)
            return ::testing::AssertionFailure() << "heard (" << h.position.x << ", " << h.position.z << ")";
        if (h.delay < 0.2f * hearing - 1e-5f || h.delay > hearing + 1e-5f)
            return ::testing::AssertionFailure() << "delay " << h.delay;
        return ::testing::AssertionSuccess();
    }
};

TEST_F(ActorAlertTest, OnlyActorsOfTheMaskInsideTheSquareTakeTheDamageAndHear)
{
    const Vector3 centre(0, 0, 0);
    constexpr float kHalf = 30.0f;
    constexpr float kDamage = 12.0f;
    constexpr float kHearing = 0.5f;
    struct Case {
        const char* name;
        Vector3 at;
        int kind; // 0 enemy, 1 npc, 2 plain actor
        bool reached;
    };
    // clang-format off
    const Case cases[] = {
        {"enemy at the centre",          Vector3(  0, 0,   0), 0, true},
        {"enemy near a corner",          Vector3( 29, 0, -29), 0, true},
        {"enemy past the side in x",     Vector3( 32, 0,   0), 0, false},
        {"enemy past the side in z",     Vector3(  0, 0, -32), 0, false},
        {"enemy past the other side",    Vector3(-35, 0,   5), 0, false},
        {"npc inside",                   Vector3( 10, 0,  10), 1, false},
        {"plain actor inside",           Vector3(-10, 0,  10), 2, false},
    };
    // clang-format on
    std::vector<Actor*> listeners;
    for (const Case& c : cases) {
        if (c.kind == 0) listeners.push_back(&Listener<Enemy>(c.at));
        if (c.kind == 1) listeners.push_back(&Listener<Npc>(c.at));
        if (c.kind == 2) listeners.push_back(&Listener<Actor>(c.at));
    }
    location->AlertActorsNear(centre, kHalf, Enemy::kClassBit, kHearing, kDamage);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Actor& a = *listeners[i];
        if (c.reached) {
            EXPECT_FLOAT_EQ(a.hp, kFullHp - kDamage) << c.name;
            EXPECT_TRUE(Heard(a, centre, kHearing)) << c.name;
        } else {
            EXPECT_FLOAT_EQ(a.hp, kFullHp) << c.name;
            EXPECT_EQ(a.ai->heardPoint, nullptr) << c.name;
        }
    }
}

TEST_F(ActorAlertTest, NoDamageOnlyHearsAndAMaskOfSeveralClassesReachesEach)
{
    Enemy& enemy = Listener<Enemy>(Vector3(10, 0, 0));
    Npc& npc = Listener<Npc>(Vector3(-10, 0, 0));
    const Vector3 point(0, 0, 5);
    location->AlertActorsNear(point, 40.0f, Enemy::kClassBit | Npc::kClassBit, 1.0f, 0.0f);
    for (const Actor* a : {static_cast<const Actor*>(&enemy), static_cast<const Actor*>(&npc)}) {
        EXPECT_FLOAT_EQ(a->hp, kFullHp);
        EXPECT_TRUE(Heard(*a, point, 1.0f));
    }
}

// What the death script of the test removes: the registry deletes it at once, as no pass runs.
GameObject* removedOnDeath = nullptr;
ObjectRegistry* removalRegistry = nullptr;

int RemoveOnDeath(lua_State*)
{
    if (removalRegistry && removedOnDeath) removalRegistry->Remove(removedOnDeath, true);
    removedOnDeath = nullptr;
    return 0;
}

TEST_F(ActorAlertTest, ABlowThatKillsKillsOnceAndWhatTheDeathRemovesIsPassedOver)
{
    Enemy& corpse = Listener<Enemy>(Vector3(-10, 0, 0));
    Enemy& weak = Listener<Enemy>(Vector3(0, 0, 10));
    Enemy& strong = Listener<Enemy>(Vector3(10, 0, 0));
    Enemy& doomed = Listener<Enemy>(Vector3(20, 0, 0));
    corpse.Die();
    weak.hp = 5.0f;
    ASSERT_LT(weak.scriptId, doomed.scriptId); // the alert goes in id order: the weak one first
    lua_register(L, "RemoveOnDeath", RemoveOnDeath);
    ASSERT_EQ(Run("deaths = 0\nfunction Died() deaths = deaths + 1; RemoveOnDeath() end"), 0);
    weak.onDie.SetFunction("Died");
    removedOnDeath = &doomed;
    removalRegistry = registry;
    const std::int32_t doomedId = doomed.scriptId;
    for (int alert = 0; alert < 2; ++alert) location->AlertActorsNear(Vector3(), 50.0f, Enemy::kClassBit, 1.0f, 20.0f);
    removalRegistry = nullptr;
    EXPECT_EQ(Eval("deaths"), "1.000000");
    EXPECT_EQ(registry->Find(doomedId, true, 0), nullptr);
    EXPECT_TRUE(weak.IsDead());
    EXPECT_FLOAT_EQ(weak.hp, 0.0f);
    EXPECT_EQ(weak.ai->heardPoint, nullptr);
    EXPECT_TRUE(corpse.IsDead());
    EXPECT_EQ(corpse.ai->heardPoint, nullptr);
    EXPECT_FLOAT_EQ(strong.hp, kFullHp - 40.0f);
    EXPECT_TRUE(Heard(strong, Vector3(), 1.0f));
}

TEST_F(ActorAlertTest, ATeleportPadAlertsTheEnemiesAroundIt)
{
    // The location's teleport pad stands at (-50, -50).
    std::vector<BASE_OBJECT*> pads;
    ASSERT_EQ(location->CollectDevObjects(BASE_OBJECT::kTeleport, pads), 1);
    auto* pad = dynamic_cast<TELEPORT*>(pads[0]);
    ASSERT_NE(pad, nullptr);
    const Vector3 at = pad->GetPosition();
    ASSERT_NEAR(at.x, -50.0f, 1.0f);
    Enemy& near = Listener<Enemy>(Vector3(at.x + 60, 0, at.z - 40));
    Enemy& far = Listener<Enemy>(Vector3(at.x + 125, 0, at.z + 10));
    // A phase without a destination alerts the square of half-side 120 around the pad.
    EXPECT_FALSE(pad->RunPhase(2, nullptr));
    EXPECT_TRUE(Heard(near, at, 0.3f));
    EXPECT_EQ(far.ai->heardPoint, nullptr);
    EXPECT_FLOAT_EQ(near.hp, kFullHp); // a teleport only makes them hear
}

} // namespace
