// A bound on the time between asking the program to end and its end.
//
// The program ends cooperatively: a quit request (the window's close, SIGTERM or SIGINT, the
// script function Exit) is seen by the frame loop, which unwinds and shuts the engine down. A
// script that never gives control back (a loop that never yields, a finalizer that never
// returns) would keep that from ever happening. Once enabled, the first quit request or
// termination signal starts a countdown on a thread of its own; a program still running when it
// runs out writes one line to standard error and ends at once with the given status.
//
// The termination signals keep their previous handlers (the window layer turns them into a close
// request): ours runs first and only starts the countdown.
#pragma once

namespace platform {

// Turns the deadline on for this process (once; later calls change nothing) and hooks SIGTERM
// and SIGINT, keeping the handlers installed before. Call it after the window layer has
// installed its own.
void EnableExitDeadline(double seconds, int exitStatus);

// Starts the countdown; later calls do nothing. Does nothing unless the deadline is enabled.
// Async-signal-safe.
void StartExitDeadline();

// Whether the countdown has started.
bool ExitDeadlineStarted();

} // namespace platform
