#include "game/Game.h"

#include <algorithm>

#include "actors/Actor.h"
#include "core/base/Keyboard.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameHooks.h"
#include "core/io/FileUtil.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "core/text/Local.h"
#include "game/Cheats.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/ui/GameGuiHooks.h"
#include "graphics/Background.h"
#include "gui/GuiManager.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/ScriptCallbacks.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "platform/PathResolver.h"
#include "scene/Teleport.h"
#include "sound/SoundSystem.h"

namespace {

// The file key of a location: its path as it was given to the loader (empty for one made in
// memory).
const std::string& FileKey(const Location& location)
{
    static const std::string none;
    return location.filePath ? *location.filePath : none;
}

ObjectRegistry* RegistryOf(Location* location)
{
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

// The brightness fades in over this after every location change.
constexpr float kFadeInSeconds = 0.2f;

} // namespace

Game::Game() { timerResetRequested_ = true; }

Game::~Game()
{
    // The engine's shutdown freed the game already; what is left goes without leaving.
    active_ = nullptr;
    loaded_.clear();
    if (!saveDir_.empty()) platform::SetScriptSaveDirectory("");
}

// ================================================================ rules

void Game::LoadRules()
{
    LightManager* lights = Lights();
    if (lights) lights->Init();
    rules_.Reset();
    rules_.ReadFile(kRulesPath, lights);
    rules_.ReadFile(localStrings.MakePath(kLanguageRulesFile).c_str(), lights);
    // With no rules file, or none naming it, saves still go to a directory of their own rather
    // than to the save root itself.
    rules_.FinishReading();
    rulesRead_ = true;
    SetSaveDir();
}

void Game::SetSaveDir()
{
    saveDir_ = rules_.SaveDirectoryPath();
    saveDirName_.reset();
    // The scripts' "save\..." is this directory for every file function (GetSaveDir names it so).
    platform::SetScriptSaveDirectory(saveDir_.empty() ? std::string() : SaveDirName());
    if (saveDir_.empty()) {
        console.Print("No user save directory: games cannot be saved");
        return;
    }
    if (!CreateDirectoryPath(saveDir_.c_str())) console.Printf("Cannot create the save directory %s", saveDir_.c_str());
}

float Game::RuleValue(const char* name, float fallback)
{
    float value = fallback;
    if (!rulesRead_ || !rules_.Value(name, value)) return fallback;
    return value;
}

bool Game::CheatOn(const char* name) { return CheatSwitchOn(name); }

void Game::Cheat(const char* command) { RunCheatCommand(command); }

// ================================================================ the engine

void Game::Shutdown()
{
    // An automatic save still being written is finished (and a failure told) before the end.
    WaitForBackgroundSave();
    Free();
    rules_.Reset();
    rulesRead_ = false;
    saveDir_.clear();
    platform::SetScriptSaveDirectory("");
    userName_.reset();
    userDir_.reset();
}

SceneLocation* Game::ActiveLocation() { return active_; }

// ================================================================ loaded locations

Location* Game::LoadedAt(int index) const
{
    if (index < 0 || index >= LoadedCount()) return nullptr;
    return loaded_[static_cast<std::size_t>(index)].get();
}

Location* Game::FindLoadedLocation(const char* fileKey, int* index) const
{
    const std::string_view key = fileKey ? fileKey : "";
    const auto at = std::lower_bound(loaded_.begin(), loaded_.end(), key, [](const auto& l, std::string_view k) {
        return CompareNoCase(FileKey(*l), k) < 0;
    });
    if (index) *index = static_cast<int>(at - loaded_.begin());
    if (!fileKey || at == loaded_.end() || !EqualNoCase(FileKey(**at), key)) return nullptr;
    return at->get();
}

int Game::InsertLoadedLocation(std::unique_ptr<Location> location)
{
    if (location->available) AddAvailableFromLocation(location.get());
    keep_.try_emplace(location.get(), kKeepCount);
    // The first place not before the key: a location of a key already loaded goes in front.
    int index = 0;
    FindLoadedLocation(FileKey(*location).c_str(), &index);
    loaded_.insert(loaded_.begin() + index, std::move(location));
    RecomputeActiveIndex();
    return index;
}

void Game::RecomputeActiveIndex()
{
    activeIndex_ = -1;
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].get() == active_) activeIndex_ = static_cast<int>(i);
}

