#include "game/RequestQueue.h"

#include <algorithm>
#include <utility>

#include "core/script/EngineBusy.h"

bool RequestQueue::MustWait(Kind kind) const
{
    if (kind == Kind::kTravel || IsEngineBusy()) return true;
    if (waiting_.empty()) return false;
    // The start's Intro loads the location the start waits with: the start's own work.
    return !(kind == Kind::kStartLocation && running_ == Kind::kStart);
}

bool RequestQueue::Ask(Kind kind, Work work)
{
    if (!work) return false;
    if (ReplacesGame(kind)) endAtTurn_ = false;
    if (!MustWait(kind)) {
        RunNow(kind, work);
        return true;
    }
    waiting_.push_back(Request{kind, nextMark_++, std::move(work), nullptr});
    return false;
}

void RequestQueue::AskTravel(std::shared_ptr<const TravelRequest> travel, Work work)
{
    if (!travel || !work) return;
    if (!waiting_.empty() && waiting_.back().kind == Kind::kTravel && waiting_.back().work) {
        waiting_.back().work = std::move(work);
        waiting_.back().travel = std::move(travel);
        return;
    }
    waiting_.push_back(Request{Kind::kTravel, nextMark_++, std::move(work), std::move(travel)});
}

RequestQueue::Place RequestQueue::Reserve(Kind kind)
{
    const Mark asked = nextMark_++;
    if (!MustWait(kind)) return Place{kind, std::nullopt, asked};
    waiting_.push_back(Request{kind, asked, nullptr, nullptr});
    return Place{kind, asked, asked};
}

void RequestQueue::Fill(const Place& place, Work work)
{
    if (work && ReplacesGame(place.kind) && endAsked_ < place.asked) endAtTurn_ = false;
    if (!place.mark) {
        // Decided when it was asked: what was asked meanwhile comes after it.
        if (work) RunNow(place.kind, work);
        return;
    }
    const auto at =
        std::find_if(waiting_.begin(), waiting_.end(), [&place](const Request& r) { return r.mark == *place.mark; });
    if (at == waiting_.end()) return;
    if (work)
        at->work = std::move(work);
    else
        waiting_.erase(at);
}

void RequestQueue::GiveBack(const Place& place) { Fill(place, nullptr); }

void RequestQueue::Run(Mark before)
{
    if (IsEngineBusy()) return;
    // One at a time from the front: the ones behind stay in the queue while it runs, so what it
    // asks goes behind them.
    while (!waiting_.empty() && waiting_.front().mark < before && waiting_.front().work) {
        Request request = std::move(waiting_.front());
        waiting_.pop_front();
        RunNow(request.kind, request.work);
    }
}

void RequestQueue::RunNow(Kind kind, const Work& work)
{
    const std::optional<Kind> outer = std::exchange(running_, kind);
    try {
        work();
    } catch (...) {
        running_ = outer;
        throw;
    }
    running_ = outer;
}

const TravelRequest* RequestQueue::WaitingTravel() const
{
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it)
        if (it->kind == Kind::kTravel && it->travel) return it->travel.get();
    return nullptr;
}

std::optional<RequestQueue::Kind> RequestQueue::LastReplacement() const
{
    for (auto it = waiting_.rbegin(); it != waiting_.rend(); ++it)
        if (ReplacesGame(it->kind)) return it->kind;
    return std::nullopt;
}
