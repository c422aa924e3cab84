// Actor: the definition keywords with their ranges and limits, item chucks, the attack speed and
// experience formulas, copies, the object-list line and removing items by name (the standard
// weapon included).
#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <cmath>
#include <memory>
#include <string>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "models/Cal3DModel.h"
#include "objects/GameObjectFactory.h"
#include "objects/Object3D.h"
#include "objects/Object3DAttach.h"

namespace {

// Tests what an actor takes from its definition file, or from its constructor alone. Each test
// gets its own game directory with the generated walker model; Load writes keyword rows to a
// definition file there, loads a new actor from it, and the test compares its public fields or
// calls its methods. The fixture owns the loaded actors until the test ends, so the references
// Load returns stay good for the whole body.
class ActorDefinitionTest : public ::testing::Test {
protected:
    // The fixture's constructor can't stop a test, so the model's write result is checked here; a
    // fatal failure in SetUp skips the test body.
    void SetUp() override { ASSERT_TRUE(game.written) << game.error; }
    Actor& Load(const std::vector<std::string>& rows)
    {
        // Every call overwrites the same file, so a test may load many definitions in turn, but a
        // later load no longer sees earlier rows.
        game.WriteActor("data\\actors\\a.actor", rows);
        actors.push_back(std::make_unique<Actor>());
        actors.back()->Load("data\\actors\\a.actor", false);
        return *actors.back();
    }

    // Declared before the actors and so destroyed after them: the actors go while the model cache
    // and working directory still stand.
    actortest::ActorGameDir game;
    // Held by pointer so that growth of the vector doesn't move an actor a test still refers to.
    std::vector<std::unique_ptr<Actor>> actors;
};

// A weapon stand-in made by the factory for "weapon" files: an Object3D named by its file.
std::unique_ptr<GameObject> MakeStandInWeapon() { return std::make_unique<Object3D>(); }

class ScopedWeaponMaker {
public:
    ScopedWeaponMaker() { SetGameObjectMaker("weapon", MakeStandInWeapon); }
    ~ScopedWeaponMaker() { SetGameObjectMaker("weapon", nullptr); }
};

} // namespace

TEST_F(ActorDefinitionTest, DefaultsOfANewActor)
{
    Actor a;
    EXPECT_EQ(a.GetClassName(), std::string("Actor"));
    EXPECT_EQ(a.GetClassBit(), 0x200u);
    // The mask holds the class's own bit together with 0x100, so code testing for either bit
    // accepts an actor.
    EXPECT_TRUE(a.typeMask & 0x200u);
    EXPECT_TRUE(a.typeMask & 0x100u);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.maxHolograms, 5);
    EXPECT_FLOAT_EQ(a.hp, 100.0f);
    EXPECT_FLOAT_EQ(a.walkSpeed, 50.0f);
    EXPECT_FLOAT_EQ(a.runSpeed, 0.0f);
    EXPECT_EQ(a.baseCharacteristics[3], 20);
    EXPECT_FALSE(a.active); // not selected
}

