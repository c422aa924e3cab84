// Carried items: icons picked up with the mouse, carried, dropped into places (a swap over one
// item, a refusal over a place that does not take it), and the owner's carried items and equipment
// following every move; the item info under the mouse.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMemo.h"

namespace {

using namespace uitest;

// The owner's window: a 4 x 2 backpack at screen x 20..99, y 81..120 (inventory), a weapon hand
// at x 140..159, y 101..120, a battery pouch (MULTIPLACE) at x 200..219, y 101..120.
class CarryTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        window = ShowWindowOf(
            "inv", {Field("PLACE", "pMain", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass ALL)", "(inventory 1)"}),
                    Field("PLACE", "pWeapon", 140, 120, 20, 20,
                          {"(cells 1 1)", "(acceptClass WEAPON_HIT WEAPON_THROW WEAPON_ENERGY)"}),
                    Field("LABEL", "count", 200, 160, 40, 20),
                    Field("MULTIPLACE", "pBattery", 200, 120, 20, 20,
                          {"(cells 1 1)", "(acceptClass BATTERY)", "(label count)", "(inventory 1)"})});
        ASSERT_NE(window, nullptr);
        window->owner = &owner;
        bag = PlaceOf(window, "pMain");
        hand = PlaceOf(window, "pWeapon");
        pouch = PlaceOf(window, "pBattery");
    }

    // An item in the place (at the cell when given), held by the owner as the place says.
    template <typename T = Item>
    T* Give(std::uint32_t type, ItemPlace* place, const PlaceRect* at = nullptr, const std::string& name = "")
    {
        auto item = MakeItem<T>(type, name);
        T* raw = item.get();
        ItemIcon* icon = IconFor(std::move(item), window);
        EXPECT_EQ(place->PlaceIcon(*icon, at), 1);
        return raw;
    }

    bool Carries(const GameObject* item) const
    {
        for (const auto& c : owner.carriedItems)
            if (c.get() == item) return true;
        return false;
    }
    bool Wears(const GameObject* item) const
    {
        for (const auto& e : owner.equipment)
            if (e->item == item) return true;
        return false;
    }

    Actor owner;
    ItemWindow* window = nullptr;
    ItemPlace *bag = nullptr, *hand = nullptr, *pouch = nullptr;
};

TEST_F(CarryTest, PickingUpAndDroppingMovesTheItemBetweenCarriedItemsAndEquipment)
{
    const PlaceRect first{0, 1, 0, 1};
    Weapon* sword = Give<Weapon>(kSword, bag, &first);
    ASSERT_TRUE(Carries(sword));
    ItemIcon* icon = IconOfItem(sword);
    ASSERT_NE(icon, nullptr);

    struct Step {
        int x, y;         // the click
        bool carried;     // the sword's icon hangs on the mouse afterwards
        bool inBag, worn; // where the owner has it
    };
    const Step steps[] = {
        {30, 90, true, false, false},   // picked up from the backpack: nobody holds it
        {250, 60, true, false, false},  // a click on no place: nothing happens (no location)
        {210, 110, true, false, false}, // the battery pouch refuses a weapon
        {150, 110, false, false, true}, // into the weapon hand: equipped, the current weapon
        {150, 110, true, false, false}, // taken off again
        {70, 110, false, true, false},  // back into the backpack
    };
    for (const Step& step : steps) {
        Click(step.x, step.y);
        EXPECT_EQ(Carried() == icon, step.carried) << step.x << "," << step.y;
        EXPECT_EQ(Carries(sword), step.inBag) << step.x << "," << step.y;
        EXPECT_EQ(Wears(sword), step.worn) << step.x << "," << step.y;
        EXPECT_EQ(owner.weapon == sword, step.worn) << step.x << "," << step.y;
        EXPECT_EQ(icon->OwnsItem(), step.carried) << step.x << "," << step.y;
        if (step.carried) {
            // The carried icon follows the mouse, centred on it, and the world gets no click.
            EXPECT_EQ(icon->left + static_cast<int>(icon->screenW) / 2, step.x);
            EXPECT_FALSE(guiManager.InputFree());
        }
    }
    PlaceRect rect;
    ASSERT_TRUE(bag->GetIconRect(*icon, &rect));
    EXPECT_EQ(rect, (PlaceRect{2, 0, 2, 0}));
}

TEST_F(CarryTest, DroppingOnOneItemSwapsAndTheSwappedIconStaysCarried)
{
    const PlaceRect cell{0, 0, 0, 0};
    Weapon* worn = Give<Weapon>(kSword, hand, &cell);
    Weapon* spare = Give<Weapon>(kSword, bag, &cell);
    ASSERT_TRUE(Wears(worn));
    ASSERT_TRUE(Carries(spare));
    Click(30, 110); // the spare from the backpack
    ASSERT_EQ(Carried(), IconOfItem(spare));
    Click(150, 110); // onto the worn sword: the two swap
    EXPECT_TRUE(Wears(spare));
    EXPECT_EQ(owner.weapon, spare);
    EXPECT_EQ(Carried(), IconOfItem(worn));
    EXPECT_FALSE(Wears(worn));
    // The swapped icon came into the hand in the click's frame and was not dropped back at once.
    EXPECT_EQ(IconOfItem(worn)->place, nullptr);
    // A further frame over the hand without a click changes nothing.
    Hover(151, 111);
    EXPECT_EQ(Carried(), IconOfItem(worn));
    Click(30, 110); // back into the backpack's free cell
    EXPECT_TRUE(Carries(worn));
    EXPECT_EQ(Carried(), nullptr);
}

