// A projected shadow: a copy of a model's triangle mesh with coincident vertices welded, whose
// silhouette for a light direction (the edges between triangles that face the light and those
// that do not) is projected along the light onto a horizontal plane and drawn as one quad per
// edge, between the edge and its projection. The caller sets the render states (stencil or
// blending) that turn the quads into a shadow.
//
// The owner fills the mesh once (AddVertices, SetVertex(i, position, i), AddIndices, SetIndex,
// WeldVertices), then every frame writes the new position of each representative vertex
// (IsVertexProjected) with SetVertex(i, position, 0), builds the silhouette and draws it.
// Indices are 32-bit throughout, so meshes of any size work.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/math/Matrix.h"

class ShadowMesh {
public:
    struct Vertex {
        Vector3 position;
        Vector3 projected; // meaningful for representatives only
        bool representative = false;
        std::uint32_t word = 0; // weld index while building; afterwards the projected-this-pass flag
    };
    struct Edge {
        std::uint32_t a = 0, b = 0; // running against the winding of its triangle once built
        bool reversed = false;      // the triangle ran from the higher to the lower index
        std::uint32_t uses = 0;
    };

    void AddVertices(std::uint32_t n);
    void SetVertex(std::uint32_t i, const Vector3& position, std::uint32_t word);
    // Whether vertex i is the representative of its position (has a projected copy).
    bool IsVertexProjected(std::uint32_t i) const;
    void AddIndices(std::uint32_t n);
    void SetIndex(std::uint32_t i, std::uint32_t value);
    // Each vertex takes the first earlier vertex of exactly the same position as its
    // representative; triangles then refer to representatives only.
    void WeldVertices();
    // The silhouette for the light direction, projected onto the plane y = planeHeight. Returns
    // the number of silhouette edges. A direction without a vertical component projects nothing
    // new (a vertex keeps its last projection, at first its own position).
    int BuildSilhouette(const Vector3& direction, float planeHeight);
    // Draws each silhouette edge as a flat quad through its ends and their projections.
    void DrawEdges(std::uint32_t colour) const;
    void Free();

    std::uint32_t VertexCount() const { return static_cast<std::uint32_t>(vertices_.size()); }
    const Vertex& VertexAt(std::uint32_t i) const { return vertices_[i]; }
    const std::vector<Edge>& Edges() const { return edges_; }
    std::uint32_t IndexAt(std::uint32_t i) const { return indices_[i]; }

private:
    void AddEdge(std::uint32_t p, std::uint32_t q);
    void Project(std::uint32_t i, const Vector3& direction, float planeHeight);

    std::vector<Vertex> vertices_;
    std::vector<std::uint32_t> indices_;
    std::vector<Edge> edges_;
    std::unordered_map<std::uint64_t, std::size_t> edgeIndex_; // (min, max) -> place in edges_
};
