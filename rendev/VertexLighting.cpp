/*
 * Computes Direct3D vertex lighting on the CPU, and decides when GL's fixed-function lighting
 * would give the same colours. ToCameraSpace converts a light for one view; LightVertices then
 * takes positions and normals through setup.worldView and sums the lights in camera space, so
 * setup.lights must come from the matching view. FixedFunctionLightingMatches first checks the
 * colour sources with FixedFunctionColourMaterial, then the light types and ranges. Both paths use
 * FedByVertex, so they agree on which colours come from the vertex.
 */
#include "rendev/VertexLighting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rendev {

namespace {

struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(Vec a) { return std::sqrt(Dot(a, a)); }

// The unit vector along a (a itself when it has no length).
Vec Unit(Vec a)
{
    const float len = Length(a);
    return len > 0.0f ? a * (1.0f / len) : a;
}

// (x, y, z, w) times a row-vector 4 x 4 matrix, first three components.
Vec Transform(const float m[16], Vec p, float w)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + w * m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + w * m[14]};
}

Vec ReadVec(const std::uint8_t* p)
{
    // The bytes are copied because a stream with an arbitrary stride does not promise float
    // alignment.
    float f[3];
    std::memcpy(f, p, sizeof f);
    return {f[0], f[1], f[2]};
}

void CopyColour(const D3DCOLORVALUE& c, float out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// 0xAARRGGBB as r, g, b, a in 0..1.
void UnpackColour(const std::uint8_t* p, float out[4])
{
    // For example, 0xFF804020 gives r = 128 / 255, g = 64 / 255, b = 32 / 255 and a = 1.
    std::uint32_t c;
    std::memcpy(&c, p, sizeof c);
    out[0] = static_cast<float>((c >> 16) & 0xff) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xff) / 255.0f;
    out[2] = static_cast<float>(c & 0xff) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The inverse of the upper 3 x 3 of a row-vector matrix: normals go through it (as columns) so
// they stay perpendicular to the transformed surface. Identity when singular.
void NormalMatrix(const float m[16], float out[3][3])
{
    // A matrix that doubles x gives out[0][0] = 0.5, so a normal's x shrinks where the surface is
    // stretched. Normals may therefore lose their unit length.
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0.0f || !std::isfinite(det)) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) out[r][k] = r == k ? 1.0f : 0.0f;
        return;
    }
    const float s = 1.0f / det;
    out[0][0] = (e * i - f * h) * s;
    out[0][1] = (c * h - b * i) * s;
    out[0][2] = (b * f - c * e) * s;
    out[1][0] = (f * g - d * i) * s;
    out[1][1] = (a * i - c * g) * s;
    out[1][2] = (c * d - a * f) * s;
    out[2][0] = (d * h - e * g) * s;
    out[2][1] = (b * g - a * h) * s;
    out[2][2] = (a * e - b * d) * s;
}

bool FedByVertex(std::uint32_t source, bool colourVertex, bool hasDiffuse, bool hasSpecular)
{
    return colourVertex && ((source == D3DMCS_COLOR1 && hasDiffuse) || (source == D3DMCS_COLOR2 && hasSpecular));
}

} // namespace

CameraLight ToCameraSpace(const D3DLIGHT7& light, const float view[16])
{
    CameraLight c;
    c.type = light.dltType;
    CopyColour(light.dcvDiffuse, c.diffuse);
    CopyColour(light.dcvSpecular, c.specular);
    CopyColour(light.dcvAmbient, c.ambient);
    const Vec p = Transform(view, {light.dvPosition.x, light.dvPosition.y, light.dvPosition.z}, 1.0f);
    // w = 0 keeps the view's translation out of the direction. Unit length matters because the
    // spot test uses a dot product with it as a cosine.
    const Vec d = Unit(Transform(view, {light.dvDirection.x, light.dvDirection.y, light.dvDirection.z}, 0.0f));
    c.position[0] = p.x;
    c.position[1] = p.y;
    c.position[2] = p.z;
    c.direction[0] = d.x;
    c.direction[1] = d.y;
    c.direction[2] = d.z;
    c.range = light.dvRange;
    c.falloff = light.dvFalloff;
    c.attenuation[0] = light.dvAttenuation0;
    c.attenuation[1] = light.dvAttenuation1;
    c.attenuation[2] = light.dvAttenuation2;
    // No attenuation at all reads as constant 1 (as the fixed-function path sets it).
    if (c.attenuation[0] == 0.0f && c.attenuation[1] == 0.0f && c.attenuation[2] == 0.0f) c.attenuation[0] = 1.0f;
    // dvTheta and dvPhi are full cone angles, and the half is measured from the axis: a dvPhi of
    // 60 degrees stores cos 30 = 0.866. The wider cone has the smaller cosine.
    c.cosHalfTheta = std::cos(light.dvTheta * 0.5f);
    c.cosHalfPhi = std::cos(light.dvPhi * 0.5f);
    return c;
}

