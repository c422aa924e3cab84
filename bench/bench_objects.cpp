// Skeletal models: skinning 100 instances of a 2,000-vertex two-bone model into their vertex
// caches, against a plain loop doing the same two-matrix blend (positions and normals, every
// vertex bound to both bones) over the same vertices into the same 36-byte layout; and drawing
// the 100 instances through the render device, finished (glFinish), against bare device calls
// drawing the same vertex stream (per instance: its model matrix, the vertices copied into the
// shared vertex buffer, one indexed draw) in the same device state. The two sides take turns to
// go first.
// Counters: microseconds per pass for the engine and the floor, and their ratio.
//
// Flights: 1,000 objects in flight on a generated location, advanced by the registry's pass
// (UpdateAll: every object's update with its flight step), against a plain loop stepping copies
// of the same trajectories, storing the positions and doing bare what no object in flight goes
// without: the view test of its point through the device and noting the sector and cell it is
// in; and 200 missiles in flight with their segment tests (terrain cells, scene objects and
// target objects under each step), against a bare loop stepping copies of the same flights
// through the same three tests. Rows "flights" and "missiles" time both sides in turns
// (AlternatingTurns: counters engine_us, floor_us and ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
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
#include "bench/BenchRatio.h"
#include "core/base/CommandLine.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "location/LocationCell.h"
#include "location/ObjectLists.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/TextAnimation.h"
#include "objects/Missile.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"
#include "platform/Window.h"
#include "rendev/RDevice.h"
#include "scene/SceneObject.h"
#include "tools/location/LocationGenerator.h"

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

// ---------------------------------------------------------------- flights and missiles

constexpr int kFlyers = 1000;
constexpr int kMissiles = 200;
constexpr float kStep = 0.02f;

// A generated 16 x 16 location of 50-unit cells (x and z from -400 to 400) with a walk area, a
// few crates as scene objects, loaded with the objects port in place.
struct FlightScene {
    ObjectsSubsystem subsystem;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    bool ok = false;
};

FlightScene& Flights()
{
    static FlightScene scene;
    if (scene.ok) return scene;
    Device(); // the game directory
    LocationDescription d;
    d.path = "data\\locations\\flights\\flights.trn";
    d.width = 16;
    d.height = 16;
    GeneratedTexture grass;
    grass.name = "data\\locations\\flights\\grass";
    d.textures.push_back(grass);
    for (int i = 0; i < 4; ++i) {
        GeneratedObject crate;
        crate.model = "data\\locations\\flights\\crate.mdl";
        crate.x = -300.0f + 200.0f * static_cast<float>(i);
        crate.z = 350.0f;
        d.objects.push_back(crate);
    }
    d.teleports.emplace_back(-350.0f, 0.0f, -350.0f);
    if (!WriteGeneratedLocation(d, Device().Dir(), nullptr)) return scene;
    ports::SetObjectsPort(&scene.subsystem);
    scene.location = std::make_unique<Location>();
    scene.location->Load(d.path.c_str());
    scene.registry = dynamic_cast<ObjectRegistry*>(scene.location->objects.get());
    scene.ok = scene.registry != nullptr;
    // The location goes before the program's caches it holds meshes of: registered after them,
    // this runs before their destructors.
    std::atexit([] {
        Flights().location.reset();
        ports::SetObjectsPort(nullptr);
    });
    return scene;
}

// Where flyer i starts and where it is aimed: spread over the ground, slow enough to stay on the
// location for the whole run, aimed far so it never arrives.
Vector3 FlyerStart(int i)
{
    return Vector3(-350.0f + 7.0f * static_cast<float>(i % 100), 20.0f, -350.0f + 7.0f * static_cast<float>(i / 100));
}
Vector3 FlyerAim(int i) { return FlyerStart(i) + Vector3(1000.0f, 0.0f, 600.0f + static_cast<float>(i % 7)); }

// The engine's objects in flight and the floor's trajectories, advanced in turns
// (AlternatingTurns: counters engine_us, floor_us and ratio).
void BM_Flights(benchmark::State& state)
{
    FlightScene& scene = Flights();
    if (!scene.ok || !renderDevice) {
        state.SkipWithError("no location");
        return;
    }
    std::vector<Object3D*> flyers;
    for (int i = 0; i < kFlyers; ++i) {
        auto owned = std::make_unique<Object3D>();
        Object3D* o = owned.get();
        scene.registry->Add(std::move(owned));
        o->SetPosition(FlyerStart(i));
        o->ThrowLinear(FlyerAim(i), 5.0f, 300.0f);
        flyers.push_back(o);
    }
    std::vector<std::unique_ptr<Trajectory>> flights;
    for (int i = 0; i < kFlyers; ++i) {
        auto t = std::make_unique<LinearTrajectory>();
        t->Setup(FlyerStart(i), FlyerAim(i), 5.0f, 300.0f);
        flights.push_back(std::move(t));
    }
    // Besides its position, an object in flight needs what the engine cannot skip for it: the
    // view test of its point (in world space, through the device, as every object is tested)
    // and its place in the sector and cell grids, which the queries for it (a missile's targets,
    // the lights) read. Here the place is the sector's column and row and the cell, noted anew
    // when the step changes them.
    struct Place {
        Vector3 position;
        int sectorColumn = -1, sectorRow = -1;
        LocationCell* cell = nullptr;
        bool inView = false;
    };
    std::vector<Place> places(kFlyers);
    LocationGrid& grid = scene.location->grid;
    int moves = 0;
    actFrameTime = kStep;
    const benchratio::Turn engine{nullptr, [&] { scene.registry->UpdateAll(false); }};
    const benchratio::Turn floor{nullptr, [&] {
                                     Matrix43 identity;
                                     identity.SetIdentity();
                                     renderDevice->SetWorld(identity);
                                     for (std::size_t i = 0; i < flights.size(); ++i) {
                                         if (flights[i]->Advance(kStep) == Trajectory::kNoStep) continue;
                                         Place& place = places[i];
                                         place.position = flights[i]->current;
                                         const float* at = &place.position.x;
                                         place.inView = renderDevice->TestBox(at, at, nullptr) != 0;
                                         int column = 0, row = 0;
                                         if (grid.SectorIndexAt(place.position.x, place.position.z, column, row) &&
                                             (column != place.sectorColumn || row != place.sectorRow)) {
                                             place.sectorColumn = column;
                                             place.sectorRow = row;
                                             ++moves;
                                         }
                                         if (LocationCell* cell = grid.CellAt(place.position.x, place.position.z);
                                             cell != place.cell) {
                                             place.cell = cell;
                                             ++moves;
                                         }
                                     }
                                     benchmark::DoNotOptimize(places.data());
                                 }};
    benchratio::AlternatingTurns(state, engine, floor);
    benchmark::DoNotOptimize(moves);
    for (Object3D* o : flyers)
        if (!o->IsFlying()) state.SkipWithError("a flight ended");
    scene.registry->DeleteAll();
}

