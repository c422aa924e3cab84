// A render device that records the states it is sent, for tests of the code that drives the
// device without drawing (state texts, material state, HUD switches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rendev/RDevice.h"

class RecordingDevice final : public RDevice {
public:
    RecordingDevice()
    {
        adapterRecord_ = RDeviceAdapter{};
        adapterRecord_.kind = 2;
        adapterRecord_.name = "recording";
        adapter = &adapterRecord_;
        adapters = &adapterRecord_;
        width = 640;
        height = 480;
    }
    ~RecordingDevice() = default;

    // Kind of the device's adapter (0 software, 1 hardware, 2 transform and lighting).
    void SetKind(int kind) { adapterRecord_.kind = static_cast<std::int8_t>(kind); }

    std::vector<std::string> calls;
    std::uint32_t renderStates[256] = {};
    std::uint32_t stageStates[8][32] = {};
    int releases = 0;

    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { ++releases; return 0; }
    void SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        if (state < 256)
            renderStates[state] = value;
        calls.push_back("rs " + std::to_string(state) + " " + std::to_string(value));
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage < 8 && type < 32)
            stageStates[stage][type] = value;
        calls.push_back("ts " + std::to_string(stage) + " " + std::to_string(type) + " " + std::to_string(value));
    }
    bool SetTexture(std::uint32_t stage, std::uint32_t handle) override
    {
        calls.push_back("tex " + std::to_string(stage) + " " + std::to_string(handle));
        return true;
    }
    // Opens any mode except failIndex; records "open <kind> <index> <flags>".
    std::int32_t failIndex = -1000;
    RDeviceResult OpenMode(SDL_Window*, RDeviceAdapter* adp, std::int32_t index, std::uint32_t flags) override
    {
        calls.push_back("open " + std::to_string(adp ? adp->kind : -1) + " " + std::to_string(index) + " " +
                        std::to_string(flags));
        if (!adp || index == failIndex || (index >= 0 && index >= adp->modeCount)) {
            adapter = nullptr;
            return RDR_BAD_ARGUMENT;
        }
        adapter = adp;
        modeIndex = index;
        width = index >= 0 ? adp->modes[index].width : 640;
        height = index >= 0 ? adp->modes[index].height : 480;
        displayFormat.bitsPerPixel = index >= 0 ? adp->modes[index].bitDepth : 32;
        return RDR_OK;
    }
    void SetWorld(const Matrix43& matrix) override
    {
        world = matrix;
        calls.push_back("world");
    }
    bool Init() override { return false; }
    void Shutdown() override {}
    RDeviceResult CloseMode() override { return 0; }
    bool GetInterface(const RGuid&, void**) override { return false; }
    RDeviceResult Resize(std::uint32_t, std::uint32_t) override { return 0; }
    void Move(std::int32_t, std::int32_t) override {}
    RDeviceResult CheckDevice() override { return 0; }
    bool Present(bool) override { return false; }
    bool FlipToGDISurface() override { return false; }
    bool LockFront(ImageDesc*, bool) override { return false; }
    void UnlockFront() override {}
    bool LockBack(ImageDesc*, bool) override { return false; }
    void UnlockBack() override {}
    bool LockZ(ImageDesc*, bool) override { return false; }
    void UnlockZ() override {}
    void* GetBackDC() override { return nullptr; }
    void ReleaseBackDC(void*) override {}
    void Clear(std::uint32_t, std::uint32_t, float, std::uint32_t) override {}
    bool BeginScene() override { return false; }
    void EndScene() override {}
    void SetViewport(const RViewport&) override {}
    void SetProjection(std::int32_t, float, float, float, float, float, float, const float*) override {}
    void SetCamera(const float*, const float*, const float*) override {}
    void UpdateMatrices() override {}
    void UpdateInverse() override {}
    void UpdateFrustum() override {}
    std::int32_t TestBox(const float*, const float*, std::uint32_t*) override { return 0; }
    void SetTransform(std::uint32_t, const Matrix43&) override {}
    void SetClipPlane(std::uint32_t, const float*) override {}
    void SetMaterial(const D3DMATERIAL7&) override {}
    RDeviceResult SetLight(std::uint32_t, const D3DLIGHT7&) override { return 0; }
    void LightEnable(std::uint32_t, bool) override {}
    RVertexBuffer* CreateVertexBuffer(std::uint32_t, std::uint32_t, std::uint32_t) override { return nullptr; }
    void ReleaseVertexBuffer(RVertexBuffer*) override {}
    void* LockVertexBuffer(RVertexBuffer*, std::uint32_t*, std::uint32_t) override { return nullptr; }
    void UnlockVertexBuffer(RVertexBuffer*) override {}
    void OptimizeVertexBuffer(RVertexBuffer*) override {}
    void DrawPrimitiveVB(std::uint32_t, RVertexBuffer*, std::uint32_t, std::uint32_t) override {}
    void DrawIndexedPrimitiveVB(std::uint32_t, RVertexBuffer*, std::uint32_t, std::uint32_t, const std::uint16_t*, std::uint32_t) override {}
    void DrawPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t) override {}
    void DrawIndexedPrimitive(std::uint32_t, std::uint32_t, const void*, std::uint32_t, const std::uint16_t*, std::uint32_t) override {}
    void DrawPrimitiveStrided(std::uint32_t, std::uint32_t, const D3DDRAWPRIMITIVESTRIDEDDATA*, std::uint32_t) override {}
    void DrawIndexedPrimitiveStrided(std::uint32_t, std::uint32_t, const D3DDRAWPRIMITIVESTRIDEDDATA*, std::uint32_t, const std::uint16_t*, std::uint32_t) override {}
    std::uint32_t CreateTexture(std::uint32_t, const ImageDesc&, std::int32_t, std::uint32_t) override { return 0; }
    void ReleaseTexture(std::uint32_t) override {}
    void ReleaseAllTextures() override {}
    void EvictManagedTextures() override {}
    void PreLoad(std::uint32_t) override {}
    bool LockTexture(std::uint32_t, ImageDesc*, bool) override { return false; }
    void UnlockTexture(std::uint32_t) override {}

private:
    RDeviceAdapter adapterRecord_;
};
