// `RingZone`: a see-through wall shaped like a ring, a band of quads between a lower ring of points
// and an upper ring around a vertical axis, coloured from top to bottom and optionally textured.
// Game objects build zones around themselves to show their radii, draw each once and delete it in
// the same frame; the zone belongs to whoever made it.
//
// The rings are stored against the angle: entry count - 1 - i lies at i x 360 / count degrees.
// With a texture the band wraps it once around the ring (u from 0 to 1), top to bottom in v.
// Besides the band a zone keeps a square wire box around its rings, drawn while debugBoundsOn.
//
// The caller sets blending and culling before drawing. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"

class TextureSet;

// What a zone is made from.
struct RingZoneParams {
    Vector3 centre;
    float bottomRadius = 0.0f;
    float topRadius = 0.0f;
    float height = 0.0f;
    int pointCount = 0; // cut to 1..256; 0 or below builds nothing
    std::uint32_t bottomColour = 0xC8FFFFFFu;
    std::uint32_t topColour = 0xC8FFFFFFu;
    const char* textureNames = nullptr; // the texture set's name list, or none
    float uSpeed = 0.0f;
    float vSpeed = 0.0f;
};

class RingZone {
public:
    static constexpr int kMaxPoints = 256;
    static constexpr std::uint32_t kRed = 0xFFFF0000u;
    static constexpr std::uint32_t kYellow = 0xFFFFFF00u;
    static constexpr std::uint32_t kGreen = 0xFF00FF00u;

    RingZone() = default;
    // Releases the texture when the owner has not done it already.
    ~RingZone();
    RingZone(const RingZone&) = delete;
    RingZone& operator=(const RingZone&) = delete;

    // Textured: the band in its colours with frame 0 of its texture (none: stage 0 emptied), then
    // the debug box while debugBoundsOn. Untextured: every quad in colour 0 with the unit square's
    // coordinates and no box. A zone without points draws nothing.
    void Render(bool textured);
    // Gives the texture reference back; the zone draws untextured-coloured afterwards.
    void ReleaseTexture();

    float topRadius = 0.0f;
    float bottomRadius = 0.0f;
    float height = 0.0f;
    int pointCount = 0;
    Vector3 centre;
    std::array<Vector3, kMaxPoints> bottomPoints{};
    std::array<Vector3, kMaxPoints> topPoints{};
    std::uint32_t topColour = 0xC8FFFFFFu;
    std::uint32_t bottomColour = 0xC8FFFFFFu;
    TextureSet* texture = nullptr; // owned reference
    float uSpeed = 0.0f;           // stored with the creation time; nothing moves the texture yet
    float vSpeed = 0.0f;
    double created = 0.0; // game time at creation
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    std::array<Vector3, 4> lowerSquare{};
    std::array<Vector3, 4> upperSquare{};
};

// A new zone built from the parameters; the caller owns it.
std::unique_ptr<RingZone> CreateRingZone(const RingZoneParams& params);
