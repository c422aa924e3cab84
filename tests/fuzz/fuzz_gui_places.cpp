// Fuzz target: window files that bear the game's item places. The input is the bytes of a window
// file, loaded as a plain window, as a HiTechRunning window and as a DefectiveItems window (the
// game's control kinds registered: places with their grids, class rules, `item` keys and mirrors,
// multi-places with labels, item icons with `place` counts, place mirrors and hi-tech places). A
// loaded window is opened, offered the mouse for a few frames with the game's item pass run for a
// hero (icons picked up, carried and dropped), drawn, closed and deleted. A refused file is a
// clear error and leaves the manager as it was; no icon outlives its window. The seeds come from
// the GUI generator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/Hero.h"
#include "actors/ItemClasses.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/HiTechPlaces.h"
#include "graphics/TextureRegistry.h"
#include "gui/GuiManager.h"
#include "platform/Events.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/graphics/RecordingDevice.h"
#include "tools/gui/GuiGenerator.h"

namespace {

using platform::Event;
using platform::EventType;

const std::string& Dir() { return fuzzcore::WorkDir("gui_places"); }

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

std::vector<GeneratedGuiWindow> SeedWindows()
{
    std::vector<GeneratedGuiWindow> out;
    GeneratedGuiWindow a;
    a.name = "places";
    a.screenSize = std::array<int, 2>{640, 480};
    a.size = std::array<int, 2>{640, 480};
    a.controls = {
        Control("PLACE", "pMain", 20, 200, 160, 80,
                {GuiCellsKey(4, 2, {1, 1, 0, 1, 1, 1, 1, 1}), GuiAcceptKey({"ALL"}), "(exceptClass \"MEDKIT\")",
                 "(inventory 1)", "(placeType \"RIGHT_BOTTOM\" \"ROW\")", GuiItemKey("data\\items\\coin.item", 3),
                 GuiItemKey("data\\items\\blade.weapon", 0), "(shortCutKeyVis \"F1\")"}),
        Control("PLACE", "hand", 220, 200, 40, 80,
                {GuiCellsKey(1, 2, {}), GuiAcceptKey({"WEAPON_HIT", "ARMOUR_SHIELD"}), "(mirror \"pMain\")",
                 "(preferMirror \"WEAPON\")"}),
        Control("LABEL", "count", 300, 230, 40, 20, {}),
        Control("MULTIPLACE", "pouch", 300, 200, 40, 40,
                {GuiCellsKey(1, 1, {}), GuiAcceptKey({"BATTERY"}), "(label \"count\")",
                 GuiItemKey("data\\items\\coin.item", 2147483647)}),
        Control("HITECHPLACE", "ht", 360, 200, 40, 40,
                {GuiCellsKey(1, 1, {}), GuiAcceptKey({"HITECH"}), "(shortcutKey \"INACTIVE\" \"m\" \"tab\")"}),
        Control("HITECHPLACE", "ht2", 410, 200, 40, 40, {GuiCellsKey(1, 1, {}), "(shortcutKey \"LOCAL_KEY\" \"x\")"}),
        Control("PLACE_MIRROR", "shown", 460, 200, 40, 40, {"(hiTechMirror)"}),
        Control("DYNAMIC", "gem", 0, 20, 40, 40,
                {"(dClass \"BATTERY\")", "(autoPlace \"LEFT_BOTTOM\")", "(place \"pMain\" 12)"}),
        Control("DYNAMIC", "two", 0, 20, 40, 80, {"(dClass \"WEAPON_HIT\")", "(mirror 1)", "(place \"hand\")"}),
        Control("DYNAMIC", "lost", 0, 20, 40, 40, {"(dClass \"ALL\")", "(place \"count\" 3)"}),
    };
    out.push_back(a);

    GeneratedGuiWindow r;
    r.name = "running";
    r.screenSize = std::array<int, 2>{640, 480};
    r.size = std::array<int, 2>{200, 60};
    r.keys = {"(place (pos 10 50) (size 40 40))", "(place (pos 60 50) (size 40 40))", "(place)"};
    out.push_back(r);

    GeneratedGuiWindow d;
    d.name = "defect";
    d.screenSize = std::array<int, 2>{640, 480};
    d.size = std::array<int, 2>{100, 200};
    for (const char* name : {"weapon", "ARMOUR", "shield", "helmet", "other"}) {
        GeneratedGuiImage im;
        im.name = name;
        im.file = std::string("data\\gui\\") + name;
        im.colour = 0x808080;
        im.x = 0, im.y = 40, im.w = 40, im.h = 40;
        im.screenW = 640, im.screenH = 480;
        d.images.push_back(im);
    }
    out.push_back(d);

    GeneratedGuiWindow z;
    z.name = "bad";
    z.screenSize = std::array<int, 2>{640, 480};
    z.controls = {Control("PLACE", "p", 0, 10, 0, 0, {"(cells 200 -3 1 1)", "(mirror \"p\")", "(item)"}),
                  Control("MULTIPLACE", "m", 0, 10, 10, 10, {"(cells 1 1)", "(label \"p\")"}),
                  Control("DYNAMIC", "i", 0, 10, 0, 0, {"(place \"p\" -5)", "(place)"})};
    out.push_back(z);

    // Found: a place named as mirror by two others kept its first partner pointing at it; the
    // partner read the place after it was freed.
    GeneratedGuiWindow twice;
    twice.name = "twice";
    twice.screenSize = std::array<int, 2>{640, 480};
    twice.controls = {Control("PLACE", "p", 0, 10, 10, 10, {"(cells 1 1)"}),
                      Control("PLACE", "q", 20, 10, 10, 10, {"(cells 1 1)", "(mirror \"p\")"}),
                      Control("PLACE", "r", 40, 10, 10, 10, {"(cells 1 1)", "(mirror \"p\")"})};
    out.push_back(twice);
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Frame(std::initializer_list<Event> events, Hero& hero)
{
    for (const Event& e : events) {
        mouse.HandleMessage(e);
        keyboard.HandleMessage(e);
    }
    mouse.Update();
    keyboard.Update();
    guiManager.Update();
    GameGui().UpdateGameInputFor(guiManager, &hero);
}

void Exercise(GuiWindow* window, Hero& hero)
{
    if (!guiManager.ShowWindow(window, true)) return;
    if (auto* running = dynamic_cast<HiTechRunningWindow*>(window)) running->Refresh(&hero);
    const std::uint32_t left = platform::kMouseLeft, right = platform::kMouseRight;
    // Clicks over the seed's places: a pick-up, a carry, a drop (or a swap), a right click.
    const int points[][2] = {{40, 260}, {240, 230}, {320, 260}, {380, 260}, {60, 220}};
    for (const auto& p : points) {
        Frame({Event::MouseMove(p[0], p[1], 0)}, hero);
        Frame({Event::MouseButton(EventType::MouseDown, p[0], p[1], left, left)}, hero);
        Frame({Event::MouseButton(EventType::MouseUp, p[0], p[1], left, 0)}, hero);
    }
    Frame({Event::MouseButton(EventType::MouseDown, 380, 260, right, right)}, hero);
    Frame({Event::MouseButton(EventType::MouseUp, 380, 260, right, 0)}, hero);
    guiManager.Render();
    guiManager.ShowWindow(window, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(Dir());
    static RecordingDevice device(8, 640, 480);
    guiManager.Setup();
    RegisterGameGuiKinds();
    InstallItemClasses();
    std::filesystem::create_directories(Dir() + "/data/items");
    std::ofstream(Dir() + "/data/items/coin.item", std::ios::binary)
        << "(itemType BATTERY)\n(guiObject (DYNAMIC (size 40 40)))\n";
    std::ofstream(Dir() + "/data/items/blade.weapon", std::ios::binary)
        << "(itemType WEAPON_HIT_SWORD1)\n(guiObject (DYNAMIC (size 40 80) (mirror 1)))\n";

    const std::vector<GeneratedGuiWindow> windows = SeedWindows();
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const std::string name = "seed" + std::to_string(i) + ".gui";
        std::string error;
        if (!WriteGeneratedGuiWindow(windows[i], Dir(), name, &error)) continue;
        if (seedDir)
            std::ofstream(std::string(seedDir) + "/places" + std::to_string(i), std::ios::binary)
                << ReadFile(Dir() + "/" + name);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* const kClasses[] = {nullptr, "HiTechRunning", "DefectiveItems"};
    static Hero hero;
    for (const char* className : kClasses) {
        if (!fuzzcore::WriteInput(Dir() + "/in.gui", data, size)) return 0;
        const std::size_t before = guiManager.LiveWindows().size();
        GuiWindow* window = nullptr;
        try {
            window = guiManager.AddGUI("in.gui", className, false);
        } catch (const Exception&) {
            if (guiManager.LiveWindows().size() != before) std::abort(); // a refused file adds nothing
            continue;
        }
        if (!window || guiManager.LiveWindows().size() != before + 1) std::abort();
        try {
            Exercise(window, hero);
        } catch (const Exception&) {}
        guiManager.Clear();
        if (!guiManager.LiveWindows().empty() || !guiManager.OpenWindows().empty()) std::abort();
        if (GameGui().hiTechMirror || GameGui().defectiveItems) std::abort(); // no link outlives its window
        // A carried icon went with the clear; what dropped to the store waits there.
        if (guiManager.GetCarriedItem()) std::abort();
    }
    textureRegistry.Collect();
    return 0;
}
