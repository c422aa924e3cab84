// Pixel conversion and picture decoding against their floors in the same run (see BenchRatio.h):
//   <from>To<to>  one 512 x 512 level converted through the engine's converter (CopyImageLevel),
//                 against a loop written for exactly that pair of formats, which the compiler
//                 vectorises as it does the engine's fixed-format rows.
//   Jpeg1024      a 1024 x 768 JPEG read through the engine's stream reader (size query, then the
//                 pixels), against libjpeg-turbo decoding the same bytes from memory into rows of
//                 the same layout.
// Also: the halving resample and the TGA decode of a 512 x 512 picture (no floor).
#include <cstdio> // jpeglib.h wants FILE and size_t first
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchRatio.h"
#include "core/io/Stream.h"
#include "graphics/image/ImageCodecs.h"
#include "graphics/image/JpegLoader.h"
#include "image/PixelConvert.h"
#include "tests/graphics/ImageFixtures.h"
#include "tests/graphics/JpegFixtures.h"

namespace {

constexpr uint32_t kSize = 512;

// One image level on the heap together with its descriptor, which also gives the pixel and palette
// pointers. LayoutImage fills desc while block is being initialised, so desc must stay declared
// before block.
struct Level {
    ImageDesc desc;
    void* block;
    explicit Level(const PixelFormat& f, uint32_t size = kSize) : block(LayoutImage(&desc, f, size, size, 1, true))
    {
        uint8_t* p = static_cast<uint8_t*>(block);
        // The product is shifted and cut to a byte, so neighbouring bytes differ: indices 1, 2 and
        // 3 give 16, 32 and 49.
        for (uint64_t i = 0; i < ImageDataBytes(desc); ++i) p[i] = uint8_t(i * 131 >> 3);
        // Formats without a palette leave this pointer null. Entry 2 becomes 0x02060A0E.
        if (desc.palette)
            for (uint32_t i = 0; i < kPaletteEntries; ++i) desc.palette[i] = i * 0x01030507u;
    }
    ~Level() { std::free(block); }
    // A copy would hold the same block and the destructor would free it twice.
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

// Builds the converter once before the loop, so only the conversion itself is timed. The storage
// handed to the generator is a local of this function and so lives as long as the converter is
// used. A dstSize below kSize makes the copy resample, and the item count follows the destination:
// 256 counts 65536 pixels per iteration.
void Convert(benchmark::State& state, PixelFormat dst, PixelFormat src, uint32_t dstSize)
{
    Level from(src), to(dst, dstSize);
    PixelConverterStorage storage;
    const PixelConverter* c = GeneratePixelConverter(dst, src, from.desc.palette, storage);
    for (auto _ : state) {
        CopyImageLevel(to.desc, from.desc, c);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * dstSize * dstSize);
}

// The floors: one loop per pair, rows of the same pitches as the engine's levels, written so the
// compiler vectorises them (restrict rows, the conversion inlined) and compiled with the same
// -ftree-vectorize as the engine's converters (bench/CMakeLists.txt).
template <class Src, class Dst, class Fn>
void FixedLoop(benchmark::State& state, PixelFormat dst, PixelFormat src, Fn fn)
{
    Level from(src), to(dst);
    // Passed to every fn so that one loop serves all pairs; only FromPalette reads it.
    const uint32_t* const palette = from.desc.palette;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kSize; ++y) {
            // The pitch counts bytes, so the row offset is added to the byte pointer before the
            // cast to the pixel type. The restrict promise holds because the two levels own
            // separate blocks.
            const Src* __restrict s =
                reinterpret_cast<const Src*>(from.desc.levels[0].pixels + size_t(y) * from.desc.levels[0].pitch);
            Dst* __restrict d = reinterpret_cast<Dst*>(to.desc.levels[0].pixels + size_t(y) * to.desc.levels[0].pitch);
            for (uint32_t x = 0; x < kSize; ++x) d[x] = fn(s[x], palette);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

// Drops alpha and cuts the low bits without rounding: 0xFF8040C0 gives 0x8000, 0x200 and 0x18,
// together 0x8218.
struct To565 {
    uint16_t operator()(uint32_t v, const uint32_t*) const
    {
        return uint16_t((v >> 8 & 0xF800) | (v >> 5 & 0x7E0) | (v >> 3 & 0x1F));
    }
};
// The alpha bit becomes 0 or 255, while each five-bit colour moves to the top of its byte with
// zeros below: 0xFFFF becomes 0xFFF8F8F8.
struct From1555 {
    uint32_t operator()(uint16_t v, const uint32_t*) const
    {
        return (v & 0x8000 ? 0xFF000000u : 0) | uint32_t(v & 0x7C00) << 9 | uint32_t(v & 0x3E0) << 6 |
               uint32_t(v & 0x1F) << 3;
    }
};
// Keeps the top four bits of each channel, alpha included: 0xFF8040C0 becomes 0xF84C.
struct To4444 {
    uint16_t operator()(uint32_t v, const uint32_t*) const
    {
        return uint16_t((v >> 16 & 0xF000) | (v >> 12 & 0xF00) | (v >> 8 & 0xF0) | (v >> 4 & 0xF));
    }
};
struct FromPalette {
    uint32_t operator()(uint8_t v, const uint32_t* palette) const { return palette[v]; }
};

// Three single bytes need no padding, so indexing a row of these steps exactly three bytes per
// pixel, blue first.
struct Rgb {
    uint8_t b, g, r;
};
// The source has no alpha, so the result is made opaque: b 1, g 2, r 3 gives 0xFF030201.
struct From888 {
    uint32_t operator()(Rgb v, const uint32_t*) const
    {
        return 0xFF000000u | uint32_t(v.r) << 16 | uint32_t(v.g) << 8 | v.b;
    }
};

// ------------------------------------------------------------------ JPEG

const std::string& JpegFile()
{
    // Compressed on the first call and kept, so both JPEG rows read identical bytes.
    static const std::string file = [] {
        constexpr uint32_t w = 1024, h = 768;
        std::vector<uint8_t> samples(size_t(w) * h * 3);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = &samples[(size_t(y) * w + x) * 3];
                // The first two samples wrap at 256, as this sum reaches 255 + 95 = 350; the third
                // peaks at 63 + 191 = 254 and does not.
                p[0] = uint8_t(x / 4 + y / 8);
                p[1] = uint8_t((x * y) >> 9);
                p[2] = uint8_t(((x ^ y) & 0x3F) + y / 4);
            }
        imagefix::JpegOptions options;
        options.quality = 90;
        return imagefix::CompressJpeg(w, h, 3, samples, options);
    }();
    return file;
}

void JpegFloor(benchmark::State& state)
{
    const std::string& file = JpegFile();
    // Kept across iterations, so the buffer is allocated only in the first one.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(file.data()), file.size());
        jpeg_read_header(&c, TRUE);
        // Must come after the header is read, which sets the default colour space, and before
        // decompression starts, which fixes the output layout.
        c.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&c);
        const size_t pitch = PaddedPitch(c.output_width, 3);
        out.resize(pitch * c.output_height);
        while (c.output_scanline < c.output_height) {
            JSAMPROW rows[16];
            // Row pointers past the picture's end are clamped to the last row. With
            // output_scanline at 760 of 768, entries 0 to 7 are rows 760 to 767 and the other
            // eight repeat row 767.
            for (int i = 0; i < 16; ++i)
                rows[i] = out.data() + std::min<size_t>(c.output_scanline + i, c.output_height - 1) * pitch;
            // May return fewer than 16 rows, so the loop goes by output_scanline rather than
            // counting calls.
            jpeg_read_scanlines(&c, rows, 16);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::DoNotOptimize(out.data());
    }
}

void JpegEngine(benchmark::State& state)
{
    const std::string& file = JpegFile();
    for (auto _ : state) {
        FileStream stream;
        stream.OpenMemory(file.data(), file.size());
        // The returned block belongs to the caller and is freed within the timed iteration.
        ImageDesc* image = ReadImageBlock(ReadJPEG, stream);
        if (!image) {
            state.SkipWithError("the JPEG did not read");
            return;
        }
        std::free(image);
    }
}

// ------------------------------------------------------------------ TGA

void DecodeTga(benchmark::State& state)
{
    imagefix::TgaSpec s;
    s.width = kSize;
    s.height = kSize;
    s.depth = 32;
    std::vector<uint32_t> px(size_t(kSize) * kSize);
    // The multiplier is odd, so after the cut to 32 bits no two pixels are equal.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u);
    imagefix::VectorStream stream(imagefix::MakeTgaRaw(s, px));
    std::vector<uint8_t> buffer(size_t(kSize) * kSize * 4);
    for (auto _ : state) {
        // Each read moves the stream on, so it is rewound before every decode.
        stream.Seek(0);
        ImageDesc d;
        benchmark::DoNotOptimize(ReadTGA(stream, &d, buffer.data()));
    }
    // Counts decoded bytes, 1048576 per iteration, not the size of the TGA file.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void Register()
{
    using namespace pixel_formats;
    // Rows are timed by wall clock. A floor and its engine row share the name before the slash.
    auto add = [](const char* name, auto fn) { benchmark::RegisterBenchmark(name, fn)->UseRealTime(); };
    // The template types go source then destination, but the format arguments go destination then
    // source. Each type must have the pixel size of its format, or the loop would walk the rows at
    // the wrong step.
    add("Convert8888To565/floor",
        [](benchmark::State& s) { FixedLoop<uint32_t, uint16_t>(s, R5G6B5(), A8R8G8B8(), To565{}); });
    add("Convert8888To565/engine", [](benchmark::State& s) { Convert(s, R5G6B5(), A8R8G8B8(), kSize); });
    add("Convert1555To8888/floor",
        [](benchmark::State& s) { FixedLoop<uint16_t, uint32_t>(s, A8R8G8B8(), A1R5G5B5(), From1555{}); });
    add("Convert1555To8888/engine", [](benchmark::State& s) { Convert(s, A8R8G8B8(), A1R5G5B5(), kSize); });
    add("Convert8888To4444/floor",
        [](benchmark::State& s) { FixedLoop<uint32_t, uint16_t>(s, A4R4G4B4(), A8R8G8B8(), To4444{}); });
    add("Convert8888To4444/engine", [](benchmark::State& s) { Convert(s, A4R4G4B4(), A8R8G8B8(), kSize); });
    add("Convert888To8888/floor",
        [](benchmark::State& s) { FixedLoop<Rgb, uint32_t>(s, A8R8G8B8(), R8G8B8(), From888{}); });
    add("Convert888To8888/engine", [](benchmark::State& s) { Convert(s, A8R8G8B8(), R8G8B8(), kSize); });
    add("ConvertPaletteTo8888/floor",
        [](benchmark::State& s) { FixedLoop<uint8_t, uint32_t>(s, A8R8G8B8(), Palette8(), FromPalette{}); });
    add("ConvertPaletteTo8888/engine", [](benchmark::State& s) { Convert(s, A8R8G8B8(), Palette8(), kSize); });
    // Same format on both sides, 512 down to 256, so the resample is what gets measured.
    add("Convert8888Halved", [](benchmark::State& s) { Convert(s, A8R8G8B8(), A8R8G8B8(), kSize / 2); });
    add("Jpeg1024/floor", JpegFloor);
    add("Jpeg1024/engine", JpegEngine);
    add("DecodeTga", DecodeTga);
}

// The initialiser runs Register before main starts, so the rows exist when the benchmarks are run;
// the comma expression only supplies a value to store.
const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
