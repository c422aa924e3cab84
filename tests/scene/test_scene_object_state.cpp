// The static save-state records in the game-state file: each kind's key lines written from a
// table of field values and read back into a fresh record of the kind, the lines written only
// when they differ from the defaults, values read leniently (mapVis 7, keys a kind does not know)
// or refused (an id beyond 64 bits), names holding quotes, and the play count of an animation
// whose pass takes no time.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <string>

#include "StateFileTestUtil.h"
#include "core/text/Parcon.h"
#include "scene/MdlFrameAnim.h"
#include "scene/SceneObjectState.h"

namespace {

using statetest::Entry;
using statetest::ReadEntry;

// One row describes a record twice, as field changes and as file text. The fill function works on
// a freshly made record, so fields it leaves alone show that kind's defaults.
struct RecordCase {
    const char* name;
    std::uint32_t kind;
    const char* tag;
    std::function<void(SceneObjectState&)> fill;
    const char* lines; // the key lines at indent 1
};

const RecordCase kRecordCases[] = {
    {"plain defaults", SceneObjectState::kStatic, "S_OBJ", [](SceneObjectState& r) { r.id = 100; }, " (id 2s)\n"},
    {"plain with mask 0 and marker", SceneObjectState::kStatic, "S_OBJ",
     [](SceneObjectState& r) {
         // Ids are written in base 36 with lower-case digits: 35 is z, 36 in the model row is 10,
         // and 100 in the first row is 2s, as 2 * 36 + 28. A mask of 0 gets a line because it is
         // not the default.
         r.id = 35;
         r.acceptOnPath = 0;
         r.mapVis = true;
     },
     " (id z)\n (acceptOnPath 0)\n (mapVis 1)\n"},
    {"model with animation and texture set", SceneObjectState::kModel, "S_MODEL",
     [](SceneObjectState& r) {
         r.id = 36;
         r.acceptOnPath = 6;
         // The values are name, time, cycles and speed. Time is written with three decimals and
         // the other two with two. Quotes inside a name get a backslash so that the reader does
         // not end the string early.
         r.anim = SceneObjectState::Anim{"open", 1.25f, 3.0f, 1.5f};
         r.txr = std::string("rusty \"old\" set");
     },
     " (id 10)\n (acceptOnPath 6)\n (anim \"open\" 1.250 3.00 1.50)\n (txr \"rusty \\\"old\\\" set\")\n"},
    {"model with nothing kept", SceneObjectState::kModel, "S_MODEL", [](SceneObjectState& r) { r.id = 1; },
     " (id 1)\n"},
    {"sound point paused", SceneObjectState::kSoundPoint, "S_DEV_SOUND",
     [](SceneObjectState& r) {
         r.id = 7;
         r.soundState = 3;
     },
     " (id 7)\n (state PAUSED)\n"},
    {"sound point stopped", SceneObjectState::kSoundPoint, "S_DEV_SOUND",
     [](SceneObjectState& r) {
         // The words STOPED, UNKNOW and runing are part of the file format as spelled. Correcting
         // them would change the text of saved files and break these comparisons.
         r.id = 7;
         r.soundState = 2;
     },
     " (id 7)\n (state STOPED)\n"},
    {"sound point switched off", SceneObjectState::kSoundPoint, "S_DEV_SOUND",
     [](SceneObjectState& r) {
         r.id = 7;
         r.soundState = 2;
         // A sound point writes its switch just when it is off, while a moving effect writes the
         // line in both states, as the rows further down show. Both kinds start out enabled.
         r.enabled = false;
     },
     " (id 7)\n (state STOPED)\n (enabled 0)\n"},
    {"sound point without a state", SceneObjectState::kSoundPoint, "S_DEV_SOUND", [](SceneObjectState& r) { r.id = 7; },
     " (id 7)\n (state UNKNOW)\n"},
    {"teleport under way", SceneObjectState::kTeleport, "S_DEV_TEL",
     [](SceneObjectState& r) {
         r.id = 8;
         r.active = true;
         r.running = true;
         r.mapVis = true;
     },
     " (id 8)\n (mapVis 1)\n (active 1)\n (runing 1)\n"},
    {"teleport idle", SceneObjectState::kTeleport, "S_DEV_TEL", [](SceneObjectState& r) { r.id = 8; }, " (id 8)\n"},
    {"moving effect enabled", SceneObjectState::kMovingEffect, "S_TE_MOV", [](SceneObjectState& r) { r.id = 9; },
     " (id 9)\n (enabled 1)\n"},
    {"moving effect disabled", SceneObjectState::kMovingEffect, "S_TE_MOV",
     [](SceneObjectState& r) {
         r.id = 9;
         r.enabled = false;
         r.acceptOnPath = -2;
     },
     " (id 9)\n (acceptOnPath -2)\n (enabled 0)\n"},
};

TEST(SceneObjectStateFile, EveryKindWritesItsLinesAndReadsThemBack)
{
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.name);
        SceneObjectState record(c.kind);
        c.fill(record);
        // The record is written, compared with the expected text, read into a fresh record and
        // written again. The second writing would reveal a value that was read but altered, and
        // the field checks below one that was lost on both ways.
        const std::string text = Entry(record, c.tag);
        EXPECT_EQ(text, std::string("(obj ") + c.tag + "\n" + c.lines + ")\n");

