// A render device that passes every call on to the real one and records the calls that change
// the picture, so that a floor can send the same stream straight to the device again: the same
// states, transforms, textures, lights and vertices, without the engine code that worked them
// out. The public state block is copied back after every call, so readers of renderDevice see
// the real device's.
//
// Recorded: the state and transform setters, lights and material, and every draw with copies of
// its vertices and indices (for a draw from a vertex buffer, the vertices written at its last lock;
// the replay locks, fills and draws again). Not recorded: clears, scenes, locks of surfaces and
// textures, and what only reads state. Replay(device) sends the recorded calls in order.
//
//     RecordingDevice recorder(renderDevice);
//     renderDevice = &recorder;  ... the engine's frame ...  renderDevice = real;
//     recorder.Replay(*real);    // the floor
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "rendev/RDevice.h"

// The bytes of one vertex of a flexible vertex format.
inline std::uint32_t FvfVertexBytes(std::uint32_t fvf)
{
    // The size is the sum of the parts named by fvf, so position, normal and colours with one
    // two-float texture set (XYZ, NORMAL, DIFFUSE, TEX1) give 12 + 12 + 4 + 8 = 36 bytes. The
    // direct draws multiply it by the vertex count to know how much to copy.
    std::uint32_t bytes = 0;
    // The position kinds are values of one masked field and not separate flags: the bits of XYZB1
    // include those of XYZ, so testing them one by one with & would match the wrong kind.
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: bytes = 12; break;
    case D3DFVF_XYZRHW: bytes = 16; break;
    case D3DFVF_XYZB1: bytes = 16; break;
    case D3DFVF_XYZB2: bytes = 20; break;
    case D3DFVF_XYZB3: bytes = 24; break;
    case D3DFVF_XYZB4: bytes = 28; break;
    case D3DFVF_XYZB5: bytes = 32; break;
    // An unknown position kind adds nothing, and the other parts are still counted.
    default: break;
    }
    if (fvf & D3DFVF_NORMAL) bytes += 12;
    if (fvf & D3DFVF_DIFFUSE) bytes += 4;
    if (fvf & D3DFVF_SPECULAR) bytes += 4;
    // The number of texture coordinate sets is a small integer held in a field of its own within
    // fvf.
    const std::uint32_t sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    for (std::uint32_t i = 0; i < sets; ++i) {
        // Each set has two bits from bit 16 up that index this table. The codes do not follow the
        // float count: 0 means two floats, the usual case, and 3 means one. With set 0 coded 0 and
        // set 1 coded 1, the sets add 8 + 12 = 20 bytes.
        static const std::uint32_t floats[4] = {2, 3, 4, 1}; // by D3DFVF_TEXTUREFORMATn
        bytes += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
    }
    return bytes;
}

// Steps keep the raw buffer and texture handles of the real device, so these must still exist at
// the replay, and the device replayed to must be one that knows them. Vertices, indices, matrices
// and other pointed-to data are copied while recording, because the caller may reuse its memory as
// soon as the call returns.
class RecordingDevice final : public RDevice {
    // Calls the real device, then copies its public state block into this one.
    template <typename Call>
    auto Pass(Call call)
    {
        // A void result cannot be held in a variable, so the two kinds of call need separate
        // branches; the other branch keeps the result until the state has been copied.
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            Sync();
        } else {
            auto r = call();
            Sync();
            return r;
        }
    }
    // The casts limit the assignment to the RDeviceState base, so the recorder's own members
    // (real_, the steps, the locks) are left alone.
    void Sync() { static_cast<RDeviceState&>(*this) = static_cast<const RDeviceState&>(*real_); }

