// The cost of drawing through the render device and the engine's immediate drawing, against a
// bare GL program that draws the same vertex stream straight into the same kind of window (8-bit
// RGB, 24-bit depth, 8-bit stencil) and presents it the same way (swap, then wait until the frame
// before is rasterised, as the device does). Headless on llvmpipe: run with
// SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2.
//
// Rows (each frame: clear, the draws, present):
//   SmallTriangles       10000 small triangles, one device draw each (lock, write, unlock, draw)
//   SmallTrianglesSwitch the same, binding one of two textures before each draw (nothing merges)
//   ScriptDrawTriangle   1000 DrawTriangle calls from a script, between HUDBegin and HUDEnd
//   ConsoleOverlay       an empty frame (the floor); with one blended quad of a text row; with the
//                        console holding one line
#define GL_GLEXT_PROTOTYPES 1
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include "bench/BenchRatio.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/script/ScriptHost.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"
#include "script_api/ScriptApi.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct Vertex { // XYZ | NORMAL | DIFFUSE | TEX1, the engine's primitive vertex
    float x, y, z, nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};
constexpr std::uint32_t kVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// n small triangles spread over the view (clip x, y in -1..1, z -0.5).
std::vector<Vertex> Triangles(int n)
{
    std::vector<Vertex> v;
    v.reserve(static_cast<std::size_t>(n) * 3);
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < n; ++i) {
        const float x = next() * 1.9f - 0.95f, y = next() * 1.9f - 0.95f, s = 0.01f;
        const std::uint32_t c = 0xff000000u | (seed & 0xffffffu);
        v.push_back(Vertex{x, y, -0.5f, 0, 0, 1, c, 0, 0});
        v.push_back(Vertex{x + s, y, -0.5f, 0, 0, 1, c, 1, 0});
        v.push_back(Vertex{x, y - s, -0.5f, 0, 0, 1, c, 0, 1});
    }
    return v;
}

SDL_Window* OpenWindow()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // The window the program asks for (platform/Window.cpp): the device draws straight into it.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    return SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
}

void CloseWindow(SDL_Window* window)
{
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// ------------------------------------------------------------------ the floor: bare GL

struct BareGl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint textures[2] = {};
    GLsync previous = nullptr;

    bool Open()
    {
        window = OpenWindow();
        if (!window) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        context = SDL_GL_CreateContext(window);
        if (!context) return false;
        SDL_GL_SetSwapInterval(0);
        auto texture = [](GLenum internal, GLenum format, GLenum type, int w, int h, const void* pixels) {
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, type, pixels);
            return t;
        };
        const std::uint32_t white = 0xffffffffu, grey = 0xff808080u;
        textures[0] = texture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 1, 1, &white);
        textures[1] = texture(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 1, 1, &grey);
        glViewport(0, 0, kWidth, kHeight);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        return glGetError() == GL_NO_ERROR;
    }

    void Close()
    {
        if (previous) glDeleteSync(previous);
        if (context) SDL_GL_DeleteContext(context);
        CloseWindow(window);
    }

    // Clears, draws count triangles of v one call each (switching textures when asked), presents.
    void Frame(const std::vector<Vertex>& v, int count, bool switchTextures)
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &v[0].x);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(Vertex), &v[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].u);
        for (int i = 0; i < count; ++i) {
            if (switchTextures) glBindTexture(GL_TEXTURE_2D, textures[i & 1]);
            glDrawArrays(GL_TRIANGLES, i * 3, 3);
        }
        SDL_GL_SwapWindow(window);
        GLsync frame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (previous) {
            glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
            glDeleteSync(previous);
        }
        previous = frame;
    }
};

void BareTriangles(benchmark::State& state, int count, bool switchTextures)
{
    BareGl gl;
    if (!gl.Open()) {
        state.SkipWithError("no GL context");
        gl.Close();
        return;
    }
    const std::vector<Vertex> v = Triangles(count);
    for (auto _ : state) gl.Frame(v, count, switchTextures);
    glFinish();
    gl.Close();
}

// ------------------------------------------------------------------ the device

CreateRDeviceFn LoadFactory()
{
    static void* lib = dlopen(RENDEV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<CreateRDeviceFn>(dlsym(lib, kCreateRDeviceSymbol)) : nullptr;
}

void DeviceTriangles(benchmark::State& state, int count, bool switchTextures)
{
    SDL_Window* window = OpenWindow();
    CreateRDeviceFn create = LoadFactory();
    RDevice* dev = nullptr;
    if (!window || !create || create(&dev) != RDR_OK || !dev->Init()) {
        state.SkipWithError("no device");
        CloseWindow(window);
        return;
    }
    RDeviceAdapter* adapter = dev->adapters;
    while (adapter && !(adapter->kind == 1 && adapter->windowedUsable)) adapter = adapter->next;
    if (!adapter || dev->OpenMode(window, adapter, -1, RDEVICE_OPEN_STENCIL) != RDR_OK) {
        state.SkipWithError("no mode");
        dev->Release();
        CloseWindow(window);
        return;
    }
    // The engine's default drawing state: unlit vertex colours through the texture stage.
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    std::uint32_t texels[2] = {0xffffffffu, 0xff808080u};
    std::uint32_t textures[2];
    for (int i = 0; i < 2; ++i) {
        ImageDesc img{};
        img.format = pixel_formats::A8R8G8B8();
        img.width = img.height = 1;
        img.levelCount = 1;
        img.levels[0].pixels = reinterpret_cast<std::uint8_t*>(&texels[i]);
        img.levels[0].pitch = 4;
        textures[i] = dev->CreateTexture(0, img, -1, RDEVICE_TEXTURE_KEEP_DEPTH);
    }
    dev->SetTexture(0, textures[0]);
    RVertexBuffer* vb = dev->CreateVertexBuffer(kVertexFvf, 4096, sizeof(Vertex));
    const std::vector<Vertex> v = Triangles(count);
    for (auto _ : state) {
        dev->BeginScene();
        dev->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000u, 1.0f, 0);
        for (int i = 0; i < count; ++i) {
            if (switchTextures) dev->SetTexture(0, textures[i & 1]);
            std::uint32_t first = 0;
            void* dst = dev->LockVertexBuffer(vb, &first, 3);
            std::memcpy(dst, &v[static_cast<std::size_t>(i) * 3], sizeof(Vertex) * 3);
            dev->UnlockVertexBuffer(vb);
            dev->DrawPrimitiveVB(D3DPT_TRIANGLELIST, vb, first, 3);
        }
        dev->EndScene();
        dev->Present(true);
    }
    dev->Release();
    CloseWindow(window);
}

