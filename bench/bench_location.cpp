// Location speed against floors measured in the same run, headless through the real device.
//
// Frame: a 64 x 64-cell generated location (grass and rock, a pond, slopes with cell models, a
// few models, fog) seen from above; one frame is the location's per-frame update plus its
// render. The floor draws the same terrain vertex stream bare: every visible cell's ground quad
// with the same texture per cell, through the same immediate quad drawing, without any of the
// location's work. Counters: milliseconds per frame for both and the ratio location / floor.
//
// Load: loading the location (parsing, grid, tables, models, colours, walk area) against the
// floor of reading its files: parsing the ".trn" text into a tree and reading the companions'
// bytes. Counters: milliseconds for both and the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "graphics/Background.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/ScreenGrid.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "tools/location/LocationGenerator.h"

namespace {

using Clock = std::chrono::steady_clock;
double Millis(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

LocationDescription BenchScene()
{
    LocationDescription d;
    d.path = "data\\locations\\bench\\bench.trn";
    d.width = 64;
    d.height = 64;
    d.cellSize = 50.0f;
    d.fog = std::make_pair(1200, 2000);
    GeneratedTexture grass;
    grass.name = "data\\locations\\bench\\grass";
    grass.code = 1;
    GeneratedTexture rock;
    rock.name = "data\\locations\\bench\\rock";
    rock.code = 11;
    d.textures = {grass, rock};
    d.codes.push_back({40, 0, 64, 64, 11, 0});
    d.levels.push_back({20, 20, 28, 28, -1, 0});
    d.water.push_back({19, 19, 28, 28, 1, 0});
    d.levels.push_back({44, 0, 64, 64, 1, 0});
    d.slopeMesh = "data\\locations\\bench\\slope.mdl";
    d.slopeTexture = "rock";
    GeneratedTexture water;
    water.name = "data\\locations\\bench\\water";
    d.waterTextures.push_back(water);
    for (int i = 0; i < 40; ++i)
        d.objects.push_back({"data\\locations\\bench\\crate.mdl", -1200.0f + 60.0f * static_cast<float>(i),
                             static_cast<float>((i * 37) % 800) - 400.0f, static_cast<float>(i * 9), 12.0f, ""});
    d.camera = std::make_pair(Vector3(0.0f, 900.0f, 900.0f), Vector3(0.0f, -1.0f, -1.0f));
    return d;
}

// The device, the graphics resources and a game directory with the generated location.
struct World {
    World()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "2", 0);
        platform::SetGameDirectory(dir.str());
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        const char* argv[] = {"bench"};
        SetCommandLine(1, argv);
        std::string error;
        if (!platform::InitVideo(&error)) return;
        window = platform::Window::Create("bench", false, 0, 0, 640, 480, &error);
        if (!window) return;
        InstallGraphics();
        videoSettings = VideoSettings{};
        SetDisplayMode(window.get(), false);
        screen.Init(64, 64);
        background.Init(1.0f);
        WriteGeneratedLocation(BenchScene(), dir.str(), nullptr);
        // Written once by the engine, so that the companions (colours, walk area) exist.
        Location loc;
        loc.Load("data\\locations\\bench\\bench.trn");
        loc.Write("data\\locations\\bench\\bench.trn", false);
    }
    ~World()
    {
        background.Free();
        screen.Free();
        textureRegistry.Clear();
        ReleaseDisplay();
        UninstallGraphics();
        window.reset();
        platform::SetGameDirectory("");
    }
    testutil::TempDir dir;
    std::unique_ptr<platform::Window> window;
};

World& TheWorld()
{
    static World world;
    return world;
}

void Frame(benchmark::State& state)
{
    TheWorld();
    if (!renderDevice) {
        state.SkipWithError("no render device");
        return;
    }
    Location loc;
    loc.Load("data\\locations\\bench\\bench.trn");
    loc.Enter();
    RDevice* device = renderDevice;
    // The floor: the visible cells' ground quads with their textures and vertex colours.
    auto bare = [&loc, device] {
        device->BeginScene();
        device->Clear(3, 0xFF000000u, 1.0f, 0);
        ParseRenderState("cm1 zw1 zf1");
        ParseBlending("1 0");
        device->SetWorld(Matrix43());
        for (const auto& cell : loc.cells) {
            if (cell->visibility == 0 || !cell->layerTexture[0]) continue;
            Vector3 q[4];
            std::uint32_t c[4];
            for (int k = 0; k < 4; ++k) {
                q[k] = cell->CornerPosition(k);
                c[k] = loc.vertices[static_cast<std::size_t>(cell->corner[k])].colour;
            }
            device->SetTexture(0, cell->layerTexture[0]->handle);
            DrawPrimQuad2(q, c, cell->layerUV[0]);
        }
        device->EndScene();
    };
    auto frame = [&loc, device] {
        loc.Update();
        device->BeginScene();
        device->Clear(3, 0xFF000000u, 1.0f, 0);
        loc.Render();
        device->EndScene();
    };
    frame();
    double floorMs = 0.0, frameMs = 0.0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bare();
        const auto t1 = Clock::now();
        frame();
        const auto t2 = Clock::now();
        floorMs += Millis(t0, t1);
        frameMs += Millis(t1, t2);
        ++n;
    }
    state.counters["frame_ms"] = frameMs / n;
    state.counters["bare_ms"] = floorMs / n;
    state.counters["ratio"] = frameMs / floorMs;
    loc.Leave();
}
BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->Iterations(40);

void Load(benchmark::State& state)
{
    TheWorld();
    double loadMs = 0.0, readMs = 0.0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            Parcon parcon;
            parcon.Parse("data\\locations\\bench\\bench.trn", true);
            for (const char* ext : {".col", ".area"}) {
                FileStream f;
                if (f.Open((std::string("data\\locations\\bench\\bench") + ext).c_str(), 'r') == kStreamOk)
                    benchmark::DoNotOptimize(f.ReadAll());
            }
        }
        const auto t1 = Clock::now();
        {
            Location loc;
            loc.Load("data\\locations\\bench\\bench.trn");
            benchmark::DoNotOptimize(loc.CellCount());
        }
        const auto t2 = Clock::now();
        readMs += Millis(t0, t1);
        loadMs += Millis(t1, t2);
        ++n;
    }
    state.counters["load_ms"] = loadMs / n;
    state.counters["read_ms"] = readMs / n;
    state.counters["ratio"] = loadMs / readMs;
}
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
