// ActorState and HeroState and their parts: every key written and read back, what the defaults
// write, the weapon line with and without an energy kind, the go-target entry's lines, the AI
// entry of exactly seven lines, lastActAnim in both its forms, short points lines and bad values
// refused; the lists of equipped and carried items in their entry form, and damaged lists; a
// character's shelves, bare ones too, and a record without them.
#include <gtest/gtest.h>

#include "tests/objects/RecordTestUtil.h"

#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/Hero.h"
#include "actors/ItemState.h"
#include "actors/ItemVocabulary.h"
#include "actors/Npc.h"
#include "core/base/Exception.h"
#include "location/WalkingPath.h"

namespace {

// Checks that actor, hero and character records keep their values through the text form. Most
// tests fill a record or start from defaults, write it with recordtest::EntryText or the part's
// own Write, and compare the lines or read the text into a fresh record. Others feed hand-written
// entries to recordtest::ReadEntry to see how short, unknown or malformed input is taken.
// FillActorRecord supplies the full round-trip test, and CarriedPart builds the item parts for the
// list tests. The tests share no state, so each can run alone.
void FillActorRecord(ActorState& r)
{
    r.id = 7;
    // The state word decides whether the wfa line is written, so it has to be set here for
    // waitTime and waitTarget to reach the text at all.
    r.state = action::kWalk | action::kGoTarget | action::kEngaged;
    r.movingState = 2;
    r.weapon = std::make_unique<ActorWeaponState>();
    r.weapon->damageMin = 4.0f;
    r.weapon->damageMax = 9.0f;
    r.weapon->energyKind = kEnergyEn2;
    r.battery = 120;
    r.goTarget = std::make_unique<ActorTarget>();
    r.goTarget->type = ActorTarget::kAttack;
    r.goTarget->objectId = 3;
    r.goTarget->locationObjectId = 12;
    r.goTarget->position = Vector3(1.5f, 2.0f, -3.25f);
    r.goTarget->text = "OnArrive";
    r.nextTarget = 3;
    r.lastActAnim = "attack one";
    r.run[0] = true;
    r.run[1] = false;
    const std::int32_t points[4] = {21, 17, 16, 25};
    for (int i = 0; i < 4; ++i) r.points[i] = points[i];
    r.energy = 40.5f;
    r.baseEnergy = 80.0f;
    r.fightSkill = 33.5f;
    r.stamina = 12.5f;
    r.staminaMax = 90.0f;
    // Numbers are written with a fixed count of decimals, so a value has to fit them to come back
    // equal. This one has three decimals in the cond line: 0.125 survives, while 0.0625 would be
    // rounded.
    r.staminaRecovery = 0.125f;
    r.exhausted = true;
    r.boreTimer = 3.5f;
    r.boreEnabled = true;
    r.boreTime = 7.5f;
    r.noGetHit = 2;
    r.attackAngle = 25;
    r.blowCount = 3;
    r.blowTimers[0] = 0.5f;
    r.blowTimers[1] = 1.5f;
    r.damageBonus = 2.5f;
    r.extraDamage = 4.5f;
    r.waitTime = 0.75f;
    r.waitTarget = 5;
    r.ai = std::make_unique<AiState>();
    r.ai->state = ActorAi::kModeChase;
    r.ai->possession = AiState::Possession{0x1000u, 0x400u, 2.5f};
    r.ai->time = 0.5f;
    r.ai->attackPause = 1.5f;
    r.ai->chaseTime = 2.5f;
    r.ai->idleTime = 3.5f;
    r.ai->missedId = 40;
    r.ai->breakWait = 4.5f;
    r.ai->walkPath = std::make_unique<WalkingPath>();
    r.ai->walkPath->randomPoints = false;
    // Gives two points that differ only in x, 10 and 20, so the reading test can tell from
    // points[1] that their order was kept.
    for (int i = 0; i < 2; ++i) {
        auto point = std::make_unique<WalkingPoint>();
        point->pos = Vector3(10.0f * (i + 1), 0.0f, 5.0f);
        r.ai->walkPath->points.push_back(std::move(point));
    }
}

} // namespace