Location* Game::CreateNewLocation(const char* path, int a, int b, const LocationSavedState* state, bool storeOld)
{
    auto location = std::make_unique<Location>();
    // Sounds made while the location loads go to its own scene.
    Location* previous = active_;
    soundSystem.DetachScene(nullptr);
    SoundScene* previousLoading = soundSystem.SetLoadingScene(&location->soundScene);
    // Its objects register with it while it loads: it is the current location for that time.
    active_ = location.get();
    try {
        location->Load(path, a, b, state, dynamic_cast<const SceneStateLookup*>(state));
    } catch (...) {
        active_ = previous;
        soundSystem.SetLoadingScene(previousLoading);
        // The location played on hears its sounds again.
        if (previous)
            soundSystem.AttachScene(&previous->soundScene, previous->camera.GetListenerPos(),
                                    previous->camera.lastDirection);
        throw;
    }
    active_ = previous;
    soundSystem.SetLoadingScene(previousLoading);
    const int index = AddLocation(std::move(location), state, storeOld);
    return LoadedAt(index);
}

int Game::AddLocation(std::unique_ptr<Location> location, const LocationSavedState* /*state*/, bool storeOld)
{
    if (!location) return -1;
    Location* added = location.get();
    InsertLoadedLocation(std::move(location));
    // Activation may unload nothing, but inserting shifted the indexes: look the location up.
    int index = -1;
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].get() == added) index = static_cast<int>(i);
    ActivateLocation(index, storeOld);
    return index;
}

Location* Game::GoToLocation(const char* fileKey, const LocationSavedState* state, bool storeOld)
{
    if (!fileKey) return nullptr;
    int index = -1;
    if (Location* location = FindLoadedLocation(fileKey, &index)) {
        if (state && location->needsStateRestore) ApplySavedState(location, state);
        ActivateLocation(index, storeOld);
        return location;
    }
    return CreateNewLocation(fileKey, 0, 0, state, storeOld);
}

void Game::ApplySavedState(Location* location, const LocationSavedState* state)
{
    if (!location || !state) return;
    Location* previous = active_;
    active_ = location;
    try {
        location->RestoreState(*state, dynamic_cast<const SceneStateLookup*>(state));
    } catch (...) {
        active_ = previous;
        throw;
    }
    location->needsStateRestore = false;
    active_ = previous;
}

void Game::EndBusyTeleports(Location& location)
{
    std::vector<BASE_OBJECT*> teleports;
    location.CollectDevObjects(BASE_OBJECT::kTeleport, teleports);
    for (BASE_OBJECT* object : teleports) {
        auto* teleport = dynamic_cast<TELEPORT*>(object);
        if (teleport && teleport->IsBusy()) teleport->End();
    }
}

void Game::ActivateLocation(int index, bool storeOld)
{
    if (index < 0 || index >= LoadedCount()) return;
    // The change calls the scripts (windows' close callbacks, the gates' hooks, the objects'
    // enter hooks, the HUD, the enemies' scaling) while it holds both locations and the
    // travellers: what those ask to free waits until the change is over.
    const EngineBusy change;
    // 1. No window stays open across a location change.
    guiManager.CloseAll();
    // 2. A trip under way in the location left ends there.
    if (active_) EndBusyTeleports(*active_);
    // 3.
    Location* old = active_;
    Location* location = loaded_[static_cast<std::size_t>(index)].get();
    active_ = location;
    activeIndex_ = index;
    // 4.
    PlacePortalOnArrival(*location);
    // 5. The registry the scripts see follows the active location.
    background.clearColor = location->environment.bkgColor;

    // 6. The teleport that receives the travellers of a teleport trip.
    TELEPORT* arrival = nullptr;
    if (travelDestination_ && !arrivalPositionName_) {
        std::vector<BASE_OBJECT*> teleports;
        location->CollectDevObjects(BASE_OBJECT::kTeleport, teleports);
        for (BASE_OBJECT* object : teleports) {
            auto* teleport = dynamic_cast<TELEPORT*>(object);
            if (!teleport || teleport->quick != travelQuick_) continue;
            const char* dest = teleport->Dest();
            const bool matches = departureLocation_ ? dest && EqualNoCase(dest, *departureLocation_) : !dest || !*dest;
            if (matches) {
                arrival = teleport;
                break;
            }
        }
    }

    // 7. The travellers leave the old location's registry (kept alive for the new one).
    std::vector<std::unique_ptr<GameObject>> moving;
    if (old) {
        for (GameObject* traveller : travellers_) {
            ObjectRegistry* from = traveller ? traveller->registry : nullptr;
            if (!from) continue; // an object no registry owns cannot be carried over
            traveller->ClearAttachedFx();
            // Leaving the registry, it leaves the old location's editor and lists too.
            if (std::unique_ptr<GameObject> taken = from->Remove(traveller, false)) moving.push_back(std::move(taken));
        }
        // The location left keeps what happened in it for the save and for the next visit.
        if (storeOld) savedGame.StoreLocation(*old);
        if (old != location) {
            location->TakeHeldObject(old);
            old->Leave();
        }
    }

    // 8. Where the travellers appear.
    Vector3 point;
    if (arrivalPositionName_) {
        point = location->GetDevObjectPos(arrivalPositionName_->c_str());
    } else if (arrival) {
        point = arrival->GetPosition();
        if (moving.empty()) {
            arrival->actorId = 0;
            arrival->RunPhase(4, nullptr);
        }
    }

    // 9. The travellers join the new location.
    ObjectRegistry* registry = RegistryOf(location);
    bool first = true;
    for (std::unique_ptr<GameObject>& traveller : moving) {
        if (!registry) break;
        GameObject* object = traveller.get();
        const std::int32_t id = registry->Add(std::move(traveller));
        if (object->typeMask & kTypeObject3D) {
            object->RefreshState(location->GetName());
            object->SetPosition(point);
        }
        if (arrival && first) {
            // The teleport knows its traveller by the id it has here.
            arrival->actorId = object->typeMask & kTypeActor ? id : 0;
            arrival->RunPhase(4, nullptr);
            location->camera.targetId = id;
            location->camera.LookAt(nullptr);
        }
        first = false;
    }

    // 10.
    arrivalPositionName_.reset();
    // 11. Quests, dialogs and talk topics follow the place; then the location is entered.
    UpdateQuestsByPlace(location->GetName());
    CallHudClear();
    location->Enter();
    // 12. The enemies are scaled to the hero, and the visit is recorded with the value found.
    const std::int32_t value = ScaleLocationEnemies(location, SumVisitedValues());
    AddVisitedFromLocation(location, value);
    // 13.
    guiManager.RefreshOpenWindows();
    // 14. Brightness fades in from black.
    const float brightness = background.gamma.target[1];
    background.FadeGamma(1, -1.0f, 0.0f);
    background.FadeGamma(1, brightness, kFadeInSeconds);
    // 15. The talk alert shows what the new place offers: it rebuilds itself at its next update
    // after the windows were closed (step 1).
    // 16. An arrival with travellers saves a few frames later.
    autoSaveCountdown_ = autoSaveEnabled_ && !travellers_.empty() ? kAutoSaveFrames : 0;
    // 17.
    travellers_.clear();
    DrawFirstFrame(*location);
    timerResetRequested_ = false;
    ResetFrameTimer();
}

