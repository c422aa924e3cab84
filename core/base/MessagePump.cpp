/*
 * Carries window events to the keyboard and mouse and turns a quit request into an unwind.
 * PumpMessages hands each event to the installed port, whose default comes back to
 * DefaultWindowProc here. Requesting a quit and acting on it are separate steps: RequestQuit only
 * marks it, and the next PollMessages throws.
 */
#include "core/base/MessagePump.h"

#include "core/base/Exception.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/base/WindowEventsPort.h"
#include "platform/Events.h"
#include "platform/ExitDeadline.h"

std::atomic<int> quitState{0};
std::atomic<int> appInactive{0};
void (*messagePumpHook)() = nullptr;

void RequestQuit()
{
    int expected = 0;
    quitState.compare_exchange_strong(expected, 1);
    platform::StartExitDeadline(); // a script that never gives control back cannot keep the game
}

void PollMessages()
{
    if (auto hook = messagePumpHook) hook();
    int expected = 1;
    // The exchange succeeds for one caller alone, so a poll made during the unwind finds 2 and
    // returns normally.
    if (quitState.compare_exchange_strong(expected, 2)) FatalError();
}

void DefaultWindowProc(const platform::Event& event)
{
    using platform::EventType;
    switch (event.type) {
    case EventType::Close: RequestQuit(); return; // handled: goes nowhere else
    case EventType::Activate:
        keyboard.Reset();
        mouse.Reset();
        appInactive.store(0);
        break;
    case EventType::Deactivate: appInactive.store(1); break;
    default: break;
    }
    keyboard.HandleMessage(event);
    mouse.HandleMessage(event);
}

namespace {

void Dispatch(const platform::Event& event, void*) { ports::WindowEvents().HandleEvent(event); }

bool KeepWaiting(void*) { return quitState.load() == 0 && appInactive.load() != 0; }

} // namespace

void PumpMessages() { platform::PumpEvents(platform::MainTranslator(), &Dispatch, &KeepWaiting, nullptr); }
