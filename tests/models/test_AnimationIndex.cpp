// Animation lookup: names split into stem, codes and number; variants chosen by weight over
// every possible draw; the entry without a code standing in for a missing code; ranges; groups
// drawing members by share of their weight total, with totals of 0 and rounding at the top.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "models/AnimEvent.h"
#include "models/AnimationIndex.h"
#include "models/Cal3DCoreModel.h"

namespace {

TEST(AnimationName, SplitsIntoStemCodesAndNumber)
{
    struct Case {
        const char* name;
        const char* stem;
        const char* code1;
        const char* code2;
        int number;
    };
    // clang-format off
    const Case cases[] = {
        {"attack.swrd.calm.2", "attack", "swrd", "calm", 2},
        {"attack.sword.wounded.12345678", "attack", "swor", "woun", 1234567},
        {"idle", "idle", "", "", 0},
        {"idle..", "idle", "", "", 0},
        {"walk.a", "walk", "a", "", 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnimationNameParts parts = SplitAnimationName(c.name);
        EXPECT_EQ(parts.stem, c.stem);
        EXPECT_EQ(parts.code1, static_cast<std::int32_t>(PackCode(c.code1)));
        EXPECT_EQ(parts.code2, static_cast<std::int32_t>(PackCode(c.code2)));
        EXPECT_EQ(parts.number, c.number);
    }
    EXPECT_EQ(SplitAnimationName(std::string(100, 's').c_str()).stem.size(), 63u);
}

// Animations of the given names and weights, entered in an index.
struct IndexFixture {
    explicit IndexFixture(const std::vector<std::pair<const char*, int>>& entries)
    {
        for (const auto& [name, weight] : entries) {
            animations.push_back(std::make_unique<Cal3DAnimation>());
            animations.back()->name = name;
            animations.back()->pr = weight;
            index.Insert(animations.back().get(), weight);
        }
    }
    Cal3DAnimation* At(std::size_t i) const { return animations[i].get(); }
    std::vector<std::unique_ptr<Cal3DAnimation>> animations;
    AnimationIndex index;
};

// How often each leaf is chosen over every draw 0..sum-1.
std::vector<int> CountChoices(const std::vector<AnimationVariant>& leaves, int lowest, int highest, long long sum)
{
    std::vector<int> counts(leaves.size(), 0);
    for (long long r = 0; r < sum; ++r) {
        Cal3DAnimation* a = AnimationIndex::ChooseVariant(leaves, lowest, highest, [&](long long) { return r; });
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            if (leaves[i].animation == a) ++counts[i];
        }
    }
    return counts;
}

TEST(AnimationIndex, VariantsAreChosenByWeightWithinTheRange)
{
    Cal3DAnimation a[6];
    std::vector<AnimationVariant> leaves;
    for (int i = 0; i < 6; ++i) leaves.push_back({i, &a[i], i == 1 ? 300 : 100});
    // Weights 100 and 300 over 400 draws: the running sum reaches the draw 101 and 299 times
    // (a draw of 0 goes to the first).
    const std::vector<int> two = CountChoices({leaves[0], leaves[1]}, -1, -1, 400);
    EXPECT_EQ(two[0], 101);
    EXPECT_EQ(two[1], 299);
    // The range 2..3 never gives anything outside it.
    const std::vector<int> range = CountChoices(leaves, 2, 3, 200);
    EXPECT_EQ(range[2] + range[3], 200);
    // A range holding no variant gives the first.
    EXPECT_EQ(AnimationIndex::ChooseVariant(leaves, 7, 9, [](long long) { return 0LL; }), &a[0]);
    // Weights that sum to 0 give the first variant, whatever the range.
    std::vector<AnimationVariant> zero = {{0, &a[0], 0}, {1, &a[1], 0}, {2, &a[2], 0}};
    for (int low = 0; low < 3; ++low)
        EXPECT_EQ(AnimationIndex::ChooseVariant(zero, low, 2, [](long long) { return 0LL; }), &a[0]);
    // Sums beyond 32 bits are summed whole.
    std::vector<AnimationVariant> big = {{0, &a[0], 0x7fffffff}, {1, &a[1], 0x7fffffff}};
    EXPECT_EQ(AnimationIndex::ChooseVariant(big, -1, -1, [](long long n) { return n - 1; }), &a[1]);
}

TEST(AnimationIndex, LooksUpStemsInAnyCaseAndFallsBackToTheEntryWithoutCode)
{
    IndexFixture f({{"attack.swrd.calm.0", 100}, {"attack", 100}, {"Walk.a.b.1", 100}, {"idle", 100}, {"idle", 50}});
    EXPECT_EQ(f.index.Find("ATTACK", PackCode("swrd"), PackCode("calm"), -1, -1), f.At(0));
    // No entry for the codes: the entry without a code.
    EXPECT_EQ(f.index.Find("attack", PackCode("axe"), 0, -1, -1), f.At(1));
    // No entry without a code either: none.
    EXPECT_EQ(f.index.Find("walk", PackCode("x"), 0, -1, -1), nullptr);
    EXPECT_EQ(f.index.Find("walk", PackCode("a"), PackCode("b"), -1, -1), f.At(2));
    // A later animation of the same name replaces the earlier in the index.
    EXPECT_EQ(f.index.Find("idle", 0, 0, -1, -1), f.At(4));
    EXPECT_EQ(f.index.Find("run", 0, 0, -1, -1), nullptr);
}

TEST(AnimationGroup, DrawsMembersByShareOfTheTotal)
{
    Cal3DAnimation a, b, c;
    Cal3DAnimationGroup group;
    group.members = {{&a, 1, 1.0f}, {&b, 2, 2.0f}, {&c, 1, 3.0f}};
    group.weightTotal = 4;
    struct Case {
        double r;
        Cal3DAnimation* chosen;
        float value;
    };
    // clang-format off
    const Case cases[] = {
        {0.0, &a, 1.0f}, {0.25, &a, 1.0f}, {0.26, &b, 2.0f}, {0.75, &b, 2.0f}, {0.76, &c, 3.0f},
        // Just below 1: the shares' rounding must not leave the draw without a member.
        {0.9999999999, &c, 3.0f},
    };
    // clang-format on
    for (const Case& k : cases) {
        SCOPED_TRACE(k.r);
        float value = 0.0f;
        EXPECT_EQ(group.ChooseMemberAt(k.r, &value), k.chosen);
        EXPECT_FLOAT_EQ(value, k.value);
    }
    // The library's generator always chooses someone: draws lie in [0, 1).
    for (int i = 0; i < 1000; ++i) ASSERT_NE(group.ChooseMember(nullptr), nullptr);

    Cal3DAnimationGroup zero;
    zero.members = {{&a, 0, 5.0f}, {&b, 0, 5.0f}};
    EXPECT_EQ(zero.ChooseMemberAt(0.9, nullptr), &a);
    Cal3DAnimationGroup one;
    one.members = {{&b, 7, 5.0f}};
    one.weightTotal = 7;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(one.ChooseMember(nullptr), &b);
    EXPECT_EQ(Cal3DAnimationGroup().ChooseMember(nullptr), nullptr);
}

} // namespace
