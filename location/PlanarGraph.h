// A planar graph that turns line segments lying in one plane into triangles.
//
// Segments are added one by one; their ends merge into shared vertices when they lie within the
// tolerance of each other on every axis. WalkFaces then walks the regions the segments enclose
// and reports each triangle it cuts from them, always wound positively about the plane's normal
// (a triangle forms only on the inner side of each of its edges: the side towards which
// direction x (P - start) points along the normal). A segment given one-sided bounds a region on
// its inner side only; a two-sided segment on both. Segments act as constraints: no triangle
// crosses one.
//
// All arithmetic is in double precision. Every vertex and edge lives in one chunked pool and is
// freed at once by Clear, SetPlane or the destructor; pointers stay valid until then. A graph
// lives for one build: SetPlane, AddSegment per segment, WalkFaces once, Clear.
//
// Lists are kept newest first (vertices of the graph, edges of a vertex); the tie-breaks of the
// face walk follow from that order.
#pragma once

#include <cstdint>

#include "core/math/Pool.h"

struct GraphEdge;

struct GraphVertex {
    double position[3];
    std::int32_t value; // the caller's value for this vertex
    GraphEdge* edges;   // edges that start here, newest first
    GraphVertex* next;
};

// A directed edge; its start is the vertex whose list holds it.
struct GraphEdge {
    GraphVertex* to;
    double direction[3]; // unit vector from start to end
    double side[3];      // direction x normal
    double offset;       // -(side . start)
    bool used;           // a side of a reported triangle
    bool constraint;     // later triangles must not cross this edge's segment
    GraphEdge* next;

    // Negative on the inner side of the edge's line.
    double SignedDistance(const double p[3]) const { return side[0] * p[0] + side[1] * p[1] + side[2] * p[2] + offset; }
};

class PlanarGraph {
public:
    using FaceCallback = void (*)(GraphVertex* v0, GraphVertex* v1, GraphVertex* v2, void* user);

    PlanarGraph();
    ~PlanarGraph();
    PlanarGraph(const PlanarGraph&) = delete;
    PlanarGraph& operator=(const PlanarGraph&) = delete;

    // Frees every vertex and edge; the plane stays.
    void Clear();
    // Clear, then the plane's unit normal and the merge tolerance.
    void SetPlane(const double normal[3], double tolerance);
    void AddSegment(const double p1[3], std::int32_t value1, const double p2[3], std::int32_t value2, bool twoSided);
    GraphEdge* FindEdge(const GraphVertex* from, const GraphVertex* to) const;
    void WalkFaces(FaceCallback callback, void* user);
    // The vertex closing the triangle on e1 = A->B with e2 = B->C and e3 = C->A (e3 may be a
    // record outside the graph): the vertex inside A, B, C nearest to A->B's line, else C; null
    // when a constraint edge would cross the triangle.
    GraphVertex* ChooseApex(const GraphEdge* e1, const GraphEdge* e2, const GraphEdge* e3) const;

    GraphVertex* Vertices() const { return vertices_; }
    double Tolerance() const { return tolerance_; }

private:
    GraphVertex* NewVertex(const double p[3], std::int32_t value);
    // A new edge from -> to pushed at the head of from's list.
    GraphEdge* NewEdge(GraphVertex* from, GraphVertex* to, bool constraint);
    // The reverse of edge (which starts at from), pushed at the head of to's list.
    GraphEdge* NewReverse(const GraphEdge* edge, GraphVertex* from, bool constraint);
    bool Matches(const double a[3], const double b[3]) const;

    Pool pool_;
    GraphVertex* vertices_ = nullptr;
    double normal_[3] = {0.0, 0.0, 1.0};
    double tolerance_ = 0.0;
    double innerLimit_ = 0.0; // -tolerance
};
