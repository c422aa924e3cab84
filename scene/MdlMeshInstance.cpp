/*
 * Places one reference-counted mesh in the world and keeps what depends on that placement: the
 * matrix, the world box and the baked colours. Changes to the placement only clear transformValid;
 * the next GetTransform rebuilds the matrix, bakes the light unless updates are suspended, and
 * refreshes the box. Render and IntersectRay both go through GetTransform, so they work with the
 * current placement. Animated vertices and the flattened shadow are private copies, which are
 * dropped together with the mesh reference.
 */
#include "scene/MdlMeshInstance.h"

#include "scene/MdlMeshCache.h"

MdlMeshInstance::MdlMeshInstance() { worldBox.Clear(); }

MdlMeshInstance::~MdlMeshInstance() { MdlMeshInstance::Free(); }

// The default placement is unscaled at the origin, facing +z with +y up, so the matrix then does
// no more than turn the mesh's z axis upright.
void MdlMeshInstance::ResetPlacement()
{
    transformValid = false;
    scale.Set(1.0f, 1.0f, 1.0f);
    position = Vector3();
    direction.Set(0.0f, 0.0f, 1.0f);
    up.Set(0.0f, 1.0f, 0.0f);
}

void MdlMeshInstance::ShareMesh(MdlMesh* shared)
{
    Free();
    if (shared) {
        // Takes a reference directly, without a cache lookup; Free gives it back through the
        // cache's Release.
        ++shared->refCount;
        meshMin = shared->boxMin;
        meshMax = shared->boxMax;
    }
    mesh = shared;
    ResetPlacement();
}

// A file that fails to load still yields a mesh object, so mesh stays null only for a null name.
void MdlMeshInstance::SetMesh(const char* fileName)
{
    Free();
    mesh = MdlMeshCache::Acquire(fileName);
    if (mesh) {
        meshMin = mesh->boxMin;
        meshMax = mesh->boxMax;
    }
    ResetPlacement();
}

// The placement is copied after ShareMesh because that call resets it. Baked colours, vertex
// copies and the ground shadow are not taken over; the colours are baked anew with the next
// matrix.
void MdlMeshInstance::CopyFrom(const MdlMeshInstance& other)
{
    ShareMesh(other.mesh);
    scale = other.scale;
    position = other.position;
    direction = other.direction;
    up = other.up;
    transformValid = false;
    if (mesh) {
        meshMin = mesh->boxMin;
        meshMax = mesh->boxMax;
    }
}

// Can be called repeatedly, since Release ignores null and the pointer is cleared. The colours and
// copies must go with the mesh because they are laid out by its sub-meshes.
void MdlMeshInstance::Free()
{
    FreeLighting();
    MdlMeshCache::Release(mesh);
    mesh = nullptr;
    vertexCopies.reset();
    groundShadowCopy.reset();
}

void MdlMeshInstance::FreeLighting()
{
    litColours.clear();
    blockSizes.clear();
}

void MdlMeshInstance::ComputeLighting(const Matrix43& m)
{
    if (mesh) litColours = mesh->ComputeLighting(m, &blockSizes, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0.1f);
}

const Matrix43& MdlMeshInstance::GetTransform()
{
    if (transformValid) return transform;
    const float meshScale = mesh ? mesh->scale : 1.0f;
    // The mesh's z axis is the engine's up axis: P turns it by -90 degrees about x and scales.
    Matrix43 p;
    // Mesh point (1, 2, 3) at scale 1 becomes (1, 3, -2), so scale.y stretches the mesh's height,
    // which is its z.
    p.R.m[0][0] = meshScale * scale.x;
    p.R.m[0][1] = 0.0f;
    p.R.m[0][2] = 0.0f;
    p.R.m[1][0] = 0.0f;
    p.R.m[1][1] = 0.0f;
    p.R.m[1][2] = meshScale * scale.y;
    p.R.m[2][0] = 0.0f;
    p.R.m[2][1] = -meshScale * scale.z;
    p.R.m[2][2] = 0.0f;
    Vector3 d = direction;
    if (!d.NormalizeSafe()) d.Set(0.0f, 0.0f, 1.0f);
    Vector3 r = Vector3::Cross(up, d);
    // A direction along the up vector leaves no side axis: take the x axis for it.
    if (!r.NormalizeSafe()) r.Set(1.0f, 0.0f, 0.0f);
    // Up is derived again so that the three axes are perpendicular. With up (0, 1, 0) and
    // direction (0, 0.6, 0.8), r is (1, 0, 0) and u is (0, 0.8, -0.6).
    const Vector3 u = Vector3::Cross(d, r);
    Matrix43 b;
    b.R.SetColumn(0, r);
    b.R.SetColumn(1, u);
    b.R.SetColumn(2, d);
    b.t = position;
    Matrix43::Multiply(transform, b, p);
    transformValid = true;
    // While updates are suspended the old colours stay. The matrix already counts as valid, so
    // this method bakes again only after transformValid has been cleared once more.
    if (!IsUpdateSuspended()) {
        FreeLighting();
        ComputeLighting(transform);
    }
    SetTransform(transform);
    return transform;
}

