// The saved states of items: the parameter lines by kind, the item record with its type line, the
// records of items held elsewhere (dropped on death, carried) and an item saved and restored
// through the real objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actors/Armour.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/ItemState.h"
#include "actors/Weapon.h"
#include "core/text/Parcon.h"
#include "tests/actors/ItemTestUtil.h"
#include "tests/objects/StateRecordTestUtil.h"

namespace {

using staterecordtest::ReadRecordLines;

// An item entry "(key TYPE ...)" read back.
template <class Record>
std::unique_ptr<Record> ReadItemEntry(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "state");
    return Record::ReadEntry(ParconCursor(parser.Root()->At(1), 0));
}

std::string ParamLines(const ItemParams& params)
{
    std::string out;
    // Indent 0 makes the lines start in the first column, so the tables can spell them out
    // exactly.
    params.Write(out, 0);
    return out;
}

// Whole numbers and flags must match exactly, floats to within rounding. The records store floats
// as decimal text, so test values should fit the digits written: four places for durability, two
// for damage.
void ExpectSameParams(const ItemParams& a, const ItemParams& b)
{
    EXPECT_EQ(a.kindFlags, b.kindFlags);
    EXPECT_EQ(a.quantity, b.quantity);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.requirementIndex, b.requirementIndex);
    EXPECT_EQ(a.requirementValue, b.requirementValue);
    EXPECT_EQ(a.propertyIndex, b.propertyIndex);
    EXPECT_EQ(a.propertyValue, b.propertyValue);
    EXPECT_FLOAT_EQ(a.maxDurability, b.maxDurability);
    EXPECT_FLOAT_EQ(a.durability, b.durability);
    EXPECT_EQ(a.unidentified, b.unidentified);
    EXPECT_FLOAT_EQ(a.damageMin, b.damageMin);
    EXPECT_FLOAT_EQ(a.damageMax, b.damageMax);
    EXPECT_EQ(a.armour, b.armour);
    EXPECT_EQ(a.hiTechUsagesLeft, b.hiTechUsagesLeft);
    EXPECT_EQ(a.hiTechMaxUsages, b.hiTechMaxUsages);
}

TEST(ItemStateRecord, ParameterLinesByKindAndDefault)
{
    // One parameter set and the exact text it must produce. The fill functions are plain function
    // pointers, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* name;
        std::uint32_t typeBits;
        void (*fill)(ItemParams&);
        const char* lines;
    };
    // The kinds share the bits 0x3 and add one of their own: 0x4 weapon, 0x8 armour, 0x10 hi-tech.
    // Defaults are left out of the text, but a weapon writes its damage line even at 0.00.
    const Case cases[] = {
        {"plain default", 0x3, [](ItemParams&) {}, ""},
        {"weapon unidentified with a requirement", 0x7,
         [](ItemParams& p) {
             // Index 0 is a real requirement, STRENGTH, so zero cannot stand for "no requirement".
             p.requirementIndex = 0;
             p.requirementValue = 12;
             p.unidentified = true;
         },
         "(require STRENGTH 12)\n(uniden 1)\n(damage 0.00 0.00)\n"},
        {"armour of 0 writes no armour line", 0xB, [](ItemParams&) {}, ""},
        {"armour of 1", 0xB, [](ItemParams& p) { p.armour = 1; }, "(armour 1)\n"},
        {"hi-tech charges always", 0x13,
         [](ItemParams& p) {
             p.hiTechUsagesLeft = 2;
             p.hiTechMaxUsages = 5;
         },
         "(charges 2 5)\n"},
        {"every key of a plain item", 0x3,
         [](ItemParams& p) {
             // Every value differs from its default, so each line appears, and the comparison
             // fixes their order too. Index 2 comes out as KNOWLEDGE and property 10 as RESIST1.
             p.quantity = 3;
             p.value = 120;
             p.requirementIndex = 2;
             p.requirementValue = 22;
             p.propertyIndex = 10;
             p.propertyValue = 7;
             p.maxDurability = 40.0f;
             p.durability = 31.5f;
             p.unidentified = true;
         },
         "(quantity 3)\n(price 120)\n(require KNOWLEDGE 22)\n(prop RESIST1 7)\n(dur 40.0000 31.5000)\n"
         "(uniden 1)\n"},
        {"a weapon's damage", 0x7,
         [](ItemParams& p) {
             p.damageMin = 2.0f;
             p.damageMax = 6.5f;
         },
         "(damage 2.00 6.50)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemParams params = ItemParams::Create(c.typeBits);
        c.fill(params);
        EXPECT_EQ(ParamLines(params), c.lines);

        // The same parameters now go through a whole item record. The kind is set before the
        // parameters are assigned, in the order a reader meets them: type line first, then the
        // values.
        ItemState written;
        written.SetKind(c.typeBits);
        written.params = params;
        std::string lines;
        written.Write(lines, 1);
        ItemState read;
        ReadRecordLines(lines, read);
        // Parameters left out of the text must come back as their defaults, so this also checks
        // that writer and reader agree on what the defaults are.
        ExpectSameParams(read.params, params);
        EXPECT_EQ(read.params.kindFlags, ItemParams::Create(c.typeBits).kindFlags);
    }
}