// The read record starts from defaults that differ from nearly all the filled values, so a key
// that is dropped on either side shows up as a default in the checks.
TEST(ActorStateTest, EveryKeyReadsBack)
{
    ActorState w;
    FillActorRecord(w);
    ActorState r;
    recordtest::ReadEntry(recordtest::EntryText(w, "D_ACT"), r);
    // FillActorRecord never sets flags, so this value does not come from the filled data. The hero
    // and character tests expect the same bits with one more added: 0x4C86 and 0x2C86.
    EXPECT_EQ(r.flags, 0xC86u);
    EXPECT_EQ(r.id, 7);
    EXPECT_EQ(r.movingState, 2);
    // ASSERT rather than EXPECT before a part is used: it ends the test when the part is missing,
    // where going on would dereference a null pointer. The same holds for goTarget, ai, possession
    // and walkPath below.
    ASSERT_TRUE(r.weapon);
    EXPECT_FLOAT_EQ(r.weapon->damageMin, 4.0f);
    EXPECT_FLOAT_EQ(r.weapon->damageMax, 9.0f);
    EXPECT_EQ(r.weapon->energyKind, kEnergyEn2);
    EXPECT_EQ(r.battery, 120);
    ASSERT_TRUE(r.goTarget);
    EXPECT_EQ(r.goTarget->type, ActorTarget::kAttack);
    EXPECT_EQ(r.goTarget->objectId, 3);
    EXPECT_EQ(r.goTarget->locationObjectId, 12);
    EXPECT_FLOAT_EQ(r.goTarget->position.z, -3.25f);
    EXPECT_EQ(r.goTarget->text.value_or(""), "OnArrive");
    EXPECT_EQ(r.nextTarget, 3);
    EXPECT_EQ(r.lastActAnim.value_or(""), "attack one");
    EXPECT_TRUE(r.run[0]);
    EXPECT_FALSE(r.run[1]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.points[i], w.points[i]) << i;
    EXPECT_FLOAT_EQ(r.energy, 40.5f);
    EXPECT_FLOAT_EQ(r.baseEnergy, 80.0f);
    EXPECT_FLOAT_EQ(r.fightSkill, 33.5f);
    EXPECT_FLOAT_EQ(r.stamina, 12.5f);
    EXPECT_FLOAT_EQ(r.staminaMax, 90.0f);
    EXPECT_FLOAT_EQ(r.staminaRecovery, 0.125f);
    EXPECT_TRUE(r.exhausted);
    EXPECT_FLOAT_EQ(r.boreTimer, 3.5f);
    EXPECT_TRUE(r.boreEnabled);
    EXPECT_FLOAT_EQ(r.boreTime, 7.5f);
    EXPECT_EQ(r.noGetHit, 2);
    EXPECT_EQ(r.attackAngle, 25);
    EXPECT_EQ(r.blowCount, 3);
    EXPECT_FLOAT_EQ(r.blowTimers[0], 0.5f);
    EXPECT_FLOAT_EQ(r.blowTimers[1], 1.5f);
    EXPECT_FLOAT_EQ(r.damageBonus, 2.5f);
    EXPECT_FLOAT_EQ(r.extraDamage, 4.5f);
    EXPECT_FLOAT_EQ(r.waitTime, 0.75f);
    EXPECT_EQ(r.waitTarget, 5);
    ASSERT_TRUE(r.ai);
    EXPECT_EQ(r.ai->state, ActorAi::kModeChase);
    ASSERT_TRUE(r.ai->possession);
    EXPECT_EQ(r.ai->possession->enemyClasses, 0x1000u);
    EXPECT_EQ(r.ai->possession->previousClasses, 0x400u);
    EXPECT_FLOAT_EQ(r.ai->possession->timeLeft, 2.5f);
    EXPECT_FLOAT_EQ(r.ai->time, 0.5f);
    EXPECT_FLOAT_EQ(r.ai->attackPause, 1.5f);
    EXPECT_FLOAT_EQ(r.ai->chaseTime, 2.5f);
    EXPECT_FLOAT_EQ(r.ai->idleTime, 3.5f);
    EXPECT_EQ(r.ai->missedId, 40);
    EXPECT_FLOAT_EQ(r.ai->missPause, 0.0f); // never written
    EXPECT_FLOAT_EQ(r.ai->breakWait, 4.5f);
    ASSERT_TRUE(r.ai->walkPath);
    EXPECT_EQ(r.ai->walkPath->PointCount(), 2);
    EXPECT_FALSE(r.ai->walkPath->randomPoints);
    EXPECT_FLOAT_EQ(r.ai->walkPath->points[1]->pos.x, 20.0f);

    // Written again, the record reads as the same text (the state word, which decides the wfa
    // line, is the destroyable part's own line).
    r.state = w.state;
    // Comparing the whole text also covers values without a check of their own, such as the x and
    // y of the target's position and the first walk point.
    EXPECT_EQ(recordtest::EntryText(r, "D_ACT"), recordtest::EntryText(w, "D_ACT"));
}