TEST_F(ActorDefinitionTest, KeywordsSetTheirFields)
{
    // Three rows must have no effect: "en4" is not an energy kind, "walkSpeedX" is not a keyword
    // and must not pass for walkSpeed, and neither may make the load fail. The resist kinds are
    // given in both letter cases on purpose.
    Actor& a = Load({"(walkSpeed 80)", "(runSpeed 120)", "(energy 60)", "(damage 3 7)", "(armour 4)",
                     "(fightSkill 12.5)", "(resist en2 40)", "(resist EN3 10)", "(resist en4 99)", "(boreFreq 3)",
                     "(noGetHit 2)", "(boss 1)", "(resistHiTech 1)", "(autoTalk 1)", "(walkSpeedX 5)"});
    ASSERT_TRUE(a.IsLoaded());
    EXPECT_FLOAT_EQ(a.walkSpeed, 80.0f);
    EXPECT_FLOAT_EQ(a.runSpeed, 120.0f);
    // One keyword fills three fields: the base maximum, the current maximum and the energy itself.
    EXPECT_FLOAT_EQ(a.baseEnergyMax, 60.0f);
    EXPECT_FLOAT_EQ(a.energyMax, 60.0f);
    EXPECT_FLOAT_EQ(a.energy, 60.0f);
    EXPECT_FLOAT_EQ(a.damageMin, 3.0f);
    EXPECT_FLOAT_EQ(a.damageMax, 7.0f);
    EXPECT_FLOAT_EQ(a.armour, 4.0f);
    EXPECT_FLOAT_EQ(a.fightSkill, 12.5f);
    EXPECT_FLOAT_EQ(a.GetResist(0), 0.0f);
    EXPECT_FLOAT_EQ(a.GetResist(1), 40.0f);
    EXPECT_FLOAT_EQ(a.GetResist(2), 10.0f);
    EXPECT_FLOAT_EQ(a.GetResist(3), 0.0f);
    EXPECT_FLOAT_EQ(a.boreFrequency, 3.0f);
    // The limit and its countdown start equal, so the first hits after loading are already counted
    // against the full number.
    EXPECT_EQ(a.hitsWithoutStagger, 2);
    EXPECT_EQ(a.hitsLeftBeforeStagger, 2);
    EXPECT_TRUE(a.boss);
    EXPECT_TRUE(a.resistHiTech);
    EXPECT_TRUE(a.autoTalk);
    EXPECT_EQ(a.state, 1); // idle after loading
    EXPECT_FLOAT_EQ(a.hp, a.lifeMax);
}

TEST_F(ActorDefinitionTest, PointsAndHitProbabilityAreKeptInTheirRanges)
{
    // A value of 10 for ENDURANCE is not taken and the field ends at 20. Lower-case "strength" and
    // the unknown LUCK match no characteristic, so index 0 keeps its default of 15.
    const struct {
        const char* row;
        int index;
        int value;
    } points[] = {{"(points ENDURANCE 10)", 3, 20},
                  {"(points STRENGTH 30)", 0, 30},
                  {"(points strength 30)", 0, 15},
                  {"(points LUCK 90)", 0, 15}};
    for (const auto& c : points) {
        Actor& a = Load({c.row});
        EXPECT_EQ(a.baseCharacteristics[c.index], c.value) << c.row;
        // Without equipment the effective value equals the base one, so the keyword has to set
        // both arrays.
        EXPECT_EQ(a.characteristics[c.index], c.value) << c.row;
    }
    const struct {
        const char* row;
        int value;
    } probability[] = {{"(hitProbability 150)", 100}, {"(hitProbability -5)", 0}, {"(hitProbability 42)", 42}};
    for (const auto& c : probability) EXPECT_EQ(Load({c.row}).hitProbability, c.value) << c.row;
}

TEST_F(ActorDefinitionTest, RangesDrawThousandthsAndSurviveHugeValues)
{
    // The value is drawn at random, so one load could land inside the range by luck; repeated
    // loads make a wrong bound likely to show.
    for (int i = 0; i < 20; ++i) {
        const float s = Load({"(attackSpeed 1 2)"}).attackSpeed;
        EXPECT_GE(s, 1.0f);
        EXPECT_LE(s, 2.0f);
        // A draw is a whole number of thousandths, so multiplying by 1000 must give an integer:
        // 1.234 becomes 1234.
        EXPECT_FLOAT_EQ(std::round(s * 1000.0f), s * 1000.0f);
    }
    // A range whose maximum lies below its minimum gives 0, while a single number, as in the next
    // check, is taken as it stands.
    EXPECT_FLOAT_EQ(Load({"(attackSpeed 2 1)"}).attackSpeed, 0.0f);
    EXPECT_FLOAT_EQ(Load({"(armour 7)"}).armour, 7.0f);
    // Thousandths beyond the int range are clamped before the cut (no undefined conversion).
    EXPECT_EQ(ClampedThousandths(1e30f), 2147483647);
    // The smallest int is written as a subtraction because 2147483648 alone doesn't fit an int.
    EXPECT_EQ(ClampedThousandths(-1e30f), -2147483647 - 1);
    EXPECT_EQ(ClampedThousandths(std::nanf("")), 0);
    EXPECT_EQ(ClampedThousandths(1.5f), 1500);
    // Both ends clamp to 2147483647 thousandths, so the draw has one possible result, about
    // 2147483.6, instead of 1e30.
    const float huge = Load({"(fightSkill 1e30 1e30)"}).fightSkill;
    EXPECT_FLOAT_EQ(huge, 2147483647.0f / 1000.0f);
}

