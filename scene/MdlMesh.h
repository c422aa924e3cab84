// MDL2 meshes: the static meshes of scenery, bridges, animated terrain effects, walking-point
// arrows and extended models (files with the extension ".mdl").
//
// The file (little-endian, nothing between the fields):
//   "MDL2", box minimum (3 floats), box maximum (3 floats), sub-mesh count S (int32),
//   then S sub-mesh records:
//     name: 64 UTF-16 units (the low byte of each unit is taken as an 8-bit character),
//     box minimum, box maximum (3 floats each),
//     vertex count V, index count I, UV-set count U (at most 4), frame count F (int32 each),
//     positions (F blocks of V x 3 floats), normals (the same), U sets of V (u, v) pairs,
//     V vertex colours (uint32), I vertex indices (uint32, three per triangle).
//
// Ownership: an MdlMesh owns its sub-meshes, its material list and its name. Meshes are shared
// through MdlMeshCache (reference counted); a few callers own a private one.
//
// The sub-mesh list runs in the reverse order of the file: every per-sub-mesh index of the
// engine (texture animations, baked colours, stored lighting blocks, texture sets) counts
// positions in subMeshes, so index 0 is the file's last record.
//
// Failure: a file that is not MDL2, ends early, or holds counts and indices that do not fit
// (negative counts, more than four UV sets, no frame for its vertices, an index at or past the
// vertex count or beyond 16 bits) is refused whole: ReadFile returns false, the mesh keeps no
// sub-mesh, and Error() says what was wrong. Nothing that was not read is ever used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "graphics/Material.h"

class Stream;
class LightManager;
class LIGHT_POINT;
class SceneObject;
struct TextureEntry;

class MdlSubMesh {
public:
    static constexpr int kMaxUvSets = 4;
    static constexpr std::size_t kMaxName = 63;
    static constexpr std::size_t kNameUnits = 64;
    static constexpr std::size_t kHeaderBytes = 168;

    MdlSubMesh() = default;
    ~MdlSubMesh();
    MdlSubMesh(const MdlSubMesh&) = delete;
    MdlSubMesh& operator=(const MdlSubMesh&) = delete;

    // Reads one record. False (with the reason in error) when the record does not fit the rest
    // of the stream or its counts or indices are invalid; the sub-mesh is then empty.
    bool Read(Stream& stream, std::string* error);
    // Releases the texture, frees every array and zeroes the name and the counts.
    void Clear();

    // Byte size of one block of vertex colours (vertex count x 4).
    std::size_t ColourBytes() const { return static_cast<std::size_t>(vertexCount) * 4; }
    // The frame-0 position and normal of vertex v.
    const Vector3& Position(int v) const { return positions[static_cast<std::size_t>(v)]; }
    const Vector3& Normal(int v) const { return normals[static_cast<std::size_t>(v)]; }
    // Number of whole triangles (index count / 3).
    int TriangleCount() const { return indexCount / 3; }

    std::string name;  // file-name part of the stored name, extension kept (at most 63 bytes)
    Material material; // the texture (one registry reference) and the packed material flags
    Vector3 boxMin;
    Vector3 boxMax;
    int vertexCount = 0;
    int indexCount = 0;
    int uvSetCount = 0;
    int frameCount = 0;
    std::vector<Vector3> positions;     // vertexCount x frameCount, frame by frame
    std::vector<Vector3> normals;       // the same; frame 0 normalised (a zero normal stays 0)
    std::vector<float> uvs[kMaxUvSets]; // per UV set: vertexCount (u, v) pairs
    std::vector<std::uint32_t> colours; // stored vertex colours (kept, never drawn)
    std::vector<std::uint16_t> indices; // indexCount entries, each below vertexCount
};

// One sub-mesh's private copy of vertex positions (frame animations blend into it; a mesh
// instance flattens one onto the ground as its shadow). A copy list has one record per
// sub-mesh of a mesh, in the mesh's list order.
struct MdlVertexCopy {
    Vector3 boxMin;
    Vector3 boxMax;
    std::vector<Vector3> positions;

