// Immediate drawing and the HUD switch: what is drawn lands on exact pixels of the back buffer,
// and the HUD switch leaves the states and transforms it promises.
#include "DisplayRecordingDevice.h"
#include "DisplayTestUtil.h"
#include "core/engine/GraphicsPort.h"

#include <algorithm>
#include <string>

#include "core/engine/Draw.h"
#include "core/engine/Gamma.h"
#include "core/engine/MaterialState.h"

using displaytest::DisplayFixture;

namespace {

constexpr std::uint32_t kBackground = 0x202020u;

// A custom background view: a camera world matrix the test can see, and a restore hook.
class TestView final : public GraphicsPort {
public:
    Matrix43& CameraWorld() override { return world; }
    void RestoreCamera() override { ++restoreCalls; }
    Matrix43 world;
    int restoreCalls = 0;
};
TestView testView;

class DrawTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kBackground, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        BeginHUD();
    }
    void TearDown() override
    {
        for (std::uint32_t t : textures) renderDevice->ReleaseTexture(t);
        DisplayFixture::TearDown();
    }

    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }

    // A 4 x 4 texture whose texels come from fn(x, y) as 0xRRGGBB, point-sampled.
    template <typename Fn>
    void BindTexture(Fn fn)
    {
        std::uint32_t pixels[16];
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = 0xff000000u | fn(x, y);
        ImageDesc img;
        img.format.bitsPerPixel = 32;
        img.format.kind = kPixelDirect;
        img.format.red = ChannelDesc{0xff0000u, 8, 16};
        img.format.green = ChannelDesc{0x00ff00u, 8, 8};
        img.format.blue = ChannelDesc{0x0000ffu, 8, 0};
        img.width = img.height = 4;
        img.levelCount = 1;
        img.levels[0].pixels = reinterpret_cast<std::uint8_t*>(pixels);
        img.levels[0].pitch = 16;
        const std::uint32_t handle = renderDevice->CreateTexture(0, img, -1, RDEVICE_TEXTURE_STATIC);
        ASSERT_NE(handle, 0u);
        textures.push_back(handle);
        renderDevice->SetTexture(0, handle);
        renderDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        renderDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        renderDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
        renderDevice->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    }

    // HUD y (upwards from the bottom) to a back-buffer row.
    static int Row(int hudY) { return kHeight - hudY; }

    std::vector<std::uint32_t> textures;
};

} // namespace

TEST_F(DrawTest, HudRectangleCoversTheScreenWithTheTextureTopAtTheTop)
{
    BindTexture([](int, int y) { return y < 2 ? 0xff0000u : 0x0000ffu; });
    DrawPrimRect(Vector3(0, 0, 0), kWidth, kHeight, 0xffffffffu);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 0, 0), 0xff0000u);
    EXPECT_EQ(Pixel(img, kWidth - 1, 0), 0xff0000u);
    EXPECT_EQ(Pixel(img, 0, kHeight - 1), 0x0000ffu);
    EXPECT_EQ(Pixel(img, kWidth - 1, kHeight - 1), 0x0000ffu);
    EXPECT_EQ(std::count(img.begin(), img.end(), kBackground), 0) << "every pixel is covered";
}