TEST_F(CarryTest, StacksMergeAndTheirIconsStayInThePouch)
{
    const PlaceRect cell{0, 0, 0, 0};
    Item* stack = Give(kBattery, pouch, &cell);
    stack->SetQuantity(5);
    Item* loose = Give(kBattery, bag, &cell);
    loose->SetQuantity(7);
    // A click on the stack does not pick it up.
    Click(210, 110);
    EXPECT_EQ(Carried(), nullptr);
    Click(30, 110);
    ASSERT_NE(Carried(), nullptr);
    Click(210, 110);
    EXPECT_EQ(Carried(), nullptr);
    EXPECT_EQ(stack->GetQuantity(), 12);
    EXPECT_EQ(pouch->Icons().size(), 1u);
    EXPECT_TRUE(bag->Icons().empty());
    // Money is the summed quantity of the carried batteries: the owner holds the stack.
    EXPECT_EQ(owner.GetBatteryCount(), 12);
    // Paying lowers the stack, and the pouch's label follows on the next frame.
    owner.AddBatteries(-5);
    Hover(250, 200);
    EXPECT_EQ(dynamic_cast<GuiLabel*>(window->FindControl("count", kGuiLabel))->Text(), "7");
}

TEST_F(CarryTest, ItemInfoShowsTheNameLineAndTheDescriptionLines)
{
    GuiMemo* memo = ShowInfoMemo();
    ASSERT_NE(memo, nullptr);
    const PlaceRect cell{1, 1, 1, 1};
    Item* stone = Give(kBattery, bag, &cell, "Stone");
    bag->shortcutText = "F1";
    Hover(50, 90);
    ASSERT_GE(memo->Paragraphs().size(), 1u);
    EXPECT_EQ(memo->Paragraphs()[0].text, "Stone  [F1]");
    EXPECT_EQ(memo->Paragraphs()[0].colour, 0xffdfdfb9u);
    stone->propertyIndex = 0;
    Hover(51, 91);
    ASSERT_GE(memo->Paragraphs().size(), 1u);
    EXPECT_EQ(memo->Paragraphs()[0].colour, 0xffffdd99u);

    // The name line keeps at most 255 characters.
    struct Row {
        std::string name, shortcut, line;
    };
    const std::string longName(300, 'a');
    const Row rows[] = {{"Axe", "", "Axe"},
                        {"Axe", "Q", "Axe  [Q]"},
                        {longName, "Q", std::string(255, 'a')},
                        {std::string(250, 'b'), "KEY", std::string(250, 'b') + "  [KE"}};
    for (const Row& row : rows) {
        stone->SetVisibleName(row.name.c_str());
        bag->shortcutText = row.shortcut;
        EXPECT_EQ(ItemNameLine(*stone, bag), row.line);
    }
}

} // namespace

namespace {

using namespace uitest;

// A window whose item operations say which one was offered which icon.
class OperationWindow : public ItemWindow {
public:
    bool RepairIcon(ItemIcon& /*icon*/, bool right, bool scanner) override { return Note("repair", right, scanner); }
    bool ChargeIcon(ItemIcon& /*icon*/, bool right, bool scanner) override { return Note("charge", right, scanner); }
    bool IdentifyIcon(ItemIcon& /*icon*/, bool right, bool scanner) override
    {
        return Note("identify", right, scanner);
    }
    std::string calls;

private:
    bool Note(const char* what, bool right, bool scanner)
    {
        calls += std::string(what) + (right ? " right" : " left") + (scanner ? " scanner;" : ";");
        return true;
    }
};

class CursorModeTest : public GameUiFixture {};

TEST_F(CursorModeTest, ClicksInACursorModeGoToTheOperationAndEndTheModeAsTheModeSays)
{
    auto* window = ShowWindowOf<OperationWindow>(
        "ops", {Field("PLACE", "bag", 20, 120, 80, 40, {"(cells 4 2)", "(acceptClass ALL)", "(inventory 1)"})});
    struct Row {
        std::uint32_t mode;
        std::uint32_t itemType;
        std::uint32_t button;
        std::string calls;
        std::uint32_t modeAfter;
    };
    const Row rows[] = {
        {0x1, kSword, platform::kMouseLeft, "repair left;", 0},
        {0x1, kSword, platform::kMouseRight, "repair right;", 0x1}, // a right click keeps the mode
        {0x2, kBattery, platform::kMouseRight, "charge right;", 0x2},
        {0x4, kSword, platform::kMouseRight, "identify right;", 0x4},               // the sword's sub-kind has bit 4
        {0x4, kShield, platform::kMouseRight, "", 0x4},                             // no bit shared: not offered
        {0x1044000c, kShield, platform::kMouseRight, "identify right scanner;", 0}, // the scanner ends it
        {0x1044000c, kBattery, platform::kMouseRight, "", 0},
    };
    for (const Row& row : rows) {
        ItemPlace* bag = PlaceOf(window, "bag");
        ItemIcon* icon = IconFor(MakeItem(row.itemType), window);
        const PlaceRect cell{1, 1, 1, 1};
        ASSERT_EQ(bag->PlaceIcon(*icon, &cell), 1);
        window->calls.clear();
        guiManager.SetCursorMode(row.mode, true, false);
        ASSERT_EQ(guiManager.CursorMode(), row.mode);
        Hover(50, 90);
        Click(50, 90, nullptr, row.button);
        EXPECT_EQ(window->calls, row.calls) << std::hex << row.mode << " " << row.itemType;
        EXPECT_EQ(guiManager.CursorMode(), row.modeAfter) << std::hex << row.mode << " " << row.itemType;
        EXPECT_EQ(Carried(), nullptr);
        guiManager.SetCursorMode(16, false, false);
        bag->RemoveIcon(*icon, nullptr);
        if (icon->window && icon->window->RemoveControl(icon)) delete icon;
    }
}

} // namespace