    int VertexCount() const { return static_cast<int>(positions.size()); }
    std::size_t ByteSize() const { return positions.size() * sizeof(Vector3); }
    // Room for n vertices (the content is kept when the size does not change).
    bool Resize(int n);
};
using MdlVertexCopies = std::vector<MdlVertexCopy>;

// Makes copies a copy of frame 0 of the mesh: one record per sub-mesh, surplus records dropped.
void CopyVertices(MdlVertexCopies& copies, const class MdlMesh& mesh);
// Makes copies the blend a + t (b - a) of frame 0 of two meshes, per position and box. a drives
// the walk; a sub-mesh of a that b lacks, or has fewer vertices in, is copied from a unblended.
void InterpolateVertices(MdlVertexCopies& copies, const class MdlMesh& a, const class MdlMesh& b, float t);

// Per-sub-mesh baked vertex colours (0xAARRGGBB), in the mesh's list order. Empty: none.
using MdlLitColours = std::vector<std::vector<std::uint32_t>>;
// The byte length of each colour block (vertex count x 4), one entry per sub-mesh.
using MdlBlockSizes = std::vector<std::uint32_t>;
// Per-sub-mesh world-coordinate vertex arrays handed to the lighting (already transformed).
struct MdlWorldVertices {
    const Vector3* positions = nullptr;
    const Vector3* normals = nullptr;
};

// What MdlMesh::Draw is given besides the transform.
struct MdlDrawParams {
    int pass = 0;                              // 0 opaque, 1 (or 2) translucent, other: all
    const MdlLitColours* litColours = nullptr; // baked colours, or null
    std::uint32_t tint = 0;                    // 0 none
    int alpha = 255;                           // 0..255
    std::uint32_t flagsOverride = 0;           // 0: each sub-mesh's own material flags
    bool untextured = false;
    TextureEntry* const* textureOverrides = nullptr; // per sub-mesh, or null
    const float* textureOffsets = nullptr;           // per sub-mesh (u, v), or null
    const Vector3* bend = nullptr;                   // bend vector, or null
    bool bendFromTop = false;
    const MdlVertexCopies* vertexCopies = nullptr;
    const std::uint32_t* subMeshColours = nullptr; // per sub-mesh, or null
    bool frustumTest = false;
    LightManager* lights = nullptr;
};

class MdlMesh {
public:
    static constexpr const char kMagic[4] = {'M', 'D', 'L', '2'};

    MdlMesh() = default;
    ~MdlMesh();
    MdlMesh(const MdlMesh&) = delete;
    MdlMesh& operator=(const MdlMesh&) = delete;

    // Deletes every material and sub-mesh and the name; every field back to empty (reference
    // count included).
    void Clear();

    // Loads the MDL2 file at a data path (plain file or pak archive), then its material file
    // (the path with ".mat" for its extension) and the sub-meshes' textures (the sub-mesh names
    // in the mesh's directory). True only when the file opened and read correctly; otherwise the
    // mesh keeps its name and materials and no sub-mesh, and the reason is in Error() and on the
    // trace log.
    bool Load(const char* path);
    // Reads an MDL2 file from an open stream (Clear first). See the header comment for refusals.
    bool ReadFile(Stream& stream);
    // Acquires the texture of every sub-mesh ("<directory>\<sub-mesh name>") and loads every
    // texture still waiting in the registry.
    void BindTextures(const std::string& directory);

    // Whether any sub-mesh's material flags have blending on (bit 31).
    bool IsTransparent() const;

