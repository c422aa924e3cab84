// The identify, repair, charge and buy dialogs: what a repair or a charge costs for the money at
// hand, the lines each dialog shows (the price red and the action grey when the customer cannot
// pay) and what its action does to the item and the customer's batteries.
#include <gtest/gtest.h>

#include "GameUiTestUtil.h"
#include "actors/RandomItem.h"
#include "game/ui/ShopDialogs.h"
#include "game/ui/ShopWindow.h"
#include "gui/GuiFramedWindow.h"

namespace {

using namespace uitest;

// ComputeRepair answers in two ways: the return value says whether the repair can be done, while
// the out values hold what the dialog shows. Half the price restores a whole durability bar, so a
// point costs 200 / 2 / 40 = 2.5 here.
TEST(ShopPrices, RepairCostForTheMoney)
{
    struct Case {
        float durability, maxDurability;
        std::int32_t price, money;
        bool result;
        std::int32_t newDurability, cost; // -1: untouched
    } const cases[] = {
        {12.5f, 40.0f, 200, 1000, true, 40, 68}, // full repair: 100 x 27.5 / 40, truncated
        {12.5f, 40.0f, 200, 30, true, 24, 30},   // 12 points at 2.5; 12.5 rounds down to 12
        {12.5f, 40.0f, 200, 1, false, 13, 2},    // one point shown though not affordable
        {39.6f, 40.0f, 200, 100, false, 40, 0},  // rounds to its maximum: nothing to repair
        {5.0f, 0.0f, 200, 100, false, -1, -1},   // no durability at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.durability << "/" << c.maxDurability << " money " << c.money);
        Item item;
        item.durability = c.durability;
        item.maxDurability = c.maxDurability;
        item.price = c.price;
        // Starting at -1, which no filled-in result in the table uses, tells "refused with an
        // offer to show" from "refused without writing anything".
        std::int32_t newDurability = -1, cost = -1;
        EXPECT_EQ(ComputeRepair(item, c.money, &newDurability, &cost, 1), c.result);
        EXPECT_EQ(newDurability, c.newDurability);
        EXPECT_EQ(cost, c.cost);
    }
}

// The affordable usages are whole ones: 70 / 30 gives 2, so 2 left becomes 4 for 60. With 1000 the
// 3 missing usages are the limit, giving 5 for 90.
TEST(ShopPrices, ChargeCostForTheMoney)
{
    struct Case {
        std::int32_t left, most, perUsage, money;
        bool result;
        std::int32_t newUsages, cost; // -1: untouched
    } const cases[] = {
        {2, 5, 30, 70, true, 4, 60},   // two usages affordable
        {2, 5, 30, 1000, true, 5, 90}, // no more than the missing ones
        {2, 5, 30, 10, false, 3, 30},  // one usage shown though not affordable
        {5, 5, 30, 100, false, 5, 0},  // full already
        {2, 5, 0, 100, false, -1, -1}, // usages that cost nothing cannot be charged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "/" << c.most << " at " << c.perUsage << " money " << c.money);
        HiTech item;
        item.usagesLeft = c.left;
        item.maxUsages = c.most;
        item.chargeCostPerUsage = c.perUsage;
        std::int32_t newUsages = -1, cost = -1;
        EXPECT_EQ(ComputeCharge(item, c.money, &newUsages, &cost, 1), c.result);
        EXPECT_EQ(newUsages, c.newUsages);
        EXPECT_EQ(cost, c.cost);
    }
}

// A window with one shelf for any item (x 20..59, y 101..120) and the dialogs' template.
class ItemDialogTest : public GameUiFixture {
protected:
    void SetUp() override
    {
        GameUiFixture::SetUp();
        GeneratedGuiWindow sizeable;
        sizeable.name = "sizeable";
        sizeable.screenSize = std::array<int, 2>{320, 240};
        WriteWindow(sizeable, "data\\gui\\sizeable.GuiSizeable");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // the template and the shop without checking them again.
        ASSERT_NE(guiManager.AddGUI("data\\gui\\sizeable.GuiSizeable", nullptr, true), nullptr);
        shop = ShowWindowOf<NpcShopWindow>(
            "shop", {Field("PLACE", "pAll", 20, 120, 40, 20, {"(cells 2 1)", "(acceptClass ALL)"})});
        ASSERT_NE(shop, nullptr);
        shelf = PlaceOf(shop, "pAll");
        auto item = MakeItem(kBattery, "battery");
        // The raw pointer is taken before the move hands the item to the customer; tests use it to
        // set the money.
        battery = item.get();
        customer.AddItem(std::move(item));
        // Dialogs opened by a click in the shop take their customer from here, whereas Open()
        // below passes it to Setup directly.
        shop->customer = &customer;
    }

