#include <gtest/gtest.h>
#include "TestUtil.h"

TEST(Skeleton, TempDirIsWritable)
{
    testutil::TempDir d;
    testutil::WriteFile(d / "a/b.txt", "hello");
    EXPECT_EQ(testutil::ReadFile(d / "a/b.txt"), "hello");
}
