// The heap retention: freed memory at the top of the heap stays with the process under the
// frame setting and goes back to the system under a small trim threshold.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "platform/HeapMemory.h"

namespace {

// Allocates count blocks of 64 KB (the size the GL driver's scene uses), touches them, frees
// them newest first so that each joins the top of the heap, and returns how much free memory
// the top of the heap holds afterwards.
std::size_t TopAfterFrame(int count)
{
    std::vector<char*> blocks;
    for (int i = 0; i < count; ++i) {
        char* p = static_cast<char*>(std::malloc(64 * 1024));
        if (!p) break;
        p[0] = p[64 * 1024 - 1] = static_cast<char>(i);
        blocks.push_back(p);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    return mallinfo2().keepcost;
}

// Under AddressSanitizer the heap is the sanitizer's own allocator, which has no trim threshold
// or top pad: the settings do not apply there and the calls say so.
#if defined(__SANITIZE_ADDRESS__) || defined(ENGINE_ASAN)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif

} // namespace

TEST(HeapMemory, TheFrameSettingKeepsAFramesBlocksAndASmallThresholdGivesThemBack)
{
    if (kSanitizerHeap) GTEST_SKIP() << "the sanitizer's allocator keeps its own free memory";
    constexpr std::size_t kFrame = 134u * 64u * 1024u; // about 8.4 MB
    ASSERT_TRUE(platform::SetHeapRetention({128u * 1024u, 0}));
    EXPECT_LT(TopAfterFrame(134), 1024u * 1024u);

    ASSERT_TRUE(platform::KeepFreedHeapForFrames());
    EXPECT_GE(TopAfterFrame(134), kFrame);
    EXPECT_GE(TopAfterFrame(134), kFrame); // and again: the kept memory is reused, not grown
    EXPECT_LT(TopAfterFrame(134), kFrame + platform::kFrameHeapRetention.topPad + 4u * 1024u * 1024u);
}

TEST(HeapMemory, ValuesTheLibraryCannotTakeAreRefused)
{
    EXPECT_FALSE(platform::SetHeapRetention({std::size_t{1} << 40, 0}));
    EXPECT_FALSE(platform::SetHeapRetention({0, std::size_t{1} << 40}));
    EXPECT_EQ(platform::KeepFreedHeapForFrames(), !kSanitizerHeap);
}
