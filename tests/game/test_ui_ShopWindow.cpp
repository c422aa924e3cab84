// The shop window: buying (a right click pays and takes the item into the hand, a left click
// opens the buy dialog), selling (a drop onto a shelf credits the customer; a full shelf hands
// the item to another shelf; no room anywhere sells it and it is gone; a class no shelf deals
// in is refused), the stock rules read from the window file, clearing the shelves, and the
// shop and the customer's inventory closing together.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "game/ui/HeroWindows.h"
#include "game/ui/HeroWindowsPort.h"
#include "game/ui/ShopWindow.h"

namespace {

using namespace uitest;

// Two weapon shelves of one cell each (x 20..39 and 60..79, y 101..120) and a 2 x 1 armour
// shelf (x 120..159).
class ShopTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        shop = ShowWindowOf<NpcShopWindow>(
            "shop", {Field("PLACE", "pWeaponA", 20, 120, 20, 20, {"(cells 1 1)", "(acceptClass WEAPON_HIT)"}),
                     Field("PLACE", "pWeaponB", 60, 120, 20, 20, {"(cells 1 1)", "(acceptClass WEAPON_HIT)"}),
                     Field("PLACE", "pArmour", 120, 120, 40, 20, {"(cells 2 1)", "(acceptClass SHIELD)"})});
        ASSERT_NE(shop, nullptr);
        weaponsA = PlaceOf(shop, "pWeaponA");
        weaponsB = PlaceOf(shop, "pWeaponB");
        armour = PlaceOf(shop, "pArmour");
        ASSERT_TRUE(weaponsA && weaponsB && armour);
        shop->customer = &customer;
    }

    void SetMoney(std::int32_t n)
    {
        if (!battery) {
            auto item = MakeItem(kBattery, "battery");
            battery = item.get();
            customer.AddItem(std::move(item));
        }
        battery->SetQuantity(n);
    }
    std::int32_t Money() const { return NpcShopWindow::MoneyOf(&customer); }

    // An item for sale on the shelf, or a loose icon (the customer's, to sell) without a shelf.
    ItemIcon* Ware(std::uint32_t type, std::int32_t price, std::int32_t sellPrice, ItemPlace* shelf,
                   const std::string& name = "ware")
    {
        auto item = MakeItem(type, name);
        item->currentPrice = price;
        item->sellPrice = sellPrice;
        ItemIcon* icon = IconFor(std::move(item), shop);
        if (shelf) {
            EXPECT_EQ(shelf->PlaceIcon(*icon, nullptr), 1);
        }
        return icon;
    }

    Actor customer;
    Item* battery = nullptr;
    NpcShopWindow* shop = nullptr;
    ItemPlace *weaponsA = nullptr, *weaponsB = nullptr, *armour = nullptr;
};

TEST_F(ShopTest, EveryPlaceOfTheWindowIsAShelfInFileOrder)
{
    ASSERT_EQ(shop->Shelves().size(), 3u);
    EXPECT_EQ(shop->Shelves()[0], weaponsA);
    EXPECT_EQ(shop->Shelves()[1], weaponsB);
    EXPECT_EQ(shop->Shelves()[2], armour);
}

TEST_F(ShopTest, RightClickBuysOnlyWithEnoughBatteries)
{
    struct Case {
        std::int32_t money, price;
        bool bought;
        std::int32_t moneyAfter;
    } const cases[] = {
        {100, 40, true, 60}, // enough
        {40, 40, true, 0},   // exactly enough
        {39, 40, false, 39}, // one short: nothing happens
        {0, 0, true, 0},     // a free item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "money " << c.money << " price " << c.price);
        SetMoney(c.money);
        ItemIcon* icon = Ware(kSword, c.price, 10, weaponsA);
        EXPECT_TRUE(shop->ClickIcon(*icon, true));
        EXPECT_EQ(Money(), c.moneyAfter);
        EXPECT_EQ(Carried() == icon, c.bought);
        EXPECT_EQ(icon->place == weaponsA, !c.bought);
        // Back on the shelf for the next case (the hand emptied).
        weaponsA->DeleteAllItems();
        if (Carried()) {
            ItemIcon* carried = Carried();
            carried->window->RemoveControl(carried);
            delete carried;
        }
    }
}

