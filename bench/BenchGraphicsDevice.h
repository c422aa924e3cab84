// The real render device on an offscreen window, with the graphics subsystem installed and a
// private game directory, for benchmarks that draw. Construct it once per run (a function-local
// static) and check Ready(): without a GL driver the benchmarks skip themselves.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"

class BenchGraphicsDevice {
public:
    // `name` makes the temporary directory's prefix; RENDEV_LIBRARY_PATH comes from the target.
    BenchGraphicsDevice(const char* name, int width, int height)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        std::string tmpl = std::string("/tmp/kesh_bench_") + name + "_XXXXXX";
        dir_ = mkdtemp(tmpl.data()) ? tmpl : "/tmp";
        platform::SetGameDirectory(dir_);
        const char* argv[] = {"bench"};
        SetCommandLine(1, argv);
        std::string error;
        if (!platform::InitVideo(&error)) return;
        window_ = platform::Window::Create("bench", false, 0, 0, width, height, &error);
        if (!window_) return;
        ports::SetGraphicsPort(&GraphicsSubsystem());
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        videoSettings = VideoSettings{};
        SetDisplayMode(window_.get(), false);
    }
    ~BenchGraphicsDevice()
    {
        textureRegistry.Clear();
        ReleaseDisplay();
        ports::SetGraphicsPort(nullptr);
        window_.reset();
        std::error_code ec;
        if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ec);
    }
    BenchGraphicsDevice(const BenchGraphicsDevice&) = delete;
    BenchGraphicsDevice& operator=(const BenchGraphicsDevice&) = delete;

    bool Ready() const { return renderDevice && renderDevice->adapter; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    std::unique_ptr<platform::Window> window_;
};
