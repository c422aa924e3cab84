// Navigation speed against reference implementations measured in the same run.
//
// PathQueries: a 128 x 128-cell walk area with scattered walls (about a fifth of the cells,
// from a fixed seed) and 200 start/goal pairs: random over the whole area (PathQueries/0), or N
// cell steps apart (|column difference| + |row difference| = N, PathQueries/N). Every search has
// the whole area as its window (radius 128), as a walker sent across the location has. Our planner (cell search, raw
// path through edge midpoints, two straightening passes) answers them; Recast/Detour answers the same queries on a
// navigation mesh made of exactly the same walkable triangles (one Detour polygon per walk
// triangle, linked as our triangles are), with A* over the polygons and its funnel string
// pulling. Both start from the triangle (polygon) under each end, found once beforehand, as a
// walker knows where it stands. Counters: microseconds of CPU time per query for both, the ratio
// ours / Detour, how many queries each answered, the ratio of the summed path lengths
// (ours / Detour) and each one's summed length over the summed straight-line distances.
//
// RayTests: 300 collision solids (octagonal prisms) and 2000 random segments through them. The
// solid list (Bullet trees) answers the nearest hit; the floor is a brute-force loop over every
// triangle of every solid with the engine's segment test. Counters: CPU microseconds per ray for both,
// the ratio, and the number of rays on which the two answers disagree: only a segment passing
// within rounding of an edge shared by two triangles can (the engine's test counts a point on an
// edge as a miss for both triangles, Bullet's as a hit).
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include "core/math/Geometry.h"
#include "location/CDO.h"
#include "location/CollisionModel.h"
#include "tests/location/WalkAreaFixture.h"

namespace {

// The thread's CPU time: both sides are single-threaded computation, and on a machine shared
// with builds the wall clock also counts the time the thread waited for a core.
struct Clock {
    using time_point = double;
    static double now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
};

double Seconds(double a, double b) { return b - a; }

std::vector<std::string> ScatteredWalls(int size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::string> rows(static_cast<std::size_t>(size), std::string(static_cast<std::size_t>(size), '.'));
    for (auto& r : rows)
        for (char& c : r)
            if (u(rng) < 0.2f) c = '#';
    return rows;
}

// A Detour mesh of one tile whose polygons are the area's triangles, in the same order.
struct DetourWorld {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;

    ~DetourWorld()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    bool Build(const Area& area)
    {
        Vector3 lo, hi;
        area.ComputeBounds(lo, hi);
        const float cs = 0.5f, ch = 0.5f;
        std::vector<unsigned short> verts;
        for (const Vector3& v : area.vertices) {
            verts.push_back(static_cast<unsigned short>(std::lround((v.x - lo.x) / cs)));
            verts.push_back(static_cast<unsigned short>(std::lround((v.y - lo.y) / ch)));
            verts.push_back(static_cast<unsigned short>(std::lround((v.z - lo.z) / cs)));
        }
        std::vector<unsigned short> polys;
        for (const AreaTriangle& t : area.triangles) {
            for (int k = 0; k < 3; ++k) polys.push_back(static_cast<unsigned short>(t.vertex[k]));
            for (int k = 0; k < 3; ++k)
                polys.push_back(t.neighbour[k] >= 0 ? static_cast<unsigned short>(t.neighbour[k]) : 0xffff);
        }
        std::vector<unsigned short> flags(area.triangles.size(), 1);
        std::vector<unsigned char> areas(area.triangles.size(), 0);
        dtNavMeshCreateParams p{};
        p.verts = verts.data();
        p.vertCount = static_cast<int>(area.vertices.size());
        p.polys = polys.data();
        p.polyFlags = flags.data();
        p.polyAreas = areas.data();
        p.polyCount = static_cast<int>(area.triangles.size());
        p.nvp = 3;
        p.walkableHeight = 2.0f;
        p.walkableRadius = 0.0f;
        p.walkableClimb = 1.0f;
        for (int i = 0; i < 3; ++i) {
            p.bmin[i] = lo[i];
            p.bmax[i] = hi[i] + 1.0f;
        }
        p.cs = cs;
        p.ch = ch;
        p.buildBvTree = true;
        unsigned char* data = nullptr;
        int dataSize = 0;
        if (!dtCreateNavMeshData(&p, &data, &dataSize)) return false;
        mesh = dtAllocNavMesh();
        if (dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) return false;
        query = dtAllocNavMeshQuery();
        return !dtStatusFailed(query->init(mesh, 65535));
    }

