// The device rules that need no graphics layer: mode lists, adapters, texture size fitting,
// format choice, mip planning, the ring lock, vertex layouts and DXT decoding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/Pool.h"
#include "rendev/DeviceRules.h"
#include "rendev/Dxt.h"
#include "rendev/RDeviceGL.h"

using namespace rendev;

namespace {

// Every mode made here is 60 Hz with a native format of 0, so tests that use it vary size and
// depth only.
DisplayModeInfo M(std::uint32_t w, std::uint32_t h, std::uint32_t bpp) { return DisplayModeInfo{w, h, bpp, 60, 0}; }

} // namespace

// A mode counts as not smaller only when neither its size nor its depth is lower. That is a
// partial order, so the result depends on the order of reporting and a plain sort would not
// reproduce it: 800x600x16 stays in front of 320x200x32.
TEST(ModeList, InsertsBeforeFirstModeNotSmallerAndSkipsLowDepths)
{
    const std::vector<DisplayModeInfo> reported = {M(1024, 768, 32), M(640, 480, 8),   M(800, 600, 16),
                                                   M(640, 480, 32),  M(1024, 768, 16), M(320, 200, 32)};
    const auto list = OrderModes(reported);
    // Five of six: the 8-bit mode is dropped. This has to be an ASSERT, since the loop below
    // indexes expected with the list's own size.
    ASSERT_EQ(list.size(), 5u);
    // 800x600x16 goes before 1024x768x32; 640x480x32 before 1024x768x32 (800x600x16 has a lower
    // depth); 1024x768x16 before 1024x768x32; 320x200x32 before 640x480x32.
    const std::uint32_t expected[][3] = {
        {800, 600, 16}, {320, 200, 32}, {640, 480, 32}, {1024, 768, 16}, {1024, 768, 32}};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].width, expected[i][0]) << i;
        EXPECT_EQ(list[i].height, expected[i][1]) << i;
        EXPECT_EQ(list[i].bitDepth, expected[i][2]) << i;
    }
}

// Width, height and depth together make the key; refresh rate and native format don't take part in
// it. Since the first report is kept, a caller that wants the highest rate has to report it first.
TEST(ModeList, ListsEachSizeAndDepthOnce)
{
    // The system reports 1024x768x32 at three refresh rates (highest first) and in two pixel
    // layouts; the list holds it once, as first reported.
    const std::vector<DisplayModeInfo> reported = {
        DisplayModeInfo{1024, 768, 32, 144, 1}, DisplayModeInfo{1024, 768, 32, 75, 1},
        DisplayModeInfo{800, 600, 32, 60, 1}, DisplayModeInfo{1024, 768, 32, 60, 2},
        DisplayModeInfo{1024, 768, 16, 60, 3}};
    const auto list = OrderModes(reported);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].width, 800u);
    // 1024x768x16 was reported last but goes before 1024x768x32, the first entry that is not
    // smaller in both size and depth. 800x600x32 is smaller in size and is passed over.
    EXPECT_EQ(list[1].bitDepth, 16u);
    EXPECT_EQ(list[2].width, 1024u);
    EXPECT_EQ(list[2].bitDepth, 32u);
    EXPECT_EQ(list[2].refreshRate, 144u);
    EXPECT_EQ(list[2].nativeFormat, 1u);

    // Repeated refresh rates do not use up the hundred entries of a device record.
    DisplayInfo d;
    // This makes 200 reports of 100 sizes, 100x100 to 199x199. Cutting at a hundred before
    // removing repeats would keep only 50 sizes and end at width 149.
    for (std::uint32_t i = 0; i < 100; ++i)
        for (std::uint32_t hz : {120u, 60u}) d.modes.push_back(DisplayModeInfo{100 + i, 100 + i, 32, hz, 0});
    Pool pool(kRDevicePoolChunk);
    RDeviceAdapter* head = BuildAdapterList(pool, {d});
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->modeCount, 100);
    EXPECT_EQ(head->modes[99].width, 199u);
    // modeDescs runs parallel to modes, so entry 99 describes the 199-wide mode, with the 120 Hz
    // report that came first.
    EXPECT_EQ(head->modeDescs[99]->refreshRate, 120u);
}

