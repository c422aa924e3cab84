// Lightning records: segment counts and lengths, the limits of the stored settings, ids and
// removal, and bolts of no usable segment count.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fx/Lightning.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"

namespace {

// Lightning records are static and outlive a test. Each test starts with none, or the counts would
// include another's bolts, and leaves none behind.
class LightningTest : public ::testing::Test {
protected:
    void SetUp() override { Lightning::Remove(-1); }
    void TearDown() override { Lightning::Remove(-1); }
};

// The segment count is length over wanted length made whole, and the real segment length is the
// length over that count: 20 / 8 = 2.5 gives 3 segments of 6.67. 4 / 8 still gives one, and 10000
// / 8 = 1250 is capped at 255, so those segments are far longer than wanted.
TEST_F(LightningTest, ABoltIsCutIntoSegmentsOfAboutTheWantedLength)
{
    struct Case {
        Vector3 to;
        float wanted;
        int segments;
        float length;
    };
    // clang-format off
    const Case cases[] = {
        {Vector3(20, 0, 0),    8.0f, 3,   20.0f / 3.0f},
        {Vector3(16, 0, 0),    8.0f, 2,   8.0f},
        {Vector3(0, 0, 4),     8.0f, 1,   4.0f},
        {Vector3(10000, 0, 0), 8.0f, 255, 10000.0f / 255.0f},
        {Vector3(0, 3, 4),     1.0f, 5,   1.0f},
    };
    // clang-format on
    for (const Case& k : cases) {
        const Vector3 from(0, 0, 0);
        const int id = Lightning::Create(from, k.to, 1.0f, nullptr, 10.0f, 3.0f, k.wanted);
        const Lightning* bolt = Lightning::Find(id);
        ASSERT_NE(bolt, nullptr);
        // A bolt of n segments has n + 1 points, so the cap of 255 means 256 points.
        EXPECT_EQ(bolt->pointCount, k.segments + 1) << k.to.x;
        EXPECT_NEAR(bolt->segmentLength, k.length, 1e-3f);
        EXPECT_EQ(bolt->points[0], from);
        EXPECT_EQ(bolt->points[k.segments], k.to);
        // Create fixes just the two ends, exactly as given. PointSet tells which points have a
        // place, so the corners between must not be read as positions yet.
        EXPECT_TRUE(bolt->PointSet(0));
        EXPECT_TRUE(bolt->PointSet(k.segments));
        for (int i = 1; i < k.segments; ++i) EXPECT_FALSE(bolt->PointSet(i)) << "the corners between wait";
        // One past the last point. For the capped bolt this is index 256, which must answer false.
        EXPECT_FALSE(bolt->PointSet(k.segments + 1));
        // The direction is the unit vector from start to end. It is compared with a tolerance, as
        // the division here may round differently.
        const float len = std::sqrt(k.to.x * k.to.x + k.to.y * k.to.y + k.to.z * k.to.z);
        EXPECT_NEAR(bolt->direction.x, k.to.x / len, 1e-5f);
        EXPECT_NEAR(bolt->direction.y, k.to.y / len, 1e-5f);
        EXPECT_NEAR(bolt->direction.z, k.to.z / len, 1e-5f);
    }
}

// The numbered fields follow the argument positions of Create. Nearly every argument has its own
// value, so two swapped ones would show. The fifth, 250, is cut to 100; the others checked here
// are stored as given.
TEST_F(LightningTest, SettingsAreStoredWithTheFifthCutAt100)
{
    const int id = Lightning::Create(Vector3(), Vector3(1, 0, 0), 2.0f, nullptr, 250.0f, 4.0f, 8.0f, 0x12345678u, 5.0f,
                                     6.0f, true, 7.0f);
    const Lightning* bolt = Lightning::Find(id);
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->parameter3, 2.0f);
    EXPECT_EQ(bolt->parameter5, 100.0f);
    EXPECT_EQ(bolt->parameter6, 4.0f);
    EXPECT_EQ(bolt->colour, 0x12345678u);
    EXPECT_EQ(bolt->parameter9, 5.0f);
    EXPECT_EQ(bolt->parameter10, 6.0f);
    EXPECT_TRUE(bolt->flag);
    EXPECT_EQ(bolt->parameter12, 7.0f);
    // A null texture name leaves the bolt without textures.
    EXPECT_EQ(bolt->texture, nullptr);

    // Just the ends are given, so the rest shows the defaults. The colour's top byte, 0x7F, is its
    // alpha: 127 of 255.
    const Lightning* plain = Lightning::Find(Lightning::Create(Vector3(), Vector3(1, 0, 0)));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->colour, 0x7FFFFFFFu) << "white at half alpha";
    EXPECT_EQ(plain->parameter5, 10.0f);
    EXPECT_FALSE(plain->flag);
}

