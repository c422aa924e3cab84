// The game object: the one owner of the loaded locations and of the active one (the current
// location of the whole program), and of what a game keeps between them: the rules, the available
// and visited locations, the tracked quests, the enemy scaling records, the travel request and the
// portal, the per-frame flow's state, the save directory and the user.
//
// It is the locations' host (LocationHost: the scripts load, reload and free locations through it)
// and the game-flow port of the floors below (GameFlowPort::Host hands out the game itself).
//
// Only the game changes the active location, and every change goes through ActivateLocation, in a
// fixed order of steps (Game.cpp). The script functions reach the installed game through
// TheGame().
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/GameFlowPort.h"
#include "game/LocationLists.h"
#include "game/Rules.h"
#include "location/LocationHost.h"

class Actor;
class EnemyProp;
class GameObject;
class Location;
class LocationSavedState;
class Quest;
class TELEPORT;
struct PortalRecord;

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
    // The native save directory (empty when the user has no save root).
    const std::string& SaveDir() const { return saveDir_; }

    // ================================================================ the engine
    void Shutdown() override;
    // The location being played, for the scene objects (the static lighting's shadow rays test
    // the active location's ground through it).
    SceneLocation* ActiveLocation() override;
    LocationHost* Host() override { return this; }

    // ================================================================ loaded locations
    // The active location and its index in the loaded list (-1: none).
    Location* Active() const { return active_; }
    int ActiveIndex() const { return activeIndex_; }
    int LoadedCount() const { return static_cast<int>(loaded_.size()); }
    Location* LoadedAt(int index) const;

    // Creates a location, loads it from the file (forced size a x b when not 0; a state is
    // applied by the loader), inserts it at its sorted place and activates it. While it loads it
    // is the active location (the one its objects register with) and its sound scene takes the
    // sounds it makes. A file that cannot be read throws the loader's error and keeps nothing.
    Location* CreateNewLocation(const char* path, int a, int b, const LocationSavedState* state, bool storeOld);
    // Inserts a loaded location (a location marked available is added to the available list
    // first) and activates it; its index comes back.
    int AddLocation(std::unique_ptr<Location> location, const LocationSavedState* state, bool storeOld);
    // Activates the loaded location of that file key (applying the state first when the location
    // waits for one), or creates it.
    Location* GoToLocation(const char* fileKey, const LocationSavedState* state, bool storeOld);
    // Makes the loaded location at the index the active one (Game.cpp lists the steps). An index
    // outside the list does nothing. With storeOld the location left is captured for the save.
    void ActivateLocation(int index, bool storeOld);
    // Case-insensitive binary search by file key; *index (when given) is the index found, or
    // where the key would go.
    Location* FindLoadedLocation(const char* fileKey, int* index) const;
    // Unloads the location at the index (leaving it first when it is the active one); an index
    // outside the list does nothing. The active index follows the active location.
    void RemoveLocation(int index);
    // RemoveLocation of that location; one not loaded does nothing.
    void RemoveLocationObject(Location* location);
    // Unloads the active location and activates the one now at its index (or the last one).
    void CloseActiveLocation();
    // Cycle the active location through the loaded list (nothing with fewer than two).
    void NextLocation();
    void PreviousLocation();
    // In developer (or cheat) mode: F8 activates the next loaded location, F7 the previous one,
    // and ctrl + shift + F8 closes the active one.
    void DeveloperKeys() override;
    // Every loaded location that is neither active nor persistent counts its keep counter down
    // and is unloaded at 0: one left behind stays for one further travel.
    void AgeLocations() override;
    // The keep counter of a loaded location (kKeepCount when not set).
    int KeepCount(const Location* location) const;
    void SetKeepCount(const Location* location, int count);
    // Remembers a path (null forgets it) to load later; LoadPendingLocation loads and forgets it.
    void SetPendingLocation(const char* path);
    Location* LoadPendingLocation();
    const std::optional<std::string>& PendingLocation() const { return pendingLocationPath_; }
    // Restores a saved state into a loaded location (made the active one while it restores).
    void ApplySavedState(Location* location, const LocationSavedState* state);
    // The hero: the actor the active location's camera follows; null when none.
    Actor* GetHero();
    // The objects that move with the next location change (normally the hero alone; not owned),
    // and the developer point of the destination they appear at (null: the arrival teleport of
    // a teleport trip, or the origin).
    void AddTraveller(GameObject* object);
    const std::vector<GameObject*>& Travellers() const { return travellers_; }
    void SetArrivalPositionName(const char* name);
    // A location is active and the location update switch is on.
    bool IsUpdateEnabled() const;
    // Frees the whole current game: every loaded location, the portal, the location lists, the
    // travel and the enemy records. The rules, save directory and user stay.
    void Free();

    // ---------------------------------------------------------------- LocationHost
    // The scripts' loads: no state, nothing stored.
    Location* CreateNewLocation(const char* path, int a, int b) override;
    Location* ReloadLocation(const char* path, int a, int b) override;
    void Activate(Location* location) override;
    void FreeAll() override { Free(); }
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
    const std::vector<Quest*>& TrackedQuests() const { return trackedQuests_; }

    // ================================================================ per frame
    // ---- flow
    void Update() override;

    // ---- travel and portal
    // Places the portal in a location being activated when one of its ends lies there.
    void PlacePortalOnArrival(Location& location);

    // ---- level scaling
    // Scales the location's enemies to the hero's progress; the location's visit value comes back.
    std::int32_t ScaleLocationEnemies(Location* location, std::int32_t visitedSum);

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

    // ---- talk windows
    // (game/ui/TalkClick.cpp) The pointer over a character that has something to say: the cursor
    // "talk", and a click sends the hero to it, so it talks (its first new topic, else its talk
    // menu). Other objects are left alone (null).
    const char* ActOnObject(WorldObject* hero, WorldObject* object, bool clicked, bool shift) override;

