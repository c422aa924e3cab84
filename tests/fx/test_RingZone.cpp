// Ring zones: the rings and the debug box as built, the point-count limits, and the band, its
// colours, its cone shape and the debug box drawn through the real render device.
#include <cmath>

#include "FxDrawUtil.h"
#include "TestUtil.h"
#include "fx/RingZone.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "location/Location.h"
#include "tests/graphics/ImageFixtures.h"

namespace {

// Checks ring zones at two levels: first the points that CreateRingZone fills in, compared as
// numbers with a tolerance of 0.001, then the pixels left after Render and Finish on the real
// device. Params builds the shared shape and leaves centre, colours and textures at their
// defaults, for a test to overwrite before creation. In the drawing tests one world unit covers
// one pixel and y grows upwards, so radii and heights read directly as pixel positions. A second
// image within one test needs its own BeginScene after Finish.
void ExpectNear(const Vector3& got, const Vector3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

RingZoneParams Params(int count, float bottom, float top, float height)
{
    RingZoneParams p;
    p.pointCount = count;
    p.bottomRadius = bottom;
    p.topRadius = top;
    p.height = height;
    return p;
}

TEST(RingZone, RingsAreStoredAgainstTheAngleAndTheBoxSurroundsThem)
{
    // Four points give steps of 90 degrees, and equal radii put the upper ring straight above the
    // lower one.
    RingZoneParams p = Params(4, 10, 10, 5);
    p.centre = Vector3(1, 2, 3);
    const auto zone = CreateRingZone(p);
    ASSERT_EQ(zone->pointCount, 4);
    const Vector3 c = p.centre;
    // Entry 3 at 0 degrees, entry 2 at 90, entry 1 at 180, entry 0 at 270.
    ExpectNear(zone->bottomPoints[3], c + Vector3(10, 0, 0));
    ExpectNear(zone->bottomPoints[2], c + Vector3(0, 0, 10));
    ExpectNear(zone->bottomPoints[1], c + Vector3(-10, 0, 0));
    ExpectNear(zone->bottomPoints[0], c + Vector3(0, 0, -10));
    for (int i = 0; i < 4; ++i) ExpectNear(zone->topPoints[i], zone->bottomPoints[i] + Vector3(0, 5, 0));
    EXPECT_EQ(zone->topColour, 0xC8FFFFFFu);
    EXPECT_EQ(zone->bottomColour, 0xC8FFFFFFu);
    EXPECT_EQ(zone->texture, nullptr);
    // The square: sqrt 2 times the first point's offset, then turned by 90 degrees each.
    const float s = 14.1421f;
    ExpectNear(zone->lowerSquare[0], c + Vector3(0, 0, -s));
    for (int k = 0; k < 4; ++k) {
        const Vector3 off = zone->lowerSquare[k] - c;
        // Corners at 14.1421 from the centre put the middle of a side at 14.1421 / 1.4142 = 10,
        // the ring's radius, so the box just encloses the circle.
        EXPECT_NEAR(std::sqrt(off.x * off.x + off.z * off.z), s, 1e-3f);
        EXPECT_NEAR(off.y, 0.0f, 1e-4f);
        ExpectNear(zone->upperSquare[k], zone->lowerSquare[k] + Vector3(0, 5, 0));
    }
    ExpectNear(zone->lowerSquare[2], c + Vector3(0, 0, s)); // the opposite corner
}

TEST(RingZone, ThePointCountIsCutToTheRingSize)
{
    struct Case {
        int asked;
        int built;
    };
    // Requests above 256 are cut to 256 and negative ones become 0, while 256 itself and a single
    // point pass unchanged.
    for (const Case& k : {Case{300, 256}, Case{256, 256}, Case{12, 12}, Case{1, 1}, Case{0, 0}, Case{-5, 0}}) {
        const auto zone = CreateRingZone(Params(k.asked, 10, 5, 3));
        EXPECT_EQ(zone->pointCount, k.built) << k.asked;
        // With no points the index built - 1 would be -1.
        if (k.built == 0) continue;
        ExpectNear(zone->bottomPoints[k.built - 1], Vector3(10, 0, 0)); // the point at angle 0
        ExpectNear(zone->topPoints[k.built - 1], Vector3(5, 3, 0));
    }
}

class RingZoneDrawTest : public fxdraw::FxDrawFixture {
protected:
    // Whether the colour is within a pixel of (x, y): lines may fall on either side of an edge.
    bool Near(const std::vector<std::uint32_t>& img, int x, int y, std::uint32_t colour) const
    {
        // Searches the 3 x 3 block around the point, so an upright expected at x 108 is also found
        // in column 107 or 109.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(img, x + dx, y + dy) == colour) return true;
        return false;
    }
    void TearDown() override
    {
        // The flag and the registry are globals that outlive a test; resetting them here also
        // covers a test body that an ASSERT left early.
        debugBoundsOn = false;
        textureRegistry.Clear();
        FxDrawFixture::TearDown();
    }
};

TEST_F(RingZoneDrawTest, TheBandGoesFromTheTopColourToTheBottomColour)
{
    RingZoneParams p = Params(32, 30, 30, 40);
    p.centre = Vector3(80, 40, 0);
    p.topColour = 0xFF00FF00u;
    p.bottomColour = 0xFF0000FFu;
    const auto zone = CreateRingZone(p);
    zone->Render(true);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Seen from the side the band is the rectangle x 50..110, y 40..80.
    const std::uint32_t top = At(img, 80, 78), bottom = At(img, 80, 42), middle = At(img, 80, 60);
    // Sampled 2 units below the top of a 40-unit band, green has 38/40 of its strength, about 242
    // (0xF2), and blue about 13; the limits leave room for rounding.
    EXPECT_GT((top >> 8) & 0xFF, 0xE0u);
    EXPECT_LT(top & 0xFF, 0x20u);
    EXPECT_GT(bottom & 0xFF, 0xE0u);
    EXPECT_LT((bottom >> 8) & 0xFF, 0x20u);
    EXPECT_NEAR(static_cast<int>((middle >> 8) & 0xFF), 0x80, 0x10) << "half way between";
    EXPECT_NEAR(static_cast<int>(middle & 0xFF), 0x80, 0x10);
    for (const auto& outside : {std::pair{80, 84}, std::pair{80, 36}, std::pair{45, 60}, std::pair{115, 60}})
        EXPECT_EQ(At(img, outside.first, outside.second), fxdraw::kGrey) << outside.first << "," << outside.second;
    EXPECT_NE(At(img, 53, 60), fxdraw::kGrey) << "the band reaches its radius";
}

TEST_F(RingZoneDrawTest, ANarrowerTopMakesACone)
{
    RingZoneParams p = Params(32, 40, 10, 40);
    p.centre = Vector3(80, 40, 0);
    p.topColour = p.bottomColour = 0xFFFF0000u;
    const auto zone = CreateRingZone(p);
    zone->Render(true);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 78), 0xFF0000u);
    // The radius falls from 40 to 10 over 40 units. At y 42 it is 38.5, so the band reaches x
    // 118.5 and covers 115; at y 78 it is 11.5, which ends at 91.5; at y 60 it is 25, which covers
    // x 95.
    EXPECT_EQ(At(img, 115, 42), 0xFF0000u) << "wide at the bottom";
    EXPECT_EQ(At(img, 115, 78), fxdraw::kGrey) << "narrow at the top";
    EXPECT_EQ(At(img, 95, 60), 0xFF0000u);
}

