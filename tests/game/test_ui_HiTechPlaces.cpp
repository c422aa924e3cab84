// Hi-tech places: the hero's bar mirroring the inventory's hi-tech places, quick slot clicks and
// shortcut keys, the running list's slots, and the worn-equipment strip.
#include <array>

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "game/ui/HiTechPlaces.h"

namespace {

using namespace uitest;

// The hero's inventory with two hi-tech places (x 20..39 and 60..79, y 101..120) and its bar with
// two quick slots (x 20..39 and 60..79, y 201..220), the second reached by the key "m".
class HiTechTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        inventory = ShowWindowOf(
            "inv", {Field("HITECHPLACE", "ht1", 20, 120, 20, 20, {"(cells 1 1)", "(acceptClass HITECH)"}),
                    Field("HITECHPLACE", "ht2", 60, 120, 20, 20, {"(cells 1 1)", "(acceptClass HITECH)"})});
        // The bar is a strip of the bottom 40 rows, so the inventory above it takes the mouse.
        bar = ShowWindowOf(
            "bar",
            {Field("HITECHPLACE", "q1", 20, 20, 20, 20, {"(cells 1 1)", "(acceptClass ALL)"}),
             Field("HITECHPLACE", "q2", 60, 20, 20, 20, {"(cells 1 1)", "(acceptClass ALL)", "(shortcutKey m)"})},
            40);
        inventory->owner = &hero;
        bar->owner = &hero;
        for (const char* name : {"ht1", "ht2"}) PlaceOf<HiTechPlace>(inventory, name)->SetOwner(&hero, true);
        for (const char* name : {"q1", "q2"}) PlaceOf<HiTechPlace>(bar, name)->SetOwner(&hero, false);
    }

    HiTech* GiveHiTech(const char* place)
    {
        auto item = MakeItem<HiTech>(kHiTechType, place);
        HiTech* raw = item.get();
        ItemIcon* icon = IconFor(std::move(item), inventory);
        EXPECT_EQ(PlaceOf(inventory, place)->PlaceIcon(*icon, nullptr), 1);
        return raw;
    }

    Hero hero;
    ItemWindow* inventory = nullptr;
    ItemWindow* bar = nullptr;
};

TEST_F(HiTechTest, TheBarMirrorsTheInventorysHiTechPlaces)
{
    ASSERT_EQ(hero.quickPlaces.size(), 2u);
    ASSERT_EQ(hero.mirrorPlaces.size(), 2u);
    HiTech* item = GiveHiTech("ht2");
    auto* q1 = PlaceOf<HiTechPlace>(bar, "q1");
    auto* q2 = PlaceOf<HiTechPlace>(bar, "q2");
    EXPECT_TRUE(q1->Icons().empty());
    ASSERT_EQ(q2->Icons().size(), 1u);
    EXPECT_EQ(q2->FirstHiTech(), item);
    EXPECT_NE(q2->FirstIcon(), IconOfItem(item)); // the bar has an icon of its own
    EXPECT_FALSE(q2->FirstIcon()->mouseInput);

    // Taking the item out of the inventory stops it and empties the bar's slot.
    hero.runningHiTechs.push_back(item);
    Click(70, 110, &hero);
    ASSERT_EQ(Carried(), IconOfItem(item));
    EXPECT_TRUE(q2->Icons().empty());
    EXPECT_TRUE(hero.runningHiTechs.empty());
    // Dropped on the first place, it shows in the first slot and becomes the selected item.
    Click(30, 110, &hero);
    EXPECT_EQ(PlaceOf<HiTechPlace>(bar, "q1")->FirstHiTech(), item);
    EXPECT_EQ(hero.selectedHiTech, item);
    EXPECT_EQ(PlaceOf<HiTechPlace>(inventory, "ht1")->GetFillColour(), HiTechPlace::kSelectedColour);

    // An item destroyed while its icons lie in the inventory and the bar takes both out.
    hero.DeselectHiTech(nullptr);
    std::unique_ptr<GameObject> owned;
    ASSERT_TRUE(hero.UnequipItem(*item, &owned));
    owned.reset();
    EXPECT_TRUE(PlaceOf(inventory, "ht1")->Icons().empty());
    EXPECT_TRUE(PlaceOf(bar, "q1")->Icons().empty());
}

