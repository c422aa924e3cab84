// References to effect files: the cache references they hold, copies, reading them from a
// definition, and spawning into the active location's effect list (or not, without one).
#include <gtest/gtest.h>

#include "FatalUtil.h"
#include "FxTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "fx/FxList.h"
#include "fx/FxRef.h"
#include "location/Location.h"

namespace {

using fxtest::AsTest;
using fxtest::FxTest;

// Follows the cache's count for an effect file while references to it are set, copied, reassigned
// and released. The fixture writes two small effect files and installs a game flow whose active
// location each test chooses. A reference keeps its file's prototype in the cache, so copies and
// spawns need no further load. Spawning asks the flow for the active location and puts a clone
// into that location's effect list, giving an empty handle if either is absent.
int Refs(const char* name)
{
    const FxCacheEntry* e = fxCache.Find(name);
    return e ? e->refCount : 0;
}

// The game flow with a location being played (or none).
class PlayingFlow final : public GameFlowPort {
public:
    SceneLocation* ActiveLocation() override { return active; }
    // Not owned; null stands for no location being played.
    SceneLocation* active = nullptr;
};

class FxRefTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        Write("a.fxtest", "(life 3)\n");
        Write("b.fxtest", "(life 5)\n");
        // The port is given the address of a fixture member, so TearDown must take it back before
        // the fixture is destroyed.
        ports::SetGameFlowPort(&flow);
    }
    void TearDown() override
    {
        ports::SetGameFlowPort(nullptr);
        FxTest::TearDown();
    }

    PlayingFlow flow;
};

TEST_F(FxRefTest, AReferenceHoldsOneCountOnItsFile)
{
    {
        FxRef ref;
        EXPECT_TRUE(ref.Set("a.fxtest", 1.5f));
        EXPECT_EQ(Refs("a.fxtest"), 1);
        // A failed Set must leave the old file, its height and its count untouched, so the checks
        // below still see a.fxtest at 1.5.
        EXPECT_FALSE(ref.Set("nothing.fx", 2.0f)) << "a name of no kind";
        EXPECT_EQ(ref.FileName(), "a.fxtest") << "keeps what it had";
        EXPECT_FLOAT_EQ(ref.HeightOffset(), 1.5f);
        EXPECT_TRUE(ref.Set("a.fxtest", 2.0f));
        EXPECT_EQ(Refs("a.fxtest"), 1) << "setting the same file again";
        EXPECT_EQ(fxtest::Count().loads, 1) << "without reloading it";
        EXPECT_TRUE(ref.Set("b.fxtest", 0.0f));
        EXPECT_EQ(Refs("a.fxtest"), 0);
        EXPECT_EQ(Refs("b.fxtest"), 1);
        ref.Release();
        EXPECT_FALSE(ref.IsSet());
        EXPECT_EQ(ref.HeightOffset(), 0.0f);
        EXPECT_EQ(fxCache.Count(), 0u);
        // Set once more so that the destructor has a count to give back at the end of the block.
        ref.Set("a.fxtest", 1.0f);
    }
    EXPECT_EQ(fxCache.Count(), 0u) << "the destructor released it";
}

TEST_F(FxRefTest, CopiesTakeTheirOwnReference)
{
    FxRef ref;
    ASSERT_TRUE(ref.Set("a.fxtest", 2.0f));
    std::unique_ptr<FxRef> clone = ref.Clone();
    EXPECT_EQ(clone->FileName(), "a.fxtest");
    EXPECT_FLOAT_EQ(clone->HeightOffset(), 2.0f);
    EXPECT_EQ(Refs("a.fxtest"), 2);
    FxRef other;
    other.Set("b.fxtest", 1.0f);
    // Assign takes a count on the new file and gives back the old one: a.fxtest goes from 2 to 3
    // and b.fxtest drops to 0.
    other.Assign(ref);
    EXPECT_EQ(Refs("a.fxtest"), 3);
    EXPECT_EQ(Refs("b.fxtest"), 0);
    // The count must stay at 3, neither losing the reference nor gaining a second one for the same
    // holder.
    other = other; // assigning itself changes nothing
    EXPECT_EQ(Refs("a.fxtest"), 3);
    other.Assign(FxRef());
    EXPECT_FALSE(other.IsSet());
    EXPECT_EQ(Refs("a.fxtest"), 2);
    clone.reset();
    EXPECT_EQ(Refs("a.fxtest"), 1);
    EXPECT_EQ(fxtest::Count().loads, 2) << "a and b once each";
}