    // ---------------------------------------------------------------- drawing, light, picking
    void Draw(const Matrix43& transform, const MdlDrawParams& params) const;
    // Bakes the active location's static light into new colours (see MdlMesh.cpp).
    MdlLitColours ComputeLighting(const Matrix43& transform, MdlBlockSizes* sizes, const SceneObject* owner,
                                  const std::vector<SceneObject*>* objects, const std::uint8_t* noShading,
                                  const std::uint8_t* greyLight, const MdlWorldVertices* worldVertices,
                                  int worldVertexCount, float shadowOffset) const;
    // Brightens colours towards one light point (in place).
    void AddPointLight(const LIGHT_POINT& light, const Matrix43& transform, MdlLitColours& colours,
                       const MdlWorldVertices* worldVertices, int worldVertexCount) const;
    // Reads one stored lighting record; empty when the record does not fit this mesh (the whole
    // record is consumed either way). sizes is emptied, then filled when the record is taken.
    MdlLitColours ReadLighting(Stream* stream, MdlBlockSizes* sizes) const;
    // Writes one lighting record: the block count, then each block's length and bytes; a single
    // 0 when there are no colours.
    static void WriteLighting(Stream* stream, const MdlLitColours* colours, const MdlBlockSizes& sizes);
    // The nearest triangle the segment crosses (see MdlMesh.cpp).
    bool IntersectRay(const Matrix43& transform, const Vector3& start, const Vector3& end, Vector3* hit,
                      float* distance, const MdlVertexCopies* copies) const;

    int SubMeshCount() const { return static_cast<int>(subMeshes.size()); }
    const std::string& Error() const { return error_; }

    Vector3 boxMin;
    Vector3 boxMax;
    int subMeshCountStored = 0; // the count the file stated
    // List order: the reverse of the file.
    std::vector<std::unique_ptr<MdlSubMesh>> subMeshes;
    MaterialList materials; // from the mesh's ".mat" file
    std::string fileName;
    int refCount = 0;
    float scale = 1.0f;
    Vector3 offset; // (0, 0, 0); nothing changes it

private:
    std::string error_;
};

// The bytes of an MDL2 file, as MdlMesh::ReadFile reads them (test fixtures, tools, editors).
struct MdlSubMeshData {
    std::string name;
    Vector3 boxMin;
    Vector3 boxMax;
    bool autoBox = true; // compute the box from frame 0 of the positions
    int frameCount = 1;
    std::vector<Vector3> positions;         // vertexCount x frameCount
    std::vector<Vector3> normals;           // the same size
    std::vector<std::vector<float>> uvSets; // each vertexCount (u, v) pairs
    std::vector<std::uint32_t> colours;     // vertexCount values (empty: all 0xFFFFFFFF)
    std::vector<std::uint32_t> indices;

    int VertexCount() const { return frameCount > 0 ? static_cast<int>(positions.size()) / frameCount : 0; }
};
// The light factor of a surface by its angle to the light: low up to 45 degrees between its normal
// and the light direction (facing away), rising linearly to high at 135 degrees and beyond.
float AngleBlendFactor(const Vector3& a, const Vector3& b, float low, float high);
// The shadowed value when the ray from the point (moved offset towards the light) to 100000
// units towards the light hits an object of the list (the owner answers as the owner) or, failing
// that, the active location's ground; 1.0 otherwise and without an active location.
float ShadowRayFactor(const Vector3& point, const Vector3& direction, float shadowed, const SceneObject* owner,
                      const std::vector<SceneObject*>* objects, float offset);
// Each byte of the colour that is below the target's moves towards it by t (0..1), truncated.
std::uint32_t BrightenColour(std::uint32_t colour, std::uint32_t target, float t);

// Serialises sub-meshes in file order (the reader's list is the reverse). The header box is the
// union of the sub-mesh boxes unless a header box is given.
std::string WriteMdl2(const std::vector<MdlSubMeshData>& subMeshes, const Vector3* headerMin = nullptr,
                      const Vector3* headerMax = nullptr);
// An axis-aligned box of 24 vertices (four per face, outward normals, one UV set covering each
// face) and 36 indices, counter-clockwise seen from outside.
MdlSubMeshData MakeBoxSubMesh(const std::string& name, const Vector3& boxMin, const Vector3& boxMax);
// A flat quad of four corners (two triangles 0-1-2 and 0-2-3), one normal for all four and the
// UV corners (0, 0), (0, 1), (1, 1), (1, 0).
MdlSubMeshData MakeQuadSubMesh(const std::string& name, const Vector3 corners[4], const Vector3& normal);
