// The GUI window script functions: loading, opening and toggling windows with their flags, the
// current window, the visibility hook, drawing on demand, the manager's switches, windows that
// do not exist, wrong arguments, and GUIClear called from inside a button's own click.
#include "ScriptGuiTestUtil.h"
#include "gui/GuiPictureWindow.h"
#include "gui/GuiWindow.h"

namespace scriptguitest {
namespace {

using guitest::GuiFixture;

// Runs GUI script calls in the fixture's Lua state and checks them in three ways: by the values
// they return as text, by the state of guiManager and scriptCurrentWindow, and by pixels of a
// drawn frame. Windows made with ScriptWindow start closed, so a test opens them by script before
// it clicks or draws. Script handlers write to a log through Rec, and reading it with Log() also
// empties it, so a later check sees new entries alone. The rows of a table run in order on shared
// state, so a row's expected values depend on the rows before it.
class ScriptGuiWindowTest : public ScriptGuiFixture {};

TEST_F(ScriptGuiWindowTest, VisibleOpensClosesAndReportsTheWindow)
{
    ScriptWindow("menu", 0, 0, 100, 100, 0x204080, {});
    struct Row {
        const char* call;
        const char* results;
        bool open, modal, drawn;
    };
    // The flags are stored only when a call really opens or closes the window. Row five opens it
    // with modal 1 and drawn 0; row seven closes it, so modal stays 1 while drawn goes back to its
    // default 1. The result "nil" means a closed window and "none" an unknown one.
    const Row rows[] = {
        {"GUIVisible('menu')", "nil", false, false, true},           // a query changes nothing
        {"GUIVisible('menu', 1)", "1", true, false, true},           // modal 0, drawn 1 by default
        {"GUIVisible('menu', 1)", "1", true, false, true},           // open already: nothing changes
        {"GUIVisible('menu', 0)", "nil", false, false, true},        //
        {"GUIVisible('menu', 1, 1, 0)", "1", true, true, false},     // modal and not drawn
        {"GUIVisible('menu', 'x')", "1", true, true, false},         // a string is no flag: a query
        {"GUIVisible('menu', 0)", "nil", false, true, true},         // closing keeps modal, takes drawn
        {"GUIVisible('menu', 0, 0, 0)", "nil", false, true, true},   // closed already: nothing
        {"GUIVisible('menu', 1, 0, 'yes')", "1", true, false, true}, // not a number: drawn 1
        {"GUIChangeVisible('menu')", "nil", false, false, true},     // toggles, keeps the flags
        {"GUIChangeVisible('menu', 1)", "1", true, true, true},      //
        {"GUIChangeVisible('menu')", "nil", false, true, true},      //
        {"GUIVisible('nowhere', 1)", "none", false, true, true},     // no such window: nothing
        {"GUIChangeVisible('nowhere')", "none", false, true, true},  //
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Results(r.call), r.results) << r.call;
        // The rows that name 'nowhere' are checked against this window too, which shows that a
        // call for an unknown window leaves the others as they were.
        GuiWindow* w = guiManager.FindWindow("menu");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->visible, r.open) << r.call;
        EXPECT_EQ(w->modal, r.modal) << r.call;
        EXPECT_EQ(w->drawn, r.drawn) << r.call;
    }
}

TEST_F(ScriptGuiWindowTest, ModalWindowIsReportedAndBlocksTheWindowBelow)
{
    // The button fills the whole window, so a click at (20, 20) would reach it; the dialog starts
    // at (100, 100) and does not cover that point. Only the modal flag can hold the click back.
    ScriptWindow("low", 0, 0, 320, 240, 0x102030, {Filling("BUTTON", "low_b", 320, 240, {"(onClick \"LowClick\")"})});
    ScriptWindow("dlg", 100, 100, 50, 50, 0x405060, {}, {"(renderLevel 5)"});
    Lua("function LowClick(n) Rec('click ' .. n) end");
    Lua("GUIVisible('low', 1)");
    EXPECT_EQ(Results("GUIIsModal()"), "nil");
    Lua("GUIVisible('dlg', 1, 1)");
    EXPECT_EQ(Results("GUIIsModal()"), "1");
    // A click beside the dialog, on the window below it, does nothing.
    MoveTo(20, 20);
    Frame({Down(20, 20)});
    Frame({Up(20, 20)});
    EXPECT_EQ(Log(), "");
    Lua("GUIVisible('dlg', 0)");
    EXPECT_EQ(Results("GUIIsModal()"), "nil");
    // The same click as before, now with the dialog closed. It reaches the button, which proves
    // that the silence above came from the modal window and not from a badly aimed click.
    Frame({Down(20, 20)});
    Frame({Up(20, 20)});
    EXPECT_EQ(Log(), "click low_b;");
}

