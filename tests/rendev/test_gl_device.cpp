// The real device library, loaded as the game loads it, drawing headless into its back buffer:
// colours and depths are read back and compared with small expectations computed here.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "rendev/RDeviceGL.h"

namespace {

// Both sizes are even, so the probe at half of each is a whole pixel, column 32 of row 24.
// Pictures are indexed as y * kW + x throughout: pixel (7, 3) is word 3 * 64 + 7 = 199.
constexpr std::uint32_t kW = 64, kH = 48;

CreateRDeviceFn LoadFactory()
{
    // The handle is static, so the library is loaded once per process and stays loaded for every
    // device the tests make. A failed load is remembered too: later calls return null without
    // trying again. RTLD_NOW makes an unresolved symbol fail here instead of at some later call.
    static void* lib = dlopen(RENDEV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    return reinterpret_cast<CreateRDeviceFn>(dlsym(lib, kCreateRDeviceSymbol));
}

// Vertex layouts used below.
struct TLVertex { // XYZRHW | DIFFUSE | TEX1
    // The device receives these vertices as plain bytes described only by kTLFvf, so the field
    // order must follow the order Direct3D gives the format flags. Seven 32-bit words make 28
    // bytes without padding.
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
constexpr std::uint32_t kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct LitVertex { // XYZ | NORMAL | TEX1
    // Eight floats, 32 bytes, in the order position, normal, texture coordinates that kLitFvf
    // promises.
    float x, y, z, nx, ny, nz, u, v;
};
constexpr std::uint32_t kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

std::uint32_t FloatBits(float f)
{
    // Render states are 32-bit words, and those that mean a float expect its bit pattern, not its
    // value converted to an integer: 1.0f goes in as 0x3f800000. memcpy copies the bits without
    // breaking the aliasing rules.
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Gives each test a device of its own, open in a window the device makes itself, with a 64 x 48
// back buffer, a z-buffer and stencil. Since the device is made anew for each test, render states
// set by one test do not reach the next. The helpers below set states or draw on this device; most
// tests go clear, states, BeginScene, draw, EndScene, ReadBack.
class GlDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateRDeviceFn create = LoadFactory();
        ASSERT_NE(create, nullptr) << dlerror();
        ASSERT_EQ(create(&dev), RDR_OK);
        ASSERT_TRUE(dev->Init());
        // Takes the first record of kind 1 that can open windowed; the loop ends as soon as one is
        // found, and the assertion below stops the setup if none is.
        for (RDeviceAdapter* a = dev->adapters; a && !adapter; a = a->next) {
            if (a->kind == 1 && a->windowedUsable) adapter = a;
        }
        ASSERT_NE(adapter, nullptr);
        // A null window asks the device to make one, and mode index -1 means windowed rather than
        // one of the listed full-screen modes. The size is set by the Resize that follows.
        ASSERT_EQ(dev->OpenMode(nullptr, adapter, -1, RDEVICE_OPEN_STENCIL), RDR_OK);
        ASSERT_EQ(dev->Resize(kW, kH), RDR_OK);
        ASSERT_EQ(dev->width, kW);
        ASSERT_EQ(dev->height, kH);
    }
    void TearDown() override
    {
        // dev is still null if the factory failed. Otherwise the count must drop to 0 here, which
        // also shows that the test left no extra reference behind.
        if (dev) {
            EXPECT_EQ(dev->Release(), 0);
        }
    }

    // The back buffer as 0x00RRGGBB words, row by row.
    std::vector<std::uint32_t> ReadBack()
    {
        // An empty result means that the lock was refused. Tests that walk the whole picture
        // assert the size first, so that a refused lock is reported instead of being indexed.
        std::vector<std::uint32_t> out;
        ImageDesc img{};
        if (!dev->LockBack(&img, false)) return out;
        out.resize(static_cast<std::size_t>(img.width) * img.height);
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                // Rows start pitch bytes apart, which may be more than width * 4, while the result
                // is packed. The pixels are bytes, so each word is copied out with memcpy rather
                // than read through a cast pointer.
                std::uint32_t v;
                std::memcpy(&v, img.levels[0].pixels + y * img.levels[0].pitch + x * 4, 4);
                // Drops the top byte, so alpha takes no part in the comparisons: a target cleared
                // to 0xff336699 is compared as 0x336699.
                out[y * img.width + x] = v & 0xffffff;
            }
        dev->UnlockBack();
        return out;
    }

    void Quad(float x0, float y0, float x1, float y1, float z, std::uint32_t colour)
    {
        // Strip order: top-left, top-right, bottom-left, bottom-right. The first triangle runs
        // clockwise on screen, which is the winding D3DCULL_CCW keeps. An rhw of 1 means no
        // perspective, and the texture is stretched once over the quad.
        const TLVertex v[4] = {{x0, y0, z, 1, colour, 0, 0},
                               {x1, y0, z, 1, colour, 1, 0},
                               {x0, y1, z, 1, colour, 0, 1},
                               {x1, y1, z, 1, colour, 1, 1}};
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, v, 4);
    }

    // Source alpha over the target, the texture modulated by the vertex colour (alpha too).
    void BlendedModulateStates()
    {
        // Each pixel becomes source * alpha + target * (1 - alpha), so the order of overlapping
        // draws shows in the result. The alpha arguments are left as they stand, and blending
        // stays on until the caller turns it off.
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }

    // Draw untextured, unlit, with the vertex colour only.
    void FlatColourStates()
    {
        // Unbinding the texture and selecting the diffuse argument passes the vertex colour
        // through unchanged, so a test can expect exact pixel values. Lighting has to be off, or
        // the colour would be computed from lights and material instead. Depth test, culling and
        // filters are not touched; tests that depend on them set them themselves. Tests of
        // textures call this first and then switch the colour operation to the texture.
        dev->SetTexture(0, 0);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    }

    // Owned by the fixture: made in SetUp and released in TearDown.
    RDevice* dev = nullptr;
    // A node of the list in dev->adapters, so it belongs to the device and is not freed here. Init
    // rebuilds that list, so the pointer should not be used after another Init.
    RDeviceAdapter* adapter = nullptr;
};

// One level of w x h A8R8G8B8 texels, rows packed.
ImageDesc ArgbImage(std::uint32_t* texels, std::uint32_t w, std::uint32_t h)
{
    // The descriptor points at the caller's texels and copies nothing, so the array must live
    // until the call that reads it is done. A row of four texels gives a pitch of 16 bytes.
    ImageDesc img{};
    img.format = pixel_formats::A8R8G8B8();
    img.width = w;
    img.height = h;
    img.levelCount = 1;
    img.levels[0].pixels = reinterpret_cast<std::uint8_t*>(texels);
    img.levels[0].pitch = static_cast<std::int32_t>(w * 4);
    return img;
}

bool Near(std::uint32_t a, std::uint32_t b, int tol)
{
    // Compares blue, green and red, at shifts 0, 8 and 16, each on its own; the top byte is
    // ignored. The channels are held as int so that their difference can be negative. With a
    // tolerance of 1, 0x102030 is near 0x112030 but not near 0x122030.
    for (int s = 0; s <= 16; s += 8) {
        const int ca = (a >> s) & 0xff, cb = (b >> s) & 0xff;
        if (std::abs(ca - cb) > tol) return false;
    }
    return true;
}

} // namespace

TEST_F(GlDevice, OpenModeStateAndDefaults)
{
    EXPECT_NE(dev->window, nullptr);
    // A negative index is how the device says that it runs in a window.
    EXPECT_LT(dev->modeIndex, 0);
    EXPECT_EQ(dev->depthBits, 24u);
    EXPECT_EQ(dev->stencilBits, 8u);
    EXPECT_EQ(dev->displayFormat.bitsPerPixel, 32u);
    // Red in bits 16 to 23 is the layout ReadBack and the expected colours below rely on.
    EXPECT_EQ(dev->displayFormat.red.mask, 0xff0000u);
    EXPECT_GE(dev->maxActiveLights, 8u);
    EXPECT_GE(dev->textureFormatCount, 6u);
    EXPECT_EQ(dev->viewport.width, kW);
    // Mode 1 is the parallel view that is in force before any SetProjection; many tests below draw
    // in it without setting a projection.
    EXPECT_EQ(dev->projectionMode, 1);
    void* native = nullptr;
    EXPECT_TRUE(dev->GetInterface(IID_IDirect3DDevice7, &native));
    EXPECT_NE(native, nullptr);
    EXPECT_EQ(dev->GetBackDC(), nullptr);
}

TEST_F(GlDevice, OpenModeRejectsForeignAdapterAndBadIndex)
{
    // A record of the right type that is not in this device's list, as a record of another device
    // would be.
    RDeviceAdapter fake{};
    EXPECT_EQ(dev->OpenMode(nullptr, &fake, -1, 0), RDR_BAD_ARGUMENT);
    // SetUp had opened a mode, and after the refusal there is none: a failed OpenMode gives up the
    // mode that was open before instead of keeping it.
    EXPECT_EQ(dev->adapter, nullptr);
    // Valid indices run from 0 to modeCount - 1, so modeCount is the first one past the end.
    EXPECT_EQ(dev->OpenMode(nullptr, adapter, adapter->modeCount, 0), RDR_BAD_ARGUMENT);
    EXPECT_EQ(dev->adapter, nullptr);
    // A record without a mode of the desktop's depth cannot open windowed.
    adapter->windowedUsable = 0;
    // The record is a genuine one this time, so the answer is RDR_FAILED and not RDR_BAD_ARGUMENT,
    // and no window may be left over from the attempt.
    EXPECT_EQ(dev->OpenMode(nullptr, adapter, -1, 0), RDR_FAILED);
    EXPECT_EQ(dev->adapter, nullptr);
    EXPECT_EQ(dev->window, nullptr);
    // The record belongs to the device's own list, so the flag is put back.
    adapter->windowedUsable = 1;
    // Init twice rebuilds the list.
    ASSERT_TRUE(dev->Init());
    EXPECT_NE(dev->adapters, nullptr);
}

TEST_F(GlDevice, ClearLockAndBusyRules)
{
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff336699u, 1.0f, 0);
    auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    // The first and the last pixel are checked, so a clear that stops short of the end shows.
    EXPECT_EQ(px[0], 0x336699u);
    EXPECT_EQ(px[kW * kH - 1], 0x336699u);

    ImageDesc a{}, b{};
    ASSERT_TRUE(dev->LockBack(&a, true));
    // A surface has one lock at a time; while it is held, presenting and changing the size are
    // refused as well, since both would pull the memory away from under the caller.
    EXPECT_FALSE(dev->LockBack(&b, true));
    EXPECT_FALSE(dev->Present(true));
    EXPECT_EQ(dev->Resize(32, 32), RDR_BUSY);
    dev->UnlockBack();
    // After the unlock the same lock succeeds again, so the refusal above has left no state
    // behind.
    EXPECT_TRUE(dev->LockBack(&b, true));
    dev->UnlockBack();

    ASSERT_TRUE(dev->BeginScene());
    // Scenes do not nest, and an open scene holds off Present and Resize just as a lock does.
    EXPECT_FALSE(dev->BeginScene());
    EXPECT_FALSE(dev->Present(true));
    EXPECT_EQ(dev->Resize(32, 32), RDR_BUSY);
    EXPECT_EQ(dev->Resize(kW, kH), RDR_OK); // unchanged size: nothing to do
    dev->EndScene();
    EXPECT_TRUE(dev->Present(true));

    // What was presented can be read from the front buffer.
    ImageDesc front{};
    // The front buffer holds the last picture presented, so it must show the colour of the clear
    // above.
    ASSERT_TRUE(dev->LockFront(&front, false));
    std::uint32_t v;
    std::memcpy(&v, front.levels[0].pixels, 4);
    EXPECT_EQ(v & 0xffffff, 0x336699u);
    dev->UnlockFront();
}

TEST_F(GlDevice, ClearFillsTheViewportOnly)
{
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    dev->SetViewport(RViewport{8, 4, 16, 12, 0.0f, 1.0f});
    EXPECT_EQ(dev->viewport.x, 8u);
    // The offset is the centre of the viewport on the target: 8 + 16 / 2 = 16 across and 4 + 12 /
    // 2 = 10 down.
    EXPECT_FLOAT_EQ(dev->screenOffsetX, 16.0f);
    EXPECT_FLOAT_EQ(dev->screenOffsetY, 10.0f);
    // A viewport reaching past the render target is refused and changes nothing.
    dev->SetViewport(RViewport{60, 0, 16, 12, 0.0f, 1.0f});
    // The refused viewport would end at column 60 + 16 = 76 of a 64 pixel wide target. The old one
    // stays in force, offsets included, and the clear below still uses it.
    EXPECT_EQ(dev->viewport.x, 8u);
    EXPECT_FLOAT_EQ(dev->screenOffsetX, 16.0f);

    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffff0000u, 1.0f, 0);
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            // The viewport covers columns 8 to 23 and rows 4 to 15; the upper bounds 8 + 16 and 4
            // + 12 are excluded. Everything else must keep the black of the first clear, which was
            // made while the viewport still spanned the target.
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 16;
            ASSERT_EQ(px[y * kW + x], inside ? 0xff0000u : 0u) << x << "," << y;
        }
}

TEST_F(GlDevice, WritesToTheLockedBackBufferArrive)
{
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ImageDesc img{};
    ASSERT_TRUE(dev->LockBack(&img, true));
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            // Each pixel says where it belongs: red from the column, green from the row. The
            // largest values, 63 * 4 = 252 and 47 * 5 = 235, fit in a byte, so no channel spills
            // into the next. Pixel (7, 3) becomes 0x1c0f40. A wrong pitch or a flipped picture
            // would therefore show.
            const std::uint32_t v = (x * 4) << 16 | (y * 5) << 8 | 0x40;
            std::memcpy(img.levels[0].pixels + y * img.levels[0].pitch + x * 4, &v, 4);
        }
    dev->UnlockBack();
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    EXPECT_EQ(px[0], 0x000040u);
    EXPECT_EQ(px[3 * kW + 7], ((7u * 4) << 16 | (3u * 5) << 8 | 0x40));
}

// Direct3D 7 puts pixel centres on whole coordinates, and a centre on a left or top edge belongs
// to the shape while one on a right or bottom edge does not. GL has its centres at halves, so the
// device must make up the half pixel; an error there would shift the quads or change their size.
TEST_F(GlDevice, PretransformedQuadsLandOnExactPixels)
{
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    ASSERT_TRUE(dev->BeginScene());
    // Edges on integers: pixel centres 2..5 and 3..6 are covered.
    Quad(2, 3, 6, 7, 0.5f, 0xffff0000u);
    // A one-pixel quad around the centre of pixel (20, 10).
    Quad(19.5f, 9.5f, 20.5f, 10.5f, 0.5f, 0xff00ff00u);
    dev->EndScene();
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    // The area checked is larger than both quads, so a pixel too many is noticed as well as one
    // too few.
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 24; ++x) {
            std::uint32_t expected = 0;
            if (x >= 2 && x <= 5 && y >= 3 && y <= 6) expected = 0xff0000;
            if (x == 20 && y == 10) expected = 0x00ff00;
            EXPECT_EQ(px[y * kW + x], expected) << "pixel " << x << "," << y;
        }
}

