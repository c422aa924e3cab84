// The clock.
#pragma once

// Seconds since the first call (which returns 0), on the monotonic clock (CLOCK_MONOTONIC,
// never CPU time). Never goes backwards. Safe to call from any thread.
double GetTime();
