#include "game/RequestQueue.h"

#include <utility>

#include "core/base/Exception.h"
#include "core/script/EngineBusy.h"

namespace {

// A travel and an end for the turn go in the game's turn, never at once.
bool WaitsForTheTurn(RequestQueue::Kind kind)
{
    return kind == RequestQueue::Kind::kTravel || kind == RequestQueue::Kind::kEndAtTurn;
}

} // namespace

bool RequestQueue::MustWait(Kind kind) const
{
    if (WaitsForTheTurn(kind) || IsEngineBusy()) return true;
    if (waiting_.empty()) return false;
    // The start's Intro loads the location the start waits with: the start's own work.
    return !(kind == Kind::kStartLocation && running_ == Kind::kStart);
}

bool RequestQueue::Ask(Kind kind, Work work, Work dropped)
{
    if (!work) return false;
    if (!MustWait(kind)) {
        RunNow(kind, work);
        return true;
    }
    // A travel right behind a waiting travel takes its place; an end for the turn right behind a
    // waiting one is that end.
    if (WaitsForTheTurn(kind) && !waiting_.empty() && waiting_.back().kind == kind) {
        if (kind == Kind::kTravel) {
            waiting_.back().work = std::move(work);
            waiting_.back().dropped = std::move(dropped);
        }
        return false;
    }
    waiting_.push_back(Request{kind, nextMark_++, std::move(work), std::move(dropped)});
    return false;
}

void RequestQueue::Run(Mark before)
{
    if (IsEngineBusy() || cut_) return;
    // One at a time from the front: the ones behind stay in the queue while it runs, so what it
    // asks goes behind them.
    while (!waiting_.empty() && waiting_.front().mark < before) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        RunNow(request.kind, request.work);
    }
}

bool RequestQueue::Waits(Kind kind) const
{
    for (const Request& request : waiting_)
        if (request.kind == kind) return true;
    return false;
}

void RequestQueue::RunAtQuit(bool writeSaves)
{
    // A save runs only while the game it saves is the running one: nothing cut short, nothing
    // dropped before it.
    bool sameGame = writeSaves && !cut_ && !IsEngineBusy();
    while (!waiting_.empty()) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        if (sameGame && request.kind == Kind::kSave) {
            RunNow(request.kind, request.work);
            continue;
        }
        sameGame = false;
        if (request.dropped) request.dropped();
    }
}

void RequestQueue::RunNow(Kind kind, const Work& work)
{
    const std::optional<Kind> outer = std::exchange(running_, kind);
    try {
        work();
    } catch (const Exception& e) {
        running_ = outer;
        // A file that cannot be read is the asker's to tell (the work it ran at once changed
        // nothing); anything else ends the program (the quit unwinds so) with this work half done.
        if (!IsFileFault(e)) cut_ = true;
        throw;
    } catch (...) {
        running_ = outer;
        cut_ = true;
        throw;
    }
    running_ = outer;
}
