// Location speed against floors measured in the same run, headless through the real device.
//
// Frame/<cells>/<mixed>: a 64 x 64-cell generated location (grass and rock, a pond, slopes with
// cell models, 40 crates with their shadows, fog) seen from a camera placed so that about <cells>
// cells are visible (290, 1,000 and 4,000); with mixed 1 the ground's two textures alternate from
// cell to cell (the worst order for a tree that visits cells by area). One frame is the
// location's per-frame update plus its render, finished (glFinish). The floor draws the same
// picture without the location: every device call of the location's own render (the ground's
// layers, the slope models, the crates and their shadows, with their states, transforms,
// textures and vertices), recorded once (BenchRecordingDevice.h) and sent to the device again,
// finished too. It does not do what the location works out each frame: the update, the walk over
// the visible cells and objects, the vertex building and the ordering of the passes; so the
// ratio frame / floor is the location's own cost over the device's. Beside it, the bare GL
// ground of before (a context of its own sharing the device's textures drawing only the ground
// triangles, one glDrawElements per texture and layer, into an RGB8 + depth/stencil framebuffer
// object) gives ground_ms and ratio_ground. The three take turns to go first. Counters:
// milliseconds per frame of each and of the frame's update, the ratios, the visible cells, the
// recorded draws and the ground floor's triangles and texture groups.
//
// Heap: the same location frame (1,000 cells) with glibc's starting heap values (freed memory
// above 128 KB at the heap top goes back to the system: what the game ran with before it kept
// its freed memory) and with the start-up setting of the game (platform::KeepFreedHeapForFrames),
// switched back and forth in one run. Counters: milliseconds per frame of both and their ratio.
//
// Load: loading the location (parsing, grid, tables, models, colours, walk area) against the
// floor of reading its files: parsing the ".trn" text into a tree and reading the companions'
// bytes. Counters: milliseconds for both and the ratio.
//
// Run pinned to two cores: taskset -c 6,7 ./bench_location (LP_NUM_THREADS=2 is set here).
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "TestUtil.h"
#include "bench/BenchBareGl.h"
#include "bench/BenchRecordingDevice.h"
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
#include "platform/HeapMemory.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"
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
    d.fog = std::make_pair(3000, 6000);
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
        // The game's own start-up setting (app/main.cpp).
        platform::KeepFreedHeapForFrames();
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
        ports::SetGraphicsPort(&GraphicsSubsystem());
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
        ports::SetGraphicsPort(nullptr);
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

// Every visible cell of the terrain tree (a node of visibility 0 leaves its cells' marks stale).
void VisibleCells(SpatialItem* item, std::vector<LocationCell*>& out)
{
    if (!item || item->visibility == 0) return;
    if (item->kind == SpatialItem::kCell) {
        out.push_back(static_cast<LocationCell*>(item));
        return;
    }
    for (SpatialItem* c : static_cast<SpatialNode*>(item)->child) VisibleCells(c, out);
}

// Places the camera on the line above the grid's centre at distance t along (0, 1, 1).
void PlaceCamera(Location& loc, const Vector3& centre, float t)
{
    loc.camera.SetPosDir(centre + Vector3(0.0f, t, t), Vector3(0.0f, -1.0f, -1.0f));
    loc.Update();
    loc.viewChanged = true;
    loc.UpdateVisibility();
}

int CountVisible(Location& loc)
{
    std::vector<LocationCell*> cells;
    VisibleCells(&loc.grid.terrainTree, cells);
    return static_cast<int>(cells.size());
}

// Moves the camera until about `cells` cells are visible; returns the count reached.
int AimCamera(Location& loc, int cells)
{
    Vector3 centre;
    for (const auto& cell : loc.grid.cells) centre = centre + cell->centre;
    centre = centre * (1.0f / static_cast<float>(loc.grid.cells.size()));
    // A far plane beyond the whole grid from where the camera goes.
    background.cs.zFar = 10000.0f;
    float lo = 20.0f, hi = 3500.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (lo + hi);
        PlaceCamera(loc, centre, mid);
        (CountVisible(loc) < cells ? lo : hi) = mid;
    }
    PlaceCamera(loc, centre, hi);
    return CountVisible(loc);
}

