// Ring order around a cell: the start toward the preferred direction, then two walkers in turn.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "actors/ItemDropSpot.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

struct RingCase {
    int column, row, size;
    Vector3 direction;
    Cells want; // the whole list
};

TEST(ItemDropSpot, RingCellsStartTowardTheDirectionAndAlternate)
{
    const RingCase cases[] = {
        // On a side column the first walker goes toward higher rows, on a row toward higher columns.
        {5, 5, 3, Vector3(1, 0, 0), {{6, 5}, {6, 6}, {6, 4}, {5, 6}, {5, 4}, {4, 6}, {4, 4}, {4, 5}}},
        {5, 5, 3, Vector3(0, 0, 1), {{5, 6}, {6, 6}, {4, 6}, {6, 5}, {4, 5}, {6, 4}, {4, 4}, {5, 4}}},
        {5, 5, 3, Vector3(-2, 7, 0), {{4, 5}, {4, 6}, {4, 4}, {5, 6}, {5, 4}, {6, 6}, {6, 4}, {6, 5}}},
        {5, 5, 3, Vector3(0, 0, -1), {{5, 4}, {6, 4}, {4, 4}, {6, 5}, {4, 5}, {6, 6}, {4, 6}, {5, 6}}},
        // On a corner the walker toward higher columns turns onto the column.
        {5, 5, 3, Vector3(1, 0, 1), {{6, 6}, {6, 5}, {5, 6}, {6, 4}, {4, 6}, {5, 4}, {4, 5}, {4, 4}}},
        // An even ring is one cell shorter at the top end.
        {5, 5, 2, Vector3(1, 0, 0), {{5, 5}, {5, 4}, {4, 5}, {4, 4}}},
    };
    for (const RingCase& c : cases) {
        Cells got;
        EXPECT_TRUE(ListRingCells(c.column, c.row, c.size, got, c.direction));
        EXPECT_EQ(got, c.want) << c.size << " " << c.direction.x << " " << c.direction.z;
    }
}

TEST(ItemDropSpot, EveryRingCellOnceForAnySizeAndDirection)
{
    const Vector3 directions[] = {Vector3(1, 0, 0), Vector3(0.3f, 0, -1), Vector3(-1, 0, -1), Vector3(0.7f, 0, 0.7f),
                                  Vector3(-0.2f, 0, 1)};
    for (int size = 2; size <= 13; ++size)
        for (const Vector3& d : directions) {
            Cells got;
            ASSERT_TRUE(ListRingCells(10, 10, size, got, d));
            const int half = size / 2;
            const int last = half - (size % 2 == 0 ? 1 : 0);
            const std::size_t expected = static_cast<std::size_t>(4 * (last + half));
            EXPECT_EQ(got.size(), expected) << size;
            std::set<std::pair<int, int>> seen(got.begin(), got.end());
            EXPECT_EQ(seen.size(), got.size()) << size;
            for (const auto& [c, r] : got) {
                const bool onRing = c == 10 - half || c == 10 + last || r == 10 - half || r == 10 + last;
                EXPECT_TRUE(onRing) << size << " " << c << "," << r;
                EXPECT_GE(c, 10 - half);
                EXPECT_LE(c, 10 + last);
            }
            // The first cell lies on the side the direction points to.
            const auto [fc, fr] = got.front();
            EXPECT_GE((fc - 10) * d.x + (fr - 10) * d.z, 0.0f) << size;
        }
}

TEST(ItemDropSpot, NoDirectionOrATooSmallRingListsNothing)
{
    Cells got{{1, 1}};
    EXPECT_FALSE(ListRingCells(5, 5, 3, got, Vector3(0, 0, 0)));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(ListRingCells(5, 5, 3, got, Vector3(0, 5, 0)));
    EXPECT_FALSE(ListRingCells(5, 5, 1, got, Vector3(1, 0, 0)));
    EXPECT_FALSE(ListRingCells(5, 5, 0, got, Vector3(1, 0, 0)));
}

} // namespace
