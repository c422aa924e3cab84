// The GUI control script functions: texts of labels and buttons read and replaced (as data),
// windows and controls that do not exist, the ObjEv functions inside and outside a control's
// event, and wrong arguments.
#include "ScriptGuiTestUtil.h"
#include "gui/GuiLabel.h"
#include "gui/GuiWindow.h"

namespace scriptguitest {
namespace {

// Drives the control script functions from Lua against one generated window and checks both what
// the script gets back and what the C++ controls hold afterwards. The fixture builds the window
// "w" anew for each test, with two labels, a plain object, a button covering the whole window and
// an edit field. Text and width calls name the window and the control, while the ObjEv calls act
// on the control whose event is running, so those tests define OnOk in Lua and then click the
// button. Handlers report through Rec, and Log hands that record back and empties it.
class ScriptGuiControlTest : public ScriptGuiFixture {
protected:
    void SetUp() override
    {
        ScriptGuiFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the window would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        GeneratedGuiControl title = Filling("LABEL", "title", 100, 20);
        title.text = "menu.title";
        GeneratedGuiControl bare = Filling("LABEL", "bare", 100, 20);
        GeneratedGuiControl plain = Filling("OBJECT", "plain", 10, 10);
        GeneratedGuiControl ok = Filling("BUTTON", "ok", 320, 240, {"(onClick \"OnOk\")"});
        // The image names "a" and "b" are what the ObjEv calls in OnOk use to pick an image.
        ok.images = {guitest::Solid("data\\gui\\ok_a", 0xff0000, 0, 0, 10, 10, "a"),
                     guitest::Solid("data\\gui\\ok_b", 0x00ff00, 0, 0, 10, 10, "b")};
        GeneratedGuiControl field = Filling("EDIT", "field", 200, 20);
        ScriptWindow("w", 0, 0, 320, 240, 0x000040, {title, bare, plain, ok, field});
    }
    // The button "ok" is fetched through this too, so the cast relies on kGuiLabel finding labels
    // and buttons alike.
    GuiLabel* Label(const char* name) { return static_cast<GuiLabel*>(guiManager.FindControl("w", name, kGuiLabel)); }
    // Presses and releases in separate frames at the centre of the 320 x 240 window, which "ok"
    // covers; OnOk has run by the time this returns.
    void Click()
    {
        MoveTo(160, 120);
        Frame({Down(160, 120)});
        Frame({Up(160, 120)});
    }
};

TEST_F(ScriptGuiControlTest, TextsOfLabelsAndButtonsAreReadAndReplaced)
{
    struct Row {
        const char* code;
        const char* results;
    };
    // The rows share one window and run in order, so a text set by one row is still there for the
    // later ones and for the checks after the loop.
    const Row rows[] = {
        {"GUIObjText('w', 'bare')", "none"},  // a label without a text
        {"GUIObjText('w', 'plain')", "none"}, // not of the LABEL family
        {"GUISetObjText('w', 'bare', 'Hello %s %d') return GUIObjText('w', 'bare')", "Hello %s %d"},
        {"GUISetObjText('w', 'OK', 'Go') return GUIObjText('w', 'ok')", "Go"}, // names without case
        {"GUISetObjText('w', 'title', 42) return GUIObjText('w', 'title')", "42"},
        {"GUISetObjText('w', 'plain', 'x') return GUIObjText('w', 'plain')", "none"},
        {"return GUISetObjText('nowhere', 'bare', 'x')", "none"}, // no window: nothing
        {"return GUIObjText('nowhere', 'bare')", "none"},
        {"return GUIObjText('nowhere', {})", "none"},          // no window: argument 2 not looked at
        {"return GUISetObjText('w', 'nothing', 'x')", "none"}, // no control: nothing
        {"return GUIObjText('w', 'nothing')", "none"},
    };
    for (const Row& r : rows) {
        // Results places its code inside the call R(...), where only expressions fit, so the
        // statements of a row are wrapped in a function first.
        Lua(std::string("function F() ") + r.code + " end");
        EXPECT_EQ(Results("F()"), r.results) << r.code;
    }
    EXPECT_EQ(Label("bare")->Text(), "Hello %s %d");
    EXPECT_EQ(Label("ok")->Text(), "Go");
}

TEST_F(ScriptGuiControlTest, EditTextsAndWidthShare)
{
    struct Row {
        const char* code;
        const char* results;
    };
    // Order matters: the factor starts at 1, becomes 0.25, survives the query with 'x', then 7 is
    // held to 1 and -2 to 0. Likewise 2000 characters are cut to 1023.
    const Row rows[] = {
        {"return GUIObjText('w', 'field')", "none"}, // empty: nothing, not ""
        {"GUISetObjText('w', 'field', 'name %s') return GUIObjText('w', 'field')", "name %s"},
        {"GUISetObjText('w', 'field', '') return GUIObjText('w', 'field')", "none"},
        {"GUISetObjText('w', 'field', strrep('e', 2000)) return strlen(GUIObjText('w', 'field'))", "1023"},
        {"return GUIEditMaxWidthFactor('w', 'field')", "1"},
        {"return GUIEditMaxWidthFactor('w', 'field', 0.25)", "0.25"},
        {"return GUIEditMaxWidthFactor('w', 'field', 'x')", "0.25"}, // not a number: a query
        {"return GUIEditMaxWidthFactor('w', 'field', 7)", "1"},      // kept to 0..1
        {"return GUIEditMaxWidthFactor('w', 'field', -2)", "0"},
        {"return GUIEditMaxWidthFactor('w', 'bare', 0.5)", "none"}, // not an edit field
        {"return GUIEditMaxWidthFactor('nowhere', 'field', 0.5)", "none"},
    };
    for (const Row& r : rows) {
        Lua(std::string("function F() ") + r.code + " end");
        EXPECT_EQ(Results("F()"), r.results) << r.code;
    }
    ExpectArgErrors({
        {"GUIEditMaxWidthFactor()", "GUIEditMaxWidthFactor", 1},
        {"GUIEditMaxWidthFactor('w', {})", "GUIEditMaxWidthFactor", 2},
    });
}

TEST_F(ScriptGuiControlTest, CurrentWindowIsLookedUpOnceAndFollowsTheName)
{
    Lua("GUIObjText('w', 'bare')");
    EXPECT_EQ(scriptCurrentWindow, guiManager.FindWindow("w"));
    // A failed lookup must clear the current window rather than leave "w" in place.
    Lua("GUIObjText('nowhere', 'bare')");
    EXPECT_EQ(scriptCurrentWindow, nullptr);
}

TEST_F(ScriptGuiControlTest, ObjEvFunctionsActOnTheControlOfTheRunningEvent)
{
    // The window has to be open for the click below, and so that a wrongly obeyed
    // ObjEvGUISetVis(0) would show.
    Lua("GUIVisible('w', 1)");
    // Outside an event they do nothing, even without their arguments.
    EXPECT_EQ(ErrorOf("ObjEvImageFHeight() ObjEvSetOneImageAlpha() ObjEvGUISetVis(0)"), "");
    EXPECT_TRUE(guiManager.FindWindow("w")->visible);

    GuiControl* ok = guiManager.FindControl("w", "ok", 0);
    ASSERT_NE(ok, nullptr);
    Lua("function OnOk(n) ObjEvSetOneImageAlpha('b', 200) ObjEvImageFHeight('a', 0.5) Rec('ok ' .. n) end");
    Click();
    // The handler receives the control's name: 'ok ' joined with "ok", then the ";" that Rec adds.
    EXPECT_EQ(Log(), "ok ok;");
    const GuiImage* a = ok->images.Find("a");
    const GuiImage* b = ok->images.Find("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->alpha, 200);
    // Giving "b" an alpha of 200 is expected to leave "a" at 0.
    EXPECT_EQ(a->alpha, 0);
    EXPECT_FLOAT_EQ(a->fHeight, 0.5f);

    // The control closes its own window.
    Lua("function OnOk(n) ObjEvGUISetVis(0) Rec('closed') end");
    Click();
    // The record is written after ObjEvGUISetVis(0), so the handler runs on to its end although
    // its window is closed.
    EXPECT_EQ(Log(), "closed;");
    EXPECT_FALSE(guiManager.FindWindow("w")->visible);
}

TEST_F(ScriptGuiControlTest, WrongArgumentsRaiseTheArgumentError)
{
    Lua("GUIVisible('w', 1)");
    // The window "w" exists here, which matters: for an unknown window the second argument is not
    // looked at.
    ExpectArgErrors({
        {"GUISetObjText()", "GUISetObjText", 1},
        {"GUISetObjText('w', {})", "GUISetObjText", 2},
        {"GUISetObjText('w', 'bare')", "GUISetObjText", 3},
        {"GUIObjText({}, 'bare')", "GUIObjText", 1},
        {"GUIObjText('w')", "GUIObjText", 2},
    });
    EXPECT_FALSE(Label("bare")->HasText()) << "a refused call changes nothing";
    // Outside an event these functions ignore their arguments, so the errors can only be raised
    // inside OnOk; pcall catches each one so that its message can be recorded.
    Lua("function OnOk(n) local ok, e = pcall(ObjEvSetOneImageAlpha, {}) Rec(e) "
        "ok, e = pcall(ObjEvSetOneImageAlpha, 'a', 'x') Rec(e) end");
    Click();
    // Log empties the record, so it is read once and kept for both searches.
    const std::string log = Log();
    EXPECT_NE(log.find("bad argument #1 to \"ObjEvSetOneImageAlpha\""), std::string::npos) << log;
    EXPECT_NE(log.find("bad argument #2 to \"ObjEvSetOneImageAlpha\""), std::string::npos) << log;
}

} // namespace
} // namespace scriptguitest
