// Effects benchmark: the engine's effect drawing against bare GL doing the same work, measured
// alternately in the same run. Counters: microseconds per frame for the engine and the floor, and
// their ratio (engine / floor).
//
//   BM_Particles   10 particle systems of 500 live particles each: every frame each system is
//                  updated (ageing, motion, emission into its ring), its quads are built and it
//                  is drawn. The floor moves the same 5000 particles by their velocities in a
//                  bare loop, builds the same camera-facing quads and draws them in one call.
//                  Aim: within 2x of the floor.
#include "BenchBareGl.h" // first: it asks for the GL extension prototypes

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchGraphicsDevice.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "fx/ParticleSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

BenchGraphicsDevice& Device()
{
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

void SetCamera(RDevice* device)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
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
    double engine = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        const bool floorFirst = n % 2 == 0;
        if (floorFirst) {
            const auto t0 = Clock::now();
            floorFrame();
            floor += Micros(Clock::now() - t0);
        }
        const auto t1 = Clock::now();
        EngineFrame(systems);
        engine += Micros(Clock::now() - t1);
        if (!floorFirst) {
            const auto t0 = Clock::now();
            floorFrame();
            floor += Micros(Clock::now() - t0);
        }
        ++n;
    }
    state.counters["engine_us"] = engine / n;
    state.counters["floor_us"] = floor / n;
    state.counters["ratio"] = floor > 0 ? engine / floor : 0;
}
BENCHMARK(BM_Particles)->Iterations(60)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
