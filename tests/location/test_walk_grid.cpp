// The path search over a walk grid, the ".area" file and path following with obstacles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "LocationTestUtil.h"
#include "TestUtil.h"
#include "core/base/Keyboard.h"
#include "core/io/Stream.h"
#include "location/Location.h"
#include "location/WalkAreaFixture.h"
#include "location/WalkGrid.h"
#include "location/WalkObstacles.h"
#include "platform/Events.h"

namespace {

using walkfixture::WalkWorld;

// Two walls with their gaps at opposite ends: the way from the top left to the bottom right
// snakes right, then left, then right again.
const std::vector<std::string> kMaze = {
    "..........", //
    "..........", //
    "..........", //
    "#########.", //
    "..........", //
    "..........", //
    ".#########", //
    "..........", //
    "..........", //
    "..........", //
};

// Whether the point lies inside a wall cell by more than a hair (the way may touch a wall's
// corner).
bool InsideWall(const WalkWorld& w, const Vector3& p)
{
    const float fx = (p.x - w.grid.OriginX()) / w.cell;
    const float fz = (p.z - w.grid.OriginZ()) / w.cell;
    const int c = static_cast<int>(std::floor(fx));
    const int r = static_cast<int>(std::floor(fz));
    if (c < 0 || r < 0 || c >= w.Columns() || r >= w.Rows()) return true; // off the grid
    if (!w.Wall(c, r)) return false;
    const float margin = 0.01f;
    const float ix = fx - static_cast<float>(c), iz = fz - static_cast<float>(r);
    return ix * w.cell > margin && (1 - ix) * w.cell > margin && iz * w.cell > margin && (1 - iz) * w.cell > margin;
}

struct Planned {
    bool ok = false;
    std::vector<Vector3> points;
};

Planned Plan(WalkWorld& w, const Vector3& from, const Vector3& to, int radius = 20, std::int32_t filter = 0)
{
    AreaPosition* pos = w.area.NewPosition();
    pos->walkFilter = filter;
    const PathPoint start = w.Drop(from);
    pos->position = start.point;
    pos->triangle = start.triangle;
    const PathPoint goal = w.Drop(to);
    PathBuffer path(1024);
    Planned out;
    out.ok = w.grid.PlanPath(*pos, goal.point, goal.triangle, path, radius);
    for (int i = 0; i < path.count; ++i) out.points.push_back(path[i].point);
    if (out.ok) {
        EXPECT_EQ(pos->path, &path);
    } else {
        EXPECT_EQ(pos->path, nullptr);
    }
    w.area.DeletePosition(pos);
    return out;
}

// The shortest route between two cells over the centres of walkable cells (8 neighbours; a
// diagonal step only where both cells beside it are walkable).
float GridRoute(const WalkWorld& w, int c0, int r0, int c1, int r1)
{
    const int n = w.Columns() * w.Rows();
    std::vector<float> dist(static_cast<std::size_t>(n), 1e30f);
    std::vector<bool> done(static_cast<std::size_t>(n), false);
    dist[static_cast<std::size_t>(r0 * w.Columns() + c0)] = 0;
    for (;;) {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (!done[static_cast<std::size_t>(i)] &&
                (best < 0 || dist[static_cast<std::size_t>(i)] < dist[static_cast<std::size_t>(best)]))
                best = i;
        if (best < 0 || dist[static_cast<std::size_t>(best)] >= 1e30f) return 1e30f;
        if (best == r1 * w.Columns() + c1) return dist[static_cast<std::size_t>(best)];
        done[static_cast<std::size_t>(best)] = true;
        const int c = best % w.Columns(), r = best / w.Columns();
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                const int nc = c + dc, nr = r + dr;
                if ((dc == 0 && dr == 0) || nc < 0 || nr < 0 || nc >= w.Columns() || nr >= w.Rows() || w.Wall(nc, nr))
                    continue;
                if (dc != 0 && dr != 0 && (w.Wall(c + dc, r) || w.Wall(c, r + dr))) continue;
                const float step = (dc != 0 && dr != 0 ? 1.41421356f : 1.0f) * w.cell;
                float& d = dist[static_cast<std::size_t>(nr * w.Columns() + nc)];
                d = std::min(d, dist[static_cast<std::size_t>(best)] + step);
            }
    }
}

float Length(const std::vector<Vector3>& pts)
{
    float sum = 0;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) sum += Vector3::Distance(pts[i], pts[i + 1]);
    return sum;
}

TEST(WalkGridMaze, PathGoesThroughTheGapsAvoidsWallsAndIsNearlyShortest)
{
    WalkWorld w;
    w.Build(kMaze);
    const Vector3 start = w.Spot(1, 1);
    const Vector3 goal = w.Spot(8, 8);
    const Planned p = Plan(w, start, goal);
    ASSERT_TRUE(p.ok);
    ASSERT_GE(p.points.size(), 2u);
    EXPECT_NEAR(p.points.front().x, start.x, 1e-3f);
    EXPECT_NEAR(p.points.front().z, start.z, 1e-3f);
    EXPECT_NEAR(p.points.back().x, goal.x, 1e-3f);
    EXPECT_NEAR(p.points.back().z, goal.z, 1e-3f);

    bool throughFirstGap = false, throughSecondGap = false;
    for (std::size_t i = 0; i + 1 < p.points.size(); ++i) {
        const Vector3 a = p.points[i], b = p.points[i + 1];
        const int steps = 1 + static_cast<int>(Vector3::Distance(a, b) / 0.25f);
        for (int s = 0; s <= steps; ++s) {
            const Vector3 q = a + (b - a) * (static_cast<float>(s) / static_cast<float>(steps));
            ASSERT_FALSE(InsideWall(w, q)) << "sample " << q.x << ", " << q.z << " on segment " << i;
            const int c = static_cast<int>(std::floor((q.x - w.grid.OriginX()) / w.cell));
            const int r = static_cast<int>(std::floor((q.z - w.grid.OriginZ()) / w.cell));
            if (r == 3 && c == 9) throughFirstGap = true;
            if (r == 6 && c == 0) throughSecondGap = true;
        }
    }
    EXPECT_TRUE(throughFirstGap);
    EXPECT_TRUE(throughSecondGap);

    // The shortest route over the grid: cell centre to cell centre, diagonals allowed where they
    // cut no wall corner, plus the way from the start point to its cell centre and from the goal
    // cell centre to the goal.
    const float gridRoute = GridRoute(w, 1, 1, 8, 8) + Vector3::Distance(start, w.CellCentre(1, 1)) +
                            Vector3::Distance(w.CellCentre(8, 8), goal);
    // Nothing is shorter than the taut string around the four wall ends.
    const std::vector<Vector3> taut = {
        start, Vector3(40, 0, -20), Vector3(40, 0, -10), Vector3(-40, 0, 10), Vector3(-40, 0, 20), goal};
    const float got = Length(p.points);
    EXPECT_GE(got, Length(taut) - 1e-3f);
    EXPECT_LE(got, gridRoute * 1.03f) << "planned " << got << " against the grid route " << gridRoute;
}

