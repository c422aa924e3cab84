/*
 * Unpacks blocks of 4x4 texels into 32-bit pixels with alpha in the top byte. DecodeDxt checks its
 * input once, then takes each block through a 16-entry scratch array: ColourBlock fills it, the
 * alpha half of the block overwrites the top bytes for kinds other than DXT1, and the part inside
 * the image is copied out. No state is kept between calls.
 */
#include "rendev/Dxt.h"

#include "image/ImageDesc.h"

namespace rendev {

namespace {

// The top bits are repeated in the low ones so that full intensity reaches 255: a 5-bit 31 gives
// 255 and 16 gives 132.
std::uint32_t Expand565(std::uint32_t c)
{
    const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// Weighs the three low bytes separately and rounds down: 255 and 0 with weights 2, 1 over 3 give
// 170. The top byte stays 0, so callers add the alpha.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t wa, std::uint32_t wb, std::uint32_t div)
{
    std::uint32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        r |= ((ca * wa + cb * wb) / div) << shift;
    }
    return r;
}

// The 16 colours (alpha 0xff, or 0 for the transparent entry of a 1-bit DXT1 block).
void ColourBlock(const std::uint8_t* p, bool allowTransparent, std::uint32_t out[16])
{
    const std::uint32_t c0 = p[0] | (p[1] << 8), c1 = p[2] | (p[3] << 8);
    std::uint32_t palette[4];
    palette[0] = Expand565(c0) | 0xff000000u;
    palette[1] = Expand565(c1) | 0xff000000u;
    // The order of the end colours selects the palette; equal ones count as the transparent mode
    // where that is allowed.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3) | 0xff000000u;
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3) | 0xff000000u;
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2) | 0xff000000u;
        palette[3] = 0;
    }
    const std::uint32_t bits = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
    for (int i = 0; i < 16; ++i) out[i] = palette[(bits >> (2 * i)) & 3];
}

} // namespace

bool DecodeDxt(std::uint32_t kind, const std::uint8_t* data, std::size_t bytes, std::uint32_t width,
               std::uint32_t height, std::uint32_t* out)
{
    if (!IsCompressedKind(kind) || !data || !out || width == 0 || height == 0) return false;
    const std::uint32_t blockBytes = CompressedBlockBytes(kind);
    const std::uint64_t bx = (width + 3) / 4, by = (height + 3) / 4;
    if (bx * by * blockBytes > bytes) return false;
    for (std::uint64_t y = 0; y < by; ++y) {
        for (std::uint64_t x = 0; x < bx; ++x) {
            const std::uint8_t* block = data + (y * bx + x) * blockBytes;
            std::uint32_t px[16];
            if (kind == kPixelDXT1) {
                ColourBlock(block, true, px);
            } else {
                ColourBlock(block + 8, false, px);
                if (kind == kPixelDXT2 || kind == kPixelDXT3) {
                    for (int i = 0; i < 16; ++i) {
                        // Two texels share a byte, low half first; times 17 spreads 0..15 over
                        // 0..255, so 8 becomes 136.
                        const std::uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
                        px[i] = (px[i] & 0xffffffu) | ((a * 17) << 24);
                    }
                } else {
                    const std::uint32_t a0 = block[0], a1 = block[1];
                    std::uint32_t alpha[8] = {a0, a1};
                    // With a0 above a1 there are six steps between them: 255 and 0 give alpha[2] =
                    // 1530 / 7 = 218. Otherwise there are four, and the last two entries are fixed
                    // at 0 and 255.
                    if (a0 > a1) {
                        for (int i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1) / 7;
                    } else {
                        for (int i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1) / 5;
                        alpha[6] = 0;
                        alpha[7] = 255;
                    }
                    std::uint64_t bits = 0;
                    // The 3-bit indices cross byte borders (texel 2 uses bits 6 to 8), so all 48
                    // bits are joined first.
                    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
                    for (int i = 0; i < 16; ++i) px[i] = (px[i] & 0xffffffu) | (alpha[(bits >> (3 * i)) & 7] << 24);
                }
            }
            for (int j = 0; j < 4; ++j) {
                const std::uint64_t row = y * 4 + j;
                if (row >= height) break;
                for (int i = 0; i < 4; ++i) {
                    const std::uint64_t col = x * 4 + i;
                    // Edge blocks reach past the image: at width 5 the second block supplies
                    // column 4 only.
                    if (col < width) out[row * width + col] = px[j * 4 + i];
                }
            }
        }
    }
    return true;
}

} // namespace rendev
