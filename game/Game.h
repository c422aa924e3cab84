// The game object: the one owner of the loaded locations and of the active one (the current
// location of the whole program), and of what a game keeps between them: the rules, the available
// and visited locations, the tracked quests, the enemy scaling records, the portal, the queue of
// requests, the per-frame flow's state, the save directory and the user.
//
// It is the locations' host (LocationHost: the scripts load, reload and free locations through it;
// the list of loaded locations and its rules are the host's) and the game-flow port of the floors
// below (GameFlowPort::Host hands out the game itself).
//
// What the scripts and the floors below ask of it (a new, loaded or ended game, a location
// loaded, reloaded, created or freed, a travel, a save) are requests: they run at once or wait in
// its queue, by the one rule of game/RequestQueue.h. The members that carry a request out
// (StartGame, EndGame, LoadGame, SaveGame, Travel, GoToLocation, ...) act at once and are called
// by the game itself, its queue and the tests, never by a script function (tools/check_layers.py).
//
// Only the game changes the active location, and every change goes through ActivateLocation, in
// named steps (Game.cpp). The script functions reach the installed game through TheGame().
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/GameFlowPort.h"
#include "game/LevelScaling.h"
#include "game/LocationLists.h"
#include "game/RequestQueue.h"
#include "game/Rules.h"
#include "game/save/GameState.h"
#include "game/save/SaveWriter.h"
#include "game/save/UserEntry.h"
#include "location/LocationHost.h"