TEST_F(ShopTest, RightClickWhileCarryingAnItemBuysNothing)
{
    SetMoney(100);
    ItemIcon* held = Ware(kSword, 10, 5, nullptr);
    ASSERT_TRUE(shop->PickUpIcon(*held));
    ItemIcon* icon = Ware(kSword, 40, 10, weaponsA);
    EXPECT_TRUE(shop->ClickIcon(*icon, true));
    EXPECT_EQ(Money(), 100);
    EXPECT_EQ(Carried(), held);
    EXPECT_EQ(icon->place, weaponsA);
}

TEST_F(ShopTest, SellingCreditsTheCustomerWhereverTheItemLands)
{
    SetMoney(5);
    // The first weapon shelf is full: the item goes onto the second, credited once.
    Ware(kSword, 100, 30, weaponsA);
    ItemIcon* sold = Ware(kSword, 80, 25, nullptr);
    const PlaceRect anywhere{0, 1, 0, 1};
    EXPECT_TRUE(shop->DropIcon(*weaponsA, *sold, anywhere));
    EXPECT_EQ(sold->place, weaponsB);
    EXPECT_EQ(Money(), 30);

    // Both weapon shelves full: the shop buys it anyway and the item is gone.
    ItemIcon* surplus = Ware(kSword, 80, 7, nullptr, "surplus");
    EXPECT_FALSE(shop->DropIcon(*weaponsB, *surplus, anywhere));
    EXPECT_EQ(Money(), 37);
    EXPECT_EQ(weaponsA->Icons().size() + weaponsB->Icons().size(), 2u);
    for (const ItemPlace* shelf : shop->Shelves())
        for (const ItemIcon* icon : shelf->Icons()) EXPECT_STRNE(icon->GetItem()->VisibleName(), "surplus");
}

TEST_F(ShopTest, AnItemNoShelfDealsInIsRefusedAndKept)
{
    SetMoney(5);
    ItemIcon* helmet = Ware(kHelmet, 80, 25, nullptr);
    EXPECT_EQ(shop->GetDropMode(*armour, *helmet), ItemHooks::kDropRefuse);
    EXPECT_EQ(shop->DropModeAnywhere(*helmet), ItemHooks::kDropRefuse);
    EXPECT_FALSE(shop->DropIcon(*armour, *helmet, PlaceRect{0, 1, 0, 1}));
    EXPECT_EQ(Money(), 5);
    EXPECT_EQ(helmet->place, nullptr);
    ASSERT_NE(helmet->GetItem(), nullptr);
    EXPECT_TRUE(helmet->OwnsItem());
    // A sword would sell: accepted without a highlight.
    ItemIcon* sword = Ware(kSword, 80, 25, nullptr);
    EXPECT_EQ(shop->DropModeAnywhere(*sword), ItemHooks::kDropNoHighlight);
    EXPECT_EQ(shop->GetDropMode(*armour, *sword), ItemHooks::kDropNoHighlight);
    for (ItemIcon* loose : {helmet, sword}) {
        if (loose->window) loose->window->RemoveControl(loose);
        delete loose;
    }
}

TEST_F(ShopTest, ClosingTheShopForgetsTheCustomer)
{
    EXPECT_EQ(shop->customer, &customer);
    guiManager.ShowWindow(shop, false);
    EXPECT_EQ(shop->customer, nullptr);
}

TEST_F(ShopTest, TheTradeEndsOnBothSidesWhenTheInventoryWindowIsFreedOrDeleted)
{
    // The hero's windows go with the hero, which may be deleted before the shop keeper: the shop
    // must then point neither at the window nor at the hero.
    HeroWindowsPort port;
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted);
        auto inventory = std::make_unique<HeroInventoryWindow>();
        port.BeginTrade(shop, inventory.get(), &customer);
        ASSERT_EQ(shop->tradePartner, inventory.get());
        ASSERT_EQ(inventory->tradePartner, shop);
        if (deleted)
            inventory.reset();
        else
            inventory->Free();
        EXPECT_EQ(shop->customer, nullptr);
        EXPECT_EQ(shop->tradePartner, nullptr);
        EXPECT_TRUE(shop->linked.empty());
        port.EndTrade(shop); // the keeper's own end of the trade finds nothing left to undo
        EXPECT_TRUE(shop->visible);
        shop->customer = &customer;
    }
}