    // A point on the mesh and its polygon (the counterpart of a position's point and triangle).
    struct Place {
        dtPolyRef ref = 0;
        float p[3] = {0, 0, 0};
    };
    Place Locate(const Vector3& at)
    {
        dtQueryFilter filter;
        const float ext[3] = {1.0f, 5.0f, 1.0f};
        const float f[3] = {at.x, at.y, at.z};
        Place place;
        query->findNearestPoly(f, ext, &filter, &place.ref, place.p);
        return place;
    }

    // The straight path's length, or -1 when there is none.
    float Plan(const Place& from, const Place& to)
    {
        dtQueryFilter filter;
        const dtPolyRef a = from.ref, b = to.ref;
        const float* pa = from.p;
        const float* pb = to.p;
        if (!a || !b) return -1.0f;
        dtPolyRef corridor[4096];
        int n = 0;
        const dtStatus s = query->findPath(a, b, pa, pb, &filter, corridor, &n, 4096);
        if (dtStatusFailed(s) || n == 0 || corridor[n - 1] != b) return -1.0f;
        float straight[3 * 1024];
        int m = 0;
        query->findStraightPath(pa, pb, corridor, n, straight, nullptr, nullptr, &m, 1024);
        float length = 0.0f;
        for (int i = 0; i + 1 < m; ++i) {
            const float dx = straight[3 * i + 3] - straight[3 * i], dz = straight[3 * i + 5] - straight[3 * i + 2];
            length += std::sqrt(dx * dx + dz * dz);
        }
        return length;
    }
};

void PathQueries(benchmark::State& state)
{
    const int size = 128;
    walkfixture::WalkWorld w;
    w.Build(ScatteredWalls(size, 7));
    DetourWorld detour;
    if (!detour.Build(w.area)) {
        state.SkipWithError("the Detour mesh could not be built");
        return;
    }
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> cell(0, size - 1);
    const int steps = static_cast<int>(state.range(0));
    std::uniform_int_distribution<int> split(0, steps);
    std::vector<std::pair<Vector3, Vector3>> queries;
    while (queries.size() < 200) {
        const int c0 = cell(rng), r0 = cell(rng);
        int c1 = cell(rng), r1 = cell(rng);
        if (steps > 0) {
            const int across = split(rng);
            c1 = c0 + (rng() & 1 ? across : -across);
            r1 = r0 + (rng() & 1 ? steps - across : across - steps);
            if (c1 < 0 || c1 >= size || r1 < 0 || r1 >= size) continue;
        }
        if (w.Wall(c0, r0) || w.Wall(c1, r1)) continue;
        queries.emplace_back(w.Spot(c0, r0), w.Spot(c1, r1));
    }
    // Where the queries start and end, found once for both: walkers know their triangle.
    std::vector<std::pair<PathPoint, PathPoint>> ourPlaces;
    std::vector<std::pair<DetourWorld::Place, DetourWorld::Place>> theirPlaces;
    for (const auto& q : queries) {
        ourPlaces.emplace_back(w.area.DropToArea(q.first, 0, false), w.area.DropToArea(q.second, 0, false));
        theirPlaces.emplace_back(detour.Locate(q.first), detour.Locate(q.second));
    }
    AreaPosition* pos = w.area.NewPosition();
    PathBuffer path(1024);

    double ours = 0.0, theirs = 0.0, ourLength = 0.0, theirLength = 0.0, straight = 0.0;
    for (const auto& q : queries) straight += Vector3::Distance(q.first, q.second);
    int ourFound = 0, theirFound = 0;
    for (auto _ : state) {
        ourFound = theirFound = 0;
        ourLength = theirLength = 0.0;
        const auto t0 = Clock::now();
        for (const auto& [a, b] : ourPlaces) {
            pos->position = a.point;
            pos->triangle = a.triangle;
            if (w.grid.PlanPath(*pos, b.point, b.triangle, path, size)) {
                ++ourFound;
                ourLength += path.Length();
            }
        }
        const auto t1 = Clock::now();
        for (const auto& [a, b] : theirPlaces) {
            const float l = detour.Plan(a, b);
            if (l >= 0.0f) {
                ++theirFound;
                theirLength += l;
            }
        }
        const auto t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    w.area.DeletePosition(pos);
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(queries.size());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["detour_us"] = theirs / n * 1e6;
    state.counters["ratio"] = ours / theirs;
    state.counters["ours_found"] = ourFound;
    state.counters["detour_found"] = theirFound;
    state.counters["length_ratio"] = theirLength > 0 ? ourLength / theirLength : 0.0;
    state.counters["ours_over_straight"] = ourLength / straight;
    state.counters["detour_over_straight"] = theirLength / straight;
}
BENCHMARK(PathQueries)->Arg(0)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->Iterations(5);

// An octagonal prism with caps, centred at (x, z), from y0 up by height.
std::unique_ptr<CDO> Prism(float x, float z, float radius, float y0, float height)
{
    auto s = std::make_unique<CDO>();
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 0.785398f;
        s->bottom.push_back(Vector3(x + radius * std::cos(a), y0, z + radius * std::sin(a)));
        s->top.push_back(s->bottom.back() + Vector3(0, height, 0));
        s->sideEdges.push_back(static_cast<std::int16_t>(i));
        s->sideEdges.push_back(static_cast<std::int16_t>((i + 1) % 8));
    }
    for (int i = 1; i + 1 < 8; ++i) {
        s->capTriangles.push_back(0);
        s->capTriangles.push_back(static_cast<std::int16_t>(i + 1));
        s->capTriangles.push_back(static_cast<std::int16_t>(i));
    }
    s->bottomCap = true;
    s->topCap = true;
    return s;
}

// Every triangle of every enabled solid, as the models are built.
std::vector<Vector3> AllTriangles(const CDOList& list)
{
    std::vector<Vector3> out;
    for (const auto& s : list.solids) {
        for (std::size_t k = 0; k + 1 < s->sideEdges.size(); k += 2) {
            const auto a = static_cast<std::size_t>(s->sideEdges[k]), b = static_cast<std::size_t>(s->sideEdges[k + 1]);
            out.insert(out.end(), {s->bottom[a], s->bottom[b], s->top[a], s->top[a], s->bottom[b], s->top[b]});
        }
        for (std::size_t k = 0; k + 2 < s->capTriangles.size(); k += 3) {
            const auto p = static_cast<std::size_t>(s->capTriangles[k]),
                       q = static_cast<std::size_t>(s->capTriangles[k + 1]),
                       r = static_cast<std::size_t>(s->capTriangles[k + 2]);
            out.insert(out.end(), {s->bottom[p], s->bottom[r], s->bottom[q], s->top[p], s->top[q], s->top[r]});
        }
    }
    return out;
}

void RayTests(benchmark::State& state)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-500.0f, 500.0f);
    CDOList list;
    for (int i = 0; i < 300; ++i)
        list.solids.push_back(Prism(pos(rng), pos(rng), 8.0f, 0.0f, 10.0f + pos(rng) * 0.01f));
    list.BuildCollisionModels();
    const std::vector<Vector3> tris = AllTriangles(list);
    std::vector<std::pair<Vector3, Vector3>> rays;
    for (int i = 0; i < 2000; ++i)
        rays.emplace_back(Vector3(pos(rng), 60.0f, pos(rng)), Vector3(pos(rng), -5.0f, pos(rng)));

    double ours = 0.0, brute = 0.0;
    int disagree = 0, hits = 0;
    for (auto _ : state) {
        disagree = hits = 0;
        std::vector<Vector3> ourHits(rays.size());
        std::vector<bool> ourHit(rays.size());
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < rays.size(); ++i)
            ourHit[i] = list.RayTest(rays[i].first, rays[i].second, &ourHits[i], true);
        const auto t1 = Clock::now();
        std::vector<Vector3> bruteHits(rays.size());
        std::vector<bool> bruteHit(rays.size());
        for (std::size_t i = 0; i < rays.size(); ++i) {
            float best = 1e30f;
            for (std::size_t k = 0; k + 2 < tris.size(); k += 3) {
                Vector3 x;
                if (!SegmentHitsTriangle(&x, tris[k], tris[k + 1], tris[k + 2], rays[i].first, rays[i].second))
                    continue;
                const float d = Vector3::Distance(x, rays[i].first);
                if (d < best) {
                    best = d;
                    bruteHits[i] = x;
                    bruteHit[i] = true;
                }
            }
        }
        const auto t2 = Clock::now();
        for (std::size_t i = 0; i < rays.size(); ++i) {
            hits += ourHit[i];
            if (ourHit[i] != bruteHit[i] || (ourHit[i] && Vector3::Distance(ourHits[i], bruteHits[i]) > 0.01f))
                ++disagree;
        }
        ours += Seconds(t0, t1);
        brute += Seconds(t1, t2);
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(rays.size());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["brute_us"] = brute / n * 1e6;
    state.counters["ratio"] = ours / brute;
    state.counters["hits"] = hits;
    state.counters["disagree"] = disagree;
}
BENCHMARK(RayTests)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
