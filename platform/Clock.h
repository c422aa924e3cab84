// The platform clock: CLOCK_MONOTONIC (never clock(), which is CPU time on Linux).
#pragma once

#include <cstdint>

namespace platform {

// Nanoseconds on the monotonic clock (arbitrary origin, never goes backwards).
std::uint64_t MonotonicNanoseconds() noexcept;

// Seconds on the monotonic clock (arbitrary origin).
double MonotonicSeconds() noexcept;

// Milliseconds on the monotonic clock as a wrapping 32-bit count (the timeGetTime stand-in).
std::uint32_t MonotonicMilliseconds32() noexcept;

} // namespace platform
