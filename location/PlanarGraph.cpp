/*
 * Builds a graph of directed edges in one plane and cuts the regions they enclose into triangles.
 * AddSegment merges segment ends into shared vertices and links them. WalkFaces takes an unused
 * edge, turns inwards at its end, lets ChooseApex pick the third corner and reports the triangle,
 * marking its edges as used. Where a side was newly cut, the reverse edge carries the walk on into
 * the rest of the region. SetPlane has to come before the segments, since it empties the graph and
 * fixes the normal that gives edges their inner side.
 */
#include "location/PlanarGraph.h"

#include <cmath>
#include <new>

namespace {

constexpr std::uint32_t kChunkSize = 16384;

void Cross(const double a[3], const double b[3], double out[3])
{
    // Held in locals so that out may be the same array as a or b.
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A line of the plane: the signed distance side . P + offset.
struct Line {
    double side[3];
    double offset;
    double operator()(const double p[3]) const { return Dot(side, p) + offset; }
};

Line LineOf(const GraphEdge& e) { return Line{{e.side[0], e.side[1], e.side[2]}, e.offset}; }

// The line from a to b, computed as for a new edge.
Line LineFrom(const double a[3], const double b[3], const double normal[3])
{
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double len = std::sqrt(Dot(d, d));
    // For coinciding points d stays zero, so the line gives 0 everywhere and no point counts as
    // inside it.
    if (len != 0.0)
        for (double& c : d) c /= len;
    Line l{};
    Cross(d, normal, l.side);
    l.offset = -Dot(l.side, a);
    return l;
}

} // namespace

PlanarGraph::PlanarGraph() : pool_(kChunkSize) {}

PlanarGraph::~PlanarGraph() = default;

void PlanarGraph::Clear()
{
    pool_.FreeAll();
    vertices_ = nullptr;
}

void PlanarGraph::SetPlane(const double normal[3], double tolerance)
{
    // Existing edges hold sides worked out from the old normal, so they cannot outlive it.
    Clear();
    for (int i = 0; i < 3; ++i) normal_[i] = normal[i];
    tolerance_ = tolerance;
    innerLimit_ = -tolerance;
}

bool PlanarGraph::Matches(const double a[3], const double b[3]) const
{
    // A box test, not a distance: with a tolerance of 0.01, points 0.008 apart on both x and y
    // match although they lie about 0.011 apart.
    return std::fabs(a[0] - b[0]) <= tolerance_ && std::fabs(a[1] - b[1]) <= tolerance_ &&
           std::fabs(a[2] - b[2]) <= tolerance_;
}

GraphVertex* PlanarGraph::NewVertex(const double p[3], std::int32_t value)
{
    auto* v = new (pool_.Alloc(sizeof(GraphVertex))) GraphVertex{{p[0], p[1], p[2]}, value, nullptr, vertices_};
    vertices_ = v;
    return v;
}

GraphEdge* PlanarGraph::NewEdge(GraphVertex* from, GraphVertex* to, bool constraint)
{
    auto* e = new (pool_.Alloc(sizeof(GraphEdge))) GraphEdge{};
    e->to = to;
    double d[3] = {to->position[0] - from->position[0], to->position[1] - from->position[1],
                   to->position[2] - from->position[2]};
    const double len = std::sqrt(Dot(d, d));
    for (int i = 0; i < 3; ++i) e->direction[i] = len != 0.0 ? d[i] / len : 0.0;
    // With normal (0,0,1), an edge from (0,0,0) to (2,0,0) gets side (0,-1,0) and offset 0, so the
    // point (1,3,0) measures -3 and lies on the inner side.
    Cross(e->direction, normal_, e->side);
    e->offset = -Dot(e->side, from->position);
    e->used = false;
    e->constraint = constraint;
    e->next = from->edges;
    from->edges = e;
    return e;
}

GraphEdge* PlanarGraph::NewReverse(const GraphEdge* edge, GraphVertex* from, bool constraint)
{
    GraphVertex* start = edge->to;
    auto* e = new (pool_.Alloc(sizeof(GraphEdge))) GraphEdge{};
    e->to = from;
    for (int i = 0; i < 3; ++i) {
        e->direction[i] = -edge->direction[i];
        e->side[i] = -edge->side[i];
    }
    e->offset = -Dot(e->side, start->position);
    e->used = false;
    e->constraint = constraint;
    e->next = start->edges;
    start->edges = e;
    return e;
}

GraphEdge* PlanarGraph::FindEdge(const GraphVertex* from, const GraphVertex* to) const
{
    for (GraphEdge* e = from->edges; e; e = e->next)
        if (e->to == to) return e;
    return nullptr;
}

void PlanarGraph::AddSegment(const double p1[3], std::int32_t value1, const double p2[3], std::int32_t value2,
                             bool twoSided)
{
    GraphVertex* v1 = nullptr;
    GraphVertex* v2 = nullptr;
    // An end that meets an existing vertex takes over its position and value; the value passed in
    // is dropped.
    for (GraphVertex* v = vertices_; v && !(v1 && v2); v = v->next) {
        if (!v1 && Matches(v->position, p1)) v1 = v;
        if (!v2 && Matches(v->position, p2)) v2 = v;
    }
    if (v1 && v1 == v2) return;
    if (!v1 && !v2 && Matches(p1, p2)) return;
    if (!v1) v1 = NewVertex(p1, value1);
    if (!v2) v2 = NewVertex(p2, value2);
    GraphEdge* forward = FindEdge(v1, v2);
    if (!forward) forward = NewEdge(v1, v2, true);
    // The reverse bounds the other side but is no constraint itself, as an edge on the same
    // segment already is one.
    if (twoSided && !FindEdge(v2, v1)) NewReverse(forward, v1, false);
}

GraphVertex* PlanarGraph::ChooseApex(const GraphEdge* e1, const GraphEdge* e2, const GraphEdge* e3) const
{
    GraphVertex* a = e3->to;
    GraphVertex* b = e1->to;
    GraphVertex* c = e2->to;
    GraphVertex* x = c;
    double best = -1e9;
    // A vertex must lie deeper than the tolerance inside e1 but may lie on the other two lines. Of
    // distances -2 and -5 the -2 wins; on a tie the newest vertex stays, because the comparison is
    // strict.
    for (GraphVertex* v = vertices_; v; v = v->next) {
        if (v == a || v == b || v == c) continue;
        const double d1 = e1->SignedDistance(v->position);
        if (d1 < innerLimit_ && e2->SignedDistance(v->position) <= 0.0 && e3->SignedDistance(v->position) <= 0.0 &&
            d1 > best) {
            x = v;
            best = d1;
        }
    }
    const Line l1 = LineOf(*e1);
    const GraphEdge* bx = FindEdge(b, x);
    const Line l2 = bx ? LineOf(*bx) : LineFrom(b->position, x->position, normal_);
    const GraphEdge* xa = FindEdge(x, a);
    const Line l3 = xa ? LineOf(*xa) : LineFrom(x->position, a->position, normal_);

    // An edge that starts or ends at a corner crosses when its other end lies inside both lines
    // meeting there, however far away. One that has no end at a corner crosses when it and side
    // B->X or X->A each separate the other's ends.
    for (const GraphVertex* v = vertices_; v; v = v->next) {
        for (const GraphEdge* e = v->edges; e; e = e->next) {
            if (!e->constraint) continue;
            const GraphVertex* t = e->to;
            const double* pv = v->position;
            const double* pt = t->position;
            bool crosses;
            if (v == a)
                crosses = t != b && t != x && l1(pt) < 0.0 && l3(pt) < 0.0;
            else if (v == b)
                crosses = t != x && t != a && l1(pt) < 0.0 && l2(pt) < 0.0;
            else if (v == x)
                crosses = t != a && t != b && l2(pt) < 0.0 && l3(pt) < 0.0;
            else if (t == a)
                crosses = v != b && v != x && l1(pv) < 0.0 && l3(pv) < 0.0;
            else if (t == b)
                crosses = v != x && v != a && l1(pv) < 0.0 && l2(pv) < 0.0;
            else if (t == x)
                crosses = v != a && v != b && l2(pv) < 0.0 && l3(pv) < 0.0;
            else {
                const Line le = LineOf(*e);
                auto apart = [](double s, double u) { return (s < 0.0) != (u < 0.0); };
                crosses = (apart(l2(pv), l2(pt)) && apart(le(b->position), le(x->position))) ||
                          (apart(l3(pv), l3(pt)) && apart(le(x->position), le(a->position)));
            }
            if (crosses) return nullptr;
        }
    }
    return x;
}

void PlanarGraph::WalkFaces(FaceCallback callback, void* user)
{
    bool again = true;
    while (again) {
        again = false;
        for (GraphVertex* a = vertices_; a; a = a->next) {
            for (GraphEdge* e1 = a->edges; e1; e1 = e1->next) {
                if (e1->used) continue;
                GraphVertex* b = e1->to;
                if (!b->edges) continue;

                // The next edge: the sharpest turn towards the inner side of e1.
                GraphEdge* e2 = b->edges;
                // An edge straight back to A is no turn. The 0 left here gives way to any inner
                // edge, and if there is none the check after the loop skips e1.
                double bestDistance = 0.0;
                double bestDot = 0.0;
                if (e2->to != a) {
                    bestDistance = e1->SignedDistance(e2->to->position);
                    if (bestDistance < 0.0) bestDot = Dot(e1->direction, e2->direction);
                }
                for (GraphEdge* e = e2->next; e; e = e->next) {
                    if (e->to == a) continue;
                    const double d = e1->SignedDistance(e->to->position);
                    const double dot = Dot(e1->direction, e->direction);
                    // Once an inner edge is held, the smaller dot wins: after an edge along
                    // (1,0,0), a turn to (0,1,0) gives 0 and one to (-0.6,0.8,0) gives -0.6, so
                    // the second is taken.
                    if (d < 0.0 && (bestDistance >= 0.0 || dot < bestDot)) {
                        e2 = e;
                        bestDistance = d;
                        bestDot = dot;
                    }
                }
                if (!(bestDistance < innerLimit_) || e2->used) continue;
                GraphVertex* c = e2->to;

                GraphEdge* e3 = FindEdge(c, a);
                if (e3 && e3->used) continue;
                // C->A may not exist, and is not needed if a nearer apex is found, so a record on
                // the stack serves for the ChooseApex call without entering the graph.
                GraphEdge closing{};
                if (!e3) {
                    closing.to = a;
                    double d[3] = {a->position[0] - c->position[0], a->position[1] - c->position[1],
                                   a->position[2] - c->position[2]};
                    const double len = std::sqrt(Dot(d, d));
                    for (int i = 0; i < 3; ++i) closing.direction[i] = len != 0.0 ? d[i] / len : 0.0;
                    Cross(closing.direction, normal_, closing.side);
                    closing.offset = -Dot(closing.side, c->position);
                    e3 = &closing;
                }

                GraphVertex* x = ChooseApex(e1, e2, e3);
                if (!x) continue;
                GraphEdge* bx = FindEdge(b, x);
                if (!bx)
                    bx = NewEdge(b, x, false);
                else if (bx->used)
                    continue;
                GraphEdge* xa = FindEdge(x, a);
                if (!xa)
                    xa = NewEdge(x, a, false);
                else if (xa->used)
                    continue;

                e1->used = true;
                bx->used = true;
                xa->used = true;
                // The walk goes on using these vertices and edges, so the callback must not clear
                // the graph.
                callback(a, b, x, user);

                // A side cut through the region may have more of it beyond, so its reverse becomes
                // a start for another triangle and a constraint that protects this one. It goes to
                // the head of a list the walk may have passed, hence another pass. A square of
                // four one-sided edges gives two triangles this way, sharing a diagonal. The
                // passes end because an ordered pair of vertices gets at most one edge.
                if (!bx->constraint && !FindEdge(x, b)) {
                    NewReverse(bx, b, true);
                    again = true;
                }
                if (!xa->constraint && !FindEdge(a, x)) {
                    NewReverse(xa, x, true);
                    again = true;
                }
            }
        }
    }
}
