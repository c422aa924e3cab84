// Rain: its defaults and start, the fall direction's fallbacks, emission by the clock whatever
// the frame rate, splashes, the full ring, and lines of its colour drawn through the real render
// device (pixels read back).
#include "core/engine/DisplayTestUtil.h"

#include <cmath>
#include <limits>
#include <memory>

#include "WeatherTestUtil.h"
#include "fx/Rain.h"

using displaytest::DisplayFixture;
using weathertest::ClockGuard;

namespace {

// A NaN in either vector makes the comparison false, so a direction that came out as NaN fails the
// check.
bool Near(const Vector3& a, const Vector3& b) { return (a - b).Length() < 1e-5f; }

TEST(Rain, InitClearsTheRunButKeepsColourLengthsAndDirection)
{
    ClockGuard clock;
    auto rain = std::make_unique<Rain>();
    EXPECT_EQ(rain->Colour(), 0x468CB4E6u);
    EXPECT_EQ(rain->Direction(), Vector3(0, -1, 0));
    EXPECT_EQ(rain->Frequency(), 1.0f);
    gameTime = 3.0;
    // The arguments are the frequency, the start height, the ground level, a pair of speeds, a
    // pair of streak lengths and the fall direction.
    rain->Start(50.0f, 1, 0, 1, 1, 1, 1, Vector3(1, 0, 0));
    rain->SetColour(0xFFFF0000u);
    gameTime = 4.0;
    rain->Update();
    ASSERT_GT(rain->LiveCount(), 0);
    // Init takes the frequency back from 50 to 1 and empties the ring, but the colour and
    // direction set above survive it.
    rain->Init();
    EXPECT_EQ(rain->LiveCount(), 0);
    EXPECT_EQ(rain->NextSlot(), 0);
    EXPECT_EQ(rain->Frequency(), 1.0f);
    EXPECT_EQ(rain->Colour(), 0xFFFF0000u);
    EXPECT_EQ(rain->Direction(), Vector3(1, 0, 0));
}

TEST(Rain, TheFallDirectionIsNormalisedAndAZeroOneFallsStraightDown)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 given, used;
    };
    // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The last case points up yet falls down:
    // 1e-30 squared is 1e-60, which is zero in a float, so it counts as no direction.
    const Case cases[] = {
        {Vector3(0, -2, 0), Vector3(0, -1, 0)},   {Vector3(3, 0, 4), Vector3(0.6f, 0, 0.8f)},
        {Vector3(0, 0, 0), Vector3(0, -1, 0)},    {Vector3(nan, 1, 0), Vector3(0, -1, 0)},
        {Vector3(inf, -1, 0), Vector3(0, -1, 0)}, {Vector3(0, 1e-30f, 0), Vector3(0, -1, 0)},
    };
    auto rain = std::make_unique<Rain>();
    for (const Case& c : cases) {
        rain->Start(1, 0, 0, 1, 1, 1, 1, c.given);
        EXPECT_TRUE(Near(rain->Direction(), c.used))
            << c.given.x << "," << c.given.y << "," << c.given.z << " -> " << rain->Direction().x << ","
            << rain->Direction().y << "," << rain->Direction().z;
    }
}

TEST(Rain, TwentyDropsASecondWhateverTheFrameRate)
{
    ClockGuard clock;
    for (int frames : {1, 2, 7, 50}) {
        auto rain = std::make_unique<Rain>();
        rain->Init();
        gameTime = 10.0;
        // At 20 a second drops are due at 0, 0.05, ... 0.95 s, 20 in all; ending at 0.999 s leaves
        // out the one due at 1.0. The level of -1e6 keeps them from splashing.
        rain->Start(20.0f, 5.0f, -1e6f, 0.5f, 0.5f, 1, 1, Vector3(0, -1, 0));
        for (int f = 1; f <= frames; ++f) {
            // The same time is cut into more or fewer updates. Speed counts per update, not per
            // second: with 50 frames the first drop ends at 5 - 0.5 * 49 = -19.5.
            gameTime = 10.0 + 0.999 * f / frames;
            rain->Update();
        }
        EXPECT_EQ(rain->LiveCount(), 20) << frames << " frames";
        EXPECT_EQ(rain->NextSlot(), 20);
        // The first drop moved by its speed once per update after its own.
        EXPECT_FLOAT_EQ(rain->Drop(0).position.y, 5.0f - 0.5f * (frames - 1)) << frames << " frames";
    }
}

