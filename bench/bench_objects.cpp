// Skeletal models: skinning 100 instances of a 2,000-vertex two-bone model into their vertex
// caches, against a plain loop doing the same two-matrix blend (positions and normals, every
// vertex bound to both bones) over the same vertices into the same 36-byte layout; and drawing
// the 100 instances through the render device, finished (glFinish), against bare device calls
// drawing the same vertex stream (per instance: its model matrix, the vertices copied into the
// shared vertex buffer, one indexed draw) in the same device state. The two sides take turns to
// go first.
// Counters: microseconds per pass for the engine and the floor, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coremesh.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/model.h>
#include <cal3d/saver.h>
#include <cal3d/skeleton.h>

#include "bench/BenchBareGl.h"
#include "bench/BenchGraphicsDevice.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/TextAnimation.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

constexpr int kVertices = 2000;
constexpr int kInstances = 100;

BenchGraphicsDevice& Device()
{
    static BenchGraphicsDevice device("objects", 320, 240);
    return device;
}

// The weight of bone 1 for vertex i (bone 0 takes the rest).
float Weight1(int i) { return static_cast<float>(i % 11) / 10.0f; }

// The model: bones b_0 at the origin and b_1 at x 20; vertices spread along x 0..40 around the
// chain, each bound to both bones; triangles of consecutive vertices; "bend" turns b_1.
void WriteModel(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir);
    CalCoreSkeletonPtr skeleton(new CalCoreSkeleton());
    for (int b = 0; b < 2; ++b) {
        auto* bone = new CalCoreBone(b == 0 ? "b_0" : "b_1");
        bone->setParentId(b - 1);
        bone->setCoreSkeleton(skeleton.get());
        bone->setTranslation(CalVector(b == 0 ? 0.0f : 20.0f, 0, 0));
        bone->setRotation(CalQuaternion(0, 0, 0, 1));
        bone->setTranslationBoneSpace(CalVector(b == 0 ? 0.0f : -20.0f, 0, 0));
        bone->setRotationBoneSpace(CalQuaternion(0, 0, 0, 1));
        const int id = skeleton->addCoreBone(bone);
        if (b > 0) skeleton->getCoreBone(0)->addChildId(id);
    }
    skeleton->calculateState();
    CalSaver::saveCoreSkeleton((dir / "blend.csf").string(), skeleton.get());

    auto* submesh = new CalCoreSubmesh();
    const int faces = kVertices - 2;
    submesh->reserve(kVertices, 1, faces, 0);
    submesh->setCoreMaterialThreadId(0);
    for (int i = 0; i < kVertices; ++i) {
        CalCoreSubmesh::Vertex v;
        const float a = static_cast<float>(i) * 0.37f;
        v.position = CalVector(40.0f * static_cast<float>(i) / kVertices, 3.0f * std::sin(a), 3.0f * std::cos(a));
        v.normal = CalVector(0, std::sin(a), std::cos(a));
        v.collapseId = -1;
        v.faceCollapseCount = 0;
        v.vectorInfluence = {{0, 1.0f - Weight1(i)}, {1, Weight1(i)}};
        submesh->setVertex(i, v);
        submesh->setTextureCoordinate(i, 0, {static_cast<float>(i) / kVertices, 0.5f});
    }
    for (int f = 0; f < faces; ++f) submesh->setFace(f, {{f, f + 1, f + 2}});
    CalCoreMeshPtr mesh(new CalCoreMesh());
    mesh->addCoreSubmesh(submesh);
    CalSaver::saveCoreMesh((dir / "blend.cmf").string(), mesh.get());

    CalCoreAnimationPtr bend(new CalCoreAnimation());
    bend->setDuration(1.0f);
    auto* track = new CalCoreTrack();
    track->create();
    track->setCoreBoneId(1);
    for (int k = 0; k < 3; ++k) {
        auto* key = new CalCoreKeyframe();
        key->create();
        key->setTime(0.5f * static_cast<float>(k));
        key->setTranslation(CalVector(20, 0, 0));
        const float half = (k == 1 ? 45.0f : 0.0f) * 3.14159265f / 360.0f;
        key->setRotation(CalQuaternion(0, 0, std::sin(half), std::cos(half)));
        track->addCoreKeyframe(key);
    }
    bend->addCoreTrack(track);
    CalSaver::saveCoreAnimation((dir / "bend.caf").string(), bend.get());
    FreeCoreAnimationTracks(*bend);
    std::FILE* f = std::fopen((dir / "blend.mdf").string().c_str(), "w");
    std::fputs("(skeleton \"blend.csf\") (mesh \"blend.cmf\" (m \"blend\" twosided)) (animation \"bend.caf\" \"bend\")"
               " (scale 1) (pivot 0 0 0)",
               f);
    std::fclose(f);
}

