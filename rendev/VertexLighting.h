// Direct3D 7 vertex lighting computed on the processor.
//
// GL's fixed-function lighting has the same equation as Direct3D's except in three places: it
// has no light range (a point or spot light reaches every vertex), its spot cone fades as
// cos^exponent instead of Direct3D's smooth step between the inner angle theta and the outer
// angle phi, and it takes at most one material colour from the vertex (and only from the
// diffuse colour). The device lights a draw here when one of these matters for it, and draws
// the results as vertex colours with GL lighting off.
//
// Everything happens in camera space: the vertices through the world and view transforms, the
// lights (given in world space) through the view transform, as Direct3D and GL both do. Where
// the two equations agree the results are GL's, so a draw that moves between the two paths
// keeps its colours. Pure computation: no GL, testable alone.
#pragma once

#include <cstdint>
#include <vector>

#include "rendev/D3DDefs.h"

namespace rendev {

// One enabled light in camera space.
struct CameraLight {
    std::uint32_t type = D3DLIGHT_DIRECTIONAL;
    float diffuse[4] = {};
    float specular[4] = {};
    float ambient[4] = {};
    float position[3] = {};  // point and spot lights
    float direction[3] = {}; // unit vector along which the light shines (directional and spot)
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation[3] = {};
    float cosHalfTheta = 1.0f; // spot: full strength inside this cone
    float cosHalfPhi = 0.0f;   // spot: dark outside this cone
};

// A light given in world space, moved into camera space by the view transform (a row-vector
// 4 x 4 matrix, row by row).
CameraLight ToCameraSpace(const D3DLIGHT7& light, const float view[16]);

// The states that take part in lighting.
struct LightingSetup {
    float worldView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // object -> camera space
    D3DMATERIAL7 material{};
    float ambient[4] = {}; // the ambient light (render state AMBIENT)
    bool colourVertex = false;
    std::uint32_t diffuseSource = D3DMCS_COLOR1; // D3DMCS_* of each material colour
    std::uint32_t ambientSource = D3DMCS_MATERIAL;
    std::uint32_t specularSource = D3DMCS_COLOR2;
    std::uint32_t emissiveSource = D3DMCS_MATERIAL;
    bool specularEnable = false;
    bool localViewer = true;
    bool normalizeNormals = false;
    std::vector<CameraLight> lights; // the enabled lights, in the order the device uses them
};

// Where the vertices are: each array is its first element and the byte distance between
// elements. Colours are 0xAARRGGBB words; a null normal reads as (0, 0, 0), a null colour as
// absent (the material's colour is used instead).
struct LightingStreams {
    const std::uint8_t* position = nullptr;
    std::uint32_t positionStride = 0;
    const std::uint8_t* normal = nullptr;
    std::uint32_t normalStride = 0;
    const std::uint8_t* diffuse = nullptr;
    std::uint32_t diffuseStride = 0;
    const std::uint8_t* specular = nullptr;
    std::uint32_t specularStride = 0;
};

// Lights count vertices: diffuseOut receives r, g, b, a and specularOut r, g, b, 0 per vertex,
// each in 0..1. The specular colour is 0 while specular lighting is off.
void LightVertices(const LightingSetup& setup, const LightingStreams& streams, std::uint32_t count, float* diffuseOut,
                   float* specularOut);

// Whether GL's own lighting gives the Direct3D result for vertices that lie in the object-space
// box (boxMin, boxMax): no spot light, every positional light reaches the whole box, and the
// vertex colours feed at most one material colour, from the diffuse colour.
bool FixedFunctionLightingMatches(const LightingSetup& setup, bool hasDiffuse, bool hasSpecular, const float boxMin[3],
                                  const float boxMax[3]);

// The single material colour GL takes from the vertex colour under these states, as a
// D3DMCS-independent code: 0 none, 1 diffuse, 2 ambient, 3 ambient and diffuse, 4 emissive,
// 5 specular; -1 when the states ask for more than GL can take.
int FixedFunctionColourMaterial(const LightingSetup& setup, bool hasDiffuse, bool hasSpecular);

} // namespace rendev
