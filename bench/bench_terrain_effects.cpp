// Terrain-effects benchmark, against floors measured in the same run (bench/BenchRatio.h):
//
//   draw/turns     one frame of 144 terrain effects, 12 of each class (their standard generated
//                  definitions), drawn in the location's three passes through the real render
//                  device, against its floor: the same vertex and index streams, textures,
//                  transforms and states, recorded once from the effects' own frame
//                  (BenchRecordingDevice.h), sent straight to the device (lock, copy, unlock,
//                  draw). Aim: a ratio of at most 1.3.
//   load/turns     the 144 definitions loaded into new effects (and the effects freed), against
//                  the same files parsed with the Parcon reader alone. Aim: a ratio of at most 1.5.
// Both rows time their two sides in turns (AlternatingTurns: counters engine_us, floor_us and
// ratio).
#include "BenchBareGl.h" // first: it asks for the GL extension prototypes

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchGraphicsDevice.h"
#include "BenchRatio.h"
#include "BenchRecordingDevice.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "scene/AnimSounds.h"
#include "scene/MdlMeshCache.h"
#include "scene/SceneObject.h"
#include "terrain_effects/TeAnimMesh.h"
#include "terrain_effects/TeTorch.h"
#include "terrain_effects/TerrainEffect.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

BenchGraphicsDevice& Device()
{
    static BenchGraphicsDevice device("terrain_effects", 640, 480);
    return device;
}

const char* const kTypes[] = {"TE_FOG",      "TE_WAVEGEN",    "TE_MOVINGOBJECT", "TE_ANIM",
                              "TE_PARTICLE", "TE_WEAPONFIRE", "TE_SHOCKWAVE",    "TE_PLANT",
                              "TE_MDL_ANIM", "SHAFT",         "TORCH",           "WATERFALL"};
constexpr int kPerClass = 12;

std::string TexturePath(const char* type) { return std::string("data\\fx\\bench\\") + type; }
std::string DefinitionPath(const char* type) { return TexturePath(type) + ".def"; }

// The 144 effects, placed in a 12 x 12 grid in front of the camera, their definitions generated
// in the benchmark's game directory.
struct Scene {
    Location location;
    std::vector<std::unique_ptr<SceneObject>> effects;
    std::vector<std::pair<const char*, std::string>> definitions; // type, file (12 per class)
    bool ready = false;
};

Scene& TheScene()
{
    // The device first: it outlives the scene, whose effects hold its textures.
    if (!Device().Ready()) {
        static Scene none;
        return none;
    }
    static Scene scene;
    if (scene.ready || !Device().Ready()) return scene;
    if (chdir(Device().Dir().c_str()) != 0) return scene;
    ports::SetTerrainEffectsPort(&TerrainEffects());
    effectsDetailMask = 31;
    const std::uint8_t colours[4][3] = {{230, 40, 40}, {40, 230, 40}, {40, 40, 230}, {230, 230, 40}};
    int k = 0;
    for (const char* type : kTypes) {
        std::string error;
        if (!WriteEffectDefinition({DefinitionPath(type), type, StandardDefinitionRows(type, TexturePath(type))}, ".",
                                   TexturePath(type), colours[k % 4], &error))
            return scene;
        for (int i = 0; i < kPerClass; ++i) {
            std::unique_ptr<SceneObject> e = NewTerrainEffectOfType(type);
            e->owner = &scene.location;
            if (!LoadTerrainEffectChecked(*e, DefinitionPath(type).c_str())) return scene;
            e->SetPosition(Vector3(static_cast<float>(i * 40 - 220), 0.0f, static_cast<float>(k * 40 + 60)));
            scene.effects.push_back(std::move(e));
            scene.definitions.emplace_back(type, DefinitionPath(type));
        }
        ++k;
    }
    LoadPendingRegistryTextures();
    // One update so that every effect has its vertices and current frames.
    actFrameTime = 0.05;
    for (auto& e : scene.effects) {
        e->UpdateFrameVisible();
        e->UpdateTickVisible();
    }
    scene.ready = true;
    // The effects go before the mesh cache and the registry they hold references in (both made
    // after the scene, so destroyed before it).
    std::atexit([] { TheScene().effects.clear(); });
    return scene;
}

void SetCamera(RDevice* device)
{
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    const float eye[3] = {0.0f, 0.0f, -1.0f};
    device->SetProjection(0, -1.0f, -0.75f, 1.0f, 0.75f, 1.0f, 2000.0f, eye);
    const float position[3] = {0.0f, 150.0f, -200.0f}, direction[3] = {0.0f, -0.4f, 1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    device->SetCamera(position, direction, up);
    device->SetTexture(0, 0);
}

void EffectsFrame(Scene& scene)
{
    RDevice* device = renderDevice;
    device->BeginScene();
    device->Clear(3, 0xFF000000u, 1.0f, 0);
    for (int pass = 0; pass < 3; ++pass)
        for (auto& e : scene.effects) e->Render(pass, 0);
    device->EndScene();
    glFinish();
}

// The effects' frame against the replay of its recorded streams, in turns (AlternatingTurns:
// counters engine_us, floor_us and ratio).
void BM_Draw(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no render device or no scene");
        return;
    }
    renderDevice->BeginScene();
    SetCamera(renderDevice);
    renderDevice->EndScene();
    // The streams of one frame of the effects, recorded.
    RDevice* real = renderDevice;
    RecordingDevice recorder(real);
    renderDevice = &recorder;
    EffectsFrame(scene);
    renderDevice = real;
    state.counters["draws"] = static_cast<double>(recorder.Draws());
    const benchratio::Turn engine{nullptr, [&] { EffectsFrame(scene); }};
    const benchratio::Turn floor{nullptr, [&] {
                                     real->BeginScene();
                                     real->Clear(3, 0xFF000000u, 1.0f, 0);
                                     recorder.Replay(*real);
                                     real->EndScene();
                                     glFinish();
                                 }};
    benchratio::AlternatingTurns(state, engine, floor);
}

// The class's own definition reader (the name checks of records and scripts are not part of it).
bool LoadDefinition(SceneObject& effect, const char* path)
{
    if (auto* e = dynamic_cast<TerrainEffect*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeAnimMesh*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeTorch*>(&effect)) return e->Load(path);
    return false;
}

// The 144 definitions loaded into new effects against the same files parsed bare, in turns.
void BM_Load(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no render device or no scene");
        return;
    }
    const benchratio::Turn engine{nullptr, [&] {
                                      for (const auto& [type, file] : scene.definitions) {
                                          std::unique_ptr<SceneObject> e = NewTerrainEffectOfType(type);
                                          e->owner = &scene.location;
                                          benchmark::DoNotOptimize(LoadDefinition(*e, file.c_str()));
                                      }
                                  }};
    const benchratio::Turn floor{nullptr, [&] {
                                     for (const auto& definition : scene.definitions) {
                                         Parcon parser;
                                         benchmark::DoNotOptimize(parser.Parse(definition.second.c_str(), true));
                                         benchmark::DoNotOptimize(parser.Root());
                                     }
                                 }};
    benchratio::AlternatingTurns(state, engine, floor);
}

void Register()
{
    benchmark::RegisterBenchmark("draw/turns", BM_Draw)->Unit(benchmark::kMicrosecond)->Iterations(200);
    benchmark::RegisterBenchmark("load/turns", BM_Load)->Unit(benchmark::kMicrosecond)->Iterations(200);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
