// The game's queue of requests: the one rule for every change of the game that the scripts (and
// the floors below through the location host) ask for. This header states the rule; the game
// (game/Game.h) makes the requests and runs the queue in its turn, and docs/engine.md lists who
// asks what.
//
// The requests: a new game (StartGame), a saved game (LoadGame), the game's end now (EndGame(1))
// or in the game's turn (EndGame()), a location loaded, loaded again in place of the active one or
// created (TerrainLoad, TerrainReLoad, CreateNewLocation, the background's location line), every
// location freed (TrnMngrFree), the location a start waits with (the intro's TerrainLoad()), a
// travel (_Teleport, a teleport's departure, the portal), and a save (SaveGame, the automatic save
// after a travel). Each would destroy or rewrite what the engine holds while it is busy
// (core/script/EngineBusy.h: a callback of the scripts, the location's frame, a location change, a
// travel, a load restoring its locations), so:
//
//   - One order. A request runs at once only when the engine is not busy, nothing waits and it
//     is not one for the game's turn (a travel, an end for the turn). Otherwise it waits at the
//     end of the queue, and the queue runs in the game's turn (Game::Update), when nothing of the
//     engine is held: at the top of a frame what was asked during the last frame's turn (the
//     hooks of the work it ran), after the location's update what was asked since. Requests run
//     in the order asked, one at a time; the ones behind the running one still wait, so what its
//     work asks (its hooks, a start's Intro, the loading screen's script) goes behind them,
//     whatever moment asked it. Nothing changes the game beside the queue.
//   - Decided in its turn. A request keeps only what its asker gave (a file, a title, a
//     destination). Whatever it checks against the game it checks when it runs, against the
//     game the requests before it left: a load which save it reads (the newest one then, when it
//     names none), what the save holds and whether its locations' files read; a save whether
//     there is a game and a living hero to save; a travel whether the hero is there already; a
//     location request whether a location of that name is loaded. What fails in its turn is told
//     on the console and changes nothing.
//   - Prepare, then commit. A request's work reads and checks all it needs before it gives up
//     anything of the running game, so a request that fails leaves the game whole.
//   - The game's turn. A travel always waits for it (the hero is sent where a travel starts and
//     goes in the game's turn); so does an end for the turn. A travel asked right behind a
//     waiting travel takes its place (the hero goes where he was sent last), and an end for the
//     turn right behind a waiting one is that end. An end for the turn is taken back, in its
//     turn, by a start or a load asked after it (one waiting behind it); nothing else takes it
//     back.
//   - The automatic save is a request, asked when its countdown after a travel runs out; in its
//     turn it saves only when no location changed since it was asked (a load or a start it waited
//     behind cancels it, as any location change without travellers cancels the countdown).
//   - The location a start waits with, loaded by the start's own Intro (TerrainLoad() without a
//     file), is the start's own work: asked while the start runs, it runs at once.
//   - Answers. Asked with nothing waiting and the engine idle (the scripts' own turn), a request
//     runs at once and LoadGame and SaveGame answer its result. A script task that asks while
//     others wait waits for that answer (the frames go on). Any other asker that finds the
//     request waiting gets "taken": the request will run in its turn, and what fails then is told
//     on the console. What is refused whatever the game (a save path outside the user's save
//     directory, a location file that cannot be read) is refused when asked.
//   - The quit. When the program is asked to end (Exit, the window's close, a signal), the saves
//     waiting at the front of the queue are written (the game they save is the running one);
//     every other waiting request, and every save behind one, is dropped with a console line
//     saying so. After a request's work was cut short by the quit or a fatal error, nothing more
//     runs; a program ended by a fatal error writes nothing more.
//
// An object, a model or a window the scripts remove is no request of the game: it leaves every
// list at once and is deleted at the engine's release (core/script/EngineBusy.h).
// tools/check_layers.py refuses a call of the game's own changes (StartGame, LoadGame, Travel,
// ...) outside game/.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

class RequestQueue {
public:
    enum class Kind : std::uint8_t {
        kStart,
        kLoad,
        kEnd,
        kEndAtTurn,
        kFreeLocations,
        kLocation,
        kStartLocation,
        kTravel,
        kSave,
    };
    using Work = std::function<void()>;
    // Where a request stands in the order of asking (Run runs the ones before a mark).
    using Mark = std::uint64_t;

    RequestQueue() = default;
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Whether a request of the kind asked now waits.
    bool MustWait(Kind kind) const;
    // Asks for the request: its work runs at once (true), or it waits (false). dropped runs
    // instead of the work when the program ends before the request's turn (it says so, and gives
    // back what the request took); a request without it is dropped silently.
    bool Ask(Kind kind, Work work, Work dropped = nullptr);

    // The mark of the next request asked.
    Mark NextMark() const { return nextMark_; }
    // Runs, in order, the waiting requests asked before the mark, unless the engine is busy.
    void Run(Mark before);
    // Whether a request of the kind waits (behind the one whose work runs, when called from it).
    bool Waits(Kind kind) const;
    std::size_t WaitingCount() const { return waiting_.size(); }

    // The program ends: the saves at the front run (unless it ends by a fatal error), the rest
    // is dropped (the rule above).
    void RunAtQuit(bool writeSaves);

private:
    struct Request {
        Kind kind;
        Mark mark;
        Work work;
        Work dropped;
    };
    void RunNow(Kind kind, const Work& work);

    std::deque<Request> waiting_; // in the order asked
    Mark nextMark_ = 1;
    std::optional<Kind> running_; // the kind of the request whose work runs (the innermost)
    bool cut_ = false;            // a request's work was cut short (the quit, a fatal error)
};