TEST(Adapters, PrimaryListsThreeKindsSecondaryNoSoftwareAndNoWindow)
{
    // The pool is handed to the builder and stays in scope for as long as the adapter records are
    // read; the test itself releases none of them.
    Pool pool(kRDevicePoolChunk);
    DisplayInfo primary;
    primary.modes = {M(640, 480, 32), M(800, 600, 16), M(1024, 768, 32)};
    primary.desktopBitDepth = 32;
    DisplayInfo secondary;
    secondary.modes = {M(1280, 1024, 32)};
    // The position in the vector decides which display is primary: the first gets kinds 0, 1 and
    // 2, the next only 1 and 2, which makes the five records expected below.
    RDeviceAdapter* head = BuildAdapterList(pool, {primary, secondary});

    std::vector<RDeviceAdapter*> list;
    for (RDeviceAdapter* a = head; a; a = a->next) list.push_back(a);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->kind, 0);
    EXPECT_EQ(list[1]->kind, 1);
    EXPECT_EQ(list[2]->kind, 2);
    EXPECT_EQ(list[3]->kind, 1);
    EXPECT_EQ(list[4]->kind, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(list[i]->windowedCapable);
        EXPECT_TRUE(list[i]->windowedUsable);
        // A null adapterGuid marks the primary display's records; the secondary display's records
        // must carry one.
        EXPECT_EQ(list[i]->adapterGuid, nullptr);
        // The 16-bit mode is not taken: the device renders to 32-bit targets only.
        ASSERT_EQ(list[i]->modeCount, 2);
        EXPECT_EQ(list[i]->modes[0].width, 640u);
        // With 800x600x16 left out, 1024x768 moves up to index 1. The modes and modeDescs arrays
        // must skip the same entries to stay in step.
        EXPECT_EQ(list[i]->modes[1].width, 1024u);
        ASSERT_NE(list[i]->modeDescs[1], nullptr);
        EXPECT_EQ(list[i]->modeDescs[1]->width, 1024u);
    }
    for (int i = 3; i < 5; ++i) {
        EXPECT_FALSE(list[i]->windowedCapable);
        EXPECT_FALSE(list[i]->windowedUsable);
        EXPECT_NE(list[i]->adapterGuid, nullptr);
    }
    EXPECT_STREQ(list[2]->name, "Hardware transform and lighting");
    // The GUID is compared by value through the pointer, so the record may point at its own copy
    // of the identifier.
    EXPECT_EQ(*list[2]->deviceGuid, IID_IDirect3DTnLHalDevice);
    // The transform and lighting bit is what tells kind 2 from kind 1 in the capabilities, and it
    // must agree with the device GUID above.
    EXPECT_TRUE(list[2]->deviceDesc.devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_FALSE(list[1]->deviceDesc.devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
}

TEST(Adapters, KeepsTheFirstHundredModesAndNeedsTheDesktopDepthForWindows)
{
    Pool pool(kRDevicePoolChunk);
    DisplayInfo d;
    // Sizes rise from 100 to 229, so keeping the first hundred leaves 199 as the last width and
    // drops 200 to 229.
    for (std::uint32_t i = 0; i < 130; ++i) d.modes.push_back(M(100 + i, 100 + i, 32));
    d.desktopBitDepth = 16; // no listed mode has it
    RDeviceAdapter* head = BuildAdapterList(pool, {d});
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->modeCount, 100);
    EXPECT_EQ(head->modes[99].width, 199u);
    // Capable and usable are separate answers: the primary display can show windows, but a window
    // also needs a listed mode of the desktop's depth, and here all are 32-bit against a 16-bit
    // desktop.
    EXPECT_TRUE(head->windowedCapable);
    EXPECT_FALSE(head->windowedUsable);
}

