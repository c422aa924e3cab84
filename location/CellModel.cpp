/*
 * Bends a shared mesh over one cell of a location's grid, lights it, draws it and tests segments
 * against it. Setup takes the mesh from the cache and runs BuildGeometry, which moves the vertices
 * of up to two submeshes into world space, lifts them onto the four ground corners and then
 * computes their colours. Lighting, drawing and hit tests all read those fitted copies, so the fit
 * has to come first. The location must be set before Setup, because cell size, ground coordinates
 * and lighting depend on it.
 */
#include "location/CellModel.h"

#include <algorithm>
#include <cmath>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/ScriptDraw.h"
#include "core/math/Geometry.h"
#include "core/math/Quaternion.h"
#include "graphics/LightManager.h"
#include "graphics/Material.h"
#include "location/Location.h"
#include "scene/MdlMeshCache.h"
#include "scene/SceneObject.h"

namespace {

// Per-cell geometry has two slots, so a mesh of five submeshes gives 2 here; a null mesh gives 0,
// which turns the loops over slots into no-ops.
int SlotCount(const MdlMesh* mesh) { return mesh ? std::min(mesh->SubMeshCount(), 2) : 0; }

} // namespace

// The mesh goes back to the cache that Setup acquired it from, while the location is merely
// forgotten, since the cell doesn't own it.
CellModel::~CellModel()
{
    FreeLighting();
    FreeGeometry();
    FreeGroundUV();
    MdlMeshCache::Release(mesh);
    mesh = nullptr;
    location = nullptr;
}

// The orientation counts quarter turns: 0 faces +z, and 3 turns that direction by -270 degrees
// about the y axis.
Vector3 CellModel::FacingOf(int o)
{
    return RotatePointY(Vector3(0.0f, 0.0f, 1.0f), static_cast<float>(o) * -90.0f, Vector3());
}

void CellModel::Setup(const CellModelEntry* e, int o, const Vector3 c[4], const Vector3 n[4])
{
    entry = e;
    mesh = MdlMeshCache::Acquire(e ? e->modelFile.c_str() : nullptr);
    // The flattening edits normals inside the cached mesh, which other cells may share. A count of
    // 1 means this cell is the sole holder, so the work isn't repeated for each further cell using
    // the mesh.
    if (mesh && e && e->groundMode != 1 && mesh->refCount == 1) FlattenEdgeNormals();
    if (location) {
        const float sx = location->grid.CellSizeX(), sz = location->grid.CellSizeZ();
        // Height has no cell size of its own and takes the mean of the two: a cell of 100 by 200
        // scales the model by 100, 150 and 200.
        scale.Set(sx, (sx + sz) * 0.5f, sz);
    }
    orientation = static_cast<std::int8_t>(o);
    BuildGeometry(c, n);
}

// Builds the mesh-to-world matrix in two steps: m swaps axes and scales, then f turns the result
// towards d and moves it to p.
void CellModel::MakeTransform(Matrix43& out, const Vector3& p, const Vector3& d) const
{
    Matrix43 m;
    // The mesh has z up and the world has y up, so these rows send (x, y, z) to (x, z, -y).
    m.R.m[0][0] = 1.0f, m.R.m[0][1] = 0.0f, m.R.m[0][2] = 0.0f;
    m.R.m[1][0] = 0.0f, m.R.m[1][1] = 0.0f, m.R.m[1][2] = 1.0f;
    m.R.m[2][0] = 0.0f, m.R.m[2][1] = -1.0f, m.R.m[2][2] = 0.0f;
    const Vector3 offset = mesh ? mesh->offset : Vector3();
    const float meshScale = mesh ? mesh->scale : 1.0f;
    m.t = offset;
    for (int i = 0; i < 3; ++i) {
        // Scaling by row works on the axes after the swap, so scale[1] stretches the height. The
        // offset is multiplied by the cell scale alone, not by the mesh's own scale.
        for (int j = 0; j < 3; ++j) m.R.m[i][j] *= meshScale * scale[i];
        m.t[i] *= scale[i];
    }
    Vector3 facing = d;
    // The fallbacks keep the matrix usable: a zero direction becomes +z, and one pointing straight
    // up or down, whose cross product with the y axis vanishes, gets the x axis as its side.
    if (!facing.NormalizeSafe()) facing.Set(0.0f, 0.0f, 1.0f);
    Vector3 side = Vector3::Cross(Vector3(0.0f, 1.0f, 0.0f), facing);
    if (!side.NormalizeSafe()) side.Set(1.0f, 0.0f, 0.0f);
    const Vector3 up = Vector3::Cross(facing, side);
    Matrix43 f;
    f.R.SetColumn(0, side);
    f.R.SetColumn(1, up);
    f.R.SetColumn(2, facing);
    f.t = p;
    Matrix43::Multiply(out, f, m);
}

