// The cache of effect prototypes: reference counts, spawns with and without a holder, names of no
// kind, missing files, case, and definitions that name themselves.
#include <gtest/gtest.h>

#include <string>

#include "FxTestUtil.h"
#include "core/engine/Console.h"
#include "fx/FxCache.h"

namespace {

using fxtest::AsTest;
class FxCacheTest : public fxtest::FxTest {};

TEST_F(FxCacheTest, TheLastReleaseDeletesTheEntryAndItsPrototype)
{
    // Both spellings reach one entry: the second Acquire finds it without another parse, so the
    // count goes from 1 to 2 while loads stays 1.
    Write("a.fxtest", "(life 3)\n");
    const FxCacheEntry* entry = fxCache.Acquire("a.fxtest");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(fxCache.Acquire("A.FXTEST"), entry) << "names ignore case";
    EXPECT_EQ(entry->refCount, 2);
    EXPECT_EQ(entry->fileName, "a.fxtest");
    EXPECT_EQ(fxtest::Count().loads, 1);
    EXPECT_TRUE(fxCache.Release("a.fxtest"));
    // One reference is left, so the entry must be the same object and its prototype must still be
    // alive.
    ASSERT_EQ(fxCache.Find("a.fxtest"), entry);
    EXPECT_EQ(entry->refCount, 1);
    EXPECT_EQ(fxtest::Count().destroyed, 0);
    EXPECT_TRUE(fxCache.Release("a.fxtest"));
    // From here entry points at a deleted object, so the checks ask the cache by name and read the
    // test kind's destroyed counter.
    EXPECT_EQ(fxCache.Find("a.fxtest"), nullptr);
    EXPECT_EQ(fxCache.Count(), 0u);
    EXPECT_EQ(fxtest::Count().destroyed, 1);
    EXPECT_FALSE(fxCache.Release("a.fxtest")) << "a file without an entry";
    EXPECT_FALSE(fxCache.Release("never.fxtest"));
}

TEST_F(FxCacheTest, EntriesStaySortedWhateverTheOrderTheyCameIn)
{
    // By byte value B and C come before the lower-case letters, but with case ignored the order is
    // a, B, C, m, z. Inserting and searching must use the same case-blind order, or some of these
    // lookups would miss.
    const char* names[] = {"m.fxtest", "B.fxtest", "z.fxtest", "a.fxtest", "C.fxtest"};
    for (const char* n : names) {
        Write(n, "(life 1)\n");
        ASSERT_NE(fxCache.Acquire(n), nullptr);
    }
    ASSERT_EQ(fxCache.Count(), 5u);
    for (const char* n : names) EXPECT_NE(fxCache.Find(n), nullptr) << n;
    // m lies between C and z, so this removes from the middle, and the neighbours must still be
    // found afterwards.
    EXPECT_TRUE(fxCache.Release("m.fxtest"));
    EXPECT_EQ(fxCache.Find("m.fxtest"), nullptr);
    EXPECT_NE(fxCache.Find("c.FXTEST"), nullptr);
}

TEST_F(FxCacheTest, SpawningAFileNobodyHoldsParsesItEachTimeAndKeepsNothing)
{
    Write("a.fxtest", "(life 3)\n");
    // With no holder there is no prototype to copy, so the load count equals i after each round
    // and the cache stays empty.
    for (int i = 1; i <= 3; ++i) {
        std::unique_ptr<Fx> fx = fxCache.Spawn("a.fxtest");
        ASSERT_NE(fx, nullptr);
        EXPECT_FLOAT_EQ(AsTest(fx.get())->life, 3.0f);
        EXPECT_EQ(fxtest::Count().loads, i);
        EXPECT_EQ(fxCache.Count(), 0u);
    }
}

TEST_F(FxCacheTest, SpawnsOfAHeldFileAreIndependentClones)
{
    Write("a.fxtest", "(life 3)\n");
    const FxCacheEntry* entry = fxCache.Acquire("a.fxtest");
    ASSERT_NE(entry, nullptr);
    // The held prototype is the source of both spawns, under either spelling, so the load count
    // stays at the 1 that Acquire caused.
    std::unique_ptr<Fx> one = fxCache.Spawn("a.fxtest");
    std::unique_ptr<Fx> two = fxCache.Spawn("A.fxtest");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(fxtest::Count().loads, 1) << "no second parse";
    auto* a = AsTest(one.get());
    auto* b = AsTest(two.get());
    EXPECT_FALSE(a->started) << "a clone is not started";
    EXPECT_TRUE(a->autoRemove);
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(a->fileName, "a.fxtest");
    // Settings changed on one clone must reach neither its sibling nor the prototype, which later
    // spawns are copied from.
    a->life = 7.0f;
    a->immortal = true;
    EXPECT_FLOAT_EQ(b->life, 3.0f);
    EXPECT_FALSE(b->immortal);
    EXPECT_FLOAT_EQ(AsTest(entry->prototype.get())->life, 3.0f);
    // A clone of a clone inherits what Fx copies.
    std::unique_ptr<WorldObject> three = a->Clone();
    // Clone returns the object base, so the result is cast down to Fx before the helper can take
    // it.
    EXPECT_TRUE(AsTest(dynamic_cast<Fx*>(three.get()))->immortal);
}

TEST_F(FxCacheTest, WhatMakesNoEffectIsNotCachedAndIsTriedAgain)
{
    EXPECT_EQ(fxCache.Acquire("a.fx"), nullptr);
    EXPECT_EQ(fxCache.Acquire("noextension"), nullptr);
    EXPECT_EQ(fxCache.Spawn("a.fx"), nullptr);
    EXPECT_EQ(fxCache.Count(), 0u);

    // A file that cannot be read makes no effect either: null and a console line naming it, not
    // the end of the game, and the cache stays as it was.
    Write("kept.fxtest", "(life 1)\n");
    // An entry with one reference is in place before the failures, so the checks below can show
    // that they neither added an entry nor touched this one.
    ASSERT_NE(fxCache.Acquire("kept.fxtest"), nullptr);
    console.Init(64, 16384);
    EXPECT_EQ(fxCache.Acquire("later.fxtest"), nullptr);
    EXPECT_EQ(fxCache.Spawn("later.fxtest"), nullptr);
    // The message must open the line, hence the comparison with 0. Two lines are expected, one for
    // Acquire and one for Spawn, because a failure is not remembered.
    int said = 0;
    for (int i = 0; i < console.Output().Count(); ++i)
        said += std::string(console.Output().Get(i)).find("Effect later.fxtest not made: ") == 0 ? 1 : 0;
    EXPECT_EQ(said, 2);
    console.Free();
    EXPECT_EQ(fxCache.Count(), 1u) << "the failed load left the cache as it was";
    EXPECT_EQ(fxCache.Find("kept.fxtest")->refCount, 1);
    Write("later.fxtest", "(life 4)\n");
    const FxCacheEntry* later = fxCache.Acquire("later.fxtest");
    ASSERT_NE(later, nullptr) << "the file is read again once it is there";
    EXPECT_FLOAT_EQ(AsTest(later->prototype.get())->life, 4.0f);
}

TEST_F(FxCacheTest, DefinitionsThatNameEachOtherLoadOnce)
{
    // While self.fxtest is loading it asks for itself. That inner request is refused and takes no
    // reference, so the count is 1 from the outer Acquire alone.
    Write("self.fxtest", "(sub \"self.fxtest\")\n");
    Write("a.fxtest", "(sub \"b.fxtest\")\n");
    Write("b.fxtest", "(sub \"a.fxtest\")\n");
    const FxCacheEntry* self = fxCache.Acquire("self.fxtest");
    ASSERT_NE(self, nullptr);
    EXPECT_FALSE(AsTest(self->prototype.get())->sub.IsSet()) << "the inner request gives nothing";
    EXPECT_EQ(self->refCount, 1);

    // Loading a loads b, and b asks for a, which is still loading, and gets nothing. The link
    // therefore runs one way: a's prototype holds the single reference to b. If b held a as well,
    // neither count could reach zero.
    const FxCacheEntry* a = fxCache.Acquire("a.fxtest");
    ASSERT_NE(a, nullptr);
    const FxCacheEntry* b = fxCache.Find("b.fxtest");
    ASSERT_NE(b, nullptr) << "a holds b";
    EXPECT_EQ(b->refCount, 1);
    EXPECT_EQ(AsTest(a->prototype.get())->sub.FileName(), "b.fxtest");
    EXPECT_FALSE(AsTest(b->prototype.get())->sub.IsSet());
    // Letting a go lets b go with it.
    EXPECT_TRUE(fxCache.Release("a.fxtest"));
    EXPECT_EQ(fxCache.Find("b.fxtest"), nullptr);
    // The remaining entry is self.fxtest, which was never released.
    EXPECT_EQ(fxCache.Count(), 1u);
}

} // namespace