        SceneObjectState back(c.kind);
        ReadEntry(back, text);
        EXPECT_EQ(back.id, record.id);
        EXPECT_EQ(back.acceptOnPath, record.acceptOnPath);
        EXPECT_EQ(back.mapVis, record.mapVis);
        EXPECT_EQ(Entry(back, c.tag), text);
        if (c.kind == SceneObjectState::kModel) {
            EXPECT_EQ(back.txr, record.txr);
            // This has to stop the test when the two differ, since the lines below reach into both
            // optionals and may do so only when both hold an animation.
            ASSERT_EQ(back.anim.has_value(), record.anim.has_value());
            if (record.anim) {
                EXPECT_EQ(back.anim->name, record.anim->name);
                EXPECT_FLOAT_EQ(back.anim->time, record.anim->time);
                EXPECT_FLOAT_EQ(back.anim->cycles, record.anim->cycles);
                EXPECT_FLOAT_EQ(back.anim->speed, record.anim->speed);
            }
        }
        EXPECT_EQ(back.soundState, record.soundState);
        EXPECT_EQ(back.active, record.active);
        EXPECT_EQ(back.running, record.running);
        EXPECT_EQ(back.enabled, record.enabled);
    }
}

TEST(SceneObjectStateFile, ValuesAreReadLenientlyAndUnknownKeysSkipped)
{
    SceneObjectState plain;
    // The id is accepted in upper case and written back as z, and a marker of 7 counts as set and
    // is written as 1. The unknown list and the bare word are passed over. Writing uses its own
    // fixed order, not the order in which the keys were read.
    ReadEntry(plain, "(obj S_OBJ\n (colour 1 2 3)\n (id Z)\n (mapVis 7)\n stray\n (acceptOnPath 12)\n)\n");
    EXPECT_EQ(plain.id, 35);
    EXPECT_TRUE(plain.mapVis);
    EXPECT_EQ(plain.acceptOnPath, 12);
    EXPECT_EQ(Entry(plain, "S_OBJ"), "(obj S_OBJ\n (id z)\n (acceptOnPath 12)\n (mapVis 1)\n)\n");

    // Sound points and teleports keep the model fields in memory only: in a file they are keys
    // the record does not know.
    SceneObjectState sound(SceneObjectState::kSoundPoint);
    // State words are matched without regard to case, so paused gives 3. An unknown word, as in
    // the next record, gives 0 instead of an error.
    ReadEntry(sound, "(obj S_DEV_SOUND\n (id 3)\n (anim \"a\" 1 2 3)\n (txr \"t\")\n (state paused)\n)\n");
    EXPECT_FALSE(sound.anim);
    EXPECT_FALSE(sound.txr);
    EXPECT_EQ(sound.soundState, 3);
    EXPECT_TRUE(sound.enabled) << "a file without the switch's line reads as switched on";
    SceneObjectState unknownState(SceneObjectState::kSoundPoint);
    ReadEntry(unknownState, "(obj S_DEV_SOUND\n (state LOUD)\n)\n");
    EXPECT_EQ(unknownState.soundState, 0);

    // The plain record knows no kind's keys.
    SceneObjectState other;
    ReadEntry(other, "(obj S_OBJ\n (enabled 0)\n (state PLAYING)\n (active 1)\n)\n");
    EXPECT_TRUE(other.enabled);
    EXPECT_EQ(other.soundState, 0);
    EXPECT_FALSE(other.active);
}

