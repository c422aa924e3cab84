// The location's mouse control with real actors and items: the name label under the cursor (the
// nearest to the camera wins, its info text with the quantity of a stack, a left press takes the
// item with and without a hero), the right click that uses the hero's selected hi-tech item, and
// the run key copied into the hero the camera follows.
#include <gtest/gtest.h>

#include "ActorTestFixture.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "actors/Item.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Display.h"
#include "core/engine/GuiPort.h"
#include "platform/Events.h"

namespace {

using platform::Event;
using platform::EventType;

constexpr int kScreenHeight = 600;

// The GUI as the mouse control sees it: the info texts it shows and the items it puts on the
// mouse.
class CursorGuiRecorder : public GuiPort {
public:
    void ShowInfoText(const char* text, std::uint32_t colour) override
    {
        infoTexts.emplace_back(text ? std::optional<std::string>(text) : std::nullopt);
        infoColour = colour;
    }
    bool TakeIntoHand(Object* item) override
    {
        inHand.push_back(item);
        return true;
    }
    std::vector<std::optional<std::string>> infoTexts;
    std::uint32_t infoColour = 1;
    std::vector<Object*> inHand;
};

class LocationCursorTest : public actortest::ActorLocationFixture {
protected:
    void SetUp() override
    {
        ActorLocationFixture::SetUp();
        if (HasFatalFailure()) return;
        ports::SetGuiPort(&gui);
        savedHeight = videoSettings.height;
        videoSettings.height = kScreenHeight;
        mouse.Reset();
        keyboard.Reset();
        location->lists.pickObjects.clear();
    }
    void TearDown() override
    {
        mouse.Reset();
        keyboard.Reset();
        videoSettings.height = savedHeight;
        ports::SetGuiPort(nullptr);
        ActorLocationFixture::TearDown();
    }

    template <class T>
    T& Spawn(const char* file, const Vector3& at = Vector3(-63, 0, -37))
    {
        game->WriteActor(std::string("data\\actors\\") + file + ".actor", {"(walkSpeed 50)"});
        T& actor = AddLoaded<T>(std::string("data\\actors\\") + file + ".actor", at);
        actor.energyMax = actor.energy = 100.0f;
        return actor;
    }
    void Follow(const WorldObject* actor)
    {
        const auto* object = dynamic_cast<const GameObject*>(actor);
        location->camera.targetId = object ? object->scriptId : -1;
    }

    // An item lying at the point, its name label over the screen rectangle (left, top, right,
    // bottom; rows from the bottom), listed among the pickable objects as the frame lists do,
    // `distance` from the camera.
    Item& LyingItem(const char* name, int quantity, float distance, std::vector<int> rect,
                    const Vector3& at = Vector3(-40, 0, -37))
    {
        auto owned = std::make_unique<Item>();
        Item* item = owned.get();
        registry->Add(std::move(owned));
        item->Place(at, true);
        if (name) item->SetVisibleName(name);
        item->SetQuantity(quantity);
        for (int i = 0; i < 4; ++i) item->labelRect[i] = rect[i];
        Object3DView view;
        view.object = item;
        view.position = location->camera.GetPos() + Vector3(0.0f, -distance, 0.0f);
        view.inView = true;
        view.typeFlags = Item::kClassBit | 1;
        location->lists.pickObjects.push_back(view);
        return *item;
    }

    // One frame of the mouse control with the cursor at (x, row from the bottom) and the buttons
    // pressed this frame (left, right or none).
    void Frame(int x, int row, std::uint32_t pressed = 0)
    {
        const int y = kScreenHeight - row;
        mouse.HandleMessage(Event::MouseMove(x, y, 0));
        if (pressed) {
            mouse.HandleMessage(Event::MouseButton(EventType::MouseDown, x, y, pressed, pressed));
            mouse.HandleMessage(Event::MouseButton(EventType::MouseUp, x, y, pressed, 0));
        }
        mouse.Update();
        keyboard.Update();
        location->editorState.itemUnderCursor = nullptr;
        location->HandleCursor();
    }

