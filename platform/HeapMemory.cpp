// Why a program that draws frames keeps its freed heap memory.
//
// The GL driver (Mesa's software rasteriser) builds each frame's scene in blocks of 64 KB, about
// 134 of them for a location frame, and frees them all when the frame is drawn. With glibc's own
// values (a trim threshold of 128 KB that only grows after large mapped blocks are freed) the
// top of the heap went back to the system at every frame end and the next frame faulted its
// pages in again: 7,360 brk calls and 140,000 page faults in 140 frames of the demo location
// (a bare GL program drawing the same location: 104 and 9,700), over half of the frame's time
// in page faults, trimming and copies into fresh pages. The same trim threshold set through
// glibc's tunables made that location frame 4 to 6 times faster (17.7-23.2 ms to 3.7-4.6 ms).
// With this setting the demo makes 14 brk calls in 15 seconds instead of 964, and half the page
// faults (bench/README.md, the location frame). The cost is memory the process keeps rather than
// returns: at most the trim threshold above what it uses at its peak.
#include "platform/HeapMemory.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

bool SetHeapRetention(const HeapRetention& retention) noexcept
{
#if defined(__GLIBC__)
    if (retention.trimThreshold > static_cast<std::size_t>(INT_MAX) ||
        retention.topPad > static_cast<std::size_t>(INT_MAX))
        return false;
    // mallopt returns 1 on success, 0 on error.
    const bool trim = ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(retention.trimThreshold)) == 1;
    const bool pad = ::mallopt(M_TOP_PAD, static_cast<int>(retention.topPad)) == 1;
    return trim && pad;
#else
    (void)retention;
    return false;
#endif
}

bool KeepFreedHeapForFrames() noexcept { return SetHeapRetention(kFrameHeapRetention); }

} // namespace platform
