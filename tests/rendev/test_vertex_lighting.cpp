// Direct3D lighting on the processor: range, spot cone and material sources against values worked
// out by hand, and the choice between it and GL's own lighting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "rendev/VertexLighting.h"

using namespace rendev;

namespace {

// Runs lighting cases in which a LightingSetup takes its material, sources and lights, each light
// having first passed through ToCameraSpace, and LightVertices then writes colours that are
// compared with expected numbers. Vertices are interleaved structs that StreamsOf describes as
// strided streams, and results come back as four floats per vertex. The last test lights nothing:
// it asks FixedFunctionLightingMatches whether GL's own lighting would do for a given setup and
// bounding box.
struct Vertex {
    float x, y, z, nx, ny, nz;
    std::uint32_t diffuse, specular;
};

// Each stream points at a member of the first vertex and steps by the whole struct, so an array
// works as well as a single vertex. The streams point into the caller's vertices, which must
// outlive them.
LightingStreams StreamsOf(const Vertex* v, bool colours)
{
    LightingStreams s;
    s.position = reinterpret_cast<const std::uint8_t*>(&v->x);
    s.positionStride = sizeof(Vertex);
    s.normal = reinterpret_cast<const std::uint8_t*>(&v->nx);
    s.normalStride = sizeof(Vertex);
    // Without colours these streams keep their defaults, so the zero colours in the vertices are
    // not handed over as black.
    if (colours) {
        s.diffuse = reinterpret_cast<const std::uint8_t*>(&v->diffuse);
        s.diffuseStride = sizeof(Vertex);
        s.specular = reinterpret_cast<const std::uint8_t*>(&v->specular);
        s.specularStride = sizeof(Vertex);
    }
    return s;
}

// Whatever is not set here stays zero: position at the origin, no ambient, no linear or quadratic
// attenuation. The constant term must be 1, because attenuation divides by the sum of the terms; 1
// / (1 + 0 + 0) leaves the light at full strength at every distance.
D3DLIGHT7 WhiteLight(std::uint32_t type)
{
    D3DLIGHT7 l{};
    l.dltType = type;
    l.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
    l.dcvSpecular = D3DCOLORVALUE{1, 1, 1, 1};
    l.dvDirection = D3DVECTOR{0, 0, 1};
    l.dvRange = 100.0f;
    l.dvAttenuation0 = 1.0f;
    return l;
}

const float kIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(VertexLighting, AttenuationRangeAndSpotCone)
{
    // A light at the origin shining along +z; vertices on the plane z = 2 facing it.
    struct Case {
        const char* name;
        D3DLIGHT7 light;
        float x;         // the vertex at (x, 0, 2)
        double expected; // diffuse red
    };
    D3DLIGHT7 attenuated = WhiteLight(D3DLIGHT_POINT);
    attenuated.dvAttenuation1 = 0.5f; // 1 / (1 + 0.5 d)
    // A range of 2.5 falls between two of the cases: the vertex at x = 1 is sqrt(5) = 2.236 away
    // and lit, the one at x = 2 is sqrt(8) = 2.828 away and dark.
    D3DLIGHT7 shortRange = WhiteLight(D3DLIGHT_POINT);
    shortRange.dvRange = 2.5f;
    D3DLIGHT7 spot = WhiteLight(D3DLIGHT_SPOT);
    // Theta and phi are full cone angles, while the cone test uses the cosine of half of each.
    // Doubling the arc cosine therefore puts the inner edge at 0.99 and the outer edge at 0.9.
    spot.dvTheta = 2.0f * std::acos(0.99f);
    spot.dvPhi = 2.0f * std::acos(0.9f);
    spot.dvFalloff = 1.0f;
    D3DLIGHT7 spotSquared = spot;
    spotSquared.dvFalloff = 2.0f;
    // rho is the cosine between the light's direction and the line to the vertex. As the normal
    // faces straight back along z, 2 / d is also the diffuse cosine, so the spot cases multiply by
    // it once more. At x = 0.5 the cone factor is (0.970 - 0.9) / 0.09 = 0.779, giving 0.756, or
    // 0.589 with falloff 2.
    const double d1 = std::sqrt(1.0 + 4.0);                      // the vertex at x = 1: rho = 2 / d1 = 0.894
    const double d05 = std::sqrt(0.25 + 4.0), rho05 = 2.0 / d05; // at x = 0.5: rho 0.970
    const Case cases[] = {
        {"point light straight on", WhiteLight(D3DLIGHT_POINT), 0.0f, 1.0},
        {"point light at an angle", WhiteLight(D3DLIGHT_POINT), 1.0f, 2.0 / d1},
        {"linear attenuation", attenuated, 0.0f, 1.0 / (1.0 + 0.5 * 2.0)},
        {"inside the range", shortRange, 1.0f, 2.0 / d1},
        {"beyond the range: nothing", shortRange, 2.0f, 0.0},
        {"spot: inside the inner cone", spot, 0.0f, 1.0},
        {"spot: between the cones", spot, 0.5f, (rho05 - 0.9) / (0.99 - 0.9) * rho05},
        {"spot: between the cones, squared", spotSquared, 0.5f, std::pow((rho05 - 0.9) / (0.99 - 0.9), 2.0) * rho05},
        {"spot: outside the outer cone", spot, 1.0f, 0.0}, // rho1 is 0.894
    };
    for (const Case& c : cases) {
        // The world-view matrix keeps its default here, and the expected values count on that
        // being the identity.
        LightingSetup setup;
        setup.material.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
        setup.lights.push_back(ToCameraSpace(c.light, kIdentity4x4));
        const Vertex v = {c.x, 0, 2, 0, 0, -1, 0, 0};
        float diffuse[4], specular[4];
        LightVertices(setup, StreamsOf(&v, false), 1, diffuse, specular);
        EXPECT_NEAR(diffuse[0], c.expected, 1e-5) << c.name;
        // Alpha comes from the material and not from the lights, so it is exactly 1 even where no
        // light arrives.
        EXPECT_EQ(diffuse[3], 1.0f) << c.name;
    }
}

TEST(VertexLighting, AmbientEmissiveSpecularAndMaterialSources)
{
    // Directional light along +z onto a vertex facing it; ambient light 0.25; vertex diffuse
    // (1, 0, 0, 0.5), vertex specular (0, 0, 1).
    const Vertex v = {0, 0, 2, 0, 0, -1, 0x80ff0000u, 0x000000ffu};
    D3DLIGHT7 light = WhiteLight(D3DLIGHT_DIRECTIONAL);
    // The light's ambient adds to the global 0.25 set below, so the ambient source colour is
    // multiplied by 0.75 in all.
    light.dcvAmbient = D3DCOLORVALUE{0.5f, 0.5f, 0.5f, 1};
    struct Case {
        const char* name;
        std::uint32_t diffuseSource, ambientSource, emissiveSource, specularSource;
        // With colourVertex off the sources are ignored and the material is used, although the
        // vertex colours are still supplied.
        bool colourVertex, specularEnable;
        // Diffuse holds emissive, ambient and diffuse light together, clamped to 1: 0.1 + 1 gives
        // 1. Its alpha follows the diffuse source alone, hence 128 / 255 from the vertex diffuse
        // and 0 from the vertex specular. The highlight is returned separately and is zero when
        // disabled.
        float diffuse[4], specular[3];
    };
    // Material: diffuse (0, 1, 0, 1), ambient (0, 0, 1, 1), emissive (0.1, 0.1, 0.1), specular white.
    const Case cases[] = {
        {"the material alone",
         D3DMCS_COLOR1,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_COLOR2,
         false,
         false,
         {0.1f, 1.0f, 0.1f + 0.75f, 1.0f},
         {0, 0, 0}},
        {"diffuse from the vertex diffuse (its alpha too)",
         D3DMCS_COLOR1,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_COLOR2,
         true,
         false,
         {1.0f, 0.1f, 0.85f, 128.0f / 255.0f},
         {0, 0, 0}},
        {"diffuse from the specular colour, ambient from the diffuse",
         D3DMCS_COLOR2,
         D3DMCS_COLOR1,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         true,
         false,
         {0.1f + 0.75f, 0.1f, 1.0f, 0.0f},
         {0, 0, 0}},
        {"specular highlight from the material",
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         true,
         true,
         {0.1f, 1.0f, 0.85f, 1.0f},
         {1, 1, 1}},
        {"specular highlight from the vertex specular",
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_MATERIAL,
         D3DMCS_COLOR2,
         true,
         true,
         {0.1f, 1.0f, 0.85f, 1.0f},
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        LightingSetup setup;
        setup.material.dcvDiffuse = D3DCOLORVALUE{0, 1, 0, 1};
        setup.material.dcvAmbient = D3DCOLORVALUE{0, 0, 1, 1};
        setup.material.dcvEmissive = D3DCOLORVALUE{0.1f, 0.1f, 0.1f, 0};
        setup.material.dcvSpecular = D3DCOLORVALUE{1, 1, 1, 1};
        // Light, eye and normal all lie along z, so the highlight cosine is 1 and any power leaves
        // the full specular colour.
        setup.material.dvPower = 10.0f;
        setup.ambient[0] = setup.ambient[1] = setup.ambient[2] = 0.25f;
        setup.colourVertex = c.colourVertex;
        setup.diffuseSource = c.diffuseSource;
        setup.ambientSource = c.ambientSource;
        setup.emissiveSource = c.emissiveSource;
        setup.specularSource = c.specularSource;
        setup.specularEnable = c.specularEnable;
        setup.lights.push_back(ToCameraSpace(light, kIdentity4x4));
        float diffuse[4], specular[4];
        LightVertices(setup, StreamsOf(&v, true), 1, diffuse, specular);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(diffuse[k], c.diffuse[k], 1e-5) << c.name << " diffuse " << k;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(specular[k], c.specular[k], 1e-5) << c.name << " specular " << k;
    }
}

TEST(VertexLighting, LightsAndNormalsMoveIntoCameraSpace)
{
    // A view that turns x into z (camera space = world turned about y) and a world that scales
    // by 2: the lit result is that of the unturned scene.
    const float view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    // Holds only the world scale at this point; the product with the view goes into wv.
    float worldView[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float wv[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            wv[i * 4 + j] = 0;
            // Vectors are rows, so the world matrix stands on the left and is applied first.
            for (int k = 0; k < 4; ++k) wv[i * 4 + j] += worldView[i * 4 + k] * view[k * 4 + j];
        }
    LightingSetup setup;
    std::memcpy(setup.worldView, wv, sizeof wv);
    setup.material.dcvDiffuse = D3DCOLORVALUE{1, 1, 1, 1};
    // The scale changes the length of a transformed normal; only a unit normal gives the cosine of
    // 1 expected below.
    setup.normalizeNormals = true;
    D3DLIGHT7 point = WhiteLight(D3DLIGHT_POINT);
    point.dvPosition = D3DVECTOR{0, 0, 0};
    // In object units the vertices are 1 and 2.5 away, both within 4.5. Only with the scale
    // applied, at 2 and 5, does the second fall out of range.
    point.dvRange = 4.5f;
    // The light's position is already in world space, so it takes the view alone, without the
    // object's scale.
    setup.lights.push_back(ToCameraSpace(point, view));
    // Object (0, 0, 1) is world (0, 0, 2): 2 from the light, within range; (0, 0, 2.5) is 5 away.
    const Vertex v[2] = {{0, 0, 1, 0, 0, -1, 0, 0}, {0, 0, 2.5f, 0, 0, -1, 0, 0}};
    float diffuse[8], specular[8];
    LightVertices(setup, StreamsOf(v, false), 2, diffuse, specular);
    EXPECT_NEAR(diffuse[0], 1.0f, 1e-5);
    // Index 4 is the red of the second vertex.
    EXPECT_NEAR(diffuse[4], 0.0f, 1e-5);
}

TEST(VertexLighting, GlLightingIsUsedOnlyWhereItMatches)
{
    // From the light at (0, 0, 2) the farthest corners are sqrt(1 + 1 + 9) = 3.317 away. Range 4
    // covers the whole box; range 2 reaches the near face, 1 away, but not those corners, and GL
    // has no range cut-off to reproduce that.
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    struct Case {
        const char* name;
        // A spot light does not match even with ample range: GL fades it by a power of the cosine
        // up to one cutoff, not between two cones.
        std::uint32_t type;
        float range;
        // GL's colour material can feed the primary colour to ambient and diffuse together, but
        // cannot take the diffuse from the secondary colour.
        std::uint32_t diffuseSource, ambientSource;
        // When false, a source naming the specular colour has nothing to read from the vertex, so
        // it does not rule GL out.
        bool hasSpecular;
        bool matches;
    };
    const Case cases[] = {
        {"directional light", D3DLIGHT_DIRECTIONAL, 0.0f, D3DMCS_COLOR1, D3DMCS_MATERIAL, false, true},
        {"point light reaching the whole box", D3DLIGHT_POINT, 4.0f, D3DMCS_COLOR1, D3DMCS_MATERIAL, false, true},
        {"point light reaching part of the box", D3DLIGHT_POINT, 2.0f, D3DMCS_COLOR1, D3DMCS_MATERIAL, false, false},
        {"spot light", D3DLIGHT_SPOT, 100.0f, D3DMCS_COLOR1, D3DMCS_MATERIAL, false, false},
        {"ambient and diffuse from the diffuse colour", D3DLIGHT_DIRECTIONAL, 0.0f, D3DMCS_COLOR1, D3DMCS_COLOR1, false,
         true},
        {"diffuse from the specular colour", D3DLIGHT_DIRECTIONAL, 0.0f, D3DMCS_COLOR2, D3DMCS_MATERIAL, true, false},
        {"diffuse from a specular colour the vertex lacks", D3DLIGHT_DIRECTIONAL, 0.0f, D3DMCS_COLOR2, D3DMCS_MATERIAL,
         false, true},
    };
    for (const Case& c : cases) {
        LightingSetup setup;
        setup.colourVertex = true;
        setup.diffuseSource = c.diffuseSource;
        setup.ambientSource = c.ambientSource;
        D3DLIGHT7 l = WhiteLight(c.type);
        l.dvPosition = D3DVECTOR{0, 0, 2};
        l.dvRange = c.range;
        setup.lights.push_back(ToCameraSpace(l, kIdentity4x4));
        EXPECT_EQ(FixedFunctionLightingMatches(setup, true, c.hasSpecular, lo, hi), c.matches) << c.name;
    }
}
