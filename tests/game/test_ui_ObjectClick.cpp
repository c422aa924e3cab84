// The world object under the cursor: what a click on a character, an enemy or a harmless object
// does, the cursor image each shows and the name lines of the info text.
#include <gtest/gtest.h>

#include "actors/Enemy.h"
#include "actors/Npc.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "gui/GuiManager.h"
#include "gui/GuiMemo.h"
#include "objects/ToDestroy.h"
#include "tests/game/QuestTestUtil.h"

namespace {

class ObjectClickTest : public questtest::QuestWorld {
protected:
    void TearDown() override
    {
        guiManager.infoMemo = nullptr;
        QuestWorld::TearDown();
    }
    const char* Act(Actor* hero, GameObject& object, bool clicked, bool shift = false, bool overMouseAction = false)
    {
        return flow.game.ActOnObject(hero, &object, clicked, shift, overMouseAction);
    }
    // The info text's lines with their colours, read from a memo standing in for the HUD's.
    std::vector<std::pair<std::string, std::uint32_t>> InfoLines() const
    {
        std::vector<std::pair<std::string, std::uint32_t>> lines;
        for (const GuiMemoParagraph& paragraph : memo.Paragraphs())
            lines.emplace_back(paragraph.text, paragraph.colour);
        return lines;
    }
    GuiMemo memo;
};

// A destroyable object whose class tells more under its name.
class Barrel : public ToDestroy {
public:
    bool GetInfoText(std::string& buffer) const override
    {
        if (line.empty()) return false;
        buffer += line;
        return true;
    }
    std::string line;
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

TEST_F(ObjectClickTest, AMouseActionUnderTheCursorKeepsTheClickAndTheCursor)
{
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    Npc& healer = Spawn<Npc>("Healer", Vector3(-20, 0, -37));
    healer.heal = true;
    Enemy& foe = Spawn<Enemy>("Foe", Vector3(60, 0, 60));
    guiManager.infoMemo = &memo;
    for (GameObject* object : {static_cast<GameObject*>(&healer), static_cast<GameObject*>(&foe)}) {
        SCOPED_TRACE(object->Name());
        object->SetVisibleName(object->Name().c_str());
        // The object still names itself, but gives no order and no cursor of its own.
        EXPECT_EQ(Act(&hero, *object, true, false, true), nullptr);
        EXPECT_EQ(hero.goTarget.type, ActorTarget::kNone);
        ASSERT_EQ(InfoLines().size(), 1u);
        EXPECT_EQ(InfoLines()[0].first, object->VisibleName());
    }
    // Without the mouse action the cursor and the click are the object's.
    EXPECT_STREQ(Act(&hero, foe, false), "target_far");
    EXPECT_STREQ(Act(&hero, healer, true), "select");
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kInteract);
}

TEST_F(ObjectClickTest, AnObjectsOwnInfoLineFollowsItsName)
{
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    auto owned = std::make_unique<Barrel>();
    Barrel& barrel = *owned;
    barrel.SetVisibleName("Barrel");
    registry->Add(std::move(owned));
    guiManager.infoMemo = &memo;
    struct Case {
        std::string line;
        std::vector<std::pair<std::string, std::uint32_t>> shown;
    };
    const Case cases[] = {
        {"", {{"Barrel", 0xFFFFD6AAu}}},
        {"holds water", {{"Barrel", 0xFFFFD6AAu}, {"holds water", 0xFFFFCCAAu}}},
    };
    for (const Case& c : cases) {
        barrel.line = c.line;
        Act(&hero, barrel, false);
        EXPECT_EQ(InfoLines(), c.shown) << c.line;
    }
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

TEST_F(ObjectClickTest, AGroundItemThatWasNeverInAWindowGetsItsIconAndIsTaken)
{
    // An item made in the world (dropped by a chest or a foe) has an icon definition but no icon
    // until something makes one: the click makes it, and the hero goes to take the item.
    RegisterGameGuiKinds();
    Actor& hero = Spawn("Hero");
    location->hero = &hero;
    auto owned = std::make_unique<Item>();
    owned->guiObject = "(DYNAMIC (size 20 20))";
    owned->SetVisibleName("Dagger");
    Item& item = *owned;
    registry->Add(std::move(owned));
    item.SetPosition(Vector3(60, 0, 60));
    ASSERT_EQ(IconOfItem(&item), nullptr);

    EXPECT_STREQ(Act(&hero, item, false), "select");
    ItemIcon* icon = IconOfItem(&item);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->place, nullptr);
    EXPECT_EQ(icon->window, &GameGui().IconStore());
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kNone);
    // The same icon serves the click that follows.
    EXPECT_STREQ(Act(&hero, item, true), "select");
    EXPECT_EQ(IconOfItem(&item), icon);
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kTake);
    EXPECT_EQ(hero.goTarget.objectId, item.scriptId);
}
