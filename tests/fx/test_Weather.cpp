// What rain and snow share: random values in their range, the emission clock (frequencies of 0,
// below 0, not a number and far too large), and the current rain and snow the per-frame step of
// the effects port advances.
#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "WeatherTestUtil.h"
#include "core/engine/EffectsPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/ParticleSystem.h"
#include "fx/Rain.h"
#include "fx/Snow.h"
#include "fx/Weather.h"

namespace {

// Tests what rain and snow have in common: the random range, the emission count and the current
// instances that the frame step advances. RandomBetween may return its lower end but not its upper
// one, except that an empty range gives its single value. The fixed seed makes the 20000 draws
// repeatable, and with about 200 of them expected in the outer hundredth at either end, both ends
// should be reached.
TEST(Weather, RandomValuesStayInsideTheirHalfOpenRange)
{
    struct Case {
        float lo, hi;
    };
    const Case cases[] = {{-1.0f, 1.0f}, {0.0f, 0.001f}, {-300.0f, -200.0f}, {5.0f, 5.0f}};
    SeedParticleRandom(7);
    for (const Case& c : cases) {
        float least = c.hi, most = c.lo;
        for (int i = 0; i < 20000; ++i) {
            const float v = RandomBetween(c.lo, c.hi);
            ASSERT_GE(v, c.lo) << c.lo << ".." << c.hi;
            if (c.hi > c.lo) {
                ASSERT_LT(v, c.hi) << c.lo << ".." << c.hi;
            }
            least = std::min(least, v);
            most = std::max(most, v);
        }
        if (c.hi > c.lo) {
            const float span = c.hi - c.lo;
            EXPECT_LT(least, c.lo + span * 0.01f) << "the whole range is used";
            EXPECT_GT(most, c.hi - span * 0.01f);
        } else {
            EXPECT_EQ(least, c.lo);
        }
    }
}

TEST(Weather, EmissionsDueFollowTheClockWhateverTheFrequency)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        float frequency;
        double firstNow;
        int first;
        double secondNow;
        int second;
    };
    // The clock holds the time of the next emission. At 20 a second those times are 0, 0.05 and so
    // on up to 0.95, so 20 are due by 0.999, and the one at 1.0 is the single one due at 1.001.
    const Case cases[] = {
        {"20 a second, the first second", 20.0f, 0.999, 20, 1.001, 1},
        {"one a second", 1.0f, 0.5, 1, 2.5, 2},
        {"zero: one, then none", 0.0f, 0.1, 1, 1000.0, 0},
        {"negative: one, then none", -5.0f, 0.1, 1, 1000.0, 0},
        {"not a number: one, then none", std::nanf(""), 0.1, 1, 1000.0, 0},
        {"far too many: the ring's worth", 1e30f, 1.0, 100, 2.0, 100},
        {"before the start: none yet", 10.0f, -1.0, 0, 0.05, 1},
    };
    for (const Case& c : cases) {
        double clock = 0.0;
        // Both calls share clock, so the second count holds only what came due since the first;
        // 100 is the cap for one call.
        EXPECT_EQ(weather::DueEmissions(0.0, clock, c.frequency, c.firstNow, 100), c.first) << c.what;
        EXPECT_EQ(weather::DueEmissions(0.0, clock, c.frequency, c.secondNow, 100), c.second) << c.what;
        // A clock that became not a number would fail both comparisons.
        EXPECT_TRUE(clock >= c.secondNow || clock == inf) << c.what << ": nothing left owed";
    }
}

TEST(Weather, TheEffectsPortAdvancesTheCurrentSnowAndRainUntilTheyAreDestroyed)
{
    weathertest::ClockGuard clock;
    gameTime = 0.0;
    auto rain = std::make_unique<Rain>();
    rain->Init();
    auto snow = std::make_unique<Snow>();
    snow->Init();
    // Only raw pointers are registered here; destroying the rain and the snow clears them, as the
    // checks after the resets show.
    weather::SetCurrentRain(rain.get());
    weather::SetCurrentSnow(snow.get());
    rain->Start(10.0f, 5.0f, -100.0f, 1.0f, 1.0f, 1.0f, 1.0f, Vector3(0, -1, 0));
    snow->Start(10.0f, 5.0f, -100.0f, 1.0f, 1.0f, 0.5f);
    gameTime = 0.95;
    EffectsSubsystem().UpdateFrame();
    EXPECT_EQ(rain->LiveCount(), 10);
    EXPECT_EQ(snow->LiveCount(), 10);
    // Drops and flakes of the first frame now move once, from 5 to 4, although only 0.1 seconds
    // have passed: speed counts per update.
    gameTime = 1.05;
    EffectsSubsystem().UpdateFrame();
    EXPECT_EQ(rain->Drop(0).position.y, 4.0f) << "the first drop moved once more";
    EXPECT_EQ(snow->Flake(0).position.y, 4.0f);

    rain.reset();
    snow.reset();
    EXPECT_EQ(weather::CurrentRain(), nullptr);
    EXPECT_EQ(weather::CurrentSnow(), nullptr);
    EffectsSubsystem().UpdateFrame(); // nothing left to advance
}

} // namespace
