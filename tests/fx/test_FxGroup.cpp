// Effect groups: their time, members started, moved, updated and drawn with them, nesting and a
// group that names itself, copies from the cache, the end a holder sees, and their lights.
#include <functional>
#include <string>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Console.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "fx/FxGroup.h"
#include "fx/FxHandle.h"
#include "fx/FxLight.h"
#include "fx/FxList.h"
#include "fx/FxNesting.h"
#include "fx/FxParticle.h"
#include "fx/FxStech.h"
#include "fx/ParticleEffect.h"

namespace {

using fxkind::Effect;
using fxkind::LitLocation;
using fxkind::WriteEffect;
using fxtest::AsTest;
using fxtest::Count;

// Checks what a group does with the effects it holds: small effect files are written, groups are
// made from them, and the result is read back through Members(). Most groups are started and then
// stepped by calling UpdateEffect directly, so that its return value can be read; where a holder's
// view matters, a list pass does the deleting. Nested groups are walked by casting members back to
// FxGroup. The console, the nesting depth and the count of particle generators are shared between
// tests, so a test that uses them checks or frees them before it ends.
class FxGroupTest : public fxtest::FxTest {
protected:
    // Gives null when the name makes nothing or makes an effect of another kind. A missing group
    // file does not give null: MakeFx throws, and the exception passes through here.
    std::unique_ptr<FxGroup> Load(const std::string& file)
    {
        std::unique_ptr<Fx> fx = MakeFx(file);
        auto* group = dynamic_cast<FxGroup*>(fx.get());
        if (!group) return nullptr;
        // Ownership moves only after the cast has succeeded. On the null path above, the first
        // pointer still owns the effect and frees it; releasing before the check would leak an
        // effect of another kind.
        fx.release();
        return std::unique_ptr<FxGroup>(group);
    }
};

TEST_F(FxGroupTest, RunsItsMembersForItsLifeTimeThenEndsAndLetsItsHolderGo)
{
    // The member's 100 seconds outlast the group's one second, so the end seen below can only come
    // from the group's own time.
    Write("a.fxtest", "(life 100)");
    WriteEffect(Effect("g", "fxgroup").Key("lifeTime", {"1"}).Key("Fx", {"a.fxtest"}).Key("Fx", {"none.xyz"}));
    // A quarter has an exact binary form, so four frames take exactly 1 from the life time. With a
    // step such as 0.1, rounding could move the last frame and change the count below.
    actFrameTime = 0.25;
    FxList list;
    auto* group = dynamic_cast<FxGroup*>(list.Create("g.fxgroup"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Members().size(), 1u) << "a name of no kind adds no member";
    const FxHandle holder = list.HandleOf(group);
    group->SetAutoRemove(false);
    group->Start(Vector3(1, 2, 3), Vector3(0, 0, 1), nullptr);
    EXPECT_TRUE(group->IsRunning());
    auto* member = AsTest(group->Members()[0].get());
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->started);
    EXPECT_FALSE(member->autoRemove);
    EXPECT_EQ(member->position, Vector3(1, 2, 3));
    EXPECT_EQ(list.Count(), 1u) << "members are in no live list";

    int runningUpdates = 0;
    while (group->UpdateEffect()) ++runningUpdates;
    EXPECT_EQ(runningUpdates, 5) << "one second of frames and the frame that reaches exactly 0";
    EXPECT_EQ(member->updates, 5);
    EXPECT_FALSE(group->IsRunning()) << "a group with members ends too";
    // The group has already ended, so turning auto-remove on is enough for the next pass to delete
    // it. After that pass the raw group and member pointers dangle, and only the handle and the
    // counters may be asked.
    group->SetAutoRemove(true);
    list.Update();
    EXPECT_EQ(holder.Get(), nullptr);
    EXPECT_EQ(Count().destroyed, 1) << "the member goes with the group";

    auto immortal = Load("g.fxgroup");
    immortal->MakeImmortal();
    EXPECT_FLOAT_EQ(immortal->lifeTime, 1000000000.0f);
}

TEST_F(FxGroupTest, NestedGroupsReachTheInnerMembersAndCopiesAreSeparate)
{
    Write("a.fxtest", "(life 100)");
    WriteEffect(Effect("inner", "fxgroup").Key("lifeTime", {"5"}).Key("Fx", {"a.fxtest"}));
    WriteEffect(Effect("outer", "fxgroup").Key("lifeTime", {"5"}).Key("Fx", {"inner.fxgroup"}));
    std::unique_ptr<Fx> one = fxCache.Spawn("outer.fxgroup");
    std::unique_ptr<Fx> two = fxCache.Spawn("outer.fxgroup");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // Goes from the outer group to the inner one to its test effect. The at() calls throw if a
    // level made no member, where plain indexing would read past the end.
    auto innerMember = [](Fx* outer) {
        auto* inner = dynamic_cast<FxGroup*>(dynamic_cast<FxGroup*>(outer)->Members().at(0).get());
        return AsTest(inner->Members().at(0).get());
    };
    one->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    two->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    // The move comes after the start, so the new place and direction have to travel down through
    // both levels; the values given at the start cannot satisfy the checks.
    one->SetPosition(Vector3(7, 0, 0));
    one->SetDirection(Vector3(1, 0, 0));
    EXPECT_TRUE(innerMember(one.get())->started);
    EXPECT_EQ(innerMember(one.get())->position, Vector3(7, 0, 0));
    EXPECT_EQ(innerMember(one.get())->direction, Vector3(1, 0, 0));
    EXPECT_EQ(innerMember(two.get())->position, Vector3()) << "the other copy's members stay";
    EXPECT_NE(innerMember(one.get()), innerMember(two.get()));
    // Only the first copy is stepped. A member shared between the copies would show one update in
    // both.
    one->UpdateEffect();
    EXPECT_EQ(innerMember(one.get())->updates, 1);
    EXPECT_EQ(innerMember(two.get())->updates, 0);
}

TEST_F(FxGroupTest, AGroupNamingItselfStopsAtTheDepthLimit)
{
    Write("a.fxtest", "(life 100)");
    WriteEffect(Effect("self", "fxgroup").Key("lifeTime", {"1"}).Key("Fx", {"self.fxgroup"}).Key("Fx", {"a.fxtest"}));
    // Two that name each other.
    WriteEffect(Effect("ping", "fxgroup").Key("Fx", {"pong.fxgroup"}));
    WriteEffect(Effect("pong", "fxgroup").Key("Fx", {"ping.fxgroup"}));
    for (const char* file : {"self.fxgroup", "ping.fxgroup"}) {
        SCOPED_TRACE(file);
        auto group = Load(file);
        ASSERT_NE(group, nullptr);
        int depth = 1;
        const FxGroup* g = group.get();
        // Follows the first member down. In self.fxgroup the self reference is listed first, so at
        // the deepest level, where it is refused, a.fxtest becomes member 0 and the cast ends the
        // walk. The deepest of ping and pong has no members at all, which ends the loop condition
        // instead. The count starts at 1 for the outermost group.
        while (!g->Members().empty()) {
            const auto* next = dynamic_cast<const FxGroup*>(g->Members()[0].get());
            if (!next) break;
            g = next;
            ++depth;
        }
        EXPECT_EQ(depth, FxNesting::kMaxDepth);
        group->Start(Vector3(), Vector3(), nullptr);
        EXPECT_TRUE(group->UpdateEffect());
    }
    EXPECT_THROW(MakeFx("missing.fxgroup"), Exception) << "the group file is required";

    // A group naming itself ten times: the members of all the nested loads are bounded too.
    auto wide = Effect("wide", "fxgroup");
    // The depth limit alone would still allow 10 + 100 + 1000 members and so on, ten times more at
    // each level, so a separate bound on the total is needed.
    for (int i = 0; i < 10; ++i) wide.Key("Fx", {"wide.fxgroup"});
    WriteEffect(wide);
    auto group = Load("wide.fxgroup");
    ASSERT_NE(group, nullptr);
    std::size_t total = 0;
    // A std::function, because the lambda has to call itself by name, which an auto variable
    // cannot do inside its own initialiser.
    std::function<void(const FxGroup&)> count = [&](const FxGroup& g) {
        for (const auto& m : g.Members()) {
            ++total;
            if (const auto* inner = dynamic_cast<const FxGroup*>(m.get())) count(*inner);
        }
    };
    count(*group);
    EXPECT_LE(total, static_cast<std::size_t>(FxNesting::kMaxMembers));
}

// Every effect below the given one, its group members and ring members at every depth.
std::size_t EffectsBelow(const Fx& fx)
{
    std::size_t total = 0;
    if (const auto* group = dynamic_cast<const FxGroup*>(&fx))
        for (const auto& m : group->Members()) total += 1 + EffectsBelow(*m);
    // A ring's slot can be empty, so its pointer is tested before the descent; group members need
    // no such test. A group with one ring of 8 plain effects counts 1 + 8 = 9.
    if (const auto* ring = dynamic_cast<const FxStech*>(&fx))
        for (const auto& m : ring->Members())
            if (m.fx) total += 1 + EffectsBelow(*m.fx);
    return total;
}

// A group that holds itself and a spiral of itself: the spiral's members, made at its start, stay
// within the budget of the load or start that began it instead of each beginning a budget of its
// own.
TEST_F(FxGroupTest, AGroupAndASpiralHoldingEachOtherShareOneBudget)
{
    Write("data/fx/rec/g.fxgroup",
          "(lifeTime 1000) (Fx \"data\\fx\\rec\\s.fxstech\") (Fx \"data\\fx\\rec\\g.fxgroup\")");
    // Each of the 8 places on the ring asks for the group again, which brings another spiral, so
    // without a shared budget every start would set off further starts.
    Write("data/fx/rec/s.fxstech", "(lifeTime 1000) (Fx \"data\\fx\\rec\\g.fxgroup\") (quantity 8) (rotateSpeed 90) "
                                   "(startRadius 30) (endRadius 30)");
    auto group = Load("data\\fx\\rec\\g.fxgroup");
    ASSERT_NE(group, nullptr);
    // Taken before the start, when the spirals have no ring members yet. The difference to the
    // later count is what the start alone made.
    const std::size_t loaded = EffectsBelow(*group);
    EXPECT_LE(loaded, static_cast<std::size_t>(FxNesting::kMaxMembers));
    group->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    const std::size_t started = EffectsBelow(*group);
    EXPECT_GT(started, loaded) << "the spirals made their rings";
    EXPECT_LE(started - loaded, static_cast<std::size_t>(FxNesting::kMaxMembers)) << "one budget for the start";
    EXPECT_TRUE(group->UpdateEffect());
    // The depth must return to 0 once loading and starting are over; a leftover would bring later
    // loads closer to the limit before they begin.
    EXPECT_EQ(FxNesting::Depth(), 0);
}

// Particle members count their generators against the bound the scripts' particle effects share:
// a group of ten 64-generator members nested in itself (70 members in its seven levels, 4480
// generators) holds at most 4096, says so once, copies of it hold no more, and everything is given back when they go.
TEST_F(FxGroupTest, ParticleMembersShareTheBoundOfTheScriptsParticleGenerators)
{
    std::string many;
    for (int i = 0; i < ParticleSystem::kMaxGenerators; ++i)
        many += "generator\nflow t 0 f 0 v 1\nradius t 0 f 0 v 1\n";
    Write("many.par", many);
    Write("p.fxparticle", "(name \"many.par\")");
    auto nested = Effect("nested", "fxgroup");
    for (int i = 0; i < 10; ++i) nested.Key("Fx", {"p.fxparticle"});
    nested.Key("Fx", {"nested.fxgroup"});
    WriteEffect(nested);
    console.Init(64, 16384);
    auto group = Load("nested.fxgroup");
    ASSERT_NE(group, nullptr);
    // The particles the members hold, and the members.
    std::function<void(const FxGroup&, int&, int&)> count = [&](const FxGroup& g, int& generators, int& members) {
        for (const auto& m : g.Members()) {
            if (const auto* p = dynamic_cast<const FxParticle*>(m.get())) {
                ++members;
                // A member past the bound still exists but has no particles, so it counts as a
                // member and adds no generators.
                if (p->Particles()) generators += p->Particles()->System()->ChainLength();
            }
            if (const auto* inner = dynamic_cast<const FxGroup*>(m.get())) count(*inner, generators, members);
        }
    };
    int generators = 0, members = 0;
    count(*group, generators, members);
    EXPECT_EQ(members, 70);
    // 70 members of 64 generators ask for 4480. The bound of 4096 has room for 4096 / 64 = 64 of
    // them.
    EXPECT_EQ(generators, kMaxCountedParticleGenerators);
    // The shared count must match what the walk found, which also needs earlier tests to have
    // given back their generators.
    EXPECT_EQ(CountedParticleGenerators(), generators);
    // A copy holds no more: its members' particles are past the bound.
    std::unique_ptr<WorldObject> copy = group->Clone();
    EXPECT_EQ(CountedParticleGenerators(), kMaxCountedParticleGenerators);
    // A script's effect finds the bound reached as well.
    EXPECT_EQ(CreateParticleEffect("many.par", Vector3(), -1, -1, Vector3(0, 1, 0), "t", true, 0, false), nullptr);
    // Members of the load, members of the copy and the script's effect have all met the full bound
    // by now, yet a single line is expected.
    int said = 0;
    for (int i = 0; i < console.Output().Count(); ++i)
        said += std::string(console.Output().Get(i)).find("too many particle generators") != std::string::npos;
    EXPECT_EQ(said, 1) << "the cut is said once";
    // Both owners have to go before the count is read, since generators are given back when the
    // members are destroyed.
    copy.reset();
    group.reset();
    EXPECT_EQ(CountedParticleGenerators(), 0) << "the members gave their generators back";
    console.Free();
}

// A member file that is missing or broken is the effect's problem: left out with a console line,
// never an abort of the load or the start.
TEST_F(FxGroupTest, AMemberThatCannotBeReadIsLeftOutWithAConsoleLine)
{
    Write("a.fxtest", "(life 100)");
    // A keyword without its value makes this file fail while it is parsed, unlike missing.fxgroup,
    // which fails on opening.
    Write("broken.fxgroup", "(lifeTime)");
    WriteEffect(
        Effect("g", "fxgroup").Key("Fx", {"missing.fxgroup"}).Key("Fx", {"broken.fxgroup"}).Key("Fx", {"a.fxtest"}));
    Write("ring.fxstech", "(lifeTime 1) (Fx \"missing.fxgroup\") (quantity 4)");
    // Set up before the load, because the lines about members left out are written during the load
    // and the ring's start.
    console.Init(64, 16384);
    auto group = Load("g.fxgroup");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Members().size(), 1u);
    EXPECT_NE(AsTest(group->Members()[0].get()), nullptr);
    std::unique_ptr<Fx> ring = MakeFx("ring.fxstech");
    ASSERT_NE(ring, nullptr);
    // The ring makes its members here and not in MakeFx, so this is where the missing file is met.
    // None of the four places is filled, and the ring still runs.
    EXPECT_NO_THROW(ring->Start(Vector3(), Vector3(), nullptr));
    EXPECT_TRUE(dynamic_cast<FxStech&>(*ring).Members().empty());
    EXPECT_TRUE(ring->UpdateEffect());
    int missingLines = 0, brokenLines = 0;
    for (int i = 0; i < console.Output().Count(); ++i) {
        const std::string line = console.Output().Get(i);
        if (line.find("member missing.fxgroup left out") != std::string::npos) ++missingLines;
        if (line.find("member broken.fxgroup left out") != std::string::npos) ++brokenLines;
    }
    // The ring wanted the missing file for four places but reports it once, so the total is 1 + 1
    // and not 1 + 4.
    EXPECT_EQ(missingLines, 2) << "once for the group, once for the ring's start";
    EXPECT_EQ(brokenLines, 1);
    EXPECT_EQ(FxNesting::Depth(), 0);
    console.Free();
}

