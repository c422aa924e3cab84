// The planar graph: merging segment ends, and the triangles its face walk cuts from the regions
// the segments enclose.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "location/PlanarGraph.h"

namespace {

using Tri = std::array<int, 3>;

// A graph in the x-z plane (normal +y) with tolerance 0.0001, as the sketch editor makes it.
struct Graph {
    PlanarGraph g;
    std::vector<Tri> faces;

    Graph()
    {
        const double up[3] = {0, 1, 0};
        g.SetPlane(up, 0.0001);
    }
    void Segment(int v1, double x1, double z1, int v2, double x2, double z2, bool twoSided = false)
    {
        const double p1[3] = {x1, 0, z1}, p2[3] = {x2, 0, z2};
        g.AddSegment(p1, v1, p2, v2, twoSided);
    }
    void Walk()
    {
        g.WalkFaces(
            [](GraphVertex* a, GraphVertex* b, GraphVertex* c, void* user) {
                static_cast<std::vector<Tri>*>(user)->push_back({a->value, b->value, c->value});
            },
            &faces);
    }
    int VertexCount() const
    {
        int n = 0;
        for (GraphVertex* v = g.Vertices(); v; v = v->next) ++n;
        return n;
    }
    int EdgeCount() const
    {
        int n = 0;
        for (GraphVertex* v = g.Vertices(); v; v = v->next)
            for (GraphEdge* e = v->edges; e; e = e->next) ++n;
        return n;
    }
    GraphVertex* Vertex(int value) const
    {
        for (GraphVertex* v = g.Vertices(); v; v = v->next)
            if (v->value == value) return v;
        return nullptr;
    }
};

// A triangle up to rotation of its corners.
Tri Canonical(Tri t)
{
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    return t;
}

// With normal +y a positive turn goes from +z towards +x: A(0, 0), B(0, 10), C(10, 0) is wound
// positively, (B - A) x (C - B) has y > 0.
TEST(PlanarGraphFaces, OneSidedTriangleOnlyOneWay)
{
    Graph g;
    g.Segment(0, 0, 0, 1, 0, 10);
    g.Segment(1, 0, 10, 2, 10, 0);
    g.Segment(2, 10, 0, 0, 0, 0);
    g.Walk();
    ASSERT_EQ(g.faces.size(), 1u);
    EXPECT_EQ(Canonical(g.faces[0]), (Tri{0, 1, 2}));

    Graph reversed;
    reversed.Segment(0, 0, 0, 2, 10, 0);
    reversed.Segment(2, 10, 0, 1, 0, 10);
    reversed.Segment(1, 0, 10, 0, 0, 0);
    reversed.Walk();
    EXPECT_TRUE(reversed.faces.empty());

    Graph twoSided;
    twoSided.Segment(0, 0, 0, 2, 10, 0, true);
    twoSided.Segment(2, 10, 0, 1, 0, 10, true);
    twoSided.Segment(1, 0, 10, 0, 0, 0, true);
    twoSided.Walk();
    ASSERT_EQ(twoSided.faces.size(), 1u); // the outer side has no turn sharp enough
    EXPECT_EQ(Canonical(twoSided.faces[0]), (Tri{0, 1, 2}));
}

TEST(PlanarGraphFaces, SquareGivesTwoTrianglesOverOneDiagonal)
{
    Graph g;
    // A(0,0) -> B(0,10) -> C(10,10) -> D(10,0) -> A: the interior is on the inner side of each.
    g.Segment(0, 0, 0, 1, 0, 10);
    g.Segment(1, 0, 10, 2, 10, 10);
    g.Segment(2, 10, 10, 3, 10, 0);
    g.Segment(3, 10, 0, 0, 0, 0);
    g.Walk();
    ASSERT_EQ(g.faces.size(), 2u);
    // They share exactly two vertices (the diagonal), and together use all four.
    std::vector<int> all;
    for (const Tri& t : g.faces) all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()) - all.begin(), 4);
    // The diagonal exists in both directions; the second one carries the constraint.
    int diagonals = 0;
    for (GraphVertex* v = g.g.Vertices(); v; v = v->next)
        for (GraphEdge* e = v->edges; e; e = e->next)
            if ((v->value + e->to->value) % 2 == 0) {
                ++diagonals;
                EXPECT_TRUE(e->used);
            }
    EXPECT_EQ(diagonals, 2);
}

