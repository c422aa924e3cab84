// The walk area's mesh operations: adjacency, subdivision, unused vertices, bounds, sketch edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/engine/Console.h"
#include "location/WalkArea.h"

namespace {

// Triangles are wound as the sketch editor makes them: (P1 - P0) x (P2 - P1) has y > 0, as for
// A(0, 0, 0), B(0, 0, 10), C(10, 0, 0).

TEST(AreaAdjacency, SharedEdgeLinksBothWaysWithOneCost)
{
    // (A, B, C) and (C, B, D) share B-C in opposite directions.
    Area a(0, 0, 0);
    a.vertices = {Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 0), Vector3(10, 0, 10)};
    a.AppendFaceTriangle(0, 1, 2);
    a.AppendFaceTriangle(2, 1, 3);
    a.BuildAdjacency();
    const AreaTriangle& t0 = a.triangles[0];
    const AreaTriangle& t1 = a.triangles[1];
    EXPECT_EQ(t0.neighbour[1], 1); // edge B-C
    EXPECT_EQ(t1.neighbour[0], 0); // edge C-B
    EXPECT_EQ(t0.neighbour[0], -1);
    EXPECT_EQ(t0.neighbour[2], -1);
    const Vector3 m(5, 0, 5);
    const float cost = Vector3::Distance(t0.centre, m) + Vector3::Distance(m, t1.centre);
    EXPECT_FLOAT_EQ(t0.crossCost[1], cost);
    EXPECT_FLOAT_EQ(t1.crossCost[0], cost);
    EXPECT_NEAR(t0.centre.x, 10.0f / 3, 1e-4f);
}

TEST(AreaAdjacency, SameDirectionEdgesDoNotLinkAndBadTrianglesAreRepaired)
{
    Area a(0, 0, 0);
    a.vertices = {Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(10, 0, 0), Vector3(10, 0, 10), Vector3(-10, 0, 10)};
    a.AppendFaceTriangle(0, 1, 2);
    a.AppendFaceTriangle(1, 2, 3); // wound the other way: y of the cross product < 0
    a.AppendFaceTriangle(0, 0, 4); // two equal corners
    a.BuildAdjacency();
    for (int i = 1; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(a.triangles[static_cast<std::size_t>(i)].vertex[k], a.triangles[0].vertex[k]);
    }

    // An invalid first triangle takes the first valid one: every triangle ends up valid.
    Area b(0, 0, 0);
    b.vertices = a.vertices;
    b.AppendFaceTriangle(1, 2, 3); // invalid
    b.AppendFaceTriangle(0, 1, 2); // valid
    b.BuildAdjacency();
    EXPECT_EQ(b.triangles[0].vertex[0], 0);
    EXPECT_EQ(b.triangles[0].vertex[1], 1);
    EXPECT_EQ(b.triangles[0].vertex[2], 2);

    Area empty(0, 0, 0);
    empty.BuildAdjacency(); // nothing to do
    EXPECT_EQ(empty.TriangleCount(), 0);
}

TEST(AreaSubdivide, SplitsLongEdgesSharingMidpoints)
{
    // Two triangles sharing the long edge B-C (length 200): one midpoint vertex serves both.
    Area a(0, 0, 0);
    a.vertices = {Vector3(0, 0, 0), Vector3(0, 0, 150), Vector3(150, 0, 0), Vector3(150, 0, 150)};
    a.AppendFaceTriangle(0, 1, 2);
    a.AppendFaceTriangle(2, 1, 3);
    a.triangles[0].groundType = 5;
    a.triangles[0].walkMask = 2;
    console.Init(64, 4096);
    a.Subdivide(100.0f);
    // Every edge is now at most 100 long, every triangle keeps the winding, all linked.
    for (const AreaTriangle& t : a.triangles) {
        for (int k = 0; k < 3; ++k) EXPECT_LE(Vector3::Distance(a.Corner(t, k), a.Corner(t, (k + 1) % 3)), 100.0f);
        EXPECT_GT(Vector3::Cross(a.Corner(t, 1) - a.Corner(t, 0), a.Corner(t, 2) - a.Corner(t, 1)).y, 0.0f);
        EXPECT_EQ(t.groundType, 0);
    }
    // No two vertices at one place: the shared midpoints were found again.
    for (std::size_t i = 0; i < a.vertices.size(); ++i)
        for (std::size_t j = i + 1; j < a.vertices.size(); ++j) EXPECT_NE(a.vertices[i], a.vertices[j]);
    // The inner edges are linked: only the 8 border pieces (4 sides of 150 split in two) stay open.
    int open = 0;
    for (const AreaTriangle& t : a.triangles)
        for (int k = 0; k < 3; ++k) open += t.neighbour[k] < 0;
    EXPECT_EQ(open, 8);
    EXPECT_EQ(a.triangles[0].walkMask, 2); // the changed triangle keeps its mask

    // Nothing to split with a non-positive or non-finite length.
    const int n = a.TriangleCount();
    a.Subdivide(0.0f);
    a.Subdivide(-3.0f);
    a.Subdivide(NAN);
    EXPECT_EQ(a.TriangleCount(), n);
    console.Free();
}