TEST(WalkGridMaze, ClosedGapMakesTheGoalUnreachable)
{
    std::vector<std::string> closed = kMaze;
    closed[3] = "##########";
    WalkWorld w;
    w.Build(closed);
    const Planned p = Plan(w, w.Spot(1, 1), w.Spot(8, 8), 10000000);
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(w.grid.IsReachable(w.Spot(1, 1), w.Spot(8, 8), 10000000, 0));
    EXPECT_TRUE(w.grid.IsReachable(w.Spot(1, 1), w.Spot(8, 1), 10000000, 0));
}

TEST(WalkGridSearch, WindowReachesExactlyRadiusCells)
{
    WalkWorld w;
    w.Build({"........"});
    WalkCell* start = w.grid.CellAtColumnRow(1, 0);
    WalkCell* goal = w.grid.CellAtColumnRow(5, 0);
    std::vector<WalkCell*> chain;
    EXPECT_TRUE(w.grid.CellReachable(start, goal, &chain, 4, 0));
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain.front(), start);
    EXPECT_EQ(chain.back(), goal);
    EXPECT_FALSE(w.grid.CellReachable(start, goal, nullptr, 3, 0));
    EXPECT_FALSE(w.grid.CellReachable(start, goal, nullptr, -1, 0));
    EXPECT_FALSE(w.grid.CellReachable(nullptr, goal, nullptr, 4, 0));

    chain.clear();
    EXPECT_TRUE(w.grid.CellReachable(start, start, &chain, 0, 0));
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], start);
}

TEST(WalkGridSearch, OneSidedPassageIsSearchedOnlyFromTheOpenSide)
{
    WalkWorld w;
    w.Build({"..."});
    WalkCell* left = w.grid.CellAtColumnRow(0, 0);
    WalkCell* middle = w.grid.CellAtColumnRow(1, 0);
    middle->passable[kWalkLeft] = 0; // left -> middle open, middle -> left closed
    EXPECT_TRUE(w.grid.CellReachable(left, middle, nullptr, 5, 0));
    EXPECT_FALSE(w.grid.CellReachable(middle, left, nullptr, 5, 0));
}

TEST(WalkGridSearch, WalkMasksKeepFilteredWalkersOut)
{
    // A fence of cells in column 2 whose triangles admit type 1 only.
    WalkWorld w;
    w.Build({".....", ".....", "....."});
    for (int r = 0; r < 3; ++r) {
        WalkCell* c = w.grid.CellAtColumnRow(2, r);
        w.grid.TriangleOf(*c, 0)->walkMask = 1;
        w.grid.TriangleOf(*c, 1)->walkMask = 1;
    }
    const Vector3 from = w.Spot(0, 1), to = w.Spot(4, 1);
    const struct {
        std::int32_t filter;
        bool reaches;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Plan(w, from, to, 20, c.filter).ok, c.reaches) << "filter " << c.filter;
    }
}

TEST(WalkGridSearch, ChangesAfterASearchReachTheNextSearch)
{
    // Each case plans once from the left to the right (the search then holds what it read of
    // the cells on the way), changes the cells of the middle column, and plans again.
    using Change = void (*)(WalkWorld&, WalkCell&);
    const struct {
        const char* what;
        Change before;
        Change after;
        std::int32_t filter;
        bool reachesBefore, reachesAfter;
    } cases[] = {
        {"walk mask narrowed", nullptr, [](WalkWorld& w, WalkCell& c) { w.grid.SetCellWalkMask(c, 1); }, 2, true,
         false},
        {"walk mask narrowed to the walker's type", nullptr,
         [](WalkWorld& w, WalkCell& c) { w.grid.SetCellWalkMask(c, 3); }, 2, true, true},
        {"walk mask widened", [](WalkWorld& w, WalkCell& c) { w.grid.SetCellWalkMask(c, 1); },
         [](WalkWorld& w, WalkCell& c) { w.grid.SetCellWalkMask(c, -1); }, 2, false, true},
        {"triangle changed in place", nullptr,
         [](WalkWorld& w, WalkCell& c) {
             w.grid.TriangleOf(c, 0)->walkMask = 4;
             w.grid.TriangleOf(c, 1)->walkMask = 4;
         },
         2, true, false},
        {"way in closed", nullptr,
         [](WalkWorld& w, WalkCell& c) { w.grid.Neighbour(c, kWalkLeft)->passable[kWalkRight] = 0; }, 0, true, false},
        {"way in opened", [](WalkWorld& w, WalkCell& c) { w.grid.Neighbour(c, kWalkLeft)->passable[kWalkRight] = 0; },
         [](WalkWorld& w, WalkCell& c) { w.grid.Neighbour(c, kWalkLeft)->passable[kWalkRight] = 1; }, 0, false, true},
    };
    for (const auto& c : cases) {
        WalkWorld w;
        w.Build({".....", ".....", "....."});
        const auto middleColumn = [&w](Change change) {
            for (int r = 0; r < w.Rows(); ++r) change(w, *w.grid.CellAtColumnRow(2, r));
        };
        if (c.before) middleColumn(c.before);
        const Vector3 from = w.Spot(0, 1), to = w.Spot(4, 1);
        EXPECT_EQ(Plan(w, from, to, 20, c.filter).ok, c.reachesBefore) << c.what;
        EXPECT_EQ(w.grid.IsReachable(from, to, 20, c.filter), c.reachesBefore) << c.what;
        middleColumn(c.after);
        EXPECT_EQ(Plan(w, from, to, 20, c.filter).ok, c.reachesAfter) << c.what;
        EXPECT_EQ(w.grid.IsReachable(from, to, 20, c.filter), c.reachesAfter) << c.what;
        for (int r = 0; r < w.Rows(); ++r) {
            const WalkCell& m = *w.grid.CellAtColumnRow(2, r);
            EXPECT_EQ(w.grid.TriangleOf(m, 0)->walkMask, w.grid.TriangleOf(m, 1)->walkMask) << c.what;
        }
    }
}

