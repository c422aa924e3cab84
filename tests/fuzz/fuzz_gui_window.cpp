// Fuzz target: GUI window definition files. The input is the bytes of a window file, loaded
// through the manager's AddGUI as a plain window, a sizeable (framed) window and a text view,
// with a render device that draws nothing and a bitmap font. A loaded window is opened, offered
// the mouse and keys for a few frames, laid out for another screen size, drawn, closed and
// deleted. A refused file is a clear error (an engine exception) and leaves the manager as it
// was. The seeds are windows from the GUI generator using every control kind's keys, image
// definition lists, tab pages, scroll bars and list rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "graphics/BitmapFont.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiManager.h"
#include "platform/Events.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/graphics/FontFixtures.h"
#include "tests/graphics/RecordingDevice.h"
#include "tools/gui/GuiGenerator.h"

namespace {

using platform::Event;
using platform::EventType;

const std::string& Dir() { return fuzzcore::WorkDir("gui_window"); }

GeneratedGuiImage Image(const std::string& name, const std::string& file, std::uint32_t colour, int x, int y, int w,
                        int h)
{
    GeneratedGuiImage im;
    im.name = name;
    im.file = file;
    im.colour = colour;
    im.x = x, im.y = y, im.w = w, im.h = h;
    im.screenW = 640;
    im.screenH = 480;
    return im;
}

GeneratedGuiControl Control(const std::string& kind, const std::string& name, float x, float y, float w, float h,
                            std::vector<std::string> keys)
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = x, c.y = y, c.w = w, c.h = h;
    c.keys = std::move(keys);
    return c;
}

