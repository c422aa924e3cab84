#include "core/script/EngineBusy.h"

#include <algorithm>
#include <vector>

using engine_busy::depth;

namespace {

// In the order they asked; each at most once. Never destroyed: a listener that outlives the
// program's statics (a location of a static owner) still forgets itself at its end.
std::vector<BusyEndListener*>& Waiting()
{
    static auto* waiting = new std::vector<BusyEndListener*>();
    return *waiting;
}

} // namespace

void engine_busy::Release()
{
    // Taken from the front one at a time: a listener told may delete another that waits (which
    // then leaves the list itself) or hold back deletions again and ask anew.
    std::vector<BusyEndListener*>& waiting = Waiting();
    while (depth == 0 && work == 0 && !waiting.empty()) {
        BusyEndListener* next = waiting.front();
        waiting.erase(waiting.begin());
        next->OnBusyEnd();
    }
}

void BusyEndListener::WaitUntilIdle()
{
    if (depth == 0 && engine_busy::work == 0) {
        OnBusyEnd();
        return;
    }
    std::vector<BusyEndListener*>& waiting = Waiting();
    if (std::find(waiting.begin(), waiting.end(), this) == waiting.end()) waiting.push_back(this);
}

BusyEndListener::~BusyEndListener()
{
    std::vector<BusyEndListener*>& waiting = Waiting();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}
