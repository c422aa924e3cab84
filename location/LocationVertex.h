// A vertex of a location's terrain grid: its place in the grid, its height in whole levels (plus
// a base height and a sub-step lift), its terrain code, its normal and its static light.
//
// Vertices are plain records owned by the Location (row-major, column fastest); the derived
// values (position, normal, light, colour, forced terrain code) are kept by the operations here,
// which read the owner's grid, light and tables.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Location;
class WaveGenerator;

class LocationVertex {
public:
    // y = level x height step + base height, lifted by half a step for sub-step 2 and three
    // quarters for 3; then the shadow point on height 0 along the light direction (a horizontal
    // light keeps the vertex's own x and z).
    void UpdatePosition();
    // The mean unit normal of the up to eight triangles around the vertex, oriented upwards; then
    // the light factor from its angle to the light and the colour.
    void ComputeNormal();
    // The shadow factor from a ray towards the light (terrain only when shadowValue is 0, else
    // the scene objects whose footprint covers the shadow point and the terrain), then the colour.
    void ComputeLight(const Vector3& lightDirection, float shadowValue);
    // colour = the light colour scaled by max(ambient floor, min(light factor, shadow factor)).
    void UpdateColour();
    // forced code = the forced-ground value of the first cell model around the vertex that has one.
    void UpdateForcedGroundType();

    std::int32_t column = 0;
    std::int32_t row = 0;
    Vector3 position;
    Vector3 basePosition; // x, base height, z
    std::int32_t left = -1;
    std::int32_t up = -1;
    std::int32_t right = -1;
    std::int32_t down = -1;
    std::int32_t terrainCode = -1;
    std::int32_t forcedCode = 0;
    std::int8_t level = 0;
    float lightFactor = 1.0f;
    float shadowFactor = 1.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
    Vector3 normal{0.0f, 1.0f, 0.0f};
    std::int8_t subStep = -1; // -1 none; 2 lifts half a level, 3 three quarters; 4 marks a ramp's edge
    std::int8_t extra = 0;    // the cell-model key last used on the vertex
    Location* owner = nullptr;
    float shadowX = 0.0f;
    float shadowZ = 0.0f;
    WaveGenerator* shoreWave[4] = {nullptr, nullptr, nullptr, nullptr}; // sides -x, -z, +x, +z
    std::int32_t mark = 0;                                              // scratch of the ramp walks
    std::int32_t parent = -1;                                           // scratch of the ramp walks

    // The code of the vertex as a cell corner: the forced code when not 0, else its own.
    std::int32_t CornerCode() const { return forcedCode != 0 ? forcedCode : terrainCode; }
};