TEST_F(DrawTest, PrimitivesLandOnExactPixels)
{
    DrawPrimRectFilled(10, 20, 30, 5, 0xffff0000u, nullptr, 0.0f);     // x 10..30, HUD y 4..20
    DrawPrimLine(Vector3(40, 50, 0), Vector3(70, 50, 0), 0xff00ff00u); // one row
    DrawPrimTriangle(Vector3(100, 20, 0), Vector3(100, 0, 0), Vector3(120, 0, 0), 0xff0000ffu);
    DrawPrimMarker(Vector3(140, 60, 0), 0xffffff00u, 5.0f);
    DrawPrimBox(Vector3(100, 80, 0), Vector3(130, 110, 0), 0xff00ffffu);
    DrawScreenQuad(50, 70, 60, 80, 0.0f); // screen pixels, y down
    DrawPrimRectOutline(20, 60, 40, 80, 0xffff00ffu);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());

    const struct {
        int x, y;
        std::uint32_t colour;
    } probes[] = {
        // the filled rectangle and the pixels just outside it
        {10, Row(20), 0xff0000u},
        {30, Row(20), 0xff0000u},
        {10, Row(5), 0xff0000u},
        {30, Row(5), 0xff0000u},
        {9, Row(12), kBackground},
        {31, Row(12), kBackground},
        {20, Row(21), kBackground},
        {20, Row(4), kBackground},
        // the line: lit on its row only
        {45, Row(50), 0x00ff00u},
        {65, Row(50), 0x00ff00u},
        {45, Row(51), kBackground},
        {45, Row(49), kBackground},
        // the triangle: its corner in, beyond its hypotenuse out
        {101, Row(1), 0x0000ffu},
        {118, Row(18), kBackground},
        // the marker: its arms, not the diagonal
        {140, Row(60), 0xffff00u},
        {143, Row(60), 0xffff00u},
        {140, Row(57), 0xffff00u},
        {143, Row(57), kBackground},
        // the wire box: edges lit, inside empty
        {115, Row(80), 0x00ffffu},
        {100, Row(95), 0x00ffffu},
        {115, Row(95), kBackground},
        // the outline: its sides lit, its inside empty
        {30, Row(60), 0xff00ffu},
        {30, Row(80), 0xff00ffu},
        {20, Row(70), 0xff00ffu},
        {40, Row(70), 0xff00ffu},
        {30, Row(70), kBackground},
        // the screen quad: pixels 50..59 by 70..79
        {50, 70, 0xffffffu},
        {59, 79, 0xffffffu},
        {60, 75, kBackground},
        {55, 80, kBackground},
        {49, 75, kBackground},
    };
    for (const auto& p : probes) EXPECT_EQ(Pixel(img, p.x, p.y), p.colour) << "pixel " << p.x << ", " << p.y;
}

TEST_F(DrawTest, ScreenQuadClippedAtTheLeftKeepsItsTextureMapping)
{
    // Left half of the texture black, right half white.
    BindTexture([](int x, int) { return x < 2 ? 0x000000u : 0xffffffu; });
    DrawScreenQuad(-100, 0, 100, 50, 0.0f);             // u runs from 0.5025 at x 0: only the white half shows
    DrawScreenQuad(-50, 60, 0, 100, 0.0f);              // wholly off the screen: nothing
    DrawScreenQuad(-100, 110, kWidth + 100, 120, 0.0f); // past both sides
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 0, 10), 0xffffffu);
    EXPECT_EQ(Pixel(img, 99, 10), 0xffffffu);
    EXPECT_EQ(Pixel(img, 100, 10), kBackground);
    EXPECT_EQ(Pixel(img, 0, 80), kBackground);
    // The far edge is measured from the rectangle's own left edge: black on the left, white on the right.
    EXPECT_EQ(Pixel(img, 0, 115), 0x000000u);
    EXPECT_EQ(Pixel(img, kWidth - 1, 115), 0xffffffu);
}

TEST_F(DrawTest, HudIgnoresDepthAndEndHudRestoresTheDepthTest)
{
    // In the HUD the later rectangle always wins, whatever its depth.
    DrawPrimRect(Vector3(0, 0, 0), 40, 40, 0xffff0000u);
    DrawPrimRect(Vector3(0, 0, -0.5f), 40, 40, 0xff0000ffu);
    EndHUD();
    // Same projection again, but with the 3D depth states EndHUD left: the farther one is hidden.
    const float eye[3] = {0.0f, 0.0f, 1.0f};
    renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f, eye);
    const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, dir[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    renderDevice->SetCamera(pos, dir, up);
    renderDevice->SetWorld(Matrix43());
    DrawPrimRect(Vector3(80, 0, 0), 40, 40, 0xffff0000u);
    DrawPrimRect(Vector3(80, 0, -0.5f), 40, 40, 0xff0000ffu);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 20, Row(20)), 0x0000ffu);
    EXPECT_EQ(Pixel(img, 100, Row(20)), 0xff0000u);
}

TEST_F(DrawTest, CrossIsDrawnAlongItsBeamAndRestoresTheCameraWorld)
{
    ApplyRenderStateText("cm0");
    DrawPrimCross(Vector3(80, 20, 0), Vector3(80, 100, 0), Vector3(0, 0, 1), 0xffffffffu, 4.0f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(renderDevice->world.R.m[i][i], 1.0f);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(60)), 0xffffffu);
    EXPECT_EQ(Pixel(img, 78, Row(30)), 0xffffffu);
    EXPECT_EQ(Pixel(img, 86, Row(60)), kBackground);
    EXPECT_EQ(Pixel(img, 80, Row(110)), kBackground);
}