// Windows that use every kind's keys.
std::vector<GeneratedGuiWindow> SeedWindows()
{
    std::vector<GeneratedGuiWindow> out;

    GeneratedGuiWindow a;
    a.name = "kinds";
    a.screenSize = std::array<int, 2>{640, 480};
    a.size = std::array<int, 2>{400, 300};
    a.x = 20, a.y = 30;
    a.renderLevel = 3;
    a.margin = "L 100";
    a.points = {{0, 0}, {400, 0}, {200, 300}};
    a.keys = {"(fontColor 1 1 0 1)",  "(fontSize 1.5)",    "(fontOffset -1)",    "(onChangeVis \"Vis\")",
              "(clearImgsOnClose 1)", "(alwaysVisible 1)", "(renderOnSaving 0)", "(alwaysUpdate 1)"};
    GeneratedGuiImage bg = Image("bg", "data\\gui\\bg", 0x102030, 0, 300, 400, 300);
    bg.extra = "(move 2 3) (color 1 0.5 0.5 1) (noFilter 1) (rotateSpeed 10)";
    a.images = {bg, Image("local", "data\\gui\\loc", 0x405060, 0, 10, 10, 10)};
    a.images.back().extra = "(def (screenSize 0 0) (coords 1 1 4 4) (fileName \"local\" \"gui\\loc\"))";
    GeneratedGuiControl label =
        Control("LABEL", "title", 10, 40, 200, 30,
                {"(align \"center\")", "(fontShadow 0)", "(fontColor 0 1 0 1)", "(hint \"h\")"});
    label.text = "%s%d";
    label.images = {Image("", "data\\gui\\lab", 0x203040, 10, 40, 200, 30)};
    label.keys.push_back("(imgIn (align \"RIGHT\") (margin 3) (marginEdge 2) (size 8 8) (def (screenSize 640 480) "
                         "(fileName \"data\\gui\\in\")))");
    GeneratedGuiControl button =
        Control("BUTTON", "ok", 10, 90, 100, 30,
                {"(onClick \"C\")", "(onDown \"D\")", "(onUp \"U\")", "(onRClick \"R\")", "(shortcutKey \"m\" \"tab\")",
                 "(kindModal \"ok\")", "(inactiveOnMoving 1)", "(default 1)", "(onChangeOver \"O\")"});
    GeneratedGuiControl sw = Control("BUTTON_EX", "sw", 120, 90, 60, 30,
                                     {"(switch 1)", "(cursorMode \"repair\")", "(cursorModeItem+ \"ALL\" \"WEAPON\")",
                                      "(cursorModeItem- \"MEDKIT\")", "(controlGUI \"kinds\")", "(newLevelObject)"});
    for (const char* state : {"on", "off", "on_over", "off_over", "off_over_play"})
        sw.images.push_back(Image(state, std::string("data\\gui\\") + state, 0x300000, 120, 90, 60, 30));
    GeneratedGuiControl snd = Control("BUTTON_SOUND", "snd", 190, 90, 30, 30, {"(onShortcutKey \"K\")"});
    GeneratedGuiControl tabs = Control("TAB_CONTROL", "tabs", 0, 0, 0, 0, {"(activeTab 1)", "(canChangeIfMoving 0)"});
    for (int i = 0; i < 3; ++i) {
        GeneratedGuiControl tab =
            Control("TAB_BUTTON", "tab" + std::to_string(i), 10.0f + 60.0f * static_cast<float>(i), 140, 55, 20,
                    {"(fontColorSelect 1 0 0 1)", "(fontColorInactive 0 0 1 1)"});
        tab.images = {Image("active", "data\\gui\\act", 0x00a000, 10 + 60 * i, 140, 55, 20),
                      Image("inactive", "data\\gui\\ina", 0x0000a0, 10 + 60 * i, 140, 55, 20)};
        tab.keys.push_back("(field LABEL (name \"page" + std::to_string(i) + "\") (pos 10 200) (size 100 40))");
        tab.partKey = "tab";
        tabs.parts.push_back(tab);
    }
    GeneratedGuiControl child = Control("OBJECT", "child", 10, 260, 50, 20, {"(parent \"tab1\")", "(onOver \"V\")"});
    // A list with rows, a tag, a row template and its own scroll bar (up, down, indicator), and a
    // free bar owned by name.
    GeneratedGuiControl list =
        Control("LIST", "list", 220, 290, 150, 120, {"(itemsSpace 2)", "(itemPos 0)", "(itemPos 20)", "(alignTags 1)"});
    for (int i = 0; i < 5; ++i) {
        GeneratedGuiControl row = Control("LABEL", "row" + std::to_string(i), 220, 200, 140, 20, {});
        row.text = "row %s " + std::to_string(i);
        row.images = {Image("", "data\\gui\\row", 0x404040, 220, 200, 140, 20)};
        list.parts.push_back(row);
    }
    GeneratedGuiControl tag = Control("", "tl", 0, 0, 8, 20, {});
    tag.partKey = "tagLeft";
    tag.images = {Image("sel", "data\\gui\\tag", 0xa0a000, 0, 20, 8, 20)};
    GeneratedGuiControl templ = Control("", "tmp", 0, 0, 140, 20, {"(alignH \"left\")"});
    templ.partKey = "memoTmp";
    GeneratedGuiControl bar = Control("", "bar", 372, 290, 16, 120,
                                      {"(type \"VERTICAL\")", "(posA 372 274)", "(sizeA 16 88)", "(val 0.5)",
                                       "(valMin 0)", "(valMax 1)", "(scrollStart 0.3)", "(scrollInterval 0.1)"});
    bar.partKey = "scrollBar";
    const char* roles[] = {"button_up", "button_down", "indicator"};
    for (const char* role : roles) {
        GeneratedGuiControl element = Control("", "", 372, 290, 16, 16, {});
        element.partKey = role;
        element.images = {Image("off", "data\\gui\\el", 0x808080, 372, 290, 16, 16)};
        bar.parts.push_back(element);
    }
    list.parts.insert(list.parts.begin(), {tag, templ, bar});
    GeneratedGuiControl freeBar = Control("SCROLL_BAR", "free", 390, 290, 16, 120,
                                          {"(type \"HORIZONTAL\")", "(owner \"memo\")", "(posA 390 274)"});
    GeneratedGuiControl edit =
        Control("EDIT", "edit", 10, 290, 150, 20, {"(text \"typed\")", "(fontColorActive 1 1 1 1)", "(fontShadow 1)"});
    GeneratedGuiControl memo = Control("MEMO", "memo", 10, 250, 150, 40,
                                       {"(alignH \"center\")", "(alignV \"bottom\")", "(lineSpace -3)",
                                        "(fontColor 1 1 1)", "(default)", "(text \"a b c d e f g\")"});
    a.controls = {label, button, sw, snd, tabs, child, list, edit, memo, freeBar};
    out.push_back(a);

    // A sizeable window's frame, a text view's mode, a file without its reference size.
    GeneratedGuiWindow f;
    f.name = "frame";
    f.screenSize = std::array<int, 2>{640, 480};
    f.keys = {"(frameSize 16)", "(bkgColor 0 0 0.5 0.8)", "(ps 100 100 300 200)", "(control \"click\")"};
    const char* pieces[] = {"fr_lt", "fr_lb", "fr_rt", "fr_rb", "fr_l", "fr_r", "fr_t", "fr_b"};
    for (const char* piece : pieces) {
        GeneratedGuiImage im = Image("", std::string("data\\gui\\") + piece, 0x556677, 0, 0, 0, 0);
        im.texW = im.texH = 16;
        f.keyedImages.emplace_back(piece, im);
    }
    out.push_back(f);

    GeneratedGuiWindow z;
    z.screenSize.reset();
    z.size = std::array<int, 2>{10, 10};
    z.keys = {"(margin \"Q\" 5)", "(points (1 2) x (3))"};
    out.push_back(z);

    // Found: coordinates past the 32-bit range made pixel rectangles no int can hold.
    GeneratedGuiWindow huge;
    huge.name = "huge";
    huge.screenSize = std::array<int, 2>{640, 480};
    huge.x = 2147483647, huge.y = -2147483647 - 1;
    huge.size = std::array<int, 2>{2147483647, 2147483647};
    huge.controls = {Control("BUTTON", "far", 1e30f, -1e30f, 3e38f, 1e10f, {}),
                     Control("LABEL", "wide", 10, 20, 1e20f, 1e20f, {})};
    out.push_back(huge);

    // Found: image variants for screens of 2^31 pixels, whose order summed their sides in 32 bits.
    GeneratedGuiWindow tall;
    tall.name = "tall";
    tall.keys = {"(img (name \"t\") (size 10 10) (def (screenSize 640 2147483648) (fileName \"data\\\\gui\\\\fr_l\"))"
                 " (def (screenSize 2147483647 2147483647) (fileName \"data\\\\gui\\\\fr_r\")))"};
    out.push_back(tall);

    // Found: a list's scroll bar that named another owner (a memo made inside it) stayed in that
    // owner's slot when the list took it; the memo told the freed bar it was going.
    GeneratedGuiWindow shared;
    shared.name = "shared";
    shared.keys = {"(field LIST (name \"l\") (scrollBar (field MEMO (name \"memo\")) (type \"HORIZONTAL\")"
                   " (owner \"memo\")))"};
    out.push_back(shared);
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Input(std::initializer_list<Event> events)
{
    for (const Event& e : events) {
        mouse.HandleMessage(e);
        keyboard.HandleMessage(e);
    }
    mouse.Update();
    keyboard.Update();
    guiManager.Update();
}

void Exercise(GuiWindow* window)
{
    if (!guiManager.ShowWindow(window, true)) return;
    const std::uint32_t left = platform::kMouseLeft;
    Input({Event::MouseMove(60, 200, 0)});
    Input({Event::MouseButton(EventType::MouseDown, 60, 200, left, left)});
    Input({Event::MouseButton(EventType::MouseUp, 60, 200, left, 0)});
    Input({Event::MouseMove(300, 300, 0)});
    guiManager.Render();
    guiManager.ShowWindow(window, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(Dir());
    static RecordingDevice device(8, 640, 480);
    static BitmapFont font;
    std::ofstream(Dir() + "/font.tga", std::ios::binary) << fontfix::FontTga(128, 20, 16, {{7, 6, 6, 6}});
    try {
        font.Load("font.tga", "a%sb");
    } catch (const Exception&) {}
    SetEngineMainFont(&font, false);
    guiManager.Setup();

    // The seeds, and the images they name, written into the work directory.
    const std::vector<GeneratedGuiWindow> windows = SeedWindows();
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::string name = "seed" + std::to_string(i) + ".gui";
        std::string error;
        if (!WriteGeneratedGuiWindow(windows[i], Dir(), name, &error)) continue;
        if (seedDir)
            std::ofstream(std::string(seedDir) + "/gui" + std::to_string(i), std::ios::binary)
                << ReadFile(Dir() + "/" + name);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kFiles[] = {"in.gui", "in.GuiSizeable", "in.GuiTextView"};
    for (const char* file : kFiles) {
        if (!fuzzcore::WriteInput(Dir() + "/" + file, data, size)) return 0;
        const std::size_t before = guiManager.LiveWindows().size();
        GuiWindow* window = nullptr;
        try {
            window = guiManager.AddGUI(file, nullptr, false);
        } catch (const Exception&) {
            if (guiManager.LiveWindows().size() != before) std::abort(); // a refused file adds nothing
            continue;
        }
        if (!window || guiManager.LiveWindows().size() != before + 1) std::abort();
        try {
            Exercise(window);
        } catch (const Exception&) {}
        guiManager.Clear();
        if (!guiManager.LiveWindows().empty() || !guiManager.OpenWindows().empty()) std::abort();
    }
    textureRegistry.Collect();
    return 0;
}
