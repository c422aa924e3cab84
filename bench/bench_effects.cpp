// Effects benchmark: the engine's effect drawing against bare GL doing the same work, measured in
// alternating turns in the same run (benchratio::AlternatingTurns). Counters: microseconds per
// frame for the engine and the floor, and their ratio (engine / floor).
//
//   BM_Particles   10 particle systems of 500 live particles each: every frame each system is
//                  updated (ageing, motion, emission into its ring), its quads are built and it
//                  is drawn. The floor moves the same 5000 particles by their velocities in a
//                  bare loop, builds the same camera-facing quads and draws them in one call.
//                  Aim: within 2x of the floor.
//   BM_FxAnim      100 fxanim sprites (plain quads): every frame each is advanced and drawn. The
//                  floor draws the same 100 quads, their corners computed once, in one call.
//                  Both sides clear their frame untimed before the timed part: what is compared
//                  is the drawing of the quads, not two framebuffers' clears (the device's
//                  scissored clear alone costs about 1.5 times the floor's). Aim: within 1.5x of
//                  the floor.
//
// Both sides draw under the states of the location's pass for transparent things, where effects
// are drawn: depth test (less or equal) without depth writes, blending on (the particles' own
// additive blend; source alpha over inverse source alpha for the sprites). The process keeps its
// freed heap memory as the game does (platform::KeepFreedHeapForFrames): the GL driver's blocks of
// a frame are not given back to the system and faulted in again at every frame.
//
// The rasteriser's threads are the driver's (LP_NUM_THREADS, 2 when unset): time with
// LP_NUM_THREADS=0 on one core, or with LP_NUM_THREADS=2 on three cores of its own
// (bench/README.md).
#include "BenchBareGl.h" // first: it asks for the GL extension prototypes

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGraphicsDevice.h"
#include "bench/BenchRatio.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "fx/FxAnim.h"
#include "fx/ParticleSystem.h"
#include "platform/HeapMemory.h"

namespace {

BenchGraphicsDevice& Device()
{
    // Before the driver's first frame, as the game does at start-up.
    static const bool heapKept = platform::KeepFreedHeapForFrames();
    (void)heapKept;
    static BenchGraphicsDevice device("effects", 640, 480);
    return device;
}

constexpr int kSystems = 10;
constexpr float kStep = 0.05f;

// A long-lived spray: 1000 particles a second for 10 s, so the ring of 500 stays full and every
// update emits 50 into the oldest slots.
std::string SprayText()
{
    return "generator\n"
           "flow time 0 flags 0 value 1000\n"
           "initvel time 0 flags 0 min 1 max 2\n"
           "angle time 0 flags 0 min 0 max 40\n"
           "radius time 0 flags 0 value 0.5\nradius time 10000 flags 0 value 0.5\n"
           "color time 0 flags 0 rgb FF8040\n"
           "alpha time 0 flags 0 value 128\n";
}

// The camera, and the states of the location's pass for transparent things: depth test (less or
// equal), no depth writes, no lighting, no texture.
void SetCamera(RDevice* device)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    ApplyRenderStateText("zw0 zf1");
    const float eye[3] = {0.0f, 0.0f, -1.0f};
    device->SetProjection(0, -1.0f, -0.75f, 1.0f, 0.75f, 0.5f, 400.0f, eye);
    const float position[3] = {0.0f, 5.0f, -40.0f}, direction[3] = {0.0f, 0.0f, 1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    device->SetCamera(position, direction, up);
    device->SetTexture(0, 0);
}

void EngineFrame(std::vector<std::unique_ptr<ParticleSystem>>& systems)
{
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    for (int i = 0; i < kSystems; ++i) {
        ParticleSystem& s = *systems[static_cast<std::size_t>(i)];
        s.Update(Vector3(static_cast<float>(i * 4 - 18), 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0), kStep);
        s.FillBuffer();
        s.Render(0, 255);
    }
    device->EndScene();
    glFinish();
}

// The floor's depth states: those of SetCamera.
void FloorDepthStates()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
}

struct FloorParticle {
    float x, y, z, vx, vy, vz;
};
struct FloorVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

