// The skinned vertices of one submesh of a model instance, in the layout of the engine's shared
// dynamic vertex buffer, with a second buffer (the copy) that shadows and shells work in.
//
// The vertices are refreshed from Cal3D's renderer when the pose has changed; the 16-bit face
// indices the device draws are copied once when the cache is built. A submesh the device cannot
// draw (more vertices than the shared buffer holds, or a face index past its vertices) keeps its
// vertices for the bone and shadow queries but no faces.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"

class Material;

// One cached vertex: the 36-byte layout of the shared vertex buffer.
struct CacheVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(CacheVertex) == 36, "the shared vertex buffer's layout");

// The shared dynamic vertex buffer's size in vertices.
inline constexpr int kSharedVertexBufferSize = 32768;

class SubmeshVertexCache {
public:
    int vertexCount = 0;
    int byteSize = 0;
    std::vector<CacheVertex> vertices;
    std::vector<CacheVertex> copy;
    std::vector<std::uint16_t> faces; // three per face; empty when the device cannot draw it
    int faceCount = 0;
    const Material* material = nullptr;
    bool drawable = false; // has faces the device can draw
    int mesh = 0;          // the renderer's mesh and submesh it caches
    int submesh = 0;

    // Sizes both buffers for the count.
    void Allocate(int count);
    void Free();
    // The faces from Cal3D's int indices: kept when every index is below the vertex count and
    // the count fits the shared buffer; false (no faces) otherwise.
    bool SetFaces(const int* indices, int count);
    // Every vertex's colour.
    void SetColour(std::uint32_t colour);
    // The ground shadow into the copy (see Cal3DModel::ProjectGroundShadow).
    void ProjectShadow(const Matrix43& matrix, const Vector3& direction, float groundHeight, std::uint32_t colour);
    // The shell into the copy (see Cal3DModel::BuildShellVertices).
    void BuildShell(const Matrix43& matrix, float distance, std::uint32_t colour, float du, float dv);
};
