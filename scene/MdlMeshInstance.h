// One object's use of a shared MDL2 mesh: its placement (position, direction, up vector, scale),
// the transform built from it lazily, the oriented world box, the baked vertex colours, private
// vertex copies (frame animations) and a ground-shadow copy.
//
// Every change of the placement clears transformValid; the next GetTransform rebuilds the
// transform, bakes the lighting again (unless the owner suspends updates) and refreshes the
// world box. The instance holds one cache reference on its mesh and owns everything else.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/math/Geometry.h"
#include "scene/MdlMesh.h"

class LightManager;
struct TextureEntry;

class MdlMeshInstance {
public:
    MdlMeshInstance();
    virtual ~MdlMeshInstance();
    MdlMeshInstance(const MdlMeshInstance&) = delete;
    MdlMeshInstance& operator=(const MdlMeshInstance&) = delete;

    // Shares an already loaded mesh (one more reference; null: no mesh) and resets the placement.
    virtual void ShareMesh(MdlMesh* shared);
    // Acquires the mesh of that name from the cache and resets the placement.
    virtual void SetMesh(const char* fileName);
    // Bakes the lighting for the transform (no shadows, shadow offset 0.1).
    virtual void ComputeLighting(const Matrix43& transform);
    virtual bool IsUpdateSuspended() const { return false; }
    // SetTransform with GetTransform.
    virtual void ApplyTransform();
    // The world box: the mesh box's corners under the matrix and the oriented box from them.
    virtual void SetTransform(const Matrix43& matrix);

    // The other's mesh (shared) and placement; the transform is rebuilt on next use.
    void CopyFrom(const MdlMeshInstance& other);
    // Lighting, mesh reference, vertex copies and ground shadow released.
    void Free();
    void FreeLighting();
    // The transform, rebuilt first when the placement changed.
    const Matrix43& GetTransform();
    // Turns the direction about the vertical axis by angle degrees.
    void Rotate(float angle);
    // Draws the mesh (and, in pass 1, its ground shadow) with the instance's colours and copies.
    void Render(int pass, std::uint32_t tint, int alpha, std::uint32_t flagsOverride, bool untextured,
                TextureEntry* const* textureOverrides, const float* textureOffsets, const Vector3* bend,
                bool bendFromTop, const std::uint32_t* subMeshColours, LightManager* lights);
    // The segment against the box alone, or against the mesh (after the box, unless an end lies
    // inside it). distance: the nearest hit so far, lowered by a mesh hit (a box hit leaves it).
    bool IntersectRay(const Vector3& start, const Vector3& end, Vector3* hit, bool boxOnly, float* distance);
    // The mesh flattened onto height h along the light direction, in world coordinates. A light
    // without a downward part casts no ground shadow (the copy is dropped).
    void BuildGroundShadow(const Matrix43& transform, const Vector3& light, float height);
    // The vertex copies, created from the mesh when missing.
    MdlVertexCopies& EnsureVertexCopies();
    void DropVertexCopies() { vertexCopies.reset(); }
    void InvalidateTransform() { transformValid = false; }

    Matrix43 transform;
    bool transformValid = false;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 position;
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    OrientedBox worldBox;
    Vector3 worldCorners[8];
    Vector3 meshMin;
    Vector3 meshMax;
    MdlMesh* mesh = nullptr;
    MdlLitColours litColours;
    MdlBlockSizes blockSizes;
    std::unique_ptr<MdlVertexCopies> vertexCopies;
    std::unique_ptr<MdlVertexCopies> groundShadowCopy;

private:
    void ResetPlacement();
};

// The engine's fixed ground-shadow colour: black with alpha 79.
inline constexpr std::uint32_t kGroundShadowColour = 0x4F000000u;
