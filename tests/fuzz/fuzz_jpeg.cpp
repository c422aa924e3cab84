// Fuzz target for the JPEG reader: any input must give a clean refusal (0) or a 24-bit image of
// the size the reader asked for; never a crash, a hang or a huge allocation.
#include "tests/fuzz/fuzz_image_common.h"

#include <cstdio>

#include <jpeglib.h>

#include "graphics/image/JpegLoader.h"

namespace {

std::string Compress(uint32_t w, uint32_t h, int components, bool progressive, int restart)
{
    std::vector<uint8_t> samples(size_t(w) * h * components);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t((i * 37) ^ (i >> 5));
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 60, TRUE);
    c.restart_interval = static_cast<unsigned>(restart);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h) {
        JSAMPROW row = samples.data() + size_t(c.next_scanline) * w * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char*>(out), outSize);
    std::free(out);
    return file;
}

}  // namespace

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
    return 0;
}
