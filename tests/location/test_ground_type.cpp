// Ground kinds and the footstep sound series.
#include <gtest/gtest.h>

#include "location/GroundType.h"

namespace {

class StepSounds : public ::testing::Test {
protected:
    void SetUp() override { ResetStepSounds(); }
    void TearDown() override { ResetStepSounds(); }
};

TEST(GroundType, NamesAndIndicesMatchWithoutRegardToCase)
{
    EXPECT_EQ(GroundTypeFromName("SAND"), 1);
    EXPECT_EQ(GroundTypeFromName("sAnD"), 1);
    EXPECT_EQ(GroundTypeFromName("tech"), 10);
    EXPECT_EQ(GroundTypeFromName("LAVA"), -1);
    EXPECT_EQ(GroundTypeFromName(""), -1);
    EXPECT_EQ(GroundTypeFromName(nullptr), -1);
    EXPECT_STREQ(GroundTypeName(9), "WATER");
    EXPECT_EQ(GroundTypeName(11), nullptr);
    EXPECT_EQ(GroundTypeName(-1), nullptr);
}

TEST_F(StepSounds, SeriesRunsFromFirstToLastAndAround)
{
    ASSERT_TRUE(GetStepSound(2).Set("step%d.wav", 1, 3));
    const char* expected[] = {"step1.wav", "step2.wav", "step3.wav", "step1.wav", "step2.wav"};
    for (const char* name : expected) EXPECT_EQ(NextStepSoundFile(1, 0).value_or(""), name);
}

TEST_F(StepSounds, EmptyEntriesFallBackToTheOtherVariantThenGround)
{
    ASSERT_TRUE(GetStepSound(0).Set("ground%02d.wav", 0, 0));
    ASSERT_TRUE(GetStepSound(7).Set("sand_b%d.wav", 5, 5));
    EXPECT_EQ(NextStepSoundFile(3, 0).value_or(""), "sand_b5.wav") << "variant 0 of SAND is empty";
    EXPECT_EQ(NextStepSoundFile(4, 1).value_or(""), "ground00.wav") << "both SWAMP entries are empty";
    ASSERT_TRUE(GetStepSound(9).Set("swamp%d.wav", 4, 2)); // last below first: never a name
    EXPECT_EQ(NextStepSoundFile(4, 1).value_or(""), "ground00.wav");
    EXPECT_FALSE(NextStepSoundFile(11, 0));
    EXPECT_FALSE(NextStepSoundFile(-1, 0));
}

TEST_F(StepSounds, AtMostOneBoundedIntegerConversionIsAccepted)
{
    struct Case {
        const char* pattern;
        bool ok;
    };
    const Case cases[] = {
        {"a%d.wav", true}, {"a%03d.wav", true}, {"a%-5i", true},  {"100%% %x", true},
        {"%s.wav", false}, {"%d%d", false},     {"%n", false},    {"%ld", false},
        {"%*d", false},    {"%99999d", false},  {"%.33d", false}, {"plain.wav", true},
        {"%", false},      {"%%", true},        {"%f", false},    {"%32d", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStepSoundPattern(c.pattern), c.ok) << c.pattern;
        StepSound s;
        EXPECT_EQ(s.Set(c.pattern, 0, 1), c.ok) << c.pattern;
        if (!c.ok) {
            EXPECT_EQ(s.Pattern(), nullptr) << "a refused pattern changes nothing";
        }
    }
}

TEST_F(StepSounds, NamesTooLongAreNotProduced)
{
    const std::string longPattern = std::string(250, 'x') + "%32d";
    ASSERT_TRUE(GetStepSound(0).Set(longPattern.c_str(), 0, 1));
    EXPECT_FALSE(NextStepSoundFile(0, 0));
}

} // namespace
