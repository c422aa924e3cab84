// End to end: GUI windows in the real game under a virtual X server, driven by real mouse moves,
// clicks, wheel notches and key strokes (xdotool). The scripts load generated window files with
// AddGUI and open them with GUIVisible; the screenshot shows the window image, a label's glyphs
// and a button face where their files put them; the controls' script events run with their
// documented arguments; a modal window blocks the windows below it; docked windows share a
// margin; and GUIClear from a button's own click leaves the game running clean.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "RealInput.h"
#include "tools/gui/GuiGenerator.h"

namespace {

using namespace e2e;

// The menu window: 240 x 160 at (40, 40) from the bottom-left of the 320 x 240 screen, so its
// top-left pixel is (40, 40). The label "title" covers screen x 50..269, y 50..79; the button
// "go" x 60..159, y 140..179; the button "quit" x 170..259, y 140..179.
constexpr std::uint32_t kBackground = 0x2040a0, kGoFace = 0xc08020, kQuitFace = 0x20c080, kDialog = 0x808080;

constexpr std::uint32_t RowColour(int i) { return 0x306000u + static_cast<std::uint32_t>(i) * 0x000020u; }

GeneratedGuiImage Image(const std::string& file, std::uint32_t colour, int x, int y, int w, int h)
{
    GeneratedGuiImage im;
    im.file = file;
    im.colour = colour;
    im.x = x, im.y = y, im.w = w, im.h = h;
    im.screenW = 320, im.screenH = 240;
    return im;
}

GeneratedGuiControl Control(const std::string& kind, const std::string& name, int x, int y, int w, int h,
                            std::vector<std::string> keys)
{
    return GuiControlAt(kind, name, x, y, w, h, std::move(keys));
}

GeneratedGuiWindow Window(const std::string& name, int x, int y, int w, int h, std::uint32_t colour)
{
    GeneratedGuiWindow win;
    win.name = name;
    win.screenSize = std::array<int, 2>{320, 240};
    win.x = x, win.y = y;
    win.size = std::array<int, 2>{w, h};
    win.images = {Image("data\\gui\\" + name + "_bg", colour, 0, h, w, h)};
    return win;
}

// What every script of these tests starts with: a log of the events, the phases of input the test
// sends (Input), the engine's main font for the labels, and the end (Finish writes the log).
const std::string kPrelude = std::string(e2e::kInputScript) + R"(frames = 0
function Has(s) return strfind(log, s, 1, 1) end
function Wait(n) local i = 0 while i < n do NextTask() i = i + 1 end end
function Update() frames = frames + 1 end
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
function OnDown(n, o, p) Rec("down " .. n .. " " .. A(o) .. " " .. A(p)) end
function OnUp(n, o, p) Rec("up " .. n .. " " .. A(o) .. " " .. A(p)) end
function OnClick(n, o, p) Rec("click " .. n .. " " .. A(o) .. " " .. A(p)) end
function OnKey(n) Rec("key " .. n) end
function OnChange(n, o) Rec("change " .. n .. " " .. A(o) .. " @" .. frames) end
function OnOver(n) overs = (overs or "") .. frames .. "," end
)";

