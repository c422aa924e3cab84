// The game's queue of requests: the one rule for every change of the game that the scripts (and
// the floors below through the location host) ask for, kept in one place.
//
// The requests: a new game (StartGame), a saved game (LoadGame), the game's end (EndGame), a
// location loaded, loaded again in place of the active one or created (TerrainLoad,
// TerrainReLoad, CreateNewLocation, the background's location line), every location freed
// (TrnMngrFree), the location a start waits with (the intro's TerrainLoad()), a travel (_Teleport,
// a teleport's departure) and a save (SaveGame). Each would destroy or rewrite what the engine
// holds while it is busy (core/script/EngineBusy.h: a callback of the scripts, the location's
// frame, a location change, a travel, a load restoring its locations), so:
//
//   - A request runs at once only when the engine is not busy and no request waits. Otherwise
//     it waits at the end of the queue, and the queue runs in the game's turn (Game::Update),
//     when nothing of the engine is held: what was asked until the location's update, after that
//     update; what is asked while the turn runs (the hooks of a load or a travel the queue runs),
//     at the top of the next frame's turn.
//   - Requests run in the order asked, so the last one asked is the game that results. The
//     requests of the batch being run still count as waiting: a request asked while one of them
//     runs (by its hooks, by a start's Intro) goes behind them.
//   - A travel always waits for the game's turn (the hero is sent where a travel starts and goes
//     in the game's turn), and a travel asked right behind another that waits takes its place:
//     the hero goes where he was sent last.
//   - The location a start waits with, loaded by the start's own Intro (TerrainLoad() without a
//     file), is the start's own work: asked while the start runs, it runs at once.
//   - An end asked for the game's turn (EndGame()) comes after that turn's requests, its travel
//     and the hero's death; a request that replaces the game asked after it takes it back.
//   - Each request owns what it read when it was asked: a load the game it read and checked, a
//     location load its file (read and checked when asked, so that the script hears of a file
//     that cannot be loaded), a travel its destination, a save its file and title. Nothing asked
//     is lost; what fails in its turn (a file changed since, a save refused) is told on the
//     console.
//
// An object, a model or a window the scripts remove is no request of the game: it leaves every
// list at once and is deleted at the engine's release (core/script/EngineBusy.h).
//
// A request carries the work that carries it out; the game (game/Game.h) makes the requests and
// their work, and runs the queue in its turn. The rule holds for every caller: tools/check_layers.py
// refuses a call of the game's own changes (StartGame, LoadGame, Travel, ...) outside game/.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A travel the hero is sent on: the location of that file key, arriving at the named developer
// object (none: at the teleport there that leads back, or the origin).
struct TravelRequest {
    std::string destination;
    std::optional<std::string> positionName;
    // A teleport trip: the location it leaves from (the arrival is the teleport aimed back there;
    // none: a teleport without a destination name).
    std::optional<std::string> departure;
    bool quick = false;
};

class RequestQueue {
public:
    enum class Kind : std::uint8_t {
        kStart,
        kLoad,
        kEnd,
        kFreeLocations,
        kLocation,
        kStartLocation,
        kTravel,
        kSave,
    };
    // A start, a load, an end and freeing every location replace the whole game.
    static bool ReplacesGame(Kind kind)
    {
        return kind == Kind::kStart || kind == Kind::kLoad || kind == Kind::kEnd || kind == Kind::kFreeLocations;
    }
    using Work = std::function<void()>;
    // Where a request stands in the order of asking (Run runs the ones before a mark).
    using Mark = std::uint64_t;

    RequestQueue() = default;
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Whether a request of the kind asked now waits.
    bool MustWait(Kind kind) const;
    // Asks for the request: its work runs at once (true), or it waits.
    bool Ask(Kind kind, Work work);
    // A travel: it waits, in the place of a travel that waits last of all.
    void AskTravel(std::shared_ptr<const TravelRequest> travel, Work work);
    // A request whose work is made after it is asked (a load reads and checks its save first,
    // and what the loading screen's script asks meanwhile comes after it): whether it runs at
    // once or waits is decided when it is asked. Its place is filled (the work then runs at once,
    // or waits there) or given back.
    struct Place {
        Kind kind;
        std::optional<Mark> mark; // none: the request runs at once
        Mark asked = 0;           // when it was asked, among the requests and ends
    };
    Place Reserve(Kind kind);
    void Fill(const Place& place, Work work);
    void GiveBack(const Place& place);

    // An end in the game's turn (EndGame()); taken back by a request that replaces the game
    // asked after it (a place reserved before the end keeps it, however late it is filled).
    void AskEndAtTurn()
    {
        endAtTurn_ = true;
        endAsked_ = nextMark_++;
    }
    bool EndAtTurn() const { return endAtTurn_; }
    void ForgetEndAtTurn() { endAtTurn_ = false; }

    // The mark of the next request asked.
    Mark NextMark() const { return nextMark_; }
    // Runs, in order, the waiting requests asked before the mark, unless the engine is busy.
    void Run(Mark before);

    std::size_t WaitingCount() const { return waiting_.size(); }
    // The travel that waits last of all, or null.
    const TravelRequest* WaitingTravel() const;
    // The kind of the last waiting request that replaces the game, or none.
    std::optional<Kind> LastReplacement() const;

private:
    struct Request {
        Kind kind;
        Mark mark;
        Work work; // empty while a reserved place waits to be filled
        std::shared_ptr<const TravelRequest> travel;
    };
    void RunNow(Kind kind, const Work& work);

    std::deque<Request> waiting_; // in the order asked
    Mark nextMark_ = 1;
    std::optional<Kind> running_; // the kind of the request whose work runs (the innermost)
    bool endAtTurn_ = false;
    Mark endAsked_ = 0;
};