// Splits the keys in two groups: those written even when their values are zero, and those left out
// while their part is null or their value is unset. A new key belongs in one of the two lists.
TEST(ActorStateTest, DefaultsWriteOnlyTheAlwaysLines)
{
    const ActorState r;
    const char* const always[] = {"(battery 0)",      "(points 0 0 0 0)", "(fight 0.0)", "(cond 0.0 0.0 0.000 0)",
                                  "(bore 0.0 0 0.0)", "(noGH 0)",         "(atAng 0)",   "(damCnt 0 0.0 0.0)",
                                  "(dam 0.0 0.0)"};
    for (const char* line : always) {
        // Cuts the key out of the expected line, from after the bracket up to the first space. For
        // "(battery 0)" the space is at index 8, so substr(1, 7) gives "battery". Each line in the
        // table therefore needs a space after its key.
        const std::string key = std::string(line).substr(1, std::string(line).find(' ') - 1);
        EXPECT_EQ(recordtest::LineOf(r, key), line);
    }
    // LineOf gives an empty string when the record has no line with that key, so "" here means the
    // key was not written.
    for (const char* key : {"weapon", "goTarget", "nextTarget", "lastActAnim", "run", "en", "wfa", "ai"})
        EXPECT_EQ(recordtest::LineOf(r, key), "") << key;
}

// The kind is an optional third word. Kind 0 is written by leaving the word out, and a line with
// two numbers reads back as kind 0, so both forms survive a round trip.
TEST(ActorStateTest, WeaponLineWithAndWithoutKind)
{
    struct Case {
        std::uint32_t kind;
        const char* line;
    };
    const Case cases[] = {{kEnergyEn2, "(weapon 4.00 9.00 en2)"}, {0, "(weapon 4.00 9.00)"}};
    for (const Case& c : cases) {
        ActorState w;
        w.weapon = std::make_unique<ActorWeaponState>();
        w.weapon->damageMin = 4.0f;
        w.weapon->damageMax = 9.0f;
        w.weapon->energyKind = c.kind;
        EXPECT_EQ(recordtest::LineOf(w, "weapon"), c.line);
        ActorState r;
        recordtest::ReadEntry(recordtest::EntryText(w), r);
        ASSERT_TRUE(r.weapon);
        EXPECT_EQ(r.weapon->energyKind, c.kind);
    }
    // An unknown kind name reads as none.
    ActorState r;
    // Only the kind is lost with an unknown name. The weapon part is still made and no error is
    // raised, unlike a line with too few numbers, which BadValuesAreRefused expects to throw.
    recordtest::ReadEntry("(obj D_ACT\n (weapon 1 2 en7)\n)\n", r);
    ASSERT_TRUE(r.weapon);
    EXPECT_EQ(r.weapon->energyKind, 0u);
}