TEST_F(ActorDefinitionTest, ItemChucksReplaceByTypeAndModelName)
{
    // The third row has the type of the first and replaces it whole, so two chucks remain and the
    // main bone becomes walker_1. The helmet row names a bone the model lacks.
    Actor& a = Load({"(itemChuck WEAPON_HIT (mainModel walker_0) (subModel blade walker_1) (subModel BLADE walker_0))",
                     "(itemChuck ARMOUR_HELMET (mainModel nothere))",
                     "(itemChuck WEAPON_HIT (mainModel walker_1) (subModel blade walker_1) (subModel grip walker_0))"});
    ASSERT_EQ(a.itemChucks.size(), 2u);
    // The chucks are kept in ascending order of item type, whatever the order of the rows.
    EXPECT_LT(a.itemChucks[0]->itemType, a.itemChucks[1]->itemType);
    const ItemChuck* hit = a.FindItemChuck(ItemTypeFromName("WEAPON_HIT", false));
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(a.Model(), nullptr);
    EXPECT_EQ(hit->mainBone, a.Model()->FindBone("walker_1"));
    ASSERT_EQ(hit->entries.size(), 2u);
    EXPECT_EQ(hit->entries[0].name, "blade");
    EXPECT_EQ(hit->Find("GRIP")->bone, a.Model()->FindBone("walker_0"));
    const ItemChuck* helmet = a.FindItemChuck(ItemTypeFromName("ARMOUR_HELMET", false));
    ASSERT_NE(helmet, nullptr);
    // An unknown bone name leaves the chuck in place with a null bone, so users of mainBone must
    // allow for null.
    EXPECT_EQ(helmet->mainBone, nullptr);
    EXPECT_EQ(a.FindItemChuck(ItemTypeFromName("WEAPON_THROW", false)), nullptr);
    // A second "subModel" of a name in another letter case replaces the first.
    ItemChuck chuck;
    chuck.AddEntry({"Blade", "walker_0", nullptr});
    chuck.AddEntry({"bLADE", "walker_1", nullptr});
    ASSERT_EQ(chuck.entries.size(), 1u);
    EXPECT_EQ(chuck.entries[0].boneName, "walker_1");
}

TEST_F(ActorDefinitionTest, AttackSpeedFromDexterityAndAZeroMean)
{
    Actor a;
    // The mean comes from the base values, 65 / 4 = 16.25, so changing the effective value doesn't
    // shift it.
    a.characteristics[1] = 25; // mean 16.25: (16.25 + 8.75 x 0.35) / 16.25 = 1.188
    EXPECT_NEAR(a.ComputeAttackSpeed(), 1.18846f, 1e-4f);
    // The fraction maps the speed range 0.8 to 1.2 onto 0 to 1; here 0.38846 / 0.4 is about 0.971.
    EXPECT_NEAR(a.attackSpeedFraction, (a.attackSpeed - 0.8f) / 0.4f, 1e-5f);
    // Unclamped this would be (16.25 + 183.75 x 0.35) / 16.25, about 4.96, so the upper limit of
    // 1.2 applies.
    a.characteristics[1] = 200;
    EXPECT_FLOAT_EQ(a.ComputeAttackSpeed(), 1.2f);
    EXPECT_FLOAT_EQ(a.attackSpeedFraction, 1.0f);
    // Base characteristics that sum to 0 give no mean to compare with: the neutral speed.
    for (int i = 0; i < 4; ++i) a.baseCharacteristics[i] = 0;
    a.characteristics[1] = 10;
    const float s = a.ComputeAttackSpeed();
    EXPECT_FALSE(std::isnan(s));
    // The neutral speed lies in the middle of the range: (1.0 - 0.8) / 0.4 = 0.5.
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(a.attackSpeedFraction, 0.5f);
}

