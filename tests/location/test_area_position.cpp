// Positions on the walk area: following a path, walk masks, the area's list of positions.
#include <gtest/gtest.h>

#include <vector>

#include "location/AreaPosition.h"
#include "location/WalkArea.h"
#include "location/WalkAreaFixture.h"

namespace {

PathBuffer MakePath(std::initializer_list<Vector3> points, AreaTriangle* tri = nullptr)
{
    PathBuffer p(static_cast<int>(points.size()));
    for (const Vector3& v : points) p.Append(v, tri);
    return p;
}

TEST(PathBufferTest, CapacityCountAndLength)
{
    PathBuffer small(0);
    EXPECT_EQ(small.Capacity(), 2);
    EXPECT_TRUE(small.Append(Vector3(0, 0, 0), nullptr));
    EXPECT_TRUE(small.Append(Vector3(3, 4, 0), nullptr));
    EXPECT_FALSE(small.Append(Vector3(9, 9, 9), nullptr)); // dropped, never written past the end
    EXPECT_EQ(small.count, 2);
    EXPECT_FLOAT_EQ(small.Length(), 5.0f);
    PathBuffer one(4);
    one.Append(Vector3(1, 2, 3), nullptr);
    EXPECT_FLOAT_EQ(one.Length(), 0.0f);
}

// A long buffer stores its points as they come: every point appended up to the capacity keeps
// its place and value through the growths, a point appended from the buffer itself included
// (at every growth among others), and the capacity still ends it.
TEST(PathBufferTest, LongPathsKeepTheirPointsUpToTheCapacity)
{
    for (const int capacity : {PathBuffer::kFirstPoints, PathBuffer::kFirstPoints + 1, 100, 1024}) {
        PathBuffer path(capacity);
        AreaTriangle triangles[3];
        std::vector<PathPoint> expected;
        for (int i = 0; i < capacity; ++i) {
            // Powers of two (where the storage grows) and every third point repeat the point
            // before, read from the buffer's own storage.
            const bool fromItself = i > 0 && (i % 3 == 0 || (i & (i - 1)) == 0);
            if (fromItself) {
                expected.push_back(expected.back());
                ASSERT_TRUE(path.Append(path[i - 1])) << capacity << " " << i;
            } else {
                expected.push_back(PathPoint{Vector3(float(i), 0.0f, 2.0f * float(i)), &triangles[i % 3]});
                ASSERT_TRUE(path.Append(expected.back())) << capacity << " " << i;
            }
        }
        EXPECT_TRUE(path.Full()) << capacity;
        EXPECT_FALSE(path.Append(Vector3(-1, -1, -1), nullptr)) << capacity;
        EXPECT_EQ(path.count, capacity);
        for (int i = 0; i < capacity; ++i) {
            ASSERT_EQ(path[i].point, expected[static_cast<std::size_t>(i)].point) << capacity << " " << i;
            ASSERT_EQ(path[i].triangle, expected[static_cast<std::size_t>(i)].triangle) << capacity << " " << i;
        }
        // Emptied and filled again, the stored points are written over in place.
        path.count = 0;
        ASSERT_TRUE(path.Append(Vector3(7, 8, 9), nullptr));
        EXPECT_EQ(path.count, 1);
        EXPECT_EQ(path[0].point, Vector3(7, 8, 9));
        EXPECT_EQ(path[1].point, expected[1].point);
    }
}

TEST(AreaPositionTest, AdvanceAlongSegments)
{
    PathBuffer path = MakePath({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 5)});
    AreaPosition pos;
    pos.SetPath(path[0], &path);
    EXPECT_FLOAT_EQ(pos.segmentLength, 10.0f);
    EXPECT_EQ(pos.direction, Vector3(1, 0, 0));

    EXPECT_TRUE(pos.Advance(4.0f));
    EXPECT_EQ(pos.position, Vector3(4, 0, 0));
    // Exactly at the end of the first segment: on to the next one, at its start.
    EXPECT_TRUE(pos.Advance(6.0f));
    EXPECT_EQ(pos.segment, 1);
    EXPECT_EQ(pos.position, Vector3(10, 0, 0));
    EXPECT_EQ(pos.direction, Vector3(0, 0, 1));
    EXPECT_FALSE(pos.Advance(100.0f)); // the end: standing on the last point
    EXPECT_EQ(pos.position, Vector3(10, 0, 5));
    EXPECT_FALSE(pos.Advance(1.0f));

