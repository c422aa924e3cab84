// The GUI manager: the open list and modal chain, docking margins, the per-frame input pass with
// its mouse edges, drawing, and windows deleted from inside their own events.
#include "GuiTestUtil.h"
#include "graphics/Background.h"
#include "gui/GuiControl.h"
#include "gui/GuiGamePort.h"
#include "gui/GuiLabel.h"
#include "gui/GuiWindow.h"

namespace guitest {
namespace {

// Drives the shared guiManager with made-up mouse and key frames and checks what each frame did.
// Results come back in three ways: a Lua string that the script handlers of buttons and windows
// append to, the public state of the manager and its windows, and pixels of a drawn frame. A
// typical test builds windows with ButtonWindow, opens them with ShowWindow, empties the log, runs
// frames and compares the next log as a whole, so the order of the calls is checked as well as
// their number. The manager, the background and the device outlive a single test, so tests that
// switch a flag, a port or the screen size put it back.
class GuiManagerTest : public GuiFixture {
protected:
    // A window of w x h reference units at (x, y) on a 320 x 240 reference screen, one button
    // filling it whose events record into the script table log.
    GuiWindow* ButtonWindow(const std::string& name, int x, int y, int w, int h, const std::string& margin = "",
                            std::vector<std::string> windowKeys = {})
    {
        GeneratedGuiWindow win;
        win.name = name;
        win.screenSize = std::array<int, 2>{320, 240};
        win.x = x, win.y = y;
        win.size = std::array<int, 2>{w, h};
        win.margin = margin;
        win.keys = windowKeys;
        // Added after the caller's keys, so a window built here reports its opening and closing
        // whatever other keys a test passes.
        win.keys.push_back("(onChangeVis \"OnVis\")");
        GeneratedGuiControl b;
        b.kind = "BUTTON";
        b.name = name + "_b";
        // A control's y is its bottom edge counted down from the window's top, while a window's y
        // counts up from the bottom of the screen. With y equal to h the button ends on the
        // window's lower edge. A 100 x 100 window at (0, 0) thus covers the lower left of the 240
        // rows, from about row 140 down, which is why the tests point at (50, 190) to hit it.
        b.x = 0, b.y = static_cast<float>(h), b.w = static_cast<float>(w), b.h = static_cast<float>(h);
        b.keys = {"(onClick \"OnClick\")", "(onDown \"OnDown\")", "(onUp \"OnUp\")", "(onChangeOver \"OnChange\")",
                  "(onOver \"OnOver\")"};
        win.controls = {b};
        return Add(win, "data\\gui\\" + name + ".gui");
    }

    void SetUp() override
    {
        // The base fixture goes first: the Lua call below needs the script state to be ready.
        GuiFixture::SetUp();
        // Handlers turn their arguments into text through A, because joining a nil to a string is
        // an error in Lua. A flag that is off arrives as nil, so the expected logs say "nil" where
        // one might look for 0 or false.
        Lua(R"(
            log = ""
            function Rec(s) log = log .. s .. ";" end
            function A(v) if v == nil then return "nil" end return tostring(v) end
            function OnClick(n, o, p) Rec("click " .. n .. " " .. A(o) .. " " .. A(p)) end
            function OnDown(n, o, p) Rec("down " .. n .. " " .. A(o) .. " " .. A(p)) end
            function OnUp(n, o, p) Rec("up " .. n .. " " .. A(o) .. " " .. A(p)) end
            function OnChange(n, o) Rec("change " .. n .. " " .. A(o)) end
            function OnOver(n, o) Rec("over " .. n) end
            function OnVis(n, v, r) Rec("vis " .. n .. " " .. A(v) .. " " .. A(r)) end
        )");
    }

    std::string Log()
    {
        // Reading also empties the log, so each call returns what was recorded since the last one.
        // Tests call it and drop the result to get rid of the records made while windows were
        // opened or the mouse was put in place.
        const std::string out = LuaString("log");
        Lua("log = ''");
        return out;
    }