TEST_F(GlDevice, ZBufferLockRoundTripIsExact)
{
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000u, 1.0f, 0);
    ImageDesc z{};
    ASSERT_TRUE(dev->LockZ(&z, true));
    EXPECT_EQ(z.format.kind, static_cast<std::uint32_t>(kPixelDepth));
    EXPECT_EQ(z.format.bitsPerPixel, 32u);
    // Depth fills the upper 24 bits of a word and stencil the low 8; the format describes them in
    // its red and green masks. A clear to depth 1.0 and stencil 0 therefore reads 0xffffff00.
    EXPECT_EQ(z.format.red.mask, 0xffffff00u);
    EXPECT_EQ(z.format.green.mask, 0xffu);
    std::uint32_t cleared;
    std::memcpy(&cleared, z.levels[0].pixels, 4);
    EXPECT_EQ(cleared, 0xffffff00u);
    // A pattern with every depth bit pattern in use, and the stencil byte.
    std::vector<std::uint32_t> pattern(kW * kH);
    // The multiplication scatters neighbouring indices over the whole depth range, and the low
    // byte is then replaced by a stencil value: index 1 gives 0x9e377901. Two words in the wrong
    // place or a lost low bit cannot go unnoticed.
    for (std::uint32_t i = 0; i < kW * kH; ++i) pattern[i] = ((i * 2654435761u) & 0xffffff00u) | (i & 0xff);
    for (std::uint32_t y = 0; y < kH; ++y)
        std::memcpy(z.levels[0].pixels + y * z.levels[0].pitch, &pattern[y * kW], kW * 4);
    dev->UnlockZ();
    // A draw (of a point off the target) makes the device read the z-buffer back from GL.
    const TLVertex off = {-10, -10, 0.5f, 1, 0, 0, 0};
    // With the depth test on, the draw involves the z-buffer, yet the point lies outside the
    // target and changes no word in it.
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    dev->DrawPrimitive(D3DPT_POINTLIST, kTLFvf, &off, 1);
    ImageDesc back{};
    ASSERT_TRUE(dev->LockZ(&back, false));
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            std::uint32_t v;
            std::memcpy(&v, back.levels[0].pixels + y * back.levels[0].pitch + x * 4, 4);
            // The comparison is exact, so all 24 depth bits and the stencil byte have to survive
            // the way to GL and back without rounding.
            ASSERT_EQ(v, pattern[y * kW + x]) << x << "," << y;
        }
    dev->UnlockZ();
}

TEST_F(GlDevice, DepthWrittenFromMemoryTakesPartInTheDepthTest)
{
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    // Depth 0.5 in the left half, 1.0 in the right half.
    ImageDesc z{};
    ASSERT_TRUE(dev->LockZ(&z, true));
    // The largest 24-bit depth, 16777215, stands for 1.0. Half of it is 8388607.5, rounded to
    // 0x800000, and the shift past the stencil byte makes it 0x80000000.
    const std::uint32_t half = static_cast<std::uint32_t>(std::lround(0.5 * 16777215.0)) << 8;
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            const std::uint32_t v = x < kW / 2 ? half : 0xffffff00u;
            std::memcpy(z.levels[0].pixels + y * z.levels[0].pitch + x * 4, &v, 4);
        }
    dev->UnlockZ();
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    ASSERT_TRUE(dev->BeginScene());
    // The quad lies at depth 0.6: behind the 0.5 written into the left half, where the test
    // rejects it, and in front of the 1.0 in the right half, where it is drawn. The two probes
    // below are columns 5 and 59 of row 10.
    Quad(0, 0, kW, kH, 0.6f, 0xffffffffu);
    dev->EndScene();
    const auto px = ReadBack();
    EXPECT_EQ(px[10 * kW + 5], 0u);
    EXPECT_EQ(px[10 * kW + kW - 5], 0xffffffu);

    // A point drawn at a depth is read back with the depth the device computes for it.
    ASSERT_TRUE(dev->BeginScene());
    // With D3DCMP_ALWAYS the point writes its depth whatever the buffer holds at that place.
    dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    const TLVertex p = {3, 0, 0.25f, 1, 0xff0000ffu, 0, 0};
    dev->DrawPrimitive(D3DPT_POINTLIST, kTLFvf, &p, 1);
    dev->EndScene();
    ASSERT_TRUE(dev->LockZ(&z, false));
    std::uint32_t v;
    // The point was drawn at column 3 of row 0, so its word lies three words into the first row.
    std::memcpy(&v, z.levels[0].pixels + 3 * 4, 4);
    // The shift removes the stencil byte. The tolerance of 1e-6 is about 17 steps of a 24-bit
    // depth, room for float arithmetic but not for a wrong depth mapping.
    EXPECT_NEAR(static_cast<double>(v >> 8) / 16777215.0, 0.25, 1e-6);
    dev->UnlockZ();
}

TEST_F(GlDevice, LitFoggedTexturedTriangle)
{
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    // A 2 x 2 grey texture.
    std::uint32_t texels[4] = {0xff808080u, 0xff808080u, 0xff808080u, 0xff808080u};
    // The four texels are equal, so neither the filter nor the texture coordinates can affect the
    // result; only the modulation counts.
    const ImageDesc img = ArgbImage(texels, 2, 2);
    const std::uint32_t tex = dev->CreateTexture(0, img, -1, 0x204);
    ASSERT_NE(tex, 0u);
    ASSERT_TRUE(dev->SetTexture(0, tex));
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);

    // Lighting: one directional light at N.L = 0.8, material diffuse (1, 0.5, 0.25).
    D3DMATERIAL7 mat{};
    // Ambient, emissive and specular stay zero, so the directional light is the one source of
    // colour.
    mat.dcvDiffuse = D3DCOLORVALUE{1.0f, 0.5f, 0.25f, 1.0f};
    dev->SetMaterial(mat);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
    // The vector says where the light travels; the lighting sum uses its reverse. With the normal
    // (0, 0, 1) this gives -(-0.8) = 0.8.
    light.dvDirection = D3DVECTOR{0.6f, 0.0f, -0.8f};
    ASSERT_EQ(dev->SetLight(0, light), RDR_OK);
    dev->LightEnable(0, true);
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    dev->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
    dev->SetRenderState(D3DRENDERSTATE_NORMALIZENORMALS, 1);

    // Linear fog from 0 to 1 in camera depth, towards blue.
    dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    dev->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xff0000ffu);
    // The fog factor is (end - depth) / (end - start). For the triangle at depth 0.5 it is (1 -
    // 0.5) / 1 = 0.5, half lit colour and half fog colour.
    dev->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRENDERSTATE_FOGSTART, FloatBits(0.0f));
    dev->SetRenderState(D3DRENDERSTATE_FOGEND, FloatBits(1.0f));

    // The default parallel view: x, y -1..1 across the target, z 0 (near) to -1 (far).
    const LitVertex tri[3] = {
        {-1, 1, -0.5f, 0, 0, 1, 0, 0}, {3, 1, -0.5f, 0, 0, 1, 1, 0}, {-1, -3, -0.5f, 0, 0, 1, 0, 1}};
    // The triangle reaches to x = 3 and y = -3 so that it covers the whole target by itself, with
    // no inner edge through the pixel probed. Culling is off, so its winding does not matter.
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    ASSERT_TRUE(dev->BeginScene());
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, kLitFvf, tri, 3);
    dev->EndScene();
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    // Lit: 0.8 x (255, 127.5, 63.75) x texture 128/255; fog factor 0.5 towards blue.
    const double lit[3] = {0.8 * 255 * 128 / 255, 0.8 * 127.5 * 128 / 255, 0.8 * 63.75 * 128 / 255};
    // The lit colour is (102.4, 51.2, 25.6). Halved, with half of the blue fog added, it is (51.2,
    // 25.6, 140.3), which rounds to 0x331a8c.
    const double fogged[3] = {0.5 * lit[0], 0.5 * lit[1], 0.5 * lit[2] + 0.5 * 255};
    const std::uint32_t expected = static_cast<std::uint32_t>(std::lround(fogged[0])) << 16 |
                                   static_cast<std::uint32_t>(std::lround(fogged[1])) << 8 |
                                   static_cast<std::uint32_t>(std::lround(fogged[2]));
    const std::uint32_t centre = px[(kH / 2) * kW + kW / 2];
    // Lighting, texture and fog may each round on the way, hence a tolerance of 3 in each channel.
    EXPECT_TRUE(Near(centre, expected, 3)) << std::hex << centre << " expected " << expected;

    // The depth of the triangle is 0.5.
    ImageDesc z{};
    ASSERT_TRUE(dev->LockZ(&z, false));
    std::uint32_t d;
    // Finds the word of the centre pixel: whole rows by the pitch, then four bytes per column.
    std::memcpy(&d, z.levels[0].pixels + (kH / 2) * z.levels[0].pitch + (kW / 2) * 4, 4);
    EXPECT_NEAR(static_cast<double>(d >> 8) / 16777215.0, 0.5, 1e-5);
    dev->UnlockZ();
    dev->ReleaseTexture(tex);
}

TEST_F(GlDevice, CullingFollowsTheScreenWinding)
{
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    // Clockwise on screen (y down): top-left, top-right, bottom-left.
    const TLVertex cw[3] = {
        {0, 0, 0.5f, 1, 0xffff0000u, 0, 0}, {20, 0, 0.5f, 1, 0xffff0000u, 0, 0}, {0, 20, 0.5f, 1, 0xffff0000u, 0, 0}};
    ASSERT_TRUE(dev->BeginScene());
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW); // keeps clockwise triangles
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLFvf, cw, 3);
    dev->EndScene();
    // Pixel (2, 2) lies well inside the triangle, whose slanted edge runs from (20, 0) to (0, 20).
    EXPECT_EQ(ReadBack()[2 * kW + 2], 0xff0000u);
    // The second half draws the same vertices with the opposite culling. The clear in between
    // makes sure that a red pixel cannot be left over from the first half.
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(dev->BeginScene());
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLFvf, cw, 3);
    dev->EndScene();
    EXPECT_EQ(ReadBack()[2 * kW + 2], 0u);
}

TEST_F(GlDevice, EachTextureFormatRoundTripsAndDraws)
{
    FlatColourStates();
    // Shows the texture alone. Point filters and no mipmaps keep the sampler from mixing texels,
    // so what is drawn can be traced to the format.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);

    // Runs over whatever formats the device lists, so a format added to the list is tested without
    // a change here. Each is taken through creation, a lock that compares the stored bytes, and a
    // draw.
    for (std::uint32_t fi = 0; fi < dev->textureFormatCount; ++fi) {
        const PixelFormat f = dev->textureFormats[fi];
        SCOPED_TRACE(testing::Message() << "format " << fi << " kind " << f.kind << " bpp " << f.bitsPerPixel);
        // A 4 x 4 image: uniform colour (one DXT block, or direct pixels).
        std::vector<std::uint8_t> pixels(64, 0);
        std::uint32_t expected = 0;
        ImageDesc img{};
        img.format = f;
        img.width = img.height = 4;
        img.levelCount = 1;
        img.levels[0].pixels = pixels.data();
        if (IsCompressedKind(f.kind)) {
            // Colour block: both end points pure red (0xf800), all indices 0.
            const std::uint8_t colour[8] = {0x00, 0xf8, 0x00, 0xf8, 0, 0, 0, 0};
            if (f.kind == kPixelDXT1) {
                std::memcpy(pixels.data(), colour, 8);
                // For a block format the pitch is that of a row of 4 x 4 blocks. The image is one
                // block, so the pitch is the block's size: 8 bytes for DXT1, and 16 for the
                // others, whose 8 bytes of alpha come before the colour.
                img.levels[0].pitch = 8;
            } else {
                std::memset(pixels.data(), 0xff, 8); // opaque alpha (DXT3 nibbles, DXT5 a0 = a1 = 255)
                std::memcpy(pixels.data() + 8, colour, 8);
                img.levels[0].pitch = 16;
            }
            expected = 0xff0000;
        } else {
            const std::uint32_t bytes = (f.bitsPerPixel + 7) / 8;
            img.levels[0].pitch = static_cast<std::int32_t>(4 * bytes);
            // Red at 50% in the format's own channel width, green full, blue 0, alpha full.
            auto put = [&](std::uint32_t mask, std::uint32_t bits, std::uint32_t shift, double level) {
                // Scales a level to the channel's own range and rounds it. For five bits, 0.5 * 31
                // + 0.5 = 16; for eight bits, 0.5 * 255 + 0.5 = 128.
                return (static_cast<std::uint32_t>(level * ((1u << bits) - 1) + 0.5) << shift) & mask;
            };
            std::uint32_t value = put(f.red.mask, f.red.bits, f.red.shift, 0.5) |
                                  put(f.green.mask, f.green.bits, f.green.shift, 1.0) | f.alpha.mask;
            for (int i = 0; i < 16; ++i) std::memcpy(pixels.data() + i * bytes, &value, bytes);
            // The expected red is derived from the value actually stored, not from 50%: a five-bit
            // 16 stands for 16 * 255 / 31 = 131, while an eight-bit 128 stays 128. Expecting 128
            // for both would blame the device for the narrow format.
            const std::uint32_t red = ((value & f.red.mask) >> f.red.shift) * 255 / ((1u << f.red.bits) - 1);
            expected = red << 16 | 0xff00;
        }
        // Passing the index of the format the image already has means that no conversion is
        // needed, so the bytes can be compared below.
        const std::uint32_t tex = dev->CreateTexture(0, img, static_cast<std::int32_t>(fi), 0);
        ASSERT_NE(tex, 0u);

        ImageDesc locked{};
        ASSERT_TRUE(dev->LockTexture(tex, &locked, false));
        EXPECT_EQ(locked.format, f);
        EXPECT_EQ(locked.width, 4u);
        // A compressed image of this size has a single row of blocks, any other has four rows of
        // pixels.
        const std::size_t compare = IsCompressedKind(f.kind) ? static_cast<std::size_t>(img.levels[0].pitch)
                                                             : static_cast<std::size_t>(img.levels[0].pitch) * 4;
        // Unused bits (X of X1R5G5B5, X8R8G8B8) may read back as set.
        const std::uint32_t used = f.red.mask | f.green.mask | f.blue.mask | f.alpha.mask;
        for (std::size_t i = 0; i < compare; ++i) {
            std::uint8_t want = pixels[i], got = locked.levels[0].pixels[i];
            if (!IsCompressedKind(f.kind)) {
                const std::uint32_t bytes = (f.bitsPerPixel + 7) / 8;
                // Picks the part of the used-bits mask that falls on this byte of the pixel. For a
                // format that uses the low 15 of 16 bits, the first byte is kept whole and the
                // second is masked with 0x7f.
                const std::uint8_t keep = static_cast<std::uint8_t>(used >> (8 * (i % bytes)));
                want &= keep;
                got &= keep;
            }
            ASSERT_EQ(got, want) << "byte " << i;
        }
        // A texture, like a surface, has one lock at a time.
        EXPECT_FALSE(dev->LockTexture(tex, &locked, false));
        dev->UnlockTexture(tex);

        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->SetTexture(0, tex));
        ASSERT_TRUE(dev->BeginScene());
        // Stretches the 4 x 4 image over 8 x 8 pixels; the probe at (4, 4) is inside, and the
        // image has one colour throughout.
        Quad(0, 0, 8, 8, 0.5f, 0xffffffffu);
        dev->EndScene();
        const std::uint32_t got = ReadBack()[4 * kW + 4];
        // The tolerance leaves room for the ways a narrow channel can be widened to eight bits.
        EXPECT_TRUE(Near(got, expected, 9)) << std::hex << got << " expected " << expected;
        // Released in each pass, so the formats do not pile up textures.
        dev->ReleaseTexture(tex);
    }
}

