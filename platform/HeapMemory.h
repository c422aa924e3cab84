// How much freed memory the C library's heap keeps for the process instead of giving it back to
// the system. Programs that draw frames call KeepFreedHeapForFrames once at start-up.
#pragma once

#include <cstddef>

namespace platform {

// What the heap keeps: freed memory at the top of the heap is given back to the system only when
// it exceeds trimThreshold, and every growth of the heap asks the system for topPad bytes more
// than it needs.
struct HeapRetention {
    std::size_t trimThreshold;
    std::size_t topPad;
};

// The start-up setting of programs that draw frames (the game, and the benchmarks and tests that
// measure its frames): 64 MB kept, 16 MB asked for ahead.
constexpr HeapRetention kFrameHeapRetention{64u << 20, 16u << 20};

// Applies a retention; false when the C library has no such settings or refuses the values.
bool SetHeapRetention(const HeapRetention& retention) noexcept;

// SetHeapRetention(kFrameHeapRetention); see HeapMemory.cpp for why.
bool KeepFreedHeapForFrames() noexcept;

} // namespace platform