void BM_Particles(benchmark::State& state)
{
    if (!Device().Ready()) {
        state.SkipWithError("no render device");
        return;
    }
    const std::string text = SprayText();
    std::vector<std::unique_ptr<ParticleSystem>> systems;
    for (int i = 0; i < kSystems; ++i) {
        auto s = std::make_unique<ParticleSystem>();
        s->LoadText(text, true);
        s->Start(-1);
        systems.push_back(std::move(s));
    }
    RDevice* device = renderDevice;
    device->BeginScene();
    SetCamera(device);
    device->EndScene();
    for (int i = 0; i < 12; ++i) EngineFrame(systems); // fills every ring
    int live = 0;
    for (const auto& s : systems) live += s->liveCount;
    if (live != kSystems * ParticleSystem::kPoolSize) {
        state.SkipWithError("the rings did not fill");
        return;
    }

    // The floor's particles: the same positions and velocities, moved in a bare loop.
    std::vector<FloorParticle> particles;
    for (const auto& s : systems)
        for (int i = 0; i < ParticleSystem::kPoolSize; ++i) {
            const Particle& p = s->ParticleAt(i);
            particles.push_back({p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z});
        }
    const Matrix33 view = device->view.R;
    const Vector3 right = view.Row(0), up = view.Row(1);
    float projection[16], modelview[16], depthRange[2];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    std::vector<FloorVertex> vertices(particles.size() * 6);
    BareGlContext gl;
    if (!gl.Open()) {
        state.SkipWithError("no second GL context");
        return;
    }
    auto floorFrame = [&] {
        const float r = 0.5f;
        const std::uint32_t colour = 0x80FF8040u;
        FloorVertex* v = vertices.data();
        for (FloorParticle& p : particles) {
            p.x += p.vx;
            p.y += p.vy;
            p.z += p.vz;
            auto corner = [&](float a, float b, float u, float tv) {
                *v++ = FloorVertex{p.x + (right.x * a + up.x * b) * r,
                                   p.y + (right.y * a + up.y * b) * r,
                                   p.z + (right.z * a + up.z * b) * r,
                                   colour,
                                   u,
                                   tv};
            };
            corner(-1, 1, 0, 0);
            corner(-1, 1, 0, 0);
            corner(-1, -1, 0, 1);
            corner(1, 1, 1, 0);
            corner(1, -1, 1, 1);
            corner(1, -1, 1, 1);
        }
        gl.Begin(viewport, depthRange);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glDisable(GL_CULL_FACE);
        FloorDepthStates();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(FloorVertex), &vertices[0].x);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(FloorVertex), &vertices[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), &vertices[0].u);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertices.size()));
        gl.End();
    };
    for (int i = 0; i < 3; ++i) {
        EngineFrame(systems);
        floorFrame();
    }
    benchratio::AlternatingTurns(state, {nullptr, [&] { EngineFrame(systems); }}, {nullptr, floorFrame});
}
BENCHMARK(BM_Particles)->Iterations(60)->Unit(benchmark::kMillisecond);

constexpr int kSprites = 100;

// The sprites' frame in two parts: the cleared frame, then the sprites advanced and drawn.
void ClearSpriteFrame()
{
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    glFinish();
}

void DrawSpriteFrame(std::vector<std::unique_ptr<FxAnim>>& sprites)
{
    RDevice* device = renderDevice;
    for (auto& s : sprites) {
        s->UpdateEffect();
        s->Render(1, 0);
    }
    device->EndScene();
    glFinish();
}

void BM_FxAnim(benchmark::State& state)
{
    if (!Device().Ready()) {
        state.SkipWithError("no render device");
        return;
    }
    // The sprite's file, in the run's game directory, where effect files are looked for; removed
    // again once the sprites hold what they read.
    const std::filesystem::path dir = std::filesystem::path(Device().Dir()) / "bench_effects_fxanim";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "sprite.fxanim") << "(width 2)\n(height 2)\n(lifeTime 100000)\n(twosided 1)\n"
                                            "(color 1 0.5 0.25 1)\n";
    const double savedFrameTime = actFrameTime;
    actFrameTime = kStep;
    std::vector<std::unique_ptr<FxAnim>> sprites;
    for (int i = 0; i < kSprites; ++i) {
        auto s = std::make_unique<FxAnim>();
        s->Load("bench_effects_fxanim/sprite.fxanim");
        s->Start(Vector3(static_cast<float>(i % 10 * 4 - 18), static_cast<float>(i / 10 * 2 - 5), 0), Vector3(0, 0, -1),
                 nullptr);
        s->SetDirection(Vector3(0, 0, -1));
        sprites.push_back(std::move(s));
    }
    std::filesystem::remove_all(dir);
    RDevice* device = renderDevice;
    device->BeginScene();
    SetCamera(device);
    ApplyBlendText("sa 1-sa");
    device->EndScene();
    ClearSpriteFrame();
    DrawSpriteFrame(sprites);
    if (sprites[0]->quadHalfWidth <= 0.0f || !sprites[0]->IsRunning()) {
        state.SkipWithError("the sprite file did not load");
        actFrameTime = savedFrameTime;
        return;
    }

    // The floor's quads: the same corners in world space and the same colours, as triangles.
    std::vector<FloorVertex> vertices;
    for (auto& s : sprites) {
        const Matrix43& m = s->GetTransform();
        const float hw = s->quadHalfWidth, qh = s->quadHeight;
        const Vector3 c[4] = {m.Apply(Vector3(-hw, 0, 0)), m.Apply(Vector3(-hw, 0, qh)), m.Apply(Vector3(hw, 0, 0)),
                              m.Apply(Vector3(hw, 0, qh))};
        const std::uint32_t colour = s->colors[0];
        for (int k : {0, 1, 2, 2, 1, 3}) vertices.push_back(FloorVertex{c[k].x, c[k].y, c[k].z, colour, 0.5f, 0.5f});
    }
    float projection[16], modelview[16], depthRange[2];
    GLint viewport[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The sprites went out in world space under the identity world: GL's modelview is the view.
    device->SetWorld(Matrix43());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    BareGlContext gl;
    if (!gl.Open()) {
        state.SkipWithError("no second GL context");
        actFrameTime = savedFrameTime;
        return;
    }
    const auto clearFloor = [&] {
        gl.Begin(viewport, depthRange);
        glFinish();
    };
    const auto drawFloor = [&] {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(modelview);
        glDisable(GL_CULL_FACE);
        FloorDepthStates();
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(FloorVertex), &vertices[0].x);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(FloorVertex), &vertices[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), &vertices[0].u);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        gl.End();
    };
    const auto drawSprites = [&] { DrawSpriteFrame(sprites); };
    for (int i = 0; i < 3; ++i) {
        ClearSpriteFrame();
        drawSprites();
        clearFloor();
        drawFloor();
    }
    benchratio::AlternatingTurns(state, {ClearSpriteFrame, drawSprites}, {clearFloor, drawFloor});
    actFrameTime = savedFrameTime;
}
BENCHMARK(BM_FxAnim)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