TEST_F(GlDevice, TextureCreationRules)
{
    std::vector<std::uint32_t> pixels(300 * 100, 0xff00ff00u);
    ImageDesc img{};
    img.format = pixel_formats::A8R8G8B8();
    img.width = 300;
    img.height = 100;
    img.levelCount = 1;
    img.levels[0].pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
    img.levels[0].pitch = 1200;
    const std::uint32_t t = dev->CreateTexture(0, img, -1, 0x204);
    // Handles count from 1, because 0 is what a failed creation returns and what SetTexture takes
    // to unbind.
    ASSERT_EQ(t, 1u);
    ImageDesc locked{};
    ASSERT_TRUE(dev->LockTexture(t, &locked, false));
    // Sizes become powers of two, here the nearest in each direction: 300 goes down to 256 and 100
    // goes up to 128. The caller has to take the size from the lock, not from the image it passed
    // in.
    EXPECT_EQ(locked.width, 256u);
    EXPECT_EQ(locked.height, 128u);
    dev->UnlockTexture(t);

    // A texture without pixels is created and left unfilled.
    ImageDesc empty = img;
    // Only the pointer is cleared; the descriptor keeps its size and pitch.
    empty.levels[0].pixels = nullptr;
    const std::uint32_t t2 = dev->CreateTexture(0, empty, -1, 0x204);
    EXPECT_EQ(t2, 2u);
    // Bump maps cannot become textures; a bad format index neither.
    ImageDesc bump = img;
    bump.format.kind = kPixelBump;
    EXPECT_EQ(dev->CreateTexture(0, bump, -1, 0), 0u);
    // The count is the first index past the end of the format list.
    EXPECT_EQ(dev->CreateTexture(0, img, static_cast<std::int32_t>(dev->textureFormatCount), 0), 0u);
    // A DXT image whose data is shorter than its blocks is refused without leaving a texture.
    std::uint8_t shortData[4] = {};
    ImageDesc dxt{};
    dxt.format = MakeKindFormat(kPixelDXT1);
    // An 8 x 8 DXT1 image has 2 x 2 blocks of 8 bytes, so a row of blocks needs 16 bytes. The
    // pitch of 4 given below falls short of that.
    dxt.width = dxt.height = 8;
    dxt.levelCount = 1;
    dxt.levels[0].pixels = shortData;
    dxt.levels[0].pitch = 4;
    EXPECT_EQ(dev->CreateTexture(0, dxt, 0, 0), 0u);
    // Released handles are reused lowest first.
    dev->ReleaseTexture(t);
    // Handle 2 is still held, so getting 1 again shows that the freed slot is used before slot 3.
    EXPECT_EQ(dev->CreateTexture(0, img, -1, 0x204), 1u);
    dev->ReleaseTexture(99999); // ignored
}

TEST_F(GlDevice, TextureHandlesRunOutAt4096)
{
    std::uint32_t pixel = 0xffffffffu;
    const ImageDesc img = ArgbImage(&pixel, 1, 1);
    // Handles come in order with no gaps, so the loop counter is the expected handle. The same
    // single pixel is the source of every texture.
    for (int i = 1; i <= kRDeviceMaxTextures; ++i)
        ASSERT_EQ(dev->CreateTexture(0, img, -1, 0), static_cast<std::uint32_t>(i));
    // With each slot taken the creation fails with 0 and does not reuse a handle that is in use.
    // The textures are not released here: TearDown releases the device with its table full.
    EXPECT_EQ(dev->CreateTexture(0, img, -1, 0), 0u);
}

// A buffer is filled like a ring within a scene: each lock asks for a number of vertices and
// learns at which vertex its part begins. A lock that does not go past what was handed out earlier
// gets the next free part; otherwise it starts again at 0. A new scene starts at 0 as well.
TEST_F(GlDevice, VertexBuffersRingWithinAFrame)
{
    RVertexBuffer* vb = dev->CreateVertexBuffer(0x152, 100, 36);
    ASSERT_NE(vb, nullptr);
    // A value that no step below expects, so the first lock must overwrite it for the check to
    // pass.
    std::uint32_t first = 99;
    ASSERT_TRUE(dev->BeginScene());
    ASSERT_NE(dev->LockVertexBuffer(vb, &first, 40), nullptr);
    EXPECT_EQ(first, 0u);
    dev->UnlockVertexBuffer(vb);
    std::uint8_t* second = static_cast<std::uint8_t*>(dev->LockVertexBuffer(vb, &first, 40));
    ASSERT_NE(second, nullptr);
    // The second 40 vertices follow the first 40, so data already handed to a draw is not
    // overwritten.
    EXPECT_EQ(first, 40u);
    dev->UnlockVertexBuffer(vb);
    // 80 vertices are used and 20 more would end exactly at 100, the size of the buffer. The ring
    // goes back to 0 already in this case, not only when the end is passed.
    EXPECT_NE(dev->LockVertexBuffer(vb, &first, 20), nullptr);
    EXPECT_EQ(first, 0u);
    // More vertices than the whole buffer holds, so no position in the ring could serve the
    // request.
    EXPECT_EQ(dev->LockVertexBuffer(vb, &first, 101), nullptr);
    dev->EndScene();
    ASSERT_TRUE(dev->BeginScene());
    EXPECT_NE(dev->LockVertexBuffer(vb, &first, 10), nullptr);
    // The last part handed out was 0 to 19, so without the new scene these 10 vertices would have
    // begun at 20.
    EXPECT_EQ(first, 0u);
    dev->EndScene();
    dev->ReleaseVertexBuffer(vb);
    // The pointer names a released buffer, which the device has to recognise and refuse.
    EXPECT_EQ(dev->LockVertexBuffer(vb, &first, 10), nullptr);

    std::vector<RVertexBuffer*> all;
    // The buffer used above has been released, so the full number can be made; one more gives
    // null.
    for (int i = 0; i < kRDeviceMaxVertexBuffers; ++i) {
        RVertexBuffer* b = dev->CreateVertexBuffer(0x104, 4, 24);
        ASSERT_NE(b, nullptr) << i;
        all.push_back(b);
    }
    EXPECT_EQ(dev->CreateVertexBuffer(0x104, 4, 24), nullptr);
    dev->ReleaseVertexBuffer(all[5]);
    // The slot just released is the only free one, and the new buffer has the same address as the
    // old. A pointer kept after a release may therefore come to mean another buffer.
    EXPECT_EQ(dev->CreateVertexBuffer(0x104, 4, 24), all[5]);
}

TEST_F(GlDevice, DrawingFromAVertexBufferWithIndices)
{
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    RVertexBuffer* vb = dev->CreateVertexBuffer(kTLFvf, 16, sizeof(TLVertex));
    ASSERT_NE(vb, nullptr);
    ASSERT_TRUE(dev->BeginScene());
    std::uint32_t first = 0;
    // Two vertices of padding first, so the indices are relative to the first vertex.
    auto* v = static_cast<TLVertex*>(dev->LockVertexBuffer(vb, &first, 6));
    ASSERT_NE(v, nullptr);
    // The padding lies outside the target. If the draw ignored its first vertex, the indices would
    // reach these two and the quad would be torn out of shape.
    v[0] = v[1] = TLVertex{100, 100, 0.5f, 1, 0xffffffffu, 0, 0};
    v[2] = TLVertex{10, 10, 0.5f, 1, 0xff00ffffu, 0, 0};
    v[3] = TLVertex{20, 10, 0.5f, 1, 0xff00ffffu, 0, 0};
    v[4] = TLVertex{10, 20, 0.5f, 1, 0xff00ffffu, 0, 0};
    v[5] = TLVertex{20, 20, 0.5f, 1, 0xff00ffffu, 0, 0};
    dev->UnlockVertexBuffer(vb);
    // Index 0 means vertex first + 2. The two triangles 0 1 2 and 2 1 3 share the diagonal and
    // both run clockwise on screen, so neither is culled.
    const std::uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    dev->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, first + 2, 4, idx, 6);
    dev->EndScene();
    const auto px = ReadBack();
    // One probe inside the quad from 10 to 20, the next outside it.
    EXPECT_EQ(px[15 * kW + 15], 0x00ffffu);
    EXPECT_EQ(px[25 * kW + 25], 0u);
}

TEST_F(GlDevice, StridedDrawsReadEachArrayWithItsOwnStride)
{
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    // Positions packed tightly, colours every other word: two quads' corners.
    const float xyzrhw[8][4] = {{2, 2, 0.5f, 1},  {6, 2, 0.5f, 1},  {2, 6, 0.5f, 1},  {6, 6, 0.5f, 1},
                                {10, 2, 0.5f, 1}, {14, 2, 0.5f, 1}, {10, 6, 0.5f, 1}, {14, 6, 0.5f, 1}};
    std::uint32_t colours[16] = {};
    // The words between the colours stay zero. Reading them with the stride of packed colours
    // would mix black into the quads, which the probes below would show.
    for (int i = 0; i < 8; ++i) colours[i * 2] = i < 4 ? 0xffff0000u : 0xff0000ffu;
    D3DDRAWPRIMITIVESTRIDEDDATA data{};
    data.position = {xyzrhw[0], sizeof xyzrhw[0]};
    // Each array has its own distance between elements: 16 bytes for a position, 8 for a colour,
    // of which the last 4 are skipped.
    data.diffuse = {colours, 2 * sizeof colours[0]};
    const std::uint32_t fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    const std::uint16_t second[6] = {4, 5, 6, 6, 5, 7};
    // The draw has 8 vertices, so index 8 is one past the last. The whole call is dropped, not
    // just the index, since reading on would leave the arrays.
    const std::uint16_t outside[3] = {0, 1, 8};
    ASSERT_TRUE(dev->BeginScene());
    dev->DrawPrimitiveStrided(D3DPT_TRIANGLESTRIP, fvf, &data, 4);
    dev->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, fvf, &data, 8, second, 6);
    dev->DrawIndexedPrimitiveStrided(D3DPT_TRIANGLELIST, fvf, &data, 8, outside, 3); // dropped whole
    dev->EndScene();
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    struct Case {
        std::uint32_t x, y, expected;
    };
    // Two opposite corners of each quad, then the gap between the quads at column 8 and a pixel
    // above and left of both.
    for (const Case& c : {Case{3, 3, 0xff0000u}, Case{5, 5, 0xff0000u}, Case{11, 3, 0x0000ffu}, Case{13, 5, 0x0000ffu},
                          Case{8, 4, 0u}, Case{1, 1, 0u}})
        EXPECT_EQ(px[c.y * kW + c.x], c.expected) << "pixel " << c.x << "," << c.y;
}

TEST_F(GlDevice, StageCacheSkipsRepeatedBindsUntilRestored)
{
    std::uint32_t pixel = 0xffffffffu;
    const ImageDesc img = ArgbImage(&pixel, 1, 1);
    const std::uint32_t t = dev->CreateTexture(0, img, -1, 0);
    ASSERT_NE(t, 0u);
    // The device object behind the interface counts the native binds.
    auto* gl = static_cast<rendev::RDeviceGL*>(dev);
    // Stages run from 0 to 7. The next line asks for a handle beyond the last one there can be.
    // Both are refused before the count is taken.
    EXPECT_FALSE(dev->SetTexture(8, t));
    EXPECT_FALSE(dev->SetTexture(0, 4097));
    const std::uint32_t before = gl->NativeBindCount();
    EXPECT_TRUE(dev->SetTexture(1, t));
    EXPECT_TRUE(dev->SetTexture(1, t));
    // Two calls but one native bind: the device remembers what each stage holds and skips a call
    // that changes nothing.
    EXPECT_EQ(gl->NativeBindCount(), before + 1);
    EXPECT_TRUE(dev->SetTexture(1, 0));
    EXPECT_TRUE(dev->SetTexture(1, 0));
    // Unbinding counts as one bind, and repeating it is skipped in the same way.
    EXPECT_EQ(gl->NativeBindCount(), before + 2);
    dev->EvictManagedTextures();
    EXPECT_TRUE(dev->SetTexture(1, 0));
    // Evicting makes the device forget what its stages hold, so setting the same value again
    // reaches GL.
    EXPECT_EQ(gl->NativeBindCount(), before + 3);
    // Releasing a bound texture forgets it on the stage.
    EXPECT_TRUE(dev->SetTexture(2, t));
    dev->ReleaseTexture(t);
    EXPECT_TRUE(dev->SetTexture(2, t));
    // Two more binds since the eviction: stage 2 before the release and stage 2 after it. If the
    // release had left the handle remembered on the stage, the last call would have been skipped
    // and the count would stay one lower.
    EXPECT_EQ(gl->NativeBindCount(), before + 5);
}

