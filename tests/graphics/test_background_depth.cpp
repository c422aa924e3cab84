// The depth of a pre-rendered background against 3D objects, drawn through the real device: the
// depth tables, the software path and the two tile passes.
#include "GraphicsDeviceFixture.h"

#include <cstring>
#include <string>

#include "BackgroundFixtures.h"
#include "core/engine/Draw.h"
#include "core/engine/GraphicsPort.h"

namespace {

constexpr std::uint32_t kNear = 0xff0000u; // the background's left half: depth 255, 1 unit from the eye
constexpr std::uint32_t kFar = 0x0000ffu;  // its right half: depth 0, 101 units from the eye
constexpr std::uint32_t kQuad = 0x00ff00u; // a 3D quad 50 units from the eye

class BackgroundDepthTest : public gfxtest::GraphicsDeviceFixture {
protected:
    void WriteHalves()
    {
        Write("bkg/c.tga",
              bkgfix::ColourTga(kWidth, kHeight, [](int x, int) { return x < kWidth / 2 ? kNear : kFar; }));
        Write("bkg/d.tga", bkgfix::DepthTga(kWidth, kHeight, [](int x, int) { return x < kWidth / 2 ? 255u : 0u; }));
        Write("bkg/c_g.tga", bkgfix::DepthTga(kWidth, kHeight, [](int x, int) { return x < kWidth / 2 ? 255u : 0u; }));
    }

    // One frame as the engine draws it: the view, the software copies, then the quad.
    std::vector<std::uint32_t> Frame()
    {
        GraphicsPort& g = ports::Graphics();
        g.PrepareView();
        g.BlitBeforeScene();
        EXPECT_TRUE(renderDevice->BeginScene());
        DrawQuad();
        renderDevice->EndScene();
        return ReadBack();
    }

    void DrawQuad()
    {
        RDevice* d = renderDevice;
        d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
        d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        d->SetTexture(0, 0);
        d->SetWorld(Matrix43());
        DrawPrimRect(Vector3(-100, -100, -40), 200, 200, 0xff000000u | kQuad);
    }
};

TEST_F(BackgroundDepthTest, DepthTablesRunFromFarToNear)
{
    WriteHalves();
    Write("bkg.txt", std::string("bitmap bkg\\c.tga\ngradient bkg\\d.tga\n") + bkgfix::kCamera);
    background.Load("bkg.txt");
    const float* z = background.zTable;
    EXPECT_GT(z[0], z[128]);
    EXPECT_GT(z[128], z[255]);
    EXPECT_GE(z[255], 0.0f);
    EXPECT_LE(z[0], 1.0f);
    EXPECT_EQ(background.zFormat.bitsPerPixel, 32u);
    EXPECT_GT(background.zValues[0], background.zValues[255]);
    ASSERT_TRUE(background.zBuf) << "calibrated: the depth picture holds z-buffer words";
    std::uint32_t word = 0;
    std::memcpy(&word, background.zBuf->levels[0].pixels, 4);
    EXPECT_EQ(word, background.zValues[255]);
}

TEST_F(BackgroundDepthTest, TheSoftwarePathHidesObjectsBehindTheBackground)
{
    WriteHalves();
    Write("bkg.txt", std::string("bitmap bkg\\c.tga\ngradient bkg\\d.tga\n") + bkgfix::kCamera);
    background.Load("bkg.txt");
    ASSERT_TRUE(softwareBackground);
    const auto img = Frame();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 40, 120), kNear) << "the near half covers the quad";
    EXPECT_EQ(Pixel(img, 280, 120), kQuad) << "the quad covers the far half";
    EXPECT_EQ(Pixel(img, 159, 10), kNear);
    EXPECT_EQ(Pixel(img, 160, 230), kQuad);
}