TEST(TextureSize, FitsToPowersOfTwo)
{
    // The rule is not rounding to the nearest: 3, 100 and 200 go up, while 257, 300, 1000 and 3000
    // go down, so 1000 gives 512 although 1024 is closer. 4096 is already a power of two but is
    // held to 2048, and 0 gives 1 so that no side is ever empty.
    const std::uint32_t cases[][2] = {{1, 1},       {2, 2},       {3, 4},       {200, 256},  {256, 256},
                                      {257, 256},   {300, 256},   {100, 128},   {1000, 512}, {1024, 1024},
                                      {2048, 2048}, {3000, 2048}, {4096, 2048}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(FitTextureSize(c[0]), c[1]) << c[0];
}

namespace {

std::vector<PixelFormat> Formats(std::initializer_list<PixelFormat> list) { return std::vector<PixelFormat>(list); }

PixelFormat Rgb24() { return MakePixelFormat(24, 0xff0000, 0xff00, 0xff); }

} // namespace

TEST(TextureFormatChoice, FollowsTheSearchOrder)
{
    const auto argb = pixel_formats::A8R8G8B8(), xrgb = pixel_formats::X8R8G8B8(), r565 = pixel_formats::R5G6B5();
    const auto x555 = pixel_formats::X1R5G5B5(), a555 = pixel_formats::A1R5G5B5(), a444 = pixel_formats::A4R4G4B4();
    const auto dxt1 = MakeKindFormat(kPixelDXT1), dxt5 = MakeKindFormat(kPixelDXT5);

    // The table stands for the formats a device offers, in its order; expected is an index into
    // it, or -1 when no entry is acceptable.
    struct Case {
        const char* what;
        PixelFormat image;
        std::uint32_t flags;
        std::vector<PixelFormat> table;
        int expected;
    };
    // Preference outranks table position: ARGB32 without 0x200 passes the 1-bit alpha format at
    // index 1 for the 4-bit one at index 2, and a palette image passes ARGB at 0 for the format
    // without alpha at 1. The last case gives -1 because A1R5G5B5 is replaced neither by 4-bit
    // alpha nor by a format with none.
    const Case cases[] = {
        {"24-bit keeps depth with 0x200", Rgb24(), 0x204, Formats({xrgb, r565}), 0},
        {"24-bit without 0x200 falls to 16 bits", Rgb24(), 0, Formats({xrgb, r565}), 1},
        {"ARGB32 with 0x200", argb, 0x204, Formats({r565, a444, argb, xrgb}), 2},
        {"ARGB32 without 0x200 takes 4-bit alpha", argb, 0, Formats({r565, a555, a444, argb}), 2},
        {"palette is 8/8/8/0", pixel_formats::Palette8(), 0x200, Formats({argb, xrgb}), 1},
        {"DXT1 native wins", dxt1, 0, Formats({argb, dxt1}), 1},
        {"DXT5 without DXT, registry flags", dxt5, 0x204, Formats({r565, a444, argb, xrgb}), 2},
        {"DXT5 without DXT, no flags", dxt5, 0, Formats({r565, a444, argb, xrgb}), 1},
        {"DXT1 without DXT takes 1-bit alpha", dxt1, 0, Formats({argb, r565, a555}), 2},
        {"DXT2 without DXT has none", MakeKindFormat(kPixelDXT2), 0x204, Formats({argb, a444}), -1},
        {"bump maps have none", MakeKindFormat(kPixelBump), 0, Formats({argb}), -1},
        {"X1R5G5B5 exact", x555, 0, Formats({argb, r565, x555}), 2},
        {"A1R5G5B5 with only 4444 and 565", a555, 0, Formats({r565, a444}), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseTextureFormat(c.image, c.flags, c.table.data(), static_cast<int>(c.table.size())), c.expected)
            << c.what;
}

// After the width, height and level count of the image come the square-only flag, the minimum
// width and height, the maximum width and height, and whether mip filtering is in use.
TEST(MipPlan, CountsAndSkipsLevels)
{
    // 300 x 100 fitted is 256 x 128, one level.
    MipPlan p = PlanMipLevels(FitTextureSize(300), FitTextureSize(100), 1, false, 1, 1, 2048, 2048, true);
    EXPECT_EQ(p.width, 256u);
    EXPECT_EQ(p.height, 128u);
    EXPECT_EQ(p.levels, 1u);
    // Square-only devices square the size.
    p = PlanMipLevels(256, 64, 1, true, 1, 1, 2048, 2048, true);
    EXPECT_EQ(p.width, 256u);
    // The shorter side grows to the longer one, 64 to 256, rather than the longer one shrinking.
    EXPECT_EQ(p.height, 256u);
    // A device maximum of 512 with a 2048 image of 4 levels starts at image level 2.
    p = PlanMipLevels(2048, 2048, 4, false, 1, 1, 512, 512, true);
    EXPECT_EQ(p.width, 512u);
    // Levels 0 and 1 are 2048 and 1024, both over the limit. Levels 2 and 3, at 512 and 256,
    // remain, hence two levels starting from image level 2.
    EXPECT_EQ(p.levels, 2u);
    EXPECT_EQ(p.firstImageLevel, 2u);
    // Every level too large: one level of the maximum size from level 0.
    p = PlanMipLevels(2048, 2048, 1, false, 1, 1, 512, 512, true);
    EXPECT_EQ(p.width, 512u);
    EXPECT_EQ(p.levels, 1u);
    EXPECT_EQ(p.firstImageLevel, 0u);
    // Smaller than the minimum: one level of the minimum size.
    p = PlanMipLevels(2, 2, 1, false, 8, 8, 512, 512, true);
    EXPECT_EQ(p.width, 8u);
    EXPECT_EQ(p.levels, 1u);
    // Without mip filtering one level only.
    p = PlanMipLevels(64, 64, 7, false, 1, 1, 2048, 2048, false);
    EXPECT_EQ(p.levels, 1u);
    p = PlanMipLevels(64, 16, 12, false, 1, 1, 2048, 2048, true);
    // The count stops when the first side reaches 1: 64x16, 32x8, 16x4, 8x2, 4x1. Twelve levels
    // were asked for, and even a chain down to 1x1 would have seven.
    EXPECT_EQ(p.levels, 5u); // 64x16 .. 4x1
}

TEST(RingLock, AppendsWithinAFrameAndStartsAfreshWhenFull)
{
    // The buffer holds 100 vertices of 36 bytes. The stamp of -1 matches no frame used here, so
    // the first lock counts as the start of a new frame.
    RVertexBuffer vb{nullptr, 100, 36, -1, 0};
    bool discard = false;
    EXPECT_EQ(RingLock(vb, 1, 40, &discard), 0);
    EXPECT_TRUE(discard);
    // The result is a position in vertices, not bytes: the second batch starts at 40, right after
    // the first, and 80 is still below 100.
    EXPECT_EQ(RingLock(vb, 1, 40, &discard), 40);
    EXPECT_FALSE(discard);
    // 40 + 40 + 20 is not below 100: start afresh.
    EXPECT_EQ(RingLock(vb, 1, 20, &discard), 0);
    EXPECT_TRUE(discard);
    // Starting afresh resets fill to the size of the new batch alone, 20, and not to 100 or 0.
    EXPECT_EQ(vb.fill, 20u);
    // The first lock of the next frame discards whatever fill says.
    EXPECT_EQ(RingLock(vb, 2, 10, &discard), 0);
    EXPECT_TRUE(discard);
    EXPECT_EQ(vb.frameStamp, 2);
    // Too many vertices: refused, nothing changes.
    const RVertexBuffer before = vb;
    // Both refusals, one vertex over capacity and a count of zero, must come before any write to
    // the buffer record, because later locks rely on fill and frameStamp.
    EXPECT_EQ(RingLock(vb, 2, 101, &discard), -1);
    EXPECT_EQ(RingLock(vb, 2, 0, &discard), -1);
    EXPECT_EQ(vb.fill, before.fill);
    EXPECT_EQ(vb.frameStamp, before.frameStamp);
}

TEST(RingLock, StrideZeroNeverAppends)
{
    // discard starts as true, so the checks below prove that the call itself sets it to false.
    // With no stride the bookkeeping is left alone: each lock returns 0 and the stamp stays at -1.
    RVertexBuffer vb{nullptr, 100, 0, -1, 0};
    bool discard = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RingLock(vb, 1, 10, &discard), 0);
        EXPECT_FALSE(discard);
        EXPECT_EQ(vb.frameStamp, -1);
    }
}