TEST(WalkGridSearch, BlockedTriangleBendsTheStraightenedPath)
{
    WalkWorld w;
    w.Build({".......", ".......", "......."});
    const Vector3 from = w.Spot(0, 1), to = w.Spot(6, 1);
    const Planned open = Plan(w, from, to);
    ASSERT_TRUE(open.ok);
    // Straight across: every point on the line z = centre.
    for (const Vector3& p : open.points) EXPECT_NEAR(p.z, from.z, 1e-3f);

    WalkCell* mid = w.grid.CellAtColumnRow(3, 1);
    w.grid.TriangleOf(*mid, 0)->blocked = 1;
    w.grid.TriangleOf(*mid, 1)->blocked = 1;
    const Planned bent = Plan(w, from, to);
    ASSERT_TRUE(bent.ok); // the cell search ignores blocked triangles, the straight walk does not
    bool offLine = false;
    for (const Vector3& p : bent.points) offLine |= std::fabs(p.z - from.z) > 1e-3f;
    EXPECT_TRUE(offLine);
}

TEST(WalkGridSearch, ShiftHeldGivesTheRawPathThroughEdgeMidpoints)
{
    WalkWorld w;
    w.Build({"......"});
    const Vector3 from = w.Spot(0, 0), to = w.Spot(5, 0);
    // Straightened: every point (the crossings of the triangles' edges) on the straight line.
    const Planned straight = Plan(w, from, to);
    ASSERT_TRUE(straight.ok);
    for (const Vector3& p : straight.points) EXPECT_NEAR(p.z, from.z, 1e-3f);

    std::uint16_t shift = 0;
    for (int scan = 1; scan < Keyboard::kNumScan && !shift; ++scan)
        if (Keyboard::ScanToCode(scan) == Keyboard::kLShift) shift = static_cast<std::uint16_t>(scan);
    ASSERT_NE(shift, 0);
    keyboard.Reset();
    keyboard.HandleMessage(platform::Event::KeyDown(shift));
    keyboard.Update();
    const Planned raw = Plan(w, from, to);
    keyboard.Reset();
    ASSERT_TRUE(raw.ok);
    ASSERT_GT(raw.points.size(), 2u);
    // Raw: the midpoints of the shared edges, all on the row's centre line, half a cell apart.
    for (std::size_t i = 1; i + 1 < raw.points.size(); ++i) {
        EXPECT_NEAR(raw.points[i].z, w.CellCentre(0, 0).z, 1e-3f) << "point " << i;
        const float fx = (raw.points[i].x - w.grid.OriginX()) / (w.cell * 0.5f);
        EXPECT_NEAR(fx, std::round(fx), 1e-4f) << "point " << i;
    }
}

TEST(WalkGridSearch, LongPathsStayWithinTheirBuffers)
{
    // A corridor of 700 cells: its straight walk crosses two edges per cell, more points than a
    // path buffer holds, so the first pass fills the path and the resampling sees 50 samples
    // plus nearly a full buffer. Every path keeps to its own capacity, however small.
    WalkWorld w;
    w.Build({std::string(700, '.')});
    const PathPoint start = w.Drop(w.Spot(0, 0));
    const PathPoint goal = w.Drop(w.Spot(699, 0));
    for (int capacity : {1024, 300, 16, 2}) {
        AreaPosition* pos = w.area.NewPosition();
        pos->position = start.point;
        pos->triangle = start.triangle;
        PathBuffer path(capacity);
        EXPECT_TRUE(w.grid.PlanPath(*pos, goal.point, goal.triangle, path, 1000)) << capacity;
        EXPECT_LE(path.count, path.Capacity()) << capacity;
        EXPECT_GE(path.count, 2) << capacity;
        for (int i = 0; i < path.count; ++i) EXPECT_LT(std::fabs(path[i].point.z), 5.0f) << capacity; // in the row
        w.area.DeletePosition(pos);
    }
}

// A 16 x 16 picture with scattered walls (a fixed pattern, about a fifth of the cells).
std::vector<std::string> ScatteredPicture()
{
    std::vector<std::string> rows(16, std::string(16, '.'));
    unsigned state = 12345u;
    for (std::string& r : rows)
        for (char& c : r) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 5 == 0) c = '#';
        }
    // The cells the searches start and end in are open.
    for (const auto& [c, r] : {std::pair{0, 0}, {15, 15}, {8, 0}, {9, 0}, {0, 15}, {15, 0}, {3, 2}, {12, 12}})
        rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = '.';
    return rows;
}

// One query of the search: cells, radius and the walker's filter; the fence of column 7 admits
// type 1 only.
struct SearchQuery {
    int c0, r0, c1, r1, radius;
    std::int32_t filter;
};

struct SearchAnswer {
    bool reached = false;
    std::vector<std::pair<int, int>> chain;
    Planned plan;
    bool operator==(const SearchAnswer& o) const
    {
        if (reached != o.reached || chain != o.chain || plan.ok != o.plan.ok ||
            plan.points.size() != o.plan.points.size())
            return false;
        for (std::size_t i = 0; i < plan.points.size(); ++i)
            if (std::memcmp(&plan.points[i], &o.plan.points[i], sizeof(Vector3)) != 0) return false;
        return true;
    }
};

void BuildFencedWorld(WalkWorld& w)
{
    w.Build(ScatteredPicture());
    for (int r = 0; r < w.Rows(); ++r) {
        if (w.Wall(7, r)) continue;
        WalkCell* c = w.grid.CellAtColumnRow(7, r);
        w.grid.TriangleOf(*c, 0)->walkMask = 1;
        w.grid.TriangleOf(*c, 1)->walkMask = 1;
    }
}