TEST_F(GlDevice, NativeExtensionTransformsPoints)
{
    RDeviceNative* native = nullptr;
    ASSERT_TRUE(dev->GetInterface(IID_IDirect3DDevice7, reinterpret_cast<void**>(&native)));
    ASSERT_NE(native, nullptr);
    // Default parallel view: world (x, y, z) maps to the screen, depth = -z.
    const float pts[6] = {0.0f, 0.0f, -0.25f, 1.0f, 1.0f, -1.0f};
    // Four floats for each point: screen x and y, depth, and a fourth that is 1 here because the
    // parallel view has no perspective.
    float out[8];
    ASSERT_TRUE(native->TransformPoints(pts, 2, out));
    EXPECT_NEAR(out[0], kW / 2.0f, 1e-4f);
    EXPECT_NEAR(out[1], kH / 2.0f, 1e-4f);
    EXPECT_NEAR(out[2], 0.25f, 1e-6f);
    EXPECT_NEAR(out[3], 1.0f, 1e-6f);
    EXPECT_NEAR(out[4], static_cast<float>(kW), 1e-4f);
    EXPECT_NEAR(out[5], 0.0f, 1e-4f);
    EXPECT_NEAR(out[6], 1.0f, 1e-6f);

    // The world transform waits for a draw; a draw of nothing leaves it.
    Matrix43 m;
    m.SetIdentity();
    m.t = Vector3(0.5f, 0, 0);
    dev->SetWorld(m);
    // A draw with no vertices must not pass the pending world matrix on to GL; the next draw, with
    // one vertex, does. Code that reads the native transform therefore sees the matrix of the last
    // real draw.
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ, pts, 0);
    float world[16];
    ASSERT_TRUE(native->GetNativeTransform(D3DTRANSFORMSTATE_WORLD, world));
    // Element 12 is the x translation, the first value of the fourth group of four.
    EXPECT_EQ(world[12], 0.0f);
    dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ, pts, 1);
    ASSERT_TRUE(native->GetNativeTransform(D3DTRANSFORMSTATE_WORLD, world));
    EXPECT_EQ(world[12], 0.5f);
    // 99 is not a transform the device knows, so the call is refused.
    EXPECT_FALSE(native->SetNativeTransform(99, world));
}

TEST_F(GlDevice, GammaRampAppliesWhenPresenting)
{
    RDeviceNative* native = nullptr;
    ASSERT_TRUE(dev->GetInterface(IID_IDirect3DDevice7, reinterpret_cast<void**>(&native)));
    std::uint16_t ramp[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) ramp[c][i] = static_cast<std::uint16_t>(65535 - i * 257);
    // The ramp is inverted, so it could not be missed if it reached the picture. The factor 257
    // spreads 0..255 over 0..65535 exactly; entry 10 is 65535 - 2570 = 62965.
    ASSERT_TRUE(native->SetGammaRamp(ramp));
    std::uint16_t back[3][256];
    ASSERT_TRUE(native->GetGammaRamp(back));
    EXPECT_EQ(back[0][10], ramp[0][10]);
    dev->Clear(D3DCLEAR_TARGET, 0xff102030u, 1.0f, 0);
    EXPECT_TRUE(dev->Present(true));
    // The back buffer (and screenshots from it) are not affected by the ramp.
    EXPECT_EQ(ReadBack()[0], 0x102030u);
}

TEST_F(GlDevice, ClosingAndReopening)
{
    // Closing gives up the mode but keeps the list of adapters, which is why the fixture's adapter
    // can be used to open again below.
    EXPECT_EQ(dev->CloseMode(), RDR_OK);
    EXPECT_EQ(dev->adapter, nullptr);
    EXPECT_EQ(dev->width, 0u);
    EXPECT_EQ(dev->projectionMode, 1);
    EXPECT_NE(dev->adapters, nullptr);
    ImageDesc img{};
    // Without a mode there are no surfaces to lock, yet CheckDevice still answers OK.
    EXPECT_FALSE(dev->LockBack(&img, false));
    EXPECT_EQ(dev->CheckDevice(), RDR_OK);
    // Full screen in the first listed mode.
    ASSERT_GT(adapter->modeCount, 0);
    // Index 0 and no stencil flag, unlike SetUp; the checks below expect the listed width and zero
    // stencil bits.
    ASSERT_EQ(dev->OpenMode(nullptr, adapter, 0, 0), RDR_OK);
    EXPECT_EQ(dev->width, adapter->modes[0].width);
    EXPECT_EQ(dev->modeIndex, 0);
    EXPECT_EQ(dev->stencilBits, 0u);
    EXPECT_EQ(dev->CheckDevice(), RDR_OK);
    // Asking to clear a stencil that does not exist is allowed, and the rest of the clear goes
    // ahead.
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xff000000u, 1.0f, 0); // stencil dropped
    EXPECT_TRUE(dev->Present(false));
    // Resize is for windows only.
    EXPECT_EQ(dev->Resize(10, 10), RDR_OK);
    EXPECT_EQ(dev->width, adapter->modes[0].width);
}

TEST_F(GlDevice, ProjectedGeometryUsesDirect3DPixelCentres)
{
    // With the default parallel view, x = -1 maps to the centre of pixel column 0 and y = 1 to
    // the centre of row 0: a quad 4 pixels wide and high from there covers pixels 0..3.
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    // One pixel is 2 / 64 of the view across and 2 / 48 down, so the far edges are x = -0.875 and
    // y = 0.8333. They fall on the centres of column 4 and row 4, which are excluded as right and
    // bottom edges.
    const float x1 = -1.0f + 2.0f * 4 / kW, y1 = 1.0f - 2.0f * 4 / kH;
    const V quad[4] = {{-1, 1, -0.5f, 0xffffff00u},
                       {x1, 1, -0.5f, 0xffffff00u},
                       {-1, y1, -0.5f, 0xffffff00u},
                       {x1, y1, -0.5f, 0xffffff00u}};
    ASSERT_TRUE(dev->BeginScene());
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4);
    dev->EndScene();
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    // Looks two pixels beyond the quad in each direction, so a shift of half a pixel either way
    // would show.
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 6; ++x)
            EXPECT_EQ(px[y * kW + x], (x < 4 && y < 4) ? 0xffff00u : 0u) << "pixel " << x << "," << y;
}

TEST_F(GlDevice, RangeFogMeasuresTheDistanceFromTheEye)
{
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    // The fog is black and the quad white, so the brightness of a pixel is its fog factor.
    dev->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xff000000u);
    dev->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRENDERSTATE_FOGSTART, FloatBits(0.0f));
    dev->SetRenderState(D3DRENDERSTATE_FOGEND, FloatBits(2.0f));
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    // A white quad at depth 0.5 over the right half; the pixel probed sits at x = 0.75.
    const V quad[4] = {{0, 1, -0.5f, 0xffffffffu},
                       {1, 1, -0.5f, 0xffffffffu},
                       {0, -1, -0.5f, 0xffffffffu},
                       {1, -1, -0.5f, 0xffffffffu}};
    // Column 1.75 / 2 * 64 = 56, whose centre is at x = -1 + 2 * 56 / 64 = 0.75 again; the row is
    // the middle one.
    const std::uint32_t px = static_cast<std::uint32_t>((0.75f + 1.0f) / 2.0f * kW), py = kH / 2;
    const float ex = -1.0f + 2.0f * px / kW, ey = 1.0f - 2.0f * py / kH;
    for (int range = 0; range < 2; ++range) {
        // The first pass measures fog by depth alone, the second by the distance from the eye.
        dev->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, static_cast<std::uint32_t>(range));
        dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4);
        dev->EndScene();
        // Vertex fog: the distance is computed at the corners and interpolated. The probe lies in
        // the triangle (0, -1), (1, 1), (1, -1), where the corner distances change with x only.
        (void)ey;
        // Distances from the eye to the corners at x = 0 and x = 1: the square roots of 1.25 and
        // 2.25, or 1.118 and 1.5.
        const double d0 = std::sqrt(0.0 + 1.0 + 0.25), d1 = std::sqrt(1.0 + 1.0 + 0.25);
        // With range fog the distance at x = 0.75 is 1.118 + 0.75 * 0.382 = 1.4045. The true
        // distance of that point is only about 0.90, so a device computing fog for each pixel
        // would give another result.
        const double dist = range ? d0 + ex * (d1 - d0) : 0.5;
        // By depth the level is 255 * 1.5 / 2, rounded to 191; by range it is 255 * 0.5955 / 2,
        // rounded to 76. The factor 0x010101 below copies the level into the three channels.
        const std::uint32_t level = static_cast<std::uint32_t>(std::lround(255.0 * (2.0 - dist) / 2.0));
        const std::uint32_t got = ReadBack()[py * kW + px];
        EXPECT_TRUE(Near(got, level * 0x010101u, 4))
            << "range " << range << " got " << std::hex << got << " want " << level * 0x010101u;
    }
}

// Stands apart from the fixture because the window has to exist before the device opens on it. It
// also walks through the states before a mode is open: Present fails before Init, and after Init
// it succeeds with nothing to do.
TEST(GlDeviceWindow, OpensOnTheProgramsWindowAndFollowsIt)
{
    CreateRDeviceFn create = LoadFactory();
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_Window* w = SDL_CreateWindow("test", 40, 30, 120, 90, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    RDevice* dev = nullptr;
    ASSERT_EQ(create(&dev), RDR_OK);
    EXPECT_FALSE(dev->Present(true)); // not initialised
    ASSERT_TRUE(dev->Init());
    RDeviceAdapter* adapter = nullptr;
    for (RDeviceAdapter* a = dev->adapters; a && !adapter; a = a->next) {
        // Looks for a record of kind 2, where the fixture uses kind 1.
        if (a->kind == 2 && a->windowedUsable) adapter = a;
    }
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(dev->Present(true)); // no mode: nothing to do
    // Given a window, the device uses it instead of making one and takes its 120 x 90 size.
    // Without the stencil flag there is no stencil.
    ASSERT_EQ(dev->OpenMode(w, adapter, -1, 0), RDR_OK);
    EXPECT_EQ(dev->window, w);
    EXPECT_EQ(dev->width, 120u);
    EXPECT_EQ(dev->height, 90u);
    EXPECT_EQ(dev->stencilBits, 0u);
    dev->Move(5, 6);
    EXPECT_EQ(dev->presentRect.left, 5);
    // The rectangle moves to (5, 6) and keeps the size: 6 + 90 = 96.
    EXPECT_EQ(dev->presentRect.bottom, 96);
    // A zero size becomes one pixel.
    ASSERT_EQ(dev->Resize(0, 0), RDR_OK);
    EXPECT_EQ(dev->width, 1u);
    EXPECT_EQ(dev->height, 1u);
    // The viewport follows the new size, so the clear and the present below work on a target of
    // one pixel.
    EXPECT_EQ(dev->viewport.width, 1u);
    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff00ff00u, 1.0f, 0);
    EXPECT_TRUE(dev->Present(false));
    EXPECT_EQ(dev->Release(), 0);
    // The program's window outlives the device.
    EXPECT_EQ(SDL_GetWindowID(w) != 0, true);
    // The device is released first, while its window still exists. SDL counts the starts of a
    // subsystem, so the call after this gives back just the start made by this test.
    SDL_DestroyWindow(w);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(GlDevice, PerspectiveDrawMatchesTheDeviceProjection)
{
    // A camera as the background camera sets it: eye distance zNear 3, far 100, 90 degrees.
    const float zNear = 3.0f, zFar = 100.0f, aspect = static_cast<float>(kH) / kW;
    // Half of 90 degrees has tangent 1, so k is 1 * 3 * -2 = -6. The window on the near plane then
    // reaches 3 to each side and, with the aspect of 0.75, 2.25 up and down.
    const float k = std::tan(90.0f * 3.14159265f / 360.0f) * zNear * -2.0f;
    const float eye[3] = {0, 0, zNear};
    dev->SetProjection(0, 0.5f * k, -0.5f * k * aspect, -0.5f * k, 0.5f * k * aspect, 0, zNear - zFar, eye);
    // Looking from the origin along -z: the device camera sits on the near plane, reversed.
    const float pos[3] = {0, 0, -zNear}, dir[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    dev->SetCamera(pos, dir, up);
    Matrix43 id;
    id.SetIdentity();
    dev->SetWorld(id);
    dev->UpdateMatrices();

    // Where the device's own pipeline puts a point.
    auto screen = [&](const Vector3& p, float* z) {
        // Repeats the device's own arithmetic from its public fields: the combined matrix, the
        // division by w, and then scale and offset to the screen. The pixels and the z-buffer that
        // GL produces are held against this, so the two paths cannot drift apart unnoticed.
        const Vector3 c = dev->worldViewProjection.Apply(p);
        const float w = -c.z;
        if (z) *z = (dev->nearClipZ - c.z) / ((dev->nearClipZ + 1.0f) * w);
        return Vector3(dev->screenOffsetX + dev->screenScaleX * c.x / w,
                       dev->screenOffsetY + dev->screenScaleY * c.y / w, 0);
    };

    dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    // At distance 10 a view of 90 degrees is 10 units wide to each side, so a half size of 2
    // reaches a fifth of the way out: 6.4 pixels right of column 32, at about 38.4.
    const float s = 2.0f, depth = -10.0f;
    const V quad[4] = {{-s, s, depth, 0xffffffffu},
                       {s, s, depth, 0xffffffffu},
                       {-s, -s, depth, 0xffffffffu},
                       {s, -s, depth, 0xffffffffu}};
    ASSERT_TRUE(dev->BeginScene());
    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4);
    dev->EndScene();

    float zCentre = 0;
    const Vector3 centre = screen(Vector3(0, 0, depth), &zCentre);
    const Vector3 corner = screen(Vector3(s, s, depth), nullptr);
    EXPECT_NEAR(centre.x, kW / 2.0f, 1e-3f);
    EXPECT_NEAR(centre.y, kH / 2.0f, 1e-3f);
    const auto px = ReadBack();
    ASSERT_EQ(px.size(), kW * kH);
    // Inside the projected square, and just outside its right edge.
    EXPECT_EQ(px[(kH / 2) * kW + kW / 2], 0xffffffu);
    // Rounds 38.4 up to 39, the first column whose centre is past the edge; column 38 is still
    // covered.
    const std::uint32_t right = static_cast<std::uint32_t>(std::ceil(corner.x + 0.01f));
    ASSERT_LT(right, kW);
    EXPECT_EQ(px[(kH / 2) * kW + right], 0u) << "corner x " << corner.x;
    EXPECT_EQ(px[(kH / 2) * kW + right - 1], 0xffffffu) << "corner x " << corner.x;

    ImageDesc z{};
    ASSERT_TRUE(dev->LockZ(&z, false));
    std::uint32_t d;
    std::memcpy(&d, z.levels[0].pixels + (kH / 2) * z.levels[0].pitch + (kW / 2) * 4, 4);
    // Compares the depth GL stored with the one computed by the lambda. The tolerance is about 33
    // steps of a 24-bit depth.
    EXPECT_NEAR(static_cast<double>(d >> 8) / 16777215.0, zCentre, 2e-6) << "expected " << zCentre;
    dev->UnlockZ();

    // The native extension projects the same way.
    RDeviceNative* native = nullptr;
    ASSERT_TRUE(dev->GetInterface(IID_IDirect3DDevice7, reinterpret_cast<void**>(&native)));
    const float p[3] = {s, s, depth};
    float out[4];
    // The corner goes through TransformPoints, and its depth is compared with that of the centre,
    // since the whole quad lies at one depth.
    ASSERT_TRUE(native->TransformPoints(p, 1, out));
    EXPECT_NEAR(out[0], corner.x, 1e-3f);
    EXPECT_NEAR(out[1], corner.y, 1e-3f);
    EXPECT_NEAR(out[2], zCentre, 1e-5f);
}

TEST_F(GlDevice, TextureTransformOfTwoCoordinatesUsesTheThirdRowAsTranslation)
{
    // A 2 x 1 texture: red on the left, green on the right.
    std::uint32_t texels[2] = {0xffff0000u, 0xff00ff00u};
    const ImageDesc img = ArgbImage(texels, 2, 1);
    const std::uint32_t tex = dev->CreateTexture(0, img, 0, 0);
    ASSERT_NE(tex, 0u);
    FlatColourStates();
    ASSERT_TRUE(dev->SetTexture(0, tex));
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // With point sampling u = 0.25 reads the red texel and u = 0.75 the green one, both at texel
    // centres, so no colour in between can occur.
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    dev->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    struct V {
        float x, y, z, u, v;
    };
    // The four corners share one texture coordinate, so the whole quad shows a single texel and
    // the probe tells which one.
    const V quad[4] = {{-1, 1, -0.5f, 0.25f, 0.5f},
                       {1, 1, -0.5f, 0.25f, 0.5f},
                       {-1, -1, -0.5f, 0.25f, 0.5f},
                       {1, -1, -0.5f, 0.25f, 0.5f}};
    const std::uint32_t fvf = D3DFVF_XYZ | D3DFVF_TEX1;
    auto draw = [&] {
        dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        EXPECT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, fvf, quad, 4);
        dev->EndScene();
        return ReadBack()[(kH / 2) * kW + kW / 2];
    };
    EXPECT_EQ(draw(), 0xff0000u);
    Matrix43 shift;
    shift.SetIdentity();
    shift.R[0][2] = 0.5f; // row-vector form: third row (1 for (u, v, 1)) gets u += 0.5
    dev->SetTransform(D3DTRANSFORMSTATE_TEXTURE0, shift);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // The matrix moves u from 0.25 to 0.75, from the red texel to the green one.
    EXPECT_EQ(draw(), 0x00ff00u);
    dev->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // The matrix is still set, but with the flag off it is not applied and the coordinate is 0.25
    // again.
    EXPECT_EQ(draw(), 0xff0000u);
    dev->ReleaseTexture(tex);
}

