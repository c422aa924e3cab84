// `LIGHT_POINT`: a coloured point light of a location. It is a dynamic light registered with the
// location's light manager (unless its dynamic lighting is disabled) and a static light whose
// attenuation the terrain and mesh vertex lighting evaluate. Its marker model is drawn in the
// light's colour.
//
// Keys: (color r g b) with channels 0..255 (taken modulo 256), (range r), (dynamicDisable 0|1).
// The attenuation factors are neither written nor read.
#pragma once

#include <cstdint>

#include "rendev/D3DDefs.h"
#include "scene/BaseObject.h"

class LIGHT_POINT : public BASE_OBJECT {
public:
    static constexpr std::uint32_t kDefaultColour = 0x00FFEE99u;
    static constexpr float kAmbientFactor = 0.4f;

    LIGHT_POINT() { typeBits = kLightPoint; }
    ~LIGHT_POINT() override;

    // Rebuilds the light record and adds it to (or updates it in) the location's light manager
    // unless its dynamic lighting is disabled.
    void UpdateLight();
    // The static light factor at a distance.
    float Attenuation(float distance) const;
    void SetColor(std::uint32_t argb);
    void SetRange(float r);
    void SetDynamicDisable(bool flag);

    void ReadProperties(const ParconNode& block) override;
    bool Render(int pass, std::uint32_t tint) override;
    void OnMoved() override;
    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    const char* GetClassName() const override { return "LIGHT_POINT"; }
    const char* NamePrefix() const override { return "light_"; }
    const char* PropertyCallback() const override { return "C_DevLightPointProperties"; }

    std::uint32_t colour = kDefaultColour;
    float range = 250.0f;
    float attenuation[3] = {0.0f, 1.0f, 0.75f};
    Vector3 position;
    D3DLIGHT7 light{};
    bool dynamicDisabled = false;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<LIGHT_POINT>(); }
};
