// Fuzz target for the TGA reader: any input must give a clean refusal (0) or an image whose levels
// lie inside the block the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include "tests/graphics/ImageFixtures.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace imagefix;
    std::vector<std::string> seeds;
    for (uint32_t depth : {16u, 24u, 32u}) {
        TgaSpec s;
        s.width = 5;
        s.height = 3;
        s.depth = depth;
        s.descriptor = depth == 32 ? 0x28 : 0;
        std::vector<uint32_t> px;
        for (uint32_t i = 0; i < 15; ++i) px.push_back(i * 0x01030507u);
        seeds.push_back(MakeTgaRaw(s, px));
        s.imageType = 10;
        Bytes rle;
        rle.Raw(MakeTgaHeader(s));
        for (uint32_t r = 0; r < 3; ++r) {
            rle.U8(0x81).Fill(depth / 8, 0x40);
            rle.U8(0x02).Fill(3 * depth / 8, 0x11);
        }
        seeds.push_back(rle.data);
    }
    TgaSpec m;
    m.mapType = 1;
    m.imageType = 1;
    m.mapLength = 4;
    m.mapEntryBits = 24;
    m.width = 4;
    m.height = 2;
    m.depth = 8;
    m.idLength = 3;
    seeds.push_back(MakeTgaRaw(m, {0, 1, 2, 3, 3, 2, 1, 0}, std::string(12, 'c')));
    m.imageType = 11;
    m.mapLength = 0;
    m.mapType = 0;
    Bytes g;
    g.Raw(MakeTgaHeader(m)).U8(0x83).U8(7).U8(0x03).U8(1).U8(2).U8(3).U8(4);
    seeds.push_back(g.data);
    fuzzimage::WriteSeeds(seeds, "tga");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageDesc image;
    std::vector<uint8_t> buffer;
    if (!fuzzimage::ReadTwice(ReadTGA, data, size, image, buffer)) return 0;
    fuzzimage::ConvertLikeTheDevice(image);
    // Screenshots go the other way: what was read must write and read back at the same size.
    imagefix::VectorStream out;
    if (uint64_t(image.width) * image.height <= (1u << 20) && WriteTGA(out, image, 0, 0)) {
        out.Seek(0);
        ImageDesc again;
        if (ReadTGA(out, &again, nullptr) == 0 || again.width != image.width || again.height != image.height)
            std::abort();
    }
    return 0;
}
