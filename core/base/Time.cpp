// The clock. The high-resolution counter is CLOCK_MONOTONIC (always present on Linux), so no
// millisecond fallback is needed.
#include "core/base/Time.h"

#include <atomic>
#include <cstdint>

#include "core/base/Exception.h"
#include "platform/Clock.h"

namespace {
std::atomic<std::int64_t> startNs{-1};
} // namespace

double GetTime()
{
    // The computation runs at extended precision and the caller's control word is restored
    // (both no-ops on SSE hardware, see Exception.h).
    unsigned saved = SetFpuPrecision(true);
    auto now = static_cast<std::int64_t>(platform::MonotonicNanoseconds());
    std::int64_t start = -1;
    double result = 0.0;
    if (!startNs.compare_exchange_strong(start, now)) {
        // start now holds the first call's count; another thread may have set it just after
        // this thread read the clock: never report a negative time.
        result = now > start ? static_cast<double>(now - start) * 1e-9 : 0.0;
    }
    RestoreFpuControl(saved);
    return result;
}
