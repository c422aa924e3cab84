// The live effect list: ids, the per-frame pass (end, auto-remove, kill, static effects, effects
// added or a list cleared during the pass), the visible effects for the draw lists, handles after
// the list deleted their effects, and owner lists.
#include <gtest/gtest.h>

#include "FxTestUtil.h"
#include "fx/FxList.h"

namespace {

using fxtest::AsTest;
using fxtest::FxTest;
using fxtest::TestFx;

// Drives the live list with test effects whose life and visibility come from three small files. An
// effect is made, started and added, which gives it an id; after that the tests hold it by handle,
// since a pass or a clear may delete it and leave raw pointers dangling. Update is the pass that
// deletes, advances and marks what is visible, and most results are read after it. Counters of
// updates and destroyed effects show what happened to effects that can no longer be asked.
class FxListTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        // At 0.1 seconds a frame the short effect ends in its third update, at 0.3. The long one
        // outlasts every test here, and the hidden one is out of view.
        Write("short.fxtest", "(life 0.25)\n");
        Write("long.fxtest", "(life 100)\n");
        Write("hidden.fxtest", "(life 100)\n(hidden)\n");
    }
    // A started effect of the file, listed; its handle.
    FxHandle Start(const char* file, Vector3 at = Vector3())
    {
        // The file must exist and be of a known kind, as the result is used unchecked. The effect
        // is started before it is listed, so its first update comes with the next pass.
        std::unique_ptr<Fx> fx = MakeFx(file);
        fx->Start(at, Vector3(1.0f, 0.0f, 0.0f), nullptr);
        return list.HandleOf(list.Add(std::move(fx)));
    }
    // The pointer holds only until a pass or a clear deletes the effect, so tests look it up again
    // or check the handle first.
    TestFx* Get(FxHandle h) { return AsTest(h.Get()); }

    FxList list;
};

