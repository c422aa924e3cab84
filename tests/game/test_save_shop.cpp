// A trader's shelves through a whole save and load of the game: the trader made from his
// definition keeps a shop window; what play left on its shelves (a sold purse's gap included, each
// purse with its own count) is in the save, and a load gives back exactly that, at the same cells,
// and restocks nothing. Entering the location in play (a travel there and back) restocks the shop:
// the shelves emptied and the trader's evUpdateShop handler called with his id.
#include <gtest/gtest.h>

#include "CarriedItemsTestUtil.h"

#include <string>
#include <utility>
#include <vector>

#include "actors/Item.h"
#include "actors/Npc.h"
#include "core/engine/GuiPort.h"
#include "core/script/ScriptHost.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ShopWindow.h"
#include "tests/core/script/HostTestUtil.h"

namespace {

using gameflowtest::kA;
using gameflowtest::kB;

class SaveShop : public carriedtest::SaveWindowItems {
protected:
    void SetUp() override
    {
        SaveWindowItems::SetUp();
        if (HasFatalFailure()) return;
        testutil::WriteFile(roots.Game("data") / "actors/t.npc",
                            "(walkSpeed 60)\n(shop <data\\gui\\shop.win>)\n(evUpdateShop \"Restock\")\n");
        testutil::WriteFile(roots.Game("data") / "gui/shop.win",
                            "(name \"shop\")\n(screenSize 640 480)\n(screenPos 0 0)\n(size 300 200)\n"
                            "(field PLACE (name \"shelf\") (pos 8 136) (size 128 32) (cells 4 1)"
                            " (acceptClass \"ALL\"))\n");
        scripttest::InstallRecordingConsole();
        StartScripting();
        ASSERT_NE(ScriptState, nullptr);
        const std::string restock = "restocks = 0 function Restock(id) restocks = restocks + 1 trader = id end";
        ASSERT_EQ(ScriptRunBuffer(ScriptState, restock.data(), restock.size(), "=test"), 0);
    }
    void TearDown() override
    {
        game.Free();
        CloseScripting();
        ports::SetScriptConsolePort(nullptr);
        SaveWindowItems::TearDown();
    }

    double Global(const char* name) const
    {
        lua_getglobal(ScriptState, name);
        const double value = lua_tonumber(ScriptState, -1);
        lua_pop(ScriptState, 1);
        return value;
    }
    static Npc* Trader(Location* location)
    {
        ObjectRegistry* registry = Registry(location);
        for (int i = 0; registry && i < registry->Object3DCount(); ++i)
            if (auto* npc = dynamic_cast<Npc*>(registry->Object3DAt(i))) return npc;
        return nullptr;
    }
    // Each item on the trader's shelves: its code name, quantity and first cell.
    static std::vector<std::string> Shelves(Npc& npc)
    {
        std::vector<std::string> out;
        auto* shop = dynamic_cast<NpcShopWindow*>(npc.ShopWindow());
        if (!shop) return out;
        for (Item* item : shop->StockItems()) {
            PlaceRect cells;
            const ItemIcon* icon = IconOfItem(item);
            const bool placed = icon && icon->place && icon->place->GetIconRect(*icon, &cells);
            out.push_back(item->CodeName() + " " + std::to_string(item->quantity) + " at " +
                          (placed ? std::to_string(cells.left) : std::string("nowhere")));
        }
        return out;
    }
};

} // namespace

TEST_F(SaveShop, ALoadGivesBackTheShelvesAsSavedAndOnlyPlayRestocksThem)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(NewHero(a), nullptr);
    auto* npc = dynamic_cast<Npc*>(CreateGameObject(*Registry(a), "data\\actors\\t.npc", nullptr, true, nullptr));
    ASSERT_NE(npc, nullptr);
    ASSERT_NE(npc->ShopWindow(), nullptr);
    // Three purses, the middle one sold (its icon, and the item it owns, gone from the shelf).
    ASSERT_EQ(npc->AddItemsToShop({"data\\items\\purse.item"}, 3, 3), 3);
    std::vector<Object*> stock = ports::Gui().ShopItems(npc->ShopWindow());
    ASSERT_EQ(stock.size(), 3u);
    dynamic_cast<Item*>(stock[0])->SetQuantity(7);
    dynamic_cast<Item*>(stock[2])->SetQuantity(9);
    ItemIcon* sold = IconOfItem(dynamic_cast<Item*>(stock[1]));
    ASSERT_TRUE(sold && sold->window && sold->window->RemoveControl(sold));
    delete sold;
    const std::vector<std::string> saved = Shelves(*npc);
    ASSERT_EQ(saved, (std::vector<std::string>{"purse 7 at 0", "purse 9 at 2"}));

    ASSERT_TRUE(gameflowtest::SaveNow(game, "save_0000.sav", "shop", false));
    const std::string file = testutil::ReadFile(roots.Base() / "save" / "save" / "user_0" / "save_0000.sav");
    EXPECT_NE(file.find("D_NPC"), std::string::npos);
    EXPECT_NE(file.find("(shop"), std::string::npos);
    // Loaded twice: in the running game, and once more over the game it made.
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(gameflowtest::LoadNow(game, std::string("save\\user_0\\save_0000.sav")));
        Npc* back = Trader(game.Active());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Shelves(*back), saved);
        EXPECT_EQ(Global("restocks"), 0) << "a load restocks nothing";
    }

    // Play: to the next location and back. Coming back restocks: the shelves emptied (the window
    // has no item rules), then the handler, with the trader's id.
    ASSERT_NE(game.GoToLocation(kB, nullptr, true), nullptr);
    Location* again = game.GoToLocation(kA, nullptr, true);
    ASSERT_NE(again, nullptr);
    Npc* trader = Trader(again);
    ASSERT_NE(trader, nullptr);
    EXPECT_EQ(Shelves(*trader), std::vector<std::string>{});
    EXPECT_EQ(Global("restocks"), 1);
    EXPECT_EQ(Global("trader"), trader->scriptId);
}
