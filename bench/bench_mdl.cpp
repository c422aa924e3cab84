// MDL2 meshes: drawing many mesh instances through the render device, finished (glFinish),
// against bare GL in a context of its own sharing the device's textures: the same triangles (the
// box's positions, lit colours and texture coordinates from a client array, one glDrawElements
// per instance with its translation, the device's projection, view, viewport and culling) into a
// framebuffer object of the same size, finished too; the two sides take turns to go first. And
// reading an MDL2 file, against reading the same bytes from the same stream.
// Counters: microseconds per pass for the engine and the floor, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchBareGl.h"
#include "bench/BenchGraphicsDevice.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/Stream.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"
#include "scene/MdlMesh.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

bool OpenDevice()
{
    static BenchGraphicsDevice device("mdl", 320, 240);
    return device.Ready();
}

MdlMesh& BoxMesh()
{
    static MdlMesh mesh;
    if (mesh.SubMeshCount() == 0) {
        const std::string bytes = WriteMdl2({MakeBoxSubMesh("b", {-1, -1, 0}, {1, 1, 2})});
        FileStream stream;
        stream.OpenMemory(bytes.data(), bytes.size());
        mesh.ReadFile(stream);
    }
    return mesh;
}

// The mesh's vertex as the floor draws it.
struct FloorVertex {
    float x, y, z;
    std::uint32_t colour; // 0xAARRGGBB, drawn as GL_BGRA bytes
    float u, v;
};

void EngineInstances(MdlMesh& mesh, const std::vector<Matrix43>& transforms, const MdlDrawParams& params)
{
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    for (const Matrix43& m : transforms) mesh.Draw(m, params);
    device->EndScene();
    glFinish();
}

void BM_DrawInstances(benchmark::State& state)
{
    if (!OpenDevice()) {
        state.SkipWithError("no render device");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    MdlMesh& mesh = BoxMesh();
    const MdlSubMesh& sub = *mesh.subMeshes[0];
    std::vector<Matrix43> transforms(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        transforms[static_cast<std::size_t>(i)].t = Vector3(static_cast<float>(i % 40), 0, static_cast<float>(i / 40));
    MdlLitColours lit{std::vector<std::uint32_t>(static_cast<std::size_t>(sub.vertexCount), 0xFFC0C0C0u)};
    MdlDrawParams params;
    params.pass = 0;
    params.litColours = &lit;

    // The floor's triangles: the sub-mesh's positions, lit colours and texture coordinates.
    std::vector<FloorVertex> vertices(static_cast<std::size_t>(sub.vertexCount));
    for (int v = 0; v < sub.vertexCount; ++v) {
        const Vector3& p = sub.Position(v);
        const std::size_t k = static_cast<std::size_t>(v);
        vertices[k] = FloorVertex{p.x, p.y, p.z, lit[0][k], sub.uvs[0][k * 2], 1.0f - sub.uvs[0][k * 2 + 1]};
    }
    // A perspective camera behind the rows of instances, looking along them; then the device's GL
    // state while it draws an instance at the origin: matrices, viewport, culling.
    RDevice* device = renderDevice;
    device->BeginScene();
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    const float eye[3] = {0.0f, 0.0f, -1.0f};
    device->SetProjection(0, -1.0f, -0.75f, 1.0f, 0.75f, 0.5f, 200.0f, eye);
    const float position[3] = {19.5f, 0.0f, -25.0f}, direction[3] = {0.0f, 0.0f, 1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    device->SetCamera(position, direction, up);
    mesh.Draw(Matrix43(), params);
    device->EndScene();
    glFinish();
    float projection[16], modelview[16], depthRange[2];
    GLint viewport[4], cullMode = GL_BACK, frontFace = GL_CCW;
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);

    BareGlContext gl;
    if (!gl.Open()) {
        state.SkipWithError("no second GL context");
        return;
    }
    // Bare GL: one glDrawElements of the box per instance at its place, finished.
    auto floorFrame = [&] {
        gl.Begin(viewport, depthRange);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        if (cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(static_cast<GLenum>(cullMode));
            glFrontFace(static_cast<GLenum>(frontFace));
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(FloorVertex), &vertices[0].x);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, sizeof(FloorVertex), &vertices[0].colour);
        glTexCoordPointer(2, GL_FLOAT, sizeof(FloorVertex), &vertices[0].u);
        for (const Matrix43& m : transforms) {
            glLoadMatrixf(modelview);
            glTranslatef(m.t.x, m.t.y, m.t.z);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sub.indexCount), GL_UNSIGNED_SHORT, sub.indices.data());
        }
        gl.End();
    };
    for (int i = 0; i < 3; ++i) {
        EngineInstances(mesh, transforms, params);
        floorFrame();
    }

    double engine = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        // The two sides take turns to go first, so neither absorbs the other's drawing.
        const bool floorFirst = n % 2 == 0;
        if (floorFirst) {
            const auto t0 = Clock::now();
            floorFrame();
            floor += Micros(Clock::now() - t0);
        }
        const auto t1 = Clock::now();
        EngineInstances(mesh, transforms, params);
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
BENCHMARK(BM_DrawInstances)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_LoadMdl2(benchmark::State& state)
{
    std::vector<MdlSubMeshData> subMeshes;
    for (int i = 0; i < 200; ++i) {
        const float x = static_cast<float>(i);
        subMeshes.push_back(MakeBoxSubMesh("sub" + std::to_string(i), {x, 0, 0}, {x + 1, 1, 1}));
    }
    const std::string bytes = WriteMdl2(subMeshes);
    std::vector<char> sink(bytes.size());
    double engine = 0, floor = 0;
    for (auto _ : state) {
        FileStream a;
        a.OpenMemory(bytes.data(), bytes.size());
        MdlMesh mesh;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(mesh.ReadFile(a));
        const auto t1 = Clock::now();
        FileStream b;
        b.OpenMemory(bytes.data(), bytes.size());
        b.Read(sink.data(), sink.size());
        benchmark::DoNotOptimize(sink.data());
        const auto t2 = Clock::now();
        engine += Micros(t1 - t0);
        floor += Micros(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_us"] = engine / n;
    state.counters["floor_us"] = floor / n;
    state.counters["ratio"] = floor > 0 ? engine / floor : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadMdl2)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