    // Inside the loop a remaining distance equal to the new segment's length stays on it.
    pos.SetPath(path[0], &path);
    EXPECT_TRUE(pos.Advance(5.0f));
    EXPECT_TRUE(pos.Advance(10.0f));
    EXPECT_EQ(pos.segment, 1);
    EXPECT_EQ(pos.position, Vector3(10, 0, 5));
}

TEST(AreaPositionTest, PathsWithoutASegment)
{
    const struct {
        const char* what;
        std::vector<Vector3> points;
    } cases[] = {
        {"no points", {}},
        {"one point", {Vector3(1, 2, 3)}},
        {"two equal points", {Vector3(1, 2, 3), Vector3(1, 2, 3)}},
    };
    for (const auto& c : cases) {
        PathBuffer path(4);
        for (const Vector3& v : c.points) path.Append(v, nullptr);
        AreaPosition pos;
        pos.SetPath(Vector3(1, 2, 3), nullptr, &path);
        EXPECT_EQ(pos.direction, Vector3(0, 0, 1)) << c.what;
        EXPECT_EQ(pos.segmentLength, 0.0f) << c.what;
        EXPECT_FALSE(pos.Advance(0.5f)) << c.what;
        EXPECT_EQ(pos.position, Vector3(1, 2, 3)) << c.what;
    }
}

TEST(AreaPositionTest, WalkMaskRefusesAndKeepsThePosition)
{
    AreaTriangle open;    // mask -1
    AreaTriangle typeOne; // admits type 1 only
    typeOne.walkMask = 1;
    AreaTriangle alsoOne;
    alsoOne.walkMask = 1;
    PathBuffer path(3);
    path.Append(Vector3(0, 0, 0), &open);
    path.Append(Vector3(10, 0, 0), &typeOne);
    path.Append(Vector3(20, 0, 0), &alsoOne);

    const struct {
        std::int32_t filter;
        AreaTriangle* standing;
        bool moves;
    } cases[] = {
        {0, &open, true},    // no filter: everywhere
        {1, &open, true},    // shares a bit
        {2, &open, false},   // refused
        {2, &typeOne, true}, // may go on through triangles like its own
    };
    for (const auto& c : cases) {
        AreaPosition pos;
        pos.walkFilter = c.filter;
        pos.SetPath(path[0], &path);
        pos.triangle = c.standing;
        pos.Advance(4.0f);
        const bool moved = pos.Advance(8.0f);
        EXPECT_EQ(moved, c.moves) << "filter " << c.filter;
        if (!c.moves) {
            EXPECT_EQ(pos.position, Vector3(4, 0, 0)) << "filter " << c.filter;
        }
    }
}

TEST(AreaPositions, ListSpareAndClear)
{
    walkfixture::WalkWorld w;
    w.Build({"..", ".."});
    AreaPosition* a = w.area.NewPosition();
    AreaPosition* b = w.area.NewPosition();
    EXPECT_EQ(w.area.Positions(), b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->direction, Vector3(0, 0, 1));

    AreaPosition* spare = w.area.GetSparePosition();
    EXPECT_EQ(w.area.GetSparePosition(), spare);
    w.area.DeletePosition(spare); // not listed: the list stays as it was
    EXPECT_EQ(w.area.Positions(), b);
    EXPECT_EQ(b->next, a);

    // Clearing the area takes the positions off it instead of leaving them in freed triangles.
    const PathPoint d = w.Drop(w.Spot(0, 0));
    a->position = d.point;
    a->triangle = d.triangle;
    PathBuffer path(4);
    path.Append(d);
    path.Append(w.Drop(w.Spot(1, 1)));
    a->SetPath(*a, &path);
    w.area.Clear();
    EXPECT_EQ(a->triangle, nullptr);
    EXPECT_EQ(a->path, nullptr);
    EXPECT_EQ(w.area.Positions(), b); // still listed

    w.Build({"..", ".."});
    a->position = w.Spot(1, 0);
    w.area.ResnapPositions();
    EXPECT_NE(a->triangle, nullptr);
    EXPECT_EQ(w.area.IndexOf(a->triangle) / 2, 1); // cell (1, 0)
    w.area.DeletePosition(a);
    EXPECT_EQ(b->next, nullptr);
    w.area.DeletePosition(b);
    EXPECT_EQ(w.area.Positions(), nullptr);
}

