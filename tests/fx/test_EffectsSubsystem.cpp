// The effects port: the cache for the scene objects, effects spawned into a location's list and
// reached through handles that stay safe after the list deleted the effect, the live list of
// every new location, and an FX point holding its effect across a clear of its location.
#include <gtest/gtest.h>

#include <memory>

#include "FxTestUtil.h"
#include "core/engine/GameFlowPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "scene/FxPoint.h"

namespace {

using fxtest::AsTest;

// Names the location being played, which is where an FX point spawns its effect. It stays null
// unless a test sets it.
class PlayedLocation final : public GameFlowPort {
public:
    SceneLocation* ActiveLocation() override { return active; }
    SceneLocation* active = nullptr;
};

// Installs the effects port and the game flow port globally around each test, with one small
// effect file to spawn from.
class EffectsSubsystemTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        Write("a.fxtest", "(life 0.25)\n");
        ports::SetEffectsPort(&EffectsSubsystem());
        ports::SetGameFlowPort(&flow);
    }
    void TearDown() override
    {
        // The ports are global pointers and flow is a member of this fixture, so they are reset
        // before it goes away. The order is the reverse of SetUp, with the base class last.
        ports::SetGameFlowPort(nullptr);
        ports::SetEffectsPort(nullptr);
        FxTest::TearDown();
    }
    // The number of holders of a cached file. It is 0 both for a file that is not cached and for
    // one nobody holds, so tests that need the difference look at fxCache.Count().
    int Refs(const char* name)
    {
        const FxCacheEntry* e = fxCache.Find(name);
        return e ? e->refCount : 0;
    }

    EffectsPort& port = EffectsSubsystem();
    PlayedLocation flow;
};

TEST_F(EffectsSubsystemTest, ANewLocationKeepsItsEffectsInALiveList)
{
    Location location;
    // The list comes with the location; nothing in the test creates or attaches it.
    FxList* list = FxList::OfLocation(&location);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetLocation(), &location);

    // Acquiring loads the file and holds its prototype in the cache. The two failing calls add no
    // reference, so the count below is 1.
    EXPECT_TRUE(port.AcquireEffect("a.fxtest"));
    EXPECT_FALSE(port.AcquireEffect("nothing.fx"));
    EXPECT_FALSE(port.AcquireEffect(nullptr));
    EXPECT_EQ(Refs("a.fxtest"), 1);

    const Vector3 at(1.0f, 2.0f, 3.0f), dir(0.0f, 0.0f, -1.0f);
    const EffectHandle h = port.SpawnEffect("a.fxtest", at, dir, &location);
    ASSERT_NE(h, 0u);
    // A handle is turned back into a pointer through its list, and the result is null once the
    // effect is gone.
    auto* fx = AsTest(FromEffectHandle(h).Get());
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(list->At(0), fx);
    EXPECT_EQ(fx->position, at);
    EXPECT_EQ(fx->direction, dir);
    EXPECT_EQ(fx->location, &location);
    EXPECT_FALSE(fx->autoRemove) << "the spawner holds it";
    EXPECT_TRUE(port.IsRunning(h));
    port.MoveTo(h, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(fx->position, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(fxtest::Count().loads, 1) << "cloned from the held prototype";

    // An unknown file, a null name and a null location all give handle 0, and none of them leaves
    // a half-made effect in the list.
    EXPECT_EQ(port.SpawnEffect("nothing.fx", at, dir, &location), 0u);
    EXPECT_EQ(port.SpawnEffect(nullptr, at, dir, &location), 0u);
    EXPECT_EQ(port.SpawnEffect("a.fxtest", at, dir, nullptr), 0u);
    EXPECT_EQ(list->Count(), 1u);

    // Balances the one successful acquire. The cache entry goes although the spawned clone is
    // still in the list, so a clone does not count as a holder.
    port.ReleaseEffect("a.fxtest");
    port.ReleaseEffect(nullptr);
    EXPECT_EQ(fxCache.Count(), 0u);
}

TEST_F(EffectsSubsystemTest, HandlesFollowTheEffectUntilTheListDeletesIt)
{
    Location location;
    FxList* list = FxList::OfLocation(&location);
    // An action on a fresh effect and its state after one pass of the list. Ending and leaving are
    // separate: a stopped effect no longer runs but stays listed while it is held.
    struct Case {
        const char* what;
        void (*act)(EffectsPort&, EffectHandle);
        bool runningAfterOnePass;
        bool listedAfterOnePass;
    };
    // clang-format off
    const Case cases[] = {
        {"left alone",  [](EffectsPort&, EffectHandle) {},                              true,  true},
        {"killed",      [](EffectsPort& p, EffectHandle e) { p.Kill(e); },              false, false},
        {"stopped",     [](EffectsPort& p, EffectHandle e) { EXPECT_TRUE(p.Stop(e)); }, false, true},
        {"let go",      [](EffectsPort& p, EffectHandle e) {
                             p.Stop(e);
                             p.SetAutoRemove(e, true);
                         },                                                              false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectHandle h = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), &location);
        c.act(port, h);
        list->Update();
        EXPECT_EQ(port.IsRunning(h), c.runningAfterOnePass);
        EXPECT_EQ(FromEffectHandle(h).Get() != nullptr, c.listedAfterOnePass);
        // Empties the list between rows, so the count of the held effect further down is not
        // raised by leftovers such as the stopped one.
        list->Clear();
    }
    // An ended effect that is held stays until it is let go.
    const EffectHandle held = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), &location);
    // Five passes are enough to use up its life of 0.25, and the later ones must not remove it.
    for (int i = 0; i < 5; ++i) list->Update();
    EXPECT_FALSE(port.IsRunning(held));
    ASSERT_EQ(list->Count(), 1u);
    // Letting go only marks the effect; the next pass of the list removes it.
    port.SetAutoRemove(held, true);
    list->Update();
    EXPECT_EQ(list->Count(), 0u);
}