    CursorGuiRecorder gui;
    int savedHeight = 0;
};

TEST_F(LocationCursorTest, TheNearestLabelUnderTheCursorNamesItsItemWithTheStackSize)
{
    Item& far = LyingItem("Far saber", 1, 300.0f, {100, 200, 180, 215});
    Item& near = LyingItem("Battery", 3, 120.0f, {150, 205, 230, 220});
    Item& nameless = LyingItem(nullptr, 1, 50.0f, {300, 100, 380, 115});
    LyingItem("Hidden", 1, 10.0f, {0, 0, 0, 0}); // no label shown: never under the cursor
    struct Case {
        int x, row;
        Item* want;
        std::optional<std::string> text;
    } cases[] = {
        {160, 210, &near, "Battery (3)"},    // both labels: the nearer wins
        {100, 215, &far, "Far saber"},       // the corners are inside
        {180, 200, &far, "Far saber"},       //
        {231, 210, nullptr, std::nullopt},   // one column right of the battery's label
        {150, 221, nullptr, std::nullopt},   // one row above it
        {340, 110, &nameless, std::nullopt}, // a label without a name shows no text
        {0, 0, nullptr, std::nullopt},       // the hidden item's empty rectangle
    };
    for (const Case& c : cases) {
        gui.infoTexts.clear();
        Frame(c.x, c.row);
        EXPECT_EQ(location->editorState.itemUnderCursor, c.want) << c.x << "," << c.row;
        if (!c.want) {
            EXPECT_TRUE(gui.infoTexts.empty()) << c.x << "," << c.row;
            continue;
        }
        ASSERT_EQ(gui.infoTexts.size(), 1u) << c.x << "," << c.row;
        EXPECT_EQ(gui.infoTexts[0], c.text) << c.x << "," << c.row;
        EXPECT_EQ(gui.infoColour, 0u);
    }
    EXPECT_TRUE(gui.inHand.empty()) << "hovering takes nothing";
}

TEST_F(LocationCursorTest, ALeftPressOnALabelTakesTheItemWithOrWithoutAHero)
{
    Item& item = LyingItem("Dagger", 1, 100.0f, {100, 200, 180, 215}, Vector3(-23, 0, -37));
    // Without a hero the item goes onto the mouse; a right press does not take it.
    Frame(120, 210, Mouse::kRight);
    EXPECT_TRUE(gui.inHand.empty());
    Frame(120, 210, Mouse::kLeft);
    ASSERT_EQ(gui.inHand.size(), 1u);
    EXPECT_EQ(gui.inHand[0], &item);

    // With a hero the hero goes to pick it up; the mouse gets nothing.
    gui.inHand.clear();
    Hero& hero = Spawn<Hero>("hero");
    Follow(&hero);
    Frame(120, 210, Mouse::kLeft);
    EXPECT_TRUE(gui.inHand.empty());
    EXPECT_EQ(hero.goTarget.type, ActorTarget::kTake);
    EXPECT_EQ(hero.goTarget.objectId, item.scriptId);

    // Beside the label the press is no take.
    hero.goTarget.Clear();
    Frame(181, 210, Mouse::kLeft);
    EXPECT_NE(hero.goTarget.type, ActorTarget::kTake);
    EXPECT_TRUE(gui.inHand.empty());
}

class CursorHiTechTest : public LocationCursorTest {
protected:
    // A hi-tech item of the ability row, all usages left, carried by the actor.
    HiTech& Give(Actor& actor, const std::string& abilityRow)
    {
        const std::string path = "data\\items\\h" + std::to_string(++items) + ".hiTech";
        game->WriteActor(path, {abilityRow}, false);
        auto item = std::make_unique<HiTech>();
        HiTech* raw = item.get();
        item->Load(path.c_str(), false);
        item->SetLevel(5);
        item->SetUsagesLeft(5);
        actor.AddItem(std::move(item));
        return *raw;
    }
    int items = 0;
};

TEST_F(CursorHiTechTest, ARightClickStartsTheSelectedItemAndAnotherStopsIt)
{
    Hero& hero = Spawn<Hero>("hero");
    Follow(&hero);
    HiTech& heal = Give(hero, "(hiTechObject HEAL (requireEnergy 1))");
    ASSERT_TRUE(hero.SelectHiTech(&heal));
    hero.SetHp(hero.lifeMax * 0.25f);
    // A left press or no press uses nothing.
    Frame(400, 300, Mouse::kLeft);
    Frame(400, 300);
    EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax * 0.25f);
    EXPECT_EQ(heal.usagesLeft, 5);
    Frame(400, 300, Mouse::kRight);
    EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax);
    EXPECT_EQ(heal.usagesLeft, 4);

    // An ability that keeps running stops on the next right click...
    HiTech& invisible = Give(hero, "(hiTechObject INVISIBLE (startingTime 0))");
    ASSERT_TRUE(hero.SelectHiTech(&invisible));
    ASSERT_TRUE(invisible.StopsOnReuse());
    Frame(400, 300, Mouse::kRight);
    EXPECT_EQ(invisible.Ability()->state, HiTechAbility::kRunning);
    EXPECT_TRUE(hero.IsRunningHiTech(&invisible));
    Frame(400, 300, Mouse::kRight);
    EXPECT_EQ(invisible.Ability()->state, HiTechAbility::kIdle);
    EXPECT_FALSE(hero.IsRunningHiTech(&invisible));

    // ...unless it does not stop on reuse: then the click asks it to start again and it runs on.
    Frame(400, 300, Mouse::kRight);
    ASSERT_TRUE(hero.IsRunningHiTech(&invisible));
    invisible.Ability()->stopsOnReuse = false;
    Frame(400, 300, Mouse::kRight);
    EXPECT_EQ(invisible.Ability()->state, HiTechAbility::kRunning);
    EXPECT_TRUE(hero.IsRunningHiTech(&invisible));
}

