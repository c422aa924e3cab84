// MDL2 meshes: drawing many mesh instances through the render device, against a bare draw of the
// same vertex stream (the vertices written once, then only copied into the shared buffer and
// drawn); and reading an MDL2 file, against reading the same bytes from the same stream.
// Counters: microseconds per pass for the engine and the floor, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGraphicsDevice.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/io/Stream.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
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
    // The floor's vertex stream: what the engine writes, prepared once.
    std::vector<PrimVertex> stream(static_cast<std::size_t>(sub.vertexCount));
    for (int v = 0; v < sub.vertexCount; ++v) {
        const Vector3& p = sub.Position(v);
        const Vector3& n = sub.Normal(v);
        stream[static_cast<std::size_t>(v)] = PrimVertex{p.x,
                                                         p.y,
                                                         p.z,
                                                         n.x,
                                                         n.y,
                                                         n.z,
                                                         0xFFC0C0C0u,
                                                         sub.uvs[0][static_cast<std::size_t>(v) * 2],
                                                         1.0f - sub.uvs[0][static_cast<std::size_t>(v) * 2 + 1]};
    }
    MdlDrawParams params;
    params.pass = 0;
    params.litColours = &lit;
    double engine = 0, floor = 0;
    for (auto _ : state) {
        renderDevice->BeginScene();
        const auto t0 = Clock::now();
        for (const Matrix43& m : transforms) mesh.Draw(m, params);
        const auto t1 = Clock::now();
        for (const Matrix43& m : transforms) {
            renderDevice->SetWorld(m);
            std::uint32_t first = 0;
            void* target =
                renderDevice->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(stream.size()));
            if (!target) continue;
            std::memcpy(target, stream.data(), stream.size() * sizeof(PrimVertex));
            renderDevice->UnlockVertexBuffer(primVertexBuffer);
            renderDevice->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first,
                                                 static_cast<std::uint32_t>(stream.size()), sub.indices.data(),
                                                 static_cast<std::uint32_t>(sub.indexCount));
        }
        const auto t2 = Clock::now();
        renderDevice->EndScene();
        engine += Micros(t1 - t0);
        floor += Micros(t2 - t1);
    }
    const double n = static_cast<double>(state.iterations());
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
