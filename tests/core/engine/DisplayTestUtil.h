// Shared fixture of the display tests: an offscreen SDL window and the real render-device library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "platform/Window.h"

namespace displaytest {

// Puts "game" in front as argv[0], so callers pass only the real arguments; an empty list leaves
// just the program name.
inline void SetArguments(std::initializer_list<const char*> args)
{
    std::vector<const char*> argv{"game"};
    argv.insert(argv.end(), args.begin(), args.end());
    SetCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each test gets video, default settings and a hidden-state-free command line from SetUp; it then
// calls OpenWindowed, draws, and checks the result through ReadBack and Pixel.
class DisplayFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(platform::InitVideo(&error)) << error;
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        SetArguments({});
        // The settings are global, so values changed by an earlier test would otherwise carry
        // over.
        videoSettings = VideoSettings{};
        window = platform::Window::Create("display test", false, 0, 0, kWidth, kHeight, &error);
        ASSERT_NE(window, nullptr) << error;
    }

    void TearDown() override
    {
        // GoogleTest runs this even after a fatal failure in SetUp, so window may be null here.
        // The display goes before the window it was opened on, and the window before video shuts
        // down.
        ReleaseDisplay();
        ports::SetDisplayPort(nullptr);
        ports::SetGraphicsPort(nullptr);
        window.reset();
        platform::ShutdownVideo();
        SetArguments({});
    }

    // Opens the display windowed on the fixture's window.
    void OpenWindowed()
    {
        SetDisplayMode(window.get(), false);
        // A failed assertion returns only from this helper; the calling test goes on.
        ASSERT_NE(renderDevice, nullptr);
        ASSERT_NE(renderDevice->adapter, nullptr);
    }

    // Reads the back buffer as 0xRRGGBB per pixel, row 0 at the top.
    std::vector<std::uint32_t> ReadBack()
    {
        std::vector<std::uint32_t> out;
        ImageDesc img;
        // A failed lock gives an empty vector and leaves readWidth as it was.
        if (!renderDevice->LockBack(&img, false)) return out;
        const std::uint32_t bpp = BytesPerPixel(img.format);
        out.resize(static_cast<std::size_t>(img.width) * img.height);
        for (std::uint32_t y = 0; y < img.height; ++y) {
            // Rows are stepped by pitch, which may differ from width * bpp.
            const std::uint8_t* row = img.levels[0].pixels + static_cast<std::ptrdiff_t>(y) * img.levels[0].pitch;
            for (std::uint32_t x = 0; x < img.width; ++x) {
                const std::uint8_t* p = row + x * bpp;
                // Bytes are taken as blue, green, red: 10 20 30 (hex) becomes 0x302010. A fourth
                // byte is dropped.
                out[y * img.width + x] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                         (static_cast<std::uint32_t>(p[2]) << 16);
            }
        }
        renderDevice->UnlockBack();
        readWidth = static_cast<int>(img.width);
        return out;
    }

    std::uint32_t Pixel(const std::vector<std::uint32_t>& img, int x, int y) const
    {
        // Uses the width of the last successful ReadBack and checks no bounds: at width 160, (5,
        // 2) is index 325.
        return img[static_cast<std::size_t>(y) * readWidth + x];
    }

    std::unique_ptr<platform::Window> window;
    int readWidth = 0;
};

} // namespace displaytest