TEST_F(ScriptGuiWindowTest, TemplatesAreLoadedAsTemplatesAndFoundByGUISetAct)
{
    GeneratedGuiWindow t = guitest::FullScreenWindow("tpl");
    WriteWindow(t, "data\\gui\\tpl.gui");
    EXPECT_EQ(Results("AddGUI('data\\\\gui\\\\tpl.gui', nil, 1)"), "tpl");
    // A template is kept apart from the live windows: the plain lookup misses it, and the lookup
    // with true as second argument finds it.
    EXPECT_EQ(guiManager.FindWindow("tpl"), nullptr);
    EXPECT_NE(guiManager.FindWindow("tpl", true), nullptr);
    Lua("GUISetAct('tpl')");
    EXPECT_EQ(scriptCurrentWindow, guiManager.FindWindow("tpl", true));
    // An unknown name does not keep the former choice, it clears the current window.
    Lua("GUISetAct('nothing')");
    EXPECT_EQ(scriptCurrentWindow, nullptr);
    // Opening goes to live windows only.
    EXPECT_EQ(Results("GUIVisible('tpl', 1)"), "none");
}

TEST_F(ScriptGuiWindowTest, ClassNamesTheWindowKindOrComesFromTheFileName)
{
    GeneratedGuiWindow w = guitest::FullScreenWindow("");
    WriteWindow(w, "data\\gui\\plain.gui");
    // No name key: the window is named after its file.
    EXPECT_EQ(Results("AddGUI('data\\\\gui\\\\plain.gui', 'NoSuchClass')"), "plain");
    // A class name that is not known is no error: the window is still loaded, as the base kind.
    EXPECT_EQ(guiManager.FindWindow("plain")->kind, kWindowBase);
}

TEST_F(ScriptGuiWindowTest, OnChangeVisIsSetClearedAndCalled)
{
    ScriptWindow("hooked", 0, 0, 50, 50, 0x808080, {});
    Lua("function Vis(n, v) Rec('vis ' .. n .. ' ' .. A(v)) end");
    // The hook gets the window's name and its new state, 1 when opened and nil when closed, and
    // runs once for each of the two changes.
    Lua("GUIOnChangeVis('hooked', 'Vis') GUIVisible('hooked', 1) GUIVisible('hooked', 0)");
    EXPECT_EQ(Log(), "vis hooked 1;vis hooked nil;");
    // A value that is not a string removes the hook. The log was emptied by the check above, so
    // the opening here would show up if the hook still ran.
    Lua("GUIOnChangeVis('hooked', 5) GUIVisible('hooked', 1)");
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(Results("GUIOnChangeVis('nowhere', 'Vis')"), "none");
}

TEST_F(ScriptGuiWindowTest, RenderFlagAndRenderOnDemand)
{
    ScriptWindow("pic", 0, 0, 320, 240, 0x30c060, {});
    Lua("GUIVisible('pic', 1)");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0x30c060u);
    Lua("GUISetRender('pic', 0)");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0x000000u) << "open, not drawn by the pass";
    EXPECT_TRUE(guiManager.FindWindow("pic")->visible);

    // GUIRender draws it at once, inside the script's own drawing.
    RDevice* d = renderDevice;
    // The target is cleared to black first, so the window's colour can come only from GUIRender.
    // The drawn flag is still 0 from the call above, which shows that drawing on demand does not
    // look at it.
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    BeginHUD();
    ApplyBlendText("sa 1-sa");
    Lua("GUIRender('pic') GUIRender('nowhere')");
    EndHUD();
    d->EndScene();
    EXPECT_EQ(Pixel(ReadBack(), 160, 120), 0x30c060u);

    Lua("GUISetRender('pic', 1)");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0x30c060u);
    // This differs from GUIVisible, where a missing drawn flag counts as 1.
    Lua("GUISetRender('pic')");
    EXPECT_FALSE(guiManager.FindWindow("pic")->drawn) << "a missing flag clears it";
}