// The id counter is not reset when records are removed, so the first id depends on earlier tests.
// The checks compare ids with each other instead of expecting 1.
TEST_F(LightningTest, IdsFollowEachOtherAndRemovalFreesByIdOrAll)
{
    const int a = Lightning::Create(Vector3(), Vector3(1, 0, 0));
    const int b = Lightning::Create(Vector3(), Vector3(2, 0, 0));
    const int c = Lightning::Create(Vector3(), Vector3(3, 0, 0));
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    EXPECT_EQ(Lightning::Count(), 3u);
    // The result tells whether anything was removed. An id of -1 stands for all bolts, as used
    // below.
    EXPECT_FALSE(Lightning::Remove(c + 100)) << "an unknown id changes nothing";
    EXPECT_EQ(Lightning::Count(), 3u);
    EXPECT_TRUE(Lightning::Remove(b));
    EXPECT_EQ(Lightning::Find(b), nullptr);
    EXPECT_NE(Lightning::Find(a), nullptr);
    EXPECT_NE(Lightning::Find(c), nullptr);
    EXPECT_TRUE(Lightning::Remove(-1));
    EXPECT_EQ(Lightning::Count(), 0u);
    // The list is empty here, yet the counter goes on past c. An old id kept by a caller therefore
    // cannot come to mean a new bolt.
    EXPECT_GT(Lightning::Create(Vector3(), Vector3(1, 0, 0)), c) << "ids are never given twice";
}

// Dividing by these wanted lengths gives infinity, a negative number or NaN, and converting such a
// value to an integer is undefined in C++. One segment, so two points, is the answer instead.
// Equal ends have no direction to normalise and get (0, 1, 0).
TEST_F(LightningTest, BoltsWithoutAUsableSegmentCountGetOneSegment)
{
    // Every ordered comparison with NaN is false, so a plain test for zero or less would let it
    // through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Vector3 to;
        float wanted;
        Vector3 direction;
    };
    // clang-format off
    const Case cases[] = {
        {"segment length 0",        Vector3(10, 0, 0), 0.0f,  Vector3(1, 0, 0)},
        {"negative segment length", Vector3(10, 0, 0), -8.0f, Vector3(1, 0, 0)},
        {"segment length NaN",      Vector3(10, 0, 0), nan,   Vector3(1, 0, 0)},
        {"equal ends",              Vector3(0, 0, 0),  8.0f,  Vector3(0, 1, 0)},
        {"equal ends, length 0",    Vector3(0, 0, 0),  0.0f,  Vector3(0, 1, 0)},
    };
    // clang-format on
    for (const Case& k : cases) {
        const Lightning* bolt =
            Lightning::Find(Lightning::Create(Vector3(), k.to, 1.0f, nullptr, 10.0f, 3.0f, k.wanted));
        ASSERT_NE(bolt, nullptr) << k.what;
        EXPECT_EQ(bolt->pointCount, 2) << k.what;
        EXPECT_EQ(bolt->points[1], k.to) << k.what;
        // Checked because a division by a zero count would leave infinity or NaN here.
        EXPECT_TRUE(std::isfinite(bolt->segmentLength)) << k.what;
        EXPECT_EQ(bolt->direction, k.direction) << k.what;
    }
    // 1e30 over 1e-30 is 1e60, beyond the float range of about 3.4e38, as is the square of 1e30.
    // Too large a count goes to the cap of 255 segments, not to the single segment of the cases
    // above.
    const Lightning* far =
        Lightning::Find(Lightning::Create(Vector3(), Vector3(1e30f, 0, 0), 1.0f, nullptr, 10.0f, 3.0f, 1e-30f));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->pointCount, 256) << "a count beyond any integer is cut like any other";
}

// The semicolon separates two texture names, so the set counts 2.
TEST_F(LightningTest, ABoltHoldsItsTexturesUntilItIsRemoved)
{
    const int id = Lightning::Create(Vector3(), Vector3(10, 0, 0), 1.0f, "bolt1.tga;bolt2.tga");
    const Lightning* bolt = Lightning::Find(id);
    ASSERT_NE(bolt, nullptr);
    ASSERT_NE(bolt->texture, nullptr);
    EXPECT_EQ(bolt->texture->Count(), 2);
    // The registry is asked before and after removal. The bolt is the one holder here, so its
    // entries must vanish with it.
    EXPECT_NE(textureRegistry.Find(0, "bolt1.tga"), nullptr);
    // bolt points at a removed record from here on and must not be read.
    EXPECT_TRUE(Lightning::Remove(id));
    EXPECT_EQ(textureRegistry.Find(0, "bolt1.tga"), nullptr) << "removal gives the textures back";
    EXPECT_EQ(textureRegistry.Find(0, "bolt2.tga"), nullptr);
}

} // namespace