class Actor;
class GameObject;
class Location;
class LocationSavedState;
class Quest;
class TELEPORT;
class PortalRecord;
struct FileFindRecord;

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
    // The list, its keys, the active index, removing and ageing are the host's (LocationHost):
    // one location per key, a location loaded under a key already loaded replacing that copy.
    // The active location (LocationHost::ActiveLocation, which the game-flow port's hides).
    Location* Active() const { return active_; }
    // Whether there is a game in the place of a request asked now: the one the last waiting
    // request that replaces the game brings (a start or a load: yes; an end or freeing every
    // location: no), else whether a location is loaded.
    bool HasGame() const;

    // Creates a location, loads it from the file (forced size a x b when not 0; a state is
    // applied by the loader), inserts it at its sorted place (replacing the copy of its key) and
    // activates it. While it loads it is the active location (the one its objects register with)
    // and its sound scene takes the sounds it makes. A file that cannot be read throws the
    // loader's error and keeps nothing.
    Location* CreateNewLocation(const char* path, int a, int b, const LocationSavedState* state, bool storeOld);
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
    // a teleport trip, or the origin). The change takes them: what is added while it runs goes
    // with the change after it.
    void AddTraveller(GameObject* object);
    void SetArrivalPositionName(const char* name);
    const std::vector<GameObject*>& Travellers() const { return nextChange_.travellers; }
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
    const std::vector<Quest*>& TrackedQuests() const { return trackedQuests_; }

    // ================================================================ per frame
    // ---- flow
    // The per-frame work, in this order: the requests asked after the last frame's turn (the
    // hooks of its travel or load), a requested timer restart, closing a portal the hero came
    // back through, the active location's update, the requests asked since (among them this
    // frame's travel), the hero's death or return to life, a requested end, and the automatic
    // save's countdown.
    void Update() override;
    // Starts a new game at the location of that file key: frees the game in progress, reads the
    // quests and dialogs again and, in editor mode, loads the location at once (returned); else
    // remembers it as the pending location and calls the script's Intro("TerrainLoad").
    Location* StartGame(const char* fileKey);
    // Ends the game at once: frees it, plays the outro, starts the main theme and calls the
    // script's Menu().
    void EndGame();
    bool EndRequested() const { return requests_.EndAtTurn(); }
    void PlayIntro();
    // Stops every sound, then plays the video (none: nothing more) with its speech track in the
    // 640 x 320 band centred on the screen until it ends or a key or button is pressed.
    void PlayVideo(const char* video, const char* speech);
    // Shows or takes away the hero's death: the screen tint and the HUD line.
    void SetHeroDead(bool dead, float fadeSeconds);
    bool HeroDead() const { return heroDead_; }
    // The automatic-save switch (on at start).
    bool AutoSaveEnabled() const { return autoSaveEnabled_; }
    void SetAutoSaveEnabled(bool on) { autoSaveEnabled_ = on; }
    std::int32_t AutoSaveCountdown() const { return autoSaveCountdown_; }
    // What an automatic save calls with the save file's native path and its title (a
    // localisation key) instead of SaveGame; unset, an automatic save is SaveGame("auto_save.sav",
    // "gme.autoSave", localised).
    using SaveHook = std::function<bool(const std::string& path, const char* title)>;
    void SetSaveHook(SaveHook hook) { saveHook_ = std::move(hook); }
    // The automatic save's file: "auto_save.sav" in the current user's save directory.
    std::string AutoSavePath() const;
    // ---- the requests (the rule: game/RequestQueue.h)
    // A new game at the location of that file key (StartGame). A file that changed since it was
    // checked and fails in the request's turn is told on the console.
    void RequestStart(const std::string& fileKey);
    // The game's end: now, as a request (EndGame); else in the game's turn after its travel and
    // the hero's death.
    void RequestEnd(bool now);
    // The location a started game waits with (TerrainLoad() of the intro): nothing without one.
    // Its file is checked as CreateNewLocation's.
    void RequestPendingLocation();
    const RequestQueue& Requests() const { return requests_; }
    // The editor mode: a started game loads its location at once instead of running the intro.
    bool editorMode = false;
    // The video band of a screen of width x height (its own pixels, (0, 0) its top-left corner):
    // 640 x 320 centred, or on a smaller screen the largest band of that shape that fits, centred.
    struct VideoRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    static VideoRect VideoBand(int width, int height);

    // ---- travel and portal
    // Places the portal in a location being activated when one of its ends lies there.
    void PlacePortalOnArrival(Location& location);
    // Asks for a travel to the location of that file key, arriving at the named developer object
    // (null: at the matching teleport, or the origin); nothing when the key is null or the active
    // location's. It waits for the game's turn; one asked right behind another takes its place.
    void RequestTravel(const char* fileKey, const char* positionName, bool quick);
    // The travel a teleport has chosen: its destination, leaving from its own location.
    void RequestTravelFromTeleport(TELEPORT* teleport) override;
    // Carries the hero (the only traveller) to the location, loaded or read from its file; the
    // location arrived at, or null (a destination that cannot be read is told on the console
    // and nobody moves). The travel request's work is this, then AgeLocations.
    Location* Travel(const TravelRequest& travel);
    Location* Travel(const char* fileKey) { return Travel(TravelRequest{fileKey ? fileKey : "", {}, {}, false}); }
    // The travel that waits last of all: its destination, arrival point, departure and quick
    // flag (none and false when none waits).
    std::optional<std::string> TravelDestination() const;
    std::optional<std::string> ArrivalPositionName() const;
    std::optional<std::string> DepartureLocation() const;
    bool TravelQuick() const;

    // The portal home: the rules name the village, the developer object of the village where the
    // portal stands and the portal's group file; without all three there is no portal.
    bool IsPortalElsewhere() override;
    // Opens the portal at the position of the active location (closing an open one); its
    // teleport, or null in the village, without a portal in the rules, or when nothing was
    // placed.
    TELEPORT* OpenPortal(const Vector3& position);
    // Opens the portal and sends the hero through it at once; false when that did not happen.
    bool UsePortalAt(const Vector3& position);
    void UsePortal(const Vector3& position) override { UsePortalAt(position); }
    // Takes the portal out of every loaded location and forgets both ends.
    void ClosePortal();
    // Whether an open portal is kept in a saved game.
    bool CanUsePortal() const;
    // The end standing in that location (the end where it was opened first); null when none.
    PortalRecord* FindPortalRecord(const char* fileKey) const;
    // The callback of the teleport of the end where the portal was opened: the hero came back,
    // the next update closes the portal.
    void OnPortalReturn(TELEPORT& teleport);
    const PortalRecord* PortalHere() const { return portalHere_.get(); }
    const PortalRecord* PortalVillage() const { return portalVillage_.get(); }
    bool PortalClosing() const { return portalClosing_; }

    // ---- level scaling
    // Scales the location's enemies to the hero's progress (game/LevelScaling.h) by the visited
    // sum, the progress and the rules' increases; the location's visit value comes back.
    std::int32_t ScaleLocationEnemies(Location* location, std::int32_t visitedSum);
    // The kept and pending enemy records (kept ones live for the whole game, saved with it).
    EnemyScaling& EnemyRecords() { return enemyScaling_; }

    // ---- save games and user profiles
    // (game/save/SaveGames.cpp, SaveGameFiles.cpp) Paths are given and returned as the scripts
    // see them: the rules' save directory name, the user's directory and the file, joined by "\"
    // ("save\user_0\save_0000.sav"); on disk they lie below the user's save root
    // (platform::SaveDirectory()). A script path never leads out of the save directory: an
    // absolute path, a drive, ".." or a name outside the save directory is refused with a message.
    // Replaces the save directory (a name below the save root, as the rules' saveDir) and creates
    // it; false (nothing changed) for a name that leads out.
    bool SetSaveDir(const std::string& name);
    // The current user's directory (user set and a user current) or the save directory, with a
    // trailing "\", created when missing; empty without a save directory.
    std::string GetSaveDir(bool user);
    // A new user directory "user_<n>" (the first free n from 0 to 9998) holding the name; its
    // script path, or none when all are taken or it could not be made (nothing is left behind).
    std::optional<std::string> CreateUser(const std::string& name, bool makeCurrent);
    // The name of the user whose directory (directly inside the save directory) that is; none
    // when it is no user directory (missing, or its "name" file missing or empty).
    std::optional<std::string> UserByDir(const std::string& dir, bool makeCurrent);
    // Appends every user of the save directory (the current one left out with excludeCurrent);
    // the number appended.
    int GetUsersList(std::vector<UserEntry>& list, bool excludeCurrent);
    // The first free "save_<nnnn>.sav" of the current user's save directory, taken by creating
    // it empty (exclusively: two games on one profile never get the same number); none when all
    // are taken or the file cannot be made. A save to it replaces the empty file; a caller whose
    // save was refused gives the name back (ReleaseSaveName).
    std::optional<std::string> NewSaveName();
    // Removes the save file of that path while it is still the empty file NewSaveName made.
    void ReleaseSaveName(const std::string& path);
    // Saves the game to path (in the current user's save directory; ".sav" is added to a name
    // that does not end in it) with its picture and info file, as one set: true when the new set
    // is committed. False, with a message and the old save as it was, when the path is refused,
    // the hero is dead or any of the three files could not be written. A null title writes the
    // info file without one.
    bool SaveGame(const std::string& path, const char* title, bool localised);
    // The same save with its files written by the save writer's thread: what the files hold is
    // made now, and false (with the message) when SaveGame would refuse before writing; a failure
    // to write is told on the console once the writer is done (Update looks each frame).
    bool StartBackgroundSave(const std::string& path, const char* title, bool localised);
    // SaveGame for a script that can wait (a task): the same set made now, written and synced by
    // the save writer's thread while the frames go on. The ticket for SaveOutcome; none when
    // SaveGame would refuse before writing (with its message).
    std::optional<std::uint64_t> StartScriptSave(const std::string& path, const char* title, bool localised);
    // A save as a request (game/RequestQueue.h): made at once, or in its turn of the game the
    // requests asked before it give, never inside the engine's work (a load or a travel under
    // way, a hook). What can be refused when asked is refused then, with its message: a path
    // outside the current user's save directory, no game in its place (HasGame), a dead hero.
    // A numbered save (its name taken by NewSaveName) gives its name back whenever it is refused.
    struct SaveRequest {
        std::string path;
        std::optional<std::string> title; // none: the info file without one
        bool localised = false;
        bool numbered = false;
    };
    // The save's ticket for SaveOutcome and whether it waits for its turn; none when refused now.
    // answerWaited: the caller waits for the answer (a task), so the files are written by the
    // save writer's thread while the frames go on. Otherwise a save made at once is written at
    // once and its answer is ready; one that waits is written in its turn by the writer's thread
    // and has no answer to take: its failure is told on the console.
    struct SaveTicket {
        std::uint64_t id = 0;
        bool waits = false;
    };
    std::optional<SaveTicket> RequestSave(const SaveRequest& save, bool answerWaited);
    // SaveGame's answer for that ticket once the set is written (a failure told on the console
    // as SaveGame tells it); none while it waits or is being written. Each answer is given once;
    // a ticket without an answer to come gives false.
    std::optional<bool> SaveOutcome(std::uint64_t ticket);
    // Waits for the save writer (every save, load, look for the newest save and GetSaveDir does)
    // and tells its failure.
    void WaitForBackgroundSave();
    // Loads a saved game (a path inside the save directory). False with a message when it is
    // missing, refused, damaged or holds no game the running one can be replaced by (no location
    // to go to, a location file missing or outside the game directory); the running game then
    // goes on untouched.
    bool LoadGame(const std::string& path);
    // LoadGame as a request (game/RequestQueue.h): the save is read and checked now, into a
    // game of its own the request keeps, and the answer is that read's; the game is rebuilt from
    // it in the request's turn, in the place of the queue the load was asked in (what the loading
    // screen's script asks while the save is read comes after it).
    bool RequestLoad(const std::string& path);
    // Why the save at path could not be loaded (missing, refused, damaged, holding values no game
    // reaches), read and checked as LoadGame does but for the location file it goes to; none when
    // it could. Nothing is changed or written.
    std::optional<std::string> WhyNotLoadable(const std::string& path);
    // Loads the newest save of the current user's save directory; false when there is none.
    bool LoadLatestGame();
    // The newest save of the current user's save directory (what LoadLatestGame loads).
    std::optional<std::string> LatestSaveName();
    const std::optional<std::string>& UserName() const { return userName_; }
    const std::optional<std::string>& UserDir() const { return userDir_; }
    // The native path of a script's save path: a bare file name lies in the current user's save
    // directory. None (with the reason in *error) when the path is refused.
    std::optional<std::string> NativeSavePath(const std::string& path, std::string* error) const;
    // The script path of the save directory itself ("save"), as the rules name it.
    std::string SaveDirName() const;
    // The native path of a script path that names the save directory or something below it
    // ("save", "save\user_0\save_0000_image.tga"), for the scripts' listings and pictures of
    // saves. None for any other path (an absolute one, one with "..", one that does not begin
    // with the save directory's name) or without a save directory.
    std::optional<std::string> NativeSaveDirPath(const std::string& path) const;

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
    // The state's record of the location of that file key, or null.
    const LocationState* SavedStateOf(const char* fileKey) const { return savedGame.FindLocation(fileKey); }

