// What the system tells about the running program and its environment.
#include <gtest/gtest.h>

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