private:
    // Takes the rules' save directory below the save root and creates it; a failure is logged.
    void SetSaveDir();
    // Inserts at the sorted place (in front of an equal key); the index comes back.
    int InsertLoadedLocation(std::unique_ptr<Location> location);
    // The active index from the active location (-1 without one).
    void RecomputeActiveIndex();
    // Ends every teleport of the location that is under way.
    static void EndBusyTeleports(Location& location);
    // The tracked quests and the dialogs follow the place; the talk topics of the active
    // location's objects are refreshed.
    void UpdateQuestsByPlace(const char* placeName);

    Rules rules_; // also the game locations, village, portal and video names
    bool rulesRead_ = false;
    std::string saveDir_;

    // Loaded locations: loaded_ and active_ of LocationHost, sorted by file key.
    int activeIndex_ = -1;

    std::vector<AvailableLocation> available_;
    std::vector<VisitedLocation> visited_;
    std::vector<Quest*> trackedQuests_; // not owned
    float progress_ = 0.0f;

    std::vector<std::shared_ptr<EnemyProp>> keptEnemies_;    // sorted by definition file
    std::vector<std::shared_ptr<EnemyProp>> pendingEnemies_; // during one scaling pass

    std::shared_ptr<PortalRecord> portalHere_;
    std::shared_ptr<PortalRecord> portalVillage_;
    bool portalClosing_ = false;

    std::vector<GameObject*> travellers_; // not owned; they move with the next location change
    std::optional<std::string> arrivalPositionName_;
    std::optional<std::string> travelDestination_; // set: a travel is requested
    std::optional<std::string> departureLocation_;
    bool travelQuick_ = false;

    std::int32_t autoSaveCountdown_ = 0;
    bool autoSaveEnabled_ = true;
    bool heroDead_ = false;
    bool endRequested_ = false;
    std::optional<std::string> pendingLocationPath_;
    std::optional<std::string> userName_;
    std::optional<std::string> userDir_;
};

// The installed game (the game-flow port's host when it is a Game); null when none.
Game* TheGame();