TEST_F(BackgroundDepthTest, TiledFilesDrawTheSameThroughTheSoftwarePath)
{
    WriteHalves();
    Write("bkg.txt", std::string("background bkg\\c.bkg\n") + bkgfix::kCamera);
    Write("bkg/c.tga", bkgfix::ColourTga(kWidth, kHeight, [](int x, int) { return x < kWidth / 2 ? kNear : kFar; }));
    // The tiled file is built from data_src only for names under data; here the sources sit beside it.
    background.Load("bkg.txt");
    ASSERT_TRUE(background.bitmap) << "built from the tiles";
    ASSERT_TRUE(background.zBuf);
    const auto img = Frame();
    EXPECT_EQ(Pixel(img, 40, 120), kNear);
    EXPECT_EQ(Pixel(img, 280, 120), kQuad);
}

TEST_F(BackgroundDepthTest, TheViewportScalesAndScrollsThePicture)
{
    Write("c.tga", bkgfix::ColourTga(kWidth, kHeight, [](int x, int y) {
              return (x < kWidth / 2 ? 0xff0000u : 0x0000ffu) | (y < kHeight / 2 ? 0x00ff00u : 0u);
          }));
    Write("bkg.txt", std::string("bitmap c.tga\n") + bkgfix::kCamera);
    background.Load("bkg.txt");
    auto frame = [this] {
        ports::Graphics().BlitBeforeScene();
        return ReadBack();
    };
    // The picture's top-left quarter fills the screen.
    background.cs.left = 0;
    background.cs.top = 0;
    background.cs.right = kWidth / 2;
    background.cs.bottom = kHeight / 2;
    auto img = frame();
    EXPECT_EQ(Pixel(img, 10, 10), 0xffff00u);
    EXPECT_EQ(Pixel(img, 310, 230), 0xffff00u);
    // Twice the screen: the picture at half size in the top-left quarter, the rest untouched.
    background.cs.right = kWidth * 2;
    background.cs.bottom = kHeight * 2;
    img = frame();
    EXPECT_EQ(Pixel(img, 10, 10), 0xffff00u);
    EXPECT_EQ(Pixel(img, 150, 110), 0x0000ffu);
    // Scrolled wholly past the picture: nothing is copied, and nothing divides by an empty rectangle.
    background.cs.left = background.cs.right = 50;
    frame();
}

TEST_F(BackgroundDepthTest, TheTilePassesPutTheObjectBetweenTheLayers)
{
    softwareBackground = false;
    ASSERT_TRUE(screen.CreateSlots());
    WriteHalves();
    Write("bkg.txt", std::string("background bkg\\c.bkg\n") + bkgfix::kCamera);
    background.Load("bkg.txt");
    ASSERT_FALSE(softwareBackground);
    ASSERT_TRUE(background.HasTiles());
    screen.SetViewport(0, 0, kWidth, kHeight);

    RDevice* d = renderDevice;
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    ports::Graphics().PrepareView();
    ASSERT_TRUE(d->BeginScene());
    screen.Draw1(background, -background.cs.left, -background.cs.top);
    DrawQuad();
    d->EndScene();
    auto img = ReadBack();
    // Each tile lies at the depth of its farthest pixel: the tile of columns 128-191 holds both
    // halves, so the object is in front of its near pixels until the second pass.
    EXPECT_EQ(Pixel(img, 150, 120), kQuad) << "the first pass puts the mixed tile at its far depth";
    EXPECT_EQ(Pixel(img, 40, 120), kNear) << "a tile of near pixels only is near already";
    EXPECT_EQ(Pixel(img, 280, 120), kQuad);

    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(d->BeginScene());
    screen.Draw1(background, 0, 0);
    DrawQuad();
    screen.InvalidateRect(0, 0, kWidth, kHeight);
    screen.Draw2(background);
    d->EndScene();
    img = ReadBack();
    EXPECT_EQ(Pixel(img, 150, 120), kNear) << "the second pass puts the near layer back";
    EXPECT_EQ(Pixel(img, 40, 120), kNear);
    EXPECT_EQ(Pixel(img, 280, 120), kQuad);
    softwareBackground = true;
}

} // namespace