// ------------------------------------------------------------------ Direct3D behaviour mended

TEST_F(GlDevice, PretransformedDrawsAreClippedToTheViewportWhileClippingIsOn)
{
    struct Case {
        std::uint32_t clipping;
        bool outsideDrawn;
    };
    for (const Case c : {Case{1, false}, Case{0, true}}) {
        // Clear fills the viewport only, so the viewport is opened to the whole target before it;
        // otherwise the second pass would clear just the rectangle the first one left set.
        dev->SetViewport(RViewport{0, 0, kW, kH, 0.0f, 1.0f});
        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        FlatColourStates();
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        dev->SetRenderState(D3DRENDERSTATE_CLIPPING, c.clipping);
        // The quad below spans the whole target, and this viewport covers columns 8 to 31 and rows
        // 6 to 25 of it.
        dev->SetViewport(RViewport{8, 6, 24, 20, 0.0f, 1.0f});
        ASSERT_TRUE(dev->BeginScene());
        Quad(0, 0, kW, kH, 0.5f, 0xffff0000u);
        dev->EndScene();
        const auto px = ReadBack();
        ASSERT_EQ(px.size(), kW * kH);
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x) {
                const bool inside = x >= 8 && x < 32 && y >= 6 && y < 26;
                // With clipping on, the quad stops at the viewport. With it off, pretransformed
                // vertices go where their coordinates say, outside the viewport too.
                const std::uint32_t expected = inside || c.outsideDrawn ? 0xff0000u : 0u;
                ASSERT_EQ(px[y * kW + x], expected) << "clipping " << c.clipping << " pixel " << x << "," << y;
            }
    }
    dev->SetRenderState(D3DRENDERSTATE_CLIPPING, 1);
}

namespace {

struct NormalVertex { // XYZ | NORMAL
    // Six floats, 24 bytes. Without a colour in the vertex, lighting takes the material's colours.
    float x, y, z, nx, ny, nz;
};

struct ColouredNormalVertex { // XYZ | NORMAL | DIFFUSE | SPECULAR
    // The normal comes before the two colours, as the format flags require; eight words, 32 bytes.
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse, specular;
};

// The pixel column of x in the default parallel view (x = -1 is the centre of column 0).
std::uint32_t ColumnOf(float x) { return static_cast<std::uint32_t>(std::lround((x + 1.0f) * kW / 2.0f)); }

// A white light of the type shining along direction, range 100 unless changed.
D3DLIGHT7 WhiteLight(std::uint32_t type, D3DVECTOR direction)
{
    // The fields not set below stay zero: the position is the origin, and there is no ambient
    // part. With attenuation 1, 0, 0 the light does not fade with distance, so only angle and
    // range matter. The cone angles are zero too, so a spot light needs them from the caller.
    D3DLIGHT7 light{};
    light.dltType = type;
    light.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
    light.dcvSpecular = D3DCOLORVALUE{1, 1, 1, 1};
    light.dvDirection = direction;
    light.dvRange = 100.0f;
    light.dvAttenuation0 = 1.0f;
    return light;
}

// Lit drawing of the vertex colour without a depth test: the ambient light, the material and
// light 0 enabled.
void LitStates(RDevice* dev, std::uint32_t ambient, const D3DMATERIAL7& material, const D3DLIGHT7& light)
{
    // Meant for vertices with normals. The light stays enabled afterwards, so the tests turn it
    // off when they are done.
    dev->SetTexture(0, 0);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    dev->SetRenderState(D3DRENDERSTATE_AMBIENT, ambient);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    dev->SetMaterial(material);
    // A failed ASSERT leaves only this helper and not the test that called it; that is also why
    // the function returns void.
    ASSERT_EQ(dev->SetLight(0, light), RDR_OK);
    dev->LightEnable(0, true);
}

std::uint32_t Grey(double v)
{
    // Values above 1 are cut off as a colour channel would be. 0.5 becomes lround(127.5) = 128, so
    // the grey is 0x808080.
    const std::uint32_t c = static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    return c << 16 | c << 8 | c;
}

} // namespace

TEST_F(GlDevice, PointAndSpotLightsFollowTheirRangeAndCone)
{
    // Points on the centre row at x = k / 8, z = -0.5, facing the near plane; a white light at
    // the origin. Each point is lit on its own: at distance d its N.L is 0.5 / d, and a spot
    // light's cone angle has cosine 0.5 / d as well.
    struct Case {
        const char* name;
        std::uint32_t type;
        float range, cosHalfTheta, cosHalfPhi, falloff;
    };
    // The distances of the first four points are 0.5, 0.515, 0.559 and 0.625. Range 0.6 therefore
    // lights three of them and range 0.54 two. The cone cosines are 1, 0.970, 0.894 and 0.8: full
    // light for the first two, fading for the third, and nothing from the fourth on.
    const Case cases[] = {
        {"point light reaching every point", D3DLIGHT_POINT, 10.0f, 0, 0, 0},
        {"point light whose range ends among the points", D3DLIGHT_POINT, 0.6f, 0, 0, 0},
        {"spot light fading linearly", D3DLIGHT_SPOT, 10.0f, 0.95f, 0.8f, 1.0f},
        {"spot light fading with the square", D3DLIGHT_SPOT, 10.0f, 0.95f, 0.8f, 2.0f},
        {"spot light cut by its range", D3DLIGHT_SPOT, 0.54f, 0.95f, 0.8f, 1.0f},
    };
    D3DMATERIAL7 mat{};
    mat.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
    NormalVertex points[8];
    // Each point is a single pixel with a lighting result of its own, so nothing is interpolated
    // and the formula can be checked value by value.
    for (int k = 0; k < 8; ++k) points[k] = NormalVertex{k / 8.0f, 0.0f, -0.5f, 0.0f, 0.0f, 1.0f};
    for (const Case& c : cases) {
        D3DLIGHT7 light = WhiteLight(c.type, D3DVECTOR{0, 0, -1});
        light.dvRange = c.range;
        light.dvFalloff = c.falloff;
        // Direct3D gives the inner and the outer cone as full angles, while the table holds the
        // cosines of the half angles, hence twice the arc cosine.
        light.dvTheta = 2.0f * std::acos(c.cosHalfTheta);
        light.dvPhi = 2.0f * std::acos(c.cosHalfPhi);
        LitStates(dev, 0, mat, light);
        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ | D3DFVF_NORMAL, points, 8);
        dev->EndScene();
        const auto px = ReadBack();
        ASSERT_EQ(px.size(), kW * kH);
        for (int k = 0; k < 8; ++k) {
            // rho is the cosine of the angle between the light's axis and the direction to the
            // point. It equals N.L here because the light shines straight against the normals.
            const double x = k / 8.0, d = std::sqrt(x * x + 0.25), rho = 0.5 / d;
            double spot = 1.0;
            if (c.type == D3DLIGHT_SPOT)
                spot = rho > c.cosHalfTheta ? 1.0
                       : rho <= c.cosHalfPhi
                           ? 0.0
                           : std::pow((rho - c.cosHalfPhi) / (c.cosHalfTheta - c.cosHalfPhi), c.falloff);
            // For the third point rho is 0.894, so the linear cone factor is 0.094 / 0.15 = 0.63
            // and the result 0.56; with falloff 2 the factor is 0.40 and the result 0.35.
            const double lit = d <= c.range ? spot * 0.5 / d : 0.0;
            // The points lie four columns apart: ColumnOf gives 32 + 4 * k, from 32 to 60.
            const std::uint32_t got = px[(kH / 2) * kW + ColumnOf(static_cast<float>(x))];
            EXPECT_TRUE(Near(got, Grey(lit), 2))
                << c.name << ", point " << k << ": " << std::hex << got << " expected " << Grey(lit);
        }
    }
    dev->LightEnable(0, false);
}

TEST_F(GlDevice, MaterialColoursComeFromEitherVertexColour)
{
    // A directional light straight onto the points; ambient light 0x404040; vertex diffuse red,
    // vertex specular blue, material diffuse green.
    struct Case {
        const char* name;
        std::uint32_t colourVertex, diffuseSource, ambientSource, emissiveSource;
        std::uint32_t expected;
    };
    // In the second case the blue specular colour is lit in full as diffuse, and the red diffuse
    // colour is multiplied by the ambient 0x40, which gives 0x4000ff. In the third, lit red and
    // emissive blue add up to 0xff00ff. In the last the vertex colours are ignored, whatever the
    // sources say.
    const Case cases[] = {
        {"diffuse from the diffuse colour", 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL, 0xff0000u},
        {"diffuse from the specular colour, ambient from the diffuse", 1, D3DMCS_COLOR2, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         0x4000ffu},
        {"diffuse and emissive from the two colours", 1, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_COLOR2, 0xff00ffu},
        {"colour vertex off: the material", 0, D3DMCS_COLOR2, D3DMCS_COLOR1, D3DMCS_COLOR2, 0x00ff00u},
    };
    D3DMATERIAL7 mat{};
    // The material's ambient and emissive colours stay zero, so a case that takes these from the
    // material adds nothing.
    mat.dcvDiffuse = D3DCOLORVALUE{0, 1, 0, 1};
    LitStates(dev, 0xff404040u, mat, WhiteLight(D3DLIGHT_DIRECTIONAL, D3DVECTOR{0, 0, -1}));
    const ColouredNormalVertex point = {0, 0, -0.5f, 0, 0, 1, 0xffff0000u, 0xff0000ffu};
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRENDERSTATE_COLORVERTEX, c.colourVertex);
        dev->SetRenderState(D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, c.diffuseSource);
        dev->SetRenderState(D3DRENDERSTATE_AMBIENTMATERIALSOURCE, c.ambientSource);
        dev->SetRenderState(D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, c.emissiveSource);
        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR, &point, 1);
        dev->EndScene();
        // The point at x = 0, y = 0 is the centre pixel, column 32 of row 24.
        const std::uint32_t got = ReadBack()[(kH / 2) * kW + kW / 2];
        EXPECT_TRUE(Near(got, c.expected, 1)) << c.name << ": " << std::hex << got << " expected " << c.expected;
    }
    dev->LightEnable(0, false);
}

TEST_F(GlDevice, SpecularHighlightsSeeTheEyeByDefault)
{
    // Local viewer starts on: the highlight of a point off the view axis uses the direction to
    // the eye, not the view axis. Directional light along -z onto a point at (0.5, 0, -0.5) whose
    // normal bisects the light and the eye direction gives a full highlight.
    D3DMATERIAL7 mat{};
    // The diffuse colour stays zero, so what is seen is the highlight alone.
    mat.dcvSpecular = D3DCOLORVALUE{1, 1, 1, 1};
    // A high power makes the highlight narrow and the test sharp. If the view axis were used, the
    // half vector would be 22.5 degrees off the normal, and 0.924 to the power of 40 is about
    // 0.04: nearly black instead of white.
    mat.dvPower = 40.0f;
    LitStates(dev, 0, mat, WhiteLight(D3DLIGHT_DIRECTIONAL, D3DVECTOR{0, 0, -1}));
    dev->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1);
    // In camera space (z negated) the point is at (0.5, 0, 0.5): the eye direction is
    // (-1, 0, -1) / sqrt 2, the light direction (0, 0, -1); the normal halfway between them.
    const float hx = -0.7071068f, hz = -1.7071068f, len = std::sqrt(hx * hx + hz * hz);
    // The half vector was found in camera space, so its z is negated to give the normal in world
    // space; dividing by len makes it a unit vector.
    const NormalVertex point = {0.5f, 0.0f, -0.5f, hx / len, 0.0f, -hz / len};
    dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    ASSERT_TRUE(dev->BeginScene());
    dev->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_XYZ | D3DFVF_NORMAL, &point, 1);
    dev->EndScene();
    EXPECT_TRUE(Near(ReadBack()[(kH / 2) * kW + ColumnOf(0.5f)], 0xffffffu, 2));
    dev->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    dev->LightEnable(0, false);
}

namespace {

struct SpecularTLVertex { // XYZRHW | DIFFUSE | SPECULAR | TEX1
    // Eight words, 32 bytes, with the specular colour between the diffuse colour and the texture
    // coordinates as the format flags order them.
    float x, y, z, rhw;
    std::uint32_t diffuse, specular;
    float u, v;
};

// Channel c (0 red, 1 green, 2 blue, 3 alpha) of 0xAARRGGBB in 0..1.
double ChannelOf(std::uint32_t colour, int c)
{
    // For 0x8040c060, channel 0 is 0x40 / 255 = 0.251 and channel 3 is 0x80 / 255 = 0.502.
    static const int shift[4] = {16, 8, 0, 24};
    return ((colour >> shift[c]) & 0xff) / 255.0;
}

} // namespace

