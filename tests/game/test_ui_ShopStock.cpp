// The shop's stock on a loaded location: a refill follows the window's stock rules with items the
// random-item definitions make at the game's progress (identified, at full durability), replacing
// what was there; items added by name come from the location's object factory; what no shelf has
// room for is not kept.
#include <gtest/gtest.h>

#include "actors/ItemClasses.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ShopWindow.h"
#include "gui/GuiManager.h"
#include "tests/game/QuestTestUtil.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/actors/RandomItemGenerator.h"
#include "tools/gui/GuiGenerator.h"

namespace {

class ShopStockTest : public questtest::QuestWorld {
protected:
    void SetUp() override
    {
        QuestWorld::SetUp();
        if (HasFatalFailure()) return;
        RegisterGameGuiKinds();
        InstallItemClasses();
        std::string error;
        const std::string root = game->dir.str();
        // The standard random items, each with an inventory icon.
        for (ItemDefinition file : StandardRandomItemFiles(2)) {
            file.rows.push_back({"guiObject", {"(DYNAMIC (size 20 20))"}});
            ASSERT_TRUE(WriteItemDefinition(file, root, &error)) << error;
            files.push_back(file.path);
        }
        RandomItemTree tree = StandardRandomItemTree(2);
        tree.path = "data\\config\\ri.txt";
        ASSERT_TRUE(WriteRandomItemTree(tree, root, &error)) << error;
        ASSERT_TRUE(RandomItems().LoadFile("data\\config\\ri.txt")) << RandomItems().LastError();
    }
    void TearDown() override
    {
        shop.reset();
        RandomItems().Clear();
        QuestWorld::TearDown();
    }

    // A shop with one shelf of columns x 1 cells that takes every item, and the stock rules.
    NpcShopWindow& MakeShop(int columns, std::vector<std::string> rules)
    {
        GeneratedGuiWindow w;
        w.name = "shop";
        w.screenSize = std::array<int, 2>{320, 240};
        w.size = std::array<int, 2>{320, 240};
        w.keys = std::move(rules);
        GeneratedGuiControl shelf;
        shelf.kind = "PLACE";
        shelf.name = "pAll";
        shelf.x = 20, shelf.y = 120, shelf.w = static_cast<float>(20 * columns), shelf.h = 20;
        shelf.keys = {GuiCellsKey(columns, 1, {}), GuiAcceptKey({"ALL"})};
        w.controls = {shelf};
        std::string error;
        EXPECT_TRUE(WriteGeneratedGuiWindow(w, game->dir.str(), "data\\gui\\shop.gui", &error)) << error;
        shop = std::make_unique<NpcShopWindow>();
        shop->manager = &guiManager;
        shop->LoadFile("data\\gui\\shop.gui");
        EXPECT_EQ(shop->Shelves().size(), 1u);
        return *shop;
    }
    std::vector<Item*> Stock() const
    {
        std::vector<Item*> items;
        for (const ItemPlace* shelf : shop->Shelves())
            for (const ItemIcon* icon : shelf->Icons())
                if (icon->GetItem()) items.push_back(icon->GetItem());
        return items;
    }

    std::vector<std::string> files;
    std::unique_ptr<NpcShopWindow> shop;
};

TEST_F(ShopStockTest, ARefillFollowsTheRulesWithFreshItemsAtTheGamesProgress)
{
    // 2 to 2 weapons, 3 to 1: exactly 3, and one far below the progress range, which the shop's
    // level bounds bring back into it. The sword occurs only up to progress 0.8 and the bow up to
    // 1, so near the top many draws of a weapon end in the sword's branch with nothing: the shop
    // still gets all it asks for.
    NpcShopWindow& window = MakeShop(
        8, {GuiShopItemsKey(2, 2, "WEAPON"), GuiShopItemsKey(3, 1, "WEAPON"), GuiShopItemsKey(1, 1, "WEAPON", -5.0f)});
    for (const float progress : {0.0f, 0.5f, 0.8f, 0.9f, 1.0f}) {
        SCOPED_TRACE(progress);
        flow.progress = progress;
        for (int refill = 0; refill < 20; ++refill) {
            window.Refill();
            const std::vector<Item*> stock = Stock(); // the earlier stock is gone
            ASSERT_EQ(stock.size(), 6u);
            for (const Item* item : stock) {
                EXPECT_NE(item->itemType & itemtype::kWeapon, 0u);
                EXPECT_FALSE(item->unidentified);
                EXPECT_FLOAT_EQ(item->durability, item->maxDurability);
            }
        }
    }
}

TEST_F(ShopStockTest, ARefillStopsAtFullShelvesAndAtKindsNoDefinitionMakes)
{
    struct Case {
        int columns;
        std::vector<std::string> rules;
        std::size_t stock;
    };
    const Case cases[] = {
        {4, {GuiShopItemsKey(3, 3, "WEAPON"), GuiShopItemsKey(3, 3, "ARMOUR")}, 4u}, // room for 4
        {8, {GuiShopItemsKey(5, 5, "MEDKIT"), GuiShopItemsKey(2, 2, "WEAPON")}, 2u}, // no med kits
        {8, {GuiShopItemsKey(0, 0, "WEAPON"), GuiShopItemsKey(-3, -1, "WEAPON")}, 0u},
    };
    flow.progress = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        NpcShopWindow& window = MakeShop(c.columns, c.rules);
        window.Refill();
        EXPECT_EQ(Stock().size(), c.stock);
        EXPECT_EQ(window.AddRandomItems(itemtype::kMedkit, 1, 1, 0.0f, 1.0f), 0);
    }
}

TEST_F(ShopStockTest, ItemsByNameComeFromTheLocationAndOnlyWhatFitsIsKept)
{
    NpcShopWindow& window = MakeShop(2, {});
    EXPECT_EQ(window.AddItemsByName({files[0]}, 5), 2); // two cells
    EXPECT_EQ(Stock().size(), 2u);
    window.ClearItems();
    EXPECT_EQ(window.AddItemsByName({}, 3), 0);
    EXPECT_EQ(window.AddItemsByName({"data\\items\\missing.item"}, 1), 0);
    EXPECT_EQ(window.AddItemsByName({files[0]}, 0), 0);
    // Without an active location nothing is made.
    flow.active = nullptr;
    EXPECT_EQ(window.AddItemsByName({files[0]}, 1), 0);
    EXPECT_TRUE(Stock().empty());
}

} // namespace