void Game::DrawFirstFrame(Location& location)
{
    // llvmpipe compiles a shader for each new combination of states at its first draw, on the
    // calling thread: the demo's first frame in the meadow took 54-113 ms against 6 ms for the
    // next ones. Drawn here, behind the loading screen and before the frame timer restarts, that
    // wait is part of the location change. The frame is drawn as a save's picture is (no script
    // Render, nothing presented); the next frame draws over it.
    if (!renderDevice) return;
    const bool wasSnapshot = location.snapshotRender;
    const int waterFrame = location.waterFrame;
    location.snapshotRender = true;
    // The water's frames start with the location's first tick: drawn with its first frame here.
    if (waterFrame < 0 && !location.waterTextures.empty()) location.waterFrame = 0;
    EngineRender(false);
    location.waterFrame = waterFrame;
    location.snapshotRender = wasSnapshot;
}

void Game::RemoveLocation(int index)
{
    if (index < 0 || index >= LoadedCount()) return;
    std::unique_ptr<Location> location = std::move(loaded_[static_cast<std::size_t>(index)]);
    loaded_.erase(loaded_.begin() + index);
    keep_.erase(location.get());
    if (location.get() == active_) {
        {
            // Leaving ends its teleports and tells its objects (the scripts run).
            const EngineBusy leaving;
            EndBusyTeleports(*location);
            location->Leave();
        }
        active_ = nullptr;
        background.clearColor = 0;
    }
    // The index follows the active location (also when one before it went).
    RecomputeActiveIndex();
    location.reset();
}

void Game::RemoveLocationObject(Location* location)
{
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].get() == location) {
            RemoveLocation(static_cast<int>(i));
            return;
        }
}

void Game::CloseActiveLocation()
{
    if (!active_) return;
    int index = activeIndex_;
    RemoveLocation(index);
    if (loaded_.empty()) return;
    index = std::clamp(index, 0, LoadedCount() - 1);
    ActivateLocation(index, false);
}

void Game::NextLocation()
{
    if (LoadedCount() < 2) return;
    int index = activeIndex_ + 1;
    if (index >= LoadedCount()) index = 0;
    ActivateLocation(index, false);
}

void Game::PreviousLocation()
{
    if (LoadedCount() < 2) return;
    int index = activeIndex_ - 1;
    if (index < 0) index = LoadedCount() - 1;
    ActivateLocation(index, false);
}