    // Puts a new item on the shelf and returns a plain pointer to it; ownership goes to the icon.
    // The null rectangle lets the shelf look for a free cell itself. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    template <typename T = Item>
    T* OnShelf(std::uint32_t type)
    {
        auto item = MakeItem<T>(type, "goods");
        T* raw = item.get();
        ItemIcon* icon = IconFor(std::move(item), shop);
        EXPECT_EQ(shelf->PlaceIcon(*icon, nullptr), 1);
        return raw;
    }

    // Setup comes before the dialog is handed over, since it gives the dialog its item and
    // customer. The returned pointer does not own the dialog and must not be used once an action
    // has closed it.
    template <typename D>
    ItemDialog* Open(Item* item, const char* name)
    {
        auto dialog = std::make_unique<D>();
        dialog->Setup(item, &customer);
        return ItemDialog::Open(std::move(dialog), name);
    }

    // The dialog's lines from the price on: the price text and colour, and the action button
    // (null when the action is grey text).
    struct Offer {
        std::string price;
        std::uint32_t priceColour = 0;
        // Points into the dialog, so it is good only while the dialog exists.
        DialogButton* action = nullptr;
        std::string actionText;
    };
    static Offer OfferOf(const ItemDialog& dialog)
    {
        const auto& lines = dialog.Lines();
        Offer offer;
        // Too few lines give an empty offer whose null action looks like a greyed one, which is
        // why the tests check the price text as well.
        if (lines.size() < 3) return offer;
        // Counting from the end finds the price and the action however many lines describe the
        // item above them; one more line follows the action.
        const GuiLabel& price = *lines[lines.size() - 3].control;
        offer.price = price.Text();
        offer.priceColour = price.fontColor;
        GuiLabel* action = lines[lines.size() - 2].control;
        // The cast gives null for a plain label, and that is how a greyed action is recognised.
        // The text is read through the label, so it is there in both cases.
        offer.action = dynamic_cast<DialogButton*>(action);
        offer.actionText = action->Text();
        return offer;
    }