TEST_F(ScriptGuiWindowTest, PictureWindowsCoverTheScreenAndAreDrawnOnDemand)
{
    testutil::WriteFile(dir.path() / "data/gui/pic.tga", MakeGuiSolidTga(64, 32, 0xd0a020));
    struct Row {
        const char* code;
        std::uint32_t fit;
    };
    // The options may come in any order of arguments after the path and without regard to case.
    // The 5 and the unknown 'other' are skipped, and the flags that are recognised are combined.
    const Row rows[] = {
        {"SetGUIImage('data\\\\gui\\\\pic', 'STRETCH_WIDTH')", GuiImageWindow::kFitWidth},
        {"SetGUIImage('data\\\\gui\\\\pic', 'stretch_height', 5, 'CONST_PROPORTION', 'other')",
         GuiImageWindow::kFitHeight | GuiImageWindow::kFitConstProportion},
        {"SetGUIImage('data\\\\gui\\\\pic')", 0},
    };
    for (const Row& r : rows) {
        // Without this, the lookup below could find the window left by the row before and pass by
        // mistake.
        guiManager.Clear();
        Lua(r.code);
        auto* w = dynamic_cast<GuiImageWindow*>(guiManager.FindWindow("data\\gui\\pic"));
        ASSERT_NE(w, nullptr) << r.code;
        EXPECT_EQ(w->fitFlags, r.fit) << r.code;
        EXPECT_TRUE(w->visible) << r.code;
        EXPECT_FALSE(w->drawn) << "the scripts draw it: " << r.code;
    }
    // Stretched to the screen's width with its aspect kept: 320 x 160, rows 40..199.
    guiManager.Clear();
    Lua("SetGUIImage('data\\\\gui\\\\pic', 'STRETCH_WIDTH')");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0u) << "not drawn by the pass";
    RDevice* d = renderDevice;
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    BeginHUD();
    ApplyBlendText("sa 1-sa");
    Lua("GUIRender('data\\\\gui\\\\pic')");
    EndHUD();
    d->EndScene();
    const auto img = ReadBack();
    EXPECT_EQ(Pixel(img, 160, 120), 0xd0a020u);
    // The 64 x 32 picture is scaled by 320 / 64 = 5 to a height of 160, which leaves (240 - 160) /
    // 2 = 40 rows free above and below. This point is just inside the top left corner; rows 20 and
    // 220 lie in the free bands.
    EXPECT_EQ(Pixel(img, 5, 45), 0xd0a020u);
    EXPECT_EQ(Pixel(img, 160, 20), 0u);
    EXPECT_EQ(Pixel(img, 160, 220), 0u);
    // Closed, it goes away.
    Lua("GUIVisible('data\\\\gui\\\\pic', 0)");
    // An ordinary window can still be found after it is closed; a picture window is removed from
    // the manager.
    EXPECT_EQ(guiManager.FindWindow("data\\gui\\pic"), nullptr);
    ExpectArgErrors({{"SetGUIImage()", "SetGUIImage", 1}, {"SetGUIImage({})", "SetGUIImage", 1}});
}

TEST_F(ScriptGuiWindowTest, UpdateAndRenderSwitches)
{
    struct Row {
        const char* call;
        const char* results;
        bool update, render;
    };
    // The two switches are independent, and a call without a number reports the switch and leaves
    // it alone. Any number but 0 turns it on, as 2 does here.
    const Row rows[] = {
        {"GUIEnableUpdate()", "1", true, true},        {"GUIEnableUpdate(0)", "none", false, true},
        {"GUIEnableUpdate('1')", "none", false, true}, // a string is no flag
        {"GUIEnableUpdate(2)", "1", true, true},       {"GUIEnableRender(0)", "none", true, false},
        {"GUIEnableRender()", "none", true, false},    {"GUIEnableRender(1)", "1", true, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Results(r.call), r.results) << r.call;
        EXPECT_EQ(guiManager.updateEnabled, r.update) << r.call;
        EXPECT_EQ(guiManager.renderEnabled, r.render) << r.call;
    }
    // With drawing off an open window is not drawn.
    ScriptWindow("sw", 0, 0, 320, 240, 0xc03030, {});
    Lua("GUIVisible('sw', 1) GUIEnableRender(0)");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0x000000u);
    Lua("GUIEnableRender(1)");
    EXPECT_EQ(Pixel(Draw(), 160, 120), 0xc03030u);
}

