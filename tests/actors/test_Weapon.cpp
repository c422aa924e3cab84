// Weapon: keywords, the volley, energy kinds and their missiles (owned, never lost), ranged types,
// copies, the damage line and the saved damage.
#include <gtest/gtest.h>

#include <string>

#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "tests/actors/ItemTestUtil.h"

namespace {

using itemtest::CountedMissile;

// Drives Weapon through item texts and through fields set by hand. Load writes a text into the
// fixture's game directory, replaces the fixture's weapon and loads it, so a reference from an
// earlier Load must not be used afterwards. CountedMissile::live is the shared evidence of
// ownership: it has to match the missiles the living weapons hold and fall to zero once they are
// gone. The later tests build weapons directly and check the damage line and the round trip
// through saved state.
class WeaponTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* m : {"data\\missiles\\a.missile", "data\\missiles\\b.missile", "data\\missiles\\e2.missile"})
            dir.Write(m, "(name \"shot\")\n"); // an empty definition makes no object
    }
    Weapon& Load(const std::string& text)
    {
        dir.Write("data\\items\\w.weapon", text);
        // The assignment destroys the previous weapon before the new one loads, so live counts of
        // two loads don't mix.
        weapon = std::make_unique<Weapon>();
        weapon->Load("data\\items\\w.weapon", false);
        return *weapon;
    }
    // Members are destroyed in reverse order: the weapon first, while the missile maker and the
    // directory still exist.
    itemtest::GameDir dir;
    itemtest::ScopedMissileMaker missiles;
    std::unique_ptr<Weapon> weapon;
};

TEST_F(WeaponTest, KeywordsAndTheVolley)
{
    Weapon& w = Load("(attackRange 120)\n(attackRangeMax 300)\n(bestAttackDist 90)\n(speedFactor 1.5)\n"
                     "(speedRange 0.8 1.2)\n(damageMin 4.5)\n(damageMax 9)\n(roundOfShots 3 1.5 0.25)\n"
                     "(requireEnergy 30)\n(itemType WEAPON_ENERGY_RIFLE)\n(value 50)\n");
    EXPECT_FLOAT_EQ(w.attackRange, 120.0f);
    EXPECT_FLOAT_EQ(w.attackRangeMax, 300.0f);
    EXPECT_FLOAT_EQ(w.bestAttackDist, 90.0f);
    EXPECT_FLOAT_EQ(w.speedFactor, 1.5f);
    EXPECT_FLOAT_EQ(w.speedRange[0], 0.8f);
    EXPECT_FLOAT_EQ(w.speedRange[1], 1.2f);
    EXPECT_FLOAT_EQ(w.damageMin, 4.5f);
    EXPECT_FLOAT_EQ(w.damageMax, 9.0f);
    EXPECT_EQ(w.roundOfShots, 3);
    // The second number is the time of the whole volley: 1.5 over 3 shots gives 0.5 between shots.
    EXPECT_FLOAT_EQ(w.shotInterval, 0.5f);
    EXPECT_FLOAT_EQ(w.shotFactor, 0.25f);
    // The 30 in the text is for the whole volley, so 3 shots take 10 each.
    EXPECT_FLOAT_EQ(w.requireEnergy, 10.0f); // per shot after load
    // No keyword sets this flag; it follows from the item type.
    EXPECT_TRUE(w.isRanged);
    EXPECT_EQ(w.GetClassBit(), 0x4u);
    // The type mask also holds the two lower bits, while GetClassBit gives the weapon's own bit
    // alone.
    EXPECT_EQ(w.typeMask & 0x7u, 0x7u);
    EXPECT_EQ(std::string(w.GetClassName()), "Weapon");

    // With no shots neither value is divided: the interval stays 0 and the energy keeps its full
    // 30. This Load also ends the life of w.
    Weapon& none = Load("(roundOfShots 0)\n(requireEnergy 30)\n");
    EXPECT_EQ(none.roundOfShots, 0);
    EXPECT_FLOAT_EQ(none.shotInterval, 0.0f);
    EXPECT_FLOAT_EQ(none.requireEnergy, 30.0f);
    // A list where the factor should be a number reads as 0.
    Weapon& listFactor = Load("(roundOfShots 2 1 (x))\n");
    EXPECT_FLOAT_EQ(listFactor.shotFactor, 0.0f);
}

