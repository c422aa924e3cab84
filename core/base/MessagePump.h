// The quit state, the message pump and PollMessages.
//
// The frame loop calls PollMessages once per update (and long operations call it to keep the
// window responsive). It runs messagePumpHook (the entry point installs PumpMessages) and
// then turns a quit request (quitState 1) into the quit unwind: quitState 2 and
// FatalError() with no text, exactly once.
#pragma once

#include <atomic>

namespace platform {
struct Event;
}

// 0 running, 1 quit requested, 2 quitting. Atomic so a signal handler may request the quit.
extern std::atomic<int> quitState;
// 1 while the application is not the active one: the pump then waits inside.
extern std::atomic<int> appInactive;
// The pump PollMessages runs; null: none.
extern void (*messagePumpHook)();

// The quit request of the window's close message and of the script function Exit:
// quitState 0 becomes 1. A request while the quit is already under way (state 1 or 2) does
// nothing, so the unwind happens exactly once. It also starts the exit deadline
// (platform/ExitDeadline.h) when the program has enabled one.
void RequestQuit();

// Runs messagePumpHook; then, when quitState is 1, sets it to 2 and throws Exception code 0
// with an empty message.
void PollMessages();

// The base part of the window procedure: Close -> RequestQuit (and nothing else);
// Activate -> keyboard and mouse Reset, appInactive 0; Deactivate -> appInactive 1; then
// every event but Close goes to the keyboard and the mouse.
void DefaultWindowProc(const platform::Event& event);

// Takes and dispatches every waiting event (SDL -> platform::Event -> ports::WindowEvents(),
// core/base/WindowEventsPort.h). When none
// is left it returns if quitState is not 0 or the application is active; otherwise it waits
// for the next event and repeats, so while inactive the frame loop stops in here.
void PumpMessages();