// Writes four floats per vertex to each output. Positions are required; the normal, diffuse and
// specular streams may be null. Without normals n stays zero, so only emissive and ambient light
// remain.
void LightVertices(const LightingSetup& setup, const LightingStreams& streams, std::uint32_t count, float* diffuseOut,
                   float* specularOut)
{
    float normalMatrix[3][3];
    NormalMatrix(setup.worldView, normalMatrix);
    const D3DMATERIAL7& m = setup.material;
    float material[4][4]; // diffuse, ambient, specular, emissive of the material
    CopyColour(m.dcvDiffuse, material[0]);
    CopyColour(m.dcvAmbient, material[1]);
    CopyColour(m.dcvSpecular, material[2]);
    CopyColour(m.dcvEmissive, material[3]);
    const std::uint32_t sources[4] = {setup.diffuseSource, setup.ambientSource, setup.specularSource,
                                      setup.emissiveSource};

    for (std::uint32_t i = 0; i < count; ++i) {
        const Vec p = Transform(setup.worldView,
                                ReadVec(streams.position + static_cast<std::size_t>(i) * streams.positionStride), 1.0f);
        Vec n;
        if (streams.normal) {
            const Vec o = ReadVec(streams.normal + static_cast<std::size_t>(i) * streams.normalStride);
            n = {normalMatrix[0][0] * o.x + normalMatrix[0][1] * o.y + normalMatrix[0][2] * o.z,
                 normalMatrix[1][0] * o.x + normalMatrix[1][1] * o.y + normalMatrix[1][2] * o.z,
                 normalMatrix[2][0] * o.x + normalMatrix[2][1] * o.y + normalMatrix[2][2] * o.z};
            // A world scale of 2 halves the normals, and with them the diffuse light, unless they
            // are made unit length here.
            if (setup.normalizeNormals) n = Unit(n);
        }
        float vertexColour[3][4] = {}; // unused, diffuse, specular
        if (streams.diffuse)
            UnpackColour(streams.diffuse + static_cast<std::size_t>(i) * streams.diffuseStride, vertexColour[1]);
        if (streams.specular)
            UnpackColour(streams.specular + static_cast<std::size_t>(i) * streams.specularStride, vertexColour[2]);
        const float* colour[4]; // diffuse, ambient, specular, emissive as used for this vertex
        // The source value itself indexes vertexColour, with D3DMCS_COLOR1 as 1 and D3DMCS_COLOR2
        // as 2. FedByVertex lets no other value get that far.
        for (int k = 0; k < 4; ++k) {
            colour[k] = material[k];
            if (FedByVertex(sources[k], setup.colourVertex, streams.diffuse != nullptr, streams.specular != nullptr))
                colour[k] = vertexColour[sources[k]];
        }
        const float* cd = colour[0];
        const float* ca = colour[1];
        const float* cs = colour[2];
        const float* ce = colour[3];

        float diffuse[3] = {ce[0] + ca[0] * setup.ambient[0], ce[1] + ca[1] * setup.ambient[1],
                            ce[2] + ca[2] * setup.ambient[2]};
        float specular[3] = {};
        // The eye is the origin of camera space, so -p points to it. Without a local viewer one
        // fixed direction serves all vertices.
        const Vec toEye = setup.localViewer ? Unit(p * -1.0f) : Vec{0.0f, 0.0f, 1.0f};
        for (const CameraLight& l : setup.lights) {
            Vec toLight;
            float strength = 1.0f; // attenuation times spot factor
            if (l.type == D3DLIGHT_DIRECTIONAL) {
                toLight = Vec{l.direction[0], l.direction[1], l.direction[2]} * -1.0f;
            } else {
                const Vec v = Vec{l.position[0], l.position[1], l.position[2]} - p;
                const float d = Length(v);
                if (d > l.range) continue; // beyond its range a light gives nothing, not even ambient
                // A light exactly on the vertex leaves toLight zero, which avoids the division and
                // gives no diffuse or specular part.
                toLight = d > 0.0f ? v * (1.0f / d) : v;
                const float a = l.attenuation[0] + l.attenuation[1] * d + l.attenuation[2] * d * d;
                // With attenuation 1, 0.1, 0 at distance 10, a is 2 and the strength 0.5. A sum
                // that is not positive counts as full strength.
                strength = a > 0.0f ? 1.0f / a : 1.0f;
                if (l.type == D3DLIGHT_SPOT) {
                    const float rho = -Dot(toLight, Vec{l.direction[0], l.direction[1], l.direction[2]});
                    float spot;
                    // rho is the cosine of the angle off the spot's axis. The first two cases
                    // leave cosHalfPhi < rho <= cosHalfTheta, so pow gets a base above 0 and at
                    // most 1 and the divisor is positive. With cosHalfTheta 0.9, cosHalfPhi 0.7
                    // and falloff 1, a rho of 0.8 gives 0.5.
                    if (rho > l.cosHalfTheta)
                        spot = 1.0f;
                    else if (rho <= l.cosHalfPhi || l.cosHalfTheta <= l.cosHalfPhi)
                        spot = 0.0f;
                    else
                        spot = std::pow((rho - l.cosHalfPhi) / (l.cosHalfTheta - l.cosHalfPhi), l.falloff);
                    strength *= spot;
                }
            }
            if (strength == 0.0f) continue;
            const float nl = Dot(n, toLight);
            const float lambert = nl > 0.0f ? nl : 0.0f;
            // The light's ambient part is weakened by distance and cone, but not by the angle of
            // the surface.
            for (int k = 0; k < 3; ++k)
                diffuse[k] += strength * (ca[k] * l.ambient[k] + lambert * cd[k] * l.diffuse[k]);
            // nl > 0 keeps highlights off surfaces that face away from the light. With a dvPower
            // of 0, pow returns 1 whatever the angle.
            if (setup.specularEnable && nl > 0.0f) {
                const float nh = Dot(n, Unit(toLight + toEye));
                const float highlight = std::pow(nh > 0.0f ? nh : 0.0f, m.dvPower);
                for (int k = 0; k < 3; ++k) specular[k] += strength * highlight * cs[k] * l.specular[k];
            }
        }
        // The sums may pass 1 while lights are added and are cut only here. Alpha comes from the
        // diffuse colour alone; no light changes it.
        float* d = diffuseOut + static_cast<std::size_t>(i) * 4;
        float* s = specularOut + static_cast<std::size_t>(i) * 4;
        for (int k = 0; k < 3; ++k) {
            d[k] = Clamp01(diffuse[k]);
            s[k] = Clamp01(specular[k]);
        }
        d[3] = Clamp01(cd[3]);
        s[3] = 0.0f;
    }
}

