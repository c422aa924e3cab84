/*
 * Checks how a growable array manages its storage: how much it allocates, when it keeps or moves
 * its block, and what remains after a failure or a move. The tests call Resize, Append,
 * InsertCopies, RemoveAt or Free and then compare the public fields items, count, capacity and
 * growStep. Errors are expected as Exception objects; code starts at -1, so a call that fails to
 * throw is noticed too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

#include "core/base/Exception.h"
#include "core/math/DynArray.h"
#include "core/math/Matrix.h"

namespace {

struct GrowCase {
    // 0 selects the automatic step, count / 8 held between 8 and 1024; a positive value is used as
    // it is.
    int step;
    int count; // elements before the resize (capacity equal to it)
    int resizeTo;
    int expectedCapacity;
};

// The new capacity is the larger of the requested size and the old capacity plus the step. From
// 9000, 9000 / 8 = 1125 is lowered to 1024, giving 10024.
TEST(DynArrayTest, GrowthRule)
{
    const GrowCase cases[] = {
        {0, 0, 1, 8},                                   // a new array gets at least 8
        {0, 0, 0, 8},                                   // even a resize to 0 allocates when there is no storage
        {0, 0, 20, 20},                                 // the size asked for wins over the step
        {0, 8, 9, 16},                                  // count / 8 = 1, raised to 8
        {0, 63, 64, 71},                                // 63 / 8 = 7, raised to 8
        {0, 64, 65, 72},                                // 64 / 8 = 8
        {0, 100, 101, 112},                             // 100 / 8 = 12
        {0, 8192, 8193, 9216},  {0, 9000, 9001, 10024}, // 1125 lowered to 1024
        {0, 20, 100, 100},      {256, 256, 257, 512},   // a fixed grow step
        {256, 256, 1000, 1000}, {3, 0, 1, 3},
    };
    for (const auto& c : cases) {
        DynArray<int> a(c.step);
        // Skipped for 0, because even Resize(0) would allocate and the case is meant to start
        // without storage.
        if (c.count > 0) {
            a.Resize(c.count); // from nothing: the capacity becomes the count (all counts >= the step)
            ASSERT_EQ(a.capacity, c.count);
        }
        a.Resize(c.resizeTo);
        EXPECT_EQ(a.capacity, c.expectedCapacity) << "step " << c.step << " count " << c.count << " -> " << c.resizeTo;
        EXPECT_EQ(a.count, c.resizeTo);
        EXPECT_NE(a.items, nullptr);
    }
}

TEST(DynArrayTest, ShrinkKeepsStorageAndValues)
{
    DynArray<Vector3> a;
    a.Resize(10);
    for (int i = 0; i < 10; ++i) a[i].Set(float(i), 0, 0);
    Vector3* storage = a.items;
    const int capacity = a.capacity;
    // Shrinking only lowers count. Element 9 lies outside the array until the next Resize, but its
    // value is kept.
    a.Resize(2);
    EXPECT_EQ(a.capacity, capacity);
    EXPECT_EQ(a.items, storage);
    a.Resize(10); // within the capacity: no reallocation, old values still there
    EXPECT_EQ(a.items, storage);
    EXPECT_EQ(a[9].x, 9.0f);
}

TEST(DynArrayTest, FreeKeepsTheGrowStep)
{
    DynArray<int*> a(256);
    a.Resize(3);
    a.Free();
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.growStep, 256);
    // Shows that the kept step is really used: 256 elements, not the automatic 8.
    a.Resize(0);
    EXPECT_EQ(a.capacity, 256);
    EXPECT_NE(a.items, nullptr);
}

TEST(DynArrayTest, InsertCopies)
{
    DynArray<char> a;
    a.Append('a');
    a.Append('b');
    // An index equal to count appends, as the insert at 3 does. RemoveAt(1, 4) then takes "axxx"
    // out of "caxxxbd". The strings are built with a length because the array holds no terminator.
    a.InsertCopies(0, 'c', 1);
    ASSERT_EQ(a.count, 3);
    EXPECT_EQ(std::string(a.items, 3), "cab");
    a.InsertCopies(3, 'd', 1);
    EXPECT_EQ(std::string(a.items, 4), "cabd");
    a.InsertCopies(2, 'x', 3);
    EXPECT_EQ(std::string(a.items, 7), "caxxxbd");
    a.RemoveAt(1, 4);
    EXPECT_EQ(std::string(a.items, 3), "cbd");
}

TEST(DynArrayTest, InsertingAnElementOfTheArrayItselfSurvivesTheMove)
{
    DynArray<int> a;
    for (int i = 0; i < 8; ++i) a.Append(i * 10); // full: the next insert reallocates
    ASSERT_EQ(a.capacity, a.count);
    // The argument is an element of the block being replaced, so its value has to survive until
    // the new slot is filled. The old a[7] moves to index 8.
    a.InsertCopies(0, a[7], 1);
    EXPECT_EQ(a[0], 70);
    EXPECT_EQ(a[8], 70);
    EXPECT_EQ(a[1], 0);
}

TEST(DynArrayTest, BadArgumentsAreAssertionsAndChangeNothing)
{
    DynArray<int> a;
    a.Append(1);
    int code = -1;
    try {
        // With one element, only 0 and 1 are valid positions.
        a.InsertCopies(3, 5, 1);
    } catch (const Exception& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, kErrorAssert);
    code = -1;
    try {
        a.Resize(-1);
    } catch (const Exception& e) {
        code = e.Code();
    }
    EXPECT_EQ(code, kErrorAssert);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a[0], 1);
}

TEST(DynArrayTest, SizeBeyondTheAddressSpaceThrowsOutOfMemoryBeforeAllocating)
{
    struct Huge {
        unsigned char bytes[1ull << 34]; // never instantiated: INT_MAX of them overflow size_t
    };
    DynArray<Huge> a(1);
    int code = -1;
    try {
        // The product is 2^34 * (2^31 - 1), about 2^65 bytes, more than a 64-bit size can hold.
        // The fields checked below must still describe an empty array.
        a.Resize(INT_MAX);
    } catch (const Exception& e) {
        code = e.Code();
        EXPECT_STREQ(e.Message(), "Not enough memory!");
    }
    EXPECT_EQ(code, kErrorOutOfMemory);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.items, nullptr);
}

TEST(DynArrayTest, MoveTransfersOwnership)
{
    DynArray<int> a(16);
    a.Append(5);
    DynArray<int> b(std::move(a));
    // The source gives up its pointer, so the block has a single owner and is not released twice.
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.count, 0);
    ASSERT_EQ(b.count, 1);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b.growStep, 16);
}

} // namespace
