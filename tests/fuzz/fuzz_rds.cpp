// Fuzz target for the RDS reader: any input must give a clean refusal (0) or an image whose levels
// lie inside the block the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include "graphics/image/PixelConvert.h"
#include "tests/graphics/ImageFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace imagefix;
    std::vector<std::string> seeds;
    RdsSpec a;
    SetRdsFormat(a, 32, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    a.width = 8;
    a.height = 4;
    a.sizes = {32, 16, 8};
    a.levelData = std::string(32 * 4 + 16 * 2 + 8, 'p');
    seeds.push_back(MakeRds(a));
    RdsSpec p;
    SetRdsFormat(p, 8, 1, 0, 0, 0, 0);
    p.width = 4;
    p.height = 4;
    p.sizes = {4, 2};
    p.palette = std::string(1024, 'k');
    p.levelData = std::string(16 + 4, 'i');
    seeds.push_back(MakeRds(p));
    RdsSpec d;
    SetRdsFormat(d, 0, 15, 0, 0, 0, 0);
    d.width = 16;
    d.height = 8;
    d.sizes = {128, 32, 16};
    d.levelData = std::string(176, 'd');
    seeds.push_back(MakeRds(d));
    RdsSpec s;
    SetRdsFormat(s, 16, 0, 0xF800, 0x7E0, 0x1F, 0);
    s.width = 3;
    s.height = 3;
    s.sizes = {10, 2};
    s.levelData = std::string(32, 's');
    seeds.push_back(MakeRds(s));
    fuzzimage::WriteSeeds(seeds, "rds");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageDesc image;
    std::vector<uint8_t> buffer;
    if (!fuzzimage::ReadTwice(ReadRDS, data, size, image, buffer)) return 0;
    // Convert level 0 to the common texture format, as the device does for every texture.
    PixelConverterStorage storage;
    const PixelConverter* convert = GeneratePixelConverter(pixel_formats::A8R8G8B8(), image.format, image.palette, storage);
    if (convert && image.width <= 1024 && image.height <= 1024) {
        ImageDesc target;
        void* block = LayoutImage(&target, pixel_formats::A8R8G8B8(), image.width / 2 + 1, image.height / 2 + 1, 1, true);
        if (block) {
            CopyImageLevel(target, image, convert);
            std::free(block);
        }
    }
    return 0;
}