TEST_F(HiTechTest, AnItemHeldBeforeThePlacesAreTheHerosShowsInTheBar)
{
    // A window file's items are placed while the window loads, before its places are the hero's;
    // the hero's windows load in either order. Whichever of the pair is announced second fills
    // the bar's slot, once, also when the places are announced again.
    for (const bool inventoryFirst : {true, false}) {
        SCOPED_TRACE(inventoryFirst ? "inventory first" : "bar first");
        for (const char* name : {"ht1", "ht2"}) PlaceOf<HiTechPlace>(inventory, name)->SetOwner(nullptr, true);
        for (const char* name : {"q1", "q2"}) PlaceOf<HiTechPlace>(bar, name)->SetOwner(nullptr, false);
        auto* q2 = PlaceOf<HiTechPlace>(bar, "q2");
        if (q2->FirstHiTech()) q2->TakeQuickIcon(*q2->FirstHiTech());
        HiTech* item = PlaceOf<HiTechPlace>(inventory, "ht2")->FirstHiTech();
        if (!item) item = GiveHiTech("ht2");
        ASSERT_TRUE(q2->Icons().empty());

        const auto announce = [this](bool inventorySide) {
            ItemWindow* window = inventorySide ? inventory : bar;
            for (const char* name : inventorySide ? std::array{"ht1", "ht2"} : std::array{"q1", "q2"})
                PlaceOf<HiTechPlace>(window, name)->SetOwner(&hero, inventorySide);
        };
        announce(inventoryFirst);
        EXPECT_TRUE(q2->Icons().empty());
        announce(!inventoryFirst);
        ASSERT_EQ(q2->Icons().size(), 1u);
        EXPECT_EQ(q2->FirstHiTech(), item);
        EXPECT_TRUE(PlaceOf<HiTechPlace>(bar, "q1")->Icons().empty());
        announce(inventoryFirst);
        EXPECT_EQ(q2->Icons().size(), 1u);
    }
}

TEST_F(HiTechTest, QuickSlotClicksAndKeysSelectTheirItem)
{
    HiTech* first = GiveHiTech("ht1");
    HiTech* second = GiveHiTech("ht2");
    struct Step {
        int x, y;
        std::uint32_t button;
        std::uint32_t cursorMode;
        HiTech* selected;
    };
    const Step steps[] = {
        {30, 210, platform::kMouseLeft, 0, first},
        {30, 210, platform::kMouseLeft, 0, first}, // already selected: nothing
        {70, 210, platform::kMouseRight, 0, second},
        {70, 210, platform::kMouseRight, 1, second},  // a cursor mode keeps the selection
        {70, 210, platform::kMouseRight, 0, nullptr}, // right on the selected: deselected
        {30, 110, platform::kMouseRight, 0, first},   // a drop target answers the right button
    };
    for (const Step& step : steps) {
        guiManager.SetCursorMode(step.cursorMode ? step.cursorMode : 16, step.cursorMode != 0, false);
        Click(step.x, step.y, &hero, step.button);
        EXPECT_EQ(hero.selectedHiTech, step.selected) << step.x << "," << step.y << " button " << step.button;
    }
    guiManager.SetCursorMode(16, false, false);
    // The second slot's shortcut key selects its item.
    const auto scan = platform::EngineScanCode(SDL_SCANCODE_M);
    Frame({platform::Event::KeyDown(scan)});
    GameGui().UpdateGameInputFor(guiManager, &hero);
    EXPECT_EQ(hero.selectedHiTech, second);
    Frame({platform::Event::KeyUp(scan)});
}

TEST_F(HiTechTest, APlaceShowsWhetherItsItemRuns)
{
    GeneratedGuiControl slot = Field("HITECHPLACE", "lamp", 200, 120, 20, 20, {"(cells 1 1)", "(acceptClass ALL)"});
    slot.images = {guitest::Solid("data\\gui\\on", 0x00ff00, 200, 120, 20, 20, "on"),
                   guitest::Solid("data\\gui\\off", 0xff0000, 200, 120, 20, 20, "off")};
    ItemWindow* lamps = ShowWindowOf("lamps", {slot}, 130);
    auto* lamp = PlaceOf<HiTechPlace>(lamps, "lamp");
    ASSERT_NE(lamp, nullptr);
    auto item = MakeItem<HiTech>(kHiTechType);
    HiTech* raw = item.get();
    ASSERT_EQ(lamp->PlaceIcon(*IconFor(std::move(item), lamps), nullptr), 1);
    for (const bool running : {true, false, true}) {
        raw->running = running;
        Hover(5, 5);
        EXPECT_EQ(lamp->images.Find("on")->targetAlpha, running ? 255 : 0);
        EXPECT_EQ(lamp->images.Find("off")->targetAlpha, running ? 0 : 255);
    }
}

