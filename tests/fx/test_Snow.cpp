// Snow: its texture reference, settling and fading, the staggered drift, and camera-facing
// quads drawn through the real render device whatever way the camera looks (pixels read back).
#include "core/engine/DisplayTestUtil.h"

#include <cmath>
#include <memory>

#include "WeatherTestUtil.h"
#include "core/engine/MaterialState.h"
#include "fx/Snow.h"
#include "graphics/TextureRegistry.h"

using displaytest::DisplayFixture;
using weathertest::ClockGuard;

namespace {

// Follows snow flakes from emission to their end by reading Snow's slots, then checks the pixels
// they leave. The tests set the globals gameTime and tickCount by hand: gameTime decides how many
// flakes an Update emits, tickCount which slots drift, and a flake moves by its velocity once per
// Update, however much time has passed. A new flake first moves in the Update after the one that
// emitted it. TextureRefs gives the flake texture's reference count, 0 when the registry has no
// entry.
int TextureRefs()
{
    const TextureEntry* e = textureRegistry.Find(0, Snow::kTextureName);
    return e ? e->refCount : 0;
}

TEST(Snow, InitTakesTheFlakeTextureOnceAndDestructionGivesItBack)
{
    // Counts are compared with this starting value, as the texture may have other holders; the
    // inner block destroys the Snow before the last check.
    const int before = TextureRefs();
    {
        Snow snow;
        EXPECT_EQ(snow.Texture(), nullptr);
        EXPECT_EQ(snow.FlakeSize(), 0.0f);
        snow.Init();
        snow.Init(); // a second Init keeps the one reference
        EXPECT_NE(snow.Texture(), nullptr);
        EXPECT_EQ(snow.FlakeSize(), 0.5f);
        EXPECT_EQ(TextureRefs(), before + 1);
    }
    EXPECT_EQ(TextureRefs(), before);
}

TEST(Snow, ASettledFlakeFadesByEightAnUpdateAndEndsAtTheThirtySecond)
{
    ClockGuard clock;
    auto snow = std::make_unique<Snow>();
    snow->Init();
    tickCount = 1; // slot 0 drifts at ticks 0, 8, ...: not in this test
    gameTime = 0.0;
    // Frequency 0 emits a single flake, at height 0.5 over ground 0 with speed 1, so one move
    // takes it past the ground.
    snow->Start(0.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.5f);
    gameTime = 1.0;
    snow->Update();
    ASSERT_EQ(snow->LiveCount(), 1);
    const SnowFlake& flake = snow->Flake(0);
    snow->Update(); // 0.5 -> -0.5: on the ground
    EXPECT_EQ(flake.position.y, 0.0f);
    // Once the flake has settled, velocity.z is no longer a speed but the fade value: after 31
    // steps 255 - 248 = 7 is still alive, and the 32nd step goes below 0 and ends it.
    EXPECT_EQ(flake.velocity.z, 255.0f);
    for (int update = 1; update < 32; ++update) {
        snow->Update();
        ASSERT_EQ(flake.velocity.z, 255.0f - 8.0f * update) << "update " << update;
        ASSERT_EQ(snow->LiveCount(), 1);
    }
    snow->Update();
    EXPECT_EQ(snow->LiveCount(), 0);
    EXPECT_FALSE(flake.alive);
}

TEST(Snow, AFlakeInSlotFiveDriftsWhenTheTickPlusFiveIsAMultipleOfEight)
{
    ClockGuard clock;
    auto snow = std::make_unique<Snow>();
    snow->Init();
    gameTime = 0.0;
    // At six a second flakes are due at 0, 1/6 and so on up to 5/6, which makes six by 0.99; the
    // great height keeps slot 5 from landing during the 24 ticks.
    snow->Start(6.0f, 1e6f, -1e9f, 2.0f, 2.0f, 0.5f);
    gameTime = 0.99;
    tickCount = 1;
    snow->Update(); // six flakes, slots 0 to 5
    ASSERT_EQ(snow->LiveCount(), 6);
    const SnowFlake& flake = snow->Flake(5);
    snow->SetFrequency(0.0f); // no more flakes: one is still owed, none after it
    for (int tick = 0; tick < 24; ++tick) {
        tickCount = tick;
        // flake refers to the live slot, so the old velocity must be copied before Update; slot 5
        // changes at ticks 3, 11 and 19.
        const Vector3 before = flake.velocity;
        snow->Update();
        const bool drifted = flake.velocity != before;
        EXPECT_EQ(drifted, (tick + 5) % 8 == 0) << "tick " << tick;
        EXPECT_NEAR(flake.velocity.Length(), 2.0f, 1e-4f) << "the speed stays";
        EXPECT_LT(flake.velocity.y, 0.0f) << "still falling";
    }
}

TEST(Snow, ANegativeFrequencyGivesOneFlakeAndAZeroSpeedEndsIt)
{
    ClockGuard clock;
    struct Case {
        float speed;
        int live; // after 40 updates
    };
    for (const Case c : {Case{0.0f, 0}, Case{-1.0f, 1}}) {
        const float speed = c.speed;
        auto snow = std::make_unique<Snow>();
        snow->Init();
        gameTime = 0.0;
        snow->Start(-3.0f, 1.0f, 0.0f, speed, speed, 0.5f);
        for (int i = 0; i < 40; ++i) {
            gameTime += 1.0;
            tickCount = i;
            snow->Update();
        }
        EXPECT_EQ(snow->LiveCount(), c.live) << "speed " << speed << " (a rising flake never lands)";
        EXPECT_EQ(snow->NextSlot(), 1) << "a negative frequency gives one flake, then none";
    }
}

class SnowDrawTest : public DisplayFixture {
protected:
    static constexpr std::uint32_t kGrey = 0x404040u;

    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    }
};