TEST_F(GlDevice, MultiplyAddStageOperationsAndTheSpecularArgument)
{
    // A quad with a 1 x 1 texture T and vertex colour D; each operation reads (TEXTURE, DIFFUSE)
    // and then (TEXTURE, SPECULAR) with the same colour in the specular slot.
    const std::uint32_t T = 0x8040c060u, D = 0x408020ffu;
    std::uint32_t texel = T;
    const std::uint32_t tex = dev->CreateTexture(0, ArgbImage(&texel, 1, 1), 0, 0); // A8R8G8B8
    ASSERT_NE(tex, 0u);
    struct Case {
        std::uint32_t op;
        const char* name;
        // Computes one colour channel from the texture's channel, the texture's alpha and the
        // second argument's channel. Plain function pointers are enough, as the lambdas capture
        // nothing.
        double (*rgb)(double t, double ta, double d);
    };
    const Case cases[] = {
        {D3DTOP_MODULATE, "MODULATE", [](double t, double, double d) { return t * d; }},
        {D3DTOP_ADDSMOOTH, "ADDSMOOTH", [](double t, double, double d) { return t + d - t * d; }},
        {D3DTOP_BLENDTEXTUREALPHAPM, "BLENDTEXTUREALPHAPM",
         [](double t, double ta, double d) { return t + d * (1 - ta); }},
        {D3DTOP_MODULATEALPHA_ADDCOLOR, "MODULATEALPHA_ADDCOLOR",
         [](double t, double ta, double d) { return t + ta * d; }},
        {D3DTOP_MODULATECOLOR_ADDALPHA, "MODULATECOLOR_ADDALPHA",
         [](double t, double ta, double d) { return t * d + ta; }},
        {D3DTOP_MODULATEINVALPHA_ADDCOLOR, "MODULATEINVALPHA_ADDCOLOR",
         [](double t, double ta, double d) { return t + (1 - ta) * d; }},
        {D3DTOP_MODULATEINVCOLOR_ADDALPHA, "MODULATEINVCOLOR_ADDALPHA",
         [](double t, double ta, double d) { return (1 - t) * d + ta; }},
    };
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    ASSERT_TRUE(dev->SetTexture(0, tex));
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (const Case& c : cases) {
        for (const std::uint32_t arg2 : {D3DTA_DIFFUSE, D3DTA_SPECULAR}) {
            // The slot that is not under test is black, so reading the wrong one shows: MODULATE
            // with red 0x40 and 0x80 should give 0x20, but gives 0 if the black slot is read.
            const std::uint32_t diffuse = arg2 == D3DTA_DIFFUSE ? D : 0xff000000u;
            const std::uint32_t specular = arg2 == D3DTA_SPECULAR ? D : 0u;
            const SpecularTLVertex v[4] = {{0, 0, 0.5f, 1, diffuse, specular, 0, 0},
                                           {kW, 0, 0.5f, 1, diffuse, specular, 1, 0},
                                           {0, kH, 0.5f, 1, diffuse, specular, 0, 1},
                                           {kW, kH, 0.5f, 1, diffuse, specular, 1, 1}};
            dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            dev->SetTextureStageState(0, D3DTSS_COLORARG2, arg2);
            dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
            ASSERT_TRUE(dev->BeginScene());
            dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, v,
                               4);
            dev->EndScene();
            std::uint32_t expected = 0;
            for (int ch = 0; ch < 3; ++ch) {
                // Some sums pass 1 and are cut off as the device must cut them.
                // MODULATEINVCOLOR_ADDALPHA gives 159 + 128 = 287 in blue, which becomes 255.
                const double value = std::clamp(c.rgb(ChannelOf(T, ch), ChannelOf(T, 3), ChannelOf(D, ch)), 0.0, 1.0);
                // Channels 0, 1 and 2 go to shifts 16, 8 and 0.
                expected |= static_cast<std::uint32_t>(std::lround(value * 255.0)) << (16 - 8 * ch);
            }
            const std::uint32_t got = ReadBack()[(kH / 2) * kW + kW / 2];
            EXPECT_TRUE(Near(got, expected, 2)) << c.name << (arg2 == D3DTA_SPECULAR ? " with SPECULAR" : "") << ": "
                                                << std::hex << got << " expected " << expected;
        }
    }
    // Unbound first, so the texture is on no stage when it is released.
    dev->SetTexture(0, 0);
    dev->ReleaseTexture(tex);
}

TEST_F(GlDevice, LinesDrawTheirLastPixelWhileTheStateIsOn)
{
    // A horizontal line list from column 2 to 10 on row 5, and a strip 2 -> 6 -> 10 on row 9.
    FlatColourStates();
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    const TLVertex list[2] = {{2, 5, 0.5f, 1, 0xffffffffu, 0, 0}, {10, 5, 0.5f, 1, 0xffffffffu, 0, 0}};
    const TLVertex strip[3] = {
        {2, 9, 0.5f, 1, 0xffffffffu, 0, 0}, {6, 9, 0.5f, 1, 0xffffffffu, 0, 0}, {10, 9, 0.5f, 1, 0xffffffffu, 0, 0}};
    // Draws the same lines with the state on and then off, so the only pixel that may differ is
    // column 10.
    for (const std::uint32_t lastPixel : {1u, 0u}) {
        dev->SetRenderState(D3DRENDERSTATE_LASTPIXEL, lastPixel);
        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_LINELIST, kTLFvf, list, 2);
        dev->DrawPrimitive(D3DPT_LINESTRIP, kTLFvf, strip, 3);
        dev->EndScene();
        const auto px = ReadBack();
        ASSERT_EQ(px.size(), kW * kH);
        for (const std::uint32_t row : {5u, 9u})
            for (std::uint32_t x = 0; x < 14; ++x) {
                // Columns 2 to 9 are lit in both passes. Column 6, where the strip's two segments
                // meet, is lit even with the state off, because the second segment starts there;
                // only the end of the whole strip is left out.
                const bool lit = (x >= 2 && x < 10) || (x == 10 && lastPixel);
                EXPECT_EQ(px[row * kW + x], lit ? 0xffffffu : 0u)
                    << "last pixel " << lastPixel << ", row " << row << ", column " << x;
            }
    }
    dev->SetRenderState(D3DRENDERSTATE_LASTPIXEL, 1);
}

TEST_F(GlDevice, WriteOnlyLocksKeepWhatTheCallerLeavesAlone)
{
    // Whether the device knows the surface (just cleared) or not (drawn into), a write-only lock
    // that fills the top half leaves the bottom half as it was.
    for (const bool drawnInto : {false, true}) {
        for (const bool zBuffer : {false, true}) {
            const std::string name =
                std::string(zBuffer ? "z-buffer" : "back buffer") + (drawnInto ? " after a draw" : " after a clear");
            dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff204060u, 1.0f, 0);
            // The word expected in the half that is not written: the cleared depth 1.0 with
            // stencil 0, or the cleared colour with its alpha.
            std::uint32_t below = zBuffer ? 0xffffff00u : 0xff204060u;
            if (drawnInto) {
                // A quad over the whole target at depth 0.25 (z 0x3fffff rounded) in green.
                FlatColourStates();
                dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
                // Makes the quad cover each pixel whatever depth is stored. The function is put
                // back after the draw, so that the next pass starts from the usual test.
                dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
                ASSERT_TRUE(dev->BeginScene());
                Quad(0, 0, kW, kH, 0.25f, 0xff00ff00u);
                dev->EndScene();
                dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
                // After a draw the depth is compared with a tolerance further down, so no exact
                // word is needed for the z-buffer.
                below = zBuffer ? 0 : 0xff00ff00u;
            }
            ImageDesc img{};
            // The true argument says that the caller will only write. The memory must hold the old
            // picture even so, because rows left alone are written back with the others.
            ASSERT_TRUE(zBuffer ? dev->LockZ(&img, true) : dev->LockBack(&img, true)) << name;
            for (std::uint32_t y = 0; y < kH / 2; ++y)
                for (std::uint32_t x = 0; x < kW; ++x) {
                    // Values that tell the position. The largest depth, 63 * 1000 + 23 = 63023,
                    // fits in 24 bits, and the shift leaves the stencil byte zero.
                    const std::uint32_t v = zBuffer ? (x * 1000 + y) << 8 : 0xff000000u | (x << 16) | y;
                    std::memcpy(img.levels[0].pixels + y * img.levels[0].pitch + x * 4, &v, 4);
                }
            zBuffer ? dev->UnlockZ() : dev->UnlockBack();
            // A draw that touches nothing makes the device read the surfaces back.
            const TLVertex off = {-10, -10, 0.5f, 1, 0, 0, 0};
            dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
            dev->DrawPrimitive(D3DPT_POINTLIST, kTLFvf, &off, 1);
            // The second lock asks for the contents, so what it shows has made the trip to GL and
            // back.
            ASSERT_TRUE(zBuffer ? dev->LockZ(&img, false) : dev->LockBack(&img, false)) << name;
            for (std::uint32_t y = 0; y < kH; ++y)
                for (std::uint32_t x = 0; x < kW; ++x) {
                    std::uint32_t v;
                    std::memcpy(&v, img.levels[0].pixels + y * img.levels[0].pitch + x * 4, 4);
                    // Rows 0 to 23 must hold the words written through the lock, bit for bit; rows
                    // 24 to 47 must hold what was there before it.
                    if (y < kH / 2) {
                        const std::uint32_t w = zBuffer ? (x * 1000 + y) << 8 : 0xff000000u | (x << 16) | y;
                        ASSERT_EQ(v, w) << name << " at " << x << "," << y;
                    } else if (zBuffer && drawnInto) {
                        ASSERT_NEAR((v >> 8) / 16777215.0, 0.25, 1e-6) << name << " at " << x << "," << y;
                    } else {
                        ASSERT_EQ(v, below) << name << " at " << x << "," << y;
                    }
                }
            zBuffer ? dev->UnlockZ() : dev->UnlockBack();
        }
    }
}

TEST_F(GlDevice, TextureLocksKeepWhatTheCallerLeavesAlone)
{
    // A 4 x 4 texture made with pixels, and one made without (zeros): a write-only lock that
    // writes row 0 only keeps rows 1..3, and the texture draws with both.
    std::uint32_t texels[16];
    // Red counts the texels in steps of 15, up to 225, so each of the sixteen can be told from the
    // others.
    for (std::uint32_t i = 0; i < 16; ++i) texels[i] = 0xff000000u | (i * 15) << 16 | 0x80;
    for (const bool withPixels : {true, false}) {
        ImageDesc img = ArgbImage(texels, 4, 4);
        // Without pixels the device fills in zeros, so the rows that are not written read as
        // black.
        if (!withPixels) img.levels[0].pixels = nullptr;
        const std::uint32_t tex = dev->CreateTexture(0, img, 0, 0);
        ASSERT_NE(tex, 0u);
        ImageDesc locked{};
        ASSERT_TRUE(dev->LockTexture(tex, &locked, true));
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint32_t v = 0xff00ff00u;
            // Writes row 0 only, so the pitch is not needed.
            std::memcpy(locked.levels[0].pixels + x * 4, &v, 4);
        }
        dev->UnlockTexture(tex);
        // Drawn 1:1 at the top-left corner with point sampling.
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
        ASSERT_TRUE(dev->SetTexture(0, tex));
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
        dev->Clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
        ASSERT_TRUE(dev->BeginScene());
        // Half a pixel is taken off each edge so that pixel centres fall on texel centres: pixel 0
        // reads u = 0.5 / 4 = 0.125, the middle of the first of four texels.
        Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xffffffffu);
        dev->EndScene();
        const auto px = ReadBack();
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                // Row 0 has the green written through the lock. The rows below have the original
                // texels, or zeros if there were none.
                const std::uint32_t expected = y == 0 ? 0x00ff00u : withPixels ? texels[y * 4 + x] & 0xffffffu : 0u;
                EXPECT_EQ(px[y * kW + x], expected)
                    << (withPixels ? "with pixels" : "without") << " texel " << x << "," << y;
            }
        dev->SetTexture(0, 0);
        dev->ReleaseTexture(tex);
    }
}

// ------------------------------------------------------------------ merged draws

