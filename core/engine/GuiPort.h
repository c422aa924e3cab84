// The port of the GUI: what the engine's frame loop and loading screens, the scene objects (the
// teleport window) and the locations (the mouse control and the editor) need of the window
// framework built above them.
//
// One abstract class with do-nothing defaults: no windows, nothing takes the mouse or the keys.
// The program's entry installs the GUI subsystem's object (SetGuiPort); not owned, null restores
// the default.
#pragma once

#include <cstdint>

class Object;
class ParconNode;
class TELEPORT;

class GuiPort {
public:
    virtual ~GuiPort() = default;

    // ---------------------------------------------------------------- the engine
    virtual void Setup() {}  // GuiManager::Setup
    virtual void Update() {} // GuiManager::Update (input to the windows)
    virtual void Render() {} // GuiManager::Render (inside the HUD pass)
    virtual void Clear() {}  // GuiManager::Clear
    // The cursor window's image of that name shown (SetCursorImage); ClearCursorImage with no name
    // hides every cursor image.
    virtual void SetCursorImage(const char* /*name*/) {}
    virtual void ClearCursorImage() {}
    // Replaces the info memo's text (null: empty).
    virtual void SetInfoText(const char* /*text*/) {}
    // The mouse carries an item (the cursor window is then not drawn).
    virtual bool MouseCarriesItem() { return false; }
    // Draws the cursor window (GuiWindow::Render).
    virtual void RenderCursorWindow() {}
    // Draws a window (a progress bar's background); window is the GUI's own object.
    virtual void RenderWindow(void* /*window*/) {}
    // A full-screen picture window (loading screen) of the given size, drawn and deleted.
    virtual void* CreatePictureWindow(const char* /*image*/, int /*width*/, int /*height*/) { return nullptr; }
    virtual void DeleteWindow(void* /*window*/) {}

    // ---------------------------------------------------------------- scene objects
    // Closes the windows docked left and right and opens the teleport destination window for the
    // teleport and actor.
    virtual void OpenTeleportWindow(TELEPORT* /*teleport*/, Object* /*actor*/) {}

    // ---------------------------------------------------------------- locations
    // A GUI window took the mouse this frame.
    virtual bool GuiTookMouse() { return false; }
    // A modal GUI window is open: the camera ignores the keys and the wheel.
    virtual bool ModalWindowOpen() { return false; }
    // A GUI cursor mode (repair, charge, identify) is active: the location keeps its cursor image.
    virtual bool CursorModeActive() { return false; }
    // The info line under the cursor, in a colour.
    virtual void ShowInfoText(const char* /*text*/, std::uint32_t /*colour*/) {}
    // An open GUI window takes the keyboard this frame: the location editor keeps its hands off.
    virtual bool GuiTakesKeyboard() { return false; }

    // ---------------------------------------------------------------- actors
    // Fills the window of that name ("actor_list") for the actor and the user and opens it modal.
    virtual void ShowActorList(const char* /*window*/, Object* /*actor*/, Object* /*user*/) {}
    // Closes the open windows docked on the margin sides (bits) in a mode.
    virtual void CloseDocked(int /*sides*/, int /*mode*/) {}

    // ---------------------------------------------------------------- hero windows
    // A hero window of a kind ("inventory", "characteristics", "hiTech") read from its definition
    // list, owned by the hero (owner); null when no GUI makes it (the default). The hero deletes
    // it with DeleteHeroWindow.
    virtual void* CreateHeroWindow(const char* /*kind*/, Object* /*owner*/, const ParconNode* /*definition*/)
    {
        return nullptr;
    }
    virtual void DeleteHeroWindow(void* /*window*/) {}
    // Registers the window with the GUI manager when it has none yet; removes it; closes it.
    virtual void AttachHeroWindow(void* /*window*/) {}
    virtual void DetachHeroWindow(void* /*window*/) {}
    virtual void CloseHeroWindow(void* /*window*/) {}
    virtual bool HeroWindowIsOpen(void* /*window*/) { return false; }
    // Refreshes the characteristics window's labels of a group (HeroLabels below).
    virtual void RefreshHeroWindow(void* /*window*/, int /*labels*/) {}
    // Offers an item to the inventory window: the places other than "pMain" (their mirrors first)
    // when usable, then "pMain"; an item without an icon goes nowhere. The result says where it
    // went (HeroPut below).
    virtual int PutInHeroInventory(void* /*window*/, Object* /*item*/, bool /*usable*/) { return 0; }
    // ---------------------------------------------------------------- hi-tech abilities
    // Shows a hero window that is not shown (no close callback); then, when it is shown, sets the
    // item cursor mode, keeping it and telling the open windows.
    virtual void OpenHeroWindowInCursorMode(void* /*window*/, std::uint32_t /*mode*/) {}

    enum HeroLabels : int {
        kLabelsAll = 0,
        kLabelsExperience,
        kLabelsLife,
        kLabelsEnergy,
        kLabelsArmour,
        kLabelsDamage
    };
    enum HeroPut : int {
        kPutNowhere = 0,
        kPutInPlace = 1,  // an equipment place: the hero equips the item, which leaves the location
        kPutIconOnly = 2, // a place shows it, the item stays where it is
        kPutInMain = 3,   // in the main place: the item joins the carried items
    };
};

namespace ports {
GuiPort& Gui();
void SetGuiPort(GuiPort* port);
} // namespace ports