    Actor customer;
    Item* battery = nullptr;
    NpcShopWindow* shop = nullptr;
    ItemPlace* shelf = nullptr;
};

// The amounts lie around the price of 40: one battery short, exactly enough, and more than enough.
TEST_F(ItemDialogTest, BuyDialogOffersTheItemOnlyForEnoughBatteries)
{
    struct Case {
        std::int32_t money;
        bool offered;
    } const cases[] = {{39, false}, {40, true}, {100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.money);
        // The money is set anew each round because a purchase in the round before has spent some
        // of it.
        battery->SetQuantity(c.money);
        Item* goods = OnShelf(kSword);
        goods->currentPrice = 40;
        // A left click on the shelf item opens the dialog.
        ASSERT_TRUE(shop->ClickIcon(*IconOfItem(goods), false));
        auto* dialog = dynamic_cast<ItemDialog*>(guiManager.FindWindow("buyDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->Is(kWindowBuyDialog));
        const Offer offer = OfferOf(*dialog);
        EXPECT_EQ(offer.price, "40");
        EXPECT_EQ(offer.priceColour, c.offered ? 0xffaabbffu : 0xffff5555u);
        EXPECT_EQ(offer.action != nullptr, c.offered);
        EXPECT_EQ(offer.actionText, "c.buy");
        if (offer.action) {
            offer.action->OnClick();
            EXPECT_EQ(Carried(), IconOfItem(goods));
            EXPECT_EQ(customer.GetBatteryCount(), c.money - 40);
            EXPECT_EQ(guiManager.FindWindow("buyDialog"), nullptr); // closed and gone
            // The hand must be emptied before the next round, as buying does nothing while an item
            // is carried. The icon is taken out of its window first, so that the window keeps no
            // link to it when it is deleted.
            ItemIcon* carried = Carried();
            carried->window->RemoveControl(carried);
            delete carried;
        } else {
            // Without an action nothing has closed the dialog, so it is taken down here, before
            // the shelf deletes the item it was set up with.
            guiManager.ShowWindow(dialog, false);
            EXPECT_EQ(IconOfItem(goods)->place, shelf);
            EXPECT_EQ(customer.GetBatteryCount(), c.money);
        }
        shelf->DeleteAllItems();
    }
}

TEST_F(ItemDialogTest, BuyingWhileCarryingAnItemDoesNothing)
{
    battery->SetQuantity(100);
    Item* goods = OnShelf(kSword);
    goods->currentPrice = 40;
    Item* other = OnShelf(kShield);
    ItemDialog* dialog = Open<BuyDialog>(goods, "buyDialog");
    ASSERT_NE(dialog, nullptr);
    // The pick-up comes after the dialog was built, so the action is already a button and the
    // refusal has to happen on the click. With 100 batteries for a price of 40, money cannot be
    // the reason.
    ASSERT_TRUE(shop->PickUpIcon(*IconOfItem(other)));
    DialogButton* action = OfferOf(*dialog).action;
    ASSERT_NE(action, nullptr);
    action->OnClick();
    EXPECT_EQ(Carried(), IconOfItem(other));
    EXPECT_EQ(IconOfItem(goods)->place, shelf);
    EXPECT_EQ(customer.GetBatteryCount(), 100);
    EXPECT_TRUE(dialog->visible);
}

// 30 batteries buy 30 / 2.5 = 12 points; 12.5 rounds down to 12, so the sword ends at 24 and no
// money is left.
TEST_F(ItemDialogTest, RepairDialogRepairsAsFarAsTheMoneyGoes)
{
    battery->SetQuantity(30);
    Item* sword = OnShelf(kSword);
    sword->durability = 12.5f;
    sword->maxDurability = 40.0f;
    sword->price = 200;
    ItemDialog* dialog = Open<RepairDialog>(sword, "repairDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Is(kWindowRepairDialog));
    const Offer offer = OfferOf(*dialog);
    EXPECT_EQ(offer.price, "30");
    ASSERT_NE(offer.action, nullptr);
    offer.action->OnClick();
    EXPECT_FLOAT_EQ(sword->durability, 24.0f);
    EXPECT_EQ(customer.GetBatteryCount(), 0);
    // The dialog is looked up by name because the pointer from Open() may no longer be used after
    // the action.
    EXPECT_EQ(guiManager.FindWindow("repairDialog"), nullptr);
}

TEST_F(ItemDialogTest, RepairOfAnUndamagedItemIsGreyedOut)
{
    battery->SetQuantity(100);
    Item* sword = OnShelf(kSword);
    sword->durability = 39.6f;
    sword->maxDurability = 40.0f;
    sword->price = 200;
    ItemDialog* dialog = Open<RepairDialog>(sword, "repairDialog");
    ASSERT_NE(dialog, nullptr);
    const Offer offer = OfferOf(*dialog);
    EXPECT_EQ(offer.price, "0");
    // The price is red although 100 batteries would cover a cost of 0: the colour follows whether
    // the repair is possible, not the amount alone.
    EXPECT_EQ(offer.priceColour, 0xffff5555u);
    EXPECT_EQ(offer.action, nullptr);
}

// 70 batteries pay for two usages at 30 each, so 2 becomes 4 and 10 batteries remain; the third
// missing usage would bring the cost to 90.
TEST_F(ItemDialogTest, ChargeDialogChargesWhatTheMoneyBuys)
{
    battery->SetQuantity(70);
    auto* device = OnShelf<HiTech>(kHiTechType);
    device->usagesLeft = 2;
    device->maxUsages = 5;
    device->chargeCostPerUsage = 30;
    ItemDialog* dialog = Open<ChargeDialog>(device, "chargeDialog");
    ASSERT_NE(dialog, nullptr);
    const Offer offer = OfferOf(*dialog);
    EXPECT_EQ(offer.price, "60");
    ASSERT_NE(offer.action, nullptr);
    offer.action->OnClick();
    EXPECT_EQ(device->usagesLeft, 4);
    EXPECT_EQ(customer.GetBatteryCount(), 10);
}

TEST_F(ItemDialogTest, IdentifyWithoutAPriceIsGreyedOut)
{
    battery->SetQuantity(100);
    Item* ring = OnShelf(kSword);
    ring->unidentified = true;
    // The test depends on this price of 0, so it stops here if a price is set. A zero price means
    // that identifying is not offered, not that it is free, even with 100 batteries at hand.
    ASSERT_EQ(ItemIdentifyPrice(), 0); // no random item file loaded
    ItemDialog* dialog = Open<IdentifyDialog>(ring, "identifyDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->Is(kWindowIdentifyDialog));
    const Offer offer = OfferOf(*dialog);
    EXPECT_EQ(offer.price, "0");
    EXPECT_EQ(offer.action, nullptr);
    EXPECT_TRUE(ring->unidentified);
}

} // namespace
