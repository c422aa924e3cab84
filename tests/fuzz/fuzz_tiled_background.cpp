// Fuzz target: tiled background files. A damaged file is refused before anything is allocated for
// it; a file taken is consistent (every record present, summaries within 0..255). The builder of
// tile records runs on a small picture made from the input too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/Stream.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TiledBackground.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tests/graphics/ImageFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    imagefix::Bytes b;
    b.U32(70).U32(40).U32(64).U32(64).U32(2).U32(1);
    std::string record(64 * 64 * 4 + 40, '\0');
    record[4] = '\x20';
    fuzzimage::WriteSeeds({b.data + record + record, b.data + record, b.data.substr(0, 10)}, "bkg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FileStream stream;
    stream.OpenMemory(size ? data : reinterpret_cast<const std::uint8_t*>(""), size);
    TiledBackground tiles;
    if (ReadTiledBackground(stream, tiles, nullptr)) {
        if (tiles.records.size() != tiles.recordSize * tiles.tilesX * tiles.tilesY) std::abort();
        std::uint64_t layers = 0;
        for (std::uint32_t y = 0; y < tiles.tilesY; ++y)
            for (std::uint32_t x = 0; x < tiles.tilesX; ++x) {
                const std::uint8_t* r = tiles.Record(static_cast<int>(x), static_cast<int>(y));
                TileHeader h;
                std::memcpy(&h.lowest, r, 4);
                std::memcpy(&h.highest, r + 4, 4);
                std::memcpy(h.mask, r + 8, 32);
                if (h.lowest > 255 || h.highest > 255) std::abort();
                for (std::uint32_t k = h.lowest; k <= h.highest; ++k) layers += h.Has(k);
            }
        volatile std::uint64_t sink = layers;
        (void)sink;
    }
    // The builder on a picture of up to 100 x 100 whose pixels are the input's bytes.
    if (size >= 2) {
        const std::uint32_t w = 1 + data[0] % 100, h = 1 + data[1] % 100, tile = 1 + (size % 70);
        ImageDesc picture;
        void* block = LayoutImage(&picture, pixel_formats::A8R8G8B8(), w, h, 1, true);
        if (!block) return 0;
        for (std::uint32_t i = 0; i < picture.levels[0].pitch * h; ++i) picture.levels[0].pixels[i] = data[i % size];
        const TiledBackground built = MakeTiledBackground(picture, tile, tile);
        if (built.records.size() != built.recordSize * built.tilesX * built.tilesY) std::abort();
        std::free(block);
    }
    return 0;
}
