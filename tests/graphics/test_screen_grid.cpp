/*
 * Checks how ScreenGrid divides the screen into tile slots and draws them in two passes. Init
 * sizes the grid, CreateSlots makes a texture for each slot, SetViewport picks the visible tiles,
 * Draw1 fills and draws them, and Draw2 goes over the marked ones for their further layers. The
 * recording device and the counting tile source show what each step did. Init also reads the
 * global background's bottom margin, so a test that changes it sets it back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <utility>

#include "RecordingDevice.h"
#include "graphics/Background.h"
#include "graphics/ScreenGrid.h"

namespace {

// A device that lists one texture format with an 8-bit alpha channel.
class TileDevice : public RecordingDevice {
public:
    TileDevice(std::uint32_t w, std::uint32_t h) : RecordingDevice(8, w, h)
    {
        // The format without alpha comes first, so a grid that simply took the first one would
        // show index 0 instead of 1.
        formats[0] = pixel_formats::R5G6B5();
        formats[1] = pixel_formats::A8R8G8B8();
        textureFormats = formats;
        textureFormatCount = 2;
    }
    PixelFormat formats[2];
};

// Counts the tile fills and hands out one header for every tile.
class CountingSource : public TileSource {
public:
    bool FillTile(TileSlot& slot, int x, int y) override
    {
        // A set keeps each tile once, so its size counts different tiles and not calls.
        fills.insert({x, y});
        slot.header = header;
        return true;
    }
    float TileDepth(std::uint32_t value) const override { return static_cast<float>(value) / 255.0f; }
    std::set<std::pair<int, int>> fills;
    TileHeader header;
};

class ScreenGridTest : public ::testing::Test {
protected:
    void TearDown() override { grid.Free(); }
    ScreenGrid grid;
};

// Twice the width is 2048, or 32 tiles of 64, and one spare on each side makes 34. Twice the
// height is 1536, or 24 tiles, which makes 26. Init alone creates no textures, so there are no
// slots yet.
TEST_F(ScreenGridTest, SlotsCoverTwiceTheScreenAndASpareTileEachSide)
{
    RecordingDevice device(8, 1024, 768);
    grid.Init(64, 64);
    EXPECT_EQ(grid.slotsX, 34);
    EXPECT_EQ(grid.slotsY, 26);
    EXPECT_EQ(grid.endX, 34);
    EXPECT_FALSE(grid.HasSlots());
    EXPECT_EQ(grid.textureFormat, -1);
}

TEST_F(ScreenGridTest, ViewportsGiveScaleAndTheVisibleTiles)
{
    RecordingDevice device(8, 640, 480);
    grid.Init(64, 64);
    struct Case {
        int x0, y0, x1, y1;
        int firstX, endX, firstY, endY;
        float scaleX;
    };
    // The end is exclusive and rounds up: 630 / 64 gives 10 and 576 / 64 gives exactly 9. A
    // negative start takes one tile more than truncation gives, even on a tile border, so -10
    // gives -1 and -64 gives -2. The scale is screen over viewport, 640 / 1280 = 0.5 in the third
    // row and 640 / 64 = 10 in the last.
    const Case cases[] = {
        {-10, 0, 630, 480, -1, 10, 0, 8, 1.0f},
        {-64, 0, 576, 480, -2, 9, 0, 8, 1.0f},
        {0, 64, 1280, 1024, 0, 20, 1, 16, 0.5f},
        {-100, -130, -36, -66, -2, 0, -3, -1, 10.0f},
    };
    for (const Case& c : cases) {
        grid.SetViewport(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(grid.firstX, c.firstX) << c.x0;
        EXPECT_EQ(grid.endX, c.endX) << c.x1;
        EXPECT_EQ(grid.firstY, c.firstY) << c.y0;
        EXPECT_EQ(grid.endY, c.endY) << c.y1;
        EXPECT_FLOAT_EQ(grid.scaleX, c.scaleX) << c.x0;
    }
    grid.SetViewport(5, 5, 5, 100); // empty: nothing changes, nothing divides by zero
    EXPECT_FLOAT_EQ(grid.scaleX, 10.0f);
}

TEST_F(ScreenGridTest, TheBottomBandIsBoundToTheScreen)
{
    // Fractions are cut off, the result stays within 0 and the screen height, and NaN, which
    // compares false with everything, must still give 0.
    const struct {
        double band;
        int bound;
    } cases[] = {
        {-1e300, 0}, {-100000, 0},  {-1, 0},      {0.5, 0}, {12.7, 12},      {479.9, 479},
        {480, 480},  {100000, 480}, {1e300, 480}, {NAN, 0}, {INFINITY, 480},
    };
    for (const auto& c : cases) EXPECT_EQ(BoundBottomBand(c.band, 480), c.bound) << c.band;
    EXPECT_EQ(BoundBottomBand(10, -5), 0) << "no screen";

    // Whatever the background's field holds, the grid counts the rows of the screen above the
    // band: never more than the screen has, never fewer than none.
    RecordingDevice device(8, 640, 480);
    const struct {
        int band;
        int rows;
    } fields[] = {{INT_MIN, 480}, {-100000, 480}, {100, 380}, {480, 0}, {INT_MAX, 0}};
    for (const auto& f : fields) {
        background.dwnMargin = f.band;
        grid.Init(64, 64);
        EXPECT_EQ(grid.screenH, f.rows) << f.band;
        // Rounding up plus two spares: 380 rows give (760 + 63) / 64 = 12, so 14 slots, and no
        // rows at all still leave 2.
        EXPECT_EQ(grid.slotsY, (2 * f.rows + 63) / 64 + 2) << f.band;
        grid.SetViewport(0, 0, 640, 480);
        EXPECT_FLOAT_EQ(grid.scaleY, static_cast<float>(f.rows) / 480.0f) << f.band;
    }
    // The background is shared by the whole program, so a margin left here would shrink the grids
    // of later tests.
    background.dwnMargin = 0;
}

TEST_F(ScreenGridTest, ResetTilesMakesTheNextFirstPassRefillEverySlot)
{
    TileDevice device(128, 128);
    grid.Init(64, 64);
    ASSERT_TRUE(grid.CreateSlots());
    EXPECT_EQ(grid.textureFormat, 1) << "the format with 8 bits of alpha";
    EXPECT_EQ(device.created, grid.slotsX * grid.slotsY);
    grid.SetViewport(0, 0, 128, 128);
    CountingSource source;
    grid.Draw1(source, 0, 0);
    EXPECT_EQ(source.fills.size(), 4u) << "the 2 x 2 visible tiles";
    grid.ResetTiles();
    // The set of fills would not grow if the same tiles were filled again, so the reset is checked
    // on the slots' cached coordinates.
    EXPECT_EQ(grid.Slot(0, 0)->cachedX, ScreenGrid::kNoTile);
    EXPECT_EQ(grid.Slot(1, 1)->cachedY, ScreenGrid::kNoTile);
}

TEST_F(ScreenGridTest, TheSecondPassDrawsOnlyMarkedTilesAndTheirFurtherLayers)
{
    TileDevice device(128, 128);
    grid.Init(64, 64);
    ASSERT_TRUE(grid.CreateSlots());
    grid.SetViewport(0, 0, 128, 128);
    CountingSource source;
    source.header.lowest = 10;
    source.header.highest = 12;
    // Bit n of the mask says that depth n occurs in the tile. Depth 11 lies between lowest and
    // highest but has no bit, so the second pass must skip it.
    source.header.mask[0] = (1u << 10) | (1u << 12);
    grid.Draw1(source, 0, 0);
    // With the entry erased, its presence later proves that the second pass itself set the state.
    device.states.erase(D3DRENDERSTATE_ALPHAREF);
    grid.Draw2(source);
    EXPECT_EQ(device.states.count(D3DRENDERSTATE_ALPHAREF), 0u) << "nothing marked";

    grid.InvalidateRect(70, 0, 80, 10); // tile (1, 0) only
    EXPECT_FALSE(grid.Slot(0, 0)->marked);
    EXPECT_TRUE(grid.Slot(1, 0)->marked);
    grid.Draw2(source);
    EXPECT_EQ(device.states[D3DRENDERSTATE_ALPHAREF], 12u) << "depth 11 is absent, 10 is the first pass's";

    // A tile with only its lowest value is never redrawn.
    source.header.highest = 10;
    source.header.mask[0] = 1u << 10;
    // A slot gets its copy of the header in FillTile, so the tiles must be filled again before the
    // changed header counts.
    grid.ResetTiles();
    grid.Draw1(source, 0, 0);
    grid.InvalidateRect(0, 0, 128, 128);
    device.states.erase(D3DRENDERSTATE_ALPHAREF);
    grid.Draw2(source);
    EXPECT_EQ(device.states.count(D3DRENDERSTATE_ALPHAREF), 0u);
    EXPECT_EQ(device.states[D3DRENDERSTATE_ALPHATESTENABLE], 0u) << "restored";
}

TEST_F(ScreenGridTest, NoSlotsMeansThePassesDoNothing)
{
    // The plain recording device offers no texture format with alpha, unlike TileDevice. The
    // passes and InvalidateRect must all cope with a grid that was sized but never got its slots.
    RecordingDevice device(8, 128, 128);
    grid.Init(64, 64);
    EXPECT_FALSE(grid.CreateSlots()) << "no texture format with alpha";
    CountingSource source;
    grid.Draw1(source, 0, 0);
    grid.InvalidateRect(0, 0, 128, 128);
    grid.Draw2(source);
    EXPECT_TRUE(source.fills.empty());
    EXPECT_TRUE(device.states.empty());
}

} // namespace
