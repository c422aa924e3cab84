// The control base: script event hooks, hints, default controls, children without input, moves.
#include "GuiTestUtil.h"
#include "core/engine/GuiPort.h"
#include "core/text/Local.h"
#include "gui/GuiControl.h"
#include "gui/GuiSubsystem.h"

namespace guitest {
namespace {

// Builds one-window screens at scale 1, where reference units equal pixels. A control's y is its
// bottom edge and rows count downwards, so an object at 0, 100 of size 100 x 100 covers columns
// 0..99 and rows 1..100.
class GuiControlTest : public GuiFixture {
protected:
    GuiWindow* Window(const std::vector<GeneratedGuiControl>& controls, const std::string& name = "win")
    {
        GeneratedGuiWindow w = FullScreenWindow(name);
        w.controls = controls;
        return Add(w, "data\\gui\\" + name + ".gui");
    }
    static GeneratedGuiControl Object(const std::string& name, float x, float y, float w, float h,
                                      std::vector<std::string> keys = {})
    {
        GeneratedGuiControl c;
        c.name = name;
        c.x = x, c.y = y, c.w = w, c.h = h;
        c.keys = std::move(keys);
        return c;
    }
};

TEST_F(GuiControlTest, UndefinedEventFunctionIsForgottenAtItsFirstCall)
{
    GuiWindow* w = Window({Object("c", 0, 100, 100, 100, {"(onOver \"LaterOver\")", "(onChangeOver \"Broken\")"})});
    // Defined after the window is read but before the first hover, which is when the name is
    // looked up. LaterOver is left undefined until that call has failed.
    Lua("function Broken(n) error('broken handler') end");
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    MoveTo(50, 50);
    GuiControl* c = w->FindControl("c", 0);
    EXPECT_FALSE(c->onOver.HasFunction()) << "nil global: the name is dropped";
    EXPECT_TRUE(c->onChangeOver.HasFunction()) << "a script error keeps the hook";
    Lua("calls = 0 function LaterOver() calls = calls + 1 end");
    // The pointer stays inside the control, so another pass runs with the hook already dropped.
    MoveTo(51, 50);
    EXPECT_EQ(LuaString("calls"), "0") << "defined later, still not called";
    bool reported = false;
    for (const std::string& line : scripttest::Console().lines)
        reported |= line.find("broken handler") != std::string::npos;
    EXPECT_TRUE(reported) << "the script error went to the host's error output";
}

TEST_F(GuiControlTest, HintsAndDefaultControls)
{
    localStrings.Set("guiHint.named", "from the name");
    localStrings.Set("hint.key", "from the key");
    // A control without a hint key looks up "guiHint." plus its own name, a given key replaces
    // that lookup, and an unknown key leaves the hint empty. "zero" is read after "second" but
    // does not take the default from it, because its value is 0.
    GuiWindow* w = Window(
        {Object("named", 0, 10, 1, 1), Object("keyed", 0, 10, 1, 1, {"(hint \"hint.key\")"}),
         Object("missing", 0, 10, 1, 1, {"(hint \"no.such.key\")"}), Object("first", 0, 10, 1, 1, {"(default 1)"}),
         Object("second", 0, 10, 1, 1, {"(default 1)"}), Object("zero", 0, 10, 1, 1, {"(default 0)"})});
    EXPECT_EQ(w->FindControl("named", 0)->hint, "from the name");
    EXPECT_EQ(w->FindControl("keyed", 0)->hint, "from the key");
    EXPECT_EQ(w->FindControl("missing", 0)->hint, "");
    EXPECT_EQ(w->defaultControl, w->FindControl("second", 0)) << "the control read last";
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    EXPECT_EQ(w->focusControl, w->defaultControl) << "the default control takes the focus on opening";
}

TEST_F(GuiControlTest, InactiveControlsUpdateTheirChildrenWithoutInput)
{
    GeneratedGuiControl panel = Object("panel", 0, 100, 100, 100);
    // The child is written as raw text inside the panel's keys, which nests it under the panel
    // rather than beside it.
    panel.keys = {"(field OBJECT (name \"kid\") (pos 0 100) (size 100 100) (onChangeOver \"Kid\"))"};
    GuiWindow* w = Window({panel});
    Lua("kid = 0 function Kid() kid = kid + 1 end");
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    // The pointer will be inside the child as well, but an inactive parent passes no input down,
    // so the child does not notice it.
    w->FindControl("panel", 0)->active = false;
    MoveTo(50, 50);
    EXPECT_FALSE(w->FindControl("kid", 0)->over);
    w->FindControl("panel", 0)->active = true;
    // One pixel further is enough: MoveTo runs a whole frame, and the child sees the pointer now
    // that its parent is active.
    MoveTo(50, 51);
    EXPECT_TRUE(w->FindControl("kid", 0)->over);
    w->FindControl("panel", 0)->SetShowChildren(false);
    MoveTo(50, 52);
    EXPECT_TRUE(w->FindControl("kid", 0)->over) << "children not shown are not updated at all";
}

TEST_F(GuiControlTest, MovesKeepTheRectangleAndReferencePositionTogether)
{
    GeneratedGuiWindow win;
    win.name = "half";
    // The screen is 320 x 240, so 10, 30 in reference units becomes left 20 and bottom 60, and the
    // size 20 x 10 becomes 40 x 20 pixels.
    win.screenSize = std::array<int, 2>{160, 120}; // scale 2
    win.size = std::array<int, 2>{160, 120};
    win.controls = {Object("c", 10, 30, 20, 10)};
    GuiWindow* w = Add(win, "data\\gui\\half.gui");
    GuiControl* c = w->FindControl("c", 0);
    EXPECT_EQ(c->left, 20);
    EXPECT_EQ(c->bottom, 60);
    // MoveTo takes screen pixels for the left and bottom edges. Both ends are inclusive: right is
    // 100 + 40 - 1 = 139 and top is 100 - 20 + 1 = 81. The reference position follows as 100 / 2 =
    // 50.
    c->MoveTo(100, 100);
    EXPECT_EQ(c->left, 100);
    EXPECT_EQ(c->right, 139);
    EXPECT_EQ(c->bottom, 100);
    EXPECT_EQ(c->top, 81);
    EXPECT_FLOAT_EQ(c->x, 50);
    EXPECT_FLOAT_EQ(c->y, 50);
    c->scaleX = 0;
    c->MoveTo(0, 0);
    EXPECT_EQ(c->left, 100) << "a zero scale moves nothing";
}

TEST_F(GuiControlTest, TheEnginePortDrivesTheManager)
{
    GuiWindow* w = Window({Object("c", 0, 100, 100, 100, {"(onChangeOver \"Seen\")"})});
    Lua("seen = 0 function Seen() seen = seen + 1 end");
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    Lua("seen = 0"); // opening told the control once already
    ports::SetGuiPort(&GuiSubsystem());
    // Passing false takes the mouse snapshot without running the manager, so the call through the
    // port is the one pass that can raise the count.
    Frame({Event::MouseMove(50, 50, 0)}, false);
    ports::Gui().Update();
    EXPECT_EQ(LuaString("seen"), "1");
    EXPECT_FALSE(ports::Gui().MouseCarriesItem());
    // The port is global, so it must be put back before the test ends. Null selects the default
    // one.
    ports::SetGuiPort(nullptr);
    // The pointer leaves the control here, so a manager pass would have a change to report; the
    // count staying at 1 shows that none ran.
    Frame({Event::MouseMove(200, 200, 0)}, false);
    ports::Gui().Update(); // the default port: nothing happens
    EXPECT_EQ(LuaString("seen"), "1");
}

} // namespace
} // namespace guitest