TEST_F(FxListTest, IdsCountFromOneAndClearDoesNotResetThem)
{
    EXPECT_EQ(Start("long.fxtest").id, 1);
    EXPECT_EQ(Start("long.fxtest").id, 2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    // Starting again at 1 would let a handle from before the clear find a new effect, so the count
    // goes on.
    EXPECT_EQ(Start("long.fxtest").id, 3);
    EXPECT_EQ(list.Find(3)->id, 3);
    EXPECT_EQ(list.Find(1), nullptr);
    // Ids begin at 1, which leaves 0 free to mean no effect.
    EXPECT_EQ(list.Find(0), nullptr);
}

TEST_F(FxListTest, HandlesAnswerNullOnceTheListDeletedTheirEffects)
{
    const FxHandle ended = Start("short.fxtest");
    const FxHandle killed = Start("long.fxtest");
    const FxHandle cleared = Start("long.fxtest");
    Get(killed)->Kill(true);
    list.Update(); // 0.1 s
    list.Update();
    list.Update(); // 0.3 s: the short one has ended
    EXPECT_EQ(ended.Get(), nullptr);
    EXPECT_EQ(killed.Get(), nullptr);
    ASSERT_NE(cleared.Get(), nullptr);
    list.Clear();
    EXPECT_EQ(cleared.Get(), nullptr);
    // One for each way to go: ended with auto-remove, killed, and cleared.
    EXPECT_EQ(fxtest::Count().destroyed, 3);
    // A new effect takes a new id: the old handle stays dead.
    const FxHandle next = Start("long.fxtest");
    EXPECT_NE(next, cleared);
    EXPECT_EQ(cleared.Get(), nullptr);

    // Declared outside the block so that it outlives the list it points into. Get must then answer
    // null without touching the destroyed list.
    FxHandle orphan;
    {
        FxList gone;
        orphan = gone.HandleOf(gone.Add(MakeFx("long.fxtest")));
        EXPECT_NE(orphan.Get(), nullptr);
    }
    EXPECT_EQ(orphan.Get(), nullptr) << "a handle into a destroyed list";
    // Packing must lose nothing, and the empty handle packs to 0, so a stored 0 reads as no
    // effect.
    EXPECT_EQ(FxHandle::Unpack(next.Pack()), next);
    EXPECT_EQ(FxHandle{}.Pack(), 0u);
    EXPECT_EQ(list.HandleOf(nullptr), FxHandle{});
}

TEST_F(FxListTest, ThePassDeletesEndedEffectsOnlyWithAutoRemove)
{
    const FxHandle held = Start("short.fxtest");
    Get(held)->SetAutoRemove(false);
    const FxHandle free = Start("short.fxtest");
    // The short effect passes its 0.25 seconds in the third update. The fourth shows that the held
    // one is still advanced after its end, to 0.4 seconds.
    for (int i = 0; i < 4; ++i) list.Update();
    EXPECT_EQ(free.Get(), nullptr);
    TestFx* fx = Get(held);
    ASSERT_NE(fx, nullptr) << "an ended effect a holder keeps stays listed";
    EXPECT_FALSE(fx->IsRunning());
    EXPECT_NEAR(fx->elapsed, 0.4f, 1e-5f);
    EXPECT_EQ(fx->updates, 4) << "and is updated every frame";
    // The effect has long ended, so only its auto-remove setting was keeping it listed; the next
    // pass deletes it.
    fx->SetAutoRemove(true);
    list.Update();
    EXPECT_EQ(held.Get(), nullptr);
}

TEST_F(FxListTest, AKilledEffectGoesAtTheNextPassWithoutItsUpdate)
{
    const FxHandle h = Start("long.fxtest");
    Get(h)->Kill(true);
    EXPECT_NE(h.Get(), nullptr) << "killing only marks";
    list.Update();
    EXPECT_EQ(h.Get(), nullptr);
    // The mark is looked at before the effect is advanced, so a killed effect does not get one
    // more step.
    EXPECT_EQ(fxtest::Count().updates, 0);
}

TEST_F(FxListTest, StaticEffectsRunOnlyAtTheHighDetailLevels)
{
    struct Case {
        std::uint32_t mask;
        const char* file;
        bool visible, updated;
    };
    // clang-format off
    const Case cases[] = {
        {0,  "long.fxtest",   false, false}, // level 1
        {1,  "long.fxtest",   false, false}, // level 2
        {23, "long.fxtest",   true,  true},  // level 3
        {31, "long.fxtest",   true,  true},  // level 4
        {31, "hidden.fxtest", false, false}, // out of view: not advanced either
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " " << c.file);
        effectsDetailMask = c.mask;
        const FxHandle h = Start(c.file);
        TestFx* fx = Get(h);
        fx->staticEffect = true;
        // This turns deletion into proof of an update: a static effect that is stepped even once
        // disappears, and one that is skipped survives both passes.
        fx->life = 0.0f; // would end at its first update
        list.Update();
        list.Update();
        ASSERT_EQ(h.Get() != nullptr, !c.updated) << "only an updated effect can end";
        // The effect has been deleted in these cases, so its pointer must not be read by the
        // checks below.
        if (c.updated) continue;
        EXPECT_EQ(fx->visible, c.visible);
        EXPECT_EQ(fx->updates, 0);
        // Two passes of 0.1 seconds: the clock moves although the update itself is skipped.
        EXPECT_NEAR(fx->elapsed, 0.2f, 1e-5f) << "its time runs on";
        // Empties the list before the next case, since a skipped effect would otherwise stay in
        // it.
        fx->Kill(true);
        list.Update();
    }
    // A plain effect out of view is still advanced (and ends).
    const FxHandle plain = Start("hidden.fxtest");
    Get(plain)->life = 0.0f;
    list.Update();
    EXPECT_EQ(plain.Get(), nullptr);
}

TEST_F(FxListTest, EffectsAddedDuringThePassRunInTheSamePass)
{
    const FxHandle parent = Start("long.fxtest");
    FxHandle child;
    // The list grows while it is being walked, and the parent's update is still running as it
    // does. The test on the empty handle keeps it to one child.
    Get(parent)->onUpdate = [&](TestFx&) {
        if (child.IsEmpty()) child = Start("long.fxtest");
    };
    list.Update();
    ASSERT_NE(child.Get(), nullptr);
    EXPECT_EQ(Get(child)->updates, 1);
    EXPECT_EQ(list.Count(), 2u);
}

