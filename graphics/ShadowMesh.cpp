/*
 * Welds a triangle mesh by exact position, then for a light direction keeps the edges used by just
 * one of the triangles turned one way, projects their ends onto a horizontal plane and draws a
 * quad per edge. Welding must come before BuildSilhouette, because edges are matched by vertex
 * index. The field word has two uses in turn: a weld index until the triangles are renumbered,
 * then a flag that BuildSilhouette resets and Project sets.
 */
#include "graphics/ShadowMesh.h"

#include <cstring>

#include "core/engine/Draw.h"

namespace {

// A key of the exact bits of a position: welding compares positions exactly.
struct PositionKey {
    std::uint32_t x, y, z;
    bool operator==(const PositionKey&) const = default;
};
struct PositionHash {
    std::size_t operator()(const PositionKey& k) const
    {
        return (std::size_t(k.x) * 73856093u) ^ (std::size_t(k.y) * 19349663u) ^ (std::size_t(k.z) * 83492791u);
    }
};

PositionKey KeyOf(const Vector3& p)
{
    // +0 and -0 are the same position.
    const float c[3] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z};
    PositionKey k;
    std::memcpy(&k.x, &c[0], 4);
    std::memcpy(&k.y, &c[1], 4);
    std::memcpy(&k.z, &c[2], 4);
    return k;
}

} // namespace

void ShadowMesh::AddVertices(std::uint32_t n)
{
    const std::size_t first = vertices_.size();
    vertices_.resize(first + n);
    for (std::size_t i = first; i < vertices_.size(); ++i) vertices_[i].word = static_cast<std::uint32_t>(i);
}

void ShadowMesh::SetVertex(std::uint32_t i, const Vector3& position, std::uint32_t word)
{
    if (i >= vertices_.size()) return;
    vertices_[i].position = position;
    vertices_[i].word = word;
}

bool ShadowMesh::IsVertexProjected(std::uint32_t i) const
{
    return i < vertices_.size() && vertices_[i].representative;
}

void ShadowMesh::AddIndices(std::uint32_t n) { indices_.resize(indices_.size() + n, 0); }

void ShadowMesh::SetIndex(std::uint32_t i, std::uint32_t value)
{
    // A value past the last vertex becomes 0, so vertices must be added before the indices that
    // name them.
    if (i < indices_.size()) indices_[i] = value < vertices_.size() ? value : 0;
}

void ShadowMesh::WeldVertices()
{
    std::unordered_map<PositionKey, std::uint32_t, PositionHash> first;
    first.reserve(vertices_.size());
    for (std::uint32_t i = 0; i < vertices_.size(); ++i) {
        Vertex& v = vertices_[i];
        // If vertices 0 and 3 coincide, the emplace for 3 finds the entry of 0: its word becomes
        // 0, and each index 3 turns into 0 below.
        const auto [at, fresh] = first.emplace(KeyOf(v.position), i);
        v.word = at->second;
        v.representative = fresh;
        // A projection read before any was computed is the vertex itself.
        if (fresh) v.projected = v.position;
    }
    for (std::uint32_t& index : indices_) index = vertices_[index].word;
    edges_.clear();
    edges_.reserve(indices_.size());
}

void ShadowMesh::AddEdge(std::uint32_t p, std::uint32_t q)
{
    // Welding can collapse a triangle's side to a single vertex, which is no edge.
    if (p == q) return;
    const std::uint32_t lo = p < q ? p : q, hi = p < q ? q : p;
    // Both directions of an edge give one key: 7 to 3 and 3 to 7 are both (3, 7), so the second
    // only raises uses to 2.
    const std::uint64_t key = (std::uint64_t(lo) << 32) | hi;
    const auto [at, fresh] = edgeIndex_.emplace(key, edges_.size());
    if (!fresh) {
        ++edges_[at->second].uses;
        return;
    }
    edges_.push_back(Edge{lo, hi, q < p, 1});
}

void ShadowMesh::Project(std::uint32_t i, const Vector3& direction, float planeHeight)
{
    Vertex& v = vertices_[i];
    if (v.word != 0) return; // projected already in this pass
    v.word = 1;
    const Vector3& p = v.position;
    const float dy = direction.y;
    if (dy == 0.0f) return;
    if (planeHeight == p.y) {
        v.projected = p;
        return;
    }
    // From height 10 to plane 0 with direction.y at -2, k is 5: x and z move by five times the
    // direction's.
    const float k = (planeHeight - p.y) / dy;
    v.projected = Vector3(p.x + k * direction.x, planeHeight, p.z + k * direction.z);
}

int ShadowMesh::BuildSilhouette(const Vector3& direction, float planeHeight)
{
    edges_.clear();
    edgeIndex_.clear();
    for (std::size_t t = 0; t + 2 < indices_.size(); t += 3) {
        const std::uint32_t a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
        const Vector3& A = vertices_[a].position;
        const Vector3& B = vertices_[b].position;
        const Vector3& C = vertices_[c].position;
        const Vector3 n = Vector3::Cross(C - B, B - A);
        // Edge-on and zero-area triangles give 0 and stay among the kept ones.
        if (Vector3::Dot(n, direction) > 0.0f) continue;
        AddEdge(a, b);
        AddEdge(b, c);
        AddEdge(c, a);
    }
    // Edges shared by two such triangles lie inside the unlit part: only the rest remain, each
    // running against its triangle's winding.
    std::size_t kept = 0;
    for (const Edge& e : edges_) {
        if (e.uses >= 2) continue;
        Edge s = e;
        // A triangle running 3 to 7 was stored as (3, 7) and becomes (7, 3); one running 7 to 3 is
        // already opposed.
        if (!s.reversed) std::swap(s.a, s.b);
        edges_[kept++] = s;
    }
    // Compaction leaves the places in edgeIndex_ stale; the next build clears them before any
    // lookup.
    edges_.resize(kept);
    for (Vertex& v : vertices_)
        if (v.representative) v.word = 0;
    for (const Edge& e : edges_) {
        Project(e.a, direction, planeHeight);
        Project(e.b, direction, planeHeight);
    }
    return static_cast<int>(edges_.size());
}

void ShadowMesh::DrawEdges(std::uint32_t colour) const
{
    for (const Edge& e : edges_) {
        const Vertex& p = vertices_[e.a];
        const Vertex& q = vertices_[e.b];
        // The corners go round the quad, so the direction of the edge sets its winding.
        const Vector3 quad[4] = {p.position, q.position, q.projected, p.projected};
        DrawPrimQuadFlat(quad, colour);
    }
}

void ShadowMesh::Free()
{
    vertices_.clear();
    vertices_.shrink_to_fit();
    indices_.clear();
    indices_.shrink_to_fit();
    edges_.clear();
    edges_.shrink_to_fit();
    edgeIndex_.clear();
}
