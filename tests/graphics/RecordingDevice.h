// A render device for the graphics tests that draws nothing and records what the resources ask
// of it: textures made and released (with the image they were made from), texture bindings,
// lights set and enabled, render states and the material. It is installed as the engine's
// renderDevice for the lifetime of the object.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/engine/Display.h"
#include "tests/rendev/NullDevice.h"

class RecordingDevice : public NullDevice {
public:
    struct Texture {
        std::uint32_t stageHint = 0;
        std::uint32_t width = 0, height = 0;
        PixelFormat format;
        std::uint32_t flags = 0;
        std::uint32_t firstPixel = 0;      // the first 32 bits of level 0 (0 for smaller pixels)
        std::vector<std::uint32_t> pixels; // level 0 of a 32-bit image, row by row

        std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
    };

    explicit RecordingDevice(std::uint32_t lightCount = 8, std::uint32_t w = 640, std::uint32_t h = 480)
    {
        maxActiveLights = lightCount;
        width = w;
        height = h;
        displayFormat = pixel_formats::X8R8G8B8();
        previous_ = renderDevice;
        renderDevice = this;
    }
    virtual ~RecordingDevice() { renderDevice = previous_; }
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;

    std::uint32_t CreateTexture(std::uint32_t stageHint, const ImageDesc& image, std::int32_t,
                                std::uint32_t flags) override
    {
        Texture t;
        t.stageHint = stageHint;
        t.width = image.width;
        t.height = image.height;
        t.format = image.format;
        t.flags = flags;
        if (image.levels[0].pixels && image.format.bitsPerPixel == 32) {
            std::memcpy(&t.firstPixel, image.levels[0].pixels, 4);
            t.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
            for (std::uint32_t y = 0; y < image.height; ++y)
                std::memcpy(&t.pixels[y * image.width], image.levels[0].pixels + y * image.levels[0].pitch,
                            image.width * 4);
        }
        const std::uint32_t handle = nextHandle_++;
        textures[handle] = t;
        ++created;
        return handle;
    }
    void ReleaseTexture(std::uint32_t handle) override
    {
        released.push_back(handle);
        textures.erase(handle);
    }
    bool SetTexture(std::uint32_t stage, std::uint32_t handle) override
    {
        bound.push_back({stage, handle});
        return true;
    }
    RDeviceResult SetLight(std::uint32_t index, const D3DLIGHT7& light) override
    {
        lights[index] = light;
        return RDR_OK;
    }
    void LightEnable(std::uint32_t index, bool on) override { enabled[index] = on; }
    void SetRenderState(std::uint32_t state, std::uint32_t value) override { states[state] = value; }
    void SetMaterial(const D3DMATERIAL7& m) override { material = m; }

    // The indices of the lights enabled now, ascending.
    std::vector<std::uint32_t> EnabledLights() const
    {
        std::vector<std::uint32_t> out;
        for (const auto& [index, on] : enabled)
            if (on) out.push_back(index);
        return out;
    }

    std::map<std::uint32_t, Texture> textures; // live textures by handle
    std::vector<std::uint32_t> released;
    int created = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bound; // (stage, handle)
    std::map<std::uint32_t, D3DLIGHT7> lights;
    std::map<std::uint32_t, bool> enabled;
    std::map<std::uint32_t, std::uint32_t> states;
    D3DMATERIAL7 material{};

private:
    RDevice* previous_ = nullptr;
    std::uint32_t nextHandle_ = 1;
};
