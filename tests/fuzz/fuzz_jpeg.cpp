// Fuzz target for the JPEG reader: any input must give a clean refusal (0) or a 24-bit image of
// the size the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include "graphics/image/JpegLoader.h"
#include "tests/graphics/JpegFixtures.h"

namespace {

std::string Compress(uint32_t w, uint32_t h, int components, bool progressive, unsigned restart)
{
    std::vector<uint8_t> samples(size_t(w) * h * components);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i * 37) ^ (i >> 5));
    imagefix::JpegOptions options;
    options.quality = 60;
    options.fullChroma = false;
    options.progressive = progressive;
    options.restartInterval = restart;
    return imagefix::CompressJpeg(w, h, components, samples, options);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!std::getenv("FUZZ_WRITE_SEEDS")) return 0;
    fuzzimage::WriteSeeds({Compress(9, 7, 3, false, 0), Compress(16, 16, 1, false, 1), Compress(12, 10, 3, true, 0),
                           Compress(8, 8, 4, false, 0), Compress(33, 17, 3, false, 2)},
                          "jpeg");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageDesc image;
    std::vector<uint8_t> buffer;
    fuzzimage::ReadTwice(ReadJPEG, data, size, image, buffer, true);
    // The one-pass reader, on the same bytes in place.
    FileStream stream;
    if (stream.OpenMemory(size ? data : reinterpret_cast<const uint8_t*>(""), size) == 0) {
        if (ImageDesc* block = ReadJPEGBlock(stream)) {
            if (!block->levels[0].pixels) std::abort();
            const uint64_t bytes = ImageLevelBytes(*block, 0);
            volatile uint8_t sink = block->levels[0].pixels[bytes - 1];
            (void)sink;
            std::free(block);
        } else if (stream.Tell() != 0) {
            std::abort(); // a refusal restores the position
        }
    }
    return 0;
}