TEST(Rain, ADropSplashesForTwoUpdatesAtTheGroundLevel)
{
    ClockGuard clock;
    auto rain = std::make_unique<Rain>();
    rain->Init();
    gameTime = 0.0;
    // One drop (frequency 0), 2 units an update straight down from height 3 onto level 0.
    rain->Start(0.0f, 3.0f, 0.0f, 2.0f, 2.0f, 1.0f, 1.0f, Vector3(0, -1, 0));
    gameTime = 1.0;
    rain->Update();
    ASSERT_EQ(rain->LiveCount(), 1);
    const RainDrop& drop = rain->Drop(0);
    EXPECT_EQ(drop.position.y, 3.0f);
    rain->Update();
    EXPECT_EQ(drop.position.y, 1.0f);
    EXPECT_NE(drop.velocity.y, 0.0f) << "still falling";
    rain->Update(); // through the level: onto it, splash counter 2
    EXPECT_EQ(drop.position.y, 0.0f);
    EXPECT_EQ(drop.velocity.y, 0.0f);
    // Once y is 0 the drop no longer falls, and z counts the updates its splash has left: 2, then
    // 1, then the drop is dead.
    EXPECT_EQ(drop.velocity.z, 2.0f);
    gameTime = 1e6; // frequency 0: no second drop however long
    rain->Update();
    EXPECT_EQ(drop.velocity.z, 1.0f);
    EXPECT_EQ(rain->LiveCount(), 1);
    rain->Update();
    EXPECT_EQ(rain->LiveCount(), 0);
    EXPECT_FALSE(drop.alive);
}

TEST(Rain, AFullRingReusesTheOldestSlotsAndAHugeFrequencyEndsAtOnce)
{
    ClockGuard clock;
    auto rain = std::make_unique<Rain>();
    rain->Init();
    gameTime = 0.0;
    // 2000 a second for 0.9999 s ends with the ring full and the next slot back at 0. 0.1 s later
    // 200 more have taken slots 0 to 199, so 199 is fresh and 200 has fallen. The tiny speeds and
    // the deep level keep every drop alive meanwhile.
    rain->Start(2000.0f, 5.0f, -1e6f, 0.001f, 0.001f, 1, 1, Vector3(0, -1, 0));
    gameTime = 0.9999;
    rain->Update();
    EXPECT_EQ(rain->LiveCount(), Rain::kMaxDrops);
    EXPECT_EQ(rain->NextSlot(), 0);
    gameTime = 1.0999;
    rain->Update();
    EXPECT_EQ(rain->LiveCount(), Rain::kMaxDrops);
    EXPECT_EQ(rain->NextSlot(), 200);
    EXPECT_EQ(rain->Drop(199).position.y, 5.0f) << "a fresh drop in a reused slot";
    EXPECT_LT(rain->Drop(200).position.y, 5.0f) << "an older one";

    // 1e30 a second over almost 1e6 s could never be worked off drop by drop; the update has to
    // come back, with the ring still full.
    rain->SetFrequency(1e30f);
    gameTime = 1e6;
    rain->Update();
    EXPECT_EQ(rain->LiveCount(), Rain::kMaxDrops);
}

class RainDrawTest : public DisplayFixture {
protected:
    static constexpr std::uint32_t kGrey = 0x404040u;

    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        // With lighting off the lines keep the rain's own colour, which the pixel checks compare
        // exactly.
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    }
    void Begin()
    {
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
    }
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // Whether any pixel within one of (x, y) (y up from the bottom) has the colour.
    bool Around(const std::vector<std::uint32_t>& img, int x, int y, std::uint32_t colour) const
    {
        // The rows of the picture read back run from the top, hence kHeight - 1 - y. The margin of
        // one pixel allows for the rounding of the line's course.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Pixel(img, x + dx, kHeight - 1 - (y + dy)) == colour) return true;
        return false;
    }
};

TEST_F(RainDrawTest, EachDropIsALineOfTheRainColourAlongItsFall)
{
    ClockGuard clock;
    auto rain = std::make_unique<Rain>();
    rain->Init();
    gameTime = 0.0;
    // One drop falling down and to the right, a streak of 40 units.
    rain->Start(0.0f, 2.0f, -1e6f, 1.0f, 1.0f, 40.0f, 40.0f, Vector3(1, -1, 0));
    rain->SetColour(0xFFFF0000u); // what RainSetColor (1, 0, 0, 1) packs
    gameTime = 1.0;
    rain->Update();
    ASSERT_EQ(rain->LiveCount(), 1);
    const Vector3 p = rain->Drop(0).position;
    // Looking along -z with the drop in the middle of the screen.
    Begin();
    weathertest::LookAt(p, Vector3(0, 0, 1), Vector3(0, 1, 0), kWidth, kHeight);
    rain->Render();
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    const int cx = kWidth / 2, cy = kHeight / 2;
    // A streak of 40 at 45 degrees covers 40 / 1.414, cut to 28 pixels, on each axis. The samples
    // at 2, 6, ... 22 make six, and (28 - 4) / 4 = 6 asks for all of them.
    const int step = static_cast<int>(40.0f / std::sqrt(2.0f));
    int hits = 0;
    for (int i = 2; i < step - 2; i += 4) hits += Around(img, cx + i, cy - i, 0xFF0000u) ? 1 : 0;
    EXPECT_GE(hits, (step - 4) / 4) << "the streak runs from the drop along the fall";
    EXPECT_EQ(Pixel(img, cx - 10, kHeight - 1 - (cy + 10)), kGrey) << "nothing behind the drop";
    EXPECT_EQ(Pixel(img, cx + 10, kHeight - 1 - (cy + 10)), kGrey);
}

} // namespace
