// The world object under the cursor: what a click on a character, an enemy or a harmless object
// does, and the cursor image each shows.
#include <gtest/gtest.h>

#include "actors/Enemy.h"
#include "actors/Npc.h"
#include "tests/game/QuestTestUtil.h"

namespace {

class ObjectClickTest : public questtest::QuestWorld {
protected:
    const char* Act(Actor* hero, GameObject& object, bool clicked, bool shift = false)
    {
        return flow.game.ActOnObject(hero, &object, clicked, shift);
    }
};

TEST_F(ObjectClickTest, FriendsAreWalkedToAndOthersTargeted)
{
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    Npc& healer = Spawn<Npc>("Healer", Vector3(-20, 0, -37));
    healer.heal = true;                                 // talkable
    Npc& mute = Spawn<Npc>("Mute", Vector3(-20, 0, 0)); // friendly by its class alone
    Actor& twin = Spawn("Twin", Vector3(0, 0, -37));    // of the hero's own kind
    Enemy& foe = Spawn<Enemy>("Foe", Vector3(60, 0, 60));

    struct Case {
        GameObject* object;
        const char* image;
    } cases[] = {{&healer, "select"}, {&mute, "select"}, {&twin, "select"}, {&foe, "target_far"}};
    for (const Case& c : cases) {
        // Hovering gives no order.
        EXPECT_STREQ(Act(&hero, *c.object, false), c.image) << c.object->Name();
        EXPECT_EQ(hero.goTarget.type, ActorTarget::kNone) << c.object->Name();
    }
    // A click sends the hero to a friend, which it talks to on arrival; with shift it stays.
    EXPECT_STREQ(Act(&hero, healer, true, true), "select");
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kNone);
    EXPECT_STREQ(Act(&hero, healer, true), "select");
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kInteract);
    EXPECT_EQ(hero.goTarget.objectId, healer.scriptId);

    // The hero itself, an enemy that cannot get damage and any object without a hero: nothing.
    EXPECT_EQ(Act(&hero, hero, true), nullptr);
    foe.canGetDamage = false;
    EXPECT_EQ(Act(&hero, foe, true), nullptr);
    EXPECT_EQ(Act(nullptr, healer, true), nullptr);
    EXPECT_EQ(Act(nullptr, foe, true), nullptr);
    // An item without an inventory icon cannot be taken.
    auto loose = std::make_unique<Item>();
    Item& item = *loose;
    registry->Add(std::move(loose));
    EXPECT_EQ(Act(&hero, item, true), nullptr);
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kInteract);
}

TEST_F(ObjectClickTest, ADeadFriendIsNotWalkedTo)
{
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    Npc& healer = Spawn<Npc>("Healer", Vector3(-20, 0, -37));
    healer.heal = true;
    healer.state |= action::kDead;
    EXPECT_STREQ(Act(&hero, healer, true), "select");
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kNone);
}

} // namespace