TEST_F(SnowDrawTest, FlakesAreWhiteSquaresFacingTheCameraWhicheverWayItLooks)
{
    ClockGuard clock;
    struct View {
        Vector3 direction, up;
    };
    // Looking straight down needs another up vector, since (0, 1, 0) would be parallel to the view
    // direction.
    const View views[] = {{Vector3(0, 0, 1), Vector3(0, 1, 0)},
                          {Vector3(0, -1, 0), Vector3(0, 0, 1)},
                          {Vector3(1, 0, 0), Vector3(0, 1, 0)}};
    for (const View& view : views) {
        auto snow = std::make_unique<Snow>();
        snow->Init();
        gameTime = 0.0;
        snow->Start(0.0f, 7.0f, -1e6f, 1.0f, 1.0f, 10.0f);
        gameTime = 1.0;
        snow->Update();
        ASSERT_EQ(snow->LiveCount(), 1);
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        weathertest::LookAt(snow->Flake(0).position, view.direction, view.up, kWidth, kHeight);
        // Set beforehand so that the check after Render shows that Render itself clears the flag.
        renderStateWord |= kStateTwoSided;
        snow->Render();
        EXPECT_EQ(renderStateWord & kStateTwoSided, 0u) << "culling is back on";
        renderDevice->EndScene();
        const auto img = ReadBack();
        ASSERT_FALSE(img.empty());
        const int cx = kWidth / 2, cy = kHeight / 2;
        // The corner samples at 8, 8 lie 11.3 from the centre, so a disc of radius 10 would fail;
        // the samples at 13 are beyond the half side of 10.
        for (int d : {-8, 0, 8}) {
            EXPECT_EQ(Pixel(img, cx + d, cy + d), 0xFFFFFFu) << "inside the 20-unit square " << d;
            EXPECT_EQ(Pixel(img, cx - d, cy + d), 0xFFFFFFu) << "inside the 20-unit square " << d;
        }
        EXPECT_EQ(Pixel(img, cx + 13, cy), kGrey) << "outside it";
        EXPECT_EQ(Pixel(img, cx, cy - 13), kGrey) << "outside it";
    }
}

} // namespace