TEST(PlanarGraphSegments, MergingAndRepeats)
{
    Graph g;
    g.Segment(0, 0, 0, 1, 0.00005, 0); // ends within the tolerance: nothing
    EXPECT_EQ(g.VertexCount(), 0);
    g.Segment(0, 0, 0, 1, 5, 0);
    g.Segment(0, 0, 0, 1, 5, 0); // the same segment again: still one edge
    EXPECT_EQ(g.VertexCount(), 2);
    EXPECT_EQ(g.EdgeCount(), 1);
    g.Segment(7, 0.0001, 0, 8, 5, 0.0001, true); // ends exactly one tolerance off: merge, gain the reverse
    EXPECT_EQ(g.VertexCount(), 2);
    EXPECT_EQ(g.EdgeCount(), 2);
    GraphVertex* a = g.Vertex(0);
    GraphVertex* b = g.Vertex(1);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(g.g.FindEdge(a, b)->constraint);
    EXPECT_FALSE(g.g.FindEdge(b, a)->constraint);
    g.Segment(3, 5, 0, 4, 5.00001, 0.00001); // both ends on one vertex
    EXPECT_EQ(g.EdgeCount(), 2);
    // Newest first.
    g.Segment(5, 20, 0, 6, 30, 0);
    EXPECT_EQ(g.g.Vertices()->value, 6);
    g.g.Clear();
    EXPECT_EQ(g.VertexCount(), 0);
}

TEST(PlanarGraphFaces, InnerVertexBecomesTheApex)
{
    // The triangle A(0,0), B(0,10), C(10,0) with a lone two-sided spur from D(2,5) to E(2.5,5)
    // inside it: D is the vertex nearest to A->B's line, so the face on A->B closes at D.
    Graph g;
    g.Segment(0, 0, 0, 1, 0, 10);
    g.Segment(1, 0, 10, 2, 10, 0);
    g.Segment(2, 10, 0, 0, 0, 0);
    g.Segment(3, 2, 5, 4, 2.5, 5, true);
    GraphVertex* a = g.Vertex(0);
    GraphVertex* b = g.Vertex(1);
    GraphEdge* ab = g.g.FindEdge(a, b);
    GraphEdge* bc = g.g.FindEdge(b, g.Vertex(2));
    GraphEdge* ca = g.g.FindEdge(g.Vertex(2), a);
    EXPECT_EQ(g.g.ChooseApex(ab, bc, ca), g.Vertex(3));
}

TEST(PlanarGraphFaces, ConstraintCrossingASideRefusesTheTriangle)
{
    // A segment from outside crossing the side B-C of the candidate triangle: no face on A->B.
    Graph g;
    g.Segment(0, 0, 0, 1, 0, 10);
    g.Segment(1, 0, 10, 2, 10, 0);
    g.Segment(2, 10, 0, 0, 0, 0);
    g.Segment(3, 8, 8, 4, -1, 3); // crosses B-C (and A-B, which is e1 itself), no end inside
    GraphEdge* ab = g.g.FindEdge(g.Vertex(0), g.Vertex(1));
    GraphEdge* bc = g.g.FindEdge(g.Vertex(1), g.Vertex(2));
    GraphEdge* ca = g.g.FindEdge(g.Vertex(2), g.Vertex(0));
    EXPECT_EQ(g.g.ChooseApex(ab, bc, ca), nullptr);
}

TEST(PlanarGraphFaces, ManySegmentsStayTidy)
{
    // A fan of one-sided squares side by side: every square gives two triangles, no triangle
    // twice, and the walk ends.
    Graph g;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const double x = 10.0 * i;
        g.Segment(2 * i, x, 0, 2 * i + 1, x, 10, i == 0 ? false : true);
        g.Segment(2 * i + 1, x, 10, 2 * i + 3, x + 10, 10);
        g.Segment(2 * i + 2, x + 10, 0, 2 * i, x, 0);
    }
    g.Segment(2 * n + 1, 10.0 * n, 10, 2 * n, 10.0 * n, 0);
    g.Walk();
    EXPECT_EQ(g.faces.size(), static_cast<std::size_t>(2 * n));
    std::vector<Tri> canon;
    for (const Tri& t : g.faces) canon.push_back(Canonical(t));
    std::sort(canon.begin(), canon.end());
    EXPECT_EQ(std::unique(canon.begin(), canon.end()), canon.end());
}

} // namespace