void CellModel::BuildGeometry(const Vector3 c[4], const Vector3 n[4])
{
    // Must run before the transform is set below, because it overwrites the same member with one
    // centred on the origin.
    BuildGroundUV(1);
    const Vector3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    // Starting from the centre gives a valid box even without a mesh, and keeps the ground centre
    // inside it.
    boxMin = boxMax = centre;
    MakeTransform(transform, Vector3(centre.x, 0.0f, centre.z), FacingOf(orientation));
    FreeGeometry();
    const float spanX = std::fabs(c[1].x - c[0].x);
    const float spanZ = std::fabs(c[2].z - c[1].z);
    // Heights are blended as differences from the lowest corner, which is added back once per
    // vertex.
    const float base = std::min(std::min(c[0].y, c[1].y), std::min(c[2].y, c[3].y));
    for (int i = 0; i < SlotCount(mesh); ++i) {
        const MdlSubMesh& sub = *mesh->subMeshes[static_cast<std::size_t>(i)];
        Geometry& g = geometry[i];
        g.positions.resize(static_cast<std::size_t>(sub.vertexCount));
        g.normals.resize(static_cast<std::size_t>(sub.vertexCount));
        hasGeometry[i] = true;
        for (int v = 0; v < sub.vertexCount; ++v) {
            Vector3 p = transform.Apply(sub.Position(v));
            const float fx = spanX > 0.0f ? std::fabs(p.x - c[0].x) / spanX : 0.0f;
            const float fz = spanZ > 0.0f ? std::fabs(c[2].z - p.z) / spanZ : 0.0f;
            // Bilinear weights, one per corner: fx runs from 0 at corner 0 to 1 at corner 1, fz
            // from 0 at corner 2 to 1 at corner 1. With fx 0.25 and fz 1 they are 0.75, 0.25, 0
            // and 0.
            float w[4] = {fz * (1.0f - fx), fz * fx, (1.0f - fz) * fx, (1.0f - fz) * (1.0f - fx)};
            const float sum = w[0] + w[1] + w[2] + w[3];
            if (sum != 0.0f)
                for (float& x : w) x /= sum;
            Vector3 normal = transform.ApplyRotation(sub.Normal(v));
            normal.NormalizeSafe();
            Vector3 m = n[0] * w[0] + n[1] * w[1] + n[2] * w[2] + n[3] * w[3];
            if (m.NormalizeSafe()) {
                // The rotation that tilts straight up onto the blended ground normal is applied to
                // the model's normal, so shading follows the slope. A blend that cancels to zero
                // leaves the normal untilted.
                const Quaternion q = QuaternionRotationBetween(Vector3(0.0f, 1.0f, 0.0f), m);
                RotateByQuaternion(q, normal);
                normal.NormalizeSafe();
            }
            // The transform was placed at height 0, so p.y holds the model's own height and the
            // ground is added to it. Corner heights 10, 20, 10, 10 with weights 0.75, 0.25, 0, 0
            // add 12.5.
            p.y += base + w[0] * (c[0].y - base) + w[1] * (c[1].y - base) + w[2] * (c[2].y - base) +
                   w[3] * (c[3].y - base);
            g.positions[static_cast<std::size_t>(v)] = p;
            g.normals[static_cast<std::size_t>(v)] = normal;
            boxMin.Set(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y), std::min(boxMin.z, p.z));
            boxMax.Set(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y), std::max(boxMax.z, p.z));
        }
    }
    const Vector3 light = location ? location->environment.lightDirection : Vector3(0.0f, -1.0f, 0.0f);
    // The footprint has to follow the finished box; ComputeLighting uses it to collect shadow
    // casters.
    ShadowFootprint(boxMin, boxMax, footprintMinX, footprintMinZ, footprintMaxX, footprintMaxZ, 0.0f, light);
    // A rebuild replaces any earlier colours with unshadowed ones, so shadows, added point lights
    // or colours read from a stream must be applied again afterwards.
    ComputeLighting(false);
}

// Lays one texture tile over the cell for submesh s, using positions before they are fitted to the
// ground. It leaves the transform at the origin, and a submesh number outside the slots leaves no
// coordinates.
void CellModel::BuildGroundUV(int s)
{
    FreeGroundUV();
    MakeTransform(transform, Vector3(), FacingOf(orientation));
    if (!mesh || !location || s < 0 || s >= SlotCount(mesh)) return;
    const float size = location->grid.CellSizeX();
    const float h = -0.5f * size;
    const MdlSubMesh& sub = *mesh->subMeshes[static_cast<std::size_t>(s)];
    groundUV.resize(static_cast<std::size_t>(sub.vertexCount) * 2);
    for (int v = 0; v < sub.vertexCount; ++v) {
        const Vector3 p = transform.Apply(sub.Position(v));
        // With a size of 100, x values of -50, 0 and 50 give 0, 0.5 and 1.
        groundUV[static_cast<std::size_t>(v) * 2] = (p.x - h) / size;
        groundUV[static_cast<std::size_t>(v) * 2 + 1] = (p.z - h) / size;
    }
    groundUVSubMesh = static_cast<std::uint8_t>(s);
}