SearchAnswer Ask(WalkWorld& w, const SearchQuery& q)
{
    SearchAnswer a;
    std::vector<WalkCell*> chain;
    const std::int32_t mask = q.filter & w.grid.TriangleOf(*w.grid.CellAtColumnRow(q.c0, q.r0), 0)->walkMask;
    a.reached = w.grid.CellReachable(w.grid.CellAtColumnRow(q.c0, q.r0), w.grid.CellAtColumnRow(q.c1, q.r1), &chain,
                                     q.radius, mask);
    if (a.reached)
        for (const WalkCell* c : chain) a.chain.emplace_back(c->column, c->row);
    a.plan = Plan(w, w.Spot(q.c0, q.r0), w.Spot(q.c1, q.r1), q.radius, q.filter);
    return a;
}

TEST(WalkGridSearch, SearchesInARowGiveTheAnswersOfFreshSearches)
{
    // Long and short, wide and narrow windows over the same cells, filters that the fence of
    // column 7 lets through or not: each answer on a grid that searched before must be the
    // answer on a grid that never searched.
    const std::vector<SearchQuery> queries = {
        {0, 0, 15, 15, 16, 0},  {0, 0, 15, 15, 16, 2}, {0, 0, 15, 15, 16, 1}, {15, 15, 0, 0, 20, 0},
        {8, 0, 0, 15, 15, 0},   {0, 15, 15, 0, 15, 0}, {0, 0, 3, 2, 3, 0},    {0, 0, 3, 2, 2, 0},
        {15, 15, 12, 12, 3, 0}, {0, 0, 0, 0, 0, 0},    {8, 0, 9, 0, 1, 2},    {0, 15, 15, 0, 15, 2},
    };
    WalkWorld shared;
    BuildFencedWorld(shared);
    std::vector<SearchAnswer> fresh;
    for (const SearchQuery& q : queries) {
        WalkWorld w;
        BuildFencedWorld(w);
        ASSERT_FALSE(w.Wall(q.c0, q.r0) || w.Wall(q.c1, q.r1)) << q.c0 << "," << q.r0 << " " << q.c1 << "," << q.r1;
        fresh.push_back(Ask(w, q));
    }
    int reached = 0;
    for (const SearchAnswer& a : fresh) reached += a.reached;
    EXPECT_GT(reached, 3);
    EXPECT_LT(reached, static_cast<int>(queries.size()));
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < queries.size(); ++k) {
            const std::size_t i =
                round == 1 ? queries.size() - 1 - k : (k * 5 + static_cast<std::size_t>(round)) % queries.size();
            EXPECT_TRUE(Ask(shared, queries[i]) == fresh[i]) << "query " << i << " round " << round;
        }
    }
}

TEST(WalkGridSearch, SearchesLongAfterAFloodAreNotMisledByItsMarks)
{
    // A flood marks every cell it reaches; tens of thousands of searches later (each of which
    // looks at one cell only) a search over the same cells must still find its way as on a
    // fresh grid, however many searches lay between.
    WalkWorld fresh;
    BuildFencedWorld(fresh);
    const SearchQuery check{15, 15, 0, 0, 20, 0};
    const SearchAnswer expected = Ask(fresh, check);
    ASSERT_TRUE(expected.reached);
    WalkWorld w;
    BuildFencedWorld(w);
    WalkCell* corner = w.grid.CellAtColumnRow(0, 0);
    for (int between : {65533, 65534, 65535, 65536, 65537}) {
        EXPECT_TRUE(w.grid.CellReachable(corner, w.grid.CellAtColumnRow(15, 15), nullptr, 20, 0));
        for (int i = 0; i < between; ++i) w.grid.CellReachable(corner, corner, nullptr, 0, 0);
        std::vector<WalkCell*> chain;
        EXPECT_TRUE(w.grid.CellReachable(w.grid.CellAtColumnRow(15, 15), corner, &chain, 20, 0)) << between;
        std::vector<std::pair<int, int>> cells;
        for (const WalkCell* c : chain) cells.emplace_back(c->column, c->row);
        EXPECT_EQ(cells, expected.chain) << between;
    }
}

TEST(WalkGridSearch, RandomGroundPointStaysOnReachableGround)
{
    WalkWorld w;
    w.Build(kMaze);
    const Vector3 from = w.Spot(2, 1);
    for (int i = 0; i < 40; ++i) {
        Vector3 p;
        ASSERT_TRUE(w.grid.RandomGroundPoint(&p, from, from, 30.0f, 30.0f, 0, nullptr));
        WalkCell* c = w.grid.CellAt(p.x, p.z);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(w.Wall(c->column, c->row));
        EXPECT_LT(c->row, 3) << "the flood from above the wall cannot pass it within 3 cells";
        EXPECT_FLOAT_EQ(p.y, 0.0f);
    }
    // Away from a point on the right: only cells at or left of the centre's column.
    const Vector3 away(100, 0, from.z);
    for (int i = 0; i < 20; ++i) {
        Vector3 p;
        ASSERT_TRUE(w.grid.RandomGroundPoint(&p, from, from, 30.0f, 30.0f, 0, &away));
        EXPECT_LE(w.grid.CellAt(p.x, p.z)->column, 2);
    }
    // Silly distances neither overflow nor fail.
    Vector3 p;
    EXPECT_TRUE(w.grid.RandomGroundPoint(&p, from, from, NAN, 1e30f, 0, nullptr));
}

TEST(WalkGridSearch, StraightWalkAlongAnEdgeWithSignedZeroSidesStaysFinite)
{
    // A walk from (5, 0) towards -x along z = 0: the side of a point on that line is -0 for
    // x < 0 and +0 from x = 0 on. The walk leaves T0 through corner A = (-4, 0) into T1, whose
    // edge A-B lies on the line with ends on "both sides": it has no crossing point.
    Area area(0, 0, 0);
    area.vertices = {Vector3(-4, 0, 0), Vector3(0, 0, -6), Vector3(8, 0, 3), Vector3(2, 0, 0)};
    AreaTriangle t0, t1;
    t0.vertex[0] = 0, t0.vertex[1] = 1, t0.vertex[2] = 2; // A, C, D
    t1.vertex[0] = 1, t1.vertex[1] = 0, t1.vertex[2] = 3; // C, A, B
    t0.neighbour[0] = 1;
    t1.neighbour[0] = 0;
    area.triangles = {t0, t1};
    PathBuffer path(16);
    const bool walked =
        area.WalkTest(PathPoint{Vector3(5, 0, 0), &area.triangles[0]}, PathPoint{Vector3(-5, 0, 0), nullptr}, path, 0);
    EXPECT_FALSE(walked);
    ASSERT_GE(path.count, 1);
    for (int i = 0; i < path.count; ++i) {
        EXPECT_TRUE(std::isfinite(path[i].point.x) && std::isfinite(path[i].point.z)) << "point " << i;
    }
}

