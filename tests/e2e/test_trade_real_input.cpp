// End to end: a trade with a shop keeper in the real game under a virtual X server, driven by real
// mouse clicks (xdotool). The hero comes from the location's object list with an inventory window
// read from its definition: a backpack holding a stone and a battery pouch of 100 batteries whose
// label shows the hero's money. The keeper is a character with a shop window read from its own
// definition, whose stock rule asks for one med kit; the random item definitions price it at 40.
//
// A click on the keeper sends the hero to it and opens its talk menu; a click on the menu's trade
// row opens the shop beside the inventory. A right click on the med kit buys it: it goes into the
// backpack's free cell and the hero pays its price. Picked from the backpack again and dropped on
// the shelf, it is sold back: it leaves the hero, who is paid a quarter of its price.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/actors/RandomItemGenerator.h"
#include "tools/gui/GuiGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace tradegame {

namespace fs = std::filesystem;
using namespace e2e;

// The inventory is a strip over the top 60 rows of the 320 x 240 screen, the shop a strip over the
// bottom 60; each has a row of 20-pixel cells whose lower edge lies 40 rows below the strip's top:
// the backpack and the shelf at x 20..99, the battery pouch at x 200..219.
constexpr int kCell = 20, kPlaceLeft = 20, kPlaceBottom = 40, kPouchLeft = 200;
constexpr int kInventoryTop = 0, kShopTop = 180;
// The talk menu: a window of 100 x 60 at x 110..209, rows 90..149, its list filling it.
constexpr int kMenuLeft = 110, kMenuTop = 90;

int CellCentreX(int column) { return kPlaceLeft + column * kCell + kCell / 2; }
int CellCentreY(int stripTop) { return stripTop + kPlaceBottom - kCell / 2; }

GeneratedGuiControl Row(const std::string& kind, const std::string& name, int left, int columns,
                        std::vector<std::string> keys)
{
    keys.insert(keys.begin(), GuiCellsKey(columns, 1, {}));
    return ControlAt(kind, name, left, kPlaceBottom, columns * kCell, kCell, std::move(keys));
}

// A strip window of 320 x 60 whose lower edge lies at y (upwards), with a background.
GeneratedGuiWindow Strip(const std::string& name, int y, std::uint32_t colour)
{
    GeneratedGuiWindow w;
    w.name = name;
    w.screenSize = std::array<int, 2>{320, 240};
    w.x = 0, w.y = y;
    w.size = std::array<int, 2>{320, 60};
    GeneratedGuiImage bg;
    bg.file = "data\\gui\\" + name + "_bg";
    bg.colour = colour;
    bg.x = 0, bg.y = 60, bg.w = 320, bg.h = 60;
    bg.screenW = 320, bg.screenH = 240;
    w.images.push_back(bg);
    return w;
}

// A window's text as a definition keyword's value (an actor file holds it inline).
std::string Inline(const GeneratedGuiWindow& w)
{
    std::string text = GenerateGuiWindowText(w);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::string InventoryDefinition()
{
    GeneratedGuiWindow w = Strip("inv", 180, 0x203040);
    // The label comes first: the pouch finds it by name when it is read.
    w.controls = {ControlAt("LABEL", "count", 240, kPlaceBottom, 40, 20),
                  Row("PLACE", "pMain", kPlaceLeft, 4,
                      {GuiAcceptKey({"ALL"}), "(inventory 1)", GuiItemKey("data\\items\\stone.item", 0)}),
                  Row("MULTIPLACE", "pBat", kPouchLeft, 1,
                      {GuiAcceptKey({"BATTERY"}), "(label count)", "(inventory 1)",
                       GuiItemKey("data\\items\\battery.item", 100)})};
    return Inline(w);
}

std::string ShopDefinition()
{
    GeneratedGuiWindow w = Strip("shop", 0, 0x402030);
    w.keys = {GuiShopItemsKey(1, 1, "MEDKIT")};
    w.controls = {Row("PLACE", "pShelf", kPlaceLeft, 4, {GuiAcceptKey({"ALL"})})};
    return Inline(w);
}

// The talk menu "actor_list": a caption and the list of commands, one row of 20 rows each.
GeneratedGuiWindow ActorListWindow()
{
    GeneratedGuiWindow w;
    w.name = "actor_list";
    w.screenSize = std::array<int, 2>{320, 240};
    w.x = kMenuLeft, w.y = 240 - kMenuTop - 60;
    w.size = std::array<int, 2>{100, 60};
    GeneratedGuiControl list = ControlAt("ACTOR_LIST", "list", 0, 60, 100, 60);
    GeneratedGuiControl row = ControlAt("", "", 0, 20, 100, 20);
    row.partKey = "memoTmp";
    list.parts = {row};
    w.controls = {list};
    return w;
}

const std::string kScript =
    std::string(e2e::kInputScript) + R"LUA(function B(v) if v then return "yes" end return "no" end

LoadRandomItemDefs("data\\config\\ri.txt")
AddGUI("data\\gui\\actor_list.gui")
TerrainLoad("data\\locations\\tr\\tr.trn")
TerrainEnableEditor(0)
hero = TraceActor()
function Money() return GUIObjText("inv", "count") end
function Holds(name) return go(hero, "isItem", name) end
function Driver()
    WaitDrawn(5)
    Rec("holds medkit " .. B(Holds("medkit")) .. " stone " .. B(Holds("stone")))
    -- The hero walks to the keeper, who opens its talk menu.
    Aim("keeper")
    Rec("menu " .. A(Input(1, function() return GUIVisible("actor_list") == 1 end, 600)))
    Rec("shop " .. A(Input(2, function() return GUIVisible("shop") == 1 end)))
    WaitDrawn(3)
    Rec("menu " .. A(GUIVisible("actor_list")) .. " inventory " .. A(GUIVisible("inv")) .. " money " .. A(Money()))
    Rec("bought " .. A(Input(3, function() return Holds("medkit") end)))
    WaitDrawn(3)
    Rec("money " .. A(Money()) .. " stone " .. B(Holds("stone")))
    Rec("picked " .. A(Input(4, function() return not Holds("medkit") end)))
    WaitDrawn(3)
    Rec("money " .. A(Money()))
    local before = Money()
    Rec("sold " .. A(Input(5, function() return Money() ~= before end)))
    WaitDrawn(3)
    Rec("money " .. A(Money()) .. " medkit " .. B(Holds("medkit")) .. " stone " .. B(Holds("stone")))
    Finish()
end
CreateTask("Driver")
)LUA";