TEST_F(CursorHiTechTest, NothingIsUsedWithoutASelectedItemAPlayerOrAHero)
{
    Hero& hero = Spawn<Hero>("hero");
    HiTech& heal = Give(hero, "(hiTechObject HEAL (requireEnergy 1))");
    hero.SetHp(hero.lifeMax * 0.5f);
    // The camera follows the hero, who has selected nothing.
    Follow(&hero);
    Frame(400, 300, Mouse::kRight);
    EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax * 0.5f);

    // The camera follows no one, or an actor who is not the player's character: the hero's
    // selected item stays unused.
    ASSERT_TRUE(hero.SelectHiTech(&heal));
    Actor& other = Spawn<Actor>("walker", Vector3(-23, 0, -37));
    for (const WorldObject* followed :
         {static_cast<const WorldObject*>(nullptr), static_cast<const WorldObject*>(&other)}) {
        Follow(followed);
        Frame(400, 300, Mouse::kRight);
        EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax * 0.5f);
        EXPECT_EQ(heal.usagesLeft, 5);
    }
    Follow(&hero);
    Frame(400, 300, Mouse::kRight);
    EXPECT_FLOAT_EQ(hero.hp, hero.lifeMax);
}

TEST_F(LocationCursorTest, TheRunKeyReachesWhicheverHeroTheCameraFollows)
{
    Hero& hero = Spawn<Hero>("hero");
    Actor& other = Spawn<Actor>("walker", Vector3(-23, 0, -37));
    Follow(&hero);
    keyboard.HandleMessage(Event::KeyDown(0x1D));
    Frame(400, 300);
    EXPECT_TRUE(hero.runKeyHeld);
    // A new hero takes up the held key at once.
    Follow(&other);
    Frame(400, 300);
    EXPECT_TRUE(other.runKeyHeld);
    keyboard.HandleMessage(Event::KeyUp(0x1D));
    Frame(400, 300);
    EXPECT_FALSE(other.runKeyHeld);
    EXPECT_TRUE(hero.runKeyHeld) << "only the followed actor follows the key";
}

} // namespace

// A hero whose pick-up only records what it was given (the windows that would hold the icon are
// not made here).
class RecordingTaker : public Hero {
public:
    bool PickUp(GameObject& item) override
    {
        taken.push_back(&item);
        return true;
    }
    std::vector<GameObject*> taken;
};

// An item ordered taken is picked up when the walk toward it ends: the walk stops on the frame it
// arrives, before the go-target step could see the gap closed.
TEST_F(LocationCursorTest, AnItemOrderedTakenIsPickedUpWhereTheWalkTowardItEnds)
{
    RecordingTaker& hero = Spawn<RecordingTaker>("hero");
    Item& item = LyingItem("Dagger", 1, 100.0f, {0, 0, 0, 0}, Vector3(-20, 0, -37));
    hero.ApproachAndTake(item, false);
    ASSERT_EQ(hero.goTarget.type, ActorTarget::kTake);
    for (int i = 0; i < 400 && hero.taken.empty(); ++i) registry->UpdateAll(false);
    ASSERT_EQ(hero.taken.size(), 1u) << "hero at " << hero.Position().x << "," << hero.Position().z;
    EXPECT_EQ(hero.taken[0], &item);
    EXPECT_EQ(hero.state & action::kGoTarget, 0) << "the order ends with the take";
}