TEST(WalkGridSearch, WalkFromACornerAwayFromItsOppositeEdgeFails)
{
    WalkWorld w;
    w.Build({"..", ".."});
    AreaTriangle* a = w.grid.TriangleOf(*w.grid.CellAtColumnRow(0, 0), 0); // corners (u+1,t+1), (u+1,t), (u,t)
    const Vector3 corner = w.area.Corner(*a, 2);                           // the cell's first corner
    PathBuffer path(16);
    // From that corner away from the triangle, on a line that misses its opposite side.
    EXPECT_FALSE(w.area.WalkTest(PathPoint{corner, a}, PathPoint{corner + Vector3(-5, 0, 3), nullptr}, path, 0));
    EXPECT_EQ(path.count, 0);
}

// ---------------------------------------------------------------- the ".area" file

struct AreaBytes {
    std::string bytes;
    void I32(std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void F32(float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void I16(std::int16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
    void U8(std::uint8_t v) { bytes.push_back(static_cast<char>(v)); }
};

// One triangle over three vertices with the given neighbour indices, for a grid of one cell.
std::string OneTriangleFile(std::int32_t neighbour, bool cells, bool ready)
{
    AreaBytes b;
    b.I32(1); // committed
    b.I32(1);
    b.I32(0), b.I32(1), b.I32(2);
    b.I32(3);
    for (float f : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 0.f, 0.f, 10.f}) b.F32(f);
    b.I32(2);
    b.I16(-1), b.I16(2); // a two-sided sketch edge 1 -> 2
    for (int j = 0; j < 3; ++j) b.F32(1.5f), b.I32(neighbour);
    b.I32(4);  // ground type
    b.I32(8);  // walk flags
    b.I32(-1); // walk mask
    if (cells) {
        b.I32(0), b.I32(-1), b.U8(0x5);
        if (ready) b.U8(1);
    }
    return b.bytes;
}

TEST(AreaFile, WriteThenReadGivesTheSameArea)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    WalkWorld w;
    w.Build(kMaze);
    w.area.triangles[3].groundType = 9;
    w.area.triangles[4].walkFlags = 6;
    w.area.triangles[5].walkMask = 0x200;
    w.area.edges = {-1, 2, 3, 4};
    ASSERT_TRUE(w.grid.WriteAreaFile("walk.area"));

    WalkWorld r;
    r.Build({"..........", "..........", "..........", "..........", "..........", "..........", "..........",
             "..........", "..........", "##########"});
    std::string error;
    ASSERT_TRUE(r.grid.ReadAreaFile("walk.area", &error)) << error;
    EXPECT_TRUE(r.grid.walkAreaReady);
    ASSERT_EQ(r.area.TriangleCount(), w.area.TriangleCount());
    EXPECT_EQ(r.area.committedCount, w.area.committedCount);
    EXPECT_EQ(r.area.vertices, w.area.vertices);
    EXPECT_EQ(r.area.edges, w.area.edges);
    for (int i = 0; i < w.area.TriangleCount(); ++i) {
        const AreaTriangle& a = w.area.triangles[static_cast<std::size_t>(i)];
        const AreaTriangle& b = r.area.triangles[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.vertex[k], b.vertex[k]);
            EXPECT_EQ(a.neighbour[k], b.neighbour[k]);
            EXPECT_EQ(a.crossCost[k], b.crossCost[k]);
        }
        EXPECT_EQ(a.groundType, b.groundType);
        EXPECT_EQ(a.walkFlags, b.walkFlags);
        EXPECT_EQ(a.walkMask, b.walkMask);
        EXPECT_EQ(b.centre, Vector3()); // centres are not stored
    }
    for (std::size_t i = 0; i < w.grid.Cells().size(); ++i) {
        const WalkCell& a = w.grid.Cells()[i];
        const WalkCell& b = r.grid.Cells()[i];
        EXPECT_EQ(a.triangle[0], b.triangle[0]);
        EXPECT_EQ(a.triangle[1], b.triangle[1]);
        EXPECT_EQ(std::memcmp(a.passable, b.passable, 4), 0);
    }
    // The read area is searchable once linked again (the centres come back).
    r.grid.LinkWalkTriangles();
    EXPECT_TRUE(Plan(r, r.Spot(1, 1), r.Spot(8, 8)).ok);
}

TEST(AreaFile, ClearedAreaWritesFourZerosThenCellsAndFlag)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    Area area(0, 0, 0);
    WalkGrid grid(area);
    ASSERT_TRUE(grid.Create(2, 1, 0, 0, 1, 1));
    ASSERT_TRUE(grid.WriteAreaFile("empty.area"));
    const std::string bytes = testutil::ReadFile(dir / "empty.area");
    ASSERT_EQ(bytes.size(), 16u + 2 * 9 + 1);
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, '\0'));
    AreaBytes cell;
    cell.I32(-1), cell.I32(-1), cell.U8(0);
    EXPECT_EQ(bytes.substr(16, 18), cell.bytes + cell.bytes);
    EXPECT_EQ(bytes.back(), '\0');
}

TEST(AreaFile, NeighbourIndicesOutsideTheArea)
{
    Area area(0, 0, 0);
    WalkGrid grid(area);
    ASSERT_TRUE(grid.Create(1, 1, 0, 0, 10, 10));
    for (std::int32_t n : {1, 2, 1000, -2, -1}) {
        const std::string f = OneTriangleFile(n, true, true);
        ASSERT_TRUE(grid.ReadAreaBytes(f.data(), f.size())) << n;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(area.triangles[0].neighbour[j], -1) << n;
    }
    const std::string self = OneTriangleFile(0, true, true);
    ASSERT_TRUE(grid.ReadAreaBytes(self.data(), self.size()));
    EXPECT_EQ(area.triangles[0].neighbour[0], 0);
}