TEST_F(GlDevice, MergedDrawsGiveTheSamePixelsAsSeparateOnes)
{
    // Overlapping, blended, Gouraud-coloured and textured strips, fans, lists and points, drawn
    // once as consecutive calls (merged into one GL draw per family) and once as strided draws,
    // which the device always draws on their own with GL's own strips and fans. Every pixel
    // matches.
    std::uint32_t texels[16];
    // The alpha of one half makes each draw let the earlier ones shine through, so a merge that
    // changed the order would change the picture.
    for (std::uint32_t i = 0; i < 16; ++i) texels[i] = 0x80000000u | (i * 16) << 16 | (255 - i * 16) << 8 | 0x40;
    const std::uint32_t tex = dev->CreateTexture(0, ArgbImage(texels, 4, 4), 0, 0);
    ASSERT_NE(tex, 0u);
    struct Draw {
        std::uint32_t type;
        std::vector<TLVertex> v;
        std::vector<std::uint16_t> indices;
    };
    std::vector<Draw> draws;
    std::uint32_t seed = 7;
    auto next = [&] {
        // A small generator with a fixed seed, so each run draws the same shapes and a failure can
        // be repeated.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffu;
    };
    auto vertex = [&] {
        // Positions lie within the target in steps of a hundredth. The members of a braced list
        // are evaluated left to right, so the order of the calls to next is fixed by the language.
        // Colours keep an alpha of 0x80, since next returns 16 bits and cannot reach the top byte.
        return TLVertex{static_cast<float>(next() % 6400) / 100.0f,    static_cast<float>(next() % 4800) / 100.0f,
                        static_cast<float>(next() % 100) / 100.0f,     1.0f,
                        0x80000000u | (next() << 8) | (next() & 0xff), static_cast<float>(next() % 100) / 37.0f,
                        static_cast<float>(next() % 100) / 41.0f};
    };
    for (int i = 0; i < 24; ++i) {
        static const std::uint32_t types[] = {D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN,
                                              D3DPT_POINTLIST};
        Draw d{types[i % 4], {}, {}};
        // Lists get two triangles. For the others the count follows from the type, because both
        // depend on i % 4: strips have 4 vertices, fans 5 and points 6.
        const int n = d.type == D3DPT_TRIANGLELIST ? 6 : 3 + i % 4;
        for (int k = 0; k < n; ++k) d.v.push_back(vertex());
        if (i % 3 == 2 && d.type != D3DPT_POINTLIST) // every third one indexed, walking backwards
            for (int k = n - 1; k >= 0; --k) d.indices.push_back(static_cast<std::uint16_t>(k));
        draws.push_back(std::move(d));
    }
    auto render = [&](bool separate, std::uint32_t shading) {
        // Sets each state the draws depend on, so the merged and the separate rendering start
        // alike.
        dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff102030u, 1.0f, 0);
        dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, shading);
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
        BlendedModulateStates();
        dev->SetTexture(0, tex);
        auto* gl = static_cast<rendev::RDeviceGL*>(dev);
        EXPECT_TRUE(dev->BeginScene());
        const std::uint32_t before = gl->NativeDrawCount();
        for (const Draw& d : draws) {
            const auto n = static_cast<std::uint32_t>(d.v.size());
            const auto indexCount = static_cast<std::uint32_t>(d.indices.size());
            if (separate) {
                // Points the strided arrays into the same vertices, so both ways draw identical
                // data and only the path through the device differs.
                D3DDRAWPRIMITIVESTRIDEDDATA arrays{};
                arrays.position = D3DDP_PTRSTRIDE{&d.v[0].x, sizeof(TLVertex)};
                arrays.diffuse = D3DDP_PTRSTRIDE{&d.v[0].colour, sizeof(TLVertex)};
                arrays.textureCoords[0] = D3DDP_PTRSTRIDE{&d.v[0].u, sizeof(TLVertex)};
                if (d.indices.empty())
                    dev->DrawPrimitiveStrided(d.type, kTLFvf, &arrays, n);
                else
                    dev->DrawIndexedPrimitiveStrided(d.type, kTLFvf, &arrays, n, d.indices.data(), indexCount);
            } else if (d.indices.empty()) {
                dev->DrawPrimitive(d.type, kTLFvf, d.v.data(), n);
            } else {
                dev->DrawIndexedPrimitive(d.type, kTLFvf, d.v.data(), n, d.indices.data(), indexCount);
            }
        }
        dev->EndScene();
        // Triangles merge with triangles, points with points: one GL draw per change of family.
        const std::uint32_t expectedDraws = separate ? static_cast<std::uint32_t>(draws.size()) : 12;
        // The count is read after EndScene, when the collected draws must have been sent.
        EXPECT_EQ(gl->NativeDrawCount() - before, expectedDraws) << (separate ? "separate" : "merged");
        return ReadBack();
    };
    // Flat shading shows whether each triangle keeps its provoking vertex.
    for (const std::uint32_t shading : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
        const auto merged = render(false, shading);
        const auto separate = render(true, shading);
        ASSERT_EQ(merged.size(), kW * kH);
        ASSERT_EQ(separate.size(), kW * kH);
        int differing = 0, drawn = 0;
        for (std::size_t i = 0; i < merged.size(); ++i) {
            // A comparison adds 0 or 1, so the sums count pixels.
            differing += merged[i] != separate[i];
            drawn += merged[i] != 0x102030u;
        }
        EXPECT_EQ(differing, 0) << "shade mode " << shading;
        // More than 768 of the 3072 pixels must differ from the background; two empty pictures
        // would match as well.
        EXPECT_GT(drawn, static_cast<int>(kW * kH / 4)); // the draws cover a good part of the target
    }
    dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    dev->SetTexture(0, 0);
    dev->ReleaseTexture(tex);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
}

// A screen of GUI-like controls: faces of two textures (point filtered) with texts of a third
// (linear filtered) over each, then a window over part of them with its own face and text, all
// blended. Drawn as consecutive calls, draws that overlap nothing drawn since join the earlier
// draws of their texture, filters and transform (faces with faces, texts with texts), so the whole
// screen takes six GL draws; drawn as strided draws, which always draw alone, it takes one each.
// Every pixel matches, with pretransformed and with projected vertices (the texts then through a
// transform of their own).
TEST_F(GlDevice, DrawsOfAnotherTextureJoinEarlierOnesWhereNothingBetweenOverlaps)
{
    std::uint32_t texels[3][16];
    for (std::uint32_t t = 0; t < 3; ++t)
        for (std::uint32_t i = 0; i < 16; ++i)
            texels[t][i] = (0x60u + 0x40u * (i % 3)) << 24 | ((t * 90 + i * 11) & 0xff) << 16 |
                           ((200 - i * 12) & 0xff) << 8 | ((t * 70 + i * 5) & 0xff);
    std::uint32_t tex[3];
    for (int t = 0; t < 3; ++t) {
        tex[t] = dev->CreateTexture(0, ArgbImage(texels[t], 4, 4), 0, 0);
        ASSERT_NE(tex[t], 0u);
    }
    struct Quad {
        float x0, y0, x1, y1;
        int texture;
        bool linear;
        std::uint32_t colour;
    };
    std::vector<Quad> quads;
    // Twelve controls in four columns and three rows. The faces are 13.5 x 12.5 on a grid of 16 x
    // 15, so neighbours do not touch and a later face may join an earlier one.
    for (int i = 0; i < 12; ++i) {
        const float x = 2.0f + 16.0f * static_cast<float>(i % 4), y = 2.0f + 15.0f * static_cast<float>(i / 4);
        quads.push_back({x, y, x + 13.5f, y + 12.5f, i % 2 == 0 ? 0 : 2, false, 0xc0ffffffu}); // face
        quads.push_back({x + 2.0f, y + 3.0f, x + 11.0f, y + 9.5f, 1, true, 0xe0ffe0c0u});      // text
    }
    // This face has texture 0 like some of the first ones but covers controls drawn since, so it
    // cannot join them.
    quads.push_back({20.0f, 10.0f, 50.0f, 34.0f, 0, false, 0x90ffffffu}); // a window over them
    quads.push_back({24.0f, 14.0f, 44.0f, 22.0f, 1, true, 0xffffffffu});  // and its text

    struct Case {
        const char* name;
        bool projected;
    };
    for (const Case c : {Case{"pretransformed", false}, Case{"projected", true}}) {
        auto render = [&](bool separate) {
            dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040u, 1.0f, 0);
            dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
            dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
            dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
            BlendedModulateStates();
            auto* gl = static_cast<rendev::RDeviceGL*>(dev);
            EXPECT_TRUE(dev->BeginScene());
            const std::uint32_t before = gl->NativeDrawCount();
            for (const Quad& q : quads) {
                // Texture and filters are set before each quad, as a GUI does; it is up to the
                // device to see which changes matter.
                dev->SetTexture(0, tex[q.texture]);
                const std::uint32_t filter = q.linear ? D3DTFG_LINEAR : D3DTFG_POINT;
                dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
                dev->SetTextureStageState(0, D3DTSS_MINFILTER, q.linear ? D3DTFN_LINEAR : D3DTFN_POINT);
                TLVertex v[4] = {{q.x0, q.y0, 0.5f, 1, q.colour, 0, 0},
                                 {q.x1, q.y0, 0.5f, 1, q.colour, 1, 0},
                                 {q.x0, q.y1, 0.5f, 1, q.colour, 0, 1},
                                 {q.x1, q.y1, 0.5f, 1, q.colour, 1, 1}};
                std::uint32_t fvf = kTLFvf;
                struct P { // XYZ | DIFFUSE | TEX1 in the default parallel view
                    float x, y, z;
                    std::uint32_t colour;
                    float u, v;
                } p[4];
                if (c.projected) {
                    // Texts are drawn through a transform of their own that halves them, as the
                    // GUI scales its texts: their vertices are twice as far out.
                    Matrix43 world;
                    world.SetIdentity();
                    // A matrix of its own for the texts means that a text can join only draws with
                    // the same transform.
                    const float scale = q.texture == 1 ? 0.5f : 1.0f;
                    world.R.m[0][0] = world.R.m[1][1] = world.R.m[2][2] = scale;
                    dev->SetWorld(world);
                    // Turns pixels into the parallel view: x = 32 becomes 0, and y is flipped
                    // because it grows upwards there. Dividing by the scale is undone by the world
                    // matrix, so the quads land on the pixels of the pretransformed case.
                    for (int k = 0; k < 4; ++k)
                        p[k] = P{(-1.0f + 2.0f * v[k].x / kW) / scale,
                                 (1.0f - 2.0f * v[k].y / kH) / scale,
                                 -0.5f / scale,
                                 v[k].colour,
                                 v[k].u,
                                 v[k].v};
                    fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
                }
                const void* vertices = c.projected ? static_cast<const void*>(p) : static_cast<const void*>(v);
                // 24 bytes for P and 28 for TLVertex.
                const std::uint32_t stride = c.projected ? sizeof(P) : sizeof(TLVertex);
                if (separate) {
                    const auto* base = static_cast<const std::uint8_t*>(vertices);
                    D3DDRAWPRIMITIVESTRIDEDDATA arrays{};
                    arrays.position = D3DDP_PTRSTRIDE{base, stride};
                    // Both layouts end with colour, u and v, so the offsets count back from the
                    // end: the colour lies 12 bytes before it, at 12 in P and at 16 in TLVertex,
                    // and the texture coordinates 8 bytes before it.
                    arrays.diffuse = D3DDP_PTRSTRIDE{base + stride - 12, stride};
                    arrays.textureCoords[0] = D3DDP_PTRSTRIDE{base + stride - 8, stride};
                    dev->DrawPrimitiveStrided(D3DPT_TRIANGLESTRIP, fvf, &arrays, 4);
                } else {
                    dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, fvf, vertices, 4);
                }
            }
            dev->EndScene();
            const std::uint32_t drawsMade = gl->NativeDrawCount() - before;
            // The six are a face of texture 0 and its text, a face of texture 2 and its text,
            // which has to follow that face, and then the window and its text. The other controls
            // join the first four.
            EXPECT_EQ(drawsMade, separate ? quads.size() : 6u) << c.name << (separate ? " separate" : " joined");
            return ReadBack();
        };
        const auto joined = render(false);
        const auto separate = render(true);
        ASSERT_EQ(joined.size(), kW * kH);
        ASSERT_EQ(separate.size(), kW * kH);
        for (std::size_t i = 0; i < joined.size(); ++i)
            ASSERT_EQ(joined[i], separate[i]) << c.name << " at " << i % kW << "," << i / kW;
        // Makes sure that the pictures compared have real content; two blank ones would be equal
        // too.
        EXPECT_GT(std::set<std::uint32_t>(joined.begin(), joined.end()).size(), 40u) << c.name;
    }
    // Puts back the texture, blending and world matrix that the drawing changed.
    dev->SetTexture(0, 0);
    for (std::uint32_t t : tex) dev->ReleaseTexture(t);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
    dev->SetWorld(Matrix43().SetIdentity());
}

