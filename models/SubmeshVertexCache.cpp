/*
 * Holds a submesh's vertices and derives shadow and shell geometry from them. Allocate has to come
 * before SetFaces, which checks the indices against vertexCount. ProjectShadow and BuildShell both
 * overwrite copy from vertices, so only the latest result is there.
 */
#include "models/SubmeshVertexCache.h"

#include <cmath>

void SubmeshVertexCache::Allocate(int count)
{
    vertexCount = count > 0 ? count : 0;
    byteSize = vertexCount * static_cast<int>(sizeof(CacheVertex));
    vertices.assign(static_cast<std::size_t>(vertexCount), CacheVertex{});
    copy.assign(static_cast<std::size_t>(vertexCount), CacheVertex{});
}

void SubmeshVertexCache::Free()
{
    vertices = {};
    copy = {};
    faces = {};
    vertexCount = byteSize = faceCount = 0;
    drawable = false;
}

bool SubmeshVertexCache::SetFaces(const int* indices, int count)
{
    faces.clear();
    faceCount = 0;
    drawable = false;
    // The device draws 16-bit indices from one lock of the shared buffer.
    if (vertexCount > kSharedVertexBufferSize || count <= 0 || !indices) return false;
    // Incomplete triangles are dropped: 7 indices give 2 faces and keep 6 indices, while 2 indices
    // are accepted but leave nothing drawable.
    faces.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            faces.clear();
            return false;
        }
        faces.push_back(static_cast<std::uint16_t>(indices[i]));
    }
    faceCount = count / 3;
    faces.resize(static_cast<std::size_t>(faceCount) * 3);
    drawable = faceCount > 0;
    return true;
}

void SubmeshVertexCache::SetColour(std::uint32_t colour)
{
    for (CacheVertex& v : vertices) v.colour = colour;
}

void SubmeshVertexCache::ProjectShadow(const Matrix43& matrix, const Vector3& direction, float groundHeight,
                                       std::uint32_t colour)
{
    copy = vertices;
    for (CacheVertex& v : copy) {
        const Vector3 w = matrix.Apply(Vector3(v.x, v.y, v.z));
        const Vector3 e(w.x + direction.x, w.y + direction.y, w.z + direction.z);
        const float dy = e.y - w.y;
        v.colour = colour;
        // A light without a vertical part casts no shadow on the ground: the vertex stays put.
        if (dy == 0.0f) continue;
        if (w.y == groundHeight) {
            v.x = w.x;
            v.y = w.y;
            v.z = w.z;
            continue;
        }
        // From height 10 to ground 0 with a direction of (1, -2, 0), t is 5 and x moves by 5. A
        // vertex below the ground gets a negative t and moves back against the direction.
        const float t = (groundHeight - w.y) / dy;
        v.x = w.x + (e.x - w.x) * t;
        v.y = groundHeight;
        v.z = w.z + (e.z - w.z) * t;
    }
}

void SubmeshVertexCache::BuildShell(const Matrix43& matrix, float distance, std::uint32_t colour, float du, float dv)
{
    copy = vertices;
    for (CacheVertex& v : copy) {
        const Vector3 p = matrix.Apply(Vector3(v.x, v.y, v.z));
        // Transforming the normal's tip and subtracting the transformed vertex cancels the
        // matrix's translation. Normalising afterwards keeps the shell's distance independent of
        // the matrix's scale: under a scale of 2 the normal's length goes from 2 back to 1.
        Vector3 n = matrix.Apply(Vector3(v.x + v.nx, v.y + v.ny, v.z + v.nz));
        n -= p;
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vertex without a normal has no outward direction: it stays on the model.
        if (length > 0.0f && std::isfinite(length))
            n *= 1.0f / length;
        else
            n.Set(0.0f, 0.0f, 0.0f);
        v.x = p.x + distance * n.x;
        v.y = p.y + distance * n.y;
        v.z = p.z + distance * n.z;
        v.colour = colour;
        v.u += du;
        v.v += dv;
    }
}
