// The console's system font: text lands on the canvas where it was put, in its colour, clipped to
// the canvas; nothing to draw leaves the canvas as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "platform/SystemFont.h"

namespace {

class SystemFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        font = platform::SystemFont::Open(14, &error);
        ASSERT_NE(font, nullptr) << error;
    }

    // The bounding box of the pixels with any alpha: {left, top, right, bottom}, or all -1.
    static std::array<int, 4> Inked(const platform::TextCanvas& c)
    {
        std::array<int, 4> box{-1, -1, -1, -1};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                if ((c.pixels[static_cast<std::size_t>(y) * c.width + x] >> 24) == 0) continue;
                if (box[0] < 0) box = {x, y, x, y};
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
            }
        return box;
    }

    std::unique_ptr<platform::SystemFont> font;
};

TEST_F(SystemFontTest, TextLandsAtItsPlaceInItsColour)
{
    EXPECT_GT(font->LineSkip(), 10);
    platform::TextCanvas canvas(128, 64);
    font->Draw(canvas, "Hello", 20, 10, 0xffff0000u);
    const auto box = Inked(canvas);
    ASSERT_GE(box[0], 20);
    EXPECT_GE(box[1], 10);
    EXPECT_LT(box[3], 10 + font->LineSkip());
    // Every inked pixel is of the colour asked for (edges blended towards the transparent canvas);
    // the fully covered ones are exactly that colour.
    int opaque = 0;
    for (std::uint32_t p : canvas.pixels) {
        if ((p >> 24) == 0) continue;
        EXPECT_EQ(p & 0x0000ffffu, 0u) << std::hex << p;
        if ((p >> 24) == 0xff) {
            EXPECT_EQ(p, 0xffff0000u);
            ++opaque;
        }
    }
    EXPECT_GT(opaque, 10);
}

TEST_F(SystemFontTest, NothingToDrawLeavesTheCanvasAndOffCanvasTextIsClipped)
{
    platform::TextCanvas canvas(32, 16);
    const struct {
        const char* text;
        int x, y;
    } nothing[] = {{nullptr, 0, 0}, {"", 0, 0}, {"far right", 40, 0}, {"far below", 0, 40}, {"far left", -500, 0}};
    for (const auto& c : nothing) {
        font->Draw(canvas, c.text, c.x, c.y, 0xffffffffu);
        EXPECT_EQ(Inked(canvas)[0], -1) << (c.text ? c.text : "(null)");
    }
    // Partly off the canvas: the visible part is drawn, nothing is written outside.
    font->Draw(canvas, "WWWWWWWW", -6, -4, 0xffffffffu);
    EXPECT_NE(Inked(canvas)[0], -1);

    platform::TextCanvas empty(0, 0);
    font->Draw(empty, "text", 0, 0, 0xffffffffu);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST_F(SystemFontTest, TextIsUtf8)
{
    // A two-byte sequence is one letter: e-acute, whose accent reaches above the plain letter.
    platform::TextCanvas accented(32, 32);
    font->Draw(accented, "\xc3\xa9", 0, 0, 0xffffffffu);
    platform::TextCanvas plain(32, 32);
    font->Draw(plain, "e", 0, 0, 0xffffffffu);
    ASSERT_NE(Inked(accented)[0], -1);
    EXPECT_LT(Inked(accented)[1], Inked(plain)[1]);
    EXPECT_EQ(Inked(accented)[2] - Inked(accented)[0], Inked(plain)[2] - Inked(plain)[0]) << "one letter wide";
}

} // namespace
