// The platform clock: CLOCK_MONOTONIC (never clock(), which is CPU time on Linux), and the
// calendar time of a moment in the local time zone or in UTC.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Nanoseconds on the monotonic clock (arbitrary origin, never goes backwards).
std::uint64_t MonotonicNanoseconds() noexcept;

// Seconds on the monotonic clock (arbitrary origin).
double MonotonicSeconds() noexcept;

// Milliseconds on the monotonic clock as a wrapping 32-bit count (the timeGetTime stand-in).
std::uint32_t MonotonicMilliseconds32() noexcept;

// The calendar time of a moment, in the local time zone or in UTC. Safe to call from any
// thread (std::localtime and std::gmtime share one result). A moment the calendar cannot hold
// gives the zero calendar time.
std::tm LocalTime(std::time_t moment) noexcept;
std::tm UniversalTime(std::time_t moment) noexcept;

} // namespace platform
