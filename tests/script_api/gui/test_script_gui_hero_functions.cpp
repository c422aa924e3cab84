// The hero-window and repair-mode script functions: nothing without a hero, the repair-mode flag
// set only by a number, and wrong arguments refused with the function's own name.
#include "ScriptGuiTestUtil.h"
#include "gui/GuiManager.h"

namespace scriptguitest {
namespace {

class ScriptGuiHeroTest : public ScriptGuiFixture {
protected:
    void SetUp() override
    {
        ScriptGuiFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterGuiHeroScriptFunctions(L);
        guiManager.SetCursorMode(16, false, false);
    }
    void TearDown() override
    {
        guiManager.SetCursorMode(16, false, false);
        ScriptGuiFixture::TearDown();
    }
};

TEST_F(ScriptGuiHeroTest, RepairModeIsSetByANumberOnly)
{
    struct Row {
        const char* call;
        const char* results;
        bool flag;
    };
    const Row rows[] = {
        {"RepairMode()", "none", false}, {"RepairMode(1)", "1", true},   {"RepairMode()", "1", true},
        {"RepairMode('0')", "1", true},  {"RepairMode(nil)", "1", true}, {"RepairMode(0)", "none", false},
        {"RepairMode(2.5)", "1", true},  {"RepairMode({})", "1", true},  {"RepairMode(0, 1)", "none", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Results(r.call), r.results) << r.call;
        EXPECT_EQ(guiManager.CursorMode(), r.flag ? 1u : 0u) << r.call;
    }
}

TEST_F(ScriptGuiHeroTest, HeroWindowsNeedAHeroAndAName)
{
    const std::size_t open = guiManager.OpenWindows().size();
    // No location is active: there is no hero, so there is no window to tell about.
    for (const char* call :
         {"HeroGUIVis('inv')", "HeroGUIVis('char', 1)", "HeroGUIChangeVis('hiTech')", "HeroGUIVis('nothing', 0)"})
        EXPECT_EQ(Results(call), "none") << call;
    ExpectArgErrors({
        {"HeroGUIVis()", "HeroGUIVis", 1},
        {"HeroGUIVis({}, 1)", "HeroGUIVis", 1},
        {"HeroGUIChangeVis()", "HeroGUIChangeVis", 1},
        {"HeroGUIChangeVis(nil)", "HeroGUIChangeVis", 1},
    });
    EXPECT_EQ(guiManager.OpenWindows().size(), open);
}

} // namespace
} // namespace scriptguitest
