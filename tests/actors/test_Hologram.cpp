// Holograms on a generated location: made through the source's CreateHologram, blows against
// them drain the source's energy and send half of a melee blow back, running out of energy or
// life time dissolves them, objects that are not actors pay nothing, their source and maker
// links never dangle, the script table, and enemy AIs taking them for their source.
#include <gtest/gtest.h>

#include "AiTestUtil.h"

#include <memory>
#include <string>
#include <vector>

#include "actors/Hologram.h"
#include "core/script/MethodRegistry.h"

namespace {

class HologramTest : public aitest::AiLocationFixture {
protected:
    Hologram* MakeHologram(ToDestroy& source, const Vector3& at)
    {
        auto* made = dynamic_cast<Hologram*>(source.CreateHologram(at));
        EXPECT_NE(made, nullptr);
        if (made) made->LinkToSectors();
        return made;
    }
    // Updates until the hologram asks for its removal; the updates it took (limit: none).
    static int UpdatesUntilRemoved(Hologram& hologram, int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            hologram.Update();
            if (hologram.remove) return i;
        }
        return -1;
    }
    // An actor holding a weapon of that item type as its current weapon.
    Actor& Armed(const char* itemType, const Vector3& at)
    {
        const std::string name = std::string("w_") + itemType;
        testutil::WriteFile(game->dir.path() / ("data/items/" + name + ".weapon"),
                            std::string("(model \"") + actortest::kActorModel + "\")\n(codeName " + name +
                                ")\n(itemType " + itemType + ")\n(attackRange 30)\n(attackRangeMax 40)\n");
        std::vector<std::string> rows = {"(hp 100)", "(standardWeapon \"data\\items\\" + name + ".weapon\")"};
        game->WriteActor("data\\actors\\armed_" + name + ".actor", rows);
        return AddLoaded("data\\actors\\armed_" + name + ".actor", at);
    }
};

TEST_F(HologramTest, MadeThroughTheSourceWithItsClassAndFadingIn)
{
    Actor& hero = Spawn(Vector3(-40, 0, -40));
    Hologram* h = MakeHologram(hero, Vector3(-20, 0, -40));
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->GetClassName(), "Hologram");
    EXPECT_TRUE(h->typeMask & Hologram::kClassBit);
    EXPECT_TRUE(h->typeMask & Actor::kClassBit); // it passes for its source's kind
    EXPECT_EQ(h->source, &hero);
    EXPECT_FLOAT_EQ(h->lifeTime, -1.0f);
    EXPECT_TRUE(h->visibleForMissiles);
    ASSERT_EQ(hero.Holograms().size(), 1u);
    EXPECT_EQ(registry->Find(h->scriptId, true, 0), h);
    // It fades in; its drawn alpha is its own alpha times the source's times 0.4.
    for (int i = 0; i < 20; ++i) h->Update();
    EXPECT_FLOAT_EQ(h->alpha, 1.0f);
    EXPECT_NEAR(h->drawAlpha, 0.4f, 1e-6f);
    hero.SetAlpha(0.5f);
    h->Update();
    EXPECT_NEAR(h->drawAlpha, 0.2f, 1e-6f);
    Matrix43 m;
    ASSERT_TRUE(h->GetModelMatrix(m));
    EXPECT_FLOAT_EQ(m.t.x, h->position.x);
    EXPECT_FLOAT_EQ(m.t.z, h->position.z);
}

struct BlowCase {
    const char* weaponType; // null: no attacker
    float sourceEnergy;
    float amount;
    float attackerLoss;
    float energyAfter;
    bool dissolves;
};

TEST_F(HologramTest, BlowsDrainTheSourceAndSendHalfOfAMeleeBlowBack)
{
    const BlowCase cases[] = {
        {"WEAPON_HIT", 100.0f, 10.0f, 5.0f, 80.0f, false},
        {"WEAPON_THROW", 100.0f, 10.0f, 0.0f, 80.0f, false},
        {"WEAPON_ENERGY", 100.0f, 10.0f, 0.0f, 80.0f, false},
        {nullptr, 100.0f, 10.0f, 0.0f, 80.0f, false},
        {nullptr, 15.0f, 10.0f, 0.0f, 0.0f, true},
    };
    float x = -80.0f;
    for (const BlowCase& c : cases) {
        Actor& hero = Spawn(Vector3(x, 0, -40));
        hero.SetEnergy(c.sourceEnergy);
        Hologram* h = MakeHologram(hero, Vector3(x, 0, -20));
        ASSERT_NE(h, nullptr);
        for (int i = 0; i < 20; ++i) h->Update(); // faded in
        Actor* attacker = c.weaponType ? &Armed(c.weaponType, Vector3(x, 0, 0)) : nullptr;
        const float attackerHp = attacker ? attacker->hp : 0.0f;
        EXPECT_FLOAT_EQ(h->TakeDamage(c.amount, nullptr, attacker), 0.0f);
        EXPECT_FLOAT_EQ(hero.energy, c.energyAfter) << (c.weaponType ? c.weaponType : "none");
        if (attacker) {
            EXPECT_FLOAT_EQ(attackerHp - attacker->hp, c.attackerLoss) << c.weaponType;
        }
        EXPECT_TRUE(h->IsLiving());
        const int updates = UpdatesUntilRemoved(*h, 40);
        if (c.dissolves) {
            // The fade time of 0.5 s at 0.05 s a frame (the frame that reaches it may be the next).
            EXPECT_GE(updates, 10);
            EXPECT_LE(updates, 11);
            EXPECT_FLOAT_EQ(h->alpha, 0.0f);
        } else {
            EXPECT_EQ(updates, -1);
        }
        x += 35.0f;
    }
}