// The random item definitions: one med kit at every level, at a fixed price.
RandomItemTree MedKitTree()
{
    RandomItemTree tree;
    tree.path = "data\\config\\ri.txt";
    tree.rows = {{"mainDispRange", {"0.1"}}, {"mainDispRangeLimMin", {"0"}}, {"mainDispRangeLimMax", {"1"}}};
    RandomItemNode kit{"child", "MEDKIT", {}, {}};
    kit.rows = {
        {"probability", {"1"}}, {"occur", {"0", "1"}}, {"price", {"40", "40"}}, {"file", {"data\\items\\medkit.item"}}};
    tree.nodes = {kit};
    return tree;
}

class TradeRealInput : public RealInputGame {
protected:
    void SetUp() override
    {
        RealInputGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(FlatLocation("tr"), dir.str(), &error)) << error;
        // Only generated (or identified) items have a price: the stone has none.
        const struct {
            const char* file;
            const char* code;
            const char* type;
        } items[] = {{"data\\items\\battery.item", "battery", "BATTERY"},
                     {"data\\items\\medkit.item", "medkit", "MEDKIT"},
                     {"data\\items\\stone.item", "stone", "MEDKIT"}};
        for (const auto& item : items)
            ASSERT_TRUE(WriteItemDefinition(
                {item.file,
                 {{"codeName", {item.code}}, {"itemType", {item.type}}, {"guiObject", {"(DYNAMIC (size 20 20))"}}}},
                dir.str(), &error))
                << error;
        ASSERT_TRUE(WriteRandomItemTree(MedKitTree(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedGuiWindow(ActorListWindow(), dir.str(), "data\\gui\\actor_list.gui", &error))
            << error;

        ASSERT_TRUE(
            WriteFighterHero(dir.str(), "data\\actors\\hero.hero", {{"inventory", {InventoryDefinition()}}}, &error))
            << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\keeper.npc", kFighterModel, {{"shop", {ShopDefinition()}}}},
                                         dir.str(), &error))
            << error;
        testutil::WriteFile(dir / "data/locations/tr/tr.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n"
                            "(obj \"data\\actors\\keeper.npc\" (id 8)\n (pos 50.000 0.000 30.000)\n)\n");
        testutil::WriteFile(dir / "test_main.lua", kScript);
    }
};

} // namespace tradegame

using namespace tradegame;

TEST_F(TradeRealInput, TheKeepersMenuOpensTheShopWhereAMedKitIsBoughtAndSoldBack)
{
    // The med kit comes to the shelf's first cell and, bought, to the backpack's first free one.
    const int menuX = kMenuLeft + 50, tradeRowY = kMenuTop + 10;
    const RunResult r = RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                                         {AimedClick(display, dir.path()), ClickAt(display, menuX, tradeRowY),
                                          ClickAt(display, CellCentreX(0), CellCentreY(kShopTop), true),
                                          ClickAt(display, CellCentreX(1), CellCentreY(kInventoryTop)),
                                          ClickAt(display, CellCentreX(3), CellCentreY(kShopTop))});
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "holds medkit no stone yes;menu 1;shop 1;menu nil inventory 1 money 100;bought 1;money 60 stone yes;"
              "picked 1;money 60;sold 1;money 70 medkit no stone yes;")
        << r.log;
}