class GuiRealInput : public GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
        GeneratedGuiWindow menu = Window("menu", 40, 40, 240, 160, kBackground);
        menu.controls = {
            Control("LABEL", "title", 10, 40, 220, 30, {}),
            Control("BUTTON", "go", 20, 140, 100, 40,
                    {"(onDown \"OnDown\")", "(onUp \"OnUp\")", "(onClick \"OnClick\")", "(onChangeOver \"OnChange\")",
                     "(onOver \"OnOver\")", "(shortcutKey \"m\")", "(onShortcutKey \"OnKey\")"}),
            Control("BUTTON", "quit", 130, 140, 90, 40, {"(onClick \"Quit\")"}),
            Control("EDIT", "name", 10, 80, 150, 24, {}),
        };
        menu.images.push_back(Image("data\\gui\\go_face", kGoFace, 20, 140, 100, 40));
        menu.images.push_back(Image("data\\gui\\quit_face", kQuitFace, 130, 140, 90, 40));
        Write(menu, "data\\gui\\menu.gui");

        // A dialog at screen x 200..299, y 160..219, one button filling it.
        GeneratedGuiWindow dialog = Window("dlg", 200, 20, 100, 60, kDialog);
        dialog.renderLevel = 5;
        dialog.controls = {Control("BUTTON", "dok", 0, 60, 100, 60, {"(onClick \"OnClick\")"})};
        Write(dialog, "data\\gui\\dlg.gui");

        // A list of five rows, three visible, over the whole screen's window: rows of 30 pixels from
        // screen row 20, x 20..219; row i's face has the colour RowColour(i).
        GeneratedGuiWindow rows = Window("rows", 0, 0, 320, 240, 0);
        rows.images.clear();
        rows.renderLevel = 3;
        GeneratedGuiControl list = Control("LIST", "list", 20, 110, 200, 90, {});
        for (int i = 0; i < 5; ++i) {
            GeneratedGuiControl row = Control("LABEL", "r" + std::to_string(i), 20, 50, 200, 30, {});
            row.images = {Image("data\\gui\\row" + std::to_string(i), RowColour(i), 20, 50, 200, 30)};
            list.parts.push_back(row);
        }
        rows.controls = {list};
        Write(rows, "data\\gui\\rows.gui");

        GeneratedGuiWindow left1 = Window("left1", 0, 0, 80, 240, 0x400000);
        left1.margin = "L 80";
        Write(left1, "data\\gui\\left1.gui");
        GeneratedGuiWindow left2 = Window("left2", 0, 0, 60, 240, 0x004000);
        left2.margin = "L 60";
        Write(left2, "data\\gui\\left2.gui");
    }

    void Write(const GeneratedGuiWindow& w, const std::string& path)
    {
        std::string error;
        ASSERT_TRUE(WriteGeneratedGuiWindow(w, dir.str(), path, &error)) << error;
    }

    // Runs the script (after the prelude and the menu opened) with the phases of input; the log
    // it wrote.
    std::string Run(const std::string& script, const std::vector<InputPhase>& phases = {})
    {
        return RunScript(R"(
AddGUI("data\\gui\\menu.gui")
GUISetObjText("menu", "title", "MENU")
GUIVisible("menu", 1)
log = ""
)" + script,
                         phases);
    }
    // The same with only the prelude before the script. The game must have ended by itself,
    // cleanly and without script errors.
    std::string RunScript(const std::string& script, const std::vector<InputPhase>& phases)
    {
        Script("test_main.lua", kPrelude + script);
        RunResult r = RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        if (!r.exited) {
            // Under a heavily loaded machine a run on the virtual display has once in a while not
            // finished within the limit; it is run once more from a clean start, and said so.
            std::fprintf(stderr, "The game did not finish within the limit; running it once more.\n");
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("ready_", 0) == 0 || name.rfind("sent_", 0) == 0 || name == "result.txt")
                    fs::remove(entry.path());
            }
            r = RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"}, phases);
        }
        gameLog = r.log;
        EXPECT_TRUE(r.exited && r.status == 0) << r.log;
        EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        EXPECT_EQ(r.log.find("AddressSanitizer"), std::string::npos) << r.log;
        return testutil::ReadFile(dir / "result.txt");
    }

    // A left click at window coordinates: the pointer moves there, the button is held a moment.
    InputPhase Click(int x, int y) const
    {
        return [this, x, y](const std::string& window) {
            EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y),
                                         "mousedown", "1", "sleep", "0.1", "mouseup", "1"}));
        };
    }
    InputPhase Wheel(int x, int y, int button) const
    {
        return [this, x, y, button](const std::string& window) {
            EXPECT_TRUE(display.XdoTool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                                         std::to_string(button)}));
        };
    }
    InputPhase Type(int x, int y, const std::string& text) const
    {
        return [this, x, y, text](const std::string& window) {
            EXPECT_TRUE(display.XdoTool(
                {"windowfocus",     "--sync",    window, "mousemove", "--window", window,    std::to_string(x),
                 std::to_string(y), "mousedown", "1",    "sleep",     "0.1",      "mouseup", "1",
                 "sleep",           "0.2",       "type", "--delay",   "50",       text}));
        };
    }
    InputPhase Key(const std::string& key) const
    {
        return [this, key](const std::string& window) {
            // Keys go to the window with the input focus: give it to the game's window first (a
            // busy machine may not have done so by the time the game asks for its input).
            EXPECT_TRUE(display.XdoTool(
                {"windowfocus", "--sync", window, "mousemove", "--window", window, "300", "230", "key", key}));
        };
    }

    VirtualDisplay display;
    std::string gameLog; // the trace log of the last run
};

