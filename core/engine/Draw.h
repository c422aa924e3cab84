// Immediate drawing: a handful of vertices put into the shared dynamic vertex buffers of the
// display front end and drawn at once, with the device's current transforms and states.
//
// Every function locks the buffer for exactly its vertex count, writes the vertices, unlocks and
// draws; when there is no device or the lock fails nothing is drawn. Colours are 0xAARRGGBB.
//
// BeginHUD and EndHUD switch between the 3D camera of the Background and a flat 2D projection in
// pixels (x to the right from the left edge, y upwards from the bottom edge).
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

// The two shared vertex layouts.
struct PrimVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(PrimVertex) == 36, "primitive vertex is 36 bytes");

struct ScreenVertex {
    float x, y, z, rhw;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 24, "screen vertex is 24 bytes");

// The twelve edges of a box whose corners 0-3 are the lower face and 4-7 the upper face.
extern const std::uint16_t boxEdgeIndices[24];
// Two quads as four triangles.
extern const std::uint16_t crossQuadIndices[12];

// A line from a to b.
void DrawPrimLine(const Vector3& a, const Vector3& b, std::uint32_t colour);
// Three lines through p of half-length s along x, y and z.
void DrawPrimMarker(const Vector3& p, std::uint32_t colour, float s);
// A triangle; uv (six values u, v per corner) or null for (0, 0), (0, 1), (1, 1).
void DrawPrimTriangle(const Vector3& a, const Vector3& b, const Vector3& c, std::uint32_t colour,
                      const float* uv = nullptr);
// As DrawPrimTriangle with one colour per corner.
void DrawPrimTriangleColors(const Vector3& a, const Vector3& b, const Vector3& c, const std::uint32_t colours[3],
                            const float* uv = nullptr);
// A rectangle in the x-y plane at p.z: corners (p.x, p.y + h), (p.x, p.y), (p.x + w, p.y),
// (p.x + w, p.y + h) with texture (0, 0), (0, 1), (1, 1), (1, 0) or the eight values of uv.
void DrawPrimRect(const Vector3& p, float w, float h, std::uint32_t colour, const float* uv = nullptr);
// The wire box between the corners a and b.
void DrawPrimBox(const Vector3& a, const Vector3& b, std::uint32_t colour);
// A textured beam of two crossed quads of half-width w from a to b; up fixes its roll. The
// world transform is the background camera's world matrix afterwards.
void DrawPrimCross(const Vector3& a, const Vector3& b, const Vector3& up, std::uint32_t colour, float w);
// A textured rectangle in screen pixels (y downwards), clipped to the screen with its texture
// coordinates adjusted; nothing when it lies wholly off the screen.
void DrawScreenQuad(float x0, float y0, float x1, float y1, float z);

// Second-layer helpers.
// The outline of an integer rectangle at z = 0.
void DrawPrimRectOutline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         std::uint32_t colour);
// A filled integer rectangle: corners (left, top), (left, bottom - 1), (right + 1, bottom - 1),
// (right + 1, top) at z.
void DrawPrimRectFilled(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                        std::uint32_t colour, const float* uv, float z);
// A camera-facing rectangle whose bottom edge is centred on position (angle in radians about the
// view axis). The world transform is the background camera's world matrix afterwards.
void DrawPrimBillboard(const Vector3& position, float w, float h, float angle, std::uint32_t colour,
                       const float* uv = nullptr);
// A w x h rectangle from corner p, turned by angle degrees in the x-y plane about its centre
// p + ((w - 1) / 2, (h - 1) / 2), at p.z; texture (0, 0), (0, 1), (1, 1), (1, 0) or uv.
void DrawPrimRectCentered(const Vector3& p, float w, float h, float angle, std::uint32_t colour,
                          const float* uv = nullptr);

// Quads of four corners q[0..3] with one colour per corner and four (u, v) pairs (uv may be null:
// (0, 0), (1, 0), (1, 1), (0, 1)).
// As two triangles (q0, q3, q1) and (q1, q3, q2).
void DrawPrimQuadColors(const Vector3 q[4], const std::uint32_t colours[4], const float* uv = nullptr);
// Indexed: triangles (0, 1, 2), (0, 2, 3); the 2 form is the other face: (2, 1, 0), (3, 2, 0).
void DrawPrimQuad(const Vector3 q[4], const std::uint32_t colours[4], const float* uv = nullptr);
void DrawPrimQuad2(const Vector3 q[4], const std::uint32_t colours[4], const float* uv = nullptr);
// The same in one colour with texture (0, 0), (1, 0), (1, 1), (0, 1).
void DrawPrimQuadFlat(const Vector3 q[4], std::uint32_t colour);
void DrawPrimQuadFlat2(const Vector3 q[4], std::uint32_t colour);

// A solid box from its two corners (corner order of GetBoxCorners), each corner transformed by
// matrix when given; texture (0, 0) everywhere.
void DrawPrimSolidBox(const Vector3& boxMin, const Vector3& boxMax, std::uint32_t colour,
                      const Matrix43* matrix = nullptr);
void DrawPrimSolidBox8(const Vector3 corners[8], std::uint32_t colour, const Matrix43* matrix = nullptr);

// A vertical w x h quad standing on base and turned toward the active location's game camera (the
// quad StandingQuadCorners builds for picking); nothing when no location is active. Colours: one per corner (null:
// opaque white).
void DrawPrimStandingQuad(const Vector3& base, float w, float h, std::uint32_t colour, const float* uv = nullptr);
void DrawPrimStandingQuadColors(const Vector3& base, float w, float h, const std::uint32_t* colours,
                                const float* uv = nullptr);

// 2D drawing of a w x h pixel area; 0 for either means the device's width or height.
void BeginHUD(std::int32_t w = 0, std::int32_t h = 0);
// Back to the 3D camera of the Background.
void EndHUD();
