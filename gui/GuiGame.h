// What the GUI manager asks of the game code above it (items, hero status, the game's updating
// switch). The game installs its own derived object; every call has a do-nothing default, so the
// GUI runs on its own (no items, nothing to show in the status displays, the game always updating).
#pragma once

#include <cstdint>

class GuiManager;

class GuiGame {
public:
    virtual ~GuiGame() = default;
    // Whether the game's per-frame updating is on (a window is skipped in the pass while it is
    // off and the window has its renderOnSaving flag).
    virtual bool IsUpdating() { return true; }
    // The in-game item handling after the windows' pass.
    virtual void UpdateGameInput(GuiManager& /*manager*/) {}
    // The status displays (life, energy, ...).
    virtual void UpdateStatusControls(GuiManager& /*manager*/) {}
    // Whether the game has an active location (a docked window that closes marks its view changed).
    virtual bool HasActiveLocation() { return false; }
    // The active location's view changed size.
    virtual void MarkViewChanged() {}
    // The item-type bits of an item-type name ("WEAPON_HIT", ...), 0 for an unknown one. The item
    // kinds live with the items; the GUI alone knows only "ALL" (every bit, or in the place form
    // every bit but the lowest 16, which are not item kinds).
    virtual std::uint32_t ItemTypeFromName(const char* name, bool placeForm);
};

// The installed game object (a do-nothing default when none is installed); null restores it.
GuiGame& InstalledGuiGame();
void SetGuiGame(GuiGame* game);