struct Scene {
    Cal3DModelCache cache;
    std::vector<std::unique_ptr<Cal3DModel>> models;
    bool ok = false;
};

Scene& Models()
{
    static Scene scene;
    if (scene.ok || !Device().Ready()) return scene;
    WriteModel(std::filesystem::path(Device().Dir()) / "data" / "models" / "blend");
    for (int i = 0; i < kInstances; ++i) {
        auto model = scene.cache.CreateModel("data\\models\\blend\\blend.mdf");
        if (!model) return scene;
        model->SetPosition(Vector3(static_cast<float>(i % 10) * 45.0f, 0, static_cast<float>(i / 10) * 10.0f));
        model->PlayNamedAnimation(0, "bend", 0.0f, -1.0f, 1.0f);
        scene.models.push_back(std::move(model));
    }
    scene.ok = true;
    return scene;
}

// The floor's own copy of the rest pose and the bones' current transforms.
struct FloorVertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};

// The bone's skinning transform as a 3 x 4 matrix: rotation and translation taking the rest pose
// to the current pose.
void BoneTransform(CalBone* bone, float out[12])
{
    const CalMatrix& m = bone->getTransformMatrix();
    const CalVector& t = bone->getTranslationBoneSpace();
    const float r[9] = {m.dxdx, m.dxdy, m.dxdz, m.dydx, m.dydy, m.dydz, m.dzdx, m.dzdy, m.dzdz};
    for (int k = 0; k < 9; ++k) out[k] = r[k];
    out[9] = t.x;
    out[10] = t.y;
    out[11] = t.z;
}

void FloorSkin(const std::vector<FloorVertex>& rest, const float b0[12], const float b1[12],
               std::vector<FloorVertex>& out)
{
    for (int i = 0; i < kVertices; ++i) {
        const FloorVertex& s = rest[static_cast<std::size_t>(i)];
        FloorVertex& d = out[static_cast<std::size_t>(i)];
        const float w1 = Weight1(i), w0 = 1.0f - w1;
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const float* r0 = b0 + 3 * k;
            const float* r1 = b1 + 3 * k;
            p[k] = w0 * (r0[0] * s.x + r0[1] * s.y + r0[2] * s.z + b0[9 + k]) +
                   w1 * (r1[0] * s.x + r1[1] * s.y + r1[2] * s.z + b1[9 + k]);
            n[k] =
                w0 * (r0[0] * s.nx + r0[1] * s.ny + r0[2] * s.nz) + w1 * (r1[0] * s.nx + r1[1] * s.ny + r1[2] * s.nz);
        }
        // Unit normals, as the lighting needs and the renderer gives.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const float scale = length > 0.0f ? 1.0f / length : 0.0f;
        d = FloorVertex{p[0], p[1], p[2], n[0] * scale, n[1] * scale, n[2] * scale, 0xffffffffu, s.u, s.v};
    }
}