    // Esc pressed in one frame and let go in the next.
    void PressEsc()
    {
        Frame({Event::KeyDown(platform::kScanEscape)});
        Frame({Event::KeyUp(platform::kScanEscape)});
    }
};

TEST_F(GuiManagerTest, HoverCallsChangeOnceAndOverEveryFrame)
{
    GuiWindow* w = ButtonWindow("hov", 0, 0, 100, 100);
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    Log();
    // Three frames over the button: the first gives a change and an over, the other two an over
    // each. A change handler that ran on every frame would show up as extra entries in the exact
    // comparison.
    for (int i = 0; i < 3; ++i) MoveTo(50, 190);
    EXPECT_EQ(Log(), "change hov_b 1;over hov_b;over hov_b;over hov_b;");
    MoveTo(200, 50);
    // Leaving gives one change with the flag off and no over, as the mouse is no longer on the
    // button in that frame.
    EXPECT_EQ(Log(), "change hov_b nil;");
}

TEST_F(GuiManagerTest, ClickRunsDownUpAndClickWithTheirArguments)
{
    GuiWindow* w = ButtonWindow("clk", 0, 0, 100, 100);
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    MoveTo(50, 190);
    Log();
    Frame({Down(50, 190)});
    // The hover call comes before the press in the same frame. Both arguments of the press are 1:
    // the mouse is over the button and the button is down.
    EXPECT_EQ(Log(), "over clk_b;down clk_b 1 1;");
    Frame({Up(50, 190)});
    // In the frame of the release the second argument is already nil, and the click follows the up
    // call. Scripts can count on up having run before click.
    EXPECT_EQ(Log(), "over clk_b;up clk_b 1 nil;click clk_b 1 nil;");

    // Released outside: down and up, no click.
    Frame({Down(50, 190)});
    // The move carries the left button as still held; without that mask it would not describe a
    // drag. The change call caused by leaving the button is dropped with the log below.
    Frame({Event::MouseMove(200, 50, platform::kMouseLeft)});
    Log();
    Frame({Up(200, 50)});
    // The release still reaches the button that took the press, though the mouse is elsewhere. Its
    // over argument is nil, and no click follows.
    EXPECT_EQ(Log(), "up clk_b nil nil;");
}

TEST_F(GuiManagerTest, PressAndReleaseInOneFrameGiveTwoEdges)
{
    ButtonWindow("edge", 0, 0, 100, 100);
    // Both events arrive before the manager looks at the mouse. The release is kept for the next
    // frame, which has no events of its own, so that a quick click is not lost: down, then up,
    // then nothing.
    Frame({Down(50, 190), Up(50, 190)});
    // Compared for equality, not tested as a bit: the up edge must not be set in the same frame as
    // the down edge.
    EXPECT_EQ(guiManager.MouseEdges(), kEdgeLeftDown);
    Frame({});
    EXPECT_EQ(guiManager.MouseEdges(), kEdgeLeftUp);
    Frame({});
    EXPECT_EQ(guiManager.MouseEdges(), 0);
}

// A window closed for a press (a bar that closes on any click) is not shown again while that
// press lasts, up to the frame that sees it released, where a button's click runs: the other
// button's press and release do not end it. A window closed with no press begun in the frame is
// not held closed.
TEST_F(GuiManagerTest, WindowClosedForAPressStaysClosedUntilThePressEnds)
{
    GuiWindow* w = ButtonWindow("bar", 0, 0, 100, 100);
    for (const std::uint32_t button : {platform::kMouseLeft, platform::kMouseRight}) {
        const std::uint32_t other = button == platform::kMouseLeft ? platform::kMouseRight : platform::kMouseLeft;
        ASSERT_TRUE(guiManager.ShowWindow(w, true));
        // The press lies outside the window, at the right of the screen, so the window's own
        // button takes no part in it.
        Frame({Down(300, 20, button)});
        ASSERT_TRUE(guiManager.CloseForPress(w));
        EXPECT_FALSE(w->visible);
        // A refusal is reported by the return value; the window stays hidden and nothing is queued
        // to open it later.
        EXPECT_FALSE(guiManager.ShowWindow(w, true)) << button << " in the frame of the press";
        // The last argument is the set of buttons held after the event. Here it is both of them,
        // and in the release below it is the first alone, so the press that closed the window is
        // seen to go on throughout.
        Frame({Event::MouseButton(EventType::MouseDown, 300, 20, other, button | other)});
        EXPECT_FALSE(guiManager.ShowWindow(w, true)) << button << " held, the other pressed";
        Frame({Event::MouseButton(EventType::MouseUp, 300, 20, other, button)});
        EXPECT_FALSE(guiManager.ShowWindow(w, true)) << button << " held, the other released";
        Frame({Up(300, 20, button)});
        EXPECT_FALSE(guiManager.ShowWindow(w, true)) << button << " in the frame of the release";
        EXPECT_FALSE(w->visible);
        // A frame without events is needed after the release, since the hold covers the release
        // frame itself.
        Frame({});
        EXPECT_TRUE(guiManager.ShowWindow(w, true)) << button << " after the release";
        // Closed in the plain way, so the second round, with the right button, starts from a
        // hidden window.
        ASSERT_TRUE(guiManager.ShowWindow(w, false));
    }
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    Frame({Down(300, 20)});
    // This empty frame uses up the down edge while the button is still held. CloseForPress then
    // closes the window and returns true, but starts no hold, so the next ShowWindow succeeds.
    Frame({});
    ASSERT_TRUE(guiManager.CloseForPress(w)) << "the press began a frame before";
    EXPECT_TRUE(guiManager.ShowWindow(w, true));
    EXPECT_FALSE(guiManager.CloseForPress(nullptr));
}

TEST_F(GuiManagerTest, TopWindowTakesTheMouseFirst)
{
    GuiWindow* low = ButtonWindow("low", 0, 0, 200, 200, "", {"(renderLevel 1)"});
    GuiWindow* high = ButtonWindow("high", 0, 0, 100, 100, "", {"(renderLevel 2)"});
    ASSERT_TRUE(guiManager.ShowWindow(high, true));
    ASSERT_TRUE(guiManager.ShowWindow(low, true));
    // The list runs from the bottom window to the top one. The higher renderLevel puts "high" last
    // although it was opened first, so the order of opening does not decide between different
    // levels.
    EXPECT_EQ(guiManager.OpenWindows(), (std::vector<GuiWindow*>{low, high}));
    Log();
    // This point lies in both windows, yet the lower one records nothing: the first window from
    // the top that is hit keeps the mouse to itself.
    MoveTo(50, 190);
    EXPECT_EQ(Log(), "change high_b 1;over high_b;");
    EXPECT_FALSE(guiManager.InputFree());
    MoveTo(150, 100);
    // Moving to a point that only the lower window covers takes effect in one frame. The button
    // left behind hears of it before the newly hovered one does.
    EXPECT_EQ(Log(), "change high_b nil;change low_b 1;over low_b;");
    MoveTo(300, 20);
    EXPECT_TRUE(guiManager.InputFree());
}

TEST_F(GuiManagerTest, ModalChainBlocksInputAndDrawingBelowItsHead)
{
    GuiWindow* first = ButtonWindow("m1", 0, 0, 320, 240);
    GuiWindow* second = ButtonWindow("m2", 0, 0, 100, 100);
    ASSERT_TRUE(guiManager.ShowWindow(first, true, true));
    // The modal window opened last becomes the head. The one before it stays open and gets its
    // turn again when the head closes.
    ASSERT_TRUE(guiManager.ShowWindow(second, true, true));
    EXPECT_EQ(guiManager.ModalHead(), second);
    EXPECT_TRUE(guiManager.ModalOpen());
    Log();
    MoveTo(200, 50); // over the first only: it gets nothing
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(guiManager.InputFree()) << "a modal window takes every click";
    ASSERT_TRUE(guiManager.ShowWindow(second, false));
    EXPECT_EQ(guiManager.ModalHead(), first);
    // The window that is head again must hold no link to the closed one.
    EXPECT_EQ(first->nextModal, nullptr);
    // The log was last emptied before the close, so the text compared below holds the closing
    // calls of m2 first and then the hover that m1 gets now that it is the head.
    MoveTo(201, 50);
    // Closing tells the closed window's controls (onChangeOver with their over flag), then onChangeVis.
    EXPECT_EQ(Log(), "change m2_b nil;vis m2 nil nil;change m1_b 1;over m1_b;");
    ASSERT_TRUE(guiManager.ShowWindow(first, false));
    EXPECT_FALSE(guiManager.ModalOpen());
    EXPECT_EQ(guiManager.ModalHead(), nullptr);
}

TEST_F(GuiManagerTest, OkButtonClosesItsModalWindowWithTheResult)
{
    GuiWindow* w = ButtonWindow("dlg", 0, 0, 100, 100);
    auto* b = dynamic_cast<GuiButton*>(w->FindControl("dlg_b", kGuiButton));
    ASSERT_NE(b, nullptr);
    // Set on the button directly, as ButtonWindow writes no key for it. It ties the button's click
    // to closing the window with a result.
    b->kindModal = GuiButton::kModalCancel;
    ASSERT_TRUE(guiManager.ShowWindow(w, true, true));
    MoveTo(50, 190);
    Frame({Down(50, 190)});
    Log();
    Frame({Up(50, 190)});
    // One release frame from start to end: hover, up and click run first, then the window closes.
    // The change call has flag 1 because the mouse is still over the button, and the window's
    // handler gets "cancel" as its third argument. The click handler therefore runs before the
    // close.
    EXPECT_EQ(Log(), "over dlg_b;up dlg_b 1 nil;click dlg_b 1 nil;change dlg_b 1;vis dlg nil cancel;");
    EXPECT_FALSE(w->visible);
    EXPECT_TRUE(guiManager.OpenWindows().empty());
}

TEST_F(GuiManagerTest, EscGoesToTheTopmostWindowThatAnswersIt)
{
    // A bar and a menu whose buttons answer Esc, and two windows that Esc closes, all apart on the
    // screen: the pass offers the key from the top down and the first to answer takes it.
    const auto keyWindow = [this](const std::string& name, int x) {
        GeneratedGuiWindow win;
        win.name = name;
        win.screenSize = std::array<int, 2>{320, 240};
        win.x = x, win.y = 0;
        win.size = std::array<int, 2>{20, 20};
        GeneratedGuiControl b;
        b.kind = "BUTTON";
        b.name = name + "_k";
        b.x = 0, b.y = 20, b.w = 20, b.h = 20;
        b.keys = {"(shortcutKey \"esc\")", "(onShortcutKey \"OnKey\")"};
        win.controls = {b};
        return Add(win, "data\\gui\\" + name + ".gui");
    };
    // SetUp defines no OnKey, so the handler named in the keys above is added here.
    Lua("function OnKey(n) Rec('key ' .. n) end");
    GuiWindow* bar = keyWindow("bar", 0);
    GuiWindow* lower = ButtonWindow("lower", 40, 0, 20, 20, "", {"(closeOnEsc 1)"});
    GuiWindow* upper = ButtonWindow("upper", 80, 0, 20, 20, "", {"(closeOnEsc 1)"});
    GuiWindow* menu = keyWindow("menu", 120);
    ASSERT_TRUE(lower->closeOnEsc);
    EXPECT_FALSE(bar->closeOnEsc) << "off unless the file sets it";
    EXPECT_TRUE(upper->Clone()->closeOnEsc) << "a copy keeps it";
    // Opened in this order at equal levels, "upper" ends on top and "bar" at the bottom. The menu
    // is left closed until the second half.
    for (GuiWindow* w : {bar, lower, upper}) ASSERT_TRUE(guiManager.ShowWindow(w, true));
    Log();
    const struct {
        const char* log; // what one press does
        bool lowerOpen, upperOpen;
    } presses[] = {
        // Closing tells the window's button (onChangeOver), then the window (onChangeVis).
        {"change upper_b nil;vis upper nil nil;", true, false}, // the topmost window first
        {"change lower_b nil;vis lower nil nil;", false, false},
        {"key bar_k;", false, false}, // nothing to close: the bar's key
    };
    // The same key is pressed three times with nothing reopened between: it closes upper, then
    // lower, and only then gets down to the bar's button. Each press takes a single log entry set,
    // so one press never does two of these.
    for (const auto& p : presses) {
        PressEsc();
        EXPECT_EQ(Log(), p.log);
        EXPECT_EQ(lower->visible, p.lowerOpen) << p.log;
        EXPECT_EQ(upper->visible, p.upperOpen) << p.log;
    }
    // A button above the bar answers first, and a window below it keeps the key from closing it.
    ASSERT_TRUE(guiManager.ShowWindow(lower, true));
    // Opened last, the menu lies above both lower and bar. Its button takes the key, so lower
    // stays open despite its closeOnEsc.
    ASSERT_TRUE(guiManager.ShowWindow(menu, true));
    Log();
    PressEsc();
    EXPECT_EQ(Log(), "key menu_k;");
    EXPECT_TRUE(lower->visible);
    // Under a modal window nothing below it sees Esc: the modal one closes alone.
    ASSERT_TRUE(guiManager.ShowWindow(menu, false));
    // Opened as modal this time. The bar's shortcut and lower's closeOnEsc would both answer Esc,
    // but the log shows the modal window's own closing calls and nothing else.
    ASSERT_TRUE(guiManager.ShowWindow(upper, true, true));
    Log();
    PressEsc();
    EXPECT_EQ(Log(), "change upper_b nil;vis upper nil nil;");
    EXPECT_TRUE(lower->visible);
}

TEST_F(GuiManagerTest, DockedWindowsSetTheMarginAndCloseEachOther)
{
    // Reference 320 x 240 on a 320 x 240 screen: the margin is the size itself.
    GuiWindow* a = ButtonWindow("left1", 0, 0, 80, 240, "L 80");
    GuiWindow* b = ButtonWindow("left2", 0, 0, 60, 240, "L 60");
    GuiWindow* pinned = ButtonWindow("left3", 0, 0, 40, 240, "L 40", {"(alwaysVisible 1)"});
    GuiWindow* top = ButtonWindow("top", 0, 200, 320, 40, "T 40");
    // The pinned window opens first with a margin of 40. Opening the next left-docked window
    // replaces that with 80: margins on one side are not added up.
    ASSERT_TRUE(guiManager.ShowWindow(pinned, true));
    ASSERT_TRUE(guiManager.ShowWindow(a, true));
    EXPECT_EQ(background.marginLeft, 80);
    ASSERT_TRUE(guiManager.ShowWindow(top, true));
    EXPECT_EQ(background.marginTop, 40);
    // Opening b closes a, which is docked on the same side. The top margin is a different side, so
    // that window is left open.
    ASSERT_TRUE(guiManager.ShowWindow(b, true));
    EXPECT_FALSE(a->visible) << "the other left-docked window closed";
    EXPECT_TRUE(pinned->visible) << "alwaysVisible stays";
    EXPECT_TRUE(top->visible);
    EXPECT_EQ(background.marginLeft, 60);
    ASSERT_TRUE(guiManager.ShowWindow(b, false));
    // Closing the window that set the margin brings it to 0, not back to the 40 of the pinned
    // window.
    EXPECT_EQ(background.marginLeft, 0);
    guiManager.CloseDocked(kMarginNone, true); // docked nowhere: none of these
    EXPECT_TRUE(top->visible);
    guiManager.CloseAll();
    // alwaysVisible protects a window from others docking beside it, but not from CloseAll: the
    // pinned window is gone from the list as well.
    EXPECT_TRUE(guiManager.OpenWindows().empty());
    EXPECT_EQ(background.marginTop, 0);
}

TEST_F(GuiManagerTest, CloseCallbackRunsOnCloseWithItsData)
{
    GuiWindow* w = ButtonWindow("cb", 0, 0, 10, 10);
    // Static because the callback is a lambda without captures, passed with a plain data pointer;
    // it can reach statics but not the test's locals. The count is reset below since statics keep
    // their value when a test is repeated in one process.
    static int calls = 0;
    static void* seen = nullptr;
    calls = 0;
    int token = 0;
    auto cb = [](void* data) {
        ++calls;
        seen = data;
    };
    ASSERT_TRUE(guiManager.ShowWindow(w, true, false, true, cb, &token));
    EXPECT_EQ(calls, 0) << "not when it opens";
    // The callback is not passed again here: the one given at opening is kept with its data and
    // run by the close.
    ASSERT_TRUE(guiManager.ShowWindow(w, false));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &token);
    EXPECT_FALSE(guiManager.ShowWindow(w, false)) << "already closed";
}

int ClearGui(lua_State*)
{
    // Called from inside a button's click handler, so the window whose event is running is among
    // those cleared. The 0 returned tells Lua that the function has no results.
    guiManager.Clear();
    return 0;
}

int RemoveNamed(lua_State* L)
{
    // The window is looked up by name at the time of the call, so the script holds no pointer that
    // could outlive it.
    guiManager.RemoveWindow(guiManager.FindWindow(lua_tostring(L, 1)));
    return 0;
}

// A button whose click clears the whole GUI, or removes its own window, or a lower window that
// the pass has still to visit: the pass goes on over windows that wait for their deletion at its
// end, and nothing points into them afterwards.
TEST_F(GuiManagerTest, WindowsDeletedFromTheirOwnEventsWaitForTheEndOfThePass)
{
    RegisterScriptFunction(L, "ClearGui", ClearGui);
    RegisterScriptFunction(L, "RemoveNamed", RemoveNamed);
    struct Row {
        const char* handler;
        bool selfGone, underGone;
        const char* logged; // what the handler records after the deletion
    };
    const Row rows[] = {
        {"function OnClick(n) ClearGui() Rec('cleared ' .. n) end", true, true, "cleared self_b;"},
        {"function OnClick(n) RemoveNamed('self') Rec('removed ' .. n) end", true, false, "removed self_b;"},
        {"function OnClick(n) RemoveNamed('under') Rec('removed under') end", false, true, "removed under;"},
    };
    for (const Row& r : rows) {
        // Replaces the OnClick that SetUp defined, for the windows made in this round. The
        // deletion comes first in each handler and the record second, so the record proves that
        // the handler ran on to its end.
        Lua(r.handler);
        GuiWindow* under = ButtonWindow("under", 0, 0, 200, 200, "", {"(renderLevel 1)"});
        // Both windows cover the click point. The higher level gives the click to "self" and
        // leaves "under" to be visited later in the same pass.
        GuiWindow* self = ButtonWindow("self", 0, 0, 100, 100, "", {"(renderLevel 2)"});
        ASSERT_TRUE(guiManager.ShowWindow(under, true));
        ASSERT_TRUE(guiManager.ShowWindow(self, true));
        // The link and the two status lists below are extra places that refer to the windows or
        // their controls. They are set up so that the checks after the click can show that removal
        // clears them too.
        under->Link(self, true);
        guiManager.AddStatusControl(kStatusLife, self->FindControl("self_b", 0));
        guiManager.AddStatusControl(kStatusEnergy, under->FindControl("under_b", 0));
        MoveTo(50, 190);
        Frame({Down(50, 190)});
        Log();
        Frame({Up(50, 190)});
        // A search, not an exact match, since the frame also logs hover and up calls and,
        // depending on the row, calls made by windows going away.
        EXPECT_NE(Log().find(r.logged), std::string::npos) << r.handler;
        EXPECT_EQ(guiManager.FindWindow("self") == nullptr, r.selfGone) << r.handler;
        EXPECT_EQ(guiManager.FindWindow("under") == nullptr, r.underGone) << r.handler;
        EXPECT_EQ(guiManager.StatusControls(kStatusLife).empty(), r.selfGone) << r.handler;
        EXPECT_EQ(guiManager.StatusControls(kStatusEnergy).empty(), r.underGone) << r.handler;
        // Only when one of the two is gone is there a survivor whose links can be looked at. Row
        // two keeps "under" and row three keeps "self"; after ClearGui neither pointer may be
        // used.
        if (r.selfGone != r.underGone) {
            GuiWindow* kept = r.selfGone ? under : self;
            EXPECT_TRUE(kept->linked.empty()) << "the removed window left the links";
        }
        // The control of the running event may be remembered after the pass, but not one whose
        // window was removed.
        EXPECT_TRUE(currentEventControl == nullptr || !currentEventControl->window->removed) << r.handler;
        for (GuiWindow* open : guiManager.OpenWindows()) EXPECT_FALSE(open->removed) << r.handler;
        Frame({Event::MouseMove(300, 10, 0)}); // the next pass runs over what is left
        // The next round makes windows of the same names, so the survivors of this one have to go
        // first.
        guiManager.Clear();
    }
}

TEST_F(GuiManagerTest, RemoveOnCloseWindowIsDeletedAtTheEndOfThePass)
{
    GuiWindow* w = ButtonWindow("temp", 0, 0, 100, 100);
    w->removeOnClose = true;
    ASSERT_TRUE(guiManager.ShowWindow(w, true));
    // No input pass is running here, so the window is already out of the manager when ShowWindow
    // returns. The test does not use w after this.
    ASSERT_TRUE(guiManager.ShowWindow(w, false));
    EXPECT_EQ(guiManager.FindWindow("temp"), nullptr);
    EXPECT_TRUE(guiManager.LiveWindows().empty());
    guiManager.RemoveWindow(&guiManager.CursorWindow()); // not the manager's to give up
    EXPECT_FALSE(guiManager.CursorWindow().removed);
}

TEST_F(GuiManagerTest, OnlyTheModalHeadIsDrawnAmongModalWindows)
{
    GeneratedGuiWindow a = FullScreenWindow("ra");
    // As with controls, an image's y is its bottom edge counted down from the window's top, so 240
    // with a height of 240 covers the screen.
    a.images = {Solid("data\\gui\\green", 0x00ff00, 0, 240, 320, 240)};
    GeneratedGuiWindow b = FullScreenWindow("rb");
    b.size = std::array<int, 2>{100, 100};
    b.images = {Solid("data\\gui\\blue", 0x0000ff, 0, 100, 100, 100)};
    GuiWindow* wa = Add(a, "data\\gui\\ra.gui");
    GuiWindow* wb = Add(b, "data\\gui\\rb.gui");
    ASSERT_TRUE(guiManager.ShowWindow(wa, true));
    ASSERT_TRUE(guiManager.ShowWindow(wb, true));
    auto img = Draw();
    // Point (50, 200) lies in both images and (200, 50) in the green one alone, so the two pixels
    // together tell which windows were drawn and in what order.
    EXPECT_EQ(Pixel(img, 50, 200), 0x0000ffu) << "the later window of an equal level lies above";
    EXPECT_EQ(Pixel(img, 200, 50), 0x00ff00u);
    guiManager.ShowWindow(wa, false);
    guiManager.ShowWindow(wb, false);
    // The same windows are opened again in the same order, this time as modal ones. Green vanishes
    // even where blue does not cover it, so it was left out and not merely hidden behind.
    ASSERT_TRUE(guiManager.ShowWindow(wa, true, true));
    ASSERT_TRUE(guiManager.ShowWindow(wb, true, true));
    img = Draw();
    EXPECT_EQ(Pixel(img, 50, 200), 0x0000ffu);
    EXPECT_EQ(Pixel(img, 200, 50), 0u) << "a modal window below the head is not drawn";
    guiManager.renderEnabled = false;
    EXPECT_EQ(Pixel(Draw(), 50, 200), 0u) << "rendering off";
    wb->renderOnSaving = false;
    EXPECT_EQ(Pixel(Draw(), 50, 200), 0x0000ffu) << "a window without renderOnSaving is drawn all the same";
    // The flag belongs to the shared manager, so it is turned on again for the tests that follow.
    guiManager.renderEnabled = true;
}

TEST_F(GuiManagerTest, CursorWindowFollowsTheMouseAndShowsOneImage)
{
    std::string error;
    GeneratedGuiImage normal = Solid("data\\gui\\cur_normal", 0xff00ff, 0, 0, 0, 0, "normal");
    GeneratedGuiImage busy = Solid("data\\gui\\cur_busy", 0x00ffff, 0, 0, 0, 0, "busy");
    normal.screenW = busy.screenW = 1024;
    normal.screenH = busy.screenH = 768;
    ASSERT_TRUE(WriteGeneratedCursorWindow({normal, busy}, dir.path().string(), "data\\gui\\cursor.gui", &error))
        << error;
    GuiWindow& cursor = guiManager.CursorWindow();
    // The cursor window is the manager's own and does not come from AddGUI, so the test links,
    // loads and lays it out by hand.
    cursor.manager = &guiManager;
    cursor.LoadFile("data\\gui\\cursor.gui");
    cursor.Layout(guiManager.ScreenSize(), true);
    guiManager.SetCursorImage("busy");
    MoveTo(100, 50);
    ASSERT_EQ(cursor.images.Count(), 2);
    // Both images stay loaded; choosing one is a matter of alpha, 255 for the chosen and 0 for the
    // other.
    EXPECT_EQ(cursor.images.Find("busy")->alpha, 255);
    EXPECT_EQ(cursor.images.Find("normal")->alpha, 0);
    guiManager.SetCursorImage("nosuch");
    EXPECT_EQ(cursor.images.Find("busy")->alpha, 255) << "an unknown name changes nothing";
    // 32 x 32 at 1024 x 768 is 10 x 10 here, hanging down from the mouse point.
    RDevice* d = renderDevice;
    // Cleared to opaque black, so a pixel of 0 below means that nothing was drawn there.
    d->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    BeginHUD();
    ApplyBlendText("sa 1-sa");
    guiManager.RenderCursorWindow();
    EndHUD();
    d->EndScene();
    const auto img = ReadBack();
    // The sides come from 32 * 320 / 1024 = 10 and 32 * 240 / 768 = 10. With the mouse at (100,
    // 50), the point (104, 54) lies inside the image and (104, 45) above it.
    EXPECT_EQ(Pixel(img, 104, 54), 0x00ffffu);
    EXPECT_EQ(Pixel(img, 104, 45), 0u);
    guiManager.ClearCursorImage();
    EXPECT_EQ(cursor.images.Find("busy")->alpha, 0);
}

// Adds nothing to its base; a dynamic_cast to it tells whether the registered factory made a
// window.
class MarkedWindow : public GuiWindow {};

TEST_F(GuiManagerTest, WindowClassesTemplatesAndCopies)
{
    // Registered in lower case, then asked for as "TalkAlert" and "TALKALERT" below: class names
    // are matched without regard to case.
    ASSERT_TRUE(RegisterGuiWindowClass("talkalert", [] { return std::unique_ptr<GuiWindow>(new MarkedWindow); }));
    EXPECT_FALSE(RegisterGuiWindowClass("NoSuchClass", nullptr));
    GeneratedGuiWindow w = FullScreenWindow("");
    w.keys = {"(fontSize 3)"};
    w.controls.push_back(GeneratedGuiControl{});
    w.controls.back().kind = "LABEL";
    w.controls.back().name = "l";
    WriteWindow(w, "data\\gui\\talk.TalkAlert");
    WriteWindow(w, "data\\gui\\plain.gui");
    GuiWindow* talk = guiManager.AddGUI("data\\gui\\talk.TalkAlert", nullptr, false);
    GuiWindow* named = guiManager.AddGUI("data\\gui\\plain.gui", "TALKALERT", false);
    GuiWindow* plain = guiManager.AddGUI("data\\gui\\plain.gui", nullptr, true);
    // The registration outlasts the test, so the factory is replaced by null before the checks,
    // one of which can end the test early.
    RegisterGuiWindowClass("TalkAlert", nullptr);
    EXPECT_NE(dynamic_cast<MarkedWindow*>(talk), nullptr) << "the class from the text after the dot";
    EXPECT_EQ(talk->name, "talk");
    EXPECT_NE(dynamic_cast<MarkedWindow*>(named), nullptr);
    EXPECT_EQ(dynamic_cast<MarkedWindow*>(plain), nullptr);
    // A live window and a template can share a name. The plain lookup finds the live one, though
    // the template was loaded after it, and passing true asks for the template.
    EXPECT_EQ(guiManager.FindWindow("plain"), named) << "the template is not a live window";
    EXPECT_EQ(guiManager.FindWindow("plain", true), plain);

    GuiWindow* copy = guiManager.CloneWindow("plain", "copy", nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(guiManager.FindWindow("copy"), copy);
    EXPECT_EQ(copy->fontSize, 3.0f);
    EXPECT_TRUE(copy->Controls().empty()) << "controls are not copied with the window";
    EXPECT_EQ(guiManager.CloneWindow("nosuch", "x", nullptr), nullptr);

    // A control moved into another window keeps its place on the screen.
    GuiControl* label = named->FindControl("l", 0);
    const int left = label->left;
    label->MoveToWindow(copy);
    EXPECT_EQ(label->window, copy);
    EXPECT_EQ(named->FindControl("l", 0), nullptr);
    EXPECT_EQ(copy->FindControl("l", 0), label);
    // Laid out again from its new window's reference size, so the check covers the position kept
    // in the control's own coordinates and not just a leftover screen value.
    label->Layout(guiManager.ScreenSize(), GuiScreenSize{copy->refW, copy->refH});
    EXPECT_EQ(label->left, left);
}

// The device's size as the display reports it after a mode change; restored when the test ends.
class ScreenSizeOverride {
public:
    // Changes the device alone and does not tell the manager, so a test can check that the manager
    // notices the new size by itself.
    ScreenSizeOverride(std::uint32_t w, std::uint32_t h) : w_(renderDevice->width), h_(renderDevice->height)
    {
        renderDevice->width = w;
        renderDevice->height = h;
    }
    ~ScreenSizeOverride()
    {
        renderDevice->width = w_;
        renderDevice->height = h_;
        // Windows are laid out again at once, since no frame need follow the end of the scope.
        guiManager.Relayout();
    }
    ScreenSizeOverride(const ScreenSizeOverride&) = delete;
    ScreenSizeOverride& operator=(const ScreenSizeOverride&) = delete;

private:
    std::uint32_t w_, h_;
};

TEST_F(GuiManagerTest, NewScreenSizeRelaysEveryWindowOutAndTellsTheScripts)
{
    GuiWindow* docked = ButtonWindow("dock", 0, 0, 80, 240, "L 80");
    GuiWindow* closed = ButtonWindow("shut", 0, 0, 10, 10);
    ASSERT_TRUE(guiManager.ShowWindow(docked, true));
    EXPECT_EQ(background.marginLeft, 80);
    Log();
    {
        ScreenSizeOverride bigger(640, 480);
        // The first frame after the change does the new layout and calls the visibility handler of
        // the open and the closed window alike, each with its present state.
        MoveTo(100, 300);
        const std::string log = Log();
        EXPECT_NE(log.find("vis dock 1 nil;"), std::string::npos) << log;
        EXPECT_NE(log.find("vis shut nil nil;"), std::string::npos) << log;
        // The margin scales with the width: 80 * 640 / 320 = 160. The button's right edge is its
        // last column, hence 160 - 1 = 159 below.
        EXPECT_EQ(background.marginLeft, 160) << "the margin at the new scale";
        EXPECT_EQ(docked->FindControl("dock_b", 0)->right, 159);
        EXPECT_EQ(closed->FindControl("shut_b", 0)->bottom, 480) << "the bottom row of a window at the screen bottom";
        MoveTo(101, 300);
        EXPECT_EQ(Log().find("vis"), std::string::npos) << "once per change";
    }
    EXPECT_EQ(docked->FindControl("dock_b", 0)->right, 79);
}

TEST_F(GuiManagerTest, ClearImgsOnCloseReleasesTexturesUntilTheWindowReopens)
{
    GeneratedGuiWindow w = FullScreenWindow("pics");
    w.keys = {"(clearImgsOnClose 1)"};
    w.images = {Solid("data\\gui\\pink", 0xff80c0, 0, 240, 320, 240)};
    GuiWindow* window = Add(w, "data\\gui\\pics.gui");
    ASSERT_EQ(window->images.Count(), 1);
    // The pointer stays good through closing and reopening: the image object remains in the window
    // and only its texture comes and goes.
    const GuiImage* image = window->images.At(0);
    EXPECT_EQ(image->Texture(), nullptr) << "a closed window of this kind holds no texture";
    ASSERT_TRUE(guiManager.ShowWindow(window, true));
    ASSERT_NE(image->Texture(), nullptr);
    EXPECT_EQ(Pixel(Draw(), 10, 10), 0xff80c0u);
    ASSERT_TRUE(guiManager.ShowWindow(window, false));
    EXPECT_EQ(image->Texture(), nullptr);
    {
        ScreenSizeOverride bigger(640, 480);
        // The size changes while the window is closed and without textures. Relayout is called by
        // hand because no frame runs here, and the reopened image must have its texture back and
        // the new width of 640.
        guiManager.Relayout();
        ASSERT_TRUE(guiManager.ShowWindow(window, true));
        ASSERT_NE(image->Texture(), nullptr);
        EXPECT_EQ(image->screenW, 640.0f) << "laid out for the size it reopened at";
        ASSERT_TRUE(guiManager.ShowWindow(window, false));
    }
}

// The game code above the GUI, as the manager calls it.
class RecordingGame : public GuiGamePort {
public:
    void UpdateGameInput(GuiManager&) override { ++inputs; }
    bool HasActiveLocation() override { return true; }
    void MarkViewChanged() override { ++viewChanges; }
    int inputs = 0, viewChanges = 0;
};

TEST_F(GuiManagerTest, GameCodeIsCalledThroughItsPort)
{
    RecordingGame game;
    // The port is given the address of a local object, so it has to be set back to null before
    // this test returns.
    ports::SetGuiGamePort(&game);
    Frame({});
    EXPECT_EQ(game.inputs, 1);
    guiManager.updateEnabled = false;
    Frame({});
    EXPECT_EQ(game.inputs, 1) << "no game input while the GUI's updating is off";
    guiManager.updateEnabled = true;
    GuiWindow* a = ButtonWindow("da", 0, 0, 50, 240, "R 50");
    GuiWindow* b = ButtonWindow("db", 0, 0, 50, 240, "R 60");
    ASSERT_TRUE(guiManager.ShowWindow(a, true));
    EXPECT_EQ(background.marginRight, 50);
    ASSERT_TRUE(guiManager.ShowWindow(b, true));
    // Three things have happened by now: a opened, b opened and a was closed by b. The count of 1
    // shows that the openings do not report a change of view.
    EXPECT_EQ(game.viewChanges, 1) << "the docked window that closed changed the location's view";
    // The margin is the 60 from the window's key, not its width of 50.
    EXPECT_EQ(background.marginRight, 60);
    ports::SetGuiGamePort(nullptr);
    // Closed after the port is reset, so these closings do not call into the recording object.
    guiManager.CloseAll();
}

} // namespace
} // namespace guitest