TEST_F(RingZoneDrawTest, UntexturedIsTransparentBlackAndWithoutTheBox)
{
    RingZoneParams p = Params(16, 20, 20, 20);
    p.centre = Vector3(80, 40, 0);
    p.topColour = p.bottomColour = 0xFFFFFFFFu;
    const auto zone = CreateRingZone(p);
    // Bounds are switched on to show that Render(false) leaves the box out regardless; it also
    // draws an untextured zone with colour 0 in place of its white.
    debugBoundsOn = true;
    zone->Render(false); // no blending: colour 0 shows black
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 50), 0x000000u);
    // The box's upright would stand 20 * 1.4142 = 28.28 from the centre, clear of the band, which
    // ends at 20.
    EXPECT_EQ(At(img, 80 + 28, 50), fxdraw::kGrey) << "no box";
}

TEST_F(RingZoneDrawTest, TheDebugBoxIsDrawnWhileBoundsAreShown)
{
    RingZoneParams p = Params(4, 20, 20, 40);
    p.centre = Vector3(80, 20, 0);
    p.topColour = p.bottomColour = 0x00000000u; // an invisible band
    const auto zone = CreateRingZone(p);
    // Blending has to be on for alpha 0 to leave the background visible; without it the band would
    // be drawn black.
    Blend();
    zone->Render(true);
    const auto hidden = Finish();
    ASSERT_FALSE(hidden.empty());
    EXPECT_FALSE(Near(hidden, 108, 40, 0xFFFF00u)) << "no box while bounds are hidden";

    debugBoundsOn = true;
    renderDevice->BeginScene();
    zone->Render(true);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Side view: corners at x = 80 +- 28.28 (the uprights) and x = 80 (front and back).
    EXPECT_TRUE(Near(img, 108, 40, 0xFFFF00u)) << "a yellow upright";
    EXPECT_TRUE(Near(img, 52, 40, 0xFFFF00u));
    EXPECT_TRUE(Near(img, 95, 20, 0xFF0000u)) << "the lower square in red";
    EXPECT_TRUE(Near(img, 95, 60, 0x00FF00u)) << "the upper square in green";
    // x 95 is within the band (60 to 100) but away from the uprights at 52, 80 and 108 and from
    // the squares at y 20 and 60.
    EXPECT_EQ(At(img, 95, 40), fxdraw::kGrey) << "the band itself is transparent";
}

TEST_F(RingZoneDrawTest, ATexturedZoneShowsItsTextureUntilItIsReleased)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    imagefix::TgaSpec spec;
    spec.width = spec.height = 4;
    spec.depth = 32;
    spec.descriptor = 0x28;
    // All 16 pixels are the same green, so neither filtering nor texture coordinates affect the
    // sampled colour.
    testutil::WriteFile(dir.path() / "band.tga",
                        imagefix::MakeTgaRaw(spec, std::vector<std::uint32_t>(16, 0xFF00FF00u)));
    RingZoneParams p = Params(12, 30, 30, 40);
    p.centre = Vector3(80, 40, 0);
    p.topColour = p.bottomColour = 0xFFFFFFFFu;
    p.textureNames = "band.tga";
    auto zone = CreateRingZone(p);
    ASSERT_NE(zone->texture, nullptr);
    ASSERT_EQ(zone->texture->Count(), 1);
    LoadPendingRegistryTextures();
    zone->Render(true);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 60), 0x00FF00u) << "white times the green texture";

    zone->ReleaseTexture();
    EXPECT_EQ(zone->texture, nullptr);
    EXPECT_EQ(textureRegistry.Find(0, "band.tga"), nullptr) << "the zone held the only reference";
    renderDevice->BeginScene();
    zone->Render(true);
    img = Finish();
    EXPECT_EQ(At(img, 80, 60), 0xFFFFFFu) << "untextured in its colours";
}

} // namespace
