// Drawing a location through the real render device headless: the textured ground lit by its
// vertex colours, water blended over it, fog hiding what lies beyond its end, and the plain
// background of the held-objects picture. Expected colours are worked out from the location's
// own colour values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "LocationDrawFixture.h"
#include "location/Location.h"
#include "tools/location/LocationGenerator.h"

namespace {

class LocationRender : public loctest::LocationDrawFixture {
protected:
    // A 4 x 4 location of cell size 50 with one solid texture, seen from above its centre.
    void Make(std::uint32_t texel)
    {
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(texel >> 16), static_cast<std::uint8_t>(texel >> 8),
                                     static_cast<std::uint8_t>(texel)};
        std::string tga = MakeSolidTga(8, 8, rgb);
        // Without the checker: one colour in every texel.
        for (std::size_t i = 18; i + 2 < tga.size(); i += 3) {
            tga[i] = static_cast<char>(rgb[2]);
            tga[i + 1] = static_cast<char>(rgb[1]);
            tga[i + 2] = static_cast<char>(rgb[0]);
        }
        Write("data/ground.tga", tga);
        const std::uint8_t blue[3] = {0, 0, 255};
        Write("data/water.tga", MakeSolidTga(8, 8, blue));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        LoadPendingRegistryTextures();
        loc->bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 300.0f, 60.0f), Vector3(0.0f, -1.0f, -0.2f));
    }

    static void ExpectNear(std::uint32_t got, const float want[3], int tolerance, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Ch(got, i), want[i], tolerance) << what << " channel " << i << std::hex << " " << got;
    }
};

TEST_F(LocationRender, GroundIsTheTextureLitByTheVertexColours)
{
    Make(0x30C050u);
    const std::vector<std::uint32_t> img = Draw();
    const std::uint32_t lit = loc->VertexAt(2, 2)->colour;
    const float want[3] = {0x30 * Ch(lit, 0) / 255.0f, 0xC0 * Ch(lit, 1) / 255.0f, 0x50 * Ch(lit, 2) / 255.0f};
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), want, 4, "ground");
}

TEST_F(LocationRender, DeepWaterBlendsOverTheGround)
{
    Make(0xFFFFFFu);
    for (auto& cell : loc->cells) {
        cell->waterDepth = 1;
        cell->waterLevel = 1;
        cell->UpdateWaterSurface();
        cell->MarkDirty();
    }
    // Without a water texture frame the water pass is not drawn.
    std::vector<std::uint32_t> img = Draw();
    const std::uint32_t ground = Pixel(img, kWidth / 2, kHeight / 2);
    loc->waterTextures.push_back(textureRegistry.Acquire(0, "data\\water"));
    LoadPendingRegistryTextures();
    loc->UpdateEffects(); // the water frame advances to 0
    ASSERT_EQ(loc->waterFrame, 0);
    img = Draw();
    const float a1 = 0xDD / 255.0f, a2 = 0x44 / 255.0f;
    float want[3];
    for (int i = 0; i < 3; ++i) {
        const float deep = static_cast<float>(Ch(loc->deepWaterColour, i));
        const float c1 = deep * a1 + static_cast<float>(Ch(ground, i)) * (1.0f - a1);
        const float texel = i == 2 ? 255.0f : 0.0f;
        want[i] = texel * static_cast<float>(Ch(loc->waterTextureColour, i)) / 255.0f * a2 + c1 * (1.0f - a2);
    }
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), want, 5, "water");
}

TEST_F(LocationRender, FogHidesWhatLiesBeyondItsEnd)
{
    Make(0xFFFFFFu);
    loc->bkgColor = 0xFF4080C0u;
    loc->SetFog(100, 200); // the ground lies about 300 units from the eye
    const std::vector<std::uint32_t> img = Draw();
    const float fog[3] = {0x40, 0x80, 0xC0};
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), fog, 3, "fogged ground");
    loc->SetFog(-100, -200); // negative: kept but off
    const std::vector<std::uint32_t> clear = Draw();
    EXPECT_GT(Ch(Pixel(clear, kWidth / 2, kHeight / 2), 0), 0x80) << "white ground without fog";
}

TEST_F(LocationRender, HeldObjectsPictureHasAPlainBackground)
{
    Make(0xFFFFFFu);
    loc->renderHeldOnly = true;
    const std::vector<std::uint32_t> img = Draw();
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x548472u);
    EXPECT_EQ(Pixel(img, 3, 3), 0x548472u);
}

TEST_F(LocationRender, NothingIsDrawnWithoutAGridOrWithRenderingOff)
{
    Make(0xFFFFFFu);
    locationRenderEnabled = false;
    std::vector<std::uint32_t> img = Draw();
    locationRenderEnabled = true;
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
    loc->snapshotRender = true; // a picture of the location is drawn all the same
    locationRenderEnabled = false;
    img = Draw();
    locationRenderEnabled = true;
    loc->snapshotRender = false;
    EXPECT_NE(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
    loc->Clear();
    img = Draw();
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
}

} // namespace