TEST(ActorStateTest, GoTargetEntryLines)
{
    ActorState w;
    w.goTarget = std::make_unique<ActorTarget>();
    w.goTarget->type = ActorTarget::kTeleport;
    // An id of -1 means none and gets no line, so the expected text has no objId. The scene
    // object's id is written in base 36, where 12 is "c".
    w.goTarget->objectId = -1;
    w.goTarget->locationObjectId = 12;
    w.goTarget->position = Vector3(1.0f, 2.0f, 3.0f);
    std::string text;
    w.goTarget->Write(text, 2, "goTarget");
    // The second argument of Write is the indent: the brackets of the entry stand at 2 spaces and
    // its lines one deeper, at 3. The missing text leaves no str line either.
    EXPECT_EQ(text, "  (goTarget\n   (type 4)\n   (stId c)\n   (pos 1.000 2.000 3.000)\n  )\n");
    // A part made for reading starts with no object, no scene object and no text.
    ActorState r;
    // Only the type is given, so the other members show what the reader starts from. Ids have to
    // start at -1, since an absent line is how "none" is written.
    recordtest::ReadEntry("(obj D_ACT\n (goTarget\n  (type 1)\n )\n)\n", r);
    ASSERT_TRUE(r.goTarget);
    EXPECT_EQ(r.goTarget->objectId, -1);
    EXPECT_EQ(r.goTarget->locationObjectId, -1);
    EXPECT_FALSE(r.goTarget->text.has_value());
}

TEST(ActorStateTest, AiEntryOfSevenLinesWithoutPathAndPossession)
{
    ActorState w;
    w.ai = std::make_unique<AiState>();
    // 35 is the highest single digit in base 36, so missT shows "z"; 36 would already take two
    // digits.
    w.ai->missedId = 35;
    std::string text;
    w.ai->Write(text, 1, "ai");
    // The state of 1 and the timeAA of 1000.0 are defaults of a new AiState, not zeros. The
    // possession and the walk path are null here and add no lines, which leaves the seven.
    EXPECT_EQ(text, " (ai\n  (state 1)\n  (time 0.0)\n  (goTTT 0.0)\n  (timeAA 1000.0)\n  (missT z)\n"
                    "  (actBAA 0.0)\n  (breakW 0.0)\n )\n");
}

// The reader takes the name as a bare word or in quotes. A bare word ends at a space, so "attack
// 2" needs the quotes.
TEST(ActorStateTest, LastActAnimInBothForms)
{
    struct Case {
        const char* line;
        const char* name; // null: none
    };
    const Case cases[] = {
        {"(lastActAnim attack_1)", "attack_1"}, {"(lastActAnim \"attack 2\")", "attack 2"}, {"(lastActAnim)", nullptr}};
    for (const Case& c : cases) {
        ActorState r;
        // A name is set beforehand so that the last case proves something: a line without a value
        // has to clear the old name, not just leave it alone.
        r.lastActAnim = "before";
        recordtest::ReadEntry(std::string("(obj D_ACT\n ") + c.line + "\n)\n", r);
        if (c.name)
            EXPECT_EQ(r.lastActAnim.value_or("(none)"), c.name) << c.line;
        else
            EXPECT_FALSE(r.lastActAnim.has_value()) << c.line;
    }
    // Written quoted: a name holding a bracket or a quote comes back whole.
    ActorState w;
    w.lastActAnim = "hit (\"hard\")";
    ActorState r;
    recordtest::ReadEntry(recordtest::EntryText(w), r);
    EXPECT_EQ(r.lastActAnim.value_or(""), "hit (\"hard\")");
}

// Missing points are no error: the first two are set from the line and the other two keep the 0
// they had. The cond line has no such leniency and needs its four values.
TEST(ActorStateTest, ShortPointsLineSetsTheFirstValues)
{
    ActorState r;
    recordtest::ReadEntry("(obj D_ACT\n (points 30 40)\n (cond 1 2 0.5 0)\n)\n", r);
    EXPECT_EQ(r.points[0], 30);
    EXPECT_EQ(r.points[1], 40);
    EXPECT_EQ(r.points[2], 0);
    EXPECT_EQ(r.points[3], 0);
    EXPECT_FALSE(r.exhausted);
}

