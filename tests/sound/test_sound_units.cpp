// The units of the 2D sound side and the simulated 3D volume and pan, and the positional
// loudness that ranks OpenAL sounds.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/SoundUnits.h"

namespace {

TEST(SoundUnits, VolumesAreHundredthsOfADecibel)
{
    // The gain is 10 to the power volume / 2000: -600 gives 10^-0.3 = 0.50119. Volumes above 0
    // don't amplify. At -10000 the formula would give 0.00001, which the tolerance of 1e-4 accepts
    // as 0.
    const struct {
        std::int32_t volume;
        float gain;
    } cases[] = {
        {0, 1.0f}, {100, 1.0f}, {-600, 0.50119f}, {-2000, 0.1f}, {-4000, 0.01f}, {-10000, 0.0f}, {-20000, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(VolumeToGain(c.volume), c.gain, 1e-4) << c.volume;
}

TEST(SoundUnits, APanLowersTheOppositeSideOnly)
{
    // A pan uses the same scale as a volume: 2000 leaves the right side at 1 and lowers the left
    // to 10^-1 = 0.1. A pan beyond 10000 acts like 10000.
    const struct {
        std::int32_t pan;
        float left, right;
    } cases[] = {
        {0, 1.0f, 1.0f},     {2000, 0.1f, 1.0f},   {-2000, 1.0f, 0.1f},
        {10000, 0.0f, 1.0f}, {-10000, 1.0f, 0.0f}, {30000, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const PanGains g = PanToGains(c.pan);
        EXPECT_NEAR(g.left, c.left, 1e-4) << c.pan;
        EXPECT_NEAR(g.right, c.right, 1e-4) << c.pan;
    }
}

TEST(SoundUnits, PositionsGiveVolumeAndPanFromTheListener)
{
    // The listener at the origin looking along +x: +z is its right.
    const ListenerView listener{Vector3(0, 0, 0), Vector3(1, 0, 0)};
    // The expected volumes fit -4000 * (1 - cos(90 degrees * distance / reach)): half the reach
    // gives -4000 * 0.2929 = -1171. Directly to the side the pan is twice that loss, 2343, and at
    // 45 degrees half as much, 1171. Near the reach the double would be about 7260, so the cap of
    // 4000 applies.
    const struct {
        const char* what;
        Vector3 position;
        std::int32_t reach;
        std::int32_t volume, pan;
    } cases[] = {
        {"at the listener: full and centred", Vector3(0, 0, 0), 850, 0, 0},
        {"ahead at half the reach", Vector3(425, 0, 0), 850, -1171, 0},
        {"right at half the reach", Vector3(0, 0, 425), 850, -1171, 2343},
        {"left at half the reach", Vector3(0, 0, -425), 850, -1171, -2343},
        {"straight behind: centred", Vector3(-425, 0, 0), 850, -1171, 0},
        {"behind on the right: as far to the side as ahead on the right", Vector3(-300.52f, 0, 300.52f), 850, -1171,
         1171},
        {"right near the reach: pan capped", Vector3(0, 0, 800), 850, -3630, 4000},
        {"reach 0 uses 850", Vector3(0, 0, 425), 0, -1171, 2343},
        {"negative reach uses 850", Vector3(0, 0, 425), -5, -1171, 2343},
        {"a reach of its own", Vector3(0, 0, 50), 100, -1171, 2343},
    };
    for (const auto& c : cases) {
        // Both start at 0 because the function lowers the volume it is given instead of setting it
        // afresh.
        std::int32_t volume = 0, pan = 0;
        ComputeVolumePan(listener, c.position, c.reach, &volume, &pan);
        EXPECT_NEAR(volume, c.volume, 2) << c.what;
        EXPECT_NEAR(pan, c.pan, 2) << c.what;
    }
}

TEST(SoundUnits, BeyondTheReachASoundIsJustInaudibleAndKeepsItsPan)
{
    const ListenerView listener{Vector3(0, 0, 0), Vector3(1, 0, 0)};
    // Values other than 0 show what is written: the volume is replaced whatever it was, while the
    // pan must come back untouched.
    std::int32_t volume = -200, pan = 1234;
    ComputeVolumePan(listener, Vector3(900, 0, 0), 850, &volume, &pan);
    EXPECT_EQ(volume, kOutOfReachVolume);
    EXPECT_LT(volume, kAudibleVolume);
    EXPECT_EQ(pan, 1234);
    // A given volume is lowered from where it stands.
    volume = -500;
    ComputeVolumePan(listener, Vector3(425, 0, 0), 850, &volume, &pan);
    // The loss at half the reach is added to the starting volume: -500 - 1171 = -1671.
    EXPECT_NEAR(volume, -1671, 2);
}

TEST(SoundUnits, PositionalLoudness)
{
    const Vector3 origin(0, 0, 0);
    // The function takes the range already squared.
    const float r2 = 850.0f * 850.0f;
    EXPECT_FLOAT_EQ(PositionalLoudness(1.0f, r2, 0, origin, Vector3(850, 0, 0)), 0.0f) << "exactly at the range";
    EXPECT_FLOAT_EQ(PositionalLoudness(0.8f, r2, 3, origin, origin), 0.8f + 0.3f) << "gain plus priority / 10";
    // Priority 5 would add 0.5, so a gain of 0 or less must give 0 before the priority counts.
    EXPECT_FLOAT_EQ(PositionalLoudness(0.0f, r2, 5, origin, origin), 0.0f) << "no gain, no sound";
    EXPECT_FLOAT_EQ(PositionalLoudness(-1.0f, r2, 5, origin, origin), 0.0f);
    // Priority -3 makes a sound point inaudible beyond about 0.837 of its range.
    EXPECT_GT(PositionalLoudness(1.0f, r2, -3, origin, Vector3(0.83f * 850, 0, 0)), 0.0f);
    // The loudness falls with the squared distance: at 0.84 of the range 1 - 0.7056 = 0.294 is
    // left, less than the 0.3 that priority -3 takes away. At 0.83 it is 0.311, just enough.
    EXPECT_LE(PositionalLoudness(1.0f, r2, -3, origin, Vector3(0.84f * 850, 0, 0)), 0.0f);
}

} // namespace