TEST(ItemStateRecord, FlagsTypeLineAndKeysOfOtherKinds)
{
    ItemState record;
    EXPECT_EQ(record.flags, 14u);
    record.SetKind(0x7);
    // Ids are written in base 36 with lower-case digits, so 35 is the last one-digit id, "z".
    record.id = 35;
    std::string lines;
    record.Write(lines, 2);
    EXPECT_NE(lines.find("  (id z)\n"), std::string::npos);
    EXPECT_NE(lines.find("  (itemType WEAPON)\n"), std::string::npos);

    // A parameter line before the type line is lost: the type replaces the parameters. A key of
    // another kind (armour for a weapon) is not taken; unknown key lists are skipped.
    ItemState read;
    // The quantity of 4 comes before the type line and falls back to the default 1, while the
    // price of 9 and the damage come after it and stay. Any writer must therefore put the type
    // line ahead of the parameters.
    ReadRecordLines("(quantity 4)\n(itemType WEAPON)\n(armour 3)\n(colour 1 2 3)\n(price 9)\n(damage 1 2)\n", read);
    EXPECT_EQ(read.itemType, 4u);
    EXPECT_EQ(read.params.quantity, 1);
    EXPECT_EQ(read.params.armour, 0);
    EXPECT_EQ(read.params.value, 9);
    EXPECT_FLOAT_EQ(read.params.damageMax, 2.0f);

    // Names the tables do not know read as none; prop tolerates missing words.
    ItemState odd;
    // The unknown requirement LUCK gives index 5 and the property without a name gives 15, the
    // values that mean "none" in each table.
    ReadRecordLines("(itemType ITEM)\n(require LUCK 3)\n(prop)\n", odd);
    EXPECT_EQ(odd.params.requirementIndex, 5);
    EXPECT_EQ(odd.params.propertyIndex, 15);
    EXPECT_EQ(odd.params.propertyValue, 0);
}

TEST(ItemStateRecord, CarriedItemEntryWithItsPlaceAndKey)
{
    CarriedItemState carried(0x7);
    // Quotes and backslashes in the path check that the text is escaped on writing and restored on
    // reading.
    carried.file = "data\\items\\a \"quoted\" sword.weapon";
    carried.params.quantity = 2;
    carried.params.damageMin = 1.5f;
    carried.params.damageMax = 3.0f;
    carried.id = 36;
    carried.place.guiName = "inventory";
    carried.place.placeName = "pMain";
    carried.place.placePos[0] = 0;
    carried.place.placePos[1] = 1;
    carried.place.placePos[2] = 2;
    carried.place.placePos[3] = 3;
    std::string out;
    carried.WriteNamed(out, 1, "obj");
    // The key and the type share the opening line, so the type is known before any parameter line
    // is read. The 13 characters are the indent of one, the bracket, both words and the line
    // break.
    EXPECT_EQ(out.substr(0, 13), " (obj WEAPON\n");
    // 36 is the first id with two digits in base 36: 1 * 36 + 0 gives "10".
    EXPECT_NE(out.find("  (id 10)\n"), std::string::npos);
    EXPECT_NE(out.find("  (guiObj\n   (guiName \"inventory\")\n"), std::string::npos);

    auto back = ReadItemEntry<CarriedItemState>(out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->file, carried.file);
    EXPECT_EQ(back->id, 36);
    EXPECT_EQ(back->place.guiName, "inventory");
    EXPECT_EQ(back->place.placeName, "pMain");
    EXPECT_EQ(back->place.placePos[3], 3);
    ExpectSameParams(back->params, carried.params);

    // No file: nothing is written; no place: no guiObj entry.
    CarriedItemState empty;
    std::string none;
    empty.WriteNamed(none, 0, "obj");
    EXPECT_EQ(none, "");
    // Only the place is cleared. The file name remains, so the entry is still written, just
    // without its guiObj part.
    carried.place.Clear();
    std::string plain;
    carried.WriteNamed(plain, 0, "obj");
    EXPECT_EQ(plain.find("guiObj"), std::string::npos);
}