TEST_F(WeaponTest, RangedByItsTypeBits)
{
    // Throwing and energy weapons are ranged, hitting ones are not. The bare WEAPON type lacks the
    // deciding bits, and ARMOUR is no weapon type.
    const struct {
        const char* type;
        bool ranged;
    } cases[] = {{"WEAPON_HIT_SWORD1", false},
                 {"WEAPON_THROW_BOW", true},
                 {"WEAPON_ENERGY_RIFLE", true},
                 {"WEAPON", false},
                 {"ARMOUR", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Load(std::string("(itemType ") + c.type + ")\n").isRanged, c.ranged) << c.type;
}

TEST_F(WeaponTest, EnergyKindByWholeNameOnly)
{
    // Neither a longer name, a shorter one nor another letter case may match; each leaves the kind
    // at 0.
    const struct {
        const char* name;
        std::uint32_t code;
    } cases[] = {{"en1", kEnergyEn1}, {"en3", kEnergyEn3}, {"en12", 0}, {"EN1", 0}, {"en", 0}, {"e", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Load(std::string("(energyType ") + c.name + ")\n").energyType, c.code) << c.name;
    Weapon& w = Load("(energyType en2)\n");
    // A refused code returns false and leaves the current kind, here en2, untouched.
    EXPECT_FALSE(w.SetEnergyType(0));
    EXPECT_FALSE(w.SetEnergyType(0x12345678));
    EXPECT_EQ(w.energyType, kEnergyEn2);
    EXPECT_TRUE(w.SetEnergyType(kEnergyEn1));
    EXPECT_EQ(w.energyType, kEnergyEn1);
}

TEST_F(WeaponTest, TheKindMissileReplacesTheDefaultWithoutLosingIt)
{
    {
        // Two missiles are made, the default and the one for en2; the default is fired until a
        // kind is chosen.
        Weapon& w = Load("(missile data\\missiles\\a.missile)\n(missileEn2 data\\missiles\\e2.missile)\n");
        ASSERT_NE(w.DefaultMissile(), nullptr);
        EXPECT_EQ(w.Missile(), w.DefaultMissile());
        EXPECT_EQ(CountedMissile::live, 2);
        EXPECT_TRUE(w.SetEnergyType(kEnergyEn2));
        // Kind missiles are indexed from zero, so en2 is at 1.
        EXPECT_EQ(w.Missile(), w.KindMissile(1));
        // Choosing a kind only changes which missile is current; the default remains owned and
        // alive.
        EXPECT_EQ(CountedMissile::live, 2);
        // A kind without its missile keeps the one fired now.
        EXPECT_TRUE(w.SetEnergyType(kEnergyEn3));
        EXPECT_EQ(w.Missile(), w.KindMissile(1));
        weapon.reset();
    }
    // Both are freed with the weapon, including the default that was no longer current.
    EXPECT_EQ(CountedMissile::live, 0);

    // The kind is recorded even though it has no missile, and the default goes on being fired.
    Weapon& kept = Load("(missile data\\missiles\\a.missile)\n(energyType en2)\n");
    EXPECT_EQ(kept.Missile(), kept.DefaultMissile());
    EXPECT_EQ(kept.energyType, kEnergyEn2);
    Weapon& chosen = Load("(missile data\\missiles\\a.missile)\n(missileEn2 data\\missiles\\e2.missile)\n"
                          "(energyType en2)\n");
    EXPECT_EQ(chosen.Missile(), chosen.KindMissile(1));
    weapon.reset();
    EXPECT_EQ(CountedMissile::live, 0);
}

TEST_F(WeaponTest, ARepeatedMissileKeywordFreesTheEarlierMissile)
{
    // Live missiles after each line: 1, 1, 2, 2, 1. SetUp writes no nothing.missile, so the last
    // line removes the default and puts none in its place.
    Weapon& w = Load("(missile data\\missiles\\a.missile)\n(missile data\\missiles\\b.missile)\n"
                     "(missileEn1 data\\missiles\\a.missile)\n(missileEn1 data\\missiles\\b.missile)\n"
                     "(missile data\\missiles\\nothing.missile)\n");
    EXPECT_EQ(CountedMissile::live, 1); // the last default made nothing; one kind missile lives
    EXPECT_EQ(w.DefaultMissile(), nullptr);
    // The en1 missile exists, but no energy kind was chosen, so it does not become the current
    // one.
    EXPECT_EQ(w.Missile(), nullptr);
    // Loading anew frees everything first.
    w.Load("data\\items\\w.weapon", false);
    // Were the old en1 missile kept across the second load, this would be 2.
    EXPECT_EQ(CountedMissile::live, 1);
    weapon.reset();
    EXPECT_EQ(CountedMissile::live, 0);
}

TEST_F(WeaponTest, ACopyHasItsOwnMissilesAndTheSameValues)
{
    Weapon& w = Load("(missile data\\missiles\\a.missile)\n(missileEn3 data\\missiles\\b.missile)\n"
                     "(energyType en3)\n(damageMin 3)\n(damageMax 7)\n(speedRange 1 2)\n(attackRange 50)\n"
                     "(roundOfShots 2 1)\n(itemType WEAPON_THROW_SLING)\n");
    auto copy = w.Clone();
    auto* c = dynamic_cast<Weapon*>(copy.get());
    ASSERT_NE(c, nullptr);
    // Two missiles for the original and two for the copy.
    EXPECT_EQ(CountedMissile::live, 4);
    EXPECT_NE(c->Missile(), w.Missile());
    // The copy's current missile must be its own en3 missile; a pointer taken over from the
    // original would dangle once that weapon is gone.
    EXPECT_EQ(c->Missile(), c->KindMissile(2));
    EXPECT_NE(c->DefaultMissile(), nullptr);
    EXPECT_FLOAT_EQ(c->damageMin, 3.0f);
    EXPECT_FLOAT_EQ(c->damageMax, 7.0f);
    EXPECT_FLOAT_EQ(c->speedRange[1], 2.0f);
    EXPECT_FLOAT_EQ(c->attackRange, 50.0f);
    EXPECT_FLOAT_EQ(c->shotInterval, 0.5f);
    EXPECT_EQ(c->energyType, kEnergyEn3);
    EXPECT_TRUE(c->isRanged);
    EXPECT_EQ(c->blade0Bone, nullptr); // no model: no bones
    copy.reset();
    // Destroying the copy frees its own two and leaves the original's.
    EXPECT_EQ(CountedMissile::live, 2);
}

TEST_F(WeaponTest, DamageScalesWithTheValueRatioAndShowsTruncated)
{
    Weapon w;
    w.damageMin = 10.0f;
    w.damageMax = 20.0f;
    w.valueRatio = 1.5f;
    // Called by hand because no file is loaded here; it multiplies both ends by the ratio, 10 to
    // 15 and 20 to 30.
    w.AfterLoad();
    EXPECT_FLOAT_EQ(w.damageMin, 15.0f);
    EXPECT_FLOAT_EQ(w.damageMax, 30.0f);

    itemtest::ScopedStrings strings(
        {{"c._damage1", "Damage %d"}, {"c._damage2", "Damage %d-%d"}, {"c._durablity", "Dur %d/%d"}});
    const struct {
        float low, high;
        const char* before;
        // Equal ends use the text with one number. Fractions are cut, not rounded, so 3.9 shows as
        // 3, and a bar separates the line from text already there.
        const char* want;
    } cases[] = {{12.7f, 12.7f, "", "Damage 12"}, {3.9f, 8.2f, "", "Damage 3-8"}, {1, 2, "A", "A|Damage 1-2"}};
    for (const auto& c : cases) {
        Weapon x;
        x.damageMin = c.low;
        x.damageMax = c.high;
        std::string text = c.before;
        EXPECT_EQ(x.GetInfoText(text), c.want);
    }
    Weapon worn;
    worn.damageMin = worn.damageMax = 5.0f;
    worn.maxDurability = 10.0f;
    worn.durability = 4.0f;
    std::string text;
    // Durability follows on the same line after four spaces, without a bar.
    EXPECT_EQ(worn.GetInfoText(text), "Damage 5    Dur 4/10");

    // The damage numbers are passed as integers, so a text asking for strings must not be used as
    // the format; the key is shown instead.
    itemtest::ScopedStrings hostile({{"c._damage2", "Damage %s-%s"}});
    Weapon h;
    h.damageMin = 1.0f;
    h.damageMax = 2.0f;
    text.clear();
    EXPECT_EQ(h.GetInfoText(text), "c._damage2");
    // The newest table hides the earlier ones entirely, so the key is not found although both
    // outer tables are still in scope.
    itemtest::ScopedStrings none({});
    text.clear();
    EXPECT_EQ(h.GetInfoText(text), "-- not found --: c._damage2");
}

TEST_F(WeaponTest, SavedDamageOnlyWithTheWeaponPart)
{
    Weapon w;
    w.damageMin = 2.0f;
    w.damageMax = 6.0f;
    w.value = 30;
    ItemParams params;
    // The caller sets the flags first, as they decide which parts are exchanged; 0x4 is the
    // weapon's class bit.
    params.kindFlags = 0x2 | 0x4;
    w.GetState(params);
    EXPECT_FLOAT_EQ(params.damageMax, 6.0f);
    Weapon back;
    back.SetState(params);
    EXPECT_FLOAT_EQ(back.damageMin, 2.0f);
    EXPECT_FLOAT_EQ(back.damageMax, 6.0f);
    // Without 0x4 the 99 is ignored and the earlier 6 stays.
    params.kindFlags = 0x2;
    params.damageMax = 99.0f;
    back.SetState(params);
    EXPECT_FLOAT_EQ(back.damageMax, 6.0f);

    // Through the saved state record: the weapon's record carries its part.
    Weapon saved;
    saved.damageMin = 3.0f;
    saved.damageMax = 8.0f;
    saved.value = 55;
    // The weapon creates the record itself, so that it has room for the damage as well as the
    // common item values.
    std::unique_ptr<GameObjectState> record = saved.CreateStateRecord();
    saved.SaveState(*record);
    Weapon restored;
    restored.RestoreState(*record);
    EXPECT_FLOAT_EQ(restored.damageMax, 8.0f);
    EXPECT_EQ(restored.value, 55);

    // The rolled base range becomes the damage range directly, 4 to 11.
    GeneratedItem g;
    g.basePropertyKind = 2; // DAMAGE
    g.baseMin = 4.0f;
    g.baseMax = 11.0f;
    Weapon rolled;
    rolled.ApplyGenerated(g);
    EXPECT_FLOAT_EQ(rolled.damageMin, 4.0f);
    EXPECT_FLOAT_EQ(rolled.damageMax, 11.0f);
}

} // namespace
