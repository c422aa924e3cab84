// The windows of a teleport without a fixed destination: the first lists the available
// locations, those of a biome behind one button per biome (which opens a second window with that
// biome's locations), the rest directly. Choosing a location closes both windows and starts the
// teleport's departure there; cancel (and esc) closes the window.
//
// The windows keep the teleport's id in its location and the locations' names and files, not
// pointers: the teleport or the list of available locations may change while a window is open,
// and a teleport gone by the time a location is chosen is looked up in vain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/ItemDialog.h"

class Object;
class TELEPORT;

struct TeleportDestination {
    std::string name, file;
};
struct TeleportBiome {
    std::string biome;
    std::vector<TeleportDestination> locations;
};

// The teleport of that id in the active location, null when there is none.
TELEPORT* FindTeleport(std::int32_t teleportId);

class TeleportWindow : public ItemDialog {
public:
    TeleportWindow() { kind |= kWindowTeleport; }

    // The available locations but the teleport's own, by biome.
    void Setup(TELEPORT* teleport, Object* actor);
    // Opens the window for the teleport in the middle of the screen; null without the template.
    static TeleportWindow* OpenFor(TELEPORT* teleport, Object* actor);

    std::int32_t teleportId = -1;
    std::vector<TeleportBiome> groups;
    std::vector<TeleportDestination> plain;

protected:
    void Fill() override;
};

class TeleportLocationDialog : public ItemDialog {
public:
    TeleportLocationDialog() { kind |= kWindowTeleportLocation; }

    std::int32_t teleportId = -1;
    TeleportBiome group;
    TeleportWindow* parentWindow = nullptr;

protected:
    void Fill() override;
};

// A location button: closes its window (and the first window under a biome window), then the
// teleport, when it is still there, departs for the file.
class TeleportLocationAction : public DialogAction {
public:
    void Execute() override;

    std::int32_t teleportId = -1;
    std::string file;
};

// A biome button: opens the biome's window above the first one, next to the button.
class TeleportBiomeAction : public DialogAction {
public:
    void Execute() override;

    std::int32_t teleportId = -1;
    TeleportBiome group;
};
