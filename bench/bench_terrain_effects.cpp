// Terrain-effects benchmark, against floors measured in the same run (bench/BenchRatio.h):
//
//   draw/effects   one frame of 144 terrain effects, 12 of each class (their standard generated
//                  definitions), drawn in the location's three passes through the real render
//                  device. draw/floor: the same vertex and index streams, textures, world matrices
//                  and render states, recorded once from the effects' own frame, sent straight to
//                  the device (lock, copy, unlock, draw). Aim: a ratio of at most 1.3.
//   load/effects   the 144 definitions loaded into new effects (and the effects freed).
//                  load/floor: the same files parsed with the Parcon reader alone.
//                  Aim: a ratio of at most 1.5.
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

// What the effects sent to the device in one frame, in order.
struct Op {
    enum Kind { kTexture, kWorld, kState, kDraw, kDrawIndexed } kind;
    std::uint32_t a = 0, b = 0;
    Matrix43 world;
    std::uint32_t type = 0, count = 0;
    std::vector<unsigned char> vertices;
    std::vector<std::uint16_t> indices;
};

// The real device with the calls of interest recorded: everything is passed on, and the public
// state block is copied back after every call so that readers of it see the real device's.
class RecordingDevice final : public RDevice {
public:
    explicit RecordingDevice(RDevice* real) : real_(real) { Sync(); }
    virtual ~RecordingDevice() = default;

    std::vector<Op> ops;