// The engine's vertex as the floor draws it.
struct FloorVertex {
    float x, y, z;
    std::uint32_t colour; // 0xAARRGGBB, drawn as GL_BGRA bytes
    float u, v;
};

// The bare GL floor: its own context sharing the device's textures, its own framebuffer.
class GroundFloor {
public:
    bool Open() { return gl_.Open(); }

    // On the device's context, after a frame of the location: the visible cells' ground layers
    // grouped by layer and texture, the GL textures of the device's handles and the device's GL
    // state for the ground pass (matrices, viewport, culling, fog).
    void Capture(Location& loc)
    {
        groups_.clear();
        std::vector<LocationCell*> cells;
        VisibleCells(&loc.grid.terrainTree, cells);
        for (LocationCell* cell : cells) {
            if (!cell->layerTexture[0]) continue;
            const int groundMode = cell->model && cell->model->entry ? cell->model->entry->groundMode : 0;
            if (cell->model && groundMode != 1) continue;
            Vector3 q[4];
            std::uint32_t c[4];
            for (int k = 0; k < 4; ++k) {
                const LocationVertex& v = loc.grid.vertices[static_cast<std::size_t>(cell->corner[k])];
                q[k] = cell->model ? cell->floor[k] : v.position;
                c[k] = v.colour;
            }
            for (int layer = 0; layer < 4 && cell->layerTexture[layer]; ++layer) {
                Group& g = GroupOf(layer, cell->layerTexture[layer]->handle);
                const GLuint base = static_cast<GLuint>(g.vertices.size());
                for (int k = 0; k < 4; ++k)
                    g.vertices.push_back(
                        {q[k].x, q[k].y, q[k].z, c[k], cell->layerUV[layer][2 * k], cell->layerUV[layer][2 * k + 1]});
                for (GLuint i : {2u, 1u, 0u, 3u, 2u, 0u}) g.indices.push_back(base + i);
            }
        }
        std::stable_sort(groups_.begin(), groups_.end(),
                         [](const Group& a, const Group& b) { return a.layer < b.layer; });
        // The device's state while it draws a ground quad of each texture.
        RDevice* device = renderDevice;
        for (Group& g : groups_) {
            device->BeginScene();
            ParseRenderState("cm1 zw1 zf1");
            device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_RANGEFOGENABLE, 1);
            device->SetRenderState(D3DRENDERSTATE_FOGVERTEXMODE, 3);
            device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, loc.environment.bkgColor);
            device->SetRenderState(D3DRENDERSTATE_FOGSTART,
                                   Bits(loc.environment.viewDistance * loc.environment.fogStartFactor));
            device->SetRenderState(D3DRENDERSTATE_FOGEND,
                                   Bits(loc.environment.viewDistance * loc.environment.fogEndFactor));
            device->SetWorld(Matrix43());
            device->SetTexture(0, g.handle);
            const Vector3 q[4] = {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0)};
            const std::uint32_t c[4] = {0, 0, 0, 0};
            DrawPrimQuad2(q, c, nullptr);
            device->EndScene();
            glFinish();
            GLint active = 0, name = 0;
            glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
            glActiveTexture(GL_TEXTURE0);
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
            glActiveTexture(static_cast<GLenum>(active));
            g.texture = static_cast<GLuint>(name);
        }
        glGetFloatv(GL_PROJECTION_MATRIX, projection_);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetFloatv(GL_DEPTH_RANGE, depthRange_);
        cull_ = glIsEnabled(GL_CULL_FACE);
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode_);
        glGetIntegerv(GL_FRONT_FACE, &frontFace_);
        fog_ = glIsEnabled(GL_FOG);
        glGetFloatv(GL_FOG_START, &fogStart_);
        glGetFloatv(GL_FOG_END, &fogEnd_);
        glGetFloatv(GL_FOG_COLOR, fogColour_);
        glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepth_);
        device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
        triangles_ = 0;
        for (const Group& g : groups_) triangles_ += static_cast<int>(g.indices.size() / 3);
    }

    // One frame of the floor, finished, on its own context; back on the device's after it.
    void Frame()
    {
        gl_.Begin(viewport_, depthRange_);
        if (clipDepth_ == GL_ZERO_TO_ONE) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection_);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview_);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (cull_) {
            glEnable(GL_CULL_FACE);
            glCullFace(static_cast<GLenum>(cullMode_));
            glFrontFace(static_cast<GLenum>(frontFace_));
        }
        if (fog_) {
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, fogStart_);
            glFogf(GL_FOG_END, fogEnd_);
            glFogfv(GL_FOG_COLOR, fogColour_);
        }
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (const Group& g : groups_) {
            if (g.layer == 0)
                glDisable(GL_BLEND);
            else
                glEnable(GL_BLEND);
            glBindTexture(GL_TEXTURE_2D, g.texture);
            glVertexPointer(3, GL_FLOAT, sizeof(FloorVertex), &g.vertices[0].x);
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(FloorVertex), &g.vertices[0].colour);
            glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), &g.vertices[0].u);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_INT, g.indices.data());
        }
        gl_.End();
    }

    int Triangles() const { return triangles_; }
    int Groups() const { return static_cast<int>(groups_.size()); }