TEST(AreaFile, OptionalCellBlockAndReadyFlag)
{
    Area area(0, 0, 0);
    WalkGrid grid(area);
    ASSERT_TRUE(grid.Create(1, 1, 0, 0, 10, 10));
    const struct {
        bool cells, ready;
        bool expectReady;
        int cellA;
    } cases[] = {
        {false, false, false, -1}, // area block only: reads, not ready, no cell walk data
        {true, false, false, 0},   // cells without the flag byte
        {true, true, true, 0},
    };
    for (const auto& c : cases) {
        grid.Cells()[0].triangle[0] = 77; // stale data of an older area
        const std::string f = OneTriangleFile(-1, c.cells, c.ready);
        std::string error;
        ASSERT_TRUE(grid.ReadAreaBytes(f.data(), f.size(), &error)) << error;
        EXPECT_EQ(grid.walkAreaReady, c.expectReady);
        EXPECT_EQ(grid.Cells()[0].triangle[0], c.cellA);
        EXPECT_EQ(grid.Cells()[0].triangle[1], -1);
        EXPECT_EQ(area.triangles[0].groundType, 4);
        EXPECT_EQ(area.triangles[0].walkFlags, 8);
        ASSERT_EQ(area.edges.size(), 2u);
        EXPECT_EQ(area.edges[0], -1);
    }
    EXPECT_EQ(grid.Cells()[0].passable[0], 1);
    EXPECT_EQ(grid.Cells()[0].passable[1], 0);
    EXPECT_EQ(grid.Cells()[0].passable[2], 1);
}

TEST(AreaFile, DamagedFilesAreRefusedAndChangeNothing)
{
    const std::string good = OneTriangleFile(-1, true, true);
    auto patched = [&](std::size_t at, std::int32_t value) {
        std::string s = good;
        std::memcpy(s.data() + at, &value, 4);
        return s;
    };
    const float nan = std::nanf("");
    std::string nanVertex = good;
    std::memcpy(nanVertex.data() + 24 + 4, &nan, 4);
    // Offsets: committed 0, N 4, indices 8..19, V 20, vertices 24..59, E 60, edges 64..67,
    // links 68..91, values 92..103, cells 104..112, flag 113.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"cut in the committed count", good.substr(0, 3)},
        {"cut in the triangle indices", good.substr(0, 14)},
        {"cut in the vertices", good.substr(0, 40)},
        {"cut in the links", good.substr(0, 80)},
        {"cut in the walk masks", good.substr(0, 102)},
        {"cut in the cell block", good.substr(0, 108)},
        {"bytes after the ready flag", good + "x"},
        {"huge triangle count", patched(4, 0x7fffffff)},
        {"negative triangle count", patched(4, -3)},
        {"committed beyond the triangles", patched(0, 2)},
        {"negative committed count", patched(0, -1)},
        {"huge vertex count", patched(20, 0x10000000)},
        {"vertex index past the vertices", patched(16, 3)},
        {"negative vertex index", patched(8, -1)},
        {"odd edge count", patched(60, 1)},
        {"sketch edge vertex past the vertices", patched(64, 0x00070001)},
        {"cell triangle past the area", patched(104, 1)},
        {"vertex not a number", nanVertex},
    };
    Area area(0, 0, 0);
    WalkGrid grid(area);
    ASSERT_TRUE(grid.Create(1, 1, 0, 0, 10, 10));
    ASSERT_TRUE(grid.ReadAreaBytes(good.data(), good.size()));
    area.triangles[0].groundType = 42; // marks the area that must survive
    AreaPosition* pos = area.NewPosition();
    pos->triangle = &area.triangles[0];
    for (const auto& c : cases) {
        std::string error;
        ASSERT_FALSE(grid.ReadAreaBytes(c.bytes.data(), c.bytes.size(), &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        ASSERT_EQ(area.TriangleCount(), 1) << c.what;
        EXPECT_EQ(area.triangles[0].groundType, 42) << c.what;
        EXPECT_EQ(grid.Cells()[0].triangle[0], 0) << c.what;
        EXPECT_TRUE(grid.walkAreaReady) << c.what;
        EXPECT_EQ(pos->triangle, &area.triangles[0]) << c.what;
    }
    // A file for a grid of another size is damaged too.
    WalkGrid wider(area);
    ASSERT_TRUE(wider.Create(2, 1, 0, 0, 10, 10));
    EXPECT_FALSE(wider.ReadAreaBytes(good.data(), good.size()));
    area.DeletePosition(pos);
}

TEST(AreaFile, MissingFileAndRefusedWritePath)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    WalkWorld w;
    w.Build({"..."});
    std::string error;
    EXPECT_FALSE(w.grid.ReadAreaFile("nothing.area", &error));
    EXPECT_EQ(w.area.TriangleCount(), 6);
    EXPECT_FALSE(w.grid.WriteAreaFile("../outside.area", &error));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "outside.area"));
}

TEST(WalkGridCreate, RefusesBadSizes)
{
    Area area(0, 0, 0);
    WalkGrid grid(area);
    ASSERT_TRUE(grid.Create(3, 2, 0, 0, 1, 1));
    const struct {
        int w, h;
        float cw, cd;
    } bad[] = {{0, 5, 1, 1},  {5, -1, 1, 1},  {1 << 13, 1 << 13, 1, 1}, {4, 4, 0, 1},
               {4, 4, 1, -2}, {4, 4, NAN, 1}, {4, 4, 1, INFINITY}};
    for (const auto& b : bad) {
        EXPECT_FALSE(grid.Create(b.w, b.h, 0, 0, b.cw, b.cd));
        EXPECT_EQ(grid.Columns(), 3);
        EXPECT_EQ(grid.Rows(), 2);
    }
    int c = 0, r = 0;
    EXPECT_EQ(grid.CellIndexAt(-0.5f, 0.5f, &c, &r), 0); // truncation toward zero: column 0
    EXPECT_EQ(grid.CellIndexAt(-1.5f, 0.5f, &c, &r), -1);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(grid.CellIndexAt(NAN, 0.5f, &c, &r), -1);
    EXPECT_EQ(grid.CellIndexAt(1e30f, 0.5f, &c, &r), -1);
}

// ---------------------------------------------------------------- path following

