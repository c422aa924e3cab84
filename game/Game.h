// The game object: the one owner of the loaded locations and of the active one (the current
// location of the whole program), and of what a game keeps between them: the rules, the available
// and visited locations, the tracked quests, the enemy scaling records, the queue of requests and
// the per-frame flow's state. Two parts have types of their own, which it owns: its travels and
// the portal home (game/GameTravel.h), and its saves with the save directory and the user
// profiles (game/save/SaveGames.h).
//
// It is the locations' host (LocationHost: the scripts load, reload and free locations through it;
// the list of loaded locations and its rules are the host's) and the game-flow port of the floors
// below (GameFlowPort::Host hands out the game itself).
//
// What the scripts and the floors below ask of it (a new, loaded or ended game, a location
// loaded, reloaded, created or freed, a travel, a save) are requests, by the one rule of
// game/RequestQueue.h. The members that carry a request out (StartGame, EndGame, LoadGame,
// SaveGame, Travel, ...) are the game's own; the rest of the program asks through the doors
// (tools/check_layers.py).
//
// Only the game changes the active location, and every change goes through ActivateLocation, in
// named steps (Game.cpp). The script functions reach the installed game through TheGame().
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/GameFlowPort.h"
#include "game/GameTravel.h"
#include "game/LevelScaling.h"
#include "game/LocationLists.h"
#include "game/RequestQueue.h"
#include "game/Rules.h"
#include "game/save/GameState.h"
#include "game/save/SaveGames.h"
#include "location/LocationHost.h"

class Actor;
class GameObject;
class Location;
class LocationSavedState;
class Quest;
class TELEPORT;

class Game : public LocationHost, public GameFlowPort {
public:
    // The main rules file, read first; then "config.txt" of the language directory over it.
    static constexpr const char* kRulesPath = "data\\config\\config.txt";
    static constexpr const char* kLanguageRulesFile = "config.txt";
    // Frames from an arrival with travellers to the automatic save.
    static constexpr int kAutoSaveFrames = 3;

    Game();
    ~Game() override;

    // ================================================================ rules
    // Initialises the light manager of the locations (when there is a device), reads both rules
    // files and sets the save directory (created below the user's save root). A malformed rules
    // file raises the format's error, as every definition file does at start-up.
    void LoadRules() override;
    float RuleValue(const char* name, float fallback) override;
    bool CheatOn(const char* name) override;
    // Runs a developer cheat command (RunCheatCommand).
    void Cheat(const char* command);
    bool IsGameLocation(const char* path) const { return rules_.IsGameLocation(path); }
    const Rules& GetRules() const { return rules_; }

    // ================================================================ the engine
    void Shutdown() override;
    // The location being played, for the scene objects (the static lighting's shadow rays test
    // the active location's ground through it).
    SceneLocation* ActiveLocation() override;
    LocationHost* Host() override { return this; }

    // ================================================================ loaded locations
    // The list, its keys, the active index, removing and ageing are the host's (LocationHost):
    // one location per key, a location loaded under a key already loaded replacing that copy.
    // The active location (LocationHost::ActiveLocation, which the game-flow port's hides).
    Location* Active() const { return active_; }

    // Creates a location, loads it from the file (forced size a x b when not 0; a state is
    // applied by the loader), inserts it at its sorted place (replacing the copy of its key) and
    // activates it. While it loads it is the active location (the one its objects register with)
    // and its sound scene takes the sounds it makes. A file that cannot be read throws the
    // loader's error and keeps nothing.
    Location* CreateNewLocation(const char* path, int a, int b, const LocationSavedState* state, bool storeOld);
    // The first half of CreateNewLocation: the location read from its file (with the state),
    // not yet joined to the game. A file that cannot be read throws and changes nothing.
    std::unique_ptr<Location> LoadLocationAside(const char* path, int a, int b, const LocationSavedState* state);
    // Inserts a loaded location (a location marked available is added to the available list
    // first) and activates it; its index comes back. A loaded copy of the same key is replaced:
    // when it is the active one it is left by the activation, as any location left, and then
    // destroyed.
    int AddLocation(std::unique_ptr<Location> location, const LocationSavedState* state, bool storeOld);
    // Activates the loaded location of that file key (applying the state first when the location
    // waits for one: the one given, else the one kept under its key), or creates it.
    Location* GoToLocation(const char* fileKey, const LocationSavedState* state, bool storeOld);
    // Makes the loaded location at the index the active one, in named steps (Game.cpp). An index
    // outside the list does nothing. With storeOld the location left is captured for the save.
    void ActivateLocation(int index, bool storeOld);
    // Unloads the active location and activates the one now at its index (or the last one).
    void CloseActiveLocation();
    // Cycle the active location through the loaded list (nothing with fewer than two).
    void NextLocation();
    void PreviousLocation();
    // In developer (or cheat) mode: F8 activates the next loaded location, F7 the previous one,
    // and ctrl + shift + F8 closes the active one.
    void DeveloperKeys() override;
    // Remembers a path (null forgets it) to load later: the location a started game waits with
    // (RequestPendingLocation loads and forgets it).
    void SetPendingLocation(const char* path);
    // Restores a saved state into a loaded location (made the active one while it restores).
    void ApplySavedState(Location* location, const LocationSavedState* state);
    // The hero: the actor the active location's camera follows; null when none.
    Actor* GetHero();
    // A location is active and the location update switch is on.
    bool IsUpdateEnabled() const;
    // Frees the whole current game (Game.cpp lists the steps): every loaded location, the
    // portal, the location lists, the next location change and the enemy records. The rules,
    // save directory and user stay, and so do the requests that wait (they come after it).
    void Free();

