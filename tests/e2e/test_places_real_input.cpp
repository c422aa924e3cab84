// End to end: the hero's inventory in the real game under a virtual X server, driven by real mouse
// clicks (xdotool). The hero comes from the location's object list with an inventory window read
// from its definition: a backpack holding a sword (its icon made from the sword's icon definition)
// and a weapon hand. A click on the sword's icon (its centre computed from the backpack's cells)
// picks it up, a click on the hand equips it and the hero's life maximum grows by the sword's
// endurance bonus; picked up again and dropped on the ground, the sword joins the location's
// objects and leaves the hero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/gui/GuiGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace placesgame {

namespace fs = std::filesystem;
using namespace e2e;

constexpr const char* kModel = "data\\models\\fighter\\fighter.mdf";

// The inventory: a strip over the top 60 rows of the 320 x 240 screen. The backpack has 4 x 1
// cells of 20 pixels at screen x 20..99, y 21..40; the weapon hand one cell at x 200..219.
constexpr int kCell = 20, kBagLeft = 20, kBagBottom = 40, kHandLeft = 200;

int CellCentreX(int left, int column) { return left + column * kCell + kCell / 2; }
int CellCentreY(int bottom, int row) { return bottom - row * kCell - kCell / 2; }

GeneratedGuiImage Background()
{
    GeneratedGuiImage im;
    im.file = "data\\gui\\inv_bg";
    im.colour = 0x203040;
    im.x = 0, im.y = 60, im.w = 320, im.h = 60;
    im.screenW = 320, im.screenH = 240;
    return im;
}

GeneratedGuiControl Place(const std::string& name, int x, int y, int columns, std::vector<std::string> keys)
{
    GeneratedGuiControl c;
    c.kind = "PLACE";
    c.name = name;
    c.x = static_cast<float>(x), c.y = static_cast<float>(y);
    c.w = static_cast<float>(columns * kCell), c.h = static_cast<float>(kCell);
    c.keys = std::move(keys);
    c.keys.insert(c.keys.begin(), GuiCellsKey(columns, 1, {}));
    return c;
}

std::string InventoryDefinition()
{
    GeneratedGuiWindow w;
    w.name = "inv";
    w.screenSize = std::array<int, 2>{320, 240};
    w.x = 0, w.y = 180;
    w.size = std::array<int, 2>{320, 60};
    w.images.push_back(Background());
    w.controls = {
        Place("pMain", kBagLeft, kBagBottom, 4,
              {GuiAcceptKey({"ALL"}), "(inventory 1)", GuiItemKey("data\\weapons\\blade.weapon", 0)}),
        Place("pWeapon", kHandLeft, kBagBottom, 1, {GuiAcceptKey({"WEAPON_HIT", "WEAPON_THROW", "WEAPON_ENERGY"})})};
    std::string text = GenerateGuiWindowText(w);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

const std::string kScript =
    std::string(e2e::kInputScript) + R"LUA(function B(v) if v then return "yes" end return "no" end

TerrainLoad("data\\locations\\inv\\inv.trn")
TerrainEnableEditor(0)
hero = TraceActor()
GUIVisible("inv", 1)
function Holds() return go(hero, "isItem", "blade") end
function OnGround()
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if CodeName(all[i]) == "blade" then return 1 end
    end
    return nil
end
function Driver()
    WaitDrawn(5)
    local before = go(hero, "actHpMax")
    Rec("hero " .. B(hero) .. " holds " .. B(Holds()))
    Rec("picked " .. B(Input(1, function() return not Holds() end)))
    Rec("equipped " .. B(Input(2, function() return Holds() end)))
    WaitDrawn(5)
    Rec("life " .. (go(hero, "actHpMax") - before))
    Rec("picked again " .. B(Input(3, function() return not Holds() end)))
    Rec("on the ground " .. B(Input(4, function() return OnGround() end)))
    Rec("held after " .. B(Holds()))
    Finish()
end
CreateTask("Driver")
)LUA";

class PlacesRealInput : public GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(FlatLocation("inv"), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(FighterModel("fighter", 1.0f), dir.str(), kModel, &error)) << error;
        ASSERT_TRUE(WriteItemDefinition({"data\\weapons\\fist.weapon", FixedDamageWeaponRows("fist", 1.0f, 40.0f)},
                                        dir.str(), &error))
            << error;
        // The sword: endurance +10 gives the hero 4 x 10 more life while it is equipped.
        std::vector<DefinitionRow> sword = FixedDamageWeaponRows("blade", 25.0f, 40.0f);
        sword.push_back({"property", {"ENDURANCE", "10"}});
        sword.push_back({"guiObject", {"(DYNAMIC (size 20 20))"}});
        ASSERT_TRUE(WriteItemDefinition({"data\\weapons\\blade.weapon", sword}, dir.str(), &error)) << error;
        GeneratedGuiWindow images;
        images.name = "inv_images";
        images.screenSize = std::array<int, 2>{320, 240};
        images.images.push_back(Background());
        ASSERT_TRUE(WriteGeneratedGuiWindow(images, dir.str(), "data\\gui\\inv_images.gui", &error)) << error;

        ActorDefinition hero{"data\\actors\\hero.hero", kModel, FighterRows("data\\weapons\\fist.weapon", "", 100.0f)};
        for (DefinitionRow& row : HeroRows(20, 0)) hero.rows.push_back(row);
        hero.rows.push_back({"inventory", {InventoryDefinition()}});
        ASSERT_TRUE(WriteActorDefinition(hero, dir.str(), &error)) << error;
        testutil::WriteFile(dir / "data/locations/inv/inv.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n");
        testutil::WriteFile(dir / "test_main.lua", kScript);
    }

    InputPhase Click(int x, int y) const
    {
        return [this, x, y](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, x, y)); };
    }

    VirtualDisplay display;
};

} // namespace placesgame

using namespace placesgame;

TEST_F(PlacesRealInput, SwordDraggedFromTheBackpackToTheHandIsEquippedThenDroppedOnTheGround)
{
    const int bagX = CellCentreX(kBagLeft, 0), bagY = CellCentreY(kBagBottom, 0);
    const int handX = CellCentreX(kHandLeft, 0), handY = CellCentreY(kBagBottom, 0);
    const RunResult r =
        RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                         {Click(bagX, bagY), Click(handX, handY), Click(handX, handY), Click(160, 160)});
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    const std::string log = testutil::ReadFile(dir / "result.txt");
    EXPECT_EQ(log, "hero yes holds yes;picked yes;equipped yes;life 40;picked again yes;on the ground yes;"
                   "held after no;")
        << r.log;
}
