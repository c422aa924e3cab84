// The game's side of the GUI: the GuiGamePort the program installs (the in-game item handling
// after the windows' pass, the hero's status displays, the game's updating switch and active
// location, the item type names), the GUI state of the game floor (the places and item icons
// under the mouse this frame, the hi-tech mirror, the DefectiveItems window, the icon store) and
// the registration of the game's control kinds and window classes with the GUI's tables.
//
// The hero is the actor the active location's camera follows.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/GuiGamePort.h"
#include "gui/GuiWindow.h"

class Actor;
class DefectiveItemsWindow;
class GameObject;
class GuiControl;
class GuiManager;
class Hero;
class ItemIcon;
class ItemPlace;
class PlaceMirror;

class GameGuiHooks : public GuiGamePort {
public:
    // The cursor mode bits of the item operations.
    static constexpr std::uint32_t kModeRepair = 0x1, kModeCharge = 0x2, kModeIdentify = 0x4, kModeScanner = 0x8;
    static constexpr int kAltKey = 133;

    GameGuiHooks();
    ~GameGuiHooks() override;

    bool IsUpdating() override;
    void UpdateGameInput(GuiManager& manager) override;
    void UpdateStatusControls(GuiManager& manager) override;
    bool HasActiveLocation() override;
    void MarkViewChanged() override;
    std::uint32_t ItemTypeFromName(const char* name, bool placeForm) override;
    // An actor's talk menu (game/ui/TalkWindows).
    void ShowActorList(GuiManager& manager, const char* window, Object* actor, Object* user) override;

    // The in-game pass and the status displays for a given hero (none: no hero).
    void UpdateGameInputFor(GuiManager& manager, Actor* hero);
    void UpdateStatusControlsFor(GuiManager& manager, Actor* hero);

    // Filled while the windows are updated (PLACE::OnOver, DYNAMIC::OnOver); a new frame of the
    // manager starts the lists afresh.
    void AddPlaceUnderMouse(GuiManager& manager, ItemPlace* place);
    void AddIconUnderMouse(GuiManager& manager, ItemIcon* icon);
    const std::vector<ItemPlace*>& PlacesUnderMouse(const GuiManager& manager);
    const std::vector<ItemIcon*>& IconsUnderMouse(const GuiManager& manager);
    // A control about to be destroyed leaves every list and link of the game's GUI state.
    void ForgetControl(const GuiControl* control);

    // Where icons dropped into the world or taken out of a place without a target wait (never
    // drawn).
    GuiWindow& IconStore() { return iconStore_; }

    PlaceMirror* hiTechMirror = nullptr;
    DefectiveItemsWindow* defectiveItems = nullptr;

private:
    void StartFrame(const GuiManager& manager);

    std::int32_t frame_ = -1;
    std::vector<ItemPlace*> places_;
    std::vector<ItemIcon*> icons_;
    GuiWindow iconStore_;
};

// The items the player holds on the mouse: those the icons of the manager's hand window own (an
// item lifted out of a window or picked up leaves its holder while it is carried), in order.
std::vector<GameObject*> ItemsInHand(GuiManager& manager);
// Destroys the icons of the hand window and the items they own: a game replaced (a load, a new
// game, its end) takes with it what the player held of it.
void DestroyItemsInHand(GuiManager& manager);

// The one instance (installed as the GUI's game port by the program).
GameGuiHooks& GameGui();
// The hero: the actor the active location's camera follows when it is a Hero, else null.
Hero* GameHero();
// Fills the GUI factory's rows of PLACE, PLACE_MIRROR, MULTIPLACE, HITECHPLACE,
// HITECHPLACE_RUNNING and DYNAMIC, the window classes HiTechRunning and DefectiveItems, and the
// items' icon release. Safe to call again.
void RegisterGameGuiKinds();
