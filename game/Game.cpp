#include "game/Game.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "actors/Actor.h"
#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/MessagePump.h"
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
#include "location/LocationFileCheck.h"
#include "location/LocationHost.h"
#include "location/LocationPath.h"
#include "location/ScriptCallbacks.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "platform/PathResolver.h"
#include "scene/Teleport.h"
#include "sound/SoundSystem.h"

namespace {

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
    // The engine's shutdown freed the game already; what is left goes without leaving, while the
    // game is still whole.
    UnloadEveryLocation();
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
    saves_.UseRulesSaveDir();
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
    // A save still being written is finished (and a failure told) before the end; the saves
    // still waiting for their turn are written or said not written, the rest said dropped
    // (game/RequestQueue.h).
    saves_.WaitForBackgroundSave();
    requests_.RunAtQuit(quitState.load() != 0);
    saves_.WaitForBackgroundSave();
    Free();
    rules_.Reset();
    rulesRead_ = false;
    saves_.Forget();
}

SceneLocation* Game::ActiveLocation() { return active_; }

// ================================================================ loaded locations

Location* Game::CreateNewLocation(const char* path, int a, int b, const LocationSavedState* state, bool storeOld)
{
    const int index = AddLocation(LoadLocationAside(path, a, b, state), state, storeOld);
    return LoadedAt(index);
}

std::unique_ptr<Location> Game::LoadLocationAside(const char* path, int a, int b, const LocationSavedState* state)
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
    return location;
}

int Game::AddLocation(std::unique_ptr<Location> location, const LocationSavedState* /*state*/, bool storeOld)
{
    if (!location) return -1;
    Location* added = location.get();
    if (added->available) AddAvailableFromLocation(added);
    // A copy of the same key leaves the list; when it is the one played, the activation leaves it
    // as any location left (its state stored with storeOld, its teleports ended, its leave hook
    // run, what its editor held handed over), and it goes after that.
    std::unique_ptr<Location> replaced = InsertLoadedLocation(std::move(location));
    try {
        ActivateLocation(IndexOf(added), storeOld);
    } catch (...) {
        // Unwinding (the quit, a fatal error) before the change took the new location: no
        // location is active rather than the one that goes.
        if (replaced && active_ == replaced.get()) {
            active_ = nullptr;
            RecomputeActiveIndex();
        }
        throw;
    }
    replaced.reset();
    // The activation unloads nothing (a request its hooks ask waits), yet look the location up.
    return IndexOf(added);
}

