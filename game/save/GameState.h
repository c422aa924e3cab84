// The saved game: in memory, the state of every location the hero has been to and the game's
// lists; on disk, the game-state file a save game writes and a load reads. The game object owns
// one (Game::State). Leaving a location stores its state here (StoreLocation); saving fills the
// rest from the game and writes the file; loading reads a file and the game rebuilds itself from
// it; travelling to a location not in memory looks its state up here (FindLocation).
//
// The file is text in the Parcon list syntax, a sequence of top-level lists each headed by its
// key ("trn", "loaded", "trnsAv", "trnsVis", "enemyProp", "quests", "dialogs", "portal0",
// "portal1"). The game's writer ends it with a closing list "(check <length> <crc>)" holding the
// byte length of everything before it and its CRC-32 (both in decimal); the reader refuses a file
// whose closing list does not match, so a file with a changed byte is never half-loaded. A file
// without the closing list (the plain format, which other writers make) is read as it is, but
// may then hold only the lists above. Readers that know only the other keys pass over the
// closing list like any other unknown key.
//
// Failures: Read parses into a fresh state and swaps it in only when the whole file was read;
// any error (missing file, bad checksum, a format error, a value that cannot be read back) gives
// false with the reason and leaves this state as it was. Write goes through the atomic file: a
// failed write keeps the old file and the file name, and gives false with the reason.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/LevelScaling.h"
#include "game/LocationLists.h"
#include "game/Portal.h"
#include "game/save/LocationState.h"

class Location;
class ParconNode;
class Quest;
class Dialog;

// A dialog's saved flags, by its name (its definition file's path).
struct DialogState {
    std::string name;
    bool deactivated = false;
    bool active = false;
    bool read = false;
};

// A quest's saved flags, by its name (its definition file's path).
struct QuestState {
    std::string name;
    bool active = false;
    bool taken = false;
    bool done = false;
    bool failed = false;
    bool glory = false;
};

class GameState {
public:
    // The key of the closing list.
    static constexpr const char* kCheckKey = "check";

    GameState();
    ~GameState();
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // Releases everything, the file name too.
    void Clear();
    // True when the state now holds the file at path (at once when it was last read from or
    // written to that path, compared without regard to case). False with *error set when there
    // is no such file or it cannot be read back whole; the state is then unchanged. *error says
    // why without naming the file: the caller names it as its user wrote it (a script's
    // "save\user_0\x.sav", never the machine's path). A load shows the loading screen
    // meanwhile; a look at a save (loadingScreen false) does not.
    bool Read(const char* path, std::string* error = nullptr, bool loadingScreen = true);
    // The same from the file's bytes (name is used in messages); the file name is not set.
    bool ReadText(std::string_view text, const char* name, std::string* error = nullptr);
    // Writes the file through the atomic file; true once the new file is committed (the path
    // then becomes the file name). On failure the old file and the file name stay as they were.
    bool Write(const char* path, std::string* error = nullptr);
    // The file's text as Write writes it, the closing list included. Locations that are not
    // loaded lose their corpses first (RemoveCorpses).
    std::string Text();
    // Exchanges everything with the other state, the file name too (a game read aside becomes
    // the game's).
    void Swap(GameState& other);
    // After the caller committed Text() to path itself (a save set): the path becomes the
    // file name.
    void SetFileName(const char* path);
    const std::optional<std::string>& FileName() const { return fileName_; }

    // ---------------------------------------------------------------- location states
    // Location states and loaded names are keyed by LocationKey (location/LocationPath.h): a path
    // finds what was kept under any spelling of it, and each keeps the spelling it was given.
    // Takes the location's state into the state of its file key; forgets the file name.
    void StoreLocation(Location& location);
    // The state of that file key, or null.
    LocationState* FindLocation(const char* fileKey) const;
    // Inserts the state at its sorted place, replacing one of the same key.
    void AddLocation(std::unique_ptr<LocationState> state);
    const std::vector<std::unique_ptr<LocationState>>& Locations() const { return locations_; }

    // ---------------------------------------------------------------- loaded names
    // Inserts a copy at its sorted place unless present; active: it becomes the active name.
    // Returns its index.
    int AddLoaded(const char* fileKey, bool active);
    // Index + 1 of the entry, or 0.
    int IsLoaded(const char* fileKey) const;
    const std::vector<std::string>& Loaded() const { return loaded_; }
    // The active name, or null.
    const char* ActiveName() const;
    // The location a load goes to: the active name, else the first loaded name; empty for none.
    std::string LocationToGoTo() const;
    void ClearLoaded();
    void ClearAvailable() { available.clear(); }
    void ClearVisited() { visited.clear(); }

    // ---------------------------------------------------------------- enemies, quests, dialogs
    // The state's list becomes a copy of the kept list, in its order.
    void StoreEnemyProps(const std::vector<std::unique_ptr<EnemyProp>>& kept);
    // The target becomes the state's records, sorted by file (without regard to case), one per
    // file.
    void RestoreEnemyProps(std::vector<std::unique_ptr<EnemyProp>>& target) const;
    void StoreQuests(const std::vector<std::unique_ptr<Quest>>& quests);
    void RestoreQuests(const std::vector<std::unique_ptr<Quest>>& quests) const;
    void StoreDialogs(const std::vector<std::unique_ptr<Dialog>>& dialogs);
    void RestoreDialogs(const std::vector<std::unique_ptr<Dialog>>& dialogs) const;
    const std::vector<QuestState>& Quests() const { return quests_; }
    const std::vector<DialogState>& Dialogs() const { return dialogs_; }
    const QuestState* FindQuest(const char* name) const;
    const DialogState* FindDialog(const char* name) const;

    // ---------------------------------------------------------------- the lists kept as given
    std::vector<AvailableLocation> available;
    std::vector<VisitedLocation> visited;
    std::vector<std::unique_ptr<EnemyProp>> enemyProps;
    std::optional<PortalRecord> portal0;
    std::optional<PortalRecord> portal1;

private:
    // The body of the file, the closing list left out.
    std::string WriteBody();
    // A file without the check line: StateFormatError for any top-level element that is not
    // one of the format's lists.
    static void CheckPlainLists(const ParconNode& root);
    // Reads the top-level lists of a parsed file into this (fresh) state.
    void ReadTree(const ParconNode& root);
    void ReadLoaded(const ParconNode& list);
    void ReadAvailable(const ParconNode& list);
    void ReadVisited(const ParconNode& list);
    void ReadEnemyProps(const ParconNode& list);
    void ReadQuests(const ParconNode& list);
    void ReadDialogs(const ParconNode& list);

    std::vector<std::unique_ptr<LocationState>> locations_; // sorted by location key
    std::vector<std::string> loaded_;                       // sorted by location key, unique
    int active_ = -1;                                       // index into loaded_, -1 none
    std::vector<QuestState> quests_;                        // sorted by name, no case
    std::vector<DialogState> dialogs_;                      // sorted by name, no case
    std::optional<std::string> fileName_;
};

// The closing list's pieces, shared by the writer, the reader and the tools that damage files:
// the list for a body, and the body of a whole file: the text before the closing list (false
// when it does not match what precedes it, or is cut short), or the whole text when its last
// line is no check line (*sealed false).
std::string GameStateCheckLine(std::string_view body);
bool SplitGameStateCheck(std::string_view text, std::string_view& body, std::string* error, bool* sealed = nullptr);