TEST(VertexFormat, Layouts)
{
    const VertexLayout a = ParseVertexFormat(0x152); // XYZ | NORMAL | DIFFUSE | TEX1
    // Position 12, normal 12, diffuse 4 and one set of two floats 8 make 36 bytes; each offset is
    // the sum of the parts before it.
    EXPECT_EQ(a.size, 36u);
    EXPECT_EQ(a.normal, 12);
    EXPECT_EQ(a.diffuse, 24);
    EXPECT_EQ(a.texOffset[0], 28);
    const VertexLayout b = ParseVertexFormat(0x104); // XYZRHW | TEX1
    // The fourth position float brings the position to 16 bytes, so the texture set starts at 16
    // and ends at 24.
    EXPECT_EQ(b.size, 24u);
    EXPECT_TRUE(b.pretransformed);
    EXPECT_EQ(b.texOffset[0], 16);
    // LVERTEX-like: XYZ | RESERVED1 | DIFFUSE | SPECULAR | TEX1
    const VertexLayout c =
        ParseVertexFormat(D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    EXPECT_EQ(c.size, 32u);
    // The reserved word takes four bytes after the position, moving diffuse from 12 to 16.
    EXPECT_EQ(c.diffuse, 16);
    EXPECT_EQ(c.specular, 20);
    // Two sets, the second of three floats; blend weights.
    const VertexLayout d = ParseVertexFormat(D3DFVF_XYZB2 | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1));
    EXPECT_EQ(d.blendWeights, 2u);
    // Position and two weights take 20 bytes. Set 0 has the default two floats, 8 bytes, so set 1
    // starts at 28 and its three floats end the vertex at 40.
    EXPECT_EQ(d.texOffset[1], 20 + 8);
    EXPECT_EQ(d.texSize[1], 3u);
    EXPECT_EQ(d.size, 20u + 8u + 12u);
}

