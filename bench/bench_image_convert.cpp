// Pixel conversion, the hot path of texture loading and background drawing: one 512 x 512 level
// converted between the common formats, and the TGA decode of a picture of that size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/image/ImageCodecs.h"
#include "image/PixelConvert.h"
#include "tests/graphics/ImageFixtures.h"

namespace {

constexpr uint32_t kSize = 512;

struct Level {
    ImageDesc desc;
    void* block;
    explicit Level(const PixelFormat& f, uint32_t size = kSize) : block(LayoutImage(&desc, f, size, size, 1, true))
    {
        uint8_t* p = static_cast<uint8_t*>(block);
        for (uint64_t i = 0; i < ImageDataBytes(desc); ++i) p[i] = uint8_t(i * 131 >> 3);
    }
    ~Level() { std::free(block); }
};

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

using namespace pixel_formats;
BENCHMARK_CAPTURE(Convert, palette_to_argb, A8R8G8B8(), Palette8(), kSize);
BENCHMARK_CAPTURE(Convert, palette_to_565, R5G6B5(), Palette8(), kSize);
BENCHMARK_CAPTURE(Convert, rgb24_to_argb, A8R8G8B8(), R8G8B8(), kSize);
BENCHMARK_CAPTURE(Convert, argb_to_565, R5G6B5(), A8R8G8B8(), kSize);
BENCHMARK_CAPTURE(Convert, a1555_to_argb, A8R8G8B8(), A1R5G5B5(), kSize);
BENCHMARK_CAPTURE(Convert, argb_to_4444, A4R4G4B4(), A8R8G8B8(), kSize);
BENCHMARK_CAPTURE(Convert, argb_halved, A8R8G8B8(), A8R8G8B8(), kSize / 2);

void DecodeTga(benchmark::State& state)
{
    imagefix::TgaSpec s;
    s.width = kSize;
    s.height = kSize;
    s.depth = 32;
    std::vector<uint32_t> px(size_t(kSize) * kSize);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u);
    imagefix::VectorStream stream(imagefix::MakeTgaRaw(s, px));
    std::vector<uint8_t> buffer(size_t(kSize) * kSize * 4);
    for (auto _ : state) {
        stream.Seek(0);
        ImageDesc d;
        benchmark::DoNotOptimize(ReadTGA(stream, &d, buffer.data()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(DecodeTga);

}  // namespace

BENCHMARK_MAIN();
