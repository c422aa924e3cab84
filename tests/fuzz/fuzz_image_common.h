// Shared driver of the image reader fuzz targets: runs a reader the way the loaders do (size
// first, then the pixels into a block of that size) on the input as an in-memory stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/Stream.h"
#include "graphics/image/ImageCodecs.h"
#include "image/ImageDesc.h"
#include "image/PixelConvert.h"

namespace fuzzimage {

// Largest block the driver hands to a reader (keeps the runs fast; the sizing call checks the rest).
constexpr size_t kMaxBlock = size_t(16) << 20;

// Returns the image read (pixels in buffer) or false. Traps on protocol violations. lateFailure:
// the reader may still refuse the data on the call with a buffer (a decoder that finds damage only
// while decoding).
inline bool ReadTwice(ImageReader reader, const uint8_t* data, size_t size, ImageDesc& image,
                      std::vector<uint8_t>& buffer, bool lateFailure = false)
{
    FileStream stream;
    if (stream.OpenMemory(size ? data : reinterpret_cast<const uint8_t*>(""), size) != 0) return false;
    ImageDesc probe;
    const size_t need = reader(stream, &probe, nullptr);
    if (stream.Tell() != 0) std::abort(); // the sizing call must leave the stream where it was
    if (need == 0 || need > kMaxBlock) return false;
    buffer.assign(need, 0xA5);
    const size_t got = reader(stream, &image, buffer.data());
    if (got == 0 && lateFailure) {
        if (stream.Tell() != 0) std::abort(); // a refusal restores the position
        return false;
    }
    if (got != need) std::abort();
    // Touch every level the descriptor claims, to let the sanitizers check the layout.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < image.levelCount; ++i) {
        const ImageLevel& lv = image.levels[i];
        if (!lv.pixels) std::abort();
        uint64_t bytes = ImageLevelBytes(image, i);
        if (lv.pixels < buffer.data() || lv.pixels + bytes > buffer.data() + buffer.size()) std::abort();
        if (bytes) sum += lv.pixels[0] + lv.pixels[bytes - 1];
    }
    if (image.palette) sum += image.palette[255];
    volatile uint64_t sink = sum;
    (void)sink;
    return true;
}

// Converts level 0 of an image read to the common texture format, as the device does for every
// texture (into a smaller block, so the converter's clipping is exercised too).
inline void ConvertLikeTheDevice(const ImageDesc& image)
{
    PixelConverterStorage storage;
    const PixelConverter* convert =
        GeneratePixelConverter(pixel_formats::A8R8G8B8(), image.format, image.palette, storage);
    if (!convert || image.width > 1024 || image.height > 1024) return;
    ImageDesc target;
    void* block = LayoutImage(&target, pixel_formats::A8R8G8B8(), image.width / 2 + 1, image.height / 2 + 1, 1, true);
    if (!block) return;
    CopyImageLevel(target, image, convert);
    std::free(block);
}

} // namespace fuzzimage

#include <fstream>
#include <string>

namespace fuzzimage {

// With FUZZ_WRITE_SEEDS=<dir> in the environment, a target writes its seed files there at start
// (run it with -runs=0 to write them only).
inline void WriteSeeds(const std::vector<std::string>& seeds, const char* prefix)
{
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream f(std::string(dir) + "/" + prefix + std::to_string(i), std::ios::binary);
        f.write(seeds[i].data(), std::streamsize(seeds[i].size()));
    }
}

} // namespace fuzzimage