TEST(ActorStateTest, BadValuesAreRefused)
{
    struct Case {
        const char* line;
        bool formatError; // StateFormatError; else the format's missing-data error
    };
    // The first group has values that are present but cannot be read: letters for a decimal
    // number, a number too large for 64 bits, or "!!", which holds no base-36 digit. The second
    // group has lines that end too early, such as damCnt with two of its three values.
    const Case cases[] = {{"(nextTarget abc)", true}, {"(nextTarget 99999999999999999999999)", true},
                          {"(wfa 1.0 x)", true},      {"(ai (missT !!))", true},
                          {"(battery)", false},       {"(cond 1 2 3)", false},
                          {"(damCnt 1 2)", false},    {"(weapon 1)", false},
                          {"(ai (poss 1 2))", false}};
    for (const Case& c : cases) {
        // A fresh record for each case, so that whatever a refused line had already set cannot
        // affect the next one.
        ActorState r;
        const std::string text = std::string("(obj D_ACT\n ") + c.line + "\n)\n";
        if (c.formatError)
            EXPECT_THROW(recordtest::ReadEntry(text, r), StateFormatError) << c.line;
        else
            EXPECT_THROW(recordtest::ReadEntry(text, r), Exception) << c.line;
    }
}

// The hero's own keys mix two number forms: the exp line is decimal, while the hi-tech ids are in
// base 36. So 4400 stays "4400", but 36 becomes "10" and 35 becomes "z".
TEST(HeroStateTest, ExperienceAndHiTechKeysReadBack)
{
    HeroState w;
    w.experience = 4400;
    w.freePoints = 3;
    w.selectedHiTech = 36;
    w.runningHiTechs = {35, 36, 1};
    EXPECT_EQ(recordtest::LineOf(w, "exp"), "(exp 4400 3)");
    EXPECT_EQ(recordtest::LineOf(w, "actHiTech"), "(actHiTech 10)");
    EXPECT_EQ(recordtest::LineOf(w, "hiTechRun"), "(hiTechRun z 10 1)");
    HeroState r;
    recordtest::ReadEntry(recordtest::EntryText(w, "D_HER"), r);
    EXPECT_EQ(r.flags, 0x4C86u);
    EXPECT_EQ(r.experience, 4400);
    EXPECT_EQ(r.freePoints, 3);
    EXPECT_EQ(r.selectedHiTech, 36);
    // The order of the running items is part of the record. The ids are deliberately unsorted, so
    // a reader that sorted them would fail here.
    EXPECT_EQ(r.runningHiTechs, (std::vector<std::int64_t>{35, 36, 1}));

    // Without hi-tech items only the exp line is the hero's.
    const HeroState empty;
    EXPECT_EQ(recordtest::LineOf(empty, "exp"), "(exp 0 0)");
    EXPECT_EQ(recordtest::LineOf(empty, "actHiTech"), "");
    EXPECT_EQ(recordtest::LineOf(empty, "hiTechRun"), "");
}

namespace {

// Builds an item part with the least the list tests need. The file matters most, because a part
// without one is skipped when the list is written. The caller owns the part and moves it into a
// list after setting its params and place.
std::unique_ptr<CarriedItemState> CarriedPart(std::uint32_t typeBits, const char* file, std::int64_t id)
{
    auto part = std::make_unique<CarriedItemState>(typeBits);
    part->file = file;
    part->id = id;
    return part;
}

} // namespace