void MdlMeshInstance::ApplyTransform() { SetTransform(GetTransform()); }

// Refreshes only the world corners and the box around them; the stored transform and its valid
// flag stay untouched, so drawing still uses the placement.
void MdlMeshInstance::SetTransform(const Matrix43& matrix)
{
    GetBoxCorners(meshMin, meshMax, matrix, worldCorners, true);
    worldBox.FromCorners(worldCorners);
}

void MdlMeshInstance::Rotate(float angle)
{
    direction = RotatePointY(direction, angle, Vector3());
    transformValid = false;
}

void MdlMeshInstance::Render(int pass, std::uint32_t tint, int alpha, std::uint32_t flagsOverride, bool untextured,
                             TextureEntry* const* textureOverrides, const float* textureOffsets, const Vector3* bend,
                             bool bendFromTop, const std::uint32_t* subMeshColours, LightManager* lights)
{
    if (!mesh) return;
    MdlDrawParams params;
    params.pass = pass;
    params.litColours = litColours.empty() ? nullptr : &litColours;
    params.tint = tint;
    params.alpha = alpha;
    params.flagsOverride = flagsOverride;
    params.untextured = untextured;
    params.textureOverrides = textureOverrides;
    params.textureOffsets = textureOffsets;
    params.bend = bend;
    params.bendFromTop = bendFromTop;
    params.vertexCopies = vertexCopies.get();
    params.subMeshColours = subMeshColours;
    params.lights = lights;
    mesh->Draw(GetTransform(), params);
    // The shadow's vertices are already world coordinates, hence the default matrix. An alpha
    // other than 255 makes pass 1 draw every sub-mesh, whatever its material.
    if ((pass == 1 || pass == 2) && groundShadowCopy) {
        MdlDrawParams shadow;
        shadow.pass = 1;
        shadow.tint = kGroundShadowColour;
        shadow.alpha = 79;
        shadow.flagsOverride = 1;
        shadow.vertexCopies = groundShadowCopy.get();
        mesh->Draw(Matrix43(), shadow);
    }
}

bool MdlMeshInstance::IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxOnly,
                                   float* distance)
{
    if (!mesh) return false;
    // Must come before the box tests, since it brings worldCorners and worldBox up to date after a
    // move.
    const Matrix43& m = GetTransform();
    float limit = distance ? *distance : 1e9f;
    if (boxOnly) {
        Vector3 point;
        if (SegmentNearestBoxHit(start, end, worldCorners, &point, &limit) == 0) return false;
        if (hit) *hit = point;
        return true;
    }
    // A segment lying wholly inside the box crosses none of its faces, so the box may reject only
    // when both ends are outside.
    if (!worldBox.Contains(start, 0.0f) && !worldBox.Contains(end, 0.0f) &&
        SegmentNearestBoxHit(start, end, worldCorners, nullptr, &limit) == 0)
        return false;
    return mesh->IntersectRay(m, start, end, hit, distance, vertexCopies.get());
}

// Slides each frame-0 vertex along the light direction onto the plane y = height. With light (1,
// -1, 0) and height 0, world point (2, 5, 0) has t 5 and lands at (7, 0, 0). A horizontal light
// never reaches the plane, so it leaves no shadow. The result is fixed in the world and must be
// built again when the mesh moves.
void MdlMeshInstance::BuildGroundShadow(const Matrix43& m, const Vector3& light, float height)
{
    groundShadowCopy.reset();
    if (!mesh || light.y == 0.0f) return;
    groundShadowCopy = std::make_unique<MdlVertexCopies>();
    CopyVertices(*groundShadowCopy, *mesh);
    for (MdlVertexCopy& copy : *groundShadowCopy) {
        for (Vector3& p : copy.positions) {
            const Vector3 w = m.Apply(p);
            if (w.y == height) {
                p = w;
                continue;
            }
            const float t = (height - w.y) / light.y;
            p.Set(w.x + t * light.x, height, w.z + t * light.z);
        }
    }
}

// Makes the private copy from frame 0 on first use. From then on Render and IntersectRay use it,
// so blended positions are both drawn and picked. The reference holds until Free.
MdlVertexCopies& MdlMeshInstance::EnsureVertexCopies()
{
    if (!vertexCopies) {
        vertexCopies = std::make_unique<MdlVertexCopies>();
        if (mesh) CopyVertices(*vertexCopies, *mesh);
    }
    return *vertexCopies;
}
