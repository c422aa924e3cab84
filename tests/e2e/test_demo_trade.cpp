// End to end: buying from the trader of the demo's meadow with real clicks in the real game under
// a virtual X server. The hero talks to the trader (his texts end in his menu), picks the menu's
// trade row, and a right click on the shop's shelf buys what lies there: the item comes into the
// hero's backpack.
#include <gtest/gtest.h>

#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace demotrade {

namespace fs = std::filesystem;

class DemoTrade : public e2e::RealInputGame {};

TEST_F(DemoTrade, TheTradersShopSellsTheHeroWhatLiesOnItsShelf)
{
    // The shelves are stocked at the start with the saber (two cells high) and med kits; the
    // first cell holds the first item put there, the saber.
    Script("test_main.lua", std::string(e2e::kInputScript) + demosteps::kNewGame + demosteps::kTraderScript + R"LUA(
function Driver()
    WaitDrawn(10)
    local hero = TraceActor()
    Rec("holds saber " .. A(go(hero, "isItem", "saber")))
    local k = DemoTalkToTrader(1)
    Rec("texts " .. demo.texts .. " menu " .. A(demo.menu))
    DemoBuyFromTrader(k, "saber")
    Rec("shop " .. A(demo.shop) .. " bought " .. A(demo.bought))
    Finish()
end
CreateTask("Driver")
)LUA");
    const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                                                   demosteps::Concat({demosteps::TalkToTraderInput(display, dir.path()),
                                                                      demosteps::BuyFromTraderInput(display, 0, 0)}));
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "holds saber nil;texts 3 menu 1;shop 1 bought 1;") << r.log;
}

} // namespace demotrade