Location* Game::GoToLocation(const char* fileKey, const LocationSavedState* state, bool storeOld)
{
    if (!fileKey) return nullptr;
    int index = -1;
    if (Location* location = FindLoadedLocation(fileKey, &index)) {
        // A location a load left waiting for its state takes the state kept under its key (the
        // load's target may be spelled otherwise than the location's own path).
        if (location->needsStateRestore && !state) state = savedGame.FindLocation(fileKey);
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

// A location change calls the scripts in most of its steps (windows' close callbacks, the
// teleports' end and arrival hooks, the objects' leave and enter hooks, the HUD, the quests, the
// enemies' scaling, the first frame's profiler) while it holds the location left, the one entered,
// the arrival teleport and the travellers. It holds the engine busy for all of it, so none of them
// is freed meanwhile: a request that frees a location, loads or starts a game waits in the queue
// (game/RequestQueue.h), and a removed object or model is deleted at the release. The change takes
// what it carries (the travellers, the arrival point, the trip) before its first hook: what a hook
// asks goes with a later change.
void Game::ActivateLocation(int index, bool storeOld)
{
    if (index < 0 || index >= LoadedCount()) return;
    const EngineBusy change;
    const LocationChange carried = std::exchange(nextChange_, LocationChange{});
    CloseWindowsAndTrips();
    Location* old = active_;
    Location* location = loaded_[static_cast<std::size_t>(index)].get();
    MakeActive(index, *location);
    TELEPORT* arrival = FindArrivalTeleport(*location, carried);
    std::vector<std::unique_ptr<GameObject>> moving;
    if (old) moving = TakeTravellers(carried);
    LeaveLocation(old, *location, storeOld);
    // Where the travellers appear: the named point, the arrival teleport, else the origin.
    Vector3 point;
    if (carried.arrivalPositionName)
        point = location->GetDevObjectPos(carried.arrivalPositionName->c_str());
    else if (arrival)
        point = arrival->GetPosition();
    JoinTravellers(*location, std::move(moving), point, arrival, carried);
    EnterLocation(*location);
    // Brightness fades in from black. (The talk alert rebuilds itself at its next update, as the
    // windows were closed.)
    const float brightness = background.gamma.target[1];
    background.FadeGamma(1, -1.0f, 0.0f);
    background.FadeGamma(1, brightness, kFadeInSeconds);
    // An arrival with travellers saves a few frames later; any other change cancels that.
    ++locationChanges_;
    autoSaveCountdown_ = autoSaveEnabled_ && !carried.travellers.empty() ? kAutoSaveFrames : 0;
    DrawFirstFrame(*location);
    timerResetRequested_ = false;
    ResetFrameTimer();
}

void Game::CloseWindowsAndTrips()
{
    guiManager.CloseAll();
    if (active_) EndBusyTeleports(*active_);
}

void Game::MakeActive(int index, Location& location)
{
    active_ = &location;
    activeIndex_ = index;
    travel_.PlacePortalOnArrival(location);
    // The registry the scripts see follows the active location.
    background.clearColor = location.environment.bkgColor;
}

TELEPORT* Game::FindArrivalTeleport(Location& location, const LocationChange& change) const
{
    if (!change.travel || change.arrivalPositionName) return nullptr;
    const TravelRequest& trip = *change.travel;
    std::vector<BASE_OBJECT*> teleports;
    location.CollectDevObjects(BASE_OBJECT::kTeleport, teleports);
    for (BASE_OBJECT* object : teleports) {
        auto* teleport = dynamic_cast<TELEPORT*>(object);
        if (!teleport || teleport->quick != trip.quick) continue;
        const char* dest = teleport->Dest();
        const bool matches = trip.departure ? SameLocation(dest, trip.departure->c_str()) : !dest || !*dest;
        if (matches) return teleport;
    }
    return nullptr;
}

std::vector<std::unique_ptr<GameObject>> Game::TakeTravellers(const LocationChange& change)
{
    std::vector<std::unique_ptr<GameObject>> moving;
    for (GameObject* traveller : change.travellers) {
        ObjectRegistry* from = traveller ? traveller->registry : nullptr;
        if (!from) continue;
        traveller->ClearAttachedFx();
        // Leaving the registry, it leaves the old location's editor and lists too.
        if (std::unique_ptr<GameObject> taken = from->Remove(traveller, false)) moving.push_back(std::move(taken));
    }
    return moving;
}

void Game::LeaveLocation(Location* left, Location& entered, bool storeOld)
{
    if (!left) return;
    if (storeOld) savedGame.StoreLocation(*left);
    if (left == &entered) return;
    entered.TakeHeldObject(left);
    left->Leave();
}

void Game::JoinTravellers(Location& location, std::vector<std::unique_ptr<GameObject>> moving, const Vector3& point,
                          TELEPORT* arrival, const LocationChange& change)
{
    if (arrival && moving.empty()) {
        arrival->actorId = 0;
        arrival->RunPhase(4, nullptr);
    }
    ObjectRegistry* registry = RegistryOf(&location);
    bool first = true;
    for (std::unique_ptr<GameObject>& traveller : moving) {
        if (!registry) break;
        GameObject* object = traveller.get();
        const std::int32_t id = registry->Add(std::move(traveller));
        if (object->typeMask & kTypeObject3D) {
            object->RefreshState(location.GetName());
            object->SetPosition(point);
        }
        // The hero is the camera's before the arrival's hooks, which save and look him up.
        const bool followed =
            arrival || (change.travel && (object->typeMask & kTypeActor) && !location.camera.GetTargetActor());
        if (first && followed) location.camera.targetId = id;
        if (first && arrival) {
            // The teleport knows its traveller by the id it has here.
            arrival->actorId = object->typeMask & kTypeActor ? id : 0;
            arrival->RunPhase(4, nullptr);
        }
        if (first && followed) location.camera.LookAt(nullptr);
        first = false;
    }
}

void Game::EnterLocation(Location& location)
{
    UpdateQuestsByPlace(location.GetName());
    CallHudClear();
    location.Enter();
    // The enemies are scaled to the hero, and the visit is recorded with the value found.
    const std::int32_t value = ScaleLocationEnemies(&location, SumVisitedValues());
    AddVisitedFromLocation(&location, value);
    guiManager.RefreshOpenWindows();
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

void Game::SetPendingLocation(const char* path)
{
    if (path)
        pendingLocationPath_ = path;
    else
        pendingLocationPath_.reset();
}

Actor* Game::GetHero()
{
    if (!active_) return nullptr;
    return dynamic_cast<Actor*>(active_->camera.GetTargetActor());
}

bool Game::IsUpdateEnabled() const { return active_ && locationUpdateEnabled; }

// Freeing a game holds nothing across the scripts: the locations go by their destructors alone
// (no leave hooks, no teleport's end), and with none loaded closing the portal only forgets its
// ends. The requests that wait stay: they were asked after what frees the game, and come after it.
void Game::Free()
{
    // What the player held on the mouse belongs to the game that ends (before its locations go).
    DestroyItemsInHand(guiManager);
    UnloadEveryLocation();
    travel_.ClosePortal();
    ForgetTheGamesLists();
    enemyScaling_.ClearEnemyProps();
    if (lightsReady_) lights_.Clear();
    savedGame.Clear();
}

void Game::ForgetTheGamesLists()
{
    visited_.clear();
    available_.clear();
    progress_ = 0.0f;
    trackedQuests_.clear();
    nextChange_ = LocationChange{};
}

// ---------------------------------------------------------------- LocationHost

Location* Game::CreateNewLocation(const char* path, int a, int b)
{
    const std::string file = path ? path : "";
    // Only a travel ages the locations left behind: a script may keep several loaded on purpose
    // (and cycles or frees them itself).
    return AskLocation(RequestQueue::Kind::kLocation, file, a, b,
                       [this, file, a, b] { return CreateNewLocation(file.c_str(), a, b, nullptr, false); });
}

Location* Game::ReloadLocation(const char* path, int a, int b)
{
    const std::string file = path ? path : "";
    return AskLocation(RequestQueue::Kind::kLocation, file, a, b, [this, file, a, b] {
        return LoadInPlaceOfActive(
            file.c_str(), [this, &file, a, b] { return CreateNewLocation(file.c_str(), a, b, nullptr, false); });
    });
}

void Game::RequestPendingLocation()
{
    if (!pendingLocationPath_) return;
    const std::string path = *pendingLocationPath_;
    AskLocation(RequestQueue::Kind::kStartLocation, path, 0, 0, [this, path] {
        Location* location = CreateNewLocation(path.c_str(), 0, 0, nullptr, false);
        if (pendingLocationPath_ == path) pendingLocationPath_.reset();
        return location;
    });
}

Location* Game::AskLocation(RequestQueue::Kind kind, const std::string& path, int a, int b,
                            std::function<Location*()> load)
{
    if (!requests_.MustWait(kind)) {
        Location* made = nullptr;
        requests_.Ask(kind, [&made, &load] { made = load(); });
        return made;
    }
    // Read whole and checked now, objects included, so that the asker hears of a file that cannot
    // be loaded; a file that changes before the request's turn and fails then is told there.
    std::string why;
    if (!CheckLocationFile(path.c_str(), a, b, &why)) FatalError("%s", why.c_str());
    requests_.Ask(
        kind,
        [load = std::move(load)] {
            try {
                load();
            } catch (const Exception& e) {
                // The location played before stays active. The quit unwind and fatal errors go on.
                if (!IsFileFault(e)) throw;
                console.Printf("No location loaded: %s", e.Message());
            }
        },
        [path] { console.Printf("No location loaded: \"%s\": the program ended before its turn", path.c_str()); });
    return nullptr;
}

void Game::FreeAll()
{
    requests_.Ask(
        RequestQueue::Kind::kFreeLocations, [this] { Free(); },
        [] { console.Print("TrnMngrFree: not done: the program ended before its turn"); });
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