// One sector over the whole grid listing the given positions.
class ListObstacles : public WalkObstacles {
public:
    int SectorColumns() const override { return 1; }
    int SectorRows() const override { return 1; }
    bool SectorAt(float, float, int* c, int* r) const override
    {
        *c = 0;
        *r = 0;
        return true;
    }
    void CollectObstacles(int, int, std::vector<ObstacleEntry>& out) const override
    {
        out.insert(out.end(), list.begin(), list.end());
    }
    std::vector<ObstacleEntry> list;
};

struct Follower {
    WalkWorld w;
    ListObstacles obstacles;
    PathBuffer path{1024};
    AreaPosition* mover = nullptr;

    explicit Follower(const std::vector<std::string>& picture)
    {
        w.Build(picture);
        w.grid.SetObstacles(&obstacles);
        mover = w.area.NewPosition();
        mover->size = 4.0f;
    }
    bool PlanTo(const Vector3& from, const Vector3& to)
    {
        const PathPoint a = w.Drop(from);
        mover->position = a.point;
        mover->triangle = a.triangle;
        const PathPoint b = w.Drop(to);
        return w.grid.PlanPath(*mover, b.point, b.triangle, path, 50);
    }
    AreaPosition* AddObstacle(std::int32_t id, const Vector3& at, float size)
    {
        AreaPosition* p = w.area.NewPosition();
        const PathPoint d = w.Drop(at);
        p->position = d.point;
        p->triangle = d.triangle;
        p->size = size;
        obstacles.list.push_back({id, p});
        return p;
    }
};

TEST(PathFollowing, WalksToTheEndWithoutObstacles)
{
    Follower f({"......"});
    ASSERT_TRUE(f.PlanTo(f.w.Spot(0, 0), f.w.Spot(5, 0)));
    int steps = 0;
    while (f.w.grid.StepAlongPath(*f.mover, 1.0f, 10)) ASSERT_LT(++steps, 100);
    EXPECT_NEAR(f.mover->position.x, f.w.Spot(5, 0).x, 1e-3f);
}

TEST(PathFollowing, StopsBeforeAnOccupiedDestination)
{
    Follower f({"......"});
    ASSERT_TRUE(f.PlanTo(f.w.Spot(0, 0), f.w.Spot(5, 0)));
    f.AddObstacle(7, f.w.Spot(5, 0), 120.0f); // covers the destination and reaches back to the mover
    const Vector3 before = f.mover->position;
    EXPECT_FALSE(f.w.grid.StepAlongPath(*f.mover, 1.0f, 10));
    EXPECT_EQ(f.mover->position, before);
}

TEST(PathFollowing, SideStepTurnsAwayFromTheBlockerFirst)
{
    Follower f({".........", ".........", ".........", ".........", "........."});
    const Vector3 from = f.w.Spot(1, 2), to = f.w.Spot(8, 2);
    ASSERT_TRUE(f.PlanTo(from, to));
    // Heading +x; the blocker stands ahead and a little toward lower z.
    f.AddObstacle(3, from + Vector3(3.0f, 0.0f, -1.0f), 4.0f);
    ASSERT_TRUE(f.w.grid.StepAlongPath(*f.mover, 2.0f, 20));
    EXPECT_GT(f.mover->position.z, from.z + 0.5f) << "stepped toward higher z, away from the blocker";
    ASSERT_NE(f.mover->path, nullptr);
    const PathBuffer& p = *f.mover->path;
    EXPECT_NEAR(p[p.count - 1].point.x, to.x, 1e-3f); // re-planned to the old destination
}

TEST(PathFollowing, ObjectsWithoutSizeAndTheMoverItselfNeverBlock)
{
    Follower f({"......"});
    ASSERT_TRUE(f.PlanTo(f.w.Spot(0, 0), f.w.Spot(5, 0)));
    f.AddObstacle(1, f.w.Spot(0, 0) + Vector3(1, 0, 0), 0.0f);
    f.AddObstacle(2, f.w.Spot(0, 0) + Vector3(1, 0, 0), -5.0f);
    f.obstacles.list.push_back({3, f.mover});
    f.obstacles.list.push_back({3, f.mover}); // listed twice by two sectors
    float score = 0;
    EXPECT_EQ(f.w.grid.FindBlocker(*f.mover, nullptr, nullptr, &score), nullptr);
    const Vector3 before = f.mover->position;
    EXPECT_TRUE(f.w.grid.StepAlongPath(*f.mover, 1.0f, 10));
    EXPECT_NEAR(f.mover->position.x, before.x + 1.0f, 1e-4f);
}

TEST(PathFollowing, BlockerScoreAndNearestObstacle)
{
    Follower f({"......"});
    f.mover->position = f.w.Spot(2, 0);
    AreaPosition* near = f.AddObstacle(1, f.w.Spot(2, 0) + Vector3(1, 0, 0), 4.0f);
    f.AddObstacle(2, f.w.Spot(2, 0) + Vector3(3, 0, 0), 4.0f);
    std::vector<AreaPosition*> overlaps;
    float score = 0;
    EXPECT_EQ(f.w.grid.FindBlocker(*f.mover, nullptr, &overlaps, &score), near);
    EXPECT_EQ(overlaps.size(), 2u);
    EXPECT_FLOAT_EQ(score, (1.0f - 4.0f) + 2.0f * 4.0f);
    // At x + 2.9 both are in the way; the second overlaps more, the first is found first.
    EXPECT_EQ(WalkGrid::NearestPathObstacle(overlaps, f.w.Spot(2, 0) + Vector3(2.9f, 0, 0), false), overlaps[1]);
    EXPECT_EQ(WalkGrid::NearestPathObstacle(overlaps, f.w.Spot(2, 0) + Vector3(2.9f, 0, 0), true), overlaps[0]);
    // No obstacles installed: nothing blocks.
    f.w.grid.SetObstacles(nullptr);
    EXPECT_EQ(f.w.grid.FindBlocker(*f.mover, nullptr, nullptr, nullptr), nullptr);
}