TEST_F(ActorDefinitionTest, ExperienceValueWithoutWeapon)
{
    Actor a;
    EXPECT_FLOAT_EQ(a.GetExpValue(), 44.0f);
}

TEST_F(ActorDefinitionTest, CopyTakesTheValuesAndBindsTheChucks)
{
    Actor& a = Load({"(walkSpeed 70)", "(runSpeed 110)", "(armour 3)", "(resist en1 25)", "(boss 1)",
                     "(hitProbability 30)", "(boreFreq 2)", "(itemChuck WEAPON_HIT (mainModel walker_1))"});
    std::unique_ptr<WorldObject> copy = a.Clone();
    // Clone answers the base type, and b is only a view of the object that copy owns.
    auto* b = dynamic_cast<Actor*>(copy.get());
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->walkSpeed, 70.0f);
    EXPECT_FLOAT_EQ(b->runSpeed, 110.0f);
    EXPECT_FLOAT_EQ(b->armour, 3.0f);
    EXPECT_FLOAT_EQ(b->GetResist(0), 25.0f);
    EXPECT_TRUE(b->boss);
    EXPECT_EQ(b->hitProbability, 30);
    EXPECT_FLOAT_EQ(b->boreFrequency, 2.0f);
    ASSERT_NE(b->Model(), nullptr);
    ASSERT_EQ(b->itemChucks.size(), 1u);
    // The bone is looked up in the copy's own model, since the chuck must not depend on the actor
    // it was copied from.
    EXPECT_EQ(b->itemChucks[0]->mainBone, b->Model()->FindBone("walker_1"));
    EXPECT_TRUE(b->equipmentChanged);
}

TEST_F(ActorDefinitionTest, TracedActorWritesAndReadsItsLine)
{
    Actor a;
    a.traced = true;
    std::string out;
    a.WriteState(out);
    EXPECT_NE(out.find(" (trace)\n"), std::string::npos);
    Parcon p;
    const std::string text = "(trace)";
    p.ParseMemory(text.data(), text.size(), "state");
    // Entry 1 of the root is the first one in the text, and position 0 puts the cursor on the
    // keyword itself, where ReadStateKeyword expects it.
    ParconCursor record(p.Root()->At(1), 0);
    Actor b;
    EXPECT_TRUE(b.ReadStateKeyword(record));
    EXPECT_TRUE(b.traced);
}

TEST_F(ActorDefinitionTest, RemovingTheStandardWeaponByNameLeavesNoPointerOnIt)
{
    // Must be in place before Load, because the standardWeapon keyword has the factory make the
    // weapon while the file is read.
    ScopedWeaponMaker maker;
    testutil::WriteFile(game.dir.path() / "data/weapons/fist.weapon",
                        "(model \"" + std::string(actortest::kActorModel) + "\")\n(codeName fist)\n");
    Actor& a = Load({"(standardWeapon \"data\\weapons\\fist.weapon\")"});
    ASSERT_NE(a.standardWeapon, nullptr);
    // Two members refer to one object: standardWeapon owns it and weapon merely points at it, so
    // removal has to clear both.
    ASSERT_EQ(a.weapon, a.standardWeapon.get());
    // Copied into a string because the name is still needed after the removal has done away with
    // the weapon.
    const std::string name = a.standardWeapon->CodeName();
    ASSERT_FALSE(name.empty());
    EXPECT_NE(a.FindItemByName(name.c_str()), nullptr);
    EXPECT_TRUE(a.RemoveItemByName(name.c_str()));
    EXPECT_EQ(a.weapon, nullptr);
    EXPECT_EQ(a.standardWeapon, nullptr);
    EXPECT_EQ(a.FindItemByName(name.c_str()), nullptr);
    EXPECT_TRUE(a.equipment.empty());
    EXPECT_FALSE(a.RemoveItemByName(name.c_str()));
    // The actor goes on without a weapon.
    for (int i = 0; i < 3; ++i) a.Update();
    EXPECT_EQ(a.weapon, nullptr);
}

