// Fuzz target for the RDS reader: any input must give a clean refusal (0) or an image whose levels
// lie inside the block the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include "tests/graphics/ImageFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace imagefix;
    // 32-bit direct colour with mips, 8-bit palette, compressed, 16-bit with a short last level.
    static const struct {
        uint32_t bpp, kind, r, g, b, a, width, height;
        std::vector<uint32_t> sizes;
        size_t paletteBytes, dataBytes;
        char fill;
    } kSeeds[] = {
        {32, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 8, 4, {32, 16, 8}, 0, 32 * 4 + 16 * 2 + 8, 'p'},
        {8, 1, 0, 0, 0, 0, 4, 4, {4, 2}, 1024, 16 + 4, 'i'},
        {0, 15, 0, 0, 0, 0, 16, 8, {128, 32, 16}, 0, 176, 'd'},
        {16, 0, 0xF800, 0x7E0, 0x1F, 0, 3, 3, {10, 2}, 0, 32, 's'},
    };
    std::vector<std::string> seeds;
    for (const auto& k : kSeeds) {
        RdsSpec file;
        SetRdsFormat(file, k.bpp, k.kind, k.r, k.g, k.b, k.a);
        file.width = k.width;
        file.height = k.height;
        file.sizes = k.sizes;
        file.palette = std::string(k.paletteBytes, 'k');
        file.levelData = std::string(k.dataBytes, k.fill);
        seeds.push_back(MakeRds(file));
    }
    fuzzimage::WriteSeeds(seeds, "rds");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageDesc image;
    std::vector<uint8_t> buffer;
    if (!fuzzimage::ReadTwice(ReadRDS, data, size, image, buffer)) return 0;
    fuzzimage::ConvertLikeTheDevice(image);
    return 0;
}