TEST_F(HologramTest, ASourceThatIsNotAnActorPaysNothing)
{
    Actor& attacker = Armed("WEAPON_HIT", Vector3(-20, 0, 0));
    auto crate = std::make_unique<ToDestroy>();
    ToDestroy* source = crate.get();
    source->SetLocation(location.get());
    registry->Add(std::move(crate));
    source->PlaceExact(Vector3(-60, 0, -60), false);
    Hologram* h = MakeHologram(*source, Vector3(-40, 0, -60));
    ASSERT_NE(h, nullptr);
    const float hp = attacker.hp;
    h->TakeDamage(50.0f, nullptr, &attacker);
    EXPECT_FLOAT_EQ(attacker.hp, hp);
    EXPECT_EQ(UpdatesUntilRemoved(*h, 40), -1);
}

TEST_F(HologramTest, LifeTimeRunsOutIntoTheDissolve)
{
    Actor& hero = Spawn(Vector3(-40, 0, -40));
    Hologram* h = MakeHologram(hero, Vector3(-20, 0, -40));
    ASSERT_NE(h, nullptr);
    h->lifeTime = 0.2f;
    // 0.2 s of life (4 frames, the fifth makes it negative), then 0.5 s of fade (10 frames).
    EXPECT_EQ(UpdatesUntilRemoved(*h, 100), 15);
}

TEST_F(HologramTest, SourceAndMakerLinksAreClearedWhenThoseGo)
{
    Actor& hero = Spawn(Vector3(-40, 0, -40));
    Actor& item = Spawn(Vector3(40, 0, 40)); // any registered object stands in for the maker
    Hologram* h = MakeHologram(hero, Vector3(-20, 0, -40));
    ASSERT_NE(h, nullptr);
    h->SetMadeBy(&item);
    EXPECT_EQ(h->MadeBy(), &item);
    registry->Remove(&item, true);
    EXPECT_EQ(h->MadeBy(), nullptr);
    const std::int32_t id = h->scriptId;
    registry->Remove(&hero, true);
    // The hologram left with its source, or at least lost its link to it.
    GameObject* left = registry->Find(id, true, 0);
    if (left) {
        EXPECT_EQ(static_cast<Hologram*>(left)->source, nullptr);
        static_cast<Hologram*>(left)->TakeDamage(10.0f); // nothing to pay with: no crash, no effect
        static_cast<Hologram*>(left)->Update();
    }
}

TEST_F(HologramTest, ScriptTableDamageAndIsAlive)
{
    Actor& hero = Spawn(Vector3(-40, 0, -40));
    Hologram* h = MakeHologram(hero, Vector3(-20, 0, -40));
    ASSERT_NE(h, nullptr);
    UseScriptMethods(h);
    EXPECT_EQ(Eval("go(\"isAlive\")"), "1.000000");
    EXPECT_EQ(Eval("go(\"damage\", 10)"), "nil");
    EXPECT_FLOAT_EQ(hero.energy, hero.energyMax - 20.0f);
    EXPECT_EQ(Eval("go(\"isAlive\")"), "1.000000"); // a hologram never dies
    EXPECT_EQ(Eval("go(\"damage\", \"much\")"), "error");
    EXPECT_FLOAT_EQ(hero.energy, hero.energyMax - 20.0f);
}

TEST_F(HologramTest, EnemyAisTakeTheHologramForItsSource)
{
    // A hologram carries its source's class bit (an actor's here).
    std::vector<DefinitionRow> rows = {{"enemy", {"ACTOR"}}, {"hearDist", {"100"}}};
    Actor& guard = Spawn(Vector3(-40, 0, -40), &rows);
    Actor& hero = Spawn(Vector3(30, 0, -40));
    Hologram* decoy = MakeHologram(hero, Vector3(-20, 0, -40));
    ASSERT_NE(decoy, nullptr);
    for (int i = 0; i < 20; ++i) decoy->Update();
    EXPECT_EQ(guard.ai->FindEnemy(), decoy);
    // Hit by the hero, the guard ignores holograms for 5 seconds.
    guard.ai->CounterAttack(&hero);
    EXPECT_EQ(guard.ai->FindEnemy(), &hero);
    guard.ai->TickTimers(5.0f);
    EXPECT_EQ(guard.ai->FindEnemy(), decoy);
    // An owner that resists hi-tech never takes a hologram.
    guard.resistHiTech = true;
    EXPECT_EQ(guard.ai->FindEnemy(), &hero);
}

} // namespace