// Missiles fly 10 units above the ground toward a far aim, crossing cells and, now and then, the
// clusters of the crates without meeting them; a long life keeps them flying.
Vector3 MissileStart(int i) { return Vector3(-380.0f + 3.5f * static_cast<float>(i), 10.0f, -300.0f); }
Vector3 MissileAim(int i) { return MissileStart(i) + Vector3(200.0f, 0.0f, 2000.0f); }

// The engine's missiles and the floor's flights through the same tests, in turns.
void BM_Missiles(benchmark::State& state)
{
    FlightScene& scene = Flights();
    if (!scene.ok) {
        state.SkipWithError("no location");
        return;
    }
    Missile tmpl;
    tmpl.speed = tmpl.speedMax = 10.0f;
    tmpl.lifeTime = 1e6f;
    tmpl.targetType = ToDestroy::kClassBit;
    std::vector<Missile*> missiles;
    for (int i = 0; i < kMissiles; ++i) {
        std::unique_ptr<WorldObject> copy = tmpl.Clone();
        auto* m = dynamic_cast<Missile*>(copy.get());
        copy.release();
        std::unique_ptr<GameObject> owned(m);
        m->SetLocation(scene.location.get());
        m->Launch(MissileStart(i), MissileAim(i), nullptr);
        scene.registry->Add(std::move(owned));
        missiles.push_back(m);
    }
    std::vector<std::unique_ptr<Trajectory>> flights;
    for (int i = 0; i < kMissiles; ++i) {
        auto t = std::make_unique<LinearTrajectory>();
        t->Setup(MissileStart(i), MissileAim(i), 10.0f, 300.0f);
        flights.push_back(std::move(t));
    }
    Location& location = *scene.location;
    LocationGrid& grid = location.grid;
    std::vector<SceneObject*> sceneObjects;
    std::vector<WorldObject*> targets;
    int hits = 0;
    actFrameTime = kStep;
    const benchratio::Turn engine{nullptr, [&] { scene.registry->UpdateAll(false); }};
    const benchratio::Turn floor{
        nullptr, [&] {
            for (auto& t : flights) {
                if (t->Advance(kStep) == Trajectory::kNoStep) continue;
                const Vector3 p = t->previous, c = t->current;
                const Vector3 lo(std::min(p.x, c.x), std::min(p.y, c.y), std::min(p.z, c.z));
                const Vector3 hi(std::max(p.x, c.x), std::max(p.y, c.y), std::max(p.z, c.z));
                LocationGrid::GridRange r;
                Vector3 hit;
                float nearest = 1e9f;
                // The three tests of a step: the terrain cells, the scene objects of the clusters
                // (each once) and the objects of the target class in the sectors under its box.
                if (grid.CellRange(lo.x, lo.z, hi.x, hi.z, &r))
                    for (int row = r.firstRow; row <= r.lastRow; ++row)
                        for (int column = r.firstColumn; column <= r.lastColumn; ++column)
                            if (LocationCell* cell = grid.CellAtColumnRow(column, row))
                                hits += cell->HitSegment(p, c, lo, hi, &hit, &nearest) ? 1 : 0;
                if (grid.ClusterRange(lo.x, lo.z, hi.x, hi.z, &r)) {
                    sceneObjects.clear();
                    for (int row = r.firstRow; row <= r.lastRow; ++row)
                        for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
                            const auto index = static_cast<std::size_t>(row * grid.sectorColumns + column);
                            if (index < grid.clusters.size())
                                MergeById(sceneObjects, grid.clusters[index]->sceneObjects);
                        }
                    for (SceneObject* o : sceneObjects)
                        hits += o->IntersectRay(p, c, &hit, false, false, &nearest) ? 1 : 0;
                }
                targets.clear();
                hits += location.QueryObjectsOfType(lo, hi, ToDestroy::kClassBit, targets, [](WorldObject* w) {
                    return w->familyBits & WorldObject::kFamilyObject;
                });
            }
            benchmark::DoNotOptimize(hits);
        }};
    benchratio::AlternatingTurns(state, engine, floor);
    for (Missile* m : missiles)
        if (!m->IsFlying() || m->remove) state.SkipWithError("a missile ended");
    scene.registry->DeleteAll();
}

BENCHMARK(BM_Flights)->Name("flights/turns")->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Missiles)->Name("missiles/turns")->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace
KESH_BENCH_MAIN();