TEST_F(GuiRealInput, ScreenshotShowsTheWindowImageLabelGlyphsAndButtonFace)
{
    Run(R"(
function Driver() WaitDrawn(5) ScreenShot("gui_shot") WaitDrawn(3) Finish() end
CreateTask("Driver")
)");
    Picture p;
    ASSERT_TRUE(DecodeTga(testutil::ReadFile(dir / "gui_shot.tga"), &p)) << gameLog;
    ASSERT_EQ(p.width, 320);
    EXPECT_TRUE(NearColour(p.At(45, 120), kBackground)) << std::hex << p.At(45, 120);
    EXPECT_TRUE(NearColour(p.At(275, 195), kBackground)) << std::hex << p.At(275, 195);
    EXPECT_TRUE(NearColour(p.At(110, 160), kGoFace)) << std::hex << p.At(110, 160);
    EXPECT_TRUE(NearColour(p.At(215, 160), kQuitFace)) << std::hex << p.At(215, 160);
    EXPECT_FALSE(NearColour(p.At(20, 20), kBackground)) << "outside the window";
    // The label's glyphs: bright pixels inside its rectangle, none of them past its text.
    int glyphPixels = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 50; x < 270; ++x)
            if (!NearColour(p.At(x, y), kBackground, 40)) ++glyphPixels;
    EXPECT_GT(glyphPixels, 20) << "the label shows its text";
    for (int y = 50; y < 80; ++y) EXPECT_TRUE(NearColour(p.At(265, y), kBackground)) << "four letters end early";
}

TEST_F(GuiRealInput, HoverGivesChangeOverOnceAndOverEveryFrame)
{
    const std::string log = Run(R"(
function Driver()
    Wait(3)
    MouseSetXY(110, 160)
    local i = 0
    while not Has("change go 1") and i < 600 do NextTask() i = i + 1 end
    Wait(10)
    MouseSetXY(300, 10)
    i = 0
    while not Has("change go nil") and i < 600 do NextTask() i = i + 1 end
    Rec("overs " .. (overs or ""))
    Finish()
end
CreateTask("Driver")
)");
    // "change go 1 @a;change go nil @b;overs a,a+1,...,b-1,"
    int enter = -1, leave = -1;
    ASSERT_EQ(std::sscanf(log.c_str(), "change go 1 @%d;change go nil @%d;", &enter, &leave), 2) << log;
    std::string overs;
    for (int f = enter; f < leave; ++f) overs += std::to_string(f) + ",";
    EXPECT_NE(log.find("overs " + overs + ";"), std::string::npos) << log;
    EXPECT_GE(leave - enter, 10) << log;
}

TEST_F(GuiRealInput, ClickRunsDownUpAndClickWithTheirArguments)
{
    const std::string log = Run(R"(
function Driver()
    Wait(3)
    Input(1, function() return Has("click") end)
    Finish()
end
CreateTask("Driver")
)",
                                {Click(110, 160)});
    EXPECT_NE(log.find("down go 1 1;up go 1 nil;click go 1 nil;"), std::string::npos) << log;
}

TEST_F(GuiRealInput, ShortcutKeyRunsOnShortcutKeyAndNotOnClick)
{
    const std::string log = Run(R"(
function Driver()
    Wait(3)
    Input(1, function() return Has("key") end)
    Wait(5)
    Finish()
end
CreateTask("Driver")
)",
                                {Key("m")});
    EXPECT_NE(log.find("key go;"), std::string::npos) << log;
    EXPECT_EQ(log.find("click"), std::string::npos) << log;
}

TEST_F(GuiRealInput, TextTypedIntoTheFocusedEditReadsBack)
{
    const std::string log = Run(R"(
function Driver()
    Wait(3)
    Rec("before " .. A(GUIObjText("menu", "name")))
    Input(1, function() return GUIObjText("menu", "name") == "KESH 24" end)
    Rec("after " .. A(GUIObjText("menu", "name")))
    Finish()
end
CreateTask("Driver")
)",
                                {Type(100, 108, "KESH 24")});
    EXPECT_EQ(log, "before nil;after KESH 24;");
}

TEST_F(GuiRealInput, WheelNotchOverAListOfFiveRowsShowsTheLastThree)
{
    Run(R"(
AddGUI("data\\gui\\rows.gui")
GUIVisible("rows", 1)
wheeled = nil
function Update() frames = frames + 1 if MouseStruck("wheeldown") then wheeled = 1 end end
function Driver()
    WaitDrawn(3)
    ScreenShot("rows_before")
    WaitDrawn(2)
    Input(1, function() return wheeled end)
    WaitDrawn(3)
    ScreenShot("rows_after")
    WaitDrawn(3)
    Finish()
end
CreateTask("Driver")
)",
        {Wheel(120, 60, 5)});
    for (const auto& [file, first] : {std::pair{"rows_before.tga", 0}, std::pair{"rows_after.tga", 2}}) {
        Picture p;
        ASSERT_TRUE(DecodeTga(testutil::ReadFile(dir / file), &p)) << file << gameLog;
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_TRUE(NearColour(p.At(120, 35 + slot * 30), RowColour(first + slot)))
                << file << " slot " << slot << ": " << std::hex << p.At(120, 35 + slot * 30);
    }
}

