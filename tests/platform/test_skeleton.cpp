/*
 * Writes a file below a temporary directory and reads it back.
 */
#include "TestUtil.h"
#include <gtest/gtest.h>

TEST(Skeleton, TempDirIsWritable)
{
    testutil::TempDir d;
    testutil::WriteFile(d / "a/b.txt", "hello");
    EXPECT_EQ(testutil::ReadFile(d / "a/b.txt"), "hello");
}
