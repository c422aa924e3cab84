// A render device that records the states it is sent, for tests of the code that drives the
// device without drawing (state texts, material state, HUD switches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rendev/RDevice.h"
#include "tests/rendev/NullDevice.h"

class RecordingDevice final : public NullDevice {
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
    std::int32_t Release() override
    {
        ++releases;
        return 0;
    }
    void SetRenderState(std::uint32_t state, std::uint32_t value) override
    {
        if (state < 256) renderStates[state] = value;
        calls.push_back("rs " + std::to_string(state) + " " + std::to_string(value));
    }
    void SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override
    {
        if (stage < 8 && type < 32) stageStates[stage][type] = value;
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
    // Answers of a device without a mode: nothing starts, nothing is shown.
    bool Init() override { return false; }
    bool Present(bool) override { return false; }
    bool FlipToGDISurface() override { return false; }
    bool BeginScene() override { return false; }
    std::int32_t TestBox(const float*, const float*, std::uint32_t*) override { return 0; }

private:
    RDeviceAdapter adapterRecord_;
};
