// The game's saves: the save directory and the user profiles below it (SaveGames.cpp), and the
// saved games in them: the save and load requests and their answers, the three files of a save
// and the save writer's thread that writes them (SaveGameFiles.cpp).
//
// Paths are given and returned as the scripts see them: the rules' save directory name, the
// user's directory and the file, joined by "\" ("save\user_0\save_0000.sav"); on disk they lie
// below the user's save root (platform::SaveDirectory()). A script path never leads out of the
// save directory: an absolute path, a drive, ".." or a name outside the save directory is refused
// with a message.
//
// A save and a load are requests of the game (game/RequestQueue.h holds their rule). Part of the
// game object (game/Game.h), which owns it: a save fills the game's saved state from the game, and
// a load hands the state it read to the game, which rebuilds itself from it.
//
// Main thread only; the writer's thread is SaveWriter's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/save/GameState.h"
#include "game/save/SaveWriter.h"
#include "game/save/UserEntry.h"

class Game;
class RequestQueue;
struct FileFindRecord;

class SaveGames {
public:
    // The automatic save's file in the current user's save directory.
    static constexpr const char* kAutoSaveFile = "auto_save.sav";

    SaveGames(Game& game, RequestQueue& requests);
    SaveGames(const SaveGames&) = delete;
    SaveGames& operator=(const SaveGames&) = delete;
    ~SaveGames();

    // ================================================================ the save directory and users
    // (SaveGames.cpp)
    // Takes the rules' save directory below the save root and creates it; a failure is logged.
    void UseRulesSaveDir();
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
    // Forgets the save directory and the current user (the program's end).
    void Forget();

    // ================================================================ saves and loads
    // (SaveGameFiles.cpp)
    // The two doors of a saved game, both requests (game/RequestQueue.h): the answer of each
    // comes with its ticket (Answer). Asked with nothing waiting and the engine idle, the request
    // runs at once and its answer is ready (unless the asker waits for the writer); otherwise it
    // waits for its turn, where it is decided against the game the requests before it left.
    // answerWaited: the asker waits for the answer (a script task: the frames go on meanwhile);
    // otherwise the answer of a request that waits is never taken and what fails in its turn is
    // told on the console only.
    struct Ticket {
        std::uint64_t id = 0;
        bool waits = false; // the request waits for its turn
    };
    // A save of the game to path (in the current user's save directory; ".sav" is added to a
    // name that does not end in it) with its picture and info file, as one set: true once the new
    // set is committed. Refused now, with a message: a path outside the current user's save
    // directory (none comes back). Refused in its turn, with a message and the old save as it
    // was: no game, a dead hero, a game no load would give back, any of the three files not
    // written. A null title writes the info file without one. A numbered save (its name taken by
    // NewSaveName) gives its name back whenever it is refused.
    struct SaveRequest {
        std::string path;
        std::optional<std::string> title; // none: the info file without one
        bool localised = false;
        bool numbered = false;
        // The automatic save: the location changes counted when it was asked; another count in
        // its turn cancels it. Written by the writer's thread in any case.
        std::optional<std::uint64_t> locationChangesWhenAsked = std::nullopt;
        bool background = false;
    };
    std::optional<Ticket> RequestSave(const SaveRequest& save, bool answerWaited);
    // A load of the save at path (none: the newest save of the current user's save directory at
    // the load's turn): true once the running game was replaced by the one it holds. Refused now,
    // with a message: a path outside the save directory. Refused in its turn, with a message and
    // the running game untouched: no save, a save missing, refused, damaged or holding no game the
    // running one can be replaced by (no location to go to, a location file that cannot be read
    // or lies outside the game directory).
    std::optional<Ticket> RequestLoad(const std::optional<std::string>& path, bool answerWaited);
    // The answer of a ticket's request once it ran (a save: once its set is written); none while
    // it waits or is being written. Each answer is given once; a ticket without an answer to come
    // gives false.
    std::optional<bool> Answer(std::uint64_t ticket);
    // Waits for the save writer (every save, load, look for the newest save and GetSaveDir does)
    // and tells its failure.
    void WaitForBackgroundSave();
    // Tells the save writer's failure once it is done (the game's turn looks each frame).
    void ReportBackgroundSave();
    // The automatic save's file: "auto_save.sav" in the current user's save directory (empty
    // without a save directory).
    std::string AutoSavePath() const;
    // Why the save at path could not be loaded (missing, refused, damaged, holding values no game
    // reaches), read and checked as a load does but for the location file it goes to; none when
    // it could. Nothing is changed or written.
    std::optional<std::string> WhyNotLoadable(const std::string& path);
    const std::optional<std::string>& UserName() const { return userName_; }
    const std::optional<std::string>& UserDir() const { return userDir_; }

    // ---- paths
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

private:
    Game& game_;
    RequestQueue& requests_;
    std::string saveDir_;
    std::optional<std::string> userName_;
    std::optional<std::string> userDir_; // the script path: "<save dir name>\user_<n>"
    // The native directory the current user's saves go to (the save directory without a user).
    std::string UserSaveDirNative() const;
    // The native path of a save's script path (".sav" added), inside the current user's save
    // directory and writable; none with the message when refused.
    std::optional<std::string> CheckedSavePath(const std::string& path);
    // The checks of a save, then the files' bytes; none (with the message) when refused. Made in
    // the game's turn or outside the engine's work only (a save is a request): it fills the
    // game's own saved state.
    std::optional<SaveSetBytes> MakeSaveSet(const std::string& path, const char* title, bool localised);
    // Makes the set for the ticket and writes it, by the writer's thread or at once; a refusal
    // or a failure to write settles the ticket false.
    void MakeAndWriteSave(std::uint64_t ticket, const SaveRequest& save, bool byTheWriter);
    // A ticket's outcome is known: a numbered save refused gives its name back, and the answer
    // is kept for whoever waits for it.
    void Settle(std::uint64_t ticket, bool done);
    SaveWriter saveWriter_;
    std::uint64_t lastTicket_ = 0;
    // The loads and saves asked whose outcome is still to come or to be taken.
    struct AnswerState {
        std::optional<bool> outcome;
        bool answerWaited = true;     // someone takes the answer (Answer)
        std::string releaseOnRefusal; // a numbered save's name, given back when refused
    };
    std::map<std::uint64_t, AnswerState> answers_;
    std::uint64_t NewTicket(bool answerWaited, std::string releaseOnRefusal);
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
    // *error saying why. A text naming no location at all is no game, which the save refuses
    // before: it is not checked further.
    bool CheckWrittenState(const std::string& text, std::string* error) const;
    // A save's time in nanoseconds (its info file's, else its file's write time); 0: none.
    static std::int64_t SaveTime(const std::string& nativeSave, const FileFindRecord& entry);
    // A save read and checked, waiting to replace the running game: its state and the native
    // path of its file.
    struct LoadedGame {
        GameState state;
        std::string file;
    };
    // A load request's work: the save (the newest one now when none is named) read and checked,
    // then the game rebuilt from it; false, with the message and the running game whole, when
    // it cannot be.
    bool LoadGame(const std::optional<std::string>& path);
    // The newest save of the current user's save directory (what a load naming none loads).
    std::optional<std::string> LatestSaveName();
    // The first half of a load: the file is read and checked into a game of its own (null,
    // nothing changed, when it cannot be); the game rebuilds itself from it then
    // (Game::ApplyLoadedGame).
    std::shared_ptr<LoadedGame> ReadSavedGame(const std::string& path);
};