private:
    struct Group {
        int layer = 0;
        std::uint32_t handle = 0;
        GLuint texture = 0;
        std::vector<FloorVertex> vertices;
        std::vector<GLuint> indices;
    };
    Group& GroupOf(int layer, std::uint32_t handle)
    {
        for (Group& g : groups_)
            if (g.layer == layer && g.handle == handle) return g;
        Group& g = groups_.emplace_back();
        g.layer = layer;
        g.handle = handle;
        return g;
    }
    static std::uint32_t Bits(float f)
    {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }

    BareGlContext gl_;
    std::vector<Group> groups_;
    float projection_[16] = {}, modelview_[16] = {}, depthRange_[2] = {0, 1};
    GLint viewport_[4] = {};
    GLboolean cull_ = GL_FALSE, fog_ = GL_FALSE;
    GLint cullMode_ = GL_BACK, frontFace_ = GL_CCW, clipDepth_ = GL_NEGATIVE_ONE_TO_ONE;
    float fogStart_ = 0, fogEnd_ = 1, fogColour_[4] = {};
    int triangles_ = 0;
};

// The engine's location frame, finished; adds the milliseconds of its update to *updateMs.
void EngineFrame(Location& loc, double* updateMs = nullptr)
{
    const auto t0 = Clock::now();
    loc.Update();
    if (updateMs) *updateMs += Millis(t0, Clock::now());
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    loc.Render();
    device->EndScene();
    glFinish();
}

// Opens the world and enters the bench location; false (the row skipped) without a device.
bool EnterBenchLocation(benchmark::State& state, Location& loc)
{
    TheWorld();
    if (!renderDevice) {
        state.SkipWithError("no render device");
        return false;
    }
    loc.Load("data\\locations\\bench\\bench.trn");
    loc.Enter();
    return true;
}

