// End to end: the hero's characteristics window in the real game under a virtual X server, driven
// by a real key and a real click (xdotool). The hero comes from the location's object list with a
// characteristics window read from its definition and one free point; the HUD's button opens the
// window on the "c" key, and a click on the strength add-point button spends the point.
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
namespace herowindowsgame {

namespace fs = std::filesystem;
using namespace e2e;

// SetUp writes a small game directory: a flat location, a fighter model, a weapon, a HUD window
// and a hero whose definition embeds the characteristics window. The Lua script and the test body
// then run in step: the script waits for a state change, a matching input phase sends the key or
// click through the virtual display, and the script records what it sees. The body compares that
// record as one string, so window geometry, labels, input phases and expected text have to change
// together.
constexpr const char* kModel = "data\\models\\fighter\\fighter.mdf";

// The add-point button: 20 x 20 pixels at screen x 20..39, y 20..39 of the 320 x 240 screen.
constexpr int kButtonX = 30, kButtonY = 30;

// The part key joins key and kind, so "labFreePoints" and "LABEL" give "labFreePoints LABEL"; the
// name is what the script passes to GUIObjText.
GeneratedGuiControl HeroPart(const std::string& key, const std::string& kind, const std::string& name, int x, int y,
                             int w, int h)
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = static_cast<float>(x), c.y = static_cast<float>(y), c.w = static_cast<float>(w), c.h = static_cast<float>(h);
    c.partKey = key + " " + kind;
    return c;
}

std::string CharacteristicsDefinition()
{
    GeneratedGuiWindow w;
    w.name = "char";
    w.screenSize = std::array<int, 2>{320, 240};
    // Window y counts up from the bottom of the screen: 240 - 140 - 100 = 0, so this window covers
    // the top 100 rows.
    w.x = 0, w.y = 140;
    w.size = std::array<int, 2>{320, 100};
    GeneratedGuiImage bg;
    bg.file = "data\\gui\\char_bg";
    bg.colour = 0x302010;
    bg.x = 0, bg.y = 100, bg.w = 320, bg.h = 100;
    bg.screenW = 320, bg.screenH = 240;
    w.images.push_back(bg);
    // A control's y is its bottom edge, counted down from the window's top: 40 - 20 = 20, which
    // gives the screen rows 20..39 that kButtonY aims at.
    GeneratedGuiControl add = HeroPart("addPointBut STRENGTH", "BUTTON", "addStr", 20, 40, 20, 20);
    for (const auto& [name, colour] : {std::pair{"off", 0x404040u}, std::pair{"on", 0x40C040u}}) {
        GeneratedGuiImage im;
        im.name = name;
        im.file = std::string("data\\gui\\ap_") + name;
        im.colour = colour;
        im.x = 0, im.y = 20, im.w = 20, im.h = 20;
        im.screenW = 320, im.screenH = 240;
        add.images.push_back(im);
    }
    // The list copies add, so its two images have to be attached before this line.
    w.controls = {HeroPart("labPoints STRENGTH BASE", "LABEL", "strB", 60, 40, 40, 20),
                  HeroPart("labFreePoints", "LABEL", "free", 60, 80, 40, 20), add};
    // The text becomes a single value inside a row of the hero's definition, so its trailing
    // newlines are dropped.
    std::string text = GenerateGuiWindowText(w);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The Input numbers 1 and 2 follow the order of the phases the test passes. Lua counts 0 as true,
// so "not FreePoints()" holds only once FreePoints returns nil.
const std::string kHeroWindowsScript =
    std::string(e2e::kInputScript) + R"LUA(function ToggleChar() HeroGUIChangeVis("char") end

TerrainLoad("data\\locations\\ch\\ch.trn")
TerrainEnableEditor(0)
hero = TraceActor()
AddGUI("data\\gui\\hud.gui")
GUIVisible("hud", 1)
function Driver()
    WaitDrawn(5)
    Rec("open " .. A(HeroGUIVis("char")) .. " points " .. A(FreePoints()))
    Rec("opened " .. A(Input(1, function() return HeroGUIVis("char") end)))
    WaitDrawn(3)
    Rec("strength " .. A(GUIObjText("char", "strB")) .. " free " .. A(GUIObjText("char", "free")))
    Rec("spent " .. A(Input(2, function() return not FreePoints() end)))
    WaitDrawn(3)
    Rec("strength " .. A(GUIObjText("char", "strB")) .. " free " .. A(GUIObjText("char", "free")))
    Finish()
end
CreateTask("Driver")
)LUA";