// A position its owner holds: listed and unlisted without being deleted, moved between areas,
// never left in a list it no longer belongs to, and forgotten by an area that goes first.
TEST(AreaPositions, HeldPositionsAreListedAndUnlisted)
{
    walkfixture::WalkWorld w;
    w.Build({"..", ".."});
    AreaPosition* a = w.area.NewPosition();
    AreaPosition held;
    w.area.ListPosition(held);
    w.area.ListPosition(held); // listed once only
    EXPECT_EQ(w.area.Positions(), &held);
    EXPECT_EQ(held.next, a);
    EXPECT_EQ(held.listedIn, &w.area);

    // Listed positions follow the area's changes like allocated ones.
    held.position = w.Spot(1, 0);
    w.area.ResnapPositions();
    EXPECT_EQ(w.area.IndexOf(held.triangle) / 2, 1);

    {
        Area other(0, 0, 0);
        AreaPosition* c = other.NewPosition();
        other.ListPosition(held); // taken off the first area's list
        EXPECT_EQ(w.area.Positions(), a);
        EXPECT_EQ(other.Positions(), &held);
        EXPECT_EQ(held.next, c);
        w.area.UnlistPosition(held); // not this area's: nothing changes
        EXPECT_EQ(other.Positions(), &held);
        EXPECT_EQ(held.listedIn, &other);
        other.DeletePosition(c);
        EXPECT_EQ(held.next, nullptr);
    } // the area goes first: the held position is no longer listed anywhere
    EXPECT_EQ(held.listedIn, nullptr);
    EXPECT_EQ(held.next, nullptr);

    w.area.ListPosition(held);
    w.area.UnlistPosition(held);
    EXPECT_EQ(w.area.Positions(), a);
    EXPECT_EQ(held.listedIn, nullptr);
    EXPECT_EQ(a->next, nullptr);

    // Deleting through another area takes it off the list of the area that holds it.
    Area other(0, 0, 0);
    other.DeletePosition(a);
    EXPECT_EQ(w.area.Positions(), nullptr);
}

TEST(AreaPositions, PositionsFollowTheTrianglesWhenTheStorageMoves)
{
    walkfixture::WalkWorld w;
    w.Build({".."});
    AreaPosition* p = w.area.NewPosition();
    p->triangle = &w.area.triangles[3];
    w.area.triangles.shrink_to_fit();
    for (int i = 0; i < 100; ++i) w.area.AppendFaceTriangle(0, 1, 2); // grows the storage
    EXPECT_EQ(p->triangle, &w.area.triangles[3]);
    w.area.DeletePosition(p);
}

TEST(AreaDrop, DropsOntoTheNearestTriangleOrMovesAside)
{
    walkfixture::WalkWorld w;
    w.Build({".."});
    const PathPoint hit = w.area.DropToArea(Vector3(-5, 30, -2), 0, false);
    ASSERT_NE(hit.triangle, nullptr);
    EXPECT_FLOAT_EQ(hit.point.y, 0.0f);

    w.area.triangles[0].walkFlags = 4;
    w.area.triangles[1].walkFlags = 4;
    const PathPoint excluded = w.area.DropToArea(Vector3(-5, 0, -2), 4, false);
    EXPECT_EQ(excluded.triangle, nullptr);

    Area empty(0, 0, 0);
    const PathPoint none = empty.DropToArea(Vector3(1, 2, 3), 0, false);
    EXPECT_EQ(none.triangle, nullptr);
    EXPECT_FLOAT_EQ(none.point.x, 1.075f);
    EXPECT_FLOAT_EQ(none.point.y, 2.0f);
    EXPECT_FLOAT_EQ(none.point.z, 3.075f);
}

} // namespace