TEST_F(ShopTest, TheShopAndTheInventoryOfATradeCloseTogether)
{
    // Closing the inventory ends the trade and closes the shop; closing the shop closes the
    // inventory. Either way both stay closed and nothing is left linked for the next trade.
    HeroWindowsPort port;
    auto* inventory = ShowWindowOf<HeroInventoryWindow>("inv", {});
    ASSERT_NE(inventory, nullptr);
    for (const bool closeInventory : {true, false}) {
        SCOPED_TRACE(closeInventory);
        ASSERT_TRUE(shop->visible);
        ASSERT_TRUE(inventory->visible);
        port.BeginTrade(shop, inventory, &customer);
        ASSERT_EQ(inventory->tradePartner, shop);
        EXPECT_FALSE(inventory->PassesClicks()) << "a right click while trading uses no hi-tech";
        ASSERT_TRUE(guiManager.ShowWindow(closeInventory ? static_cast<GuiWindow*>(inventory) : shop, false));
        EXPECT_FALSE(shop->visible);
        EXPECT_FALSE(inventory->visible);
        EXPECT_EQ(shop->customer, nullptr);
        EXPECT_EQ(shop->tradePartner, nullptr);
        EXPECT_EQ(inventory->tradePartner, nullptr);
        EXPECT_TRUE(shop->linked.empty());
        EXPECT_TRUE(inventory->linked.empty());
        ASSERT_TRUE(guiManager.ShowWindow(shop, true));
        ASSERT_TRUE(guiManager.ShowWindow(inventory, true));
    }
    // The inventory opened again on its own closes alone.
    ASSERT_TRUE(guiManager.ShowWindow(inventory, false));
    EXPECT_TRUE(shop->visible);
}

TEST_F(ShopTest, ClearingEmptiesEveryShelf)
{
    Ware(kSword, 1, 1, weaponsA);
    Ware(kShield, 1, 1, armour);
    shop->ClearItems();
    for (const ItemPlace* shelf : shop->Shelves()) EXPECT_TRUE(shelf->Icons().empty());
}

TEST_F(ShopTest, StockRulesAreReadFromTheWindowFile)
{
    GeneratedGuiWindow w = guitest::FullScreenWindow("stocked");
    w.keys = {GuiShopItemsKey(2, 5, "WEAPON_HIT"), GuiShopItemsKey(3, 1, "SHIELD", -2.0f, 1.5f),
              "(items 1 1 ARMOUR x y)"};
    w.controls = {Field("PLACE", "pAll", 20, 120, 40, 40, {"(cells 2 2)", "(acceptClass ALL)"})};
    WriteWindow(w, "data\\gui\\stocked.gui");
    NpcShopWindow window;
    window.manager = &guiManager;
    window.LoadFile("data\\gui\\stocked.gui");
    EXPECT_EQ(window.name, "stocked"); // other keys are the window's own
    ASSERT_EQ(window.Shelves().size(), 1u);
    ASSERT_EQ(window.Rules().size(), 3u);
    EXPECT_EQ(window.Rules()[0].minimum, 2);
    EXPECT_EQ(window.Rules()[0].maximum, 5);
    EXPECT_NE(window.Rules()[0].typeFlags, 0u);
    EXPECT_FLOAT_EQ(window.Rules()[0].factor, 1.0f);
    EXPECT_EQ(window.Rules()[1].minimum, 3);
    EXPECT_FLOAT_EQ(window.Rules()[1].levelOffset, -2.0f);
    EXPECT_FLOAT_EQ(window.Rules()[1].factor, 1.5f);
    // Values that are not numbers read as 0.
    EXPECT_FLOAT_EQ(window.Rules()[2].levelOffset, 0.0f);
    EXPECT_FLOAT_EQ(window.Rules()[2].factor, 0.0f);
}

} // namespace
