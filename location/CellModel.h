// A cell model: the MDL2 mesh of one entry of the location's cell-model table, turned by quarter
// turns to match its cell's corner pattern, scaled to the cell size and draped over the cell's
// four corners (each vertex lifted by the bilinear height of the corners, its normal tilted as
// the corner normals tilt).
//
// The model keeps world-space copies of the fitted positions and normals of the mesh's first two
// sub-meshes (sub-mesh 0 is the model, sub-mesh 1 the ground that ground mode 2 draws with the
// cell's texture), its box and shadow footprint, planar ground texture coordinates and baked
// vertex colours. A mesh with more sub-meshes draws and hits the first two only.
//
// Ownership: the cell owns its model; the model holds one reference of the shared mesh
// (MdlMeshCache) and refers to its table entry and location without owning them. A mesh that
// failed to load has no sub-mesh: the model then draws nothing and is never hit.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"
#include "scene/MdlMesh.h"

class Location;
class LightManager;
class LIGHT_POINT;
struct CellModelEntry;
struct TextureEntry;

class CellModel {
public:
    struct Geometry {
        std::vector<Vector3> positions;
        std::vector<Vector3> normals;
    };

    CellModel() = default;
    ~CellModel();
    CellModel(const CellModel&) = delete;
    CellModel& operator=(const CellModel&) = delete;

    // Acquires the entry's mesh, flattens its edge normals when this is the mesh's first user and
    // the ground mode is not 1, and fits it (corners c and corner-vertex normals n in the cell's
    // corner order).
    void Setup(const CellModelEntry* entry, int orientation, const Vector3 c[4], const Vector3 n[4]);
    void BuildGeometry(const Vector3 c[4], const Vector3 n[4]);
    void BuildGroundUV(int subMesh);
    // Model-to-world: z-up mesh turned upright and scaled to the cell, then faced along d at p.
    void MakeTransform(Matrix43& out, const Vector3& p, const Vector3& d) const;
    void FlattenEdgeNormals();
    void ComputeLighting(bool withShadows);
    void AddPointLight(const LIGHT_POINT& light);
    // Draws sub-mesh selector (negative: every sub-mesh) with an optional texture in place of the
    // sub-mesh's own; lights: the location's light manager or null.
    void Render(int selector, TextureEntry* textureOverride, LightManager* lights);
    // With hitOut the nearest hit closer than *distance (which is lowered); without, any hit.
    bool HitSegment(const Vector3& from, const Vector3& to, Vector3* hitOut, float* distance) const;

    void FreeLighting();
    void FreeGeometry();
    void FreeGroundUV();

    // Replaces the colours with a stored lighting record when it fits the mesh; false (colours
    // unchanged) otherwise. The record is consumed either way.
    bool ReadLighting(Stream* stream);
    // The stored lighting record of the model (a record with no blocks when it has no colours).
    void WriteLighting(Stream* stream) const;

    // The facing direction of an orientation: (0, 0, 1) turned by orientation x -90 degrees.
    static Vector3 FacingOf(int orientation);

    const CellModelEntry* entry = nullptr;
    MdlMesh* mesh = nullptr;
    Geometry geometry[2];
    bool hasGeometry[2] = {false, false};
    std::int8_t orientation = 0;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Matrix43 transform;
    MdlLitColours colours;
    MdlBlockSizes colourSizes;
    std::vector<float> groundUV; // (u, v) pairs
    std::uint8_t groundUVSubMesh = 255;
    Location* location = nullptr;
    Vector3 boxMin;
    Vector3 boxMax;
    float footprintMinX = 0.0f, footprintMinZ = 0.0f, footprintMaxX = 0.0f, footprintMaxZ = 0.0f;
};