TEST_F(DrawTest, BillboardStandsOnItsPositionAndRestoresTheCameraWorld)
{
    // HUD camera: looking along +z, so the billboard lies in the screen plane, rising from its base.
    DrawPrimBillboard(Vector3(80, 40, 0), 20, 30, 0.0f, 0xffffffffu);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 71, Row(41)), 0xffffffu);
    EXPECT_EQ(Pixel(img, 88, Row(69)), 0xffffffu);
    EXPECT_EQ(Pixel(img, 80, Row(38)), kBackground);
    EXPECT_EQ(Pixel(img, 92, Row(50)), kBackground);
}

TEST_F(DrawTest, CameraWorldIsPutBackAfterTransformedDraws)
{
    ports::SetGraphicsPort(&testView);
    testView.world.SetIdentity();
    testView.world.t = Vector3(5, 6, 7);
    DrawPrimCross(Vector3(0, 0, 0), Vector3(0, 10, 0), Vector3(0, 0, 1), 0xffffffffu, 1.0f);
    EXPECT_EQ(renderDevice->world.t, testView.world.t);
    renderDevice->SetWorld(Matrix43());
    DrawPrimBillboard(Vector3(1, 2, 3), 4, 4, 0.5f, 0xffffffffu);
    EXPECT_EQ(renderDevice->world.t, testView.world.t);

    // BeginHUD resets the camera world to the identity; EndHUD hands back to the Background.
    testView.restoreCalls = 0;
    BeginHUD();
    EXPECT_EQ(testView.world.t, Vector3(0, 0, 0));
    EndHUD();
    EXPECT_EQ(testView.restoreCalls, 1);
    Finish();
}

TEST(DrawStates, HudSwitchSendsTheDepthAndTextureStates)
{
    RecordingDevice device;
    renderDevice = &device;
    BeginHUD(320, 200);
    const std::vector<std::string> begin = device.calls;
    device.calls.clear();
    EndHUD();
    const std::vector<std::string> end = device.calls;
    renderDevice = nullptr;

    auto has = [](const std::vector<std::string>& v, const char* s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    EXPECT_TRUE(has(begin, "rs 14 0"));
    EXPECT_TRUE(has(begin, "rs 23 8"));
    EXPECT_TRUE(has(begin, "tex 0 0"));
    EXPECT_TRUE(has(begin, "world"));
    EXPECT_TRUE(has(end, "rs 14 1"));
    EXPECT_TRUE(has(end, "rs 23 4"));
}

TEST(DrawNoDevice, DrawingWithoutDeviceDoesNothing)
{
    ASSERT_EQ(renderDevice, nullptr);
    DrawPrimLine(Vector3(), Vector3(1, 1, 1), 0xffffffffu);
    DrawPrimRect(Vector3(), 1, 1, 0xffffffffu);
    DrawScreenQuad(0, 0, 10, 10, 0);
    DrawPrimCross(Vector3(), Vector3(0, 1, 0), Vector3(0, 0, 1), 0, 1);
    BeginHUD();
    EndHUD();
    SUCCEED();
}

TEST(GammaRampTable, RampsFollowOffsetBrightnessAndChannels)
{
    GammaRamp ramp{};
    ComputeGammaRamp(&ramp, 0, 0, 0, 0, 0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp.channel[c][i], i * 257) << c << " " << i;

    const struct {
        float offset, brightness, r;
        std::uint16_t first, last;
        std::uint16_t middle; // entry 128 of red
    } cases[] = {
        {0, 0.5f, 0, 32767, 65535, 49215},
        {0, -0.5f, 0, 0, 32767, 16448},
        {0, 2.0f, 0, 65535, 65535, 65535}, // brightness clamps to 1
        {0, -2.0f, 0, 0, 0, 0},            // and to -1
        {0.5f, 0, 0, 0, 65535, 46431},     // exponent 0.5: brighter mid-tones
        {0, 0, -0.5f, 0, 65535, 16512},    // exponent 2: darker
        {0, 0, 5.0f, 0, 65535, 63315},     // clamps to 0.95: exponent 0.05
    };
    for (const auto& c : cases) {
        ComputeGammaRamp(&ramp, c.offset, c.brightness, c.r, 0, 0);
        EXPECT_EQ(ramp.channel[0][0], c.first);
        EXPECT_EQ(ramp.channel[0][255], c.last);
        EXPECT_NEAR(ramp.channel[0][128], c.middle, 2);
        EXPECT_TRUE(std::is_sorted(std::begin(ramp.channel[0]), std::end(ramp.channel[0])));
    }
}