// Gives each test a game directory that lives as long as the test, so a definition written by Load
// can be loaded again by RoundTrip.
class ItemStateObjects : public ::testing::Test {
protected:
    // Writes the definition before loading it and leaves the file in place. RoundTrip relies on
    // that, since it loads the same file for its second item.
    template <class T>
    std::unique_ptr<T> Load(const std::string& text, const char* file)
    {
        dir.Write(file, text);
        auto item = std::make_unique<T>();
        item->Load(file, false);
        return item;
    }
    // Saved, written, read back into a fresh record and restored into a fresh item of the class.
    template <class T>
    std::unique_ptr<T> RoundTrip(const Item& source, const char* file)
    {
        // The source item creates its own record, so the record suits the item's class, and
        // SaveState then fills it.
        std::unique_ptr<GameObjectState> record = source.CreateStateRecord();
        source.SaveState(*record);
        std::string lines;
        record->Write(lines, 1);
        auto read = std::make_unique<ItemState>();
        ReadRecordLines(lines, *read);
        auto again = std::make_unique<T>();
        // The definition is loaded first and the state restored over it. In the opposite order the
        // load could replace restored values with those of the file.
        again->Load(file, false);
        again->RestoreState(*read);
        return again;
    }
    itemtest::GameDir dir;
};

TEST_F(ItemStateObjects, ItemsComeBackWithTheirParameters)
{
    auto weapon = Load<Weapon>("(itemType WEAPON_HIT_SWORD1)\n(value 80)\n", "data\\items\\w.weapon");
    // Apart from the value, none of these settings are in the definition file, so finding them on
    // the second item shows that they travelled through the record.
    weapon->requirementIndex = 0;
    weapon->requirementValue = 12;
    weapon->propertyIndex = 2;
    weapon->propertyValue = 7.6f;
    weapon->damageMin = 3.0f;
    weapon->damageMax = 9.25f;
    weapon->maxDurability = 40.0f;
    weapon->durability = 12.5f;
    weapon->quantity = 2;
    weapon->SetUnidentified(true);
    auto w = RoundTrip<Weapon>(*weapon, "data\\items\\w.weapon");
    EXPECT_EQ(w->requirementIndex, 0);
    EXPECT_EQ(w->requirementValue, 12);
    EXPECT_EQ(w->propertyIndex, 2);
    EXPECT_FLOAT_EQ(w->propertyValue, 7.0f); // the fraction is dropped
    EXPECT_FLOAT_EQ(w->damageMin, 3.0f);
    EXPECT_FLOAT_EQ(w->damageMax, 9.25f);
    EXPECT_FLOAT_EQ(w->durability, 12.5f);
    EXPECT_EQ(w->quantity, 2);
    EXPECT_EQ(w->value, 80);
    EXPECT_TRUE(w->unidentified);

    auto armour = Load<Armour>("(itemType ARMOUR_HELMET)\n", "data\\items\\a.armour");
    // 1 is the smallest armour that gets a line of its own; 0 is left out of the text.
    armour->armour = 1;
    EXPECT_EQ(RoundTrip<Armour>(*armour, "data\\items\\a.armour")->armour, 1);
}

} // namespace
