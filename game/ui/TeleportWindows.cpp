/*
 * Builds the two dialogs in which a teleport's destination is picked, and carries out the choice.
 * Setup copies the available locations into strings, Fill turns them into buttons, and each
 * destination or biome button gets an action holding its own copy of the data. A biome action
 * opens the second dialog and hands it the first as parent; a location action hides the open
 * dialogs and then looks the teleport up again by its id. Both dialogs must have their data set
 * before they are moved into ItemDialog::Open.
 */
#include "game/ui/TeleportWindows.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/engine/Display.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "game/LocationLists.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/Teleport.h"

namespace {

constexpr std::uint32_t kBackground = 0x99000000u, kBiomeColour = 0xffe8eeffu, kLocationColour = 0xffccddffu;
constexpr float kTitleSize = 0.75f, kButtonSize = 0.65f, kTitleGap = 10.0f, kButtonGap = 2.0f, kBlockGap = 9.0f;

// The localised "<prefix>.<name>", or null when the table lacks it. Names of any length form
// their key (no fixed buffer cuts them).
const char* Localised(const char* prefix, const std::string& name)
{
    const std::string key = std::string(prefix) + "." + name;
    return localStrings.Get(key.c_str(), true);
}

void CommonLook(ItemDialog& dialog)
{
    dialog.bkgColor = kBackground;
    dialog.fontSize = 0.5f;
    dialog.sideMargin = 20.0f;
}

void AddLocationButtons(ItemDialog& dialog, std::int32_t teleportId, const std::vector<TeleportDestination>& list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char* text = Localised("trnName", list[i].name);
        // The last button gets the wider gap that sets the list off from what follows: three
        // entries have gaps of 2, 2 and 9. An empty list adds nothing.
        auto* button = static_cast<DialogButton*>(
            dialog.AddLine(ItemDialog::kLineButton, text ? text : list[i].name.c_str(), kLocationColour, kButtonSize,
                           i + 1 == list.size() ? kBlockGap : kButtonGap));
        auto action = std::make_unique<TeleportLocationAction>();
        action->teleportId = teleportId;
        action->file = list[i].file;
        ItemDialog::SetAction(*button, std::move(action));
    }
}

} // namespace

TELEPORT* FindTeleport(std::int32_t teleportId)
{
    Location* location = ActiveLocation();
    // An id that belongs to an object of another type gives null too, through the dynamic_cast.
    return location ? dynamic_cast<TELEPORT*>(location->FindDevObject(teleportId)) : nullptr;
}

// ------------------------------------------------------------------ the first window

void TeleportWindow::Setup(TELEPORT* teleport, Object* /*actor*/)
{
    // Cleared before the early return below, so that a repeated Setup never appends to old entries
    // and one without a game leaves both lists empty.
    groups.clear();
    plain.clear();
    teleportId = teleport ? teleport->devId : -1;
    const Game* game = TheGame();
    if (!game) return;
    const auto* own = teleport ? dynamic_cast<const Location*>(teleport->location) : nullptr;
    // Stays null when there is no teleport, when its location is not a Location, or when that has
    // no file path; each is tested before the next is dereferenced.
    const char* ownFile = own && own->filePath ? own->filePath->c_str() : nullptr;
    std::vector<BioGroup> byBiome;
    std::vector<const AvailableLocation*> rest;
    game->GroupAvailableByBio(byBiome, rest, ownFile);
    for (const BioGroup& g : byBiome) {
        // The groups point at the game's location entries, so names and files are copied out while
        // those pointers are fresh.
        TeleportBiome copy{g.biome, {}};
        for (const AvailableLocation* l : g.locations) copy.locations.push_back({l->name, l->file});
        groups.push_back(std::move(copy));
    }
    for (const AvailableLocation* l : rest) plain.push_back({l->name, l->file});
}

void TeleportWindow::Fill()
{
    CommonLook(*this);
    const char* title = localStrings.Get("c.teleport", true);
    AddLine(kLineLabel, title ? title : "", 0, kTitleSize, kTitleGap);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const char* text = Localised("bioName", groups[i].biome);
        auto* button =
            static_cast<DialogButton*>(AddLine(kLineButton, text ? text : groups[i].biome.c_str(), kBiomeColour,
                                               kButtonSize, i + 1 == groups.size() ? kBlockGap : kButtonGap));
        auto action = std::make_unique<TeleportBiomeAction>();
        action->teleportId = teleportId;
        // The action takes the whole group by value, so the second window can be filled without
        // reading this window's list.
        action->group = groups[i];
        SetAction(*button, std::move(action));
    }
    AddLocationButtons(*this, teleportId, plain);
    AddCancelLine();
}