    bool SetTexture(std::uint32_t stage, std::uint32_t handle) override
    {
        ops.push_back(Op{Op::kTexture, stage, handle, {}, 0, 0, {}, {}});
        const bool r = real_->SetTexture(stage, handle);
        Sync();
        return r;
    }
    void SetWorld(const Matrix43& matrix) override
    {
        ops.push_back(Op{Op::kWorld, 0, 0, matrix, 0, 0, {}, {}});
        real_->SetWorld(matrix);
        Sync();
    }
    void SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        ops.push_back(Op{Op::kState, state, value, {}, 0, 0, {}, {}});
        real_->SetRenderState(state, value);
        Sync();
    }
    void* LockVertexBuffer(RVertexBuffer* handle, std::uint32_t* first, std::uint32_t count) override
    {
        void* p = real_->LockVertexBuffer(handle, first, count);
        locked_ = static_cast<unsigned char*>(p);
        lockedFirst_ = first ? *first : 0;
        lockedCount_ = count;
        Sync();
        return p;
    }
    void UnlockVertexBuffer(RVertexBuffer* handle) override
    {
        if (locked_ && handle == primVertexBuffer)
            written_.assign(locked_, locked_ + static_cast<std::size_t>(lockedCount_) * sizeof(PrimVertex));
        locked_ = nullptr;
        real_->UnlockVertexBuffer(handle);
        Sync();
    }
    void DrawPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                         std::uint32_t vertexCount) override
    {
        Record(Op::kDraw, type, handle, firstVertex, vertexCount, nullptr, 0);
        real_->DrawPrimitiveVB(type, handle, firstVertex, vertexCount);
        Sync();
    }
    void DrawIndexedPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                std::uint32_t vertexCount, const std::uint16_t* indices,
                                std::uint32_t indexCount) override
    {
        Record(Op::kDrawIndexed, type, handle, firstVertex, vertexCount, indices, indexCount);
        real_->DrawIndexedPrimitiveVB(type, handle, firstVertex, vertexCount, indices, indexCount);
        Sync();
    }

    // ------------------------------------------------ passed on
    std::int32_t AddRef() override
    {
        const auto r = real_->AddRef();
        Sync();
        return r;
    }
    std::int32_t Release() override
    {
        const auto r = real_->Release();
        Sync();
        return r;
    }
    bool Init() override
    {
        const auto r = real_->Init();
        Sync();
        return r;
    }
    void Shutdown() override
    {
        real_->Shutdown();
        Sync();
    }
    RDeviceResult OpenMode(SDL_Window* window_arg, RDeviceAdapter* adapter_arg, std::int32_t modeIndex_arg,
                           std::uint32_t flags) override
    {
        const auto r = real_->OpenMode(window_arg, adapter_arg, modeIndex_arg, flags);
        Sync();
        return r;
    }
    RDeviceResult CloseMode() override
    {
        const auto r = real_->CloseMode();
        Sync();
        return r;
    }
    bool GetInterface(const RGuid& iid, void** out) override
    {
        const auto r = real_->GetInterface(iid, out);
        Sync();
        return r;
    }
    RDeviceResult Resize(std::uint32_t width_arg, std::uint32_t height_arg) override
    {
        const auto r = real_->Resize(width_arg, height_arg);
        Sync();
        return r;
    }
    void Move(std::int32_t x, std::int32_t y) override
    {
        real_->Move(x, y);
        Sync();
    }
    RDeviceResult CheckDevice() override
    {
        const auto r = real_->CheckDevice();
        Sync();
        return r;
    }
    bool Present(bool noVSync) override
    {
        const auto r = real_->Present(noVSync);
        Sync();
        return r;
    }
    bool FlipToGDISurface() override
    {
        const auto r = real_->FlipToGDISurface();
        Sync();
        return r;
    }
    bool LockFront(ImageDesc* out, bool writeOnly) override
    {
        const auto r = real_->LockFront(out, writeOnly);
        Sync();
        return r;
    }
    void UnlockFront() override
    {
        real_->UnlockFront();
        Sync();
    }
    bool LockBack(ImageDesc* out, bool writeOnly) override
    {
        const auto r = real_->LockBack(out, writeOnly);
        Sync();
        return r;
    }
    void UnlockBack() override
    {
        real_->UnlockBack();
        Sync();
    }
    bool LockZ(ImageDesc* out, bool writeOnly) override
    {
        const auto r = real_->LockZ(out, writeOnly);
        Sync();
        return r;
    }
    void UnlockZ() override
    {
        real_->UnlockZ();
        Sync();
    }
    void* GetBackDC() override
    {
        const auto r = real_->GetBackDC();
        Sync();
        return r;
    }
    void ReleaseBackDC(void* dc) override
    {
        real_->ReleaseBackDC(dc);
        Sync();
    }
    void Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) override
    {
        real_->Clear(flags, colour, z, stencil);
        Sync();
    }
    bool BeginScene() override
    {
        const auto r = real_->BeginScene();
        Sync();
        return r;
    }
    void EndScene() override
    {
        real_->EndScene();
        Sync();
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        real_->SetTextureStageState(stage, type, value);
        Sync();
    }
    void SetViewport(const RViewport& viewport_arg) override
    {
        real_->SetViewport(viewport_arg);
        Sync();
    }
    void SetProjection(std::int32_t mode, float left, float top, float right, float bottom, float nearZ, float farZ,
                       const float* eye) override
    {
        real_->SetProjection(mode, left, top, right, bottom, nearZ, farZ, eye);
        Sync();
    }
    void SetCamera(const float* position, const float* direction, const float* up) override
    {
        real_->SetCamera(position, direction, up);
        Sync();
    }
    void UpdateMatrices() override
    {
        real_->UpdateMatrices();
        Sync();
    }
    void UpdateInverse() override
    {
        real_->UpdateInverse();
        Sync();
    }
    void UpdateFrustum() override
    {
        real_->UpdateFrustum();
        Sync();
    }
    std::int32_t TestBox(const float* min, const float* max, std::uint32_t* clipBits) override
    {
        const auto r = real_->TestBox(min, max, clipBits);
        Sync();
        return r;
    }
    void SetTransform(std::uint32_t type, const Matrix43& matrix) override
    {
        real_->SetTransform(type, matrix);
        Sync();
    }
    void SetClipPlane(std::uint32_t index, const float* plane) override
    {
        real_->SetClipPlane(index, plane);
        Sync();
    }
    void SetMaterial(const D3DMATERIAL7& material) override
    {
        real_->SetMaterial(material);
        Sync();
    }
    RDeviceResult SetLight(std::uint32_t index, const D3DLIGHT7& light) override
    {
        const auto r = real_->SetLight(index, light);
        Sync();
        return r;
    }
    void LightEnable(std::uint32_t index, bool on) override
    {
        real_->LightEnable(index, on);
        Sync();
    }
    RVertexBuffer* CreateVertexBuffer(std::uint32_t fvf, std::uint32_t count, std::uint32_t stride) override
    {
        const auto r = real_->CreateVertexBuffer(fvf, count, stride);
        Sync();
        return r;
    }
    void ReleaseVertexBuffer(RVertexBuffer* handle) override
    {
        real_->ReleaseVertexBuffer(handle);
        Sync();
    }
    void OptimizeVertexBuffer(RVertexBuffer* handle) override
    {
        real_->OptimizeVertexBuffer(handle);
        Sync();
    }
    void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount) override
    {
        real_->DrawPrimitive(type, fvf, vertices, vertexCount);
        Sync();
    }
    void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                              const std::uint16_t* indices, std::uint32_t indexCount) override
    {
        real_->DrawIndexedPrimitive(type, fvf, vertices, vertexCount, indices, indexCount);
        Sync();
    }
    void DrawPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                              std::uint32_t vertexCount) override
    {
        real_->DrawPrimitiveStrided(type, fvf, data, vertexCount);
        Sync();
    }
    void DrawIndexedPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                     std::uint32_t vertexCount, const std::uint16_t* indices,
                                     std::uint32_t indexCount) override
    {
        real_->DrawIndexedPrimitiveStrided(type, fvf, data, vertexCount, indices, indexCount);
        Sync();
    }
    std::uint32_t CreateTexture(std::uint32_t stageHint, const ImageDesc& image, std::int32_t formatIndex,
                                std::uint32_t flags) override
    {
        const auto r = real_->CreateTexture(stageHint, image, formatIndex, flags);
        Sync();
        return r;
    }
    void ReleaseTexture(std::uint32_t handle) override
    {
        real_->ReleaseTexture(handle);
        Sync();
    }
    void ReleaseAllTextures() override
    {
        real_->ReleaseAllTextures();
        Sync();
    }
    void EvictManagedTextures() override
    {
        real_->EvictManagedTextures();
        Sync();
    }
    void PreLoad(std::uint32_t handle) override
    {
        real_->PreLoad(handle);
        Sync();
    }
    bool LockTexture(std::uint32_t handle, ImageDesc* out, bool writeOnly) override
    {
        const auto r = real_->LockTexture(handle, out, writeOnly);
        Sync();
        return r;
    }
    void UnlockTexture(std::uint32_t handle) override
    {
        real_->UnlockTexture(handle);
        Sync();
    }

