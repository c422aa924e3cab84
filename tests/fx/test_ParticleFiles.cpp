// The particle-system file generator's description files: read back by the engine's particle
// reader, and faulty descriptions refused with their reason.
#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "fx/ParticleSystem.h"
#include "tools/fx/ParticleFiles.h"

namespace {

// The text goes through the generator's parser, the result is written below a temporary directory,
// and the written file is loaded by the engine's own reader, so a disagreement between writer and
// reader shows up as a failed track value.
TEST(ParticleFiles, DescriptionFileGivesTheTracksTheEngineReads)
{
    // A raw string, so the backslashes in the paths reach the parser singly. The comment line and
    // the effect form with its nested list must be passed over: one description comes out, not
    // two.
    const std::string text = R"(# a smoke and a spark generator
(effect "fx\other" fxlight (key range 3))
(particles "fx\smoke.par"
    (generator
        (blend 0x302 1)
        (accel 1 2 3)
        (alpha 0 160) (alpha 3000 0)
        (color 0 0x808080) (color 3000 0x203040)
        (radius 0 4) (radius 3000 14)
        (flow 0 12)
        (angle 0 0 20) (initvel 0 8 14))
    (generator (flow 0 5) (radius 0 2)))
)";
    std::vector<fxgen::ParticleSystemDescription> out;
    std::string error;
    ASSERT_TRUE(fxgen::ParseParticleDescriptions(text, "smoke.fxgen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, "fx\\smoke.par");
    ASSERT_EQ(out[0].generators.size(), 2u);

    testutil::TempDir dir;
    ASSERT_TRUE(fxgen::WriteParticleSystemFile(out[0].generators, out[0].path, dir.str(), &error)) << error;
    ParticleSystem system;
    system.LoadText(testutil::ReadFile(dir / "fx" / "smoke.par"), false);
    ASSERT_EQ(system.ChainLength(), 2);
    EXPECT_EQ(system.alphaTrack.count, 2);
    // Alpha runs from 160 at 0 ms to 0 at 3000 ms, so halfway it is 160 * 0.5 = 80.
    EXPECT_FLOAT_EQ(system.alphaTrack.Evaluate(1500).x, 80.0f);
    EXPECT_EQ(system.colorTrack.Evaluate(3000), Vector3(0x20, 0x30, 0x40));
    EXPECT_FLOAT_EQ(system.radiusTrack.Evaluate(0).x, 4.0f);
    EXPECT_FLOAT_EQ(system.flowTrack.Evaluate(0).x, 12.0f);
    // The entry gives time, low and high; the track keeps low in x and high in y, so (angle 0 0
    // 20) reads back as (0, 20, 0), and the speeds as (8, 14, 0).
    EXPECT_EQ(system.angleTrack.Evaluate(0), Vector3(0, 20, 0));
    EXPECT_EQ(system.speedTrack.Evaluate(0), Vector3(8, 14, 0));
    EXPECT_TRUE(system.hasAcceleration);
    EXPECT_EQ(system.lifeSpan, 3000);
    ASSERT_NE(system.next, nullptr);
    EXPECT_FLOAT_EQ(system.next->flowTrack.Evaluate(0).x, 5.0f);
}

TEST(ParticleFiles, FaultyDescriptionsAreRefusedWithTheirReason)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {R"((particles "a.par"))",                                   "without a generator"},
        {R"((particles (generator (flow 0 1))))",                    "needs a path"},
        {R"((particles "a.par" (flow 0 1)))",                        "only generators"},
        {R"((particles "a.par" (generator (flow 0))))",              "wrong number of values"},
        {R"((particles "a.par" (generator (flow 0 fast))))",         "not a number"},
        {R"((particles "a.par" (generator (spin 0 1))))",            "unknown entry spin"},
        {R"((particles "a.par" (generator (blend -1 1))))",          "negative blend"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // One element stands for an earlier result: a refused parse must neither clear nor extend
        // the caller's list.
        std::vector<fxgen::ParticleSystemDescription> out(1);
        std::string error;
        EXPECT_FALSE(fxgen::ParseParticleDescriptions(c.text, "smoke.fxgen", &out, &error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(out.size(), 1u) << "the old list stays";
    }
    std::string error;
    // The path climbs out of the output directory with "..", and the writer has to refuse it and
    // say so.
    EXPECT_FALSE(fxgen::WriteParticleSystemFile({fxgen::ParticleGeneratorDescription{}}, "..\\out.par", ".", &error));
    EXPECT_NE(error.find("refused"), std::string::npos);
}

} // namespace