TEST(Dxt, DecodesBlocksAndRejectsShortData)
{
    // DXT1 block: colour 0 pure red, colour 1 pure blue, indices 0,1,2,3 in the first row.
    const std::uint8_t dxt1[8] = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0x00, 0x00, 0x00};
    std::uint32_t px[16];
    // Colours are little-endian 5-6-5 words, 0xf800 and 0x001f, and 0xe4 read two bits at a time
    // from the low end gives 0, 1, 2, 3. Output pixels are 0xAARRGGBB.
    ASSERT_TRUE(DecodeDxt(kPixelDXT1, dxt1, sizeof dxt1, 4, 4, px));
    EXPECT_EQ(px[0], 0xffff0000u);
    EXPECT_EQ(px[1], 0xff0000ffu);
    EXPECT_EQ(px[2], 0xffaa0055u); // 2/3 red + 1/3 blue
    EXPECT_EQ(px[4], 0xffff0000u); // second row: index 0
    // c0 <= c1 gives the transparent entry 3.
    const std::uint8_t dxt1a[8] = {0x1f, 0x00, 0x00, 0xf8, 0xc0, 0x00, 0x00, 0x00};
    ASSERT_TRUE(DecodeDxt(kPixelDXT1, dxt1a, sizeof dxt1a, 4, 4, px));
    // Here colour 0 is 0x001f, below 0xf800, and the top two bits of 0xc0 select entry 3 for the
    // fourth pixel.
    EXPECT_EQ(px[3] >> 24, 0u);
    // DXT5 alpha: a0 255, a1 0, every index 1 -> alpha 0.
    std::uint8_t dxt5[16] = {255, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};
    // A DXT5 block is eight bytes of alpha followed by eight bytes of colour, so the DXT1 block
    // fits unchanged as its second half.
    std::memcpy(dxt5 + 8, dxt1, 8);
    ASSERT_TRUE(DecodeDxt(kPixelDXT5, dxt5, sizeof dxt5, 4, 4, px));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i] >> 24, 0u) << i;
    // A 2 x 2 level still needs one whole block.
    EXPECT_TRUE(DecodeDxt(kPixelDXT1, dxt1, 8, 2, 2, px));
    EXPECT_FALSE(DecodeDxt(kPixelDXT1, dxt1, 7, 4, 4, px));
    // An 8 x 4 DXT5 image needs two blocks, 32 bytes, and only 16 are given. The refusal must come
    // before any pixel is written past the first block, as px has room for just 16.
    EXPECT_FALSE(DecodeDxt(kPixelDXT5, dxt5, 16, 8, 4, px));
    EXPECT_FALSE(DecodeDxt(kPixelDirect, dxt1, 8, 4, 4, px));
}