TEST_F(HiTechTest, RunningWindowShowsOneSlotPerRunningItem)
{
    GeneratedGuiWindow w = guitest::FullScreenWindow("running");
    w.keys = {"(place (pos 200 40) (size 20 20))", "(place (pos 240 40) (size 20 20))"};
    WriteWindow(w, "data\\gui\\running.gui");
    auto* running =
        dynamic_cast<HiTechRunningWindow*>(guiManager.AddGUI("data\\gui\\running.gui", "HiTechRunning", false));
    ASSERT_NE(running, nullptr);
    guiManager.ShowWindow(running, true);
    ASSERT_EQ(running->Slots().size(), 2u);
    HiTech* a = GiveHiTech("ht1");
    HiTech* b = GiveHiTech("ht2");
    struct Row {
        std::vector<HiTech*> list;
        std::vector<const char*> shown; // the place each slot shows, empty: none
    };
    const Row rows[] = {{{}, {"", ""}}, {{b}, {"ht2", ""}}, {{b, a}, {"ht2", "ht1"}}, {{a, b, a}, {"ht1", "ht2"}}};
    for (const Row& row : rows) {
        hero.runningHiTechs = row.list;
        EXPECT_TRUE(running->SyncWithHero(&hero));
        for (std::size_t i = 0; i < 2; ++i) {
            const ItemPlace* shown = running->Slots()[i]->Shown();
            EXPECT_EQ(shown ? shown->name : std::string(), row.shown[i]) << row.list.size() << " running, slot " << i;
        }
        // With nothing running the window takes no mouse.
        MoveTo(205, 30);
        EXPECT_EQ(running->IsMouseOver(), !row.list.empty());
    }
    hero.runningHiTechs.clear();
    Actor other;
    EXPECT_FALSE(running->SyncWithHero(&other));
    EXPECT_TRUE(running->SyncWithHero(nullptr));
}

TEST_F(HiTechTest, WornEquipmentShowsInTheDefectiveItemsStrip)
{
    GeneratedGuiWindow w = guitest::FullScreenWindow("defect");
    for (const char* name : {"weapon", "armour", "shield", "helmet"})
        w.images.push_back(guitest::Solid(std::string("data\\gui\\") + name, 0x808080, 0, 40, 40, 40, name));
    WriteWindow(w, "data\\gui\\defect.gui");
    auto* strip =
        dynamic_cast<DefectiveItemsWindow*>(guiManager.AddGUI("data\\gui\\defect.gui", "DefectiveItems", false));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(GameGui().defectiveItems, strip);
    ASSERT_NE(strip->helmetImage, nullptr);
    struct Row {
        std::vector<std::pair<std::uint32_t, float>> worn; // type, durability (maximum 10)
        int weaponAlpha, helmetAlpha;
        float weaponY, helmetY;
        std::uint32_t weaponColour;
    };
    const Row rows[] = {
        {{{kSword, 0.4f}, {kHelmet, 3.6f}}, 255, 205, 0.0f, 44.0f, 0},
        {{{kHelmet, 4.5f}}, 0, 205, 0.0f, 0.0f, 0}, // 4.5 rounds down to 4: shown
        {{{kHelmet, 4.51f}}, 0, 0, 0.0f, 0.0f, 0},  // 4.51 rounds to 5: not shown
        {{{kHelmet, 1.0f}, {kHelmet, 0.0f}, {kSword, 2.0f}}, 205, 205, 44.0f, 0.0f, 0xFFDDDD77u},
        {{{kSword, 0.0f}}, 0, 0, 0.0f, 0.0f, 0}, // no durability at all: not worn
    };
    for (const Row& row : rows) {
        Actor actor;
        for (const auto& [type, durability] : row.worn) {
            auto item = MakeItem(type);
            item->maxDurability = durability == 0.0f && type == kSword && row.worn.size() == 1 ? 0.0f : 10.0f;
            item->durability = durability;
            actor.EquipItem(std::move(item));
        }
        strip->UpdateFor(&actor, 100.75); // the blink's bright half
        EXPECT_EQ(strip->weaponImage->alpha, row.weaponAlpha);
        EXPECT_EQ(strip->helmetImage->alpha, row.helmetAlpha);
        if (row.weaponAlpha) {
            EXPECT_FLOAT_EQ(strip->weaponImage->posY, row.weaponY);
        }
        if (row.helmetAlpha) {
            EXPECT_FLOAT_EQ(strip->helmetImage->posY, row.helmetY);
        }
        if (row.weaponColour) {
            EXPECT_EQ(strip->weaponImage->color & 0xffffffu, row.weaponColour & 0xffffffu);
        }
    }
    // A broken weapon blinks with the wall clock's seconds.
    Actor actor;
    auto sword = MakeItem(kSword);
    sword->maxDurability = 10.0f;
    sword->durability = 0.2f;
    actor.EquipItem(std::move(sword));
    strip->UpdateFor(&actor, 100.75);
    EXPECT_EQ(strip->weaponImage->color & 0xffffffu, 0xFF4444u);
    strip->UpdateFor(&actor, 100.25);
    EXPECT_EQ(strip->weaponImage->color & 0xffffffu, 0xDDDD77u);
    strip->UpdateFor(nullptr, 0.0);
    EXPECT_EQ(strip->weaponImage->alpha, 0);
}

} // namespace
