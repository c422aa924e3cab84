// Immediate drawing through the shared dynamic vertex buffers, and the HUD projection.
#include "core/engine/Draw.h"

#include <cmath>
#include <cstring>

#include "core/engine/Display.h"
#include "core/engine/DrawInternal.h"

// Turns lines, boxes, beams and rectangles into small vertex arrays and sends them to the render
// device through two shared dynamic buffers. The world-space shapes build PrimVertex arrays with
// MakeVertex and end in DrawPrimVertices, while DrawScreenQuad fills screenVertexBuffer itself
// with finished screen coordinates. Nothing is batched: a draw happens at once under the
// transforms and states the device holds, so callers set those first. DrawPrimCross and
// DrawPrimBillboard replace the world transform for their own draw and then set the background
// camera's matrix, which BeginHUD turns into the identity; EndHUD goes back to the 3D camera.
const std::uint16_t boxEdgeIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
// Each quad is split along the diagonal from its first to its third corner, so the corners must be
// listed in order around the quad: vertices 0-3 for one, 4-7 for the other.
const std::uint16_t crossQuadIndices[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

namespace drawdetail {

// The normal is (0, 0, nz): the line shapes here pass 0, the filled ones 1.
PrimVertex MakeVertex(const Vector3& p, std::uint32_t colour, float u, float v, float nz)
{
    PrimVertex out;
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    out.nx = 0.0f;
    out.ny = 0.0f;
    out.nz = nz;
    out.colour = colour;
    out.u = u;
    out.v = v;
    return out;
}

bool DrawPrimVertices(std::uint32_t type, const PrimVertex* vertices, std::uint32_t count, const std::uint16_t* indices,
                      std::uint32_t indexCount)
{
    RDevice* d = renderDevice;
    // A count of 0 is turned away before the lock, so false covers an empty request as well as a
    // missing device or buffer.
    if (!d || !primVertexBuffer || count == 0) return false;
    std::uint32_t first = 0;
    // The lock reports in first where this block begins in the shared buffer. The draw call gets
    // that value, so the indices stay relative to the block and start at 0 wherever it lands.
    void* dst = d->LockVertexBuffer(primVertexBuffer, &first, count);
    if (!dst) return false;
    std::memcpy(dst, vertices, sizeof(PrimVertex) * count);
    d->UnlockVertexBuffer(primVertexBuffer);
    if (indices)
        d->DrawIndexedPrimitiveVB(type, primVertexBuffer, first, count, indices, indexCount);
    else
        d->DrawPrimitiveVB(type, primVertexBuffer, first, count);
    return true;
}

Matrix43 BillboardMatrix(const Vector3& position, float angle)
{
    Matrix43 m;
    // The view rotation takes world axes to camera axes; being a pure rotation, its transpose is
    // its inverse, which leaves the camera's axes in the columns. Without a device the matrix
    // keeps its initial rotation.
    if (renderDevice) m.R = Matrix33::Transpose(renderDevice->view.R);
    if (angle != 0.0f) {
        // Each camera axis (a column: right, up, forward in world coordinates) is turned as a row
        // vector by the rotation with rows (cos, -sin, 0), (sin, cos, 0), (0, 0, 1).
        const float c = std::cos(angle), s = std::sin(angle);
        for (int col = 0; col < 3; ++col) {
            // Both old values are read before either is written, because each result needs both.
            // With a quarter turn (c = 0, s = 1) the pair (1, 0) becomes (0, -1); the third
            // component is unchanged.
            const float x = m.R.m[0][col], y = m.R.m[1][col];
            m.R.m[0][col] = x * c + y * s;
            m.R.m[1][col] = -x * s + y * c;
        }
    }
    m.t = position;
    return m;
}

} // namespace drawdetail

using drawdetail::DrawPrimVertices;
using drawdetail::MakeVertex;

void DrawPrimLine(const Vector3& a, const Vector3& b, std::uint32_t colour)
{
    const PrimVertex v[2] = {MakeVertex(a, colour, 0, 0, 0), MakeVertex(b, colour, 0, 0, 0)};
    DrawPrimVertices(D3DPT_LINELIST, v, 2);
}

void DrawPrimMarker(const Vector3& p, std::uint32_t colour, float s)
{
    const PrimVertex v[6] = {
        MakeVertex(Vector3(p.x - s, p.y, p.z), colour, 0, 0, 0),
        MakeVertex(Vector3(p.x + s, p.y, p.z), colour, 0, 0, 0),
        MakeVertex(Vector3(p.x, p.y - s, p.z), colour, 0, 0, 0),
        MakeVertex(Vector3(p.x, p.y + s, p.z), colour, 0, 0, 0),
        MakeVertex(Vector3(p.x, p.y, p.z - s), colour, 0, 0, 0),
        MakeVertex(Vector3(p.x, p.y, p.z + s), colour, 0, 0, 0),
    };
    DrawPrimVertices(D3DPT_LINELIST, v, 6);
}

void DrawPrimTriangleColors(const Vector3& a, const Vector3& b, const Vector3& c, const std::uint32_t colours[3],
                            const float* uv)
{
    static const float kDefault[6] = {0, 0, 0, 1, 1, 1};
    const float* t = uv ? uv : kDefault;
    // A fan of three vertices is a single triangle, and the uv pairs follow the corner order a, b,
    // c.
    const PrimVertex v[3] = {MakeVertex(a, colours[0], t[0], t[1], 1.0f), MakeVertex(b, colours[1], t[2], t[3], 1.0f),
                             MakeVertex(c, colours[2], t[4], t[5], 1.0f)};
    DrawPrimVertices(D3DPT_TRIANGLEFAN, v, 3);
}

void DrawPrimTriangle(const Vector3& a, const Vector3& b, const Vector3& c, std::uint32_t colour, const float* uv)
{
    const std::uint32_t colours[3] = {colour, colour, colour};
    DrawPrimTriangleColors(a, b, c, colours, uv);
}

void DrawPrimRect(const Vector3& p, float w, float h, std::uint32_t colour, const float* uv)
{
    static const float kDefault[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float* t = uv ? uv : kDefault;
    // The fan runs top left, bottom left, bottom right, top right with y upwards, so the default v
    // of 0 falls on the upper edge p.y + h.
    const PrimVertex v[4] = {
        MakeVertex(Vector3(p.x, p.y + h, p.z), colour, t[0], t[1], 1.0f),
        MakeVertex(Vector3(p.x, p.y, p.z), colour, t[2], t[3], 1.0f),
        MakeVertex(Vector3(p.x + w, p.y, p.z), colour, t[4], t[5], 1.0f),
        MakeVertex(Vector3(p.x + w, p.y + h, p.z), colour, t[6], t[7], 1.0f),
    };
    DrawPrimVertices(D3DPT_TRIANGLEFAN, v, 4);
}

void DrawPrimBox(const Vector3& a, const Vector3& b, std::uint32_t colour)
{
    // The order must match boxEdgeIndices: 0-3 go round the face at a.y, and 4-7 repeat that round
    // at b.y, so corner i + 4 lies opposite corner i. The corners may come in either order, since
    // swapping them gives the same twelve edges.
    const PrimVertex v[8] = {
        MakeVertex(Vector3(a.x, a.y, a.z), colour, 0, 0, 0), MakeVertex(Vector3(a.x, a.y, b.z), colour, 0, 0, 0),
        MakeVertex(Vector3(b.x, a.y, b.z), colour, 0, 0, 0), MakeVertex(Vector3(b.x, a.y, a.z), colour, 0, 0, 0),
        MakeVertex(Vector3(a.x, b.y, a.z), colour, 0, 0, 0), MakeVertex(Vector3(a.x, b.y, b.z), colour, 0, 0, 0),
        MakeVertex(Vector3(b.x, b.y, b.z), colour, 0, 0, 0), MakeVertex(Vector3(b.x, b.y, a.z), colour, 0, 0, 0),
    };
    DrawPrimVertices(D3DPT_LINELIST, v, 8, boxEdgeIndices, 24);
}

void DrawPrimCross(const Vector3& a, const Vector3& b, const Vector3& up, std::uint32_t colour, float w)
{
    RDevice* dev = renderDevice;
    if (!dev) return;
    const Vector3 delta = b - a;
    const float L = delta.Length();
    // The beam is built in its own frame, running along z from 0 to L, with one quad in the x-z
    // plane and one in the y-z plane. The first texture coordinate falls from 0.99 at a to 0.01 at
    // b, the second runs across the width.
    const PrimVertex v[8] = {
        MakeVertex(Vector3(-w, 0, 0), colour, 0.99f, 0.01f, 1.0f),
        MakeVertex(Vector3(-w, 0, L), colour, 0.01f, 0.01f, 1.0f),
        MakeVertex(Vector3(w, 0, L), colour, 0.01f, 0.99f, 1.0f),
        MakeVertex(Vector3(w, 0, 0), colour, 0.99f, 0.99f, 1.0f),
        MakeVertex(Vector3(0, -w, 0), colour, 0.99f, 0.01f, 1.0f),
        MakeVertex(Vector3(0, -w, L), colour, 0.01f, 0.01f, 1.0f),
        MakeVertex(Vector3(0, w, L), colour, 0.01f, 0.99f, 1.0f),
        MakeVertex(Vector3(0, w, 0), colour, 0.99f, 0.99f, 1.0f),
    };
    Vector3 d = delta;
    d.NormalizeSafe();
    // The side axis is perpendicular to both up and the beam, so up must not be parallel to the
    // beam: the cross product would be zero and fix no roll. For d = (0, 0, 1) and up = (0, 1, 0),
    // s is (1, 0, 0) and u is (0, 1, 0).
    Vector3 s = Vector3::Cross(up, d);
    s.NormalizeSafe();
    const Vector3 u = Vector3::Cross(d, s);
    Matrix43 m;
    m.R.SetColumn(0, s);
    m.R.SetColumn(1, u);
    m.R.SetColumn(2, d);
    m.t = a;
    Matrix43 world;
    const Matrix43& camera = BackgroundCameraWorld();
    Matrix43::Multiply(world, camera, m);
    dev->SetWorld(world);
    DrawPrimVertices(D3DPT_TRIANGLELIST, v, 8, crossQuadIndices, 12);
    dev->SetWorld(BackgroundCameraWorld());
}

void DrawScreenQuad(float x0, float y0, float x1, float y1, float z)
{
    RDevice* d = renderDevice;
    if (!d || !screenVertexBuffer) return;
    const float width = static_cast<float>(d->width);
    const float height = static_cast<float>(d->height);
    // Written as a negated test so that a NaN coordinate, which fails every comparison, also
    // returns here. A rectangle that only touches the screen edge is skipped too.
    if (!(x1 > 0.0f && y1 > 0.0f && x0 < width && y0 < height)) return;
    // A zero width or height would make the scale factors below divide by zero.
    if (x1 == x0 || y1 == y0) return;
    const float ku = 1.0f / (x1 - x0);
    const float kv = 1.0f / (y1 - y0);
    // Clipped edges are measured from the rectangle's own (unclipped) near edge, so a rectangle
    // that runs past both sides keeps its texture mapping.
    const float ox = x0, oy = y0;
    float uL = 0.0f, uR = 1.0f, vT = 0.0f, vB = 1.0f;
    if (x0 < 0.0f) {
        // The new left edge samples half a pixel inside the screen. A rectangle from -100 to 100
        // has ku = 1/200, which gives uL = 100.5 / 200 = 0.5025.
        uL = (0.5f - ox) * ku;
        x0 = 0.0f;
    }
    if (x1 > width) {
        x1 = width;
        uR = (x1 - ox + 0.5f) * ku;
    }
    if (y0 < 0.0f) {
        vT = (0.5f - oy) * kv;
        y0 = 0.0f;
    }
    if (y1 > height) {
        y1 = height;
        vB = (y1 - oy + 0.5f) * kv;
    }
    // The positions are already in pixels with a reciprocal w of 1, so the device's world, view
    // and projection transforms do not act on them.
    const ScreenVertex v[4] = {
        {x0, y0, z, 1.0f, uL, vT},
        {x0, y1, z, 1.0f, uL, vB},
        {x1, y1, z, 1.0f, uR, vB},
        {x1, y0, z, 1.0f, uR, vT},
    };
    std::uint32_t first = 0;
    void* dst = d->LockVertexBuffer(screenVertexBuffer, &first, 4);
    if (!dst) return;
    std::memcpy(dst, v, sizeof v);
    d->UnlockVertexBuffer(screenVertexBuffer);
    d->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, screenVertexBuffer, first, 4);
}

void DrawPrimRectOutline(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                         std::uint32_t colour)
{
    const Vector3 a(static_cast<float>(left), static_cast<float>(top), 0.0f);
    const Vector3 b(static_cast<float>(right), static_cast<float>(top), 0.0f);
    const Vector3 c(static_cast<float>(right), static_cast<float>(bottom), 0.0f);
    const Vector3 e(static_cast<float>(left), static_cast<float>(bottom), 0.0f);
    DrawPrimLine(a, b, colour);
    DrawPrimLine(b, c, colour);
    DrawPrimLine(c, e, colour);
    DrawPrimLine(e, a, colour);
}

void DrawPrimRectFilled(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                        std::uint32_t colour, const float* uv, float z)
{
    static const float kDefault[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    const float* t = uv ? uv : kDefault;
    const float l = static_cast<float>(left), tp = static_cast<float>(top);
    // Widening by one pixel at the right and bottom covers both end pixels when y runs upwards:
    // left 0, top 9, right 9, bottom 0 spans x 0 to 10 and y 9 to -1, ten by ten.
    const float r = static_cast<float>(right) + 1.0f, bt = static_cast<float>(bottom) - 1.0f;
    const PrimVertex v[4] = {
        MakeVertex(Vector3(l, tp, z), colour, t[0], t[1], 1.0f),
        MakeVertex(Vector3(l, bt, z), colour, t[2], t[3], 1.0f),
        MakeVertex(Vector3(r, bt, z), colour, t[4], t[5], 1.0f),
        MakeVertex(Vector3(r, tp, z), colour, t[6], t[7], 1.0f),
    };
    DrawPrimVertices(D3DPT_TRIANGLEFAN, v, 4);
}

void DrawPrimBillboard(const Vector3& position, float w, float h, float angle, std::uint32_t colour, const float* uv)
{
    RDevice* d = renderDevice;
    if (!d) return;
    const Matrix43 local = drawdetail::BillboardMatrix(position, angle);
    Matrix43 world;
    Matrix43::Multiply(world, BackgroundCameraWorld(), local);
    d->SetWorld(world);
    // Drawn in the billboard's own frame, the rectangle spans -w/2 to w/2 across and 0 to h
    // upwards, which puts its bottom centre on position.
    DrawPrimRect(Vector3(-w / 2.0f, 0.0f, 0.0f), w, h, colour, uv);
    d->SetWorld(BackgroundCameraWorld());
}

void BeginHUD(std::int32_t w, std::int32_t h)
{
    RDevice* d = renderDevice;
    if (!d) return;
    if (w == 0) w = static_cast<std::int32_t>(d->width);
    if (h == 0) h = static_cast<std::int32_t>(d->height);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // This overwrites the matrix that DrawPrimCross and DrawPrimBillboard set when they finish, so
    // using them between BeginHUD and EndHUD leaves the 2D world transform intact.
    BackgroundCameraWorld().SetIdentity();
    const float eye[3] = {0.0f, 0.0f, 1.0f};
    d->SetProjection(1, -fw / 2.0f, -fh / 2.0f, fw / 2.0f, fh / 2.0f, 0.01f, -1.01f, eye);
    // The projection is centred on the view axis, so the camera stands at the middle of the area
    // to bring the origin to the lower left corner. For 800 x 600 it stands at (400, 300), and x =
    // 0 lies 400 units to its left, on the edge.
    const float position[3] = {fw / 2.0f, fh / 2.0f, 0.0f};
    const float direction[3] = {0.0f, 0.0f, 1.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    d->SetCamera(position, direction, up);
    Matrix43 identity;
    d->SetWorld(identity);
    // With depth writes off and the test always passing, later 2D draws cover earlier ones
    // whatever their z.
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    d->SetTexture(0, 0);
    SetFullViewport();
}

void EndHUD()
{
    RDevice* d = renderDevice;
    if (!d) return;
    // Fixed values are set, not the ones in force before BeginHUD, so pairs must not be nested: an
    // inner EndHUD would end the outer 2D phase as well.
    d->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    d->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    RestoreBackgroundCamera();
}