TEST(AreaSubdivide, EqualEdgesSplitOnlyEdgeZero)
{
    // An equilateral triangle with sides of exactly 100: edge 0 splits (>=), the others (>) do not,
    // and the halves are short, so one round splits once.
    Area a(0, 0, 0);
    const float h = 100.0f * std::sqrt(3.0f) / 2.0f;
    a.vertices = {Vector3(0, 0, 0), Vector3(50, 0, h), Vector3(100, 0, 0)};
    const float side = Vector3::Distance(a.vertices[0], a.vertices[1]);
    a.AppendFaceTriangle(0, 1, 2);
    a.Subdivide(side);
    EXPECT_EQ(a.TriangleCount(), 2);
    EXPECT_EQ(a.vertices.size(), 4u);
}

TEST(AreaVertices, RemoveUnusedRenumbersEdgesAndTriangles)
{
    Area a(0, 0, 0);
    for (int i = 0; i < 8; ++i) a.vertices.push_back(Vector3(static_cast<float>(i), 0, 0));
    a.edges = {-5, 7, 2, 4};
    a.AppendFaceTriangle(0, 1, 6);
    a.RemoveUnusedVertices(); // vertex 3 is unused
    EXPECT_EQ(a.vertices.size(), 7u);
    EXPECT_EQ(a.edges, (std::vector<std::int16_t>{-4, 6, 2, 3}));
    EXPECT_EQ(a.triangles[0].vertex[2], 5);
    EXPECT_EQ(a.vertices[3].x, 4.0f);
}

TEST(AreaVertices, BoundsAndSideOfLine)
{
    Area a(0, 0, 0);
    Vector3 lo(1, 1, 1), hi(1, 1, 1);
    a.ComputeBounds(lo, hi);
    EXPECT_EQ(lo, Vector3());
    EXPECT_EQ(hi, Vector3());
    a.vertices = {Vector3(1, 5, -2), Vector3(-3, 0, 4), Vector3(2, 7, 0)};
    a.UpdateBounds();
    EXPECT_EQ(a.boundsMin, Vector3(-3, 0, -2));
    EXPECT_EQ(a.boundsMax, Vector3(2, 7, 4));

    const Vector3 from(0, 0, 0), to(10, 0, 0);
    EXPECT_EQ(SideOfLine(from, to, Vector3(5, 0, 3)), SideOfLine(from, to, Vector3(5, 99, 3))); // height plays no part
    EXPECT_EQ(SideOfLine(from, to, Vector3(5, 0, 3)), -SideOfLine(from, to, Vector3(5, 0, -3)));
    EXPECT_EQ(SideOfLine(from, to, Vector3(5, 0, 0)), -1); // on the line
}

TEST(AreaSketch, EdgesShareVerticesAndStayWithin16Bits)
{
    Area a(0, 0, 0);
    EXPECT_TRUE(a.AddEdge(Vector3(0, 0, 0), Vector3(1, 0, 0), true));
    EXPECT_TRUE(a.AddEdge(Vector3(1, 0, 0), Vector3(0, 0, 0), true)); // vertex 0 cannot be marked two-sided
    EXPECT_EQ(a.vertices.size(), 2u);
    EXPECT_EQ(a.edges, (std::vector<std::int16_t>{0, 1, -1, 0}));

    // Past 32767 vertices an index would wrap: the edge is refused and nothing is added.
    a.vertices.resize(32767);
    EXPECT_TRUE(a.AddEdge(Vector3(0, 0, 0), Vector3(5, 5, 5), false)); // new vertex 32767 still fits
    EXPECT_EQ(a.edges.back(), 32767);
    const std::size_t edgesBefore = a.edges.size();
    EXPECT_FALSE(a.AddEdge(Vector3(6, 6, 6), Vector3(0, 0, 0), false));
    EXPECT_EQ(a.vertices.size(), 32768u);
    EXPECT_EQ(a.edges.size(), edgesBefore);
}

} // namespace