public:
    using Step = std::function<void(RDevice&)>;

    // The first Sync makes the public state right before any call has gone through. It reads
    // through real, which therefore must not be null.
    explicit RecordingDevice(RDevice* real) : real_(real) { Sync(); }

    // The calls recorded so far, sent to device in order.
    void Replay(RDevice& device) const
    {
        // The steps stay in place, so the same recording can be replayed in every turn of a
        // benchmark. The device must not be this recorder: each step would then append to steps_
        // while the loop walks it.
        for (const Step& step : steps_) step(device);
    }
    // Draws are also counted as steps: SetTexture, SetWorld and one DrawPrimitive give Steps() 3
    // and Draws() 1. A buffer draw that locks, fills and draws again is still a single step.
    std::size_t Draws() const { return draws_; }
    std::size_t Steps() const { return steps_.size(); }

    // ------------------------------------------------ recorded
    bool SetTexture(std::uint32_t stage, std::uint32_t handle) override
    {
        // The call is recorded whatever the real device returns, and the replay ignores the
        // result.
        Add([=](RDevice& d) { d.SetTexture(stage, handle); });
        return Pass([&] { return real_->SetTexture(stage, handle); });
    }
    void SetWorld(const Matrix43& m) override
    {
        // Although m is a reference, capturing it by value copies the matrix itself, so the caller
        // may change its own afterwards. The other setters that take a reference rely on the same.
        Add([=](RDevice& d) { d.SetWorld(m); });
        Pass([&] { real_->SetWorld(m); });
    }
    void SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        Add([=](RDevice& d) { d.SetRenderState(state, value); });
        Pass([&] { real_->SetRenderState(state, value); });
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        Add([=](RDevice& d) { d.SetTextureStageState(stage, type, value); });
        Pass([&] { real_->SetTextureStageState(stage, type, value); });
    }
    void SetViewport(const RViewport& v) override
    {
        Add([=](RDevice& d) { d.SetViewport(v); });
        Pass([&] { real_->SetViewport(v); });
    }
    void SetProjection(std::int32_t mode, float l, float t, float r, float b, float n, float f,
                       const float* eye) override
    {
        // Whether an eye was given is kept apart from its values, since Copy3 turns null into
        // three zeros and the replay would otherwise pass an eye at the origin in place of none.
        const bool hasEye = eye != nullptr;
        const Triple e = Copy3(eye);
        Add([=](RDevice& d) { d.SetProjection(mode, l, t, r, b, n, f, hasEye ? e.v : nullptr); });
        Pass([&] { real_->SetProjection(mode, l, t, r, b, n, f, eye); });
    }
    void SetCamera(const float* position, const float* direction, const float* up) override
    {
        // Capturing the pointers would keep only addresses into the caller's arrays, so the floats
        // are copied into structs that the step owns.
        const Triple p = Copy3(position), dir = Copy3(direction), u = Copy3(up);
        Add([=](RDevice& d) { d.SetCamera(p.v, dir.v, u.v); });
        Pass([&] { real_->SetCamera(position, direction, up); });
    }
    void SetTransform(std::uint32_t type, const Matrix43& m) override
    {
        Add([=](RDevice& d) { d.SetTransform(type, m); });
        Pass([&] { real_->SetTransform(type, m); });
    }
    void SetClipPlane(std::uint32_t index, const float* plane) override
    {
        // An array captured by value is copied whole, so the step carries all four floats; the
        // flag lets a null plane be replayed as null.
        float p[4] = {};
        if (plane) std::memcpy(p, plane, sizeof p);
        const bool has = plane != nullptr;
        Add([=](RDevice& d) { d.SetClipPlane(index, has ? p : nullptr); });
        Pass([&] { real_->SetClipPlane(index, plane); });
    }
    void SetMaterial(const D3DMATERIAL7& material) override
    {
        Add([=](RDevice& d) { d.SetMaterial(material); });
        Pass([&] { real_->SetMaterial(material); });
    }
    RDeviceResult SetLight(std::uint32_t index, const D3DLIGHT7& light) override
    {
        Add([=](RDevice& d) { d.SetLight(index, light); });
        return Pass([&] { return real_->SetLight(index, light); });
    }
    void LightEnable(std::uint32_t index, bool on) override
    {
        Add([=](RDevice& d) { d.LightEnable(index, on); });
        Pass([&] { real_->LightEnable(index, on); });
    }
    void* LockVertexBuffer(RVertexBuffer* handle, std::uint32_t* first, std::uint32_t count) override
    {
        // The real call comes first because it may write the start of the locked range to first,
        // which is read on the next line. The lock is only noted here and adds no step: the draws
        // that use the vertices bring their own lock.
        void* p = real_->LockVertexBuffer(handle, first, count);
        // A new lock replaces the buffer's earlier entry and starts with nothing written, so the
        // old vertices are not taken for the new ones. The bytes arrive at the unlock.
        if (p && handle) locks_[handle] = Lock{static_cast<unsigned char*>(p), first ? *first : 0, count, {}};
        Sync();
        return p;
    }
    void UnlockVertexBuffer(RVertexBuffer* handle) override
    {
        // The vertices must be copied before the real unlock, after which the locked pointer may
        // no longer be read. The whole locked range is taken, whatever part the caller filled: 100
        // vertices of 32 bytes make 3200 bytes.
        auto it = locks_.find(handle);
        if (it != locks_.end() && it->second.at && handle)
            it->second.written.assign(it->second.at,
                                      it->second.at + static_cast<std::size_t>(it->second.count) * handle->stride);
        Pass([&] { real_->UnlockVertexBuffer(handle); });
    }
    void DrawPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                         std::uint32_t vertexCount) override
    {
        // A null index pointer marks the draw as not indexed, which lets both kinds of buffer draw
        // share one helper.
        AddBufferDraw(type, handle, firstVertex, vertexCount, nullptr, 0);
        Pass([&] { real_->DrawPrimitiveVB(type, handle, firstVertex, vertexCount); });
    }
    void DrawIndexedPrimitiveVB(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex,
                                std::uint32_t vertexCount, const std::uint16_t* indices,
                                std::uint32_t indexCount) override
    {
        AddBufferDraw(type, handle, firstVertex, vertexCount, indices, indexCount);
        Pass([&] { real_->DrawIndexedPrimitiveVB(type, handle, firstVertex, vertexCount, indices, indexCount); });
    }
    void DrawPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount) override
    {
        // The copy is sized from fvf alone, as this call is given no stride; the vertices must be
        // packed as FvfVertexBytes counts them.
        auto bytes = Bytes(vertices, static_cast<std::size_t>(vertexCount) * FvfVertexBytes(fvf));
        AddDraw([=](RDevice& d) { d.DrawPrimitive(type, fvf, bytes->data(), vertexCount); });
        Pass([&] { real_->DrawPrimitive(type, fvf, vertices, vertexCount); });
    }
    void DrawIndexedPrimitive(std::uint32_t type, std::uint32_t fvf, const void* vertices, std::uint32_t vertexCount,
                              const std::uint16_t* indices, std::uint32_t indexCount) override
    {
        auto bytes = Bytes(vertices, static_cast<std::size_t>(vertexCount) * FvfVertexBytes(fvf));
        // The count is in indices, not bytes.
        auto index = Indices(indices, indexCount);
        AddDraw([=](RDevice& d) {
            d.DrawIndexedPrimitive(type, fvf, bytes->data(), vertexCount, index->data(), indexCount);
        });
        Pass([&] { real_->DrawIndexedPrimitive(type, fvf, vertices, vertexCount, indices, indexCount); });
    }
    void DrawPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                              std::uint32_t vertexCount) override
    {
        AddStridedDraw(type, fvf, data, vertexCount, nullptr, 0);
        Pass([&] { real_->DrawPrimitiveStrided(type, fvf, data, vertexCount); });
    }
    void DrawIndexedPrimitiveStrided(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                                     std::uint32_t vertexCount, const std::uint16_t* indices,
                                     std::uint32_t indexCount) override
    {
        AddStridedDraw(type, fvf, data, vertexCount, indices, indexCount);
        Pass([&] { real_->DrawIndexedPrimitiveStrided(type, fvf, data, vertexCount, indices, indexCount); });
    }

    // ------------------------------------------------ passed on only
    std::int32_t AddRef() override
    {
        // The references counted are the real device's; the recorder's own lifetime does not
        // depend on them.
        return Pass([&] { return real_->AddRef(); });
    }
    std::int32_t Release() override
    {
        return Pass([&] { return real_->Release(); });
    }
    bool Init() override
    {
        return Pass([&] { return real_->Init(); });
    }
    void Shutdown() override
    {
        Pass([&] { real_->Shutdown(); });
    }
    RDeviceResult OpenMode(SDL_Window* w, RDeviceAdapter* a, std::int32_t mode, std::uint32_t flags) override
    {
        return Pass([&] { return real_->OpenMode(w, a, mode, flags); });
    }
    RDeviceResult CloseMode() override
    {
        return Pass([&] { return real_->CloseMode(); });
    }
    bool GetInterface(const RGuid& iid, void** out) override
    {
        return Pass([&] { return real_->GetInterface(iid, out); });
    }
    RDeviceResult Resize(std::uint32_t w, std::uint32_t h) override
    {
        return Pass([&] { return real_->Resize(w, h); });
    }
    void Move(std::int32_t x, std::int32_t y) override
    {
        Pass([&] { real_->Move(x, y); });
    }
    RDeviceResult CheckDevice() override
    {
        return Pass([&] { return real_->CheckDevice(); });
    }
    bool Present(bool noVSync) override
    {
        return Pass([&] { return real_->Present(noVSync); });
    }
    bool FlipToGDISurface() override
    {
        return Pass([&] { return real_->FlipToGDISurface(); });
    }
    bool LockFront(ImageDesc* out, bool writeOnly) override
    {
        return Pass([&] { return real_->LockFront(out, writeOnly); });
    }
    void UnlockFront() override
    {
        Pass([&] { real_->UnlockFront(); });
    }
    bool LockBack(ImageDesc* out, bool writeOnly) override
    {
        return Pass([&] { return real_->LockBack(out, writeOnly); });
    }
    void UnlockBack() override
    {
        Pass([&] { real_->UnlockBack(); });
    }
    bool LockZ(ImageDesc* out, bool writeOnly) override
    {
        return Pass([&] { return real_->LockZ(out, writeOnly); });
    }
    void UnlockZ() override
    {
        Pass([&] { real_->UnlockZ(); });
    }
    void* GetBackDC() override
    {
        return Pass([&] { return real_->GetBackDC(); });
    }
    void ReleaseBackDC(void* dc) override
    {
        Pass([&] { real_->ReleaseBackDC(dc); });
    }
    void Clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil) override
    {
        // A replay sends no clear and neither opens nor closes a scene, so the code calling Replay
        // has to do so around it where the picture needs it.
        Pass([&] { real_->Clear(flags, colour, z, stencil); });
    }
    bool BeginScene() override
    {
        return Pass([&] { return real_->BeginScene(); });
    }
    void EndScene() override
    {
        Pass([&] { real_->EndScene(); });
    }
    void UpdateMatrices() override
    {
        // The matrices worked out by the real device reach readers of this one through the Sync
        // that follows.
        Pass([&] { real_->UpdateMatrices(); });
    }
    void UpdateInverse() override
    {
        Pass([&] { real_->UpdateInverse(); });
    }
    void UpdateFrustum() override
    {
        Pass([&] { real_->UpdateFrustum(); });
    }
    std::int32_t TestBox(const float* min, const float* max, std::uint32_t* clipBits) override
    {
        return Pass([&] { return real_->TestBox(min, max, clipBits); });
    }
    RVertexBuffer* CreateVertexBuffer(std::uint32_t fvf, std::uint32_t count, std::uint32_t stride) override
    {
        // The real device's handle is returned unwrapped, so it can go straight into the recorded
        // steps and serve as the key of locks_.
        return Pass([&] { return real_->CreateVertexBuffer(fvf, count, stride); });
    }
    void ReleaseVertexBuffer(RVertexBuffer* handle) override
    {
        // Steps recorded earlier keep this handle, so a buffer they draw from has to outlive the
        // last Replay.
        Pass([&] { real_->ReleaseVertexBuffer(handle); });
    }
    void OptimizeVertexBuffer(RVertexBuffer* handle) override
    {
        Pass([&] { real_->OptimizeVertexBuffer(handle); });
    }
    std::uint32_t CreateTexture(std::uint32_t stageHint, const ImageDesc& image, std::int32_t formatIndex,
                                std::uint32_t flags) override
    {
        return Pass([&] { return real_->CreateTexture(stageHint, image, formatIndex, flags); });
    }
    void ReleaseTexture(std::uint32_t handle) override
    {
        // The same holds for textures: a recorded SetTexture keeps only the handle.
        Pass([&] { real_->ReleaseTexture(handle); });
    }
    void ReleaseAllTextures() override
    {
        Pass([&] { real_->ReleaseAllTextures(); });
    }
    void EvictManagedTextures() override
    {
        Pass([&] { real_->EvictManagedTextures(); });
    }
    void PreLoad(std::uint32_t handle) override
    {
        Pass([&] { real_->PreLoad(handle); });
    }
    bool LockTexture(std::uint32_t handle, ImageDesc* out, bool writeOnly) override
    {
        // Texels written under this lock are not recorded; a replay draws with whatever the
        // texture holds at that time.
        return Pass([&] { return real_->LockTexture(handle, out, writeOnly); });
    }
    void UnlockTexture(std::uint32_t handle) override
    {
        Pass([&] { real_->UnlockTexture(handle); });
    }