TEST(SceneObjectStateFile, BadIdsAndMissingValuesAreRefused)
{
    // In base 36 the first two have twenty digits and go far beyond 64 bits, including the one
    // made of decimal digits. In the third a minus sign follows a digit, and the fourth is a list
    // where a value belongs.
    for (const char* id : {"zzzzzzzzzzzzzzzzzzzz", "12345678901234567890", "1-2", "(x)"}) {
        SCOPED_TRACE(id);
        SceneObjectState record;
        EXPECT_THROW(ReadEntry(record, std::string("(obj S_OBJ\n (id ") + id + ")\n)\n"), StateFormatError);
    }
    // A known key with no value is an error, unlike an unknown key, which is skipped. Just the
    // fact that something is thrown is checked here, not its type.
    for (const char* line : {"(id)", "(acceptOnPath)", "(mapVis)"}) {
        SCOPED_TRACE(line);
        SceneObjectState record;
        EXPECT_ANY_THROW(ReadEntry(record, std::string("(obj S_OBJ\n ") + line + "\n)\n"));
    }
    SceneObjectState model(SceneObjectState::kModel);
    // An animation needs three numbers after its name; with two, the read fails instead of filling
    // in a default.
    EXPECT_ANY_THROW(ReadEntry(model, "(obj S_MODEL\n (anim \"a\" 1 2)\n)\n"));
}

// A value is written in its key's form where that form holds it, else with the digits it holds:
// both readers of the records (NextNumber, ParconCursor::NextFloat) take back the very value.
TEST(SceneObjectStateFile, FloatsAreWrittenWithTheDigitsTheyHold)
{
    const struct {
        // The decimals are a minimum form, not a limit. 12.5 fits one decimal, but 0.04 would turn
        // into 0.0, so its own digits are written instead. Likewise 1.0e-7 would vanish at three
        // decimals and is written as 1e-07.
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {40.0f, 1, "40.0"},    {12.5f, 1, "12.5"},     {0.04f, 1, "0.04"},         {0.3333333f, 2, "0.3333333"},
        {1.0e-7f, 3, "1e-07"}, {-2.75f, 3, "-2.750"},  {100000.5f, 0, "100000.5"}, {NAN, 1, "nan"},
        {INFINITY, 2, "inf"},  {-INFINITY, 2, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = statefile::Float(c.value, c.decimals);
        EXPECT_EQ(text, c.text);
        // The value appears twice because both readers take from the same cursor, the strict one
        // first and the lenient one after it. Each must find a number of its own.
        const std::string line = "(v " + text + " " + text + ")";
        Parcon parser;
        parser.ParseMemory(line.data(), line.size(), "value");
        ASSERT_NE(parser.Root(), nullptr);
        ParconCursor key(parser.Root()->At(1));
        const float strict = statefile::NextNumber(key);
        const float lenient = key.NextFloat();
        // NaN is not equal even to itself, so it needs a test of its own. For infinities just the
        // strict reader is held to the exact value.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(strict));
        } else {
            EXPECT_EQ(strict, c.value);
            if (std::isfinite(c.value)) {
                EXPECT_EQ(lenient, c.value);
            }
        }
    }
    // Every float of a wide sweep, in every form the records use.
    for (float v = 1.0e-6f; v < 1.0e7f; v *= 1.13f)
        for (int decimals = 0; decimals <= 5; ++decimals) {
            const std::string text = statefile::Float(v, decimals);
            // from_chars leaves its target untouched when it cannot parse. The sweep holds
            // positive values alone, so a failed parse keeps the 0 and the comparison fails.
            float back = 0.0f;
            std::from_chars(text.data(), text.data() + text.size(), back);
            EXPECT_EQ(back, v) << text;
        }
}

TEST(SceneObjectStateFile, AnAnimationWhosePassTakesNoTimePlaysOnce)
{
    MdlFrameAnim animation;
    animation.name = "flash";
    // With a duration and an end of 0, a play count cannot be had by dividing by the length of a
    // pass. The record must hold a count of exactly 1, which is also what reaches the file.
    animation.duration = 0.0f;
    animation.end = 0.0f;
    animation.speed = 2.0f;
    SceneObjectState record(SceneObjectState::kModel);
    record.SetAnim(&animation);
    ASSERT_TRUE(record.anim);
    EXPECT_EQ(record.anim->cycles, 1.0f);
    // The id line is written even for a record that was never given one, with the default of -1.
    EXPECT_EQ(Entry(record, "S_MODEL"), "(obj S_MODEL\n (id -1)\n (anim \"flash\" 0.000 1.00 2.00)\n)\n");
    // Passing null removes the animation taken before, so a record can be reused without keeping
    // an old one.
    record.SetAnim(nullptr);
    EXPECT_FALSE(record.anim);
}

} // namespace
