// What the system tells about the running program and its environment.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/System.h"

// The test binaries live in the build's tests directory.
TEST(System, ProgramDirectoryIsTheExecutablesDirectory)
{
    const std::string dir = platform::ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_NE(dir.back(), '/');
    EXPECT_EQ(std::filesystem::path(dir), std::filesystem::canonical(ENGINE_BINARY_DIR "/tests"));
}

TEST(System, AnEmptyVariableIsAValueAnUnsetOneIsNot)
{
    ::setenv("KESH_TEST_VALUE", "a=b", 1);
    ::setenv("KESH_TEST_EMPTY", "", 1);
    ::unsetenv("KESH_TEST_UNSET");
    EXPECT_EQ(platform::EnvironmentVariable("KESH_TEST_VALUE"), std::optional<std::string>("a=b"));
    EXPECT_EQ(platform::EnvironmentVariable("KESH_TEST_EMPTY"), std::optional<std::string>(""));
    EXPECT_EQ(platform::EnvironmentVariable("KESH_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(platform::EnvironmentVariable(nullptr), std::nullopt);
    ::unsetenv("KESH_TEST_VALUE");
    ::unsetenv("KESH_TEST_EMPTY");
}

// The software rasteriser's threads leave the main thread a processor: one less than the
// processors the process may run on (as `taskset` narrows them), none on one; a value the user
// set stays.
TEST(System, TheRasteriserLeavesTheMainThreadAProcessor)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const std::optional<std::string> before = platform::EnvironmentVariable("LP_NUM_THREADS");
    EXPECT_EQ(platform::UsableProcessorCount(), CPU_COUNT(&all));

    // The first one or two processors of the mask.
    const auto narrowTo = [&all](int count) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        return ::sched_setaffinity(0, sizeof some, &some) == 0;
    };
    const struct {
        int processors;
        const char* threads;
    } cases[] = {{1, "0"}, {2, "1"}};
    for (const auto& c : cases) {
        if (CPU_COUNT(&all) < c.processors) continue;
        SCOPED_TRACE(c.processors);
        ASSERT_TRUE(narrowTo(c.processors));
        EXPECT_EQ(platform::UsableProcessorCount(), c.processors);
        ::unsetenv("LP_NUM_THREADS");
        platform::LeaveTheMainThreadAProcessor();
        EXPECT_EQ(platform::EnvironmentVariable("LP_NUM_THREADS"), std::optional<std::string>(c.threads));
        ::setenv("LP_NUM_THREADS", "5", 1);
        platform::LeaveTheMainThreadAProcessor();
        EXPECT_EQ(platform::EnvironmentVariable("LP_NUM_THREADS"), std::optional<std::string>("5"));
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    if (before)
        ::setenv("LP_NUM_THREADS", before->c_str(), 1);
    else
        ::unsetenv("LP_NUM_THREADS");
}