TEST(BuiltinFormats, MatchTheirPixelLayouts)
{
    // The checks below read entries 0 to 5 by position, so new formats can be added after them but
    // not in between.
    ASSERT_GE(BuiltinTextureFormatCount(), 6);
    PixelFormat f;
    GlFormat g;
    BuiltinTextureFormat(0, &f, &g);
    EXPECT_EQ(f, pixel_formats::A8R8G8B8());
    BuiltinTextureFormat(1, &f, &g);
    EXPECT_EQ(f, pixel_formats::X8R8G8B8());
    BuiltinTextureFormat(2, &f, &g);
    EXPECT_EQ(f, pixel_formats::R5G6B5());
    BuiltinTextureFormat(3, &f, &g);
    EXPECT_EQ(f, pixel_formats::X1R5G5B5());
    BuiltinTextureFormat(4, &f, &g);
    EXPECT_EQ(f, pixel_formats::A1R5G5B5());
    BuiltinTextureFormat(5, &f, &g);
    EXPECT_EQ(f, pixel_formats::A4R4G4B4());
    EXPECT_EQ(g.bytesPerPixel, 2u);
}

TEST(DeviceRules, DrawsBecomeListsOfTheirFamily)
{
    // Descending indices make a lookup through this array differ from plain counting, so an
    // ignored index array would show up in the indexed case.
    const std::uint16_t backwards[5] = {4, 3, 2, 1, 0};
    struct Case {
        const char* name;
        std::uint32_t type;
        const std::uint16_t* indices;
        std::uint32_t count;
        std::vector<std::uint16_t> expected; // with base 10
    };
    // In a strip, every second triangle swaps its last two vertices to keep the winding: 11, 13,
    // 12. A fan triangle is rotated, 11, 12, 10, which keeps the winding too. The indexed fan
    // reads 4, 3, 2, 1 and adds the base of 10, giving 13, 12, 14 first.
    const Case cases[] = {
        {"points", D3DPT_POINTLIST, nullptr, 3, {10, 11, 12}},
        {"line list, odd vertex dropped", D3DPT_LINELIST, nullptr, 5, {10, 11, 12, 13}},
        {"line strip", D3DPT_LINESTRIP, nullptr, 4, {10, 11, 11, 12, 12, 13}},
        {"triangle list, leftover dropped", D3DPT_TRIANGLELIST, nullptr, 7, {10, 11, 12, 13, 14, 15}},
        {"strip keeps each triangle's first vertex first",
         D3DPT_TRIANGLESTRIP,
         nullptr,
         5,
         {10, 11, 12, 11, 13, 12, 12, 13, 14}},
        {"fan starts each triangle at its rim vertex",
         D3DPT_TRIANGLEFAN,
         nullptr,
         5,
         {11, 12, 10, 12, 13, 10, 13, 14, 10}},
        {"indexed fan", D3DPT_TRIANGLEFAN, backwards, 4, {13, 12, 14, 12, 11, 14}},
        {"too few for a triangle", D3DPT_TRIANGLESTRIP, nullptr, 2, {}},
    };
    for (const Case& c : cases) {
        // The 99 already in the vector must survive, which shows that the call appends and lets
        // several draws share one list.
        std::vector<std::uint16_t> out = {99};
        EXPECT_TRUE(AppendListIndices(c.type, c.indices, c.count, 10, out)) << c.name;
        std::vector<std::uint16_t> expected = {99};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(out, expected) << c.name;
    }
    std::vector<std::uint16_t> out;
    // An unknown type returns false and adds nothing, unlike a known type with too few vertices,
    // which returns true and also adds nothing.
    EXPECT_FALSE(AppendListIndices(99, nullptr, 3, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(FamilyOf(D3DPT_TRIANGLEFAN), PrimitiveFamily::Triangles);
    EXPECT_EQ(FamilyOf(D3DPT_LINESTRIP), PrimitiveFamily::Lines);
    EXPECT_EQ(FamilyOf(0), PrimitiveFamily::None);
}