void BM_Skin(benchmark::State& state)
{
    Scene& scene = Models();
    if (!scene.ok) {
        state.SkipWithError("no render device or model");
        return;
    }
    int count = 0;
    const CacheVertex* v = scene.models[0]->GetSubmeshVertices(0, 0, count, nullptr, nullptr);
    std::vector<FloorVertex> rest(static_cast<std::size_t>(kVertices));
    for (int i = 0; i < kVertices && i < count; ++i) {
        rest[static_cast<std::size_t>(i)] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, 0, v[i].u, v[i].v};
    }
    std::vector<std::vector<FloorVertex>> floorOut(kInstances, std::vector<FloorVertex>(kVertices));
    double engine = 0, floor = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (auto& model : scene.models) {
            model->Update(0.013f);
            model->UpdateVertexCache();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kInstances; ++i) {
            auto& bones = scene.models[static_cast<std::size_t>(i)]->GetCalModel()->getSkeleton()->getVectorBone();
            float b0[12], b1[12];
            BoneTransform(bones[0], b0);
            BoneTransform(bones[1], b1);
            FloorSkin(rest, b0, b1, floorOut[static_cast<std::size_t>(i)]);
        }
        benchmark::DoNotOptimize(floorOut.data());
        const auto t2 = Clock::now();
        engine += Micros(t1 - t0);
        floor += Micros(t2 - t1);
        ++n;
    }
    state.counters["engine_us"] = engine / n;
    state.counters["floor_us"] = floor / n;
    state.counters["ratio"] = floor > 0 ? engine / floor : 0;
}
BENCHMARK(BM_Skin)->Iterations(100)->Unit(benchmark::kMillisecond);

void EngineDraw(Scene& scene)
{
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    for (auto& model : scene.models) model->Draw(model->GetModelMatrix(), 2);
    device->EndScene();
    glFinish();
}

void BM_Draw(benchmark::State& state)
{
    Scene& scene = Models();
    if (!scene.ok) {
        state.SkipWithError("no render device or model");
        return;
    }
    for (auto& model : scene.models) model->UpdateVertexCache();
    RDevice* device = renderDevice;
    device->BeginScene();
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    const float eye[3] = {0.0f, 0.0f, -1.0f};
    device->SetProjection(0, -1.0f, -0.75f, 1.0f, 0.75f, 0.5f, 400.0f, eye);
    const float position[3] = {200.0f, 0.0f, -150.0f}, direction[3] = {0.0f, 0.0f, 1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    device->SetCamera(position, direction, up);
    device->EndScene();

    // The floor's vertex stream: every instance's cached vertices, copied into the shared vertex
    // buffer and drawn with the instance's model matrix by bare device calls, in the same device
    // state (projection, camera, render states): the same triangles over the same pixels, without
    // the renderer's bookkeeping, materials and vertex-cache copy.
    std::vector<std::vector<CacheVertex>> streams;
    const std::uint16_t* faces = nullptr;
    int faceCount = 0;
    for (auto& model : scene.models) {
        int count = 0;
        const CacheVertex* v = model->GetSubmeshVertices(0, 0, count, &faces, &faceCount);
        streams.emplace_back(v, v + count);
    }
    auto floorFrame = [&] {
        device->BeginScene();
        device->Clear(3, 0xFF000000u, 1.0f, 0);
        device->SetTexture(0, 0);
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const std::vector<CacheVertex>& s = streams[i];
            device->SetWorld(scene.models[i]->GetModelMatrix());
            std::uint32_t first = 0;
            const auto n = static_cast<std::uint32_t>(s.size());
            void* locked = device->LockVertexBuffer(primVertexBuffer, &first, n);
            if (!locked) continue;
            std::memcpy(locked, s.data(), s.size() * sizeof(CacheVertex));
            device->UnlockVertexBuffer(primVertexBuffer);
            device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first, n, faces,
                                           static_cast<std::uint32_t>(faceCount) * 3);
        }
        device->EndScene();
        glFinish();
    };
    for (int i = 0; i < 3; ++i) {
        EngineDraw(scene);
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
        EngineDraw(scene);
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
BENCHMARK(BM_Draw)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