TEST_F(FxGroupTest, ARestoredGroupEndsWhenItWouldHaveAndItsLightGoesWithIt)
{
    // Declared ahead of the group, so it is destroyed after it and the light manager is still
    // there when the member light leaves it.
    LitLocation place;
    WriteEffect(Effect("lamp", "fxlight").Key("color", {"0", "1", "0"}));
    WriteEffect(Effect("g", "fxgroup").Key("lifeTime", {"2"}).Key("Fx", {"lamp.fxlight"}));
    auto group = Load("g.fxgroup");
    ASSERT_NE(group, nullptr);
    FxState state;
    state.position = Vector3(3, 0, 0);
    // Half a second more than the life time of 2, so the restored group has -0.5 left. Restore
    // still succeeds and registers the light; the end comes with the first update.
    state.elapsed = 2.5f;
    EXPECT_TRUE(group->Restore(state, &place.location));
    EXPECT_EQ(place.lights.Count(), 1) << "the member light shines while the group lives";
    EXPECT_FALSE(group->UpdateEffect());
    EXPECT_FALSE(group->IsRunning());
    // Deleting the group deletes its member light, and that takes the light out of the manager.
    group.reset();
    EXPECT_EQ(place.lights.Count(), 0);

    // With no life time the first update finds exactly 0 left and still runs. The frame's step
    // then takes it below 0, so the second one ends the group.
    WriteEffect(Effect("notime", "fxgroup").Key("Fx", {"lamp.fxlight"}));
    auto untimed = Load("notime.fxgroup");
    untimed->Start(Vector3(), Vector3(), nullptr);
    EXPECT_TRUE(untimed->UpdateEffect()) << "without lifeTime: 0, one update and the end";
    EXPECT_FALSE(untimed->UpdateEffect());
}

} // namespace