TEST(WalkGridProbes, ProbeSnapAndNearestCell)
{
    WalkWorld w;
    w.Build({"#..", "..."});
    Vector3 p;
    AreaTriangle* t = nullptr;
    EXPECT_EQ(w.grid.ProbeGround(w.Spot(1, 0).x + 1, 50, w.Spot(1, 0).z - 2, &p, &t), 2);
    EXPECT_NE(t, nullptr);
    EXPECT_EQ(w.grid.ProbeGround(w.Spot(0, 0).x, 0, w.Spot(0, 0).z, &p, &t), 0); // the wall cell
    EXPECT_EQ(w.grid.ProbeGround(1000, 0, 0, &p, &t), 0);

    // A point in the wall cell snaps into a neighbour, 0.1 inside its border.
    const Vector3 inWall = w.Spot(0, 0);
    ASSERT_TRUE(w.grid.SnapToWalkArea(inWall, &p, &t));
    WalkCell* c = w.grid.CellAt(p.x, p.z);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(w.Wall(c->column, c->row));
    // A point on a cell's diagonal is moved off it and still lands.
    const Vector3 diag(w.grid.OriginX() + 13.0f, 0.0f, w.grid.OriginZ() + 13.0f); // on cell (1, 1)'s diagonal
    ASSERT_TRUE(w.grid.SnapToWalkArea(diag, &p, &t));
    EXPECT_NEAR(p.x, diag.x + 0.05f, 1e-4f);
}

// Points exactly on the lines the walk triangles share (corners, cell edges, diagonals, the grid's
// own border) stand on ground; the point's own cell is asked first, A before B, so the first
// triangle holding the point is the one reported. Only a wall all around the point, or ground
// farther away than a hair, leaves it without ground.
TEST(WalkGridProbes, PointsOnCornersEdgesAndDiagonalsFindGround)
{
    WalkWorld w;
    w.Build({"..", ".#"}); // cells 10 x 10 from (-10, -10); cell (1, 1) has no ground
    struct Case {
        const char* what;
        float u, t;      // the point in cells from the grid's origin
        int column, row; // the cell of the triangle expected; -1 no ground
        int which;       // 0 triangle A, 1 triangle B
    };
    const Case cases[] = {
        {"the grid's first corner", 0.0f, 0.0f, 0, 0, 0},
        {"the middle vertex, beside the wall cell", 1.0f, 1.0f, 0, 1, 0},
        {"the edge between two cells with ground", 1.0f, 0.5f, 1, 0, 1},
        {"the edge above the wall cell", 1.5f, 1.0f, 1, 0, 1},
        {"the edge left of the wall cell", 1.0f, 1.5f, 0, 1, 0},
        {"the middle of a diagonal", 0.5f, 0.5f, 0, 0, 0},
        {"a quarter along a diagonal", 1.25f, 0.25f, 1, 0, 0},
        {"inside triangle B", 0.2f, 0.7f, 0, 0, 1},
        {"the grid's right border", 2.0f, 0.5f, 1, 0, 0},
        {"the grid's top right corner", 2.0f, 0.0f, 1, 0, 0},
        {"the grid's bottom left corner", 0.0f, 2.0f, 0, 1, 1},
        {"the grid's left border", 0.0f, 1.5f, 0, 1, 1},
        {"inside the wall cell", 1.6f, 1.4f, -1, -1, 0},
        {"the wall cell's far corner", 2.0f, 2.0f, -1, -1, 0},
        {"the wall cell's diagonal", 1.5f, 1.5f, -1, -1, 0},
        {"a twentieth of a unit past the right border", 2.005f, 0.5f, -1, -1, 0},
        {"a twentieth of a unit past the left border", -0.005f, 0.5f, -1, -1, 0},
    };
    for (const Case& c : cases) {
        const float x = w.grid.OriginX() + c.u * w.cell;
        const float z = w.grid.OriginZ() + c.t * w.cell;
        Vector3 p(-1, -1, -1);
        AreaTriangle* t = nullptr;
        const int found = w.grid.ProbeGround(x, 50.0f, z, &p, &t);
        if (c.column < 0) {
            EXPECT_EQ(found, 0) << c.what;
            EXPECT_EQ(t, nullptr) << c.what;
            continue;
        }
        ASSERT_EQ(found, 2) << c.what;
        const WalkCell* cell = w.grid.CellAtColumnRow(c.column, c.row);
        ASSERT_NE(cell, nullptr) << c.what;
        EXPECT_EQ(t, &w.area.triangles[static_cast<std::size_t>(cell->triangle[c.which])]) << c.what;
        EXPECT_FLOAT_EQ(p.x, x) << c.what;
        EXPECT_FLOAT_EQ(p.z, z) << c.what;
        EXPECT_NEAR(p.y, 0.0f, 0.05f) << c.what;
    }
}

// Developer points placed by a location description ("point" rows) on grid corners and edges:
// each is found by its name at its place, and an actor sent there finds ground under it.
TEST(WalkGridProbes, DeveloperPointsOnGridCornersAndEdgesStandOnGround)
{
    loctest::GameDir game;
    const std::string text = "(location \"data\\locations\\p\\p.trn\" (size 6 6 50 0.5)\n"
                             "    (texture \"data\\locations\\p\\grass\" 1 60 160 60)\n"
                             "    (point \"corner\" -50 100)\n"
                             "    (point \"edge\" 25 -100)\n"
                             "    (point \"grid_corner\" -150 -150))\n";
    std::vector<LocationDescription> parsed;
    std::string error;
    ASSERT_TRUE(ParseLocationDescriptions(text, "p.locgen", &parsed, &error)) << error;
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].points.size(), 3u);
    auto loc = loctest::LoadGenerated(parsed[0]);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->lists.devObjects.size(), 3u);
    const struct {
        const char* name;
        float x, z;
    } points[] = {{"corner", -50, 100}, {"edge", 25, -100}, {"grid_corner", -150, -150}};
    for (const auto& p : points) {
        ASSERT_NE(loc->FindDevObjectByName(p.name), nullptr) << p.name;
        const Vector3 at = loc->GetDevObjectPos(p.name);
        EXPECT_FLOAT_EQ(at.x, p.x) << p.name;
        EXPECT_FLOAT_EQ(at.z, p.z) << p.name;
        Vector3 ground;
        AreaTriangle* t = nullptr;
        ASSERT_EQ(loc->ProbeGround(at.x, at.y, at.z, &ground, &t), 2) << p.name;
        EXPECT_NE(t, nullptr) << p.name;
        EXPECT_NEAR(ground.y, at.y, 0.05f) << p.name;
    }
}

} // namespace
