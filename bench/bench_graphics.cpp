// Graphics resources against their floors, each measured in the same run on the real device
// (headless llvmpipe):
//   SoftwareBackgroundFrame  one frame of the software background path (a 640 x 480 picture with
//                            depth copied into the locked back buffer and z-buffer), against the
//                            floor of the same colour and depth words uploaded with plain row
//                            copies through the same locks;
//   JpegTexture              a 512 x 512 JPEG file loaded through the texture registry into a device
//                            texture, finished, against libjpeg-turbo decoding the same file from
//                            memory plus a bare glTexImage2D of its pixels, finished, in a second
//                            context sharing the device's textures; the sides take turns first.
// Counters: microseconds per operation for both and the ratio ours / floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio> // jpeglib.h wants FILE and size_t first
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/BenchBareGl.h"
#include "bench/BenchGraphicsDevice.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/io/Stream.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "tests/TestUtil.h"
#include "tests/graphics/BackgroundFixtures.h"
#include "tests/graphics/JpegFixtures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr int kWidth = 640, kHeight = 480;

// The device for the whole run, with the screen grid and the background the frame benchmark uses.
class Device {
public:
    Device() : device_("graphics", kWidth, kHeight)
    {
        if (!device_.Ready()) return;
        screen.Init(64, 64);
        background.Init(1.0f);
    }
    ~Device()
    {
        background.Free();
        screen.Free();
    }
    bool Ready() const { return device_.Ready(); }
    const std::string& Dir() const { return device_.Dir(); }

private:
    BenchGraphicsDevice device_;
};

Device& TheDevice()
{
    static Device device;
    return device;
}

// ------------------------------------------------------------------ the software background path

// The floor: the same words copied row by row into the same locked surfaces.
void UploadFloor(const ImageDesc& colour, const ImageDesc& depth)
{
    RDevice* d = renderDevice;
    ImageDesc target;
    for (auto [image, lockZ] : {std::pair{&colour, false}, std::pair{&depth, true}}) {
        if (!(lockZ ? d->LockZ(&target, true) : d->LockBack(&target, true))) continue;
        const std::size_t row = static_cast<std::size_t>(image->width) * BytesPerPixel(image->format);
        for (std::uint32_t y = 0; y < image->height && y < target.height; ++y)
            std::memcpy(target.levels[0].pixels + y * target.levels[0].pitch,
                        image->levels[0].pixels + y * image->levels[0].pitch, row);
        if (lockZ)
            d->UnlockZ();
        else
            d->UnlockBack();
    }
}

void SoftwareBackgroundFrame(benchmark::State& state)
{
    Device& device = TheDevice();
    if (!device.Ready()) {
        state.SkipWithError("no render device");
        return;
    }
    const fs::path dir = device.Dir();
    testutil::WriteFile(dir / "c.tga", bkgfix::ColourTga(kWidth, kHeight, [](int x, int y) {
                            return static_cast<std::uint32_t>(x * 0x10203 + y * 0x30201);
                        }));
    testutil::WriteFile(dir / "d.tga", bkgfix::DepthTga(kWidth, kHeight, [](int x, int y) {
                            return static_cast<std::uint32_t>((x + y) & 0xff);
                        }));
    testutil::WriteFile(dir / "b.txt", "bitmap c.tga\ngradient d.tga\ncamera\npos 0 0 10\naim 0 0 0\n"
                                       "p0 0 0 9\np1 1 0 9\np2 0 1 9\ndist 100\nend\n");
    background.Load("b.txt");
    if (!background.bitmap || !background.zBuf) {
        state.SkipWithError("the background did not calibrate its depth");
        return;
    }
    double ours = 0, floor = 0;
    for (auto _ : state) {
        const auto a = Clock::now();
        background.DrawSoftware();
        const auto b = Clock::now();
        UploadFloor(*background.bitmap, *background.zBuf);
        const auto c = Clock::now();
        ours += Seconds(a, b);
        floor += Seconds(b, c);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
    background.Free();
}
BENCHMARK(SoftwareBackgroundFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

// ------------------------------------------------------------------ a JPEG into a texture

// The floor: libjpeg-turbo decoding the file's bytes from memory into BGR rows, then a bare
// glTexImage2D of them into a fresh RGB8 texture (the device's format for these pictures, one
// level), finished, in a context of its own sharing the device's textures.
void DecodeJpeg(const std::string& file, std::vector<std::uint8_t>& out, std::uint32_t* width, std::uint32_t* height)
{
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&c);
    out.resize(static_cast<std::size_t>(c.output_width) * c.output_height * 3);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = out.data() + static_cast<std::size_t>(c.output_scanline) * c.output_width * 3;
        jpeg_read_scanlines(&c, &row, 1);
    }
    *width = c.output_width;
    *height = c.output_height;
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
}

void DecodeAndUpload(BareGlContext& gl, const std::string& file, std::vector<std::uint8_t>& pixels)
{
    std::uint32_t w = 0, h = 0;
    DecodeJpeg(file, pixels, &w, &h);
    gl.Enter();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_BGR,
                 GL_UNSIGNED_BYTE, pixels.data());
    glFinish();
    glDeleteTextures(1, &texture);
    gl.End();
}

// The engine: the registry loads the file into a device texture, finished.
bool LoadThroughRegistry()
{
    TextureEntry* e = textureRegistry.Acquire(0, "photo");
    LoadPendingRegistryTextures();
    glFinish();
    const bool loaded = e->handle != 0;
    textureRegistry.Release(e); // the texture goes with the entry: the next load is a fresh one
    return loaded;
}

void JpegTexture(benchmark::State& state)
{
    Device& device = TheDevice();
    if (!device.Ready()) {
        state.SkipWithError("no render device");
        return;
    }
    constexpr std::uint32_t kSide = 512;
    std::vector<std::uint8_t> samples(kSide * kSide * 3);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 7919) >> 5);
    imagefix::JpegOptions options;
    options.quality = 90;
    const std::string file = imagefix::CompressJpeg(kSide, kSide, 3, samples, options);
    testutil::WriteFile(fs::path(device.Dir()) / "photo.jpg", file);
    BareGlContext gl;
    if (!gl.Open()) {
        state.SkipWithError("no second GL context");
        return;
    }
    std::vector<std::uint8_t> pixels;
    double ours = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        // The two sides take turns to go first.
        const bool floorFirst = n % 2 == 0;
        if (floorFirst) {
            const auto a = Clock::now();
            DecodeAndUpload(gl, file, pixels);
            floor += Seconds(a, Clock::now());
        }
        const auto b = Clock::now();
        if (!LoadThroughRegistry()) {
            state.SkipWithError("the texture did not load");
            return;
        }
        ours += Seconds(b, Clock::now());
        if (!floorFirst) {
            const auto a = Clock::now();
            DecodeAndUpload(gl, file, pixels);
            floor += Seconds(a, Clock::now());
        }
        ++n;
    }
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["floor_us"] = floor / n * 1e6;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0.0;
}
BENCHMARK(JpegTexture)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

BENCHMARK_MAIN();
