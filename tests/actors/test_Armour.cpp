// Armour: its points, scaled by the value ratio and never below 1, its tooltip line, saved and
// generated points, copies.
#include <gtest/gtest.h>

#include <string>

#include "actors/Armour.h"
#include "core/base/Exception.h"
#include "tests/actors/ItemTestUtil.h"

namespace {

TEST(Armour, PointsScaleWithTheValueRatioAndStayAtLeastOne)
{
    const struct {
        int armour;
        float ratio;
        int want;
    } cases[] = {{10, 1.5f, 15}, {10, 1.0f, 10}, {0, 1.0f, 1}, {3, 0.2f, 1}, {-4, 1.0f, 1}, {7, 1.3f, 9}};
    for (const auto& c : cases) {
        Armour a;
        a.armour = c.armour;
        a.valueRatio = c.ratio;
        a.AfterLoad();
        EXPECT_EQ(a.armour, c.want) << c.armour << " " << c.ratio;
    }
}

TEST(Armour, LoadsItsPointsAndCopiesThem)
{
    itemtest::GameDir dir;
    dir.Write("data\\items\\a.armour", "(armour 12)\n(itemType ARMOUR_SHIELD)\n(value 60)\n");
    dir.Write("data\\items\\b.armour", "(itemType ARMOUR_HELMET)\n");
    Armour a;
    a.Load("data\\items\\a.armour", false);
    EXPECT_EQ(a.armour, 12);
    EXPECT_EQ(a.itemType, 0x2400000u);
    EXPECT_EQ(a.GetClassBit(), 0x8u);
    EXPECT_EQ(a.typeMask & 0xBu, 0xBu);
    auto copy = a.Clone();
    auto* c = dynamic_cast<Armour*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->armour, 12);
    EXPECT_EQ(c->value, 60);
    Armour b;
    b.Load("data\\items\\b.armour", false);
    EXPECT_EQ(b.armour, 1);
}

// The factory keeps an object whose definition breaks off at a damaged record: the armour is
// finished as far as it was read, as if its file ended before the fault, and its points follow
// the same rules (scaled by the value ratio, at least 1).
TEST(Armour, ADefinitionThatBreaksOffIsFinishedAsFarAsItWasRead)
{
    itemtest::GameDir dir;
    const struct {
        const char* text;
        int want;
    } cases[] = {
        {"(armour \033\03327)\n(value)\n", 1},
        {"(armour 0)\n(value 3 3)\n(require STRENGTH)\n", 1},
        {"(armour 10)\n(value 2 2)\n(property)\n(armour 50)\n", 10},
    };
    for (const auto& c : cases) {
        dir.Write("data\\items\\broken.armour", c.text);
        Armour a;
        EXPECT_THROW(a.Load("data\\items\\broken.armour", false), Exception) << c.text;
        EXPECT_TRUE(a.IsLoaded()) << c.text;
        EXPECT_EQ(a.armour, c.want) << c.text;
    }
}

TEST(Armour, TheArmourLineOnlyWithItsFormat)
{
    Armour a;
    a.armour = 14;
    a.maxDurability = 20.0f;
    a.durability = 20.0f;
    {
        itemtest::ScopedStrings strings({{"c._armour", "Armour %d"}, {"c._durablity", "Dur %d/%d"}});
        std::string text;
        EXPECT_EQ(a.GetInfoText(text), "Armour 14    Dur 20/20");
        text = "Name";
        EXPECT_EQ(a.GetInfoText(text), "Name|Armour 14    Dur 20/20");
    }
    {
        itemtest::ScopedStrings strings({{"c._durablity", "Dur %d/%d"}});
        std::string text;
        EXPECT_EQ(a.GetInfoText(text), "Dur 20/20");
    }
    {
        itemtest::ScopedStrings strings({{"c._armour", "Armour %s%s"}});
        std::string text;
        EXPECT_EQ(a.GetInfoText(text), "c._armour");
    }
}

TEST(Armour, SavedAndGeneratedPoints)
{
    Armour a;
    a.armour = 9;
    ItemParams params;
    params.kindFlags = 0x2 | 0x8;
    a.GetState(params);
    Armour b;
    b.SetState(params);
    EXPECT_EQ(b.armour, 9);
    params.kindFlags = 0x2;
    params.armour = 50;
    b.SetState(params);
    EXPECT_EQ(b.armour, 9);

    GeneratedItem g;
    g.basePropertyKind = 3; // ARMOUR
    g.baseMin = 5.0f;
    g.baseMax = 8.0f;
    for (int i = 0; i < 20; ++i) {
        Armour r;
        r.ApplyGenerated(g);
        EXPECT_GE(r.armour, 5);
        EXPECT_LE(r.armour, 8);
    }
}

} // namespace
