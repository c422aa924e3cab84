// The fixture of the graphics tests that draw through the real render device: an offscreen window
// of 320 x 240 (wide enough for the depth calibration's 256 points), the device opened windowed on
// it, the graphics resources installed and the screen grid made, a fresh game directory as the
// working directory. Pixels are read back as 0xRRGGBB, row 0 at the top.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TextureRegistry.h"
#include "platform/Window.h"

namespace gfxtest {

// The real device on an offscreen window, with the graphics resources installed around it.
// Open and Close bracket a test (fixtures of other kinds use it too).
class GraphicsDevice {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    // A window of another size for the tests whose layout depends on the screen's.
    void Open(int width = kWidth, int height = kHeight)
    {
        std::string error;
        ASSERT_TRUE(platform::InitVideo(&error)) << error;
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        const char* argv[] = {"game"};
        SetCommandLine(1, argv);
        videoSettings = VideoSettings{};
        window_ = platform::Window::Create("graphics test", false, 0, 0, width, height, &error);
        ASSERT_NE(window_, nullptr) << error;
        ports::SetGraphicsPort(&GraphicsSubsystem());
        SetDisplayMode(window_.get(), false);
        ASSERT_NE(renderDevice, nullptr);
        ASSERT_NE(renderDevice->adapter, nullptr);
        screen.Init(64, 64);
        background.Init(1.0f);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    }

    void Close()
    {
        background.Free();
        background.dwnMargin = 0;
        fullScreenBitmap = FullScreenBitmap{};
        screen.Free();
        textureRegistry.Clear();
        ReleaseDisplay();
        ports::SetGraphicsPort(nullptr);
        window_.reset();
        platform::ShutdownVideo();
    }

    // The back buffer as 0xRRGGBB per pixel, row 0 at the top.
    static std::vector<std::uint32_t> ReadBack()
    {
        std::vector<std::uint32_t> out;
        ImageDesc img;
        if (!renderDevice->LockBack(&img, false)) return out;
        out.resize(static_cast<std::size_t>(img.width) * img.height);
        for (std::uint32_t y = 0; y < img.height; ++y)
            for (std::uint32_t x = 0; x < img.width; ++x) {
                const std::uint8_t* p = img.levels[0].pixels + y * img.levels[0].pitch + x * 4;
                out[y * img.width + x] = p[0] | (p[1] << 8) | (p[2] << 16);
            }
        renderDevice->UnlockBack();
        return out;
    }
    static std::uint32_t Pixel(const std::vector<std::uint32_t>& img, int x, int y)
    {
        return img[static_cast<std::size_t>(y) * kWidth + x];
    }

private:
    std::unique_ptr<platform::Window> window_;
};

class GraphicsDeviceFixture : public ::testing::Test, public GraphicsDevice {
protected:
    void SetUp() override { Open(); }
    void TearDown() override { Close(); }

    void Write(const std::string& rel, const std::string& bytes) { testutil::WriteFile(dir.path() / rel, bytes); }

    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
};

} // namespace gfxtest
