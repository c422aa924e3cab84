/*
 * Exercises a chunked memory pool and a binary search that also yields the insertion point. Pool
 * tests follow the bytes left in the current chunk and the number of blocks as small, chunk-sized
 * and oversize requests arrive, then release everything and start again. Exhaustion is reported
 * through an installed port, which the test replaces with one that throws. The search tests run
 * one table through the untyped and the typed form, and then build a sorted array from the
 * returned positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/BinarySearch.h"
#include "core/math/OutOfMemoryPort.h"
#include "core/math/Pool.h"

namespace {

std::uintptr_t Addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(PoolTest, SmallRequestsShareAChunkAndRoundToFourBytes)
{
    Pool pool(1024);
    EXPECT_EQ(pool.Alloc(0), nullptr);
    EXPECT_EQ(pool.BlockCount(), 0u);

    char* a = static_cast<char*>(pool.Alloc(1));
    ASSERT_NE(a, nullptr);
    // One byte takes four: 1024 - 4 = 1020. The 3-byte request below also takes four, so it starts
    // at a + 4.
    EXPECT_EQ(pool.BytesLeft(), 1020u);
    char* b = static_cast<char*>(pool.Alloc(3));
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(pool.BytesLeft(), 1016u);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

TEST(PoolTest, OversizeRequestGetsItsOwnBlockAndTheChunkStaysCurrent)
{
    Pool pool(1024);
    char* a = static_cast<char*>(pool.Alloc(1));
    // Too big for a 1024-byte chunk, so it gets a block of its own. The unfinished chunk keeps its
    // 1020 bytes, and the next small request continues right after the first.
    char* big = static_cast<char*>(pool.Alloc(2000));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 2000); // the whole block is usable
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.BytesLeft(), 1020u);
    char* c = static_cast<char*>(pool.Alloc(4));
    EXPECT_EQ(c, a + 4);
    EXPECT_EQ(pool.BytesLeft(), 1016u);
}

TEST(PoolTest, OversizeFirstRequestBecomesCurrentWithNothingLeft)
{
    Pool pool(64);
    void* big = pool.Alloc(100);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool.BytesLeft(), 0u);
    void* next = pool.Alloc(8);
    EXPECT_NE(next, big);
    EXPECT_EQ(pool.BlockCount(), 2u);
    // The oversize block offers no spare room, so this request opens a normal chunk: 64 - 8 = 56.
    EXPECT_EQ(pool.BytesLeft(), 56u);
}

TEST(PoolTest, ExactChunkSizeFillsAChunkAndNextRequestStartsANewOne)
{
    Pool pool(64);
    char* a = static_cast<char*>(pool.Alloc(64));
    std::memset(a, 1, 64);
    EXPECT_EQ(pool.BytesLeft(), 0u);
    char* b = static_cast<char*>(pool.Alloc(4));
    std::memset(b, 2, 4);
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.BytesLeft(), 60u);
    EXPECT_EQ(a[63], 1); // the new chunk did not overlap the full one
}

TEST(PoolTest, EightByteRecordsAreAligned)
{
    Pool pool(256);
    // Leaves the next free position at a multiple of four that need not be one of eight, so the
    // pool has to skip bytes before the 16-byte record.
    pool.Alloc(4);
    void* p = pool.Alloc(16); // pointer-sized records stay naturally aligned
    EXPECT_EQ(Addr(p) % 8, 0u);
    void* q = pool.Alloc(4);
    void* r = pool.Alloc(8);
    EXPECT_EQ(Addr(r) % 8, 0u);
    EXPECT_NE(q, r);
}

TEST(PoolTest, FreeAllReleasesEverythingAndThePoolIsReusable)
{
    Pool pool(128);
    std::vector<int*> records;
    for (int i = 0; i < 200; ++i) {
        int* p = static_cast<int*>(pool.Alloc(sizeof(int) * 3));
        p[0] = i;
        p[1] = i * 2;
        p[2] = i * 3;
        records.push_back(p);
    }
    pool.Alloc(500);
    // Checked only after all records are written, so a record overlapping an earlier one would
    // show up as a broken sum.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(records[i][0] + records[i][1], records[i][2]) << i;
    EXPECT_GT(pool.BlockCount(), 1u);
    pool.FreeAll();
    EXPECT_EQ(pool.BlockCount(), 0u);
    EXPECT_EQ(pool.BytesLeft(), 0u);
    EXPECT_NE(pool.Alloc(8), nullptr);
    EXPECT_EQ(pool.BlockCount(), 1u);
}

// The key comes first and the element second. Subtracting the two comparisons gives -1, 0 or 1
// without the overflow that k - e could cause.
int CompareInt(const void* key, const void* element)
{
    const int k = *static_cast<const int*>(key);
    const int e = *static_cast<const int*>(element);
    return (k > e) - (k < e);
}

struct SearchCase {
    std::vector<int> items;
    int key;
    bool found;
    int index;
};

TEST(BinarySearchTest, InsertionPointsAndHits)
{
    // On a miss the index is where the key would have to go: 25 belongs at 2, before 30, and 35 at
    // 3, one past the end. An empty array gives 0.
    const SearchCase cases[] = {
        {{10, 20, 30}, 25, false, 2},
        {{10, 20, 30}, 5, false, 0},
        {{10, 20, 30}, 35, false, 3},
        {{10, 20, 30}, 20, true, 1},
        {{10, 20, 30}, 10, true, 0},
        {{10, 20, 30}, 30, true, 2},
        {{}, 7, false, 0},
        {{7}, 7, true, 0},
        {{7}, 3, false, 0},
        {{7}, 9, false, 1},
        {{10, 20}, 15, false, 1},
        {{10, 20}, 25, false, 2},
    };
    for (const auto& c : cases) {
        // A marker outside the range of valid positions, so an index left unwritten fails the
        // check.
        int index = -99;
        const bool found =
            BinarySearch(c.items.data(), static_cast<int>(c.items.size()), sizeof(int), &c.key, CompareInt, &index);
        EXPECT_EQ(found, c.found) << "key " << c.key << " in " << c.items.size() << " items";
        EXPECT_EQ(index, c.index) << "key " << c.key << " in " << c.items.size() << " items";

        int typedIndex = -99;
        const bool typedFound = BinarySearchT(
            c.items.data(), static_cast<int>(c.items.size()), c.key, [](int k, int e) { return (k > e) - (k < e); },
            &typedIndex);
        EXPECT_EQ(typedFound, c.found);
        EXPECT_EQ(typedIndex, c.index);
    }
}

// Exhaustion goes to the installed port (the program's throws the engine's out-of-memory
// exception); without one the pool aborts rather than hand out memory it does not have.
TEST(PoolTest, ExhaustionCallsTheInstalledPortAndAbortsWithoutOne)
{
    // Thrown from inside Alloc and caught by EXPECT_THROW, so the pool must stay consistent when
    // the port does not return.
    struct Exhausted {};
    struct Throwing final : OutOfMemoryPort {
        void OutOfMemory() override { throw Exhausted{}; }
    } throwing;
    ports::SetOutOfMemoryPort(&throwing);
    Pool pool(64);
    void* small = pool.Alloc(8);
    EXPECT_THROW(pool.Alloc(SIZE_MAX), Exhausted);           // rounding up would wrap
    // SIZE_MAX - 3 is already a multiple of four, so rounding leaves it alone and the next
    // addition is the one that would overflow.
    EXPECT_THROW(pool.Alloc(SIZE_MAX - 3), Exhausted);       // the block header would wrap
    EXPECT_EQ(pool.Alloc(8), static_cast<char*>(small) + 8); // the pool is still usable
    // Must happen before throwing goes out of scope, and it also sets up the case without a port
    // below.
    ports::SetOutOfMemoryPort(nullptr);

    // This style runs the test again from its start in a new process, so the code above is
    // executed there as well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Pool other(64);
            other.Alloc(SIZE_MAX);
        },
        "");
}

TEST(BinarySearchTest, DuplicatesFindOneOfThemAndInsertionKeepsOrder)
{
    const std::vector<int> items = {1, 2, 2, 2, 2, 3, 5};
    const int key = 2;
    int index = -1;
    ASSERT_TRUE(BinarySearch(items.data(), 7, sizeof(int), &key, CompareInt, &index));
    // Any of the four equal elements will do, so the value is checked and not the position.
    EXPECT_EQ(items[index], 2);

    // Inserting every missing key at its insertion point keeps the array sorted.
    std::vector<int> sorted;
    for (int k : {5, 1, 9, 3, 3, 7, 0, 8, 2}) {
        int at = 0;
        // The return value is ignored because the index is usable either way: for the second 3 it
        // names the existing one, and inserting there keeps the order.
        BinarySearch(sorted.data(), static_cast<int>(sorted.size()), sizeof(int), &k, CompareInt, &at);
        sorted.insert(sorted.begin() + at, k);
    }
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(sorted.size(), 9u);
}

TEST(BinarySearchTest, NullIndexAndNegativeCount)
{
    const int items[] = {1, 2, 3};
    const int key = 2;
    EXPECT_TRUE(BinarySearch(items, 3, sizeof(int), &key, CompareInt, nullptr));
    int index = 5;
    // A negative count is treated as an empty array: not found, with the index set to 0.
    EXPECT_FALSE(BinarySearch(items, -1, sizeof(int), &key, CompareInt, &index));
    EXPECT_EQ(index, 0);
}

} // namespace