TEST_F(GuiRealInput, ModalWindowBlocksInputBelowItAndIsReported)
{
    const std::string log = Run(R"(
AddGUI("data\\gui\\dlg.gui")
function Driver()
    Wait(3)
    Rec("modal " .. A(GUIIsModal()))
    GUIVisible("dlg", 1, 1)
    Rec("modal " .. A(GUIIsModal()))
    -- A click on the menu's button below the dialog, then one on the dialog's own button.
    Input(1, function() return 1 end)
    Input(2, function() return Has("click dok") end)
    GUIVisible("dlg", 0)
    Rec("modal " .. A(GUIIsModal()))
    Input(3, function() return Has("click go") end)
    Finish()
end
CreateTask("Driver")
)",
                                {Click(110, 160), Click(250, 190), Click(110, 160)});
    EXPECT_NE(log.find("modal nil;modal 1;click dok 1 nil;modal nil;"), std::string::npos) << log;
    EXPECT_NE(log.find("click go 1 nil;"), std::string::npos) << "open again once the dialog is closed: " << log;
    EXPECT_LT(log.find("click dok"), log.find("go")) << "nothing reached the menu below the dialog: " << log;
}

TEST_F(GuiRealInput, LeftDockedWindowsSetTheMarginAndCloseEachOther)
{
    const std::string log = Run(R"(
AddGUI("data\\gui\\left1.gui")
AddGUI("data\\gui\\left2.gui")
function Driver()
    Wait(3)
    Rec("L " .. Margin3D("L"))
    GUIVisible("left1", 1)
    Wait(2)
    Rec("L " .. Margin3D("L") .. " " .. A(GUIVisible("left1")))
    GUIVisible("left2", 1)
    Wait(2)
    Rec("L " .. Margin3D("L") .. " " .. A(GUIVisible("left1")) .. " " .. A(GUIVisible("left2")))
    GUIVisible("left2", 0)
    Wait(2)
    Rec("L " .. Margin3D("L"))
    Finish()
end
CreateTask("Driver")
)");
    EXPECT_EQ(log, "L 0;L 80 1;L 60 nil 1;L 0;");
}

TEST_F(GuiRealInput, ClearFromAButtonsOwnClickRunsClean)
{
    const std::string log = Run(R"(
function Quit(n)
    Rec("quit " .. n)
    GUIClear()
    Rec("menu " .. A(GUIVisible("menu")) .. " " .. A(GUIObjText("menu", "title")))
end
function Driver()
    Wait(3)
    Input(1, function() return Has("quit") end)
    Wait(10)
    Rec("after " .. A(GUIVisible("menu")))
    Finish()
end
CreateTask("Driver")
)",
                                {Click(215, 160)});
    EXPECT_EQ(log, "quit quit;menu nil nil;after nil;");
}

TEST_F(GuiRealInput, TheDemoOpensItsMenuAndARealClickOnCloseClosesIt)
{
    // The show-case's menu (data\gui\demo.guigen) on the 320 x 240 screen, half its reference size:
    // the window's top-left corner at (200, 96), the CLOSE button at x 260..311, y 117..132 and
    // the window's own background between the buttons and the list, around (230, 139).
    constexpr std::uint32_t kMenuBackground = 0x1c2440;
    const std::string log = RunScript(R"(
dofile("data\\lua_scripts\\showcase.lua")
local demoUpdate, demoRender = Update, Render
function Update() demoUpdate() frames = frames + 1 end
function Render() demoRender() renders = renders + 1 end
function Driver()
    WaitDrawn(5)
    Rec("open " .. A(GUIVisible("menu")) .. " " .. A(GUIObjText("menu", "title")))
    ScreenShot("menu_open")
    WaitDrawn(2)
    Input(1, function() return not GUIVisible("menu") end)
    Rec("open " .. A(GUIVisible("menu")))
    WaitDrawn(3)
    ScreenShot("menu_closed")
    WaitDrawn(3)
    Finish()
end
CreateTask("Driver")
)",
                                      {Click(285, 125)});
    EXPECT_EQ(log, "open 1 DRIFTMOOR;open nil;");
    Picture open, closed;
    ASSERT_TRUE(DecodeTga(testutil::ReadFile(dir / "menu_open.tga"), &open)) << gameLog;
    ASSERT_TRUE(DecodeTga(testutil::ReadFile(dir / "menu_closed.tga"), &closed)) << gameLog;
    EXPECT_TRUE(NearColour(open.At(230, 139), kMenuBackground, 6)) << std::hex << open.At(230, 139);
    EXPECT_FALSE(NearColour(closed.At(230, 139), kMenuBackground, 6)) << std::hex << closed.At(230, 139);
}

} // namespace