void Game::DeveloperKeys()
{
    if (!developerMode && !cheatMode) return;
    static const int kNext = Keyboard::KeyCode("f8");
    static const int kPrevious = Keyboard::KeyCode("f7");
    if (keyboard.WasPressed(kNext)) {
        if (keyboard.IsDown(Keyboard::kCtrl) && keyboard.IsDown(Keyboard::kShift))
            CloseActiveLocation();
        else
            NextLocation();
    } else if (keyboard.WasPressed(kPrevious)) {
        PreviousLocation();
    }
}

void Game::AgeLocations()
{
    for (int i = 0; i < LoadedCount();) {
        Location* location = LoadedAt(i);
        if (location == active_ || location->persistent) {
            ++i;
            continue;
        }
        int& keep = keep_.try_emplace(location, kKeepCount).first->second;
        if (--keep > 0) {
            ++i;
            continue;
        }
        RemoveLocation(i);
    }
}

int Game::KeepCount(const Location* location) const
{
    const auto it = keep_.find(location);
    return it == keep_.end() ? kKeepCount : it->second;
}

void Game::SetKeepCount(const Location* location, int count)
{
    if (location) keep_[location] = count;
}

void Game::SetPendingLocation(const char* path)
{
    if (path)
        pendingLocationPath_ = path;
    else
        pendingLocationPath_.reset();
}

Location* Game::LoadPendingLocation()
{
    if (!pendingLocationPath_) return nullptr;
    const std::string path = *pendingLocationPath_;
    Location* location = CreateNewLocation(path.c_str(), 0, 0, nullptr, false);
    pendingLocationPath_.reset();
    return location;
}

void Game::AddTraveller(GameObject* object)
{
    if (object && std::find(travellers_.begin(), travellers_.end(), object) == travellers_.end())
        travellers_.push_back(object);
}

void Game::SetArrivalPositionName(const char* name)
{
    if (name)
        arrivalPositionName_ = name;
    else
        arrivalPositionName_.reset();
}

Actor* Game::GetHero()
{
    if (!active_) return nullptr;
    return dynamic_cast<Actor*>(active_->camera.GetTargetActor());
}

bool Game::IsUpdateEnabled() const { return active_ && locationUpdateEnabled; }

void Game::Free()
{
    // What the player held on the mouse belongs to the game that ends (before its locations go).
    DestroyItemsInHand(guiManager);
    // 1. The locations go without leaving and without ending their teleports.
    active_ = nullptr;
    activeIndex_ = -1;
    loaded_.clear();
    keep_.clear();
    // 2. With no location loaded, closing the portal only forgets its ends.
    ClosePortal();
    // 3.
    visited_.clear();
    available_.clear();
    progress_ = 0.0f;
    // 4.
    trackedQuests_.clear();
    travellers_.clear();
    // 5.
    arrivalPositionName_.reset();
    travelDestination_.reset();
    departureLocation_.reset();
    // 6.
    enemyScaling_.ClearEnemyProps();
    // 7.
    if (lightsReady_) lights_.Clear();
    savedGame.Clear();
}

// ---------------------------------------------------------------- LocationHost

Location* Game::CreateNewLocation(const char* path, int a, int b)
{
    // Only a travel ages the locations left behind: a script may keep several loaded on purpose
    // (and cycles or frees them itself).
    return CreateNewLocation(path, a, b, nullptr, false);
}

Location* Game::ReloadLocation(const char* path, int a, int b)
{
    Location* old = active_;
    if (!old) return CreateNewLocation(path, a, b, nullptr, false);
    // The old location must not age away while the new one loads; it goes right after.
    const bool persistent = old->persistent;
    old->persistent = true;
    try {
        CreateNewLocation(path, a, b, nullptr, false);
    } catch (...) {
        old->persistent = persistent;
        throw;
    }
    RemoveLocationObject(old);
    return active_;
}

void Game::Activate(Location* location)
{
    if (!location) {
        if (active_) {
            const EngineBusy leaving;
            EndBusyTeleports(*active_);
            active_->Leave();
        }
        active_ = nullptr;
        activeIndex_ = -1;
        background.clearColor = 0;
        return;
    }
    for (std::size_t i = 0; i < loaded_.size(); ++i)
        if (loaded_[i].get() == location) ActivateLocation(static_cast<int>(i), false);
}

void Game::RequestTimerReset() { timerResetRequested_ = true; }

void Game::UpdateQuestsByPlace(const char* placeName)
{
    trackedQuests_.clear();
    Quests().UpdateByPlace(placeName, &trackedQuests_);
    Dialogs().UpdateByPlace(placeName);
    if (ObjectRegistry* registry = RegistryOf(active_)) registry->RefreshTalkTopics();
}

Game* TheGame() { return dynamic_cast<Game*>(ports::GameFlow().Host()); }