class HeroWindowsRealInput : public GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string why;
        // Without a virtual display the test is skipped with the reason, not failed, and nothing
        // below is written.
        if (!display.Start(&why)) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(FlatLocation("ch"), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(FighterModel("fighter", 1.0f), dir.str(), kModel, &error)) << error;
        ASSERT_TRUE(WriteItemDefinition({"data\\weapons\\fist.weapon", FixedDamageWeaponRows("fist", 1.0f, 40.0f)},
                                        dir.str(), &error))
            << error;
        // The HUD: a small window whose button opens the characteristics window on "c".
        GeneratedGuiWindow hud;
        hud.name = "hud";
        hud.screenSize = std::array<int, 2>{320, 240};
        // With y 0 the HUD sits in the bottom right corner, at screen x 280..319, y 220..239.
        hud.x = 280, hud.y = 0;
        hud.size = std::array<int, 2>{40, 20};
        GeneratedGuiControl key;
        key.kind = "BUTTON";
        key.name = "charKey";
        key.x = 0, key.y = 20, key.w = 40, key.h = 20;
        key.keys = {"(shortcutKey \"c\")", "(onShortcutKey \"ToggleChar\")"};
        hud.controls.push_back(key);
        ASSERT_TRUE(WriteGeneratedGuiWindow(hud, dir.str(), "data\\gui\\hud.gui", &error)) << error;

        ActorDefinition hero{"data\\actors\\hero.hero", kModel, FighterRows("data\\weapons\\fist.weapon", "", 100.0f)};
        for (DefinitionRow& row : HeroRows(20, 1)) hero.rows.push_back(row);
        hero.rows.push_back({"characteristics", {CharacteristicsDefinition()}});
        ASSERT_TRUE(WriteActorDefinition(hero, dir.str(), &error)) << error;
        // The object path has to match the one in the hero's ActorDefinition above.
        testutil::WriteFile(dir / "data/locations/ch/ch.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n");
        testutil::WriteFile(dir / "test_main.lua", kHeroWindowsScript);
    }

    InputPhase Key(const std::string& key) const
    {
        return [this, key](const std::string& window) {
            // The --sync flag waits for the focus to arrive, since a key sent without a window
            // goes to whichever window has it. The pointer lands at 300,230, over the HUD and
            // clear of the add-point button.
            EXPECT_TRUE(display.XdoTool(
                {"windowfocus", "--sync", window, "mousemove", "--window", window, "300", "230", "key", key}));
        };
    }
    InputPhase Click(int x, int y) const
    {
        return [this, x, y](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, x, y)); };
    }

    VirtualDisplay display;
};

TEST_F(HeroWindowsRealInput, CharacteristicsKeyOpensTheWindowAndAClickSpendsTheFreePoint)
{
    const RunResult r =
        RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, {Key("c"), Click(kButtonX, kButtonY)});
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    const std::string log = testutil::ReadFile(dir / "result.txt");
    // The window starts closed (nil) with one point free; the click moves strength from 15 to 16
    // and the free label from 1 to 0. A missing or reordered record also fails the comparison.
    EXPECT_EQ(log, "open nil points 1;opened 1;strength 15 free 1;spent 1;strength 16 free 0;") << r.log;
}

} // namespace herowindowsgame
