// The surroundings a location draws its world in: the directional light with its colour and the
// ambient floor, the fog distances, the background colour, and the water and smoke colours.
//
// A location owns one (Location::environment). It holds values only: the location applies them
// to the render device and to its terrain (Location::SetLightColor, Location::SetFog). Colours
// given outside 0..255 are clamped (smoke) or taken by their low byte (water, as the file's and
// the scripts' bytes are stored).
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "rendev/D3DDefs.h"

class LocationEnvironment {
public:
    static constexpr float kAmbientFloor = 0.25f;

    // The light colour as bytes and 0..1 channels, and the directional light record that carries
    // it along lightDirection.
    void SetLightColour(std::uint32_t argb);
    // The water bytes, and the deep, shallow and texture colours they give under the light.
    void SetWaterColor(int r, int g, int b);
    void SetSmokeColor(int r, int g, int b);
    // The smoke channels as 0..255 integers (an exact half rounds down).
    void SmokeBytes(int out[3]) const;
    // Fog distances (negative: kept but off), the end limited to maxFog and the start to the
    // end. False (nothing changed) for an end of 0.
    bool SetFog(int start, int end, std::int32_t maxFog);

    D3DLIGHT7 lightRecord{};
    Vector3 lightDirection;
    float lightingFactor = 0.5f;
    float ambientFloor = kAmbientFloor;
    float fogStartFactor = -0.5f;
    float fogEndFactor = 0.95f;
    std::int32_t fogStart = -900;
    std::int32_t fogEnd = -1250;
    float viewDistance = 2000.0f;
    std::uint32_t bkgColor = 0;
    std::uint32_t lightColour = 0xFFFFFFFFu;
    std::uint8_t lightBytes[3] = {255, 255, 255};
    float lightR = 1.0f, lightG = 1.0f, lightB = 1.0f;
    std::uint32_t smokeColour = 0xFFFFFFFFu;
    float smokeR = 1.0f, smokeG = 1.0f, smokeB = 1.0f;
    bool smokeFromFile = false; // the file set the smoke colour
    std::uint8_t waterBytes[3] = {0, 34, 153};
    std::uint32_t deepWaterColour = 0;
    std::uint32_t shallowWaterColour = 0;
    std::uint32_t waterTextureColour = 0;
};
