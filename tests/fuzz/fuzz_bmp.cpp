// Fuzz target for the BMP reader: any input must give a clean refusal (0) or an image whose levels
// lie inside the block the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include "tests/graphics/ImageFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace imagefix;
    std::vector<std::string> seeds;
    for (uint32_t bits : {8u, 24u}) {
        BmpSpec s;
        s.bits = bits;
        s.width = 5;
        s.height = 3;
        s.clrUsed = bits == 8 ? 4 : 0;
        s.paletteEntries = 4;
        s.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
        for (uint32_t i = 0; i < 15; ++i) s.pixels.push_back(bits == 8 ? i % 4 : i * 0x030507);
        seeds.push_back(MakeBmp(s));
        s.infoSize = 124;
        s.gap = 6;
        seeds.push_back(MakeBmp(s));
    }
    fuzzimage::WriteSeeds(seeds, "bmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageDesc image;
    std::vector<uint8_t> buffer;
    if (!fuzzimage::ReadTwice(ReadBMP, data, size, image, buffer)) return 0;
    fuzzimage::ConvertLikeTheDevice(image);
    return 0;
}