TEST_F(FxRefTest, ReadingTakesTheNameAndTheHeightAndMissingDataIsAnError)
{
    Parcon parcon;
    const std::string text = "(fx \"b.fxtest\" 2.5)\n(fx \"a.fxtest\")\n";
    parcon.ParseMemory(text.data(), text.size(), "def.txt");
    // The lists of the text start at index 1 of the root, so At(1) is the complete one and At(2)
    // the one without a height.
    ParconCursor full(parcon.Root()->At(1));
    FxRef ref(full);
    EXPECT_EQ(ref.FileName(), "b.fxtest");
    EXPECT_FLOAT_EQ(ref.HeightOffset(), 2.5f);
    ParconCursor cut(parcon.Root()->At(2));
    // The name in the cut list is valid and just the height is missing. The zero count on a.fxtest
    // below shows that no reference is left behind by the half-read list.
    const std::string message = testutil::FatalMessage([&] { ref.Read(cut); });
    EXPECT_NE(message.find("fx"), std::string::npos) << message;
    EXPECT_EQ(ref.FileName(), "b.fxtest") << "a reference that failed to read keeps what it had";
    EXPECT_EQ(Refs("b.fxtest"), 1);
    EXPECT_EQ(Refs("a.fxtest"), 0);
}

TEST_F(FxRefTest, SpawnStartsRaisedByTheHeightInTheActiveLocationsList)
{
    Location location;
    // Constructing the list with a location makes it that location's effect list, which is where
    // Spawn looks. It is declared after the location so that it is destroyed first.
    FxList list(&location);
    flow.active = &location;
    FxRef ref;
    ASSERT_TRUE(ref.Set("a.fxtest", 2.0f));
    const FxHandle h = ref.Spawn(Vector3(1.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f));
    ASSERT_NE(h.Get(), nullptr);
    auto* fx = AsTest(h.Get());
    EXPECT_EQ(list.Find(h.id), fx);
    // The height offset goes onto y alone: 0 + 2 = 2.
    EXPECT_EQ(fx->position, Vector3(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(fx->location, &location);
    EXPECT_TRUE(fx->started);
    EXPECT_TRUE(fx->autoRemove);
    EXPECT_EQ(fx->elapsed, 0.0f);
    EXPECT_EQ(fxtest::Count().loads, 1) << "cloned from the held prototype";
}

TEST_F(FxRefTest, SpawnWithoutAPlaceToGoMakesNothing)
{
    FxRef ref;
    ASSERT_TRUE(ref.Set("a.fxtest", 0.0f));
    EXPECT_TRUE(ref.Spawn(Vector3(), Vector3()).IsEmpty()) << "no active location";
    Location bare; // a location whose effect list is not ours
    flow.active = &bare;
    EXPECT_TRUE(ref.Spawn(Vector3(), Vector3()).IsEmpty());
    {
        // While this list exists the same reference can spawn into the location; once the block
        // ends, the location must no longer lead to the destroyed list.
        FxList list(&bare);
        EXPECT_TRUE(FxRef().Spawn(Vector3(), Vector3()).IsEmpty()) << "no name";
        EXPECT_FALSE(ref.Spawn(Vector3(), Vector3()).IsEmpty());
    }
    EXPECT_TRUE(ref.Spawn(Vector3(), Vector3()).IsEmpty()) << "its list is gone";
    // The prototype is not in this number, since ref still holds it in the cache.
    EXPECT_EQ(fxtest::Count().destroyed, 1) << "only the one spawn was made (and freed with its list)";
}

} // namespace
