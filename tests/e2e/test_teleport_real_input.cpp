// End to end: a departure through a teleport without a fixed destination, in the real game under a
// virtual X server. The hero stands in one location; a teleport made there by the script starts
// for the hero and opens its destination window, which lists the other available location. The
// test finds that location's button on a screenshot (its text has the location buttons' colour)
// and clicks it with a real click: the teleport departs (its onIn hook runs), the departure ends,
// and the game travels: the other location becomes the active one with the hero in it, standing
// at that location's own teleport.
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
namespace teleportgame {

namespace fs = std::filesystem;
using namespace e2e;

// The text colour of a location's button in the destination window.
constexpr std::uint32_t kLocationText = 0xccddff;

const std::string kScript = std::string(e2e::kInputScript) + R"LUA(
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
AddGUI("data\\gui\\sizeable.GuiSizeable", nil, 1)
TerrainLoad("data\\locations\\ta\\ta.trn")
TerrainEnableEditor(0)
hero = TraceActor()
AddTrnAvailable("tb", "data\\locations\\tb\\tb.trn")
function GateIn(model, actor) departed = actor end
function Driver()
    WaitDrawn(5)
    Rec("gate " .. A(CreateDevObj("teleport", "data\\locations\\ta\\dev_marker.mdl", 12, "data\\dev\\gate.def")))
    Rec("start " .. A(TeleportStart("tel_gate_1", nil, hero)))
    WaitDrawn(3)
    Rec("window " .. A(GUIVisible("teleport")) .. " in " .. A(TrnName()))
    ScreenShot("choice")
    WaitDrawn(3)
    Rec("chosen " .. A(Input(1, function() return departed end)))
    Rec("departed " .. A(departed == hero) .. " window " .. A(GUIVisible("teleport")))
    -- The departure's show is over: the game travels in its next update.
    TeleportDo("tel_gate_1")
    WaitFor(function() return TrnName() == "tb" end, 100)
    WaitDrawn(3)
    local here = 0
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do if all[i] == hero then here = 1 end end
    local p = go(hero, "pos")
    Rec("in " .. A(TrnName()) .. " hero here " .. here .. " at its teleport " ..
        A(abs(p.x - 100) < 1 and abs(p.z - 100) < 1))
    Finish()
end
CreateTask("Driver")
)LUA";

class TeleportRealInput : public RealInputGame {
protected:
    void SetUp() override
    {
        RealInputGame::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        // The first location's own teleport only brings the marker model along; the second's is
        // where travellers by teleport arrive.
        LocationDescription from = FlatLocation("ta");
        from.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
        LocationDescription to = FlatLocation("tb");
        to.teleports.emplace_back(100.0f, 0.0f, 100.0f);
        for (const LocationDescription& d : {from, to})
            ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), &error)) << error;
        ASSERT_TRUE(WriteFighterHero(dir.str(), "data\\actors\\hero.hero", {}, &error)) << error;
        testutil::WriteFile(dir / "data/locations/ta/ta.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n");
        testutil::WriteFile(dir / "data/dev/gate.def", "(onIn \"GateIn\")\n");
        // The template of the item dialogs, the destination windows among them.
        GeneratedGuiWindow sizeable;
        sizeable.name = "sizeable";
        sizeable.screenSize = std::array<int, 2>{320, 240};
        ASSERT_TRUE(WriteGeneratedGuiWindow(sizeable, dir.str(), "data\\gui\\sizeable.GuiSizeable", &error)) << error;
        testutil::WriteFile(dir / "test_main.lua", kScript);
    }

    // A click on the middle of the pixels of the location buttons' text colour on the screenshot
    // the script took with the destination window open.
    InputPhase ClickLocationButton() const
    {
        return [this](const std::string& window) {
            Picture shot;
            ASSERT_TRUE(DecodeTga(testutil::ReadFile(dir / "choice.tga"), &shot)) << "no screenshot";
            long sumX = 0, sumY = 0, count = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    if (NearColour(shot.At(x, y), kLocationText, 12)) sumX += x, sumY += y, ++count;
            ASSERT_GT(count, 0) << "no location button on the screen";
            EXPECT_TRUE(display.LeftClick(window, static_cast<int>(sumX / count), static_cast<int>(sumY / count)));
        };
    }
};

} // namespace teleportgame

using namespace teleportgame;

TEST_F(TeleportRealInput, ChoosingALocationInTheDestinationWindowTakesTheHeroThere)
{
    const RunResult r = RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, {ClickLocationButton()});
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "gate 1;start 1;window 1 in ta;chosen 1;departed 1 window nil;in tb hero here 1 at its teleport 1;")
        << r.log;
}
