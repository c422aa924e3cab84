/*
 * Reads the system clocks: the three counters share CLOCK_MONOTONIC and so one origin, which
 * setting the wall clock does not shift, while the calendar functions only convert the moment they
 * are given.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

std::uint64_t MonotonicNanoseconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double MonotonicSeconds() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::uint32_t MonotonicMilliseconds32() noexcept
{
    // The cast keeps the low 32 bits, so the count wraps to 0 after 4294967295 ms, about 49.7
    // days.
    return static_cast<std::uint32_t>(MonotonicNanoseconds() / 1000000ull);
}

std::tm LocalTime(std::time_t moment) noexcept
{
    std::tm parts{};
    if (!localtime_r(&moment, &parts)) parts = std::tm{};
    return parts;
}

std::tm UniversalTime(std::time_t moment) noexcept
{
    std::tm parts{};
    if (!gmtime_r(&moment, &parts)) parts = std::tm{};
    return parts;
}

} // namespace platform