private:
    // Wrapping the array in a struct lets it be returned from Copy3 and captured by value.
    struct Triple {
        float v[3];
    };
    struct Lock {
        // Valid only between the lock and its unlock.
        unsigned char* at = nullptr;
        // Both are counted in vertices of the buffer, not bytes.
        std::uint32_t first = 0, count = 0;
        std::vector<unsigned char> written; // what the caller left in the locked range
    };
    using Buffer = std::shared_ptr<const std::vector<unsigned char>>;
    using IndexBuffer = std::shared_ptr<const std::vector<std::uint16_t>>;

    static Triple Copy3(const float* p)
    {
        Triple a{{0.0f, 0.0f, 0.0f}};
        if (p) std::memcpy(a.v, p, sizeof a.v);
        return a;
    }
    static Buffer Bytes(const void* p, std::size_t n)
    {
        // A null pointer gives an empty copy whatever n says. The copy is shared because
        // std::function needs copyable captures, and copying a step then does not copy its
        // vertices.
        const auto* b = static_cast<const unsigned char*>(p);
        return std::make_shared<const std::vector<unsigned char>>(b, b + (p ? n : 0));
    }
    static IndexBuffer Indices(const std::uint16_t* p, std::uint32_t n)
    {
        return std::make_shared<const std::vector<std::uint16_t>>(p, p + (p ? n : 0));
    }
    void Add(Step step) { steps_.push_back(std::move(step)); }
    void AddDraw(Step step)
    {
        steps_.push_back(std::move(step));
        ++draws_;
    }
    // The vertices the draw reads from the buffer's last lock, locked, filled and drawn again; a
    // draw from a buffer not locked this frame (a static one) is drawn from the buffer as it is.
    void AddBufferDraw(std::uint32_t type, RVertexBuffer* handle, std::uint32_t firstVertex, std::uint32_t vertexCount,
                       const std::uint16_t* indices, std::uint32_t indexCount)
    {
        auto index = Indices(indices, indexCount);
        const bool indexed = indices != nullptr;
        auto it = locks_.find(handle);
        // The order of the tests matters: handle and entry are checked before use, and firstVertex
        // against the lock's start before the unsigned subtraction, which would otherwise wrap.
        // With a lock of 50 vertices from 100 at stride 32, written holds 1600 bytes: a draw of 30
        // from 120 ends at (20 + 30) * 32 = 1600 and fits, one of 31 ends at 1632 and goes to the
        // plain draw.
        if (it == locks_.end() || !handle || firstVertex < it->second.first ||
            static_cast<std::size_t>(firstVertex - it->second.first + vertexCount) * handle->stride >
                it->second.written.size()) {
            AddDraw([=](RDevice& d) {
                if (indexed)
                    d.DrawIndexedPrimitiveVB(type, handle, firstVertex, vertexCount, index->data(), indexCount);
                else
                    d.DrawPrimitiveVB(type, handle, firstVertex, vertexCount);
            });
            return;
        }
        // The offset counts from the start of the locked range, not of the buffer: in the example
        // above, 20 * 32 = 640, from which 30 * 32 = 960 bytes are copied.
        const std::size_t from = static_cast<std::size_t>(firstVertex - it->second.first) * handle->stride;
        auto bytes = Bytes(it->second.written.data() + from, static_cast<std::size_t>(vertexCount) * handle->stride);
        AddDraw([=](RDevice& d) {
            // The draw below uses first as the lock leaves it, since the new range may lie
            // elsewhere than the recorded firstVertex. The indices go through unchanged, which
            // relies on their counting from the draw's first vertex.
            std::uint32_t first = 0;
            void* p = d.LockVertexBuffer(handle, &first, vertexCount);
            // Without memory to fill, this draw is left out of the replay, though Draws() has
            // counted it.
            if (!p) return;
            std::memcpy(p, bytes->data(), bytes->size());
            d.UnlockVertexBuffer(handle);
            if (indexed)
                d.DrawIndexedPrimitiveVB(type, handle, first, vertexCount, index->data(), indexCount);
            else
                d.DrawPrimitiveVB(type, handle, first, vertexCount);
        });
    }
    // Each stream's vertices copied, the draw made from the copies.
    void AddStridedDraw(std::uint32_t type, std::uint32_t fvf, const D3DDRAWPRIMITIVESTRIDEDDATA* data,
                        std::uint32_t vertexCount, const std::uint16_t* indices, std::uint32_t indexCount)
    {
        // Without stream data there is nothing to copy, so no step is added; the caller still
        // passes the call on.
        if (!data) return;
        auto streams = std::make_shared<std::vector<Buffer>>();
        // The strides are kept and only the pointers are redirected to the copies, so the layout
        // within each stream stays as the caller had it.
        D3DDRAWPRIMITIVESTRIDEDDATA copy = *data;
        const auto keep = [&](D3DDP_PTRSTRIDE& s) {
            // A stream that is not present stays null in the copy as well.
            if (!s.lpvData) return;
            streams->push_back(Bytes(s.lpvData, static_cast<std::size_t>(s.dwStride) * vertexCount));
            // This pointer stays good when streams grows: growing moves the shared pointers, not
            // the byte vectors they own.
            s.lpvData = streams->back()->data();
        };
        keep(copy.position);
        keep(copy.normal);
        keep(copy.diffuse);
        keep(copy.specular);
        for (D3DDP_PTRSTRIDE& t : copy.textureCoords) keep(t);
        auto index = Indices(indices, indexCount);
        const bool indexed = indices != nullptr;
        // The step holds its own copy of the descriptor, whose pointers lead into the buffers of
        // streams. The mention of streams in the body is what makes [=] capture it; without that
        // the buffers would be freed when this method returns.
        AddDraw([=](RDevice& d) {
            (void)streams; // holds the copies
            if (indexed)
                d.DrawIndexedPrimitiveStrided(type, fvf, &copy, vertexCount, index->data(), indexCount);
            else
                d.DrawPrimitiveStrided(type, fvf, &copy, vertexCount);
        });
    }

    // Not owned: it must outlive the recorder, which never deletes it.
    RDevice* real_;
    std::vector<Step> steps_;
    std::size_t draws_ = 0;
    // The last successful lock of each buffer, kept for the recorder's life, so a draw in a later
    // frame still finds its vertices here.
    std::map<RVertexBuffer*, Lock> locks_;
};