TEST_F(ScriptGuiWindowTest, ClearFromAButtonsOwnClickRunsClean)
{
    ScriptWindow("bye", 0, 0, 320, 240, 0x101010,
                 {Filling("BUTTON", "bye_b", 320, 240, {"(onClick \"Bye\")", "(onUp \"Up\")"})});
    ScriptWindow("other", 0, 0, 10, 10, 0x202020, {});
    // Bye clears the manager while the click of its own button is still being handled, then goes
    // on: the second Rec shows that the script runs to its end and that the window is already
    // gone.
    Lua("function Up(n) Rec('up ' .. n) end function Bye(n) Rec('bye ' .. n) GUIClear() Rec(A(GUIVisible('bye'))) end");
    Lua("GUIVisible('bye', 1) GUIVisible('other', 1) GUISetAct('bye')");
    MoveTo(100, 100);
    Frame({Down(100, 100)});
    Frame({Up(100, 100)});
    // The release calls onUp before onClick, so "up" comes first.
    EXPECT_EQ(Log(), "up bye_b;bye bye_b;nil;");
    EXPECT_TRUE(guiManager.LiveWindows().empty());
    EXPECT_TRUE(guiManager.OpenWindows().empty());
    EXPECT_EQ(scriptCurrentWindow, nullptr);
    EXPECT_EQ(Results("GUIVisible('bye', 1)"), "none");
    // One more frame after the clear, so that anything still pointing to the removed windows would
    // be used here.
    Frame({});
}

TEST_F(ScriptGuiWindowTest, WrongArgumentsRaiseTheArgumentError)
{
    ExpectArgErrors({
        {"AddGUI()", "AddGUI", 1},
        {"AddGUI({})", "AddGUI", 1},
        {"GUIVisible()", "GUIVisible", 1},
        {"GUIVisible({}, 1)", "GUIVisible", 1},
        {"GUIChangeVisible(nil)", "GUIChangeVisible", 1},
        {"GUISetAct()", "GUISetAct", 1},
        {"GUIOnChangeVis({})", "GUIOnChangeVis", 1},
        {"GUISetRender()", "GUISetRender", 1},
        {"GUIRender(nil)", "GUIRender", 1},
    });
    // The argument is checked before anything is loaded or changed, so the failed AddGUI calls
    // leave no window behind.
    EXPECT_TRUE(guiManager.LiveWindows().empty());
}

// A window file that cannot be used is AddGUI's script error naming the file, which pcall catches:
// the game goes on, and no window is added, not even half of one.
TEST_F(ScriptGuiWindowTest, RefusedWindowFilesAreAddGuisErrorAndAddNothing)
{
    // A window that was there before the refused loads: it must be the single live window after
    // each of them.
    ScriptWindow("kept", 0, 0, 10, 10, 0x111111, {});
    testutil::TempDir outside;
    for (const RefusedWindowFile& f : WriteRefusedWindowFiles(outside)) {
        SCOPED_TRACE(f.literal);
        const std::string message = ErrorOf("AddGUI('" + f.literal + "')");
        EXPECT_NE(message.find("AddGUI: "), std::string::npos) << message;
        EXPECT_NE(message.find(f.message), std::string::npos) << message;
        EXPECT_FALSE(ScriptHasPendingException());
        // The extra parentheses cut pcall's results down to the first, so the text compared is the
        // status without the error message.
        EXPECT_EQ(Results("(pcall(AddGUI, '" + f.literal + "'))"), "false");
        ASSERT_EQ(guiManager.LiveWindows().size(), 1u);
        EXPECT_EQ(guiManager.LiveWindows()[0]->name, "kept");
    }
}

} // namespace
} // namespace scriptguitest
