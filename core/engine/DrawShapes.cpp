// The second layer of immediate drawing: centred rectangles, quads, solid boxes and standing quads.
#include <cmath>

#include "core/engine/Draw.h"
#include "core/engine/DrawInternal.h"
#include "core/math/Geometry.h"
#include "rendev/D3DDefs.h"

using drawdetail::DrawPrimVertices;
using drawdetail::MakeVertex;

namespace {

// Texture corners (0, 0), (1, 0), (1, 1), (0, 1): flat and standing quads.
constexpr float kQuadUV[8] = {0, 0, 1, 0, 1, 1, 0, 1};
constexpr std::uint16_t kQuadFront[6] = {0, 1, 2, 0, 2, 3};
// The triangles of kQuadFront with their corners reversed, so the winding, and with it the side
// that face culling keeps, is the opposite one.
constexpr std::uint16_t kQuadBack[6] = {2, 1, 0, 3, 2, 0};

// Common path of the four indexed quad functions: they differ only in the index table and in
// whether the colours are given per corner or repeated.
void DrawQuadIndexed(const Vector3 q[4], const std::uint32_t colours[4], const float* uv, const std::uint16_t* indices)
{
    const float* t = uv ? uv : kQuadUV;
    PrimVertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = MakeVertex(q[i], colours[i], t[2 * i], t[2 * i + 1], 1.0f);
    DrawPrimVertices(D3DPT_TRIANGLELIST, v, 4, indices, 6);
}

} // namespace

void DrawPrimRectCentered(const Vector3& p, float w, float h, float angle, std::uint32_t colour, const float* uv)
{
    static const float kDefault[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float* t = uv ? uv : kDefault;
    // The corners lie on the first and last pixel, so the sides measure w - 1 and h - 1. With p =
    // (10, 20), w = 5 and h = 3 the centre is (12, 21) and the corners span x 10 to 14 and y 20 to
    // 22.
    const float hw = (w - 1.0f) / 2.0f, hh = (h - 1.0f) / 2.0f;
    const float cx = p.x + hw, cy = p.y + hh;
    const float corners[4][2] = {{cx - hw, cy + hh}, {cx - hw, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy + hh}};
    PrimVertex v[4];
    for (int i = 0; i < 4; ++i) {
        float x = corners[i][0], y = corners[i][1];
        // The helper turns a pair of coordinates about a centre; here it is given x and y, and z
        // stays at p.z.
        RotateXZ(x, y, angle, cx, cy, &x, &y);
        v[i] = MakeVertex(Vector3(x, y, p.z), colour, t[2 * i], t[2 * i + 1], 1.0f);
    }
    DrawPrimVertices(D3DPT_TRIANGLEFAN, v, 4);
}

void DrawPrimQuadColors(const Vector3 q[4], const std::uint32_t colours[4], const float* uv)
{
    const float* t = uv ? uv : kQuadUV;
    const std::uint32_t c1[3] = {colours[0], colours[3], colours[1]};
    // The uv pairs must be reordered exactly like the corners: q3 comes second, so its pair t[6],
    // t[7] does too. The split runs along q1-q3, whereas DrawPrimQuad splits along q0-q2, so
    // differing corner colours blend differently. The winding is that of DrawPrimQuad2.
    const float uv1[6] = {t[0], t[1], t[6], t[7], t[2], t[3]};
    DrawPrimTriangleColors(q[0], q[3], q[1], c1, uv1);
    const std::uint32_t c2[3] = {colours[1], colours[3], colours[2]};
    const float uv2[6] = {t[2], t[3], t[6], t[7], t[4], t[5]};
    DrawPrimTriangleColors(q[1], q[3], q[2], c2, uv2);
}

void DrawPrimQuad(const Vector3 q[4], const std::uint32_t colours[4], const float* uv)
{
    DrawQuadIndexed(q, colours, uv, kQuadFront);
}

void DrawPrimQuad2(const Vector3 q[4], const std::uint32_t colours[4], const float* uv)
{
    DrawQuadIndexed(q, colours, uv, kQuadBack);
}

void DrawPrimQuadFlat(const Vector3 q[4], std::uint32_t colour)
{
    const std::uint32_t c[4] = {colour, colour, colour, colour};
    DrawQuadIndexed(q, c, nullptr, kQuadFront);
}

void DrawPrimQuadFlat2(const Vector3 q[4], std::uint32_t colour)
{
    const std::uint32_t c[4] = {colour, colour, colour, colour};
    DrawQuadIndexed(q, c, nullptr, kQuadBack);
}

void DrawPrimSolidBox(const Vector3& boxMin, const Vector3& boxMax, std::uint32_t colour, const Matrix43* matrix)
{
    Vector3 corners[8];
    // The corners are made with an identity matrix because DrawPrimSolidBox8 applies the caller's
    // matrix; passing it here as well would transform them twice.
    GetBoxCorners(boxMin, boxMax, Matrix43(), corners, false);
    DrawPrimSolidBox8(corners, colour, matrix);
}

void DrawPrimSolidBox8(const Vector3 corners[8], std::uint32_t colour, const Matrix43* matrix)
{
    // The faces at z1, x1, z0, x0, the top and the bottom, two triangles each.
    static const std::uint16_t kIndices[36] = {5, 2, 6, 5, 1, 2, 6, 3, 7, 6, 2, 3, 7, 0, 4, 7, 3, 0,
                                               4, 1, 5, 4, 0, 1, 4, 6, 7, 4, 5, 6, 0, 2, 1, 0, 3, 2};
    PrimVertex v[8];
    // The six faces share eight vertices, so a corner has one normal, (0, 0, 1), for all the faces
    // that meet there. The transformed points go into v, and the caller's corners stay unchanged.
    for (int i = 0; i < 8; ++i) v[i] = MakeVertex(matrix ? matrix->Apply(corners[i]) : corners[i], colour, 0, 0, 1.0f);
    DrawPrimVertices(D3DPT_TRIANGLELIST, v, 8, kIndices, 36);
}

void DrawPrimStandingQuadColors(const Vector3& base, float w, float h, const std::uint32_t* colours, const float* uv)
{
    Vector3 camera;
    // The quad's direction depends on the camera position, so without one there is nothing to
    // build and the function returns before drawing.
    if (!ports::Geometry().GetActiveCameraPosition(camera)) return;
    Vector3 q[4];
    StandingQuadCorners(base, w, h, camera, q);
    static const std::uint32_t kWhite[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    DrawPrimQuad(q, colours ? colours : kWhite, uv);
}

void DrawPrimStandingQuad(const Vector3& base, float w, float h, std::uint32_t colour, const float* uv)
{
    const std::uint32_t c[4] = {colour, colour, colour, colour};
    DrawPrimStandingQuadColors(base, w, h, c, uv);
}