    // ---------------------------------------------------------------- LocationHost
    // The locations' requests of the scripts and the floors below (game/RequestQueue.h): a
    // location loaded (no state, nothing stored) or loaded again in place of the active one,
    // every location freed. Run at once they give the location made (a file that cannot be read
    // throws the loader's error); waiting, their file is read whole and checked now (a file
    // that cannot be loaded throws its error now, and nothing waits) and they give null.
    Location* CreateNewLocation(const char* path, int a, int b) override;
    Location* ReloadLocation(const char* path, int a, int b) override;
    void FreeAll() override;
    void RequestTimerReset() override;
    LightManager* Lights() override { return LocationHost::Lights(); }
    std::string PortalGroupFile() override { return rules_.Values().portalGroup; }

    // ================================================================ available and visited
    // (game/LocationLists.cpp)
    const std::vector<AvailableLocation>& Available() const { return available_; }
    const std::vector<VisitedLocation>& Visited() const { return visited_; }
    // Adds or updates the entry of that name; nothing when name or file is null.
    void AddTrnAvailable(const char* name, const char* file, const char* biome);
    // The location's name, file key and biome; nothing for null.
    void AddAvailableFromLocation(SceneLocation* location) override;
    void RenameAvailable(const char* oldName, const char* newName);
    void ClearTrnAvailable();
    // The available entries (but the one of the excluded file) by biome, groups sorted by biome
    // name, entries in list order; entries without biome go to plain.
    void GroupAvailableByBio(std::vector<BioGroup>& groups, std::vector<const AvailableLocation*>& plain,
                             const char* excludedFile) const;
    // Brings the quests and dialogs up to date for the place, then records a visit of a game
    // location (a name visited before keeps its value).
    void AddTrnVisited(const char* name, const char* file, std::int32_t value);
    void AddVisitedFromLocation(Location* location, std::int32_t value);
    void RenameVisited(const char* oldName, const char* newName, const char* file);
    // Resets every quest and dialog and forgets every visit.
    void ClearTrnVisited();
    std::int32_t SumVisitedValues() const;
    // The share of the game locations visited, 0..1 (0 with fewer than two game locations).
    float UpdateProgress();
    float Progress() const { return progress_; }
    // Random items are generated at the game's progress.
    float ItemGenerationLevel() override { return progress_; }

    // ================================================================ per frame
    // ---- flow
    // The per-frame work, in this order: the requests asked during the last frame's turn (the
    // hooks of the work it ran), a requested timer restart, closing a portal the hero came back
    // through, the active location's update, the requests asked since (among them this frame's
    // travel and an end for the turn), the hero's death or return to life, and the automatic
    // save's countdown.
    void Update() override;
    void PlayIntro();
    // Stops every sound, then plays the video (none: nothing more) with its speech track in the
    // 640 x 320 band centred on the screen until it ends or a key or button is pressed.
    void PlayVideo(const char* video, const char* speech);
    // Shows or takes away the hero's death: the screen tint and the HUD line.
    void SetHeroDead(bool dead, float fadeSeconds);
    // The automatic-save switch (on at start).
    bool AutoSaveEnabled() const { return autoSaveEnabled_; }
    void SetAutoSaveEnabled(bool on) { autoSaveEnabled_ = on; }
    // ---- the requests (the rule: game/RequestQueue.h)
    // A new game at the location of that file key (StartGame). A file that cannot be read in the
    // request's turn is told on the console, and the game played goes on.
    void RequestStart(const std::string& fileKey);
    // The game's end (EndGame): now, as a request; else in the game's turn, at its place among
    // the requests.
    void RequestEnd(bool now);
    // The location a started game waits with (TerrainLoad() of the intro): nothing without one.
    // Its file is checked as CreateNewLocation's.
    void RequestPendingLocation();
    // The editor mode: a started game loads its location at once instead of running the intro.
    bool editorMode = false;
    // The video band of a screen of width x height (its own pixels, (0, 0) its top-left corner):
    // 640 x 320 centred, or on a smaller screen the largest band of that shape that fits, centred.
    struct VideoRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    static VideoRect VideoBand(int width, int height);