TEST_F(ActorDefinitionTest, LastAnimationNameIsKeptWhole)
{
    Actor& a = Load({});
    EXPECT_EQ(a.lastActionAnim, "idle");
    // The model has no such animation, so the call fails and the last name must stay as it was,
    // with no part of the requested one stored.
    EXPECT_FALSE(a.PlayAnim("an_animation_name_longer_than_fifteen", 0.1f, 1.0f, 1.0f));
    EXPECT_EQ(a.lastActionAnim, "idle");
    EXPECT_TRUE(a.PlayAnim("attack", 0.1f, 1.0f, 1.0f));
    EXPECT_EQ(a.lastActionAnim, "attack");
}

TEST(ActorNamesTest, EnergyKindAndCharacteristicNames)
{
    EXPECT_EQ(EnergyKindIndexOfName("en1"), 0);
    EXPECT_EQ(EnergyKindIndexOfName("EN2"), 1);
    EXPECT_EQ(EnergyKindIndexOfName("En3"), 2);
    // For energy kinds, 4 is the answer for no match, null included, whereas an unknown
    // characteristic gives -1. Energy kinds ignore letter case; characteristics don't.
    EXPECT_EQ(EnergyKindIndexOfName("en4"), 4);
    EXPECT_EQ(EnergyKindIndexOfName("en"), 4);
    EXPECT_EQ(EnergyKindIndexOfName(nullptr), 4);
    EXPECT_EQ(CharacteristicIndexOfName("KNOWLEDGE"), 2);
    EXPECT_EQ(CharacteristicIndexOfName("Knowledge"), -1);
}

TEST_F(ActorDefinitionTest, EquippedItemsHangTheirModelsOnTheChucksBones)
{
    testutil::WriteFile(game.dir.path() / "data/items/club.item", "(model \"" + std::string(actortest::kActorModel) +
                                                                      "\")\n(codeName club)\n(itemType WEAPON_HIT)\n");
    Actor& a = Load({"(itemChuck WEAPON_HIT (mainModel walker_1))"});
    auto club = std::make_unique<Item>();
    ASSERT_TRUE(club->Load("data\\items\\club.item", false));
    ASSERT_NE(club->Model(), nullptr);
    // Taken before the move: ownership passes to the actor but the item stays at the same address,
    // so the reference can name it for UnequipItem.
    Item& ref = *club;
    a.EquipItem(std::move(club));
    ASSERT_EQ(a.equipment.size(), 1u);
    ASSERT_EQ(a.equipment[0]->attachedModels.size(), 1u);
    EXPECT_NE(a.FindAttachedModel("club"), nullptr);
    EXPECT_EQ(a.equipment[0]->attachedModels[0]->hostBone, a.Model()->FindBone("walker_1"));
    std::unique_ptr<GameObject> back;
    // Unequipping hands ownership back through the second argument, and it must be the very same
    // item, not a copy.
    EXPECT_TRUE(a.UnequipItem(ref, &back));
    EXPECT_EQ(back.get(), &ref);
    EXPECT_EQ(a.FindAttachedModel("club"), nullptr);
    // An item of a type without a chuck is equipped without any model shown.
    auto armour = std::make_unique<Item>();
    // No file is loaded for this item; its type alone decides whether a chuck is found.
    armour->itemType = ItemTypeFromName("ARMOUR_HELMET", false);
    a.EquipItem(std::move(armour));
    EXPECT_TRUE(a.equipment.back()->attachedModels.empty());
}
