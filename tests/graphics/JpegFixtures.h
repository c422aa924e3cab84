// JPEG files made here with libjpeg, for the reader's tests and the fuzz target's seeds.
#pragma once

#include <cstdint>
#include <cstdio> // jpeglib.h wants FILE and size_t first
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace imagefix {

struct JpegOptions {
    int quality = 100;
    bool fullChroma = true; // every component sampled 1 x 1 (else libjpeg's default subsampling)
    bool progressive = false;
    unsigned restartInterval = 0;
};

// Compresses w x h samples (components 1, 3 or 4; CMYK for 4), row by row, into a JPEG file.
inline std::string CompressJpeg(uint32_t w, uint32_t h, int components, const std::vector<uint8_t>& samples,
                                const JpegOptions& options = {})
{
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
    jpeg_set_quality(&c, options.quality, TRUE);
    if (options.fullChroma)
        for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    c.restart_interval = options.restartInterval;
    if (options.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * w * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char*>(out), outSize);
    std::free(out);
    return file;
}

} // namespace imagefix