TEST_F(EffectsSubsystemTest, StaleHandlesAnswerNotRunningAndTouchNothing)
{
    ASSERT_TRUE(port.AcquireEffect("a.fxtest")); // spawns clone the held prototype
    // Held by pointer so that it can be destroyed in the middle of the test while its handle is
    // still in use.
    auto first = std::make_unique<Location>();
    Location second;
    // The first effect of each location gets the same id, so a handle has to identify the list as
    // well as the effect.
    const EffectHandle gone = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), first.get());
    const EffectHandle cleared = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), &second);
    const EffectHandle kept = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), &second);
    ASSERT_TRUE(gone && cleared && kept);
    EXPECT_NE(gone, cleared) << "the same id in two lists is two handles";
    first.reset(); // its list and effects go with it
    second.Clear();
    const EffectHandle fresh = port.SpawnEffect("a.fxtest", Vector3(), Vector3(), &second);
    // The second list gave out 1 and 2 before it was cleared. If it began again at 1, the cleared
    // handle would now reach the fresh effect.
    EXPECT_EQ(FromEffectHandle(fresh).id, 3) << "ids go on after the clear";
    // Besides the three dead effects this tries the null handle and a made-up value that no spawn
    // returned. Each call has to check the handle itself, since none of them is guarded here.
    for (EffectHandle h : {gone, cleared, kept, EffectHandle{0}, EffectHandle{0xFFFFFFFF00000001u}}) {
        EXPECT_FALSE(port.IsRunning(h));
        EXPECT_FALSE(port.Stop(h));
        port.Kill(h);
        port.SetAutoRemove(h, true);
        port.MoveTo(h, Vector3(9.0f, 9.0f, 9.0f));
    }
    auto* live = AsTest(FromEffectHandle(fresh).Get());
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->killed) << "no stale handle reached the new effect";
    EXPECT_FALSE(live->autoRemove);
    EXPECT_EQ(live->position, Vector3());
    // The prototype is not among them because the acquire at the start still holds it.
    EXPECT_EQ(fxtest::Count().destroyed, 3) << "the three listed effects, nothing else";
}

TEST_F(EffectsSubsystemTest, AnFxPointSpawnsAgainAfterItsLocationWasCleared)
{
    Location location;
    flow.active = &location;
    FxList* list = FxList::OfLocation(&location);
    {
        // The block ends the point before the location, so what it leaves behind can be checked
        // afterwards.
        FX_POINT point;
        ASSERT_TRUE(point.SetEffectFile("a.fxtest"));
        // The effect is spawned by the frame update and not by setting the file.
        point.UpdateFrame();
        const EffectHandle first = point.LiveEffect();
        ASSERT_TRUE(port.IsRunning(first));
        location.Clear(); // deletes the effect the point holds
        // Recovery takes two frames: this one finds the handle dead and drops it, and the next one
        // spawns a new effect under a new handle.
        point.UpdateFrame();
        EXPECT_EQ(point.LiveEffect(), 0u) << "the point saw it was gone";
        point.UpdateFrame();
        ASSERT_NE(point.LiveEffect(), 0u);
        EXPECT_NE(point.LiveEffect(), first);
        EXPECT_EQ(list->Count(), 1u);
        // Spawning again takes no second reference, so the single release when the point is
        // destroyed empties the cache.
        EXPECT_EQ(Refs("a.fxtest"), 1);
    }
    EXPECT_EQ(fxCache.Count(), 0u) << "the point let its file go";
    // The point does not delete its effect. It hands it over to the list, which removes it once it
    // has ended.
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_TRUE(list->At(0)->autoRemove) << "its effect was left to fade";
}

} // namespace