void CellModel::FlattenEdgeNormals()
{
    if (!mesh) return;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& sub : mesh->subMeshes) {
        for (int v = 0; v < sub->vertexCount; ++v) {
            const Vector3& p = sub->Position(v);
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // The border band is an eightieth of the extent: a mesh from -40 to 40 has one of width 1. The
    // comparisons below are strict, so an axis with no extent flattens nothing.
    const float ex = (maxX - minX) / 80.0f, ey = (maxY - minY) / 80.0f;
    for (const auto& sub : mesh->subMeshes) {
        for (int v = 0; v < sub->vertexCount; ++v) {
            const Vector3& p = sub->Position(v);
            Vector3& normal = sub->normals[static_cast<std::size_t>(v)];
            const bool nearX = std::fabs(minX - p.x) < ex || std::fabs(maxX - p.x) < ex;
            const bool nearY = std::fabs(minY - p.y) < ey || std::fabs(maxY - p.y) < ey;
            // Removing the part that points across the border stops the shading from leaning
            // outwards where cells meet: (0.6, 0, 0.8) on an x edge becomes (0, 0, 1).
            if (nearX) normal.x = 0.0f;
            if (nearY) normal.y = 0.0f;
            // A normal left with no direction points up the mesh's z axis (up in the world).
            if ((nearX || nearY) && !normal.NormalizeSafe()) normal.Set(0.0f, 0.0f, 1.0f);
        }
    }
}

void CellModel::ComputeLighting(bool withShadows)
{
    // Freed before the checks, so a cell without mesh or location ends up with no colours and not
    // stale ones.
    FreeLighting();
    if (!mesh || !location) return;
    std::vector<SceneObject*> casters;
    if (withShadows)
        location->CollectSceneObjectsInBox(casters, footprintMinX, footprintMinZ, footprintMaxX, footprintMaxZ);
    MdlWorldVertices world[2];
    for (int i = 0; i < 2; ++i) {
        if (!hasGeometry[i]) continue;
        world[i].positions = geometry[i].positions.data();
        world[i].normals = geometry[i].normals.data();
    }
    colours = mesh->ComputeLighting(transform, &colourSizes, nullptr, withShadows ? &casters : nullptr, nullptr,
                                    nullptr, world, SlotCount(mesh), 0.1f);
}

void CellModel::AddPointLight(const LIGHT_POINT& light)
{
    // Adds to existing colours, so ComputeLighting or ReadLighting must have succeeded first.
    if (!mesh || colours.empty()) return;
    MdlWorldVertices world[2];
    for (int i = 0; i < 2; ++i) {
        if (!hasGeometry[i]) continue;
        world[i].positions = geometry[i].positions.data();
        world[i].normals = geometry[i].normals.data();
    }
    mesh->AddPointLight(light, transform, colours, world, SlotCount(mesh));
}

void CellModel::Render(int selector, TextureEntry* textureOverride, LightManager* lights)
{
    RDevice* device = renderDevice;
    if (!device || !primVertexBuffer || !mesh) return;
    Matrix43 identity;
    // Fitted vertices are already in world space; a world matrix left by an earlier draw would
    // move them twice.
    device->SetWorld(identity);
    const bool shade = lights && lights->LocalCount() > 0;
    for (int i = 0; i < mesh->SubMeshCount(); ++i) {
        if (selector >= 0 && i != selector) continue;
        const MdlSubMesh& sub = *mesh->subMeshes[static_cast<std::size_t>(i)];
        if (sub.vertexCount <= 0) continue;
        ApplyMaterialFlags(&sub.material, 0, false, textureOverride);
        std::uint32_t first = 0;
        auto* v = static_cast<PrimVertex*>(
            device->LockVertexBuffer(primVertexBuffer, &first, static_cast<std::uint32_t>(sub.vertexCount)));
        if (!v) continue;
        const bool fitted = i < 2 && hasGeometry[i];
        // Colours are used if they cover all vertices of the submesh, since sets read from a
        // stream may be shorter; otherwise it is drawn white and local lights are skipped.
        const std::vector<std::uint32_t>* lit =
            i < static_cast<int>(colours.size()) &&
                    static_cast<int>(colours[static_cast<std::size_t>(i)].size()) >= sub.vertexCount
                ? &colours[static_cast<std::size_t>(i)]
                : nullptr;
        const bool ground = !groundUV.empty() && groundUVSubMesh == i;
        const std::vector<float>& uv = sub.uvs[0];
        for (int k = 0; k < sub.vertexCount; ++k, ++v) {
            const std::size_t ks = static_cast<std::size_t>(k);
            const Vector3 p = fitted ? geometry[i].positions[ks] : sub.Position(k);
            const Vector3 n = fitted ? geometry[i].normals[ks] : sub.Normal(k);
            std::uint32_t colour = lit ? (*lit)[ks] : 0xFFFFFFFFu;
            if (lit && shade) colour = lights->ShadeColour(p, colour);
            v->x = p.x;
            v->y = p.y;
            v->z = p.z;
            v->nx = n.x;
            v->ny = n.y;
            v->nz = n.z;
            v->colour = colour;
            // Without coordinates of either kind the texture's corner is sampled.
            float tu = 0.0f, tv = 0.0f;
            if (ground) {
                tu = groundUV[ks * 2];
                tv = groundUV[ks * 2 + 1];
            } else if (!uv.empty()) {
                tu = uv[ks * 2];
                tv = uv[ks * 2 + 1];
            }
            v->u = tu;
            v->v = 1.0f - tv;
        }
        device->UnlockVertexBuffer(primVertexBuffer);
        // Drops an incomplete last triangle: 10 indices draw 9.
        const int indexCount = sub.indexCount - sub.indexCount % 3;
        device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, primVertexBuffer, first,
                                       static_cast<std::uint32_t>(sub.vertexCount), sub.indices.data(),
                                       static_cast<std::uint32_t>(indexCount));
        if (location && (location->editorState.editorDisplayBits & 1) && (location->debugBits & 1) && fitted) {
            device->SetTexture(0, 0);
            const std::uint32_t pink = PackColor(1.0f, 0.5f, 0.5f, 1.0f);
            for (int k = 0; k < sub.vertexCount; ++k) {
                const std::size_t ks = static_cast<std::size_t>(k);
                DrawPrimLine(geometry[i].positions[ks], geometry[i].positions[ks] + geometry[i].normals[ks] * 15.0f,
                             pink);
            }
        }
    }
}

