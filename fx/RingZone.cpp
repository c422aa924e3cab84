/*
 * Builds a ring-shaped band of quads and draws it. CreateRingZone computes both point rings and
 * the two squares of the debug box once, so changing the centre or a radius later does not move
 * what is drawn. Render joins each point to its neighbour and the last back to the first. The zone
 * holds one texture reference, given back by ReleaseTexture or the destructor.
 */
#include "fx/RingZone.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "graphics/TextureSet.h"
#include "location/Location.h"

namespace {

constexpr float kSqrt2 = 1.41421f;

// The four corners of the square around a ring: the first is the centre plus sqrt 2 times the
// offset of the ring's first point, the others that corner turned by 90 degrees each about the
// vertical axis through the centre.
void BuildSquare(const Vector3& centre, const Vector3& firstPoint, std::array<Vector3, 4>& square)
{
    // With a radius of 10 the corner lies 14.14 from the centre, which puts the sides 10 away, so
    // the square just encloses the ring.
    square[0] = centre + (firstPoint - centre) * kSqrt2;
    for (int k = 1; k < 4; ++k) square[k] = RotatePointY(square[k - 1], 90.0f, centre);
}

} // namespace

RingZone::~RingZone() { ReleaseTexture(); }

void RingZone::ReleaseTexture()
{
    if (texture) texture->Release();
    // Null marks the reference as given back, so the destructor's call after an owner's own does
    // not release it twice.
    texture = nullptr;
}

std::unique_ptr<RingZone> CreateRingZone(const RingZoneParams& params)
{
    auto zone = std::make_unique<RingZone>();
    zone->bottomRadius = params.bottomRadius;
    zone->topRadius = params.topRadius;
    zone->height = params.height;
    zone->centre = params.centre;
    zone->bottomColour = params.bottomColour;
    zone->topColour = params.topColour;
    // No count at all builds an empty zone (a division by the count follows).
    zone->pointCount = std::clamp(params.pointCount, 0, RingZone::kMaxPoints);
    if (params.textureNames) {
        zone->texture = new TextureSet();
        zone->texture->Load(params.textureNames);
        LoadPendingTextures();
    }
    zone->uSpeed = params.uSpeed;
    zone->vSpeed = params.vSpeed;
    zone->created = gameTime;

    const int n = zone->pointCount;
    // Leaves before the angle step divides by n; the zone keeps its radii and texture, and Render
    // draws nothing for it.
    if (n == 0) return zone;
    const Vector3 top = params.centre + Vector3(0.0f, params.height, 0.0f);
    for (int i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 360.0f / static_cast<float>(n);
        // With four points, angles 0, 90, 180 and 270 go to entries 3, 2, 1 and 0; the box corners
        // below start from entry 0, here at 270.
        zone->bottomPoints[n - 1 - i] = VectorAtAngle(params.centre, a, params.bottomRadius);
        zone->topPoints[n - 1 - i] = VectorAtAngle(top, a, params.topRadius);
    }
    BuildSquare(params.centre, zone->bottomPoints[0], zone->lowerSquare);
    BuildSquare(top, zone->topPoints[0], zone->upperSquare);
    return zone;
}

void RingZone::Render(bool textured)
{
    RDevice* d = renderDevice;
    const int n = pointCount;
    if (!d || n <= 0) return;
    if (textured) {
        if (texture)
            texture->Bind(0);
        else
            d->SetTexture(0, 0);
    }
    // Same order as the corners in q: two at the top, then two at the bottom.
    const std::uint32_t colours[4] = {textured ? topColour : 0u, textured ? topColour : 0u,
                                      textured ? bottomColour : 0u, textured ? bottomColour : 0u};
    for (int i = 0; i < n; ++i) {
        const int j = i + 1 < n ? i + 1 : 0;
        const Vector3 q[4] = {topPoints[i], topPoints[j], bottomPoints[j], bottomPoints[i]};
        if (textured) {
            const float ui = static_cast<float>(i) / static_cast<float>(n) + uOffset;
            // Uses i + 1 rather than the wrapped j: the last of four quads runs from 0.75 to 1,
            // where j would take it back to 0 and squeeze the texture in reverse.
            const float uj = static_cast<float>(i + 1) / static_cast<float>(n) + uOffset;
            const float uv[8] = {ui, vOffset, uj, vOffset, uj, vOffset + 1.0f, ui, vOffset + 1.0f};
            DrawPrimQuadColors(q, colours, uv);
        } else {
            DrawPrimQuadColors(q, colours, nullptr);
        }
    }
    if (!textured || !debugBoundsOn) return;
    d->SetTexture(0, 0);
    for (int k = 0; k < 4; ++k) DrawPrimLine(lowerSquare[k], lowerSquare[(k + 1) % 4], kRed);
    for (int k = 0; k < 4; ++k) DrawPrimLine(lowerSquare[k], upperSquare[k], kYellow);
    for (int k = 0; k < 4; ++k) DrawPrimLine(upperSquare[k], upperSquare[(k + 1) % 4], kGreen);
}