// Covers one part of each written kind. The type bits choose the entry's type name (WEAPON,
// HI_TECH, ITEM) and which value line it gets: damage, charges or quantity.
TEST(ActorStateTest, ItemListsAreEntriesOfItemEntriesAndReadBack)
{
    ActorState w;
    auto sword = CarriedPart(ItemParams::kWeaponBit, "data/items/sword.weapon", 3);
    sword->params.damageMin = 2.0f;
    sword->params.damageMax = 6.5f;
    sword->place.guiName = "inv";
    sword->place.placeName = "pWeapon";
    const std::int32_t cells[4] = {0, 3, 1, 0};
    for (int i = 0; i < 4; ++i) sword->place.placePos[i] = cells[i];
    w.attItems.push_back(std::move(sword));
    w.attItems.push_back(CarriedPart(ItemParams::kHiTechBit, "data/items/holo.hiTech", 36));
    auto battery = CarriedPart(ItemParams::kItemBit, "data/items/battery.item", 4);
    battery->params.quantity = 7;
    w.invItems.push_back(std::move(battery));
    // A part without a file is not written.
    w.invItems.push_back(std::make_unique<CarriedItemState>());

    std::string text;
    w.Write(text, 1);
    // The lists stand after the moving object's lines, before the battery line.
    const std::size_t from = text.find(" (attItems");
    ASSERT_NE(from, std::string::npos);
    EXPECT_GT(from, text.find(" (ang "));
    // Ids are in base 36, so the second item's 36 reads "(id 10)". Only the sword has a place, so
    // only its entry carries a guiObj part.
    EXPECT_EQ(text.substr(from, text.find(" (battery") - from), " (attItems\n"
                                                                "  (obj WEAPON\n"
                                                                "   (file \"data/items/sword.weapon\")\n"
                                                                "   (damage 2.00 6.50)\n"
                                                                "   (id 3)\n"
                                                                "   (guiObj\n"
                                                                "    (guiName \"inv\")\n"
                                                                "    (placeName \"pWeapon\")\n"
                                                                "    (placePos 0 3 1 0)\n"
                                                                "   )\n"
                                                                "  )\n"
                                                                "  (obj HI_TECH\n"
                                                                "   (file \"data/items/holo.hiTech\")\n"
                                                                "   (charges 1 1)\n"
                                                                "   (id 10)\n"
                                                                "  )\n"
                                                                " )\n"
                                                                " (invItems\n"
                                                                "  (obj ITEM\n"
                                                                "   (file \"data/items/battery.item\")\n"
                                                                "   (quantity 7)\n"
                                                                "   (id 4)\n"
                                                                "  )\n"
                                                                " )\n");

    ActorState r;
    recordtest::ReadEntry(recordtest::EntryText(w, "D_ACT"), r);
    ASSERT_EQ(r.attItems.size(), 2u);
    // One item, although two parts were put in the list: the part without a file never reached the
    // text.
    ASSERT_EQ(r.invItems.size(), 1u);
    // The part was built from the weapon bit alone, yet the item bit is expected too. Code that
    // looks for a plain item has to compare the whole set of bits, not test the item bit.
    EXPECT_EQ(r.attItems[0]->params.kindFlags, ItemParams::kItemBit | ItemParams::kWeaponBit);
    EXPECT_EQ(r.attItems[0]->file, "data/items/sword.weapon");
    EXPECT_FLOAT_EQ(r.attItems[0]->params.damageMax, 6.5f);
    EXPECT_EQ(r.attItems[0]->id, 3);
    EXPECT_EQ(r.attItems[0]->place.placeName, "pWeapon");
    EXPECT_EQ(r.attItems[0]->place.placePos[1], 3);
    EXPECT_EQ(r.attItems[1]->params.kindFlags, ItemParams::kItemBit | ItemParams::kHiTechBit);
    EXPECT_EQ(r.attItems[1]->id, 36);
    EXPECT_TRUE(r.attItems[1]->place.Empty());
    EXPECT_EQ(r.invItems[0]->params.quantity, 7);
    EXPECT_EQ(recordtest::EntryText(r, "D_ACT"), recordtest::EntryText(w, "D_ACT"));

    // Only empty parts: no list entry at all.
    ActorState none;
    // The list itself is not empty here, but nothing in it can be written. The list entry is left
    // out altogether rather than written with no items.
    none.attItems.push_back(std::make_unique<CarriedItemState>());
    EXPECT_EQ(recordtest::LineOf(none, "attItems"), "");
    EXPECT_EQ(recordtest::LineOf(none, "invItems"), "");
}

