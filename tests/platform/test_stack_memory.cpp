// Memory for machine stacks: usable above its guard page, pages given back read as zeros, and a
// touch of the guard page faults instead of writing below the stack.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/StackMemory.h"

TEST(StackMemoryDeathTest, StacksAreUsableAboveAFaultingGuardPage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t page = platform::PageSize();
    ASSERT_GE(page, 4096u);
    ASSERT_EQ(page & (page - 1), 0u);

    const std::size_t bytes = 16 * page;
    char* p = static_cast<char*>(platform::MapStackMemory(bytes));
    ASSERT_NE(p, nullptr);
    volatile char* stack = p;
    stack[page] = 1; // the lowest usable byte
    stack[bytes - 1] = 2;
    EXPECT_EQ(stack[page] + stack[bytes - 1], 3);

    platform::DiscardStackPages(p + page, bytes - page);
    EXPECT_EQ(stack[page], 0);
    EXPECT_EQ(stack[bytes - 1], 0);

    EXPECT_DEATH(stack[page - 1] = 1, "");
    EXPECT_DEATH(stack[0] = 1, "");
    platform::UnmapStackMemory(p, bytes);
}