TeleportWindow* TeleportWindow::OpenFor(TELEPORT* teleport, Object* actor)
{
    auto window = std::make_unique<TeleportWindow>();
    window->Setup(teleport, actor);
    return static_cast<TeleportWindow*>(ItemDialog::Open(std::move(window), "teleport"));
}

// ------------------------------------------------------------------ the biome window

void TeleportLocationDialog::Fill()
{
    CommonLook(*this);
    // A biome without a localised name shows its own name as the title.
    const char* title = Localised("bioName", group.biome);
    AddLine(kLineLabel, title ? title : group.biome.c_str(), 0, kTitleSize, kTitleGap);
    AddLocationButtons(*this, teleportId, group.locations);
    AddCancelLine();
}

void TeleportBiomeAction::Execute()
{
    // Everything below is placed relative to the button and its window, so nothing opens without
    // both.
    if (!button || !button->window) return;
    GuiWindow* first = button->window;
    // The button's centre, y counted up from the bottom of the screen.
    const float sh = static_cast<float>(GetScreenHeight());
    // The casts through int drop the fraction: a button at 100 with width 45 has its centre at
    // 122.5, which becomes 122.
    const float cx = static_cast<float>(static_cast<int>(button->screenX + button->screenW / 2.0f));
    const float cy = static_cast<float>(static_cast<int>(sh - (button->screenY + button->screenH / 2.0f)));
    auto dialog = std::make_unique<TeleportLocationDialog>();
    dialog->teleportId = teleportId;
    dialog->group = group;
    // Null when the button sits in another kind of window; choosing a location then closes the
    // biome window alone.
    dialog->parentWindow = dynamic_cast<TeleportWindow*>(first);
    auto* open = static_cast<TeleportLocationDialog*>(ItemDialog::Open(std::move(dialog), "teleportLocations"));
    if (!open) return;
    const float width = open->NeededWidth(), height = open->NeededHeight();
    const float sx = open->scaleX > 0.0f ? open->scaleX : 1.0f, sy = open->scaleY > 0.0f ? open->scaleY : 1.0f;
    // Centred on the button, but at least 10 scaled units from the left edge: with cx 122, width
    // 300 and scale 1, 122 - 150 = -28 becomes 10.
    const float left = std::max(10.0f * sx, cx - width / 2.0f);
    // The lower edge lies 25 scaled units below the button's centre unless the top would then come
    // too near the screen's top. With sh 600, height 250, cy 385 and scale 1, min(340, 360) gives
    // 340.
    const float bottom = std::min(sh - height - 10.0f * sy, cy - 25.0f * sy);
    open->SetScreenRect(left, bottom, width, height);
    open->renderLevel = first->renderLevel + 1;
}

void TeleportLocationAction::Execute()
{
    if (!button || !button->window) return;
    // The window and this action go when it closes: what is needed afterwards is copied first.
    const std::int32_t id = teleportId;
    const std::string destination = file;
    GuiWindow* window = button->window;
    GuiManager& manager = window->manager ? *window->manager : guiManager;
    GuiWindow* parent = nullptr;
    // Read before the window is hidden, because the parent pointer lives in that window.
    if (auto* biomeWindow = dynamic_cast<TeleportLocationDialog*>(window)) parent = biomeWindow->parentWindow;
    manager.ShowWindow(window, false);
    if (parent) {
        // The parent is not owned and may already be gone, so its address is first looked for
        // among the live windows; only when it is found there is visible read.
        const auto& live = manager.LiveWindows();
        const bool held = std::any_of(live.begin(), live.end(), [parent](const auto& w) { return w.get() == parent; });
        if (held && parent->visible) manager.ShowWindow(parent, false);
    }
    // Looked up only after the windows are closed. If the teleport is gone the choice just closes
    // them; otherwise the destination is set before the phase is run.
    if (TELEPORT* teleport = FindTeleport(id)) {
        teleport->SetTravelDest(destination.c_str());
        teleport->RunPhase(2, destination.c_str());
    }
}