// The result tells which material colours follow the vertex's diffuse colour: 0 none, 1 diffuse, 2
// ambient, 3 both of these, 4 emissive, 5 specular. -1 means that GL cannot reproduce the
// combination.
int FixedFunctionColourMaterial(const LightingSetup& setup, bool hasDiffuse, bool hasSpecular)
{
    auto from = [&](std::uint32_t source) {
        return FedByVertex(source, setup.colourVertex, hasDiffuse, hasSpecular) ? source : D3DMCS_MATERIAL;
    };
    const std::uint32_t d = from(setup.diffuseSource), a = from(setup.ambientSource);
    // With specular off its source has no effect on the colours, so it must not cause a refusal.
    const std::uint32_t s = setup.specularEnable ? from(setup.specularSource) : D3DMCS_MATERIAL;
    const std::uint32_t e = from(setup.emissiveSource);
    // GL takes only the primary (diffuse) vertex colour as a material colour.
    if (d == D3DMCS_COLOR2 || a == D3DMCS_COLOR2 || s == D3DMCS_COLOR2 || e == D3DMCS_COLOR2) return -1;
    // fed is a bit set, not the result: diffuse and emissive together give 1 | 4 = 5, which ends
    // as -1, because GL's colour material follows one colour or the ambient and diffuse pair.
    const int fed = (d == D3DMCS_COLOR1 ? 1 : 0) | (a == D3DMCS_COLOR1 ? 2 : 0) | (e == D3DMCS_COLOR1 ? 4 : 0) |
                    (s == D3DMCS_COLOR1 ? 8 : 0);
    switch (fed) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 8: return 5;
    default: return -1;
    }
}

// The box is in the space of the vertex positions and must enclose them. It matters only for point
// lights: LightVertices cuts a light off beyond its range and GL does not, so the two agree only
// while the whole box is within range.
bool FixedFunctionLightingMatches(const LightingSetup& setup, bool hasDiffuse, bool hasSpecular, const float boxMin[3],
                                  const float boxMax[3])
{
    if (FixedFunctionColourMaterial(setup, hasDiffuse, hasSpecular) < 0) return false;
    bool positional = false;
    for (const CameraLight& l : setup.lights) {
        // GL's spotlight has a single cutoff cone and no inner cone of full strength.
        if (l.type == D3DLIGHT_SPOT) return false;
        positional = positional || l.type == D3DLIGHT_POINT;
    }
    if (!positional) return true;
    // The farthest point of the box from a light is one of its corners.
    Vec corners[8];
    for (int c = 0; c < 8; ++c)
        corners[c] = Transform(
            setup.worldView,
            {c & 1 ? boxMax[0] : boxMin[0], c & 2 ? boxMax[1] : boxMin[1], c & 4 ? boxMax[2] : boxMin[2]}, 1.0f);
    for (const CameraLight& l : setup.lights) {
        if (l.type != D3DLIGHT_POINT) continue;
        const Vec at{l.position[0], l.position[1], l.position[2]};
        // The test is a negated <= so that a NaN distance also refuses.
        for (const Vec& corner : corners)
            if (!(Length(corner - at) <= l.range)) return false;
    }
    return true;
}

} // namespace rendev