    // ---- travels and the portal home (game/GameTravel.h)
    GameTravel& Travel() { return travel_; }
    void RequestTravelFromTeleport(TELEPORT* teleport) override { travel_.RequestFromTeleport(teleport); }
    bool IsPortalElsewhere() override { return travel_.IsPortalElsewhere(); }
    void UsePortal(const Vector3& position) override { travel_.UsePortalAt(position); }

    // ---- level scaling
    // Scales the location's enemies to the hero's progress (game/LevelScaling.h) by the visited
    // sum, the progress and the rules' increases; the location's visit value comes back.
    std::int32_t ScaleLocationEnemies(Location* location, std::int32_t visitedSum);

    // ---- the saves and the profiles (game/save/SaveGames.h)
    SaveGames& Saves() { return saves_; }
    const SaveGames& Saves() const { return saves_; }

    // ---- quests and dialogs
    // (game/quests/QuestHooks.cpp) A destroyed object against the tracked quests of the active
    // location (a quest bound to another place is skipped); a settled quest leaves the tracked
    // list and its row in the tasks window is marked.
    void CheckQuestTargets(GameObject& object) override;
    // The hero's items changed: every tracked quest judges its BRING tasks again (itemCodeName:
    // the item concerned, null: any); the dialogs tied to a quest whose outcome changed and the
    // active location's talk topics follow.
    void RecheckQuestItems(const char* itemCodeName);
    void RecheckQuests(int reason) override;
    // Releases every quest and dialog (shutdown).
    void FreeQuests() override;
    TalkTopics CollectTalkTopics(const char* speaker, const char* location) override;
    bool TalkAboutFirstTopic(GameObject& speaker, GameObject& listener) override;
    bool RepeatFirstReadDialog(GameObject& speaker, GameObject& listener) override;

    // ---- the world under the cursor
    // (game/ui/ObjectClick.cpp) The pointer over a game object: an item lying in the world shows
    // "select" and its name, and a click takes it (the hero walks to it; without a hero it goes
    // onto the mouse); an object that can be hurt shows its name, and with a hero: a friendly
    // one (talkable, a non-player character or of the hero's kind) shows "select" and a click
    // sends the hero to it, so it talks; any other that can get damage shows "target" within the
    // hero's weapon range, else "target_far", and a click orders the attack. Shift: the hero does
    // not walk. Other objects are left alone (null). An object that can be hurt names itself in
    // the info text with the line its class adds (ToDestroy::GetInfoText). With a mouse-action
    // object under the cursor as well, the click and the cursor are the mouse action's: the
    // object only names itself.
    const char* ActOnObject(WorldObject* hero, WorldObject* object, bool clicked, bool shift,
                            bool overMouseAction) override;

    // ================================================================ the saved game
    // What a save keeps: the state of every location left with storeOld (ActivateLocation
    // captures it) and, while a game is saved or loaded, the game's lists. A location loaded
    // again gets its state from here (GoToLocation, CreateNewLocation).
    GameState savedGame;

private:
    // The tracked quests and the dialogs follow the place; the talk topics of the active
    // location's objects are refreshed.
    void UpdateQuestsByPlace(const char* placeName);
    // Draws a frame of the location just entered without presenting it (what is shown stays the
    // loading screen or the black the fade starts from), so that the rasteriser's work at the
    // first use of its state combinations is done before play resumes.
    static void DrawFirstFrame(Location& location);

