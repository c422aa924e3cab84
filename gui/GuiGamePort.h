// The port of the game code: what the GUI manager asks of the game built above it (items, hero
// status, the game's updating switch).
//
// One abstract class with do-nothing defaults, so the GUI runs on its own (no items, nothing to
// show in the status displays, the game always updating). The program's entry installs the game's
// object (SetGuiGamePort); not owned, null restores the default.
#pragma once

#include <cstdint>

class GuiManager;
class Object;

class GuiGamePort {
public:
    virtual ~GuiGamePort() = default;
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
    // Fills the talk menu window of that name for the actor and the user (the hero) and opens it
    // modal; nothing without the game's talk windows.
    virtual void ShowActorList(GuiManager& /*manager*/, const char* /*window*/, Object* /*actor*/, Object* /*user*/) {}
};

namespace ports {
GuiGamePort& GuiGame();
void SetGuiGamePort(GuiGamePort* port);
} // namespace ports
