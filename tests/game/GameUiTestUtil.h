// Shared fixture of the game GUI tests (places, item icons, hi-tech places, carried items, status
// displays): the GUI fixture of tests/gui (the real device on a 320 x 240 offscreen window, the GUI
// manager set up for it, window files from the generator) with the game's control kinds
// registered, items made in code, and the game's in-game pass run after each frame for a given
// hero.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/Armour.h"
#include "actors/Hero.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/Weapon.h"
#include "game/ui/GameGuiHooks.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/ItemWindow.h"
#include "gui/GuiMemo.h"
#include "tests/gui/GuiTestUtil.h"

namespace uitest {

// Item type flags used by the tests.
inline constexpr std::uint32_t kSword = 0x140004, kBattery = 0x20000, kShield = 0x2400000, kHelmet = 0x1400000,
                               kArmour = 0xC00000, kMedkit = 0x4000000, kHiTechType = 0x8000001;

// A control row of a window description: kind, name, position (lower-left, y down from the
// window's top) and size, with raw keys.
inline GeneratedGuiControl Field(const std::string& kind, const std::string& name, int x, int y, int w, int h,
                                 std::vector<std::string> keys = {})
{
    return GuiControlAt(kind, name, x, y, w, h, std::move(keys));
}

class GameUiFixture : public guitest::GuiFixture {
protected:
    void SetUp() override
    {
        guitest::GuiFixture::SetUp();
        RegisterGameGuiKinds();
        InstallItemClasses();
    }

    // Writes a definition file at the data path (backslashes as the game writes them).
    void WriteData(const std::string& dataPath, const std::string& text)
    {
        std::string rel = dataPath;
        for (char& c : rel)
            if (c == '\\') c = '/';
        testutil::WriteFile(dir.path() / rel, text);
    }

    // A full-screen window of the controls, added to the manager and shown.
    GuiWindow* Show(const std::string& name, std::vector<GeneratedGuiControl> controls)
    {
        GeneratedGuiWindow w = guitest::FullScreenWindow(name);
        w.controls = std::move(controls);
        GuiWindow* window = Add(w, "data\\gui\\" + name + ".gui");
        if (window) guiManager.ShowWindow(window, true);
        return window;
    }

    // A window of class T (an ItemWindow by default) read from the controls, registered and shown.
    // height: of a strip along the bottom of the screen (0: the whole screen), whose controls
    // are placed from the strip's top.
    template <typename T = ItemWindow>
    T* ShowWindowOf(const std::string& name, std::vector<GeneratedGuiControl> controls, int height = 0)
    {
        GeneratedGuiWindow w = guitest::FullScreenWindow(name);
        if (height > 0) w.size = std::array<int, 2>{320, height};
        w.controls = std::move(controls);
        const std::string path = "data\\gui\\" + name + ".gui";
        WriteWindow(w, path);
        auto window = std::make_unique<T>();
        window->manager = &guiManager;
        window->LoadFile(path.c_str());
        T* raw = window.get();
        guiManager.RegisterWindow(std::move(window), false);
        guiManager.ShowWindow(raw, true);
        return raw;
    }

    // The info memo (the one marked "default") in a strip along the bottom of the screen, shown;
    // null when it cannot be made.
    GuiMemo* ShowInfoMemo()
    {
        GeneratedGuiWindow strip = guitest::FullScreenWindow("info");
        strip.size = std::array<int, 2>{320, 40};
        strip.controls = {Field("MEMO", "memo", 0, 40, 320, 40, {"(default 1)"})};
        GuiWindow* window = Add(strip, "data\\gui\\info.gui");
        if (!window) return nullptr;
        guiManager.ShowWindow(window, true);
        return dynamic_cast<GuiMemo*>(guiManager.infoMemo);
    }

    template <typename T = ItemPlace>
    T* PlaceOf(GuiWindow* window, const char* name)
    {
        return dynamic_cast<T*>(window ? window->FindControl(name, kGuiPlace) : nullptr);
    }

    // An item of that class with the type flags and a 20 x 20 icon definition; owned by the test
    // until an icon takes it.
    template <typename T = Item>
    std::unique_ptr<T> MakeItem(std::uint32_t type, const std::string& visibleName = "", int size = 20)
    {
        auto item = std::make_unique<T>();
        item->itemType = type;
        item->guiObject = "(DYNAMIC (size " + std::to_string(size) + " " + std::to_string(size) + "))";
        if (!visibleName.empty()) item->SetVisibleName(visibleName.c_str());
        return item;
    }

    // The item's icon, owning the item, not yet in a place.
    template <typename T = Item>
    ItemIcon* IconFor(std::unique_ptr<T> item, GuiWindow* window)
    {
        Item& raw = *item;
        ItemIcon* icon = MakeItemIcon(raw, window);
        if (icon) icon->Own(std::unique_ptr<GameObject>(item.release()));
        return icon;
    }

    // A click of the left (or right) button at the point, then the game's pass for the hero.
    void Click(int x, int y, Actor* hero = nullptr, std::uint32_t button = platform::kMouseLeft)
    {
        Frame({platform::Event::MouseMove(x, y, mouse.Held()), Down(x, y, button)});
        GameGui().UpdateGameInputFor(guiManager, hero);
        Frame({Up(x, y, button)});
        GameGui().UpdateGameInputFor(guiManager, hero);
    }
    void Hover(int x, int y, Actor* hero = nullptr)
    {
        MoveTo(x, y);
        GameGui().UpdateGameInputFor(guiManager, hero);
    }
    ItemIcon* Carried() { return dynamic_cast<ItemIcon*>(guiManager.GetCarriedItem()); }
};

} // namespace uitest