void Frame(benchmark::State& state)
{
    Location loc;
    if (!EnterBenchLocation(state, loc)) return;
    if (state.range(1) != 0) {
        // Mixed ground: the two ground textures alternate from cell to cell.
        TextureEntry* textures[2] = {nullptr, nullptr};
        for (const auto& cell : loc.grid.cells) {
            TextureEntry* t = cell->layerTexture[0];
            if (t && !textures[0]) textures[0] = t;
            if (t && textures[0] && t != textures[0]) textures[1] = t;
        }
        if (textures[1])
            for (const auto& cell : loc.grid.cells)
                if (cell->layerTexture[0]) cell->layerTexture[0] = textures[(cell->column + cell->row) % 2];
    }
    const int cells = AimCamera(loc, static_cast<int>(state.range(0)));
    EngineFrame(loc);
    GroundFloor ground;
    if (!ground.Open()) {
        state.SkipWithError("no second GL context");
        loc.Leave();
        return;
    }
    ground.Capture(loc);
    // The floor: the device calls of the location's own render (ground, slope models, crates,
    // their shadows), recorded once and sent to the device again without the location.
    RDevice* real = renderDevice;
    RecordingDevice recorder(real);
    loc.Update();
    real->BeginScene();
    real->Clear(3, 0xFF000000u, 1.0f, 0);
    renderDevice = &recorder;
    loc.Render();
    renderDevice = real;
    real->EndScene();
    glFinish();
    const auto replay = [&] {
        real->BeginScene();
        real->Clear(3, 0xFF000000u, 1.0f, 0);
        recorder.Replay(*real);
        real->EndScene();
        glFinish();
    };
    for (int i = 0; i < 3; ++i) {
        EngineFrame(loc);
        replay();
        ground.Frame();
    }
    double floorMs = 0.0, frameMs = 0.0, updateMs = 0.0, groundMs = 0.0;
    int n = 0;
    const auto timed = [](auto&& work) {
        const auto t0 = Clock::now();
        work();
        return Millis(t0, Clock::now());
    };
    for (auto _ : state) {
        // The three take turns to go first.
        for (int k = 0; k < 3; ++k) {
            switch ((n + k) % 3) {
            case 0: frameMs += timed([&] { EngineFrame(loc, &updateMs); }); break;
            case 1: floorMs += timed(replay); break;
            default: groundMs += timed([&] { ground.Frame(); }); break;
            }
        }
        ++n;
    }
    state.counters["frame_ms"] = frameMs / n;
    state.counters["update_ms"] = updateMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["ratio"] = frameMs / floorMs;
    state.counters["ground_ms"] = groundMs / n;
    state.counters["ratio_ground"] = frameMs / groundMs;
    state.counters["cells"] = cells;
    state.counters["draws"] = static_cast<double>(recorder.Draws());
    state.counters["ground_triangles"] = ground.Triangles();
    state.counters["ground_textures"] = ground.Groups();
    loc.Leave();
}
BENCHMARK(Frame)
    ->Args({290, 0})
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({290, 1})
    ->Args({4000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void Heap(benchmark::State& state)
{
    Location loc;
    if (!EnterBenchLocation(state, loc)) return;
    state.counters["cells"] = AimCamera(loc, 1000);
    // glibc's starting values: trim threshold and top pad 128 KB.
    const platform::HeapRetention trimming{128u * 1024u, 128u * 1024u};
    double trimMs = 0.0, keptMs = 0.0;
    int n = 0;
    auto block = [&loc](const platform::HeapRetention& retention) {
        platform::SetHeapRetention(retention);
        EngineFrame(loc); // the first frame after a switch settles the heap
        const auto t0 = Clock::now();
        for (int i = 0; i < 4; ++i) EngineFrame(loc);
        return Millis(t0, Clock::now()) / 4.0;
    };
    for (auto _ : state) {
        if (n % 2 == 0) {
            trimMs += block(trimming);
            keptMs += block(platform::kFrameHeapRetention);
        } else {
            keptMs += block(platform::kFrameHeapRetention);
            trimMs += block(trimming);
        }
        ++n;
    }
    platform::KeepFreedHeapForFrames();
    state.counters["trimming_ms"] = trimMs / n;
    state.counters["kept_ms"] = keptMs / n;
    state.counters["ratio"] = trimMs / keptMs;
    loc.Leave();
}
BENCHMARK(Heap)->Unit(benchmark::kMillisecond)->Iterations(10);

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
            benchmark::DoNotOptimize(loc.grid.CellCount());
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

// ---------------------------------------------------------------- load and update at scale
//
// LoadScale/N: loading an N x N-cell generated location (the bench scene's mix of grass and
// rock, levels with slope models, a pond, one crate per about 100 cells) against reading its
// files: parsing the ".trn" text with Parcon and reading the ".col" and ".area" companions'
// bytes, as in Load. Counters: milliseconds for both and the ratio, by the wall clock and by the
// process's CPU time (which counts the render device's threads drawing the progress bar, and not
// the time spent waiting for a core on a busy machine).
//
// UpdateScale/N/0: the location's per-frame update (Location::Update) seen from the bench
// camera, which stands still (no view change after the first frame); UpdateScale/N/1: the
// camera slides a little every frame, so each update tests the visibility of the trees again.
// Counters: the update's microseconds, and enter_first_us, entering the location and its first
// update (which rebuild the boxes of its trees).

LocationDescription ScaleScene(int n)
{
    LocationDescription d = BenchScene();
    const std::string name = "scale" + std::to_string(n);
    d.path = "data\\locations\\" + name + "\\" + name + ".trn";
    d.width = n;
    d.height = n;
    auto at = [n](int v) { return v * n / 64; };
    d.codes = {{at(40), 0, n, n, 11, 0}};
    d.levels = {{at(20), at(20), at(28), at(28), -1, 0}, {at(44), 0, n, n, 1, 0}};
    d.water = {{at(19), at(19), at(28), at(28), 1, 0}};
    d.objects.clear();
    const int count = n * n / 100;
    const float half = 25.0f * static_cast<float>(n);
    for (int i = 0; i < count; ++i)
        d.objects.push_back(
            {"data\\locations\\bench\\crate.mdl", -half + 50.0f * static_cast<float>((i * 53) % n) + 25.0f,
             -half + 50.0f * static_cast<float>((i * 97) % n) + 25.0f, static_cast<float>(i * 9), 12.0f, ""});
    return d;
}

// The ".trn" path of the N x N location, generated (and written once by the engine, so that its
// companions exist) on first use.
std::string ScaleLocation(int n)
{
    TheWorld();
    const LocationDescription d = ScaleScene(n);
    static std::vector<int> written;
    if (std::find(written.begin(), written.end(), n) == written.end()) {
        WriteGeneratedLocation(d, TheWorld().dir.str(), nullptr);
        Location loc;
        loc.Load(d.path.c_str());
        loc.Write(d.path.c_str(), false);
        written.push_back(n);
    }
    return d.path;
}

// The process's CPU time in milliseconds (the render device's threads included).
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void LoadScale(benchmark::State& state)
{
    const std::string path = ScaleLocation(static_cast<int>(state.range(0)));
    const std::string stem = path.substr(0, path.size() - 4);
    double loadMs = 0.0, readMs = 0.0, loadCpu = 0.0, readCpu = 0.0;
    int n = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuMs();
        const auto t0 = Clock::now();
        {
            Parcon parcon;
            parcon.Parse(path.c_str(), true);
            for (const char* ext : {".col", ".area"}) {
                FileStream f;
                if (f.Open((stem + ext).c_str(), 'r') == kStreamOk) benchmark::DoNotOptimize(f.ReadAll());
            }
        }
        const auto t1 = Clock::now();
        const double c1 = ProcessCpuMs();
        {
            Location loc;
            loc.Load(path.c_str());
            benchmark::DoNotOptimize(loc.grid.CellCount());
        }
        const auto t2 = Clock::now();
        const double c2 = ProcessCpuMs();
        readMs += Millis(t0, t1);
        loadMs += Millis(t1, t2);
        readCpu += c1 - c0;
        loadCpu += c2 - c1;
        ++n;
    }
    state.counters["load_ms"] = loadMs / n;
    state.counters["read_ms"] = readMs / n;
    state.counters["ratio"] = loadMs / readMs;
    state.counters["load_cpu_ms"] = loadCpu / n;
    state.counters["read_cpu_ms"] = readCpu / n;
    state.counters["cpu_ratio"] = loadCpu / readCpu;
}
BENCHMARK(LoadScale)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(3);

void UpdateScale(benchmark::State& state)
{
    const std::string path = ScaleLocation(static_cast<int>(state.range(0)));
    if (!renderDevice) {
        state.SkipWithError("no render device");
        return;
    }
    Location loc;
    loc.Load(path.c_str());
    const auto e0 = Clock::now();
    loc.Enter();
    loc.Update();
    const double firstMs = Millis(e0, Clock::now());
    const bool moving = state.range(1) != 0;
    const Vector3 eye(0.0f, 900.0f, 900.0f);
    double updateMs = 0.0;
    int n = 0;
    for (auto _ : state) {
        if (moving) {
            // The camera slides sideways by a few units a frame: every frame changes the view.
            loc.camera.SetPosDir(eye + Vector3(static_cast<float>(n % 100) * 4.0f, 0.0f, 0.0f),
                                 Vector3(0.0f, -1.0f, -1.0f));
            loc.viewChanged = true;
        }
        const auto t0 = Clock::now();
        loc.Update();
        const auto t1 = Clock::now();
        updateMs += Millis(t0, t1);
        ++n;
    }
    state.counters["update_us"] = updateMs / n * 1000.0;
    state.counters["enter_first_us"] = firstMs * 1000.0;
    loc.Leave();
}
BENCHMARK(UpdateScale)->ArgsProduct({{64, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
