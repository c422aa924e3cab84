/*
 * Connects the GUI to the running game: calls from the GUI manager are answered from the current
 * game, its hero and the active location. While windows update, places and icons report themselves
 * as under the mouse; the in-game input pass then reads both lists, which start afresh when the
 * manager's frame stamp changes. Controls about to die must be passed to ForgetControl, because
 * the lists and links hold plain pointers. RegisterGameGuiKinds has to run before window files
 * that use these kinds are loaded.
 */
#include "game/ui/GameGuiHooks.h"

#include <algorithm>

#include "actors/Hero.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "game/Game.h"
#include "game/ui/HiTechPlaces.h"
#include "game/ui/ItemIcon.h"
#include "game/ui/ItemPlace.h"
#include "game/ui/PlaceMirror.h"
#include "game/ui/TalkWindows.h"
#include "gui/GuiControlFactory.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"

void ForgetShownPlace(const GuiControl* place);
void ForgetIconsOfItem(Item& item);

GameGuiHooks::GameGuiHooks()
{
    // The store is a member, not a window loaded from a file, so its sizes and manager are filled
    // in by hand.
    iconStore_.refW = 1024;
    iconStore_.refH = 768;
    iconStore_.w = 1024;
    iconStore_.h = 768;
    iconStore_.manager = &guiManager;
}

GameGuiHooks::~GameGuiHooks()
{
    // The stored icons die with the store; their items go with the icons that own them.
    hiTechMirror = nullptr;
    // Both links are plain pointers: they are cleared here, and nothing is deleted through them.
    defectiveItems = nullptr;
}

bool GameGuiHooks::IsUpdating()
{
    // Without a game the answer is true, so the lack of one does not count as a pause.
    const Game* game = TheGame();
    return !game || game->IsUpdateEnabled();
}

bool GameGuiHooks::HasActiveLocation() { return ::ActiveLocation() != nullptr; }

void GameGuiHooks::MarkViewChanged()
{
    if (Location* location = ::ActiveLocation()) location->MarkViewChanged();
}

// An object that is not an Actor becomes null in the cast and is passed on as null. The leading ::
// picks the free function over this member of the same name.
void GameGuiHooks::ShowActorList(GuiManager& manager, const char* window, Object* actor, Object* user)
{
    ::ShowActorList(manager, window, dynamic_cast<Actor*>(actor), dynamic_cast<Actor*>(user));
}

std::uint32_t GameGuiHooks::ItemTypeFromName(const char* name, bool placeForm)
{
    // The :: matters: without it the member would call itself without end.
    return ::ItemTypeFromName(name, placeForm);
}

// The hero is looked up anew for each call, so a replaced game or a new camera target needs no
// notice here.
void GameGuiHooks::UpdateGameInput(GuiManager& manager) { UpdateGameInputFor(manager, GameHero()); }

void GameGuiHooks::UpdateStatusControls(GuiManager& manager) { UpdateStatusControlsFor(manager, GameHero()); }

// Clears the lists on the first use in a new frame. Adders and readers both call it, so in a frame
// where the mouse meets nothing a reader gets empty lists and not the hits of the frame before.
void GameGuiHooks::StartFrame(const GuiManager& manager)
{
    if (frame_ == manager.FrameStamp()) return;
    frame_ = manager.FrameStamp();
    places_.clear();
    icons_.clear();
}

void GameGuiHooks::AddPlaceUnderMouse(GuiManager& manager, ItemPlace* place)
{
    StartFrame(manager);
    // A place reported twice in a frame is kept once, at its first position. Null is dropped.
    if (place && std::find(places_.begin(), places_.end(), place) == places_.end()) places_.push_back(place);
}

void GameGuiHooks::AddIconUnderMouse(GuiManager& manager, ItemIcon* icon)
{
    StartFrame(manager);
    // The order of reporting is kept, since the info display takes the last entry as the topmost
    // icon.
    if (icon && std::find(icons_.begin(), icons_.end(), icon) == icons_.end()) icons_.push_back(icon);
}

const std::vector<ItemPlace*>& GameGuiHooks::PlacesUnderMouse(const GuiManager& manager)
{
    StartFrame(manager);
    return places_;
}

// The reference is to the live list, which shrinks when an icon is forgotten. A caller whose
// operations may delete icons has to loop over a copy and look each one up here again.
const std::vector<ItemIcon*>& GameGuiHooks::IconsUnderMouse(const GuiManager& manager)
{
    StartFrame(manager);
    return icons_;
}

void GameGuiHooks::ForgetControl(const GuiControl* control)
{
    // Without this a deleted control would stay in the list until the next frame stamp, and the
    // input pass could follow a dangling pointer.
    places_.erase(std::remove(places_.begin(), places_.end(), control), places_.end());
    icons_.erase(std::remove(icons_.begin(), icons_.end(), control), icons_.end());
    if (hiTechMirror == control) hiTechMirror = nullptr;
    ForgetShownPlace(control);
}

GameGuiHooks& GameGui()
{
    // Never destroyed: windows and icons that die late at exit (the GUI manager's own) still
    // reach it.
    static GameGuiHooks* hooks = new GameGuiHooks;
    return *hooks;
}

// The game's own hero comes first; the camera's target is asked when there is no game or its hero
// is not a Hero. Null when neither gives one, so callers must check.
Hero* GameHero()
{
    if (Game* game = TheGame())
        if (auto* hero = dynamic_cast<Hero*>(game->GetHero())) return hero;
    Location* location = ::ActiveLocation();
    return location ? dynamic_cast<Hero*>(location->CameraTargetActor()) : nullptr;
}

namespace {

// Gives each control type a plain function without arguments, the form in which the factory table
// is filled below.
template <typename T>
std::unique_ptr<GuiControl> MakeControl()
{
    return std::make_unique<T>();
}

template <typename T>
std::unique_ptr<GuiWindow> MakeWindowOf()
{
    return std::make_unique<T>();
}

} // namespace

void RegisterGameGuiKinds()
{
    RegisterGuiControlKind("PLACE", MakeControl<ItemPlace>);
    RegisterGuiControlKind("PLACE_MIRROR", MakeControl<PlaceMirror>);
    RegisterGuiControlKind("MULTIPLACE", MakeControl<MultiPlace>);
    RegisterGuiControlKind("HITECHPLACE", MakeControl<HiTechPlace>);
    RegisterGuiControlKind("HITECHPLACE_RUNNING", MakeControl<HiTechPlaceRunning>);
    RegisterGuiControlKind("DYNAMIC", MakeControl<ItemIcon>);
    RegisterGuiWindowClass("HiTechRunning", MakeWindowOf<HiTechRunningWindow>);
    RegisterGuiWindowClass("DefectiveItems", MakeWindowOf<DefectiveItemsWindow>);
    // Items reach the GUI through this function pointer, so dropping an item's icons needs no call
    // to the GUI by name.
    Item::forgetIcon = ForgetIconsOfItem;
}
