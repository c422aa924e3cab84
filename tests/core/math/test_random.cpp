/*
 * Exercises the shared table of random numbers and the functions that draw from it, along with
 * small handle and texture coordinate helpers. Tables are written as raw float bytes, either to a
 * file in a temporary game directory or straight from memory, and a load offset shifts the values
 * before they are wrapped into the unit range. RandomInt and RandomFloat consume a loaded table in
 * order and use the C library generator when there is none, so the fixture frees the global table
 * around its tests.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/math/Random.h"

namespace {

// Writes the low byte first whatever the host's byte order: 0.5f has the bits 0x3F000000 and
// becomes 00 00 00 3F.
std::string FloatBytes(const std::vector<float>& values)
{
    std::string out;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    }
    return out;
}

// Each test leaves the engine's table empty.
class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { randomTable.Free(); }
    void TearDown() override { randomTable.Free(); }

    // The path is taken below the temporary directory, while Load looks from the working
    // directory. Tests that load by name therefore set a ScopedCwd first.
    void WriteTable(const std::string& relPath, const std::string& bytes) { testutil::WriteFile(dir / relPath, bytes); }

    testutil::TempDir dir;
};

TEST_F(RandomTest, LoadsFromTheGameDirectoryWhateverTheCase)
{
    testutil::ScopedCwd cwd(dir.path());
    WriteTable("Data/Config/Random.BIN", FloatBytes({0.25f, 0.5f, 0.75f}));
    // An explicit offset of 0 keeps the stored values unchanged, so they can be compared directly.
    ASSERT_TRUE(randomTable.Load(RandomTable::kDefaultPath, 0.0f));
    EXPECT_EQ(randomTable.Count(), 3);
    EXPECT_EQ(randomTable.Index(), 0);
    EXPECT_FLOAT_EQ(randomTable.Values()[0], 0.25f);
    EXPECT_FLOAT_EQ(randomTable.Values()[2], 0.75f);
}

TEST_F(RandomTest, FileSizesAndBadFiles)
{
    testutil::ScopedCwd cwd(dir.path());
    struct Case {
        const char* what;
        std::string bytes;
        int expectedCount;
    };
    const Case cases[] = {
        {"7 bytes: one value, the rest ignored", FloatBytes({0.5f}) + std::string("\x01\x02\x03", 3), 1},
        {"3 bytes: no table", std::string("\x01\x02\x03", 3), 0},
        {"empty file: no table", std::string(), 0},
        {"two values", FloatBytes({0.1f, 0.2f}), 2},
    };
    // The cases share one file and one table, so their order matters: the 3-byte file follows a
    // successful load and must leave no value behind. Seven bytes hold 7 / 4 = 1 whole float. An
    // index of -1 means that there is no table.
    for (const auto& c : cases) {
        WriteTable("data/config/random.bin", c.bytes);
        EXPECT_EQ(randomTable.Load(RandomTable::kDefaultPath, 0.0f), c.expectedCount != 0) << c.what;
        EXPECT_EQ(randomTable.Count(), c.expectedCount) << c.what;
        EXPECT_EQ(randomTable.Index(), c.expectedCount ? 0 : -1) << c.what;
    }
}

TEST_F(RandomTest, MissingFileOrADirectoryGivesNoTable)
{
    testutil::ScopedCwd cwd(dir.path());
    WriteTable("data/config/random.bin", FloatBytes({0.5f}));
    ASSERT_TRUE(randomTable.Load(RandomTable::kDefaultPath, 0.0f));
    // Loading frees the old table first, also when the new file is missing.
    EXPECT_FALSE(randomTable.Load("data\\config\\missing.bin", 0.0f));
    EXPECT_FALSE(randomTable.Loaded());
    std::filesystem::create_directories(dir / "data/config/dir.bin");
    EXPECT_FALSE(randomTable.Load("data\\config\\dir.bin", 0.0f));
    EXPECT_FALSE(randomTable.Load(nullptr, 0.0f));
    EXPECT_EQ(randomTable.Count(), 0);
    // Without a table the C library generator answers.
    EXPECT_EQ(RandomInt(7, 3), 0);
    // Reversed bounds differ by source: without a table RandomInt(7, 3) gives 0, with one it gives
    // the first bound, 7. Equal bounds return that bound in both cases.
    EXPECT_EQ(RandomInt(4, 4), 4);
    EXPECT_EQ(RandomFloat(2.0f, 1.0f), 0.0f);
    EXPECT_EQ(RandomFloat(2.0f, 2.0f), 2.0f);
}

TEST_F(RandomTest, OffsetWrapsEveryValueIntoUnitRange)
{
    const std::string bytes = FloatBytes({0.25f, 0.75f});
    // The offset is added and the whole part dropped: 0.25 + 3.5 = 3.75 gives 0.75, and 0.75 + 3.5
    // = 4.25 gives 0.25.
    ASSERT_TRUE(randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 3.5f));
    EXPECT_FLOAT_EQ(randomTable.Values()[0], 0.75f);
    EXPECT_FLOAT_EQ(randomTable.Values()[1], 0.25f);

    // Any stored values work; the result lies in [0, 1).
    const std::string odd = FloatBytes({-2.25f, 7.5f, 0.0f, 1e9f, -1e-9f, NAN, INFINITY});
    // Negative values wrap upwards: -2.25 - floor(-2.25) = -2.25 + 3 = 0.75. The hard one is
    // -1e-9, since 1 - 1e-9 rounds to exactly 1.0f, which the half-open range excludes. NAN and
    // INFINITY have no fraction at all, yet must still end up in range.
    ASSERT_TRUE(randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(odd.data()), odd.size(), 0.0f));
    EXPECT_FLOAT_EQ(randomTable.Values()[0], 0.75f);
    EXPECT_FLOAT_EQ(randomTable.Values()[1], 0.5f);
    for (int i = 0; i < randomTable.Count(); ++i) {
        EXPECT_GE(randomTable.Values()[i], 0.0f) << i;
        EXPECT_LT(randomTable.Values()[i], 1.0f) << i;
    }
}

TEST_F(RandomTest, LoadWithTheClockKeepsValuesInRange)
{
    testutil::ScopedCwd cwd(dir.path());
    WriteTable("data/config/random.bin", FloatBytes({0.1f, 0.9f, 0.5f}));
    ASSERT_TRUE(randomTable.Load(RandomTable::kDefaultPath));
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(randomTable.Values()[i], 0.0f);
        EXPECT_LT(randomTable.Values()[i], 1.0f);
    }
    // One offset for all values: their differences stay (modulo 1).
    const float d = randomTable.Values()[1] - randomTable.Values()[0];
    // Subtracting the floor undoes a wrap between the two values. With an offset of 0.5 they
    // become 0.6 and 0.4, and -0.2 + 1 is again 0.8.
    EXPECT_NEAR(d - std::floor(d), 0.8f, 1e-5f);
}

TEST_F(RandomTest, DrawsFromTheTableInOrderAndWraps)
{
    const std::string bytes = FloatBytes({0.5f, 0.51f, 0.0f});
    ASSERT_TRUE(randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0.0f));
    EXPECT_EQ(RandomInt(5, 5), 5);
    EXPECT_EQ(RandomInt(7, 3), 7);
    EXPECT_EQ(RandomFloat(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(randomTable.Index(), 0); // none of those drew

    EXPECT_EQ(RandomInt(0, 1), 0);                         // 0.5: a tie goes down
    EXPECT_EQ(RandomInt(0, 1), 1);                         // 0.51
    EXPECT_EQ(RandomInt(0, 1), 0);                         // 0.0
    EXPECT_EQ(randomTable.Index(), 0);                     // after count draws the sequence repeats
    // The draw scales the span: 0.01 + 0.5 * 0.11 = 0.065.
    EXPECT_NEAR(RandomFloat(0.01f, 0.12f), 0.065f, 1e-6f); // 0.5
    EXPECT_EQ(RandomInt(-3, 0), -1);                       // 0.51: -1.47
    EXPECT_EQ(RandomInt(0, 19), 0);                        // 0.0
    EXPECT_EQ(RandomInt(-3, 0), -2);                       // 0.5 again: -1.5, the tie goes down to -2
}

TEST_F(RandomTest, TieRoundsDownAndExtremeBoundsStayInRange)
{
    const std::string bytes = FloatBytes({0.5f, 0.999999f});
    ASSERT_TRUE(randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0.0f));
    EXPECT_EQ(randomTable.NextInt(0, 19), 9); // 9.5 gives 9
    // This takes the second value, 0.999999. The span INT_MAX - INT_MIN is 4294967295 and does not
    // fit an int, so the scaling needs a wider type.
    const int r = randomTable.NextInt(INT_MIN, INT_MAX);
    EXPECT_GE(r, INT_MIN);
    EXPECT_LE(r, INT_MAX);

    // The widest float bounds: b - a is beyond the float range, the result must not be.
    for (int i = 0; i < 2; ++i) {
        const float f = randomTable.NextFloat(-FLT_MAX, FLT_MAX);
        EXPECT_TRUE(std::isfinite(f)) << f;
        EXPECT_GE(f, -FLT_MAX);
        EXPECT_LE(f, FLT_MAX);
    }
    // The four draws above used the two values twice, so this one gets 0.5 again.
    EXPECT_FLOAT_EQ(randomTable.NextFloat(-FLT_MAX, FLT_MAX), 0.0f); // 0.5 lands in the middle
}

TEST_F(RandomTest, FallbackStaysWithinBounds)
{
    // A fixed seed makes the run repeatable. SetUp has freed the table, so these draws come from
    // the C library.
    std::srand(1234);
    for (int i = 0; i < 2000; ++i) {
        const int r = RandomInt(-5, 5);
        ASSERT_GE(r, -5);
        ASSERT_LE(r, 5);
        const float f = RandomFloat(-1.0f, 3.0f);
        ASSERT_GE(f, -1.0f);
        // The upper bound is exclusive for floats but inclusive for ints.
        ASSERT_LT(f, 3.0f);
    }
    const int wide = RandomInt(INT_MIN, INT_MAX); // the span does not overflow
    (void)wide;
}

TEST(RandomHelpersTest, HandlesAndPixelRect)
{
    int handle = 7;
    EXPECT_TRUE(IsHandleValid(handle));
    ResetHandle(handle);
    EXPECT_EQ(handle, -1);
    EXPECT_FALSE(IsHandleValid(handle));

    float uv[8];
    // The corners scale to u = 16/64 = 0.25 and 48/64 = 0.75, v = 32/128 = 0.25 and 64/128 = 0.5.
    // The 0.01 then pulls every edge inwards, giving 0.26, 0.74, 0.26 and 0.49. The output order
    // is (u0, v0), (u0, v1), (u1, v1), (u1, v0).
    PixelRectToUV(uv, 16, 32, 48, 64, 64, 128, 0.01f);
    const float expected[8] = {0.26f, 0.26f, 0.26f, 0.49f, 0.74f, 0.49f, 0.74f, 0.26f};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(uv[i], expected[i], 1e-6f) << i;
}

} // namespace