private:
    // Takes the rules' save directory below the save root and creates it; a failure is logged.
    void SetSaveDir();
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
    std::string saveDir_;

    std::vector<AvailableLocation> available_;
    std::vector<VisitedLocation> visited_;
    std::vector<Quest*> trackedQuests_; // not owned
    float progress_ = 0.0f;

    EnemyScaling enemyScaling_; // kept records sorted by definition file; pending during a pass

    std::shared_ptr<PortalRecord> portalHere_;
    std::shared_ptr<PortalRecord> portalVillage_;
    bool portalClosing_ = false;

    std::int32_t autoSaveCountdown_ = 0;
    bool autoSaveEnabled_ = true;
    bool heroDead_ = false;
    std::optional<std::string> pendingLocationPath_;
    // ---- save games and user profiles
    std::optional<std::string> userName_;
    std::optional<std::string> userDir_;     // the script path: "<save dir name>\user_<n>"
    std::optional<std::string> saveDirName_; // set by SetSaveDir(name); else the rules' saveDir
    // The native directory the current user's saves go to (the save directory without a user).
    std::string UserSaveDirNative() const;
    // The steps of a save and a load (game/save/SaveGameFiles.cpp).
    void FillStateForSave();
    // The native path of a save's script path (".sav" added), inside the current user's save
    // directory and writable; none with the message when refused.
    std::optional<std::string> CheckedSavePath(const std::string& path);
    // Whether the hero (the actor the active location's camera follows) is dead: no save then. An
    // object that cannot die lives.
    bool HeroIsDead() const;
    // The checks of a save, then the files' bytes; none (with the message) when refused. Made in
    // the game's turn or outside the engine's work only (a save is a request): it fills the
    // game's own saved state.
    std::optional<SaveSetBytes> MakeSaveSet(const std::string& path, const char* title, bool localised);
    // Makes the set for the ticket and writes it, by the writer's thread or at once; a refusal
    // or a failure to write settles the ticket false.
    void MakeAndWriteSave(std::uint64_t ticket, const SaveRequest& save, bool byTheWriter);
    // A ticket's outcome is known: a numbered save refused gives its name back, and the answer
    // is kept for whoever waits for it.
    void SettleSave(std::uint64_t ticket, bool saved);
    // Tells the save writer's failure once it is done.
    void ReportBackgroundSave();
    SaveWriter saveWriter_;
    std::uint64_t lastSaveTicket_ = 0;
    // The saves asked whose outcome is still to come or to be taken.
    struct SaveTicketState {
        std::optional<bool> outcome;
        bool answerWaited = true;     // someone takes the answer (SaveOutcome)
        std::string releaseOnRefusal; // a numbered save's name, given back when refused
    };
    std::map<std::uint64_t, SaveTicketState> saveTickets_;
    std::uint64_t NewSaveTicket(bool answerWaited, std::string releaseOnRefusal);
    static std::string WithSaveExtension(const std::string& path);
    // Reads the save at path into state and checks it (CheckLoadable); false with *error saying
    // why not. forLoad: a killed save's set is finished first, the loading screen shows while the
    // file is read, and the location gone to is read.
    bool ReadCheckedSave(const std::string& path, bool forLoad, GameState& state, std::string& native,
                         std::string* error);
    // Whether a game read from a save can replace the running one (*error says why not); the
    // location file gone to is read aside only with readLocation.
    bool CheckLoadable(const GameState& state, bool readLocation, std::string* error) const;
    // Whether the state text a save is about to write loads: read back as a load reads it (into
    // a state of its own) and put to the load's checks (CheckLoadable), so that no value the
    // text keeps otherwise than the game held it makes a save no load gives back; false with
    // *error saying why. A text naming no location at all is no game, which the save doors
    // refuse before: it is not checked further.
    bool CheckWrittenState(const std::string& text, std::string* error) const;
    // A save's time in nanoseconds (its info file's, else its file's write time); 0: none.
    static std::int64_t SaveTime(const std::string& nativeSave, const FileFindRecord& entry);
    // A save read and checked, waiting to replace the running game: its state and the native
    // path of its file.
    struct LoadedGame {
        GameState state;
        std::string file;
    };
    // The two halves of a load: the file is read and checked into a game of its own (null,
    // nothing changed, when it cannot be), and the game rebuilt from that (Game.cpp's steps
    // hold the engine busy: a request asked by a hook the restore runs waits for the end).
    std::shared_ptr<LoadedGame> ReadSavedGame(const std::string& path);
    void ApplyLoadedGame(LoadedGame& loaded);
    void RestorePortalFromState();
    void RestoreListsFromState();
    void RestoreQuestsFromState();
    void RestoreLocationsFromState();

    // ---- flow
    SaveHook saveHook_;
    RequestQueue requests_;
    // The requests asked before this mark (in the last frame's turn, by the hooks of its travel
    // or load) run at the top of the next frame's turn.
    RequestQueue::Mark carried_ = 0;
    // A location request (CreateNewLocation, ReloadLocation, RequestPendingLocation): at once,
    // or waiting with its file checked now (a file that cannot be loaded throws now); a file
    // that fails in its turn is told on the console.
    Location* AskLocation(RequestQueue::Kind kind, const std::string& path, int a, int b,
                          std::function<Location*()> load);
    // Travels as the request asked (in its turn), then ages the locations left behind.
    void RunTravel(const TravelRequest& travel);
    // The frame's work after its turn: the hero's death or return to life, a requested end and
    // the automatic save's countdown.
    void UpdateAfterTurn();
};

// The installed game (the game-flow port's host when it is a Game); null when none.
Game* TheGame();