TEST(ActorStateTest, DamagedItemListsReadWithoutLosingTheRest)
{
    // An unknown type name gives a plain item part; a part without its id keeps key 0; the
    // record's other keys still read.
    ActorState r;
    recordtest::ReadEntry("(obj D_ACT\n"
                          " (attItems\n"
                          "  (obj BOGUS (file \"data/items/a.item\") (id 5) (damage 1 2))\n"
                          "  (obj WEAPON (file \"data/items/b.weapon\"))\n"
                          " )\n"
                          " (invItems)\n"
                          " (battery 9)\n"
                          ")\n",
                          r);
    ASSERT_EQ(r.attItems.size(), 2u);
    EXPECT_EQ(r.attItems[0]->params.kindFlags, ItemParams::kItemBit);
    EXPECT_EQ(r.attItems[0]->id, 5);
    EXPECT_EQ(r.attItems[1]->id, 0);
    EXPECT_TRUE(r.invItems.empty());
    EXPECT_EQ(r.battery, 9);
    // Nothing was made again: every key finds none.
    for (const std::int64_t key : {0, 5, 77})
        EXPECT_EQ(r.FindRestoredItem(key, 0, ActorState::kEquippedList), nullptr) << key;

    // A bad id is the record's format error; an id line without its value the missing-data one.
    ActorState bad;
    // The error from a nested item entry leaves ReadEntry as it is, so one bad id stops the
    // reading of the whole record. That is stricter than an unknown type name, which still gives
    // an item.
    EXPECT_THROW(recordtest::ReadEntry("(obj D_ACT\n (attItems (obj ITEM (file \"x.item\") (id !!)))\n)\n", bad),
                 StateFormatError);
    EXPECT_THROW(recordtest::ReadEntry("(obj D_ACT\n (invItems (obj ITEM (file \"x.item\") (id)))\n)\n", bad),
                 Exception);
}

// Whether there is a shop is kept apart from what it holds: hasShop decides if the list is
// written, and the shop vector only fills it. An empty vector alone cannot tell bare shelves from
// no shop.
TEST(NpcStateTest, TheShelvesAreAListAfterTheActorsLinesAlsoWhenBare)
{
    NpcState w;
    w.hasShop = true;
    auto kit = CarriedPart(ItemParams::kItemBit, "data/items/medkit.item", 5);
    kit->place.guiName = "shop";
    kit->place.placeName = "shelf";
    const std::int32_t cells[4] = {2, 0, 2, 0};
    for (int i = 0; i < 4; ++i) kit->place.placePos[i] = cells[i];
    w.shop.push_back(std::move(kit));
    w.shop.push_back(CarriedPart(ItemParams::kWeaponBit, "data/items/saber.weapon", 6));
    NpcState r;
    recordtest::ReadEntry(recordtest::EntryText(w, "D_NPC"), r);
    EXPECT_EQ(r.flags, 0x2C86u);
    EXPECT_TRUE(r.hasShop);
    ASSERT_EQ(r.shop.size(), 2u);
    EXPECT_EQ(r.shop[0]->file, "data/items/medkit.item");
    EXPECT_EQ(r.shop[0]->place.placeName, "shelf");
    EXPECT_EQ(r.shop[0]->place.placePos[0], 2);
    EXPECT_EQ(r.shop[1]->params.kindFlags, ItemParams::kItemBit | ItemParams::kWeaponBit);
    EXPECT_EQ(recordtest::EntryText(r, "D_NPC"), recordtest::EntryText(w, "D_NPC"));
    // The list stands after every line of the actor's.
    std::string text;
    w.Write(text, 0);
    // The line break in the search key fits because the list's key stands alone on its line, with
    // the items on the lines below.
    EXPECT_GT(text.find("(shop\n"), text.find("(dam "));

    // Bare shelves are a list of their own, read back as bare shelves; an Npc without a shop
    // writes none, and its record has no shelves to give back.
    NpcState bare;
    bare.hasShop = true;
    // LineOf gives just the first line of an entry. For a list that is the opening bracket and the
    // key, without the closing bracket.
    EXPECT_EQ(recordtest::LineOf(bare, "shop"), "(shop");
    NpcState bareBack;
    recordtest::ReadEntry(recordtest::EntryText(bare, "D_NPC"), bareBack);
    EXPECT_TRUE(bareBack.hasShop);
    EXPECT_TRUE(bareBack.shop.empty());
    const NpcState none;
    EXPECT_EQ(recordtest::LineOf(none, "shop"), "");
    NpcState noneBack;
    recordtest::ReadEntry(recordtest::EntryText(none, "D_NPC"), noneBack);
    EXPECT_FALSE(noneBack.hasShop);
}