// With hitOut, distance is both input and output: the caller presets it to the farthest distance
// accepted, and nearer hits lower it. Without hitOut the first hit ends the search and distance
// isn't touched.
bool CellModel::HitSegment(const Vector3& from, const Vector3& to, Vector3* hitOut, float* distance) const
{
    if (!mesh) return false;
    bool found = false;
    for (int i = 0; i < SlotCount(mesh); ++i) {
        const MdlSubMesh& sub = *mesh->subMeshes[static_cast<std::size_t>(i)];
        const std::vector<Vector3>& pos = hasGeometry[i] ? geometry[i].positions : sub.positions;
        for (int t = 0; t + 2 < sub.indexCount; t += 3) {
            const std::size_t a = sub.indices[static_cast<std::size_t>(t)];
            const std::size_t b = sub.indices[static_cast<std::size_t>(t) + 1];
            const std::size_t c = sub.indices[static_cast<std::size_t>(t) + 2];
            // Indices beyond the position array skip their triangle, which prevents reads past its
            // end.
            if (a >= pos.size() || b >= pos.size() || c >= pos.size()) continue;
            Vector3 hit;
            if (!SegmentHitsTriangle(&hit, pos[a], pos[b], pos[c], from, to)) continue;
            if (!hitOut) return true;
            const float d = Vector3::Distance(from, hit);
            if (d < *distance) {
                *distance = d;
                *hitOut = hit;
                found = true;
            }
        }
    }
    return found;
}

void CellModel::FreeLighting()
{
    colours.clear();
    colourSizes.clear();
}

void CellModel::FreeGeometry()
{
    for (int i = 0; i < 2; ++i) {
        geometry[i] = Geometry();
        hasGeometry[i] = false;
    }
}

void CellModel::FreeGroundUV()
{
    groundUV.clear();
    // 255 marks that no submesh has ground coordinates; slots are just 0 and 1.
    groundUVSubMesh = 255;
}

bool CellModel::ReadLighting(Stream* stream)
{
    if (!mesh || !stream) return false;
    MdlBlockSizes sizes;
    // Read into locals first, so a failed read keeps the colours the cell already has.
    MdlLitColours read = mesh->ReadLighting(stream, &sizes);
    if (read.empty()) return false;
    colours = std::move(read);
    colourSizes = std::move(sizes);
    return true;
}

void CellModel::WriteLighting(Stream* stream) const
{
    // Called on the class, so it also works without a mesh; a null pointer stands for no colours.
    MdlMesh::WriteLighting(stream, colours.empty() ? nullptr : &colours, colourSizes);
}
