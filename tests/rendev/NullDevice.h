// A render device that accepts every call and draws nothing: test devices derive from it and
// override only the operations they record or answer differently.
#pragma once

#include <cstdint>

#include "rendev/RDevice.h"

// Calls that only report success report it, while calls that would have to hand out memory or an
// object answer that they have none: the surface and texture locks return false, LockVertexBuffer
// and CreateVertexBuffer return null and CreateTexture returns 0. Output parameters are not
// written in either case, so a caller has to look at the result first. A test that needs real
// memory behind a lock overrides that lock and its unlock together.
class NullDevice : public RDevice {
public:
    // No count is kept and Release destroys nothing: the test that made the object owns it,
    // however often the code under test adds or drops references.
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 0; }
    bool Init() override { return true; }
    void Shutdown() override {}
    // Reports success but sets none of the fields inherited from RDevice; a test whose code reads
    // the width or height fills them in itself.
    RDeviceResult OpenMode(SDL_Window*, RDeviceAdapter*, std::int32_t, std::uint32_t) override { return RDR_OK; }
    RDeviceResult CloseMode() override { return RDR_OK; }
    bool GetInterface(const RGuid&, void**) override { return false; }
    RDeviceResult Resize(std::uint32_t, std::uint32_t) override { return RDR_OK; }
    void Move(std::int32_t, std::int32_t) override {}
    RDeviceResult CheckDevice() override { return RDR_OK; }
    bool Present(bool) override { return true; }
    bool FlipToGDISurface() override { return true; }
    bool LockFront(ImageDesc*, bool) override { return false; }
    void UnlockFront() override {}
    bool LockBack(ImageDesc*, bool) override { return false; }
    void UnlockBack() override {}
    bool LockZ(ImageDesc*, bool) override { return false; }
    void UnlockZ() override {}
    void* GetBackDC() override { return nullptr; }
    void ReleaseBackDC(void*) override {}
    void Clear(std::uint32_t, std::uint32_t, float, std::uint32_t) override {}
    bool BeginScene() override { return true; }
    void EndScene() override {}
    void SetRenderState(std::uint32_t, std::uint32_t) override {}
    void SetTextureStageState(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    void SetViewport(const RViewport&) override {}
    void SetProjection(std::int32_t, float, float, float, float, float, float, const float*) override {}
    void SetCamera(const float*, const float*, const float*) override {}
    void SetWorld(const Matrix43&) override {}
    void UpdateMatrices() override {}
    void UpdateInverse() override {}
    void UpdateFrustum() override {}
    // The answer is 2 for any box, and nothing is written through the last pointer.
    std::int32_t TestBox(const float*, const float*, std::uint32_t*) override { return 2; }
    void SetTransform(std::uint32_t, const Matrix43&) override {}
    void SetClipPlane(std::uint32_t, const float*) override {}
    void SetMaterial(const D3DMATERIAL7&) override {}
    RDeviceResult SetLight(std::uint32_t, const D3DLIGHT7&) override { return RDR_OK; }
    void LightEnable(std::uint32_t, bool) override {}
    RVertexBuffer* CreateVertexBuffer(std::uint32_t, std::uint32_t, std::uint32_t) override { return nullptr; }
    void ReleaseVertexBuffer(RVertexBuffer*) override {}
    void* LockVertexBuffer(RVertexBuffer*, std::uint32_t*, std::uint32_t) override { return nullptr; }
    void UnlockVertexBuffer(RVertexBuffer*) override {}
    void OptimizeVertexBuffer(RVertexBuffer*) override {}
    void DrawPrimitiveVB(std::uint32_t, RVertexBuffer*, std::uint32_t, std::uint32_t) override {}
    void DrawIndexedPrimitiveVB(std::uint32_t, RVertexBuffer*, std::uint32_t, std::uint32_t, const std::uint16_t*,
                                std::uint32_t) override
    {}
    void DrawPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t) override {}
    void DrawIndexedPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t, const std::uint16_t*,
                              std::uint32_t) override
    {}
    void DrawPrimitiveStrided(std::uint32_t, std::uint32_t, const D3DDRAWPRIMITIVESTRIDEDDATA*, std::uint32_t) override
    {}
    void DrawIndexedPrimitiveStrided(std::uint32_t, std::uint32_t, const D3DDRAWPRIMITIVESTRIDEDDATA*, std::uint32_t,
                                     const std::uint16_t*, std::uint32_t) override
    {}
    // 0 is the handle for "no texture", so code under test sees the creation fail.
    std::uint32_t CreateTexture(std::uint32_t, const ImageDesc&, std::int32_t, std::uint32_t) override { return 0; }
    void ReleaseTexture(std::uint32_t) override {}
    void ReleaseAllTextures() override {}
    void EvictManagedTextures() override {}
    // Accepts any stage and handle without a range check.
    bool SetTexture(std::uint32_t, std::uint32_t) override { return true; }
    void PreLoad(std::uint32_t) override {}
    bool LockTexture(std::uint32_t, ImageDesc*, bool) override { return false; }
    void UnlockTexture(std::uint32_t) override {}

protected:
    // Protected, so the class serves only as a base, and code outside the hierarchy cannot delete
    // a device through a NullDevice pointer.
    NullDevice() = default;
    ~NullDevice() = default;
};