TEST_F(FxListTest, AnEffectThatClearsItsListDuringThePassIsFreedAfterItsStep)
{
    const FxHandle before = Start("long.fxtest");
    const FxHandle clearer = Start("long.fxtest");
    const FxHandle after = Start("long.fxtest");
    FxHandle added;
    Get(clearer)->onUpdate = [&](TestFx& self) {
        // The clear removes the very effect whose update is on the stack. Its memory has to last
        // until the callback and the update return, or the write to life below would hit freed
        // memory.
        list.Clear();
        self.life = 50.0f; // the effect still runs its step after the clear
        added = Start("long.fxtest");
    };
    list.Update();
    EXPECT_EQ(before.Get(), nullptr);
    EXPECT_EQ(clearer.Get(), nullptr);
    EXPECT_EQ(after.Get(), nullptr);
    ASSERT_NE(added.Get(), nullptr);
    EXPECT_EQ(Get(added)->updates, 1) << "what was added after the clear is visited";
    EXPECT_EQ(list.Count(), 1u);
    // The three effects listed before the clear, the one that cleared included. The one added
    // afterwards lives on.
    EXPECT_EQ(fxtest::Count().destroyed, 3);
}

TEST_F(FxListTest, CollectHandsTheVisibleEffectsWithTheirPositions)
{
    const FxHandle shown = Start("long.fxtest", Vector3(1.0f, 2.0f, 3.0f));
    Start("hidden.fxtest", Vector3(4.0f, 5.0f, 6.0f));
    std::vector<EffectView> views;
    list.Collect(views);
    // Both effects are started by now; it is the pass that marks what is in view, so Collect finds
    // nothing until one has run.
    EXPECT_TRUE(views.empty()) << "nothing is visible before the first pass";
    list.Update();
    list.Collect(views);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].effect, shown.Get());
    EXPECT_EQ(views[0].position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(views[0].inView);
}

TEST_F(FxListTest, SpawnNamedStartsWhatCanBeMadeInOrderAndFillsTheOwnerList)
{
    std::vector<FxHandle> owner;
    // The middle name makes nothing and is stepped over. It leaves no empty handle behind, so the
    // owner list has two entries and owner[1] belongs to the third name.
    list.SpawnNamed({"long.fxtest", "nothing.fx", "short.fxtest"}, Vector3(1.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f),
                    false, &owner);
    ASSERT_EQ(owner.size(), 2u);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(owner[0].Get(), list.At(0));
    EXPECT_EQ(owner[1].Get(), list.At(1));
    EXPECT_EQ(Get(owner[0])->fileName, "long.fxtest");
    EXPECT_EQ(Get(owner[1])->fileName, "short.fxtest");
    for (const FxHandle& h : owner) {
        TestFx* fx = Get(h);
        EXPECT_TRUE(fx->started);
        EXPECT_FALSE(fx->autoRemove);
        // Starting does not advance the effects; their time begins with the first pass.
        EXPECT_EQ(fx->elapsed, 0.0f);
        EXPECT_EQ(fx->position, Vector3(1.0f, 0.0f, 1.0f));
    }
    // The owner list is optional. The result is the number of effects started, and the flag
    // becomes their auto-remove setting.
    EXPECT_EQ(list.SpawnNamed({"long.fxtest"}, Vector3(), Vector3(), true, nullptr), 1);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.At(2)->autoRemove);
}

TEST_F(FxListTest, OwnerListsMoveAndLetGoOnlyTheEffectsThatLive)
{
    std::vector<FxHandle> owner;
    list.SpawnNamed({"short.fxtest", "long.fxtest"}, Vector3(), Vector3(), false, &owner);
    // Leaves a dead handle at the front of the owner list, which the calls below have to step over
    // to reach the living effect behind it.
    Get(owner[0])->Kill(true);
    list.Update(); // the first is gone; its handle stays in the owner list
    const Vector3 to(5.0f, 6.0f, 7.0f), dir(0.0f, 1.0f, 0.0f);
    MoveFxList(owner, &to, &dir);
    EXPECT_EQ(Get(owner[1])->position, to);
    EXPECT_EQ(Get(owner[1])->direction, dir);
    // A null place or direction means leave it as it is, so nothing may change here.
    MoveFxList(owner, nullptr, nullptr);
    EXPECT_EQ(Get(owner[1])->position, to);
    // Fetched first, because letting go empties the owner list. The pointer stays good, as no pass
    // runs after this.
    TestFx* last = Get(owner[1]);
    FinishFxList(owner);
    EXPECT_TRUE(owner.empty());
    EXPECT_TRUE(last->autoRemove);
    EXPECT_EQ(list.Count(), 1u) << "a let-go effect plays on";
}

} // namespace