private:
    void Sync() { static_cast<RDeviceState&>(*this) = static_cast<const RDeviceState&>(*real_); }
    void Record(Op::Kind kind, std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount)
    {
        if (handle != primVertexBuffer || firstVertex < lockedFirst_) return;
        const std::size_t from = static_cast<std::size_t>(firstVertex - lockedFirst_) * sizeof(PrimVertex);
        const std::size_t bytes = static_cast<std::size_t>(vertexCount) * sizeof(PrimVertex);
        if (from + bytes > written_.size()) return;
        Op op{kind, 0, 0, {}, type, vertexCount, {}, {}};
        op.vertices.assign(written_.begin() + static_cast<std::ptrdiff_t>(from),
                           written_.begin() + static_cast<std::ptrdiff_t>(from + bytes));
        if (indices) op.indices.assign(indices, indices + indexCount);
        ops.push_back(std::move(op));
    }

    RDevice* real_;
    unsigned char* locked_ = nullptr;
    std::uint32_t lockedFirst_ = 0, lockedCount_ = 0;
    std::vector<unsigned char> written_;
};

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

void BM_DrawEffects(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no render device or no scene");
        return;
    }
    renderDevice->BeginScene();
    SetCamera(renderDevice);
    renderDevice->EndScene();
    for (auto _ : state) EffectsFrame(scene);
}

void BM_DrawFloor(benchmark::State& state)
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
    std::vector<Op> ops;
    {
        RecordingDevice recorder(real);
        renderDevice = &recorder;
        EffectsFrame(scene);
        renderDevice = real;
        ops = std::move(recorder.ops);
    }
    std::size_t draws = 0;
    for (const Op& op : ops) draws += op.kind == Op::kDraw || op.kind == Op::kDrawIndexed ? 1 : 0;
    state.counters["draws"] = static_cast<double>(draws);
    for (auto _ : state) {
        real->BeginScene();
        real->Clear(3, 0xFF000000u, 1.0f, 0);
        for (const Op& op : ops) {
            switch (op.kind) {
            case Op::kTexture: real->SetTexture(op.a, op.b); break;
            case Op::kWorld: real->SetWorld(op.world); break;
            case Op::kState: real->SetRenderState(op.a, op.b); break;
            case Op::kDraw:
            case Op::kDrawIndexed: {
                std::uint32_t first = 0;
                void* p = real->LockVertexBuffer(primVertexBuffer, &first, op.count);
                if (!p) break;
                std::memcpy(p, op.vertices.data(), op.vertices.size());
                real->UnlockVertexBuffer(primVertexBuffer);
                if (op.kind == Op::kDraw)
                    real->DrawPrimitiveVB(op.type, primVertexBuffer, first, op.count);
                else
                    real->DrawIndexedPrimitiveVB(op.type, primVertexBuffer, first, op.count, op.indices.data(),
                                                 static_cast<std::uint32_t>(op.indices.size()));
                break;
            }
            }
        }
        real->EndScene();
        glFinish();
    }
}

// The class's own definition reader (the name checks of records and scripts are not part of it).
bool LoadDefinition(SceneObject& effect, const char* path)
{
    if (auto* e = dynamic_cast<TerrainEffect*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeAnimMesh*>(&effect)) return e->Load(path);
    if (auto* e = dynamic_cast<TeTorch*>(&effect)) return e->Load(path);
    return false;
}

void BM_LoadEffects(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no render device or no scene");
        return;
    }
    for (auto _ : state) {
        for (const auto& [type, file] : scene.definitions) {
            std::unique_ptr<SceneObject> e = NewTerrainEffectOfType(type);
            e->owner = &scene.location;
            benchmark::DoNotOptimize(LoadDefinition(*e, file.c_str()));
        }
    }
}

void BM_LoadFloor(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("no render device or no scene");
        return;
    }
    for (auto _ : state) {
        for (const auto& definition : scene.definitions) {
            Parcon parser;
            benchmark::DoNotOptimize(parser.Parse(definition.second.c_str(), true));
            benchmark::DoNotOptimize(parser.Root());
        }
    }
}

void Register()
{
    auto add = [](const char* name, auto fn) {
        benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
    };
    add("draw/floor", BM_DrawFloor);
    add("draw/effects", BM_DrawEffects);
    add("load/floor", BM_LoadFloor);
    add("load/effects", BM_LoadEffects);
}

const int registered = (Register(), 0);

} // namespace

KESH_BENCH_MAIN()