TEST_F(GlDevice, AStageWithoutATextureDrawsAsWithAWhiteOne)
{
    // "No texture" reads white: every cascade draws the same pixels with no texture on the stage
    // as with a 1 x 1 white texture bound there, whether the stage's result depends on the
    // texture (selected, complemented, added) or not (modulated, passed on). Gouraud colours with
    // partial alpha, blended over a grey background, so that alpha counts too. Cases on stage 1
    // follow a textured stage 0.
    std::uint32_t whiteTexel = 0xffffffffu;
    const std::uint32_t white = dev->CreateTexture(0, ArgbImage(&whiteTexel, 1, 1), 0, 0);
    std::uint32_t texels[4] = {0xc0ff8040u, 0x8040c0ffu, 0xff20a060u, 0x60e0e020u};
    const std::uint32_t tex = dev->CreateTexture(0, ArgbImage(texels, 2, 2), 0, 0);
    ASSERT_NE(white, 0u);
    ASSERT_NE(tex, 0u);
    // One cascade: the stage it is set on, then operation and two arguments for colour and for
    // alpha. The cases differ in whether the texture reaches colour, alpha, both or neither.
    struct Case {
        const char* name;
        std::uint32_t stage;
        std::uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2;
    };
    const Case cases[] = {
        {"modulate both halves", 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
         D3DTA_DIFFUSE},
        {"modulate current, alpha from the texture", 0, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE,
         D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT},
        {"diffuse selected", 0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
         D3DTA_TEXTURE},
        {"texture selected, alpha disabled", 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {"complemented texture", 0, D3DTOP_MODULATE, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE, D3DTOP_MODULATE,
         D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {"texture added", 0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
        {"stage 1 modulates the current colour", 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE,
         D3DTA_CURRENT, D3DTA_TEXTURE},
        {"stage 1 modulates the diffuse colour", 1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE,
         D3DTA_TEXTURE, D3DTA_CURRENT},
    };
    // The four corners have different colours and alphas, and the quad leaves a margin of
    // background.
    const TLVertex v[4] = {{4, 4, 0.5f, 1, 0x80ff2040u, 0, 0},
                           {60, 4, 0.5f, 1, 0xc020ff80u, 1, 0},
                           {4, 44, 0.5f, 1, 0x404080ffu, 0, 1},
                           {60, 44, 0.5f, 1, 0xffc0c0c0u, 1, 1}};
    auto render = [&](const Case& c, std::uint32_t onStage) {
        dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff606060u, 1.0f, 0);
        dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // A stage takes part only if the one before it is active, so the cases on stage 1 need a
        // working stage 0. The coloured texture there also makes the current colour differ from
        // the diffuse colour.
        if (c.stage == 1) {
            dev->SetTexture(0, tex);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        }
        // The one difference between the two renderings of a case: handle 0 or the white texture.
        dev->SetTexture(c.stage, onStage);
        dev->SetTextureStageState(c.stage, D3DTSS_COLOROP, c.colourOp);
        dev->SetTextureStageState(c.stage, D3DTSS_COLORARG1, c.colourArg1);
        dev->SetTextureStageState(c.stage, D3DTSS_COLORARG2, c.colourArg2);
        dev->SetTextureStageState(c.stage, D3DTSS_ALPHAOP, c.alphaOp);
        dev->SetTextureStageState(c.stage, D3DTSS_ALPHAARG1, c.alphaArg1);
        dev->SetTextureStageState(c.stage, D3DTSS_ALPHAARG2, c.alphaArg2);
        EXPECT_TRUE(dev->BeginScene());
        dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, v, 4);
        dev->EndScene();
        std::vector<std::uint32_t> pixels = ReadBack();
        dev->SetTexture(c.stage, 0);
        dev->SetTexture(0, 0);
        // Stage 1 is turned off again, or it would stay active in the next case on stage 0. Stage
        // 0 needs no reset, as each case sets its operations and arguments anew.
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        return pixels;
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> none = render(c, 0), whiteBound = render(c, white);
        ASSERT_EQ(none.size(), static_cast<std::size_t>(kW * kH)) << c.name;
        EXPECT_EQ(none, whiteBound) << c.name;
        // If a draw failed in both renderings they would still be equal, so the centre must differ
        // from the background.
        EXPECT_NE(none[(kH / 2) * kW + kW / 2], 0x606060u) << c.name << ": nothing drawn";
    }
    dev->ReleaseTexture(tex);
    dev->ReleaseTexture(white);
}

namespace {

// What a run of frames left: the back buffer, the z-buffer and the front, as locked words.
struct FramesResult {
    // The whole 32-bit words, with the byte that ReadBack drops; in the z-buffer that byte is the
    // stencil.
    std::vector<std::uint32_t> back, z, front;
};

// Takes the lock and its unlock as member pointers, so one routine reads all three surfaces; the
// two must belong together. The calls are virtual as usual. A refused lock gives an empty vector
// and is not unlocked, and callers compare sizes before they compare words.
std::vector<std::uint32_t> LockedWords(RDevice* d, bool (RDevice::*lock)(ImageDesc*, bool), void (RDevice::*unlock)())
{
    std::vector<std::uint32_t> out;
    ImageDesc img{};
    if (!(d->*lock)(&img, false)) return out;
    for (std::uint32_t y = 0; y < img.height; ++y)
        for (std::uint32_t x = 0; x < img.width; ++x) {
            std::uint32_t v;
            std::memcpy(&v, img.levels[0].pixels + y * img.levels[0].pitch + x * 4, 4);
            out.push_back(v);
        }
    (d->*unlock)();
    return out;
}

// Frames that reach every way a picture gets into the surfaces: clears of the whole target and
// of a viewport, pretransformed triangles whose edges pass through pixel centres (culled both
// ways, depth-tested), a clipped viewport, projected geometry in a viewport off the origin,
// lines with their last pixel, points, stencil counting, words written through the back-buffer
// and z-buffer locks, presents in between (the next frame draws on what was presented) and a
// gamma ramp applied in software for one present. checkTarget is called with the frame's
// number after each present.
FramesResult DrawFrames(RDevice* d, const std::function<void(int)>& checkTarget)
{
    // Both the device that draws into its window and the one that draws off screen are taken
    // through this one sequence.
    FramesResult result;
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        // The generator starts from the same seed in each call, so both devices are given the same
        // shapes. The shift leaves 24 bits, so next(0x1000000) returns them unchanged as a random
        // colour.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    d->SetTexture(0, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff204060u, 1.0f, 0);
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    for (const std::uint32_t cull : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, cull);
        std::vector<TLVertex> triangles;
        // 60 triangles for each way of culling. Coordinates run from -1 to 64 across in steps of a
        // half, so they reach past the target and many edges run exactly through pixel centres,
        // where the fill rules decide.
        for (int i = 0; i < 3 * 60; ++i)
            triangles.push_back({static_cast<float>(next(2 * kW + 3)) * 0.5f - 1.0f,
                                 static_cast<float>(next(2 * kH + 3)) * 0.5f - 1.0f,
                                 static_cast<float>(next(100)) / 100.0f, 1, 0xff000000u | next(0x1000000), 0, 0});
        d->DrawPrimitive(D3DPT_TRIANGLELIST, kTLFvf, triangles.data(), static_cast<std::uint32_t>(triangles.size()));
    }
    d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // Frame 0 is checked before the first present, so the way the device draws is known from the
    // start.
    checkTarget(0);
    EXPECT_TRUE(d->Present(true));
    checkTarget(1);

    // A viewport off the origin: cleared, clipped pretransformed quads, projected triangles.
    d->SetViewport(RViewport{9, 5, 30, 22, 0.0f, 1.0f});
    d->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff603010u, 1.0f, 0);
    // Wider than the viewport on both sides. Only the part over columns 9 to 38, from row 5 to row
    // 12, may be drawn.
    const TLVertex wide[4] = {{-5, -5, 0.3f, 1, 0xff80ff00u, 0, 0},
                              {kW + 5.0f, -5, 0.3f, 1, 0xff80ff00u, 0, 0},
                              {-5, 12.5f, 0.3f, 1, 0xff00ff80u, 0, 0},
                              {kW + 5.0f, 12.5f, 0.3f, 1, 0xff00ff80u, 0, 0}};
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, wide, 4);
    struct V {
        float x, y, z;
        std::uint32_t c;
    };
    std::vector<V> projected;
    // Positions in steps of 0.05 over the whole parallel view, which the viewport now maps to 30 x
    // 22 pixels; depths run from 0 to 0.99.
    for (int i = 0; i < 3 * 20; ++i)
        projected.push_back({static_cast<float>(next(41)) / 20.0f - 1.0f, static_cast<float>(next(41)) / 20.0f - 1.0f,
                             -static_cast<float>(next(100)) / 100.0f, 0xff000000u | next(0x1000000)});
    d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZ | D3DFVF_DIFFUSE, projected.data(),
                     static_cast<std::uint32_t>(projected.size()));
    // Back to the whole target, or the lines, points and stencil quads below would be clipped.
    d->SetViewport(RViewport{0, 0, kW, kH, 0.0f, 1.0f});

    // Lines with their last pixel and points, over the depth test.
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    std::vector<TLVertex> lines, points;
    for (int i = 0; i < 2 * 30; ++i)
        lines.push_back(
            {static_cast<float>(next(kW)), static_cast<float>(next(kH)), 0.5f, 1, 0xff000000u | next(0x1000000), 0, 0});
    for (int i = 0; i < 40; ++i)
        points.push_back(
            {static_cast<float>(next(kW)), static_cast<float>(next(kH)), 0.5f, 1, 0xff000000u | next(0x1000000), 0, 0});
    d->DrawPrimitive(D3DPT_LINELIST, kTLFvf, lines.data(), static_cast<std::uint32_t>(lines.size()));
    d->DrawPrimitive(D3DPT_POINTLIST, kTLFvf, points.data(), static_cast<std::uint32_t>(points.size()));

    // Stencil: two overlapping quads count, a third draws where the count is 2.
    d->SetRenderState(D3DRENDERSTATE_STENCILENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_STENCILFUNC, D3DCMP_ALWAYS);
    // The stencil was cleared to 0 at the start and no draw has touched it since. The depth test
    // is off, so each quad adds 1 to all the pixels it covers.
    d->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_INCR);
    const TLVertex a[4] = {{4, 4, 0.5f, 1, 0xff101010u, 0, 0},
                           {30, 4, 0.5f, 1, 0xff101010u, 0, 0},
                           {4, 30.5f, 0.5f, 1, 0xff101010u, 0, 0},
                           {30, 30.5f, 0.5f, 1, 0xff101010u, 0, 0}};
    const TLVertex b[4] = {{20, 12, 0.5f, 1, 0xff202020u, 0, 0},
                           {50, 12, 0.5f, 1, 0xff202020u, 0, 0},
                           {20, 40, 0.5f, 1, 0xff202020u, 0, 0},
                           {50, 40, 0.5f, 1, 0xff202020u, 0, 0}};
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, a, 4);
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, b, 4);
    d->SetRenderState(D3DRENDERSTATE_STENCILFUNC, D3DCMP_EQUAL);
    // Only where the quads overlap, columns 20 to 29 and rows 12 to 30, has the count reached 2,
    // so the white quad over the whole target shows up just there.
    d->SetRenderState(D3DRENDERSTATE_STENCILREF, 2);
    d->SetRenderState(D3DRENDERSTATE_STENCILPASS, D3DSTENCILOP_KEEP);
    const TLVertex all[4] = {{0, 0, 0.5f, 1, 0xffffffffu, 0, 0},
                             {kW, 0, 0.5f, 1, 0xffffffffu, 0, 0},
                             {0, kH, 0.5f, 1, 0xffffffffu, 0, 0},
                             {kW, kH, 0.5f, 1, 0xffffffffu, 0, 0}};
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, all, 4);
    d->SetRenderState(D3DRENDERSTATE_STENCILENABLE, 0);

    // A gamma ramp applied in software for one present.
    RDeviceNative* native = nullptr;
    EXPECT_TRUE(d->GetInterface(IID_IDirect3DDevice7, reinterpret_cast<void**>(&native)));
    std::uint16_t ramp[3][256], identity[3][256];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            ramp[c][i] = static_cast<std::uint16_t>(65535 - i * 257);
            // The factor 257 maps 255 to 65535, so this ramp changes nothing; it is set after the
            // present to undo the inverted one.
            identity[c][i] = static_cast<std::uint16_t>(i * 257);
        }
    if (native) native->SetGammaRamp(ramp);
    EXPECT_TRUE(d->Present(true));
    checkTarget(2);
    if (native) native->SetGammaRamp(identity);

    // Words written through the locks of the back buffer and the z-buffer, then drawn over.
    ImageDesc img{};
    EXPECT_TRUE(d->LockBack(&img, true));
    // A failed EXPECT does not end the function, so the loop itself checks that there is memory to
    // write to.
    for (std::uint32_t y = 10; y < 20 && img.levels[0].pixels; ++y)
        for (std::uint32_t x = 3; x < 60; ++x) {
            const std::uint32_t v = 0xff000000u | (x * 4) << 16 | (y * 9) << 8 | 0x33;
            std::memcpy(img.levels[0].pixels + y * img.levels[0].pitch + x * 4, &v, 4);
        }
    d->UnlockBack();
    EXPECT_TRUE(d->LockZ(&img, true));
    for (std::uint32_t y = 0; y < kH && img.levels[0].pixels; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            // Depths that rise along x and y and wrap around within 24 bits, with x ^ y as the
            // stencil, which stays below 64.
            const std::uint32_t v = ((x * 0x30000u + y * 0x50000u) & 0xffffffu) << 8 | (x ^ y);
            std::memcpy(img.levels[0].pixels + y * img.levels[0].pitch + x * 4, &v, 4);
        }
    d->UnlockZ();
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    // Drawn at 0.4 with D3DCMP_LESSEQUAL, still set from the start of the function: it covers the
    // places whose written depth is 0.4 or more and leaves the rest, so the words from the lock
    // decide the picture.
    const TLVertex over[4] = {{0, 0, 0.4f, 1, 0xffff8040u, 0, 0},
                              {kW, 0, 0.4f, 1, 0xffff8040u, 0, 0},
                              {0, kH, 0.4f, 1, 0xffff8040u, 0, 0},
                              {kW, kH, 0.4f, 1, 0xffff8040u, 0, 0}};
    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLFvf, over, 4);
    EXPECT_TRUE(d->Present(true));
    checkTarget(3);
    // Nothing is drawn between the last present and these reads, so the front and the back buffer
    // should hold the same picture.
    result.front = LockedWords(d, &RDevice::LockFront, &RDevice::UnlockFront);
    result.back = LockedWords(d, &RDevice::LockBack, &RDevice::UnlockBack);
    result.z = LockedWords(d, &RDevice::LockZ, &RDevice::UnlockZ);
    return result;
}

} // namespace

// The fixture's device makes its own window and sizes it with itself, so it draws straight into
// it; a device on a window larger than its surfaces draws off screen and blits. Both give the
// same surfaces, whatever was drawn (up to a rounding of interpolated colours), and the front is
// the frame presented.
TEST_F(GlDevice, FramesDrawnIntoTheWindowMatchFramesDrawnOffScreen)
{
    auto* gl = static_cast<rendev::RDeviceGL*>(dev);
    // With null ramps the call changes nothing and tells whether the window supports hardware
    // gamma. If it does not, the device has to apply the ramp itself.
    const bool gammaInSoftware = SDL_SetWindowGammaRamp(dev->window, nullptr, nullptr, nullptr) != 0;
    const FramesResult straight = DrawFrames(dev, [&](int frame) {
        // A ramp applied in software needs the off-screen picture for one present.
        EXPECT_EQ(gl->DrawsIntoWindow(), frame != 2 || !gammaInSoftware) << "frame " << frame;
    });
    ASSERT_EQ(straight.back.size(), kW * kH);
    ASSERT_EQ(straight.z.size(), kW * kH);
    // Whole words are compared here, both surfaces coming from one device.
    ASSERT_EQ(straight.front, straight.back); // nothing drawn since the present

    // SDL chooses the pixel format when the window is created, so the depth and stencil sizes have
    // to be asked for before that.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* larger = SDL_CreateWindow("larger", 0, 0, kW + 16, kH + 12, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(larger, nullptr) << SDL_GetError();
    RDevice* other = nullptr;
    // A second device from the same library, alive together with the fixture's, so the two must
    // not disturb each other's GL state.
    ASSERT_EQ(LoadFactory()(&other), RDR_OK);
    ASSERT_TRUE(other->Init());
    RDeviceAdapter* otherAdapter = nullptr;
    for (RDeviceAdapter* a = other->adapters; a && !otherAdapter; a = a->next)
        if (a->kind == 1 && a->windowedUsable) otherAdapter = a;
    ASSERT_NE(otherAdapter, nullptr);
    ASSERT_EQ(other->OpenMode(larger, otherAdapter, -1, RDEVICE_OPEN_STENCIL), RDR_OK);
    // Opening takes the size of the window, 80 x 60, so the surfaces are then brought to the 64 x
    // 48 of the first device, leaving the window larger than they are.
    ASSERT_EQ(other->Resize(kW, kH), RDR_OK);
    const FramesResult offScreen = DrawFrames(other, [&](int frame) {
        EXPECT_FALSE(static_cast<rendev::RDeviceGL*>(other)->DrawsIntoWindow()) << "frame " << frame;
    });
    // Released before its window is destroyed, as the device does not own a window it was given.
    EXPECT_EQ(other->Release(), 0);
    SDL_DestroyWindow(larger);

    ASSERT_EQ(offScreen.back.size(), kW * kH);
    // Every pixel is covered alike and every depth and stencil word is the same; a colour
    // interpolated across a triangle may round the other way in a channel here and there (the
    // rasteriser works from the other end of the target: 2 pixels of 3,072 in one bit).
    int rounded = 0;
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        // Colours may differ by 1 in a channel, while the depth and stencil words below must be
        // identical.
        ASSERT_TRUE(Near(straight.back[i], offScreen.back[i], 1))
            << "back buffer at " << i % kW << "," << i / kW << std::hex << ": " << straight.back[i] << " against "
            << offScreen.back[i];
        ASSERT_TRUE(Near(straight.front[i], offScreen.front[i], 1)) << "front at " << i % kW << "," << i / kW;
        ASSERT_EQ(straight.z[i], offScreen.z[i]) << "z-buffer at " << i % kW << "," << i / kW;
        // Counts the pixels that made use of the tolerance; the limit below allows fewer than 30
        // of the 3072, so a general shift in colour would still fail.
        rounded += straight.back[i] != offScreen.back[i];
    }
    EXPECT_LT(rounded, static_cast<int>(kW * kH / 100));
    // The words drawn and written are all there (not two blank surfaces alike).
    EXPECT_GT(std::set<std::uint32_t>(straight.back.begin(), straight.back.end()).size(), 100u);
    // The depth pattern written through the lock has to show as many different words, apart from
    // the places the last quad covered.
    EXPECT_GT(std::set<std::uint32_t>(straight.z.begin(), straight.z.end()).size(), 100u);
}