// ------------------------------------------------------------------ the engine

// The engine's display on a window of its own, with or without the script host.
struct EngineDisplay {
    std::unique_ptr<platform::Window> window;
    bool videoStarted = false;
    bool scripts = false;

    bool Open(bool withScripts)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        videoStarted = platform::InitVideo(&error);
        if (!videoStarted) return false;
        window = platform::Window::Create("bench", false, 0, 0, kWidth, kHeight, &error);
        if (!window) return false;
        SetRenderDeviceLibraryPath(RENDEV_LIBRARY_PATH);
        SetDisplayMode(window.get(), false);
        if (!renderDevice) return false;
        if (withScripts) {
            static ScriptApiFunctions functions;
            ports::SetScriptApiPort(&functions);
            StartScripting();
            RegisterGameScriptFunctions();
            scripts = ScriptState != nullptr;
            return scripts;
        }
        return true;
    }

    void Close()
    {
        if (scripts) CloseScripting();
        console.ReleaseDrawing();
        ReleaseDisplay();
        window.reset();
        if (videoStarted) platform::ShutdownVideo();
    }
};

void ScriptTriangles(benchmark::State& state)
{
    EngineDisplay engine;
    if (!engine.Open(true)) {
        state.SkipWithError("no engine display");
        engine.Close();
        return;
    }
    // 1000 triangles in HUD pixels, made once; the frame draws them one call each.
    const std::string setup =
        "points = {} colours = {}\n"
        "for i = 1, 1000 do\n"
        "  local x, y = mod(i * 37, 1000) + 10, mod(i * 53, 740) + 10\n"
        "  points[i] = {{x = x, y = y, z = 0}, {x = x + 8, y = y, z = 0}, {x = x, y = y + 8, z = 0}}\n"
        "  colours[i] = RGBA(mod(i, 7) / 7, 0.5, 1)\n"
        "end\n"
        "function Frame()\n"
        "  HUDBegin()\n"
        "  for i = 1, 1000 do local p = points[i] DrawTriangle(p[1], p[2], p[3], colours[i]) end\n"
        "  HUDEnd()\n"
        "end\n";
    if (ScriptRunBuffer(ScriptState, setup.data(), setup.size(), "=bench") != 0) {
        state.SkipWithError("setup script failed");
        engine.Close();
        return;
    }
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    for (auto _ : state) {
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        lua_getglobal(ScriptState, "Frame");
        ScriptCall(ScriptState, 0, 0);
        renderDevice->EndScene();
        renderDevice->Present(true);
    }
    engine.Close();
}

// The console's frame: an empty frame, then the console drawn over it (withLine), or instead
// one blended textured quad of the console's size through the engine's drawing (the least a
// frame with any overlay costs).
void ConsoleFrame(benchmark::State& state, bool withLine, bool quadOnly = false)
{
    EngineDisplay engine;
    if (!engine.Open(false)) {
        state.SkipWithError("no engine display");
        engine.Close();
        return;
    }
    console.Init(2048, 16384);
    if (withLine) console.Print("Saved screenshot to scr00001.tga");
    for (auto _ : state) {
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        if (quadOnly) {
            BeginHUD();
            renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
            renderDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            DrawPrimRect(Vector3(0.0f, 700.0f, 0.0f), 1024.0f, 32.0f, 0x80ffffffu);
            renderDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
            EndHUD();
        }
        renderDevice->EndScene();
        if (console.Output().Count() > 0)
            console.Draw(0, 0, static_cast<int>(renderDevice->width), static_cast<int>(renderDevice->height));
        renderDevice->Present(true);
    }
    console.Clear();
    engine.Close();
}

void Register()
{
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    add("SmallTriangles/floor", [](benchmark::State& s) { BareTriangles(s, 10000, false); });
    add("SmallTriangles/device", [](benchmark::State& s) { DeviceTriangles(s, 10000, false); });
    add("SmallTrianglesSwitch/floor", [](benchmark::State& s) { BareTriangles(s, 10000, true); });
    add("SmallTrianglesSwitch/device", [](benchmark::State& s) { DeviceTriangles(s, 10000, true); });
    add("ScriptDrawTriangle/floor", [](benchmark::State& s) { BareTriangles(s, 1000, false); });
    add("ScriptDrawTriangle/script", ScriptTriangles);
    add("ConsoleOverlay/floor", [](benchmark::State& s) { ConsoleFrame(s, false); });
    add("ConsoleOverlay/one_quad", [](benchmark::State& s) { ConsoleFrame(s, false, true); });
    add("ConsoleOverlay/one_line", [](benchmark::State& s) { ConsoleFrame(s, true); });
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