    // ---- a location change (ActivateLocation's steps, Game.cpp)
    // What the next location change carries: the travellers (not owned), the developer object
    // they appear at and, for a travel, the trip (an arrival without a named point is at the
    // teleport aimed back, and the hero becomes the camera's).
    struct LocationChange {
        std::vector<GameObject*> travellers;
        std::optional<std::string> arrivalPositionName;
        std::optional<TravelRequest> travel;
    };
    LocationChange nextChange_;
    // No window stays open across a location change, and a trip under way in the location left
    // ends there.
    void CloseWindowsAndTrips();
    // The location at the index becomes the active one: the portal's end there is placed, and
    // the clear colour is its own.
    void MakeActive(int index, Location& location);
    // The teleport that receives a travel's travellers (a travel without a named point): the
    // first of the location's whose quick flag is the trip's and that leads back to the location
    // left (to nowhere when the trip names none). Null for any other change.
    TELEPORT* FindArrivalTeleport(Location& location, const LocationChange& change) const;
    // The travellers leave the old location's registry, alive; an object no registry owns
    // cannot be carried.
    static std::vector<std::unique_ptr<GameObject>> TakeTravellers(const LocationChange& change);
    // The location left keeps what happened in it (with storeOld, for the save and the next
    // visit), hands over what its editor held and is left.
    void LeaveLocation(Location* left, Location& entered, bool storeOld);
    // The travellers join the location at the arrival point; the first one is the hero the
    // camera follows before the arrival's hooks run (a teleport's arrival, or a travel to a
    // named point in a location whose camera follows no actor of its own).
    void JoinTravellers(Location& location, std::vector<std::unique_ptr<GameObject>> moving, const Vector3& point,
                        TELEPORT* arrival, const LocationChange& change);
    // Quests, dialogs and talk topics follow the place, the location is entered, its enemies are
    // scaled and the visit recorded, the open windows hear of the change.
    void EnterLocation(Location& location);
    // A step of freeing a game (Free), after UnloadEveryLocation.
    void ForgetTheGamesLists();

    Rules rules_; // also the game locations, village, portal and video names
    bool rulesRead_ = false;

    std::vector<AvailableLocation> available_;
    std::vector<VisitedLocation> visited_;
    std::vector<Quest*> trackedQuests_; // not owned
    float progress_ = 0.0f;

    EnemyScaling enemyScaling_; // kept records sorted by definition file; pending during a pass

    std::int32_t autoSaveCountdown_ = 0;
    bool autoSaveEnabled_ = true;
    bool heroDead_ = false;
    std::optional<std::string> pendingLocationPath_;
    // ---- a save and a load (game/save/SaveGameFiles.cpp): the game's steps
    friend class SaveGames;
    // A save's: the game's state captured into its saved state.
    void FillStateForSave();
    // Whether the hero (the actor the active location's camera follows) is dead: no save then. An
    // object that cannot die lives.
    bool HeroIsDead() const;
    // A load's: the game rebuilt from a saved state read and checked (its steps hold the engine
    // busy: a request asked by a hook the restore runs waits for the end). The location gone to
    // is read from its file before anything of the running game is given up (null: the loaded
    // copy is restored in place); a file that fails then throws, with nothing changed.
    void ApplyLoadedGame(GameState& state);
    std::unique_ptr<Location> PrepareLocationGoneTo(const GameState& state);
    void RestoreListsFromState();
    void RestoreQuestsFromState();
    void RestoreLocationsFromState(std::unique_ptr<Location> prepared);

    // ---- flow
    // Starts a new game at the location of that file key: frees the game in progress, reads the
    // quests and dialogs again and, in editor mode, loads the location at once (returned); else
    // remembers it as the pending location and calls the script's Intro("TerrainLoad").
    Location* StartGame(const char* fileKey);
    // Ends the game at once: frees it, plays the outro, starts the main theme and calls the
    // script's Menu().
    void EndGame();
    RequestQueue requests_;
    // The parts of the game with a type of their own (after the queue they ask through).
    friend class GameTravel;
    GameTravel travel_{*this, requests_};
    SaveGames saves_{*this, requests_};
    // The mark at the end of the last frame's turn: what was asked before it and still waits was
    // asked during that turn (by the hooks of the work it ran), and runs at the top of this frame.
    RequestQueue::Mark lastTurnEnd_ = 0;
    // Location changes so far: the automatic save is cancelled by one since it was asked.
    std::uint64_t locationChanges_ = 0;
    // A location request (CreateNewLocation, ReloadLocation, RequestPendingLocation): at once,
    // or waiting with its file checked now (a file that cannot be loaded throws now); a file
    // that fails in its turn is told on the console.
    Location* AskLocation(RequestQueue::Kind kind, const std::string& path, int a, int b,
                          std::function<Location*()> load);
    // The frame's work after its turn: the hero's death or return to life, and the automatic
    // save's countdown, which asks for the save when it runs out.
    void WatchTheHero();
    void CountDownToTheAutomaticSave();
};

// The installed game (the game-flow port's host when it is a Game); null when none.
Game* TheGame();
