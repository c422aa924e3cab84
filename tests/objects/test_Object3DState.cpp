// The dynamic records' key lines: the plain record's file, and the Object3D record with its
// parts (animation, flights of each kind, attached effects, layers, alpha fades, removal timer)
// written from a table of field values, read back into a fresh record, and written again the
// same; the lines a default record writes; the first of two throw lines; sub-lists the reader
// skips or takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "StateFileTestUtil.h"
#include "objects/Object3DLayers.h"

namespace {

using statetest::Entry;
using statetest::ReadEntry;

// Vectors are written with three decimals, so a value read back may be off by up to 0.0005.
void ExpectSameVector(const Vector3& a, const Vector3& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST(Object3DStateFile, APlainDynamicRecordAlwaysWritesItsFileQuoted)
{
    // Ids are written in base 36 with lower-case letters: 71 = 1 * 36 + 35, which gives 1z.
    GameObjectState record;
    record.id = 71;
    record.SetFile("data\\objects\\say \"hi\".def");
    const std::string text = Entry(record, "D_OBJ");
    // Inside the quotes only the quote marks get a backslash. The path's own backslashes are
    // written singly, and the reader has to tell the two apart.
    EXPECT_EQ(text, "(obj D_OBJ\n (id 1z)\n (file \"data\\objects\\say \\\"hi\\\".def\")\n)\n");
    GameObjectState back;
    ReadEntry(back, text);
    EXPECT_EQ(back.id, 71);
    EXPECT_EQ(back.definitionFile, record.definitionFile);

    // A null file is taken as an empty name, and the line is written all the same.
    record.SetFile(nullptr);
    EXPECT_EQ(Entry(record, "D_OBJ"), "(obj D_OBJ\n (id 1z)\n (file \"\")\n)\n");
}

TEST(Object3DStateFile, ADefaultRecordWritesOnlyTheLinesAlwaysWritten)
{
    Object3DState record;
    record.id = 1;
    record.SetFile("box.def");
    // The parts that are unset leave no trace: no anim, throw, fxAtDyn, layers, timeRemove, rotate
    // or animMotion line. The alpha entry keeps its block form even with nothing inside it,
    // because fades are nested there.
    EXPECT_EQ(Entry(record, "D_OB3D"), "(obj D_OB3D\n"
                                       " (id 1)\n"
                                       " (file \"box.def\")\n"
                                       " (angleUp 0.000)\n"
                                       " (angle 90.000)\n"
                                       " (scale 1.000)\n"
                                       " (vup 0.000 1.000 0.000)\n"
                                       " (pos 0.000 0.000 0.000)\n"
                                       " (dir 0.000 0.000 1.000)\n"
                                       " (idt2 0)\n"
                                       " (alpha 1.00\n"
                                       " )\n"
                                       " (outOfScreen 0.0)\n"
                                       " (radius 0.0)\n"
                                       " (shadow 1)\n"
                                       ")\n");
}

// Builds an effect part that hangs either on a bone or at a height, so callers fill one and leave
// the other empty or 0. The adr of 40 appears in the text in base 36 as 14, since 36 + 4 = 40.
Object3DState::FxAt Attached(const char* file, const char* bone, float height)
{
    Object3DState::FxAt part;
    part.adr = 40;
    part.fileName = file;
    part.position = Vector3(1, 2, 3);
    part.direction = Vector3(0, 0, -1);
    part.elapsed = 0.125f;
    part.bone = bone;
    part.height = height;
    return part;
}

// The fill function sets just the fields of its own part, on top of the common ones the test has
// already given the record.
struct FullCase {
    const char* name;
    std::function<void(Object3DState&)> fill;
    const char* expectedLine; // one line (or part of one) the text must hold
};

// The order matters: another test takes the entry with index 3 directly. The numbers are chosen to
// fit the decimals each line is written with, so that they survive the round trip exactly.
const FullCase kFullCases[] = {
    {"ballistic flight",
     [](Object3DState& r) {
         // The line does not follow the order of the fields: the two numbers after the target are
         // written before it. The last field is not written for this kind, so it must be 0 here to
         // match a freshly read record.
         r.flight = Object3DState::Throw{1, Vector3(1, 2, 3), Vector3(4, 5, 6), 9.81f, 0.5f, 45.0f, 0.0f};
     },
     " (throw 1 1.000 2.000 3.000 9.810 0.5000 4.000 5.000 6.000 45.000)\n"},
    {"linear flight",
     [](Object3DState& r) {
         r.flight = Object3DState::Throw{3, Vector3(1, 2, 3), Vector3(4, 5, 6), 2.0f, 0.25f, 7.5f, 0.0f};
     },
     " (throw 3 1.000 2.000 3.000 2.000 0.2500 4.000 5.000 6.000 7.500)\n"},
    {"vertical throw",
     [](Object3DState& r) {
         // Kind 2 writes no target and ends with both settings, 10 and -4, where the other kinds
         // write the target and one setting.
         r.flight = Object3DState::Throw{2, Vector3(1, 2, 3), Vector3(), 30.0f, 0.75f, 10.0f, -4.0f};
     },
     " (throw 2 1.000 2.000 3.000 30.000 0.7500 10.000 -4.000)\n"},
    {"animation, fades, timer, rotation, motion",
     [](Object3DState& r) {
         r.anim = Object3DState::Anim{"walk fast", 1.25f, -1.0f, 0.5f};
         r.idt2 = -3;
         r.alphaTarget = 0.25f;
         r.alphaFadeTime = 2.0f;
         r.layerAlphaTarget = 0.5f;
         r.layerAlphaFadeTime = 1.0f;
         r.alpha = 0.75f;
         r.removeTime = 3.0f;
         r.removeElapsed = 1.5;
         r.hiddenTime = 4.5f;
         r.walkRadius = 12.5f;
         r.drawShadow = false;
         r.spinSpeed = 45.0f;
         r.animMotion = 0.5f;
         r.animMotionTarget = 2.0f;
         r.animMotionFadeTime = 1.5f;
         r.animMotionHold = 4.0f;
     },
     " (anim \"walk fast\" 1.250 -1.0 0.50)\n"},
    {"effects and layers",
     [](Object3DState& r) {
         // The first part has a bone and the second a height. 30.75 is written as 30, for the
         // height goes out as a whole number with its fraction cut off.
         r.fxAt.push_back(Attached("data\\fx\\glow.fx", "hand \"l\"", 0.0f));
         r.fxAt.push_back(Attached("data\\fx\\smoke.fx", "", 30.75f));
         r.layers.push_back(Object3DState::Layer{"shield", 2.0f, 0.5f});
         r.layers.push_back(Object3DState::Layer{"burn", -1.0f, 3.25f});
     },
     "  (fxAt\n   (height 30)\n   (fx\n    (adr 14)\n    (fileName \"data\\fx\\smoke.fx\")\n"
     "    (pos 1.000 2.000 3.000)\n    (dir 0.000 0.000 -1.000)\n    (time 0.1250)\n   )\n  )\n"},
};

void ExpectSameRecord(const Object3DState& a, const Object3DState& b)
{
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.definitionFile, b.definitionFile);
    EXPECT_FLOAT_EQ(a.angleUp, b.angleUp);
    EXPECT_FLOAT_EQ(a.angle, b.angle);
    EXPECT_FLOAT_EQ(a.scale, b.scale);
    ExpectSameVector(a.position, b.position);
    ExpectSameVector(a.direction, b.direction);
    ExpectSameVector(a.up, b.up);
    // Both must agree on having the part before either is opened. A failed ASSERT ends this helper
    // only, not the test that called it.
    ASSERT_EQ(a.anim.has_value(), b.anim.has_value());
    if (a.anim) {
        EXPECT_EQ(a.anim->name, b.anim->name);
        EXPECT_FLOAT_EQ(a.anim->elapsed, b.anim->elapsed);
        EXPECT_FLOAT_EQ(a.anim->timeLimit, b.anim->timeLimit);
        EXPECT_FLOAT_EQ(a.anim->speed, b.anim->speed);
    }
    EXPECT_EQ(a.idt2, b.idt2);
    ASSERT_EQ(a.flight.has_value(), b.flight.has_value());
    if (a.flight) {
        EXPECT_EQ(a.flight->kind, b.flight->kind);
        ExpectSameVector(a.flight->start, b.flight->start);
        // A vertical throw's line holds no target, so there is nothing to compare for kind 2.
        if (a.flight->kind != 2) ExpectSameVector(a.flight->target, b.flight->target);
        EXPECT_FLOAT_EQ(a.flight->gravity, b.flight->gravity);
        EXPECT_FLOAT_EQ(a.flight->elapsed, b.flight->elapsed);
        EXPECT_FLOAT_EQ(a.flight->setting, b.flight->setting);
        EXPECT_FLOAT_EQ(a.flight->setting2, b.flight->setting2);
    }
    ASSERT_EQ(a.fxAt.size(), b.fxAt.size());
    for (std::size_t i = 0; i < a.fxAt.size(); ++i) {
        EXPECT_EQ(a.fxAt[i].adr, b.fxAt[i].adr);
        EXPECT_EQ(a.fxAt[i].fileName, b.fxAt[i].fileName);
        EXPECT_EQ(a.fxAt[i].bone, b.fxAt[i].bone);
        EXPECT_FLOAT_EQ(a.fxAt[i].elapsed, b.fxAt[i].elapsed);
        ExpectSameVector(a.fxAt[i].position, b.fxAt[i].position);
        ExpectSameVector(a.fxAt[i].direction, b.fxAt[i].direction);
    }
    ASSERT_EQ(a.layers.size(), b.layers.size());
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        EXPECT_EQ(a.layers[i].name, b.layers[i].name);
        EXPECT_FLOAT_EQ(a.layers[i].end, b.layers[i].end);
        EXPECT_FLOAT_EQ(a.layers[i].elapsed, b.layers[i].elapsed);
    }
    EXPECT_FLOAT_EQ(a.alpha, b.alpha);
    EXPECT_FLOAT_EQ(a.alphaTarget, b.alphaTarget);
    EXPECT_FLOAT_EQ(a.alphaFadeTime, b.alphaFadeTime);
    EXPECT_FLOAT_EQ(a.layerAlphaTarget, b.layerAlphaTarget);
    EXPECT_FLOAT_EQ(a.layerAlphaFadeTime, b.layerAlphaFadeTime);
    EXPECT_FLOAT_EQ(a.removeTime, b.removeTime);
    EXPECT_DOUBLE_EQ(a.removeElapsed, b.removeElapsed);
    EXPECT_FLOAT_EQ(a.hiddenTime, b.hiddenTime);
    // A record without a radius still writes a radius of 0.0, so unset and 0 count as the same
    // here.
    EXPECT_FLOAT_EQ(a.walkRadius.value_or(0.0f), b.walkRadius.value_or(0.0f));
    EXPECT_EQ(a.drawShadow, b.drawShadow);
    EXPECT_FLOAT_EQ(a.spinSpeed, b.spinSpeed);
    EXPECT_FLOAT_EQ(a.animMotion, b.animMotion);
    EXPECT_FLOAT_EQ(a.animMotionTarget, b.animMotionTarget);
    EXPECT_FLOAT_EQ(a.animMotionFadeTime, b.animMotionFadeTime);
    EXPECT_FLOAT_EQ(a.animMotionHold, b.animMotionHold);
}

TEST(Object3DStateFile, EveryPartWritesItsLinesAndReadsThemBack)
{
    // Each case writes a record, looks for the expected line, reads the text into a fresh record
    // and writes that one again. A part the reader misses then shows as a default value instead of
    // being covered by old data.
    for (const FullCase& c : kFullCases) {
        SCOPED_TRACE(c.name);
        Object3DState record;
        record.id = 1234567;
        record.SetFile("data\\objects\\crate.Object3D");
        record.angleUp = -12.5f;
        record.angle = 270.0f;
        record.scale = 2.0f;
        record.position = Vector3(-49.0f, 1.5f, 20.25f);
        record.direction = Vector3(1, 0, 0);
        record.up = Vector3(0, 0, 1);
        c.fill(record);
        const std::string text = Entry(record, "D_OB3D");
        EXPECT_NE(text.find(c.expectedLine), std::string::npos) << text;

        Object3DState back;
        ReadEntry(back, text);
        ExpectSameRecord(record, back);
        // The second text must equal the first, which also covers what the field comparison leaves
        // out: a height of 30.75 is written as 30, read as 30 and written as 30 again.
        EXPECT_EQ(Entry(back, "D_OB3D"), text);
    }
}

TEST(Object3DStateFile, TimerFadesAndMotionLinesAsWritten)
{
    Object3DState record;
    // Index 3 is the case with the fades, the timer and the motion. This test checks all of its
    // lines, where the table holds just one.
    kFullCases[3].fill(record);
    const std::string text = Entry(record, "D_OB3D");
    // The blanks are part of the format, including the two between the values of timeRemove. Both
    // fades sit inside the alpha entry, the layers' one under names ending in Lay.
    for (const char* line : {" (timeRemove 3.00  1.50)\n",
                             " (alpha 0.75\n  (dest 0.25)\n  (changeTime1 2.00)\n"
                             "  (destLay 0.50)\n  (changeTime1Lay 1.00)\n )\n",
                             " (outOfScreen 4.5)\n", " (radius 12.5)\n", " (shadow 0)\n", " (rotate 45.00)\n",
                             " (animMotion 0.50 2.00 1.50 4.00)\n", " (idt2 -3)\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    // A change under way with the factor back at 1 is still written; neither is not.
    Object3DState motion;
    motion.animMotionTarget = 0.5f;
    EXPECT_NE(Entry(motion, "D_OB3D").find("(animMotion 1.00 0.50 1.00 0.00)"), std::string::npos);
    // A target of -1 means that no change is under way, and together with a factor of 1 that
    // leaves nothing to write.
    motion.animMotionTarget = -1.0f;
    EXPECT_EQ(Entry(motion, "D_OB3D").find("animMotion"), std::string::npos);
}

TEST(Object3DStateFile, TheReaderKeepsTheFirstThrowAndSkipsWhatItDoesNotKnow)
{
    Object3DState record;
    // Unknown entries stand at each level, in the object, the effect part and the alpha block, and
    // the known ones after them must still be read. A layer is taken whatever its list is called,
    // here 'anything'.
    ReadEntry(record, "(obj D_OB3D\n"
                      " (throw 3 1 2 3 4 0.5 7 8 9 6)\n"
                      " (throw 1 0 0 0 1 1 1 1 1 45)\n"
                      " (fxAtDyn\n  (colour 1 2)\n  (fxAt\n   (height 12.5)\n   (shade 3)\n  )\n )\n"
                      " (layers\n  (anything\n   (name \"glow\")\n   (timeLife 2)\n   (timeAct 1)\n  )\n )\n"
                      " (alpha 0.5\n  (sparkle 1)\n  (dest 0.1)\n )\n"
                      " (colour 1 1 1)\n"
                      ")\n");
    ASSERT_TRUE(record.flight);
    EXPECT_EQ(record.flight->kind, 3);
    EXPECT_FLOAT_EQ(record.flight->setting, 6.0f);
    ExpectSameVector(record.flight->target, Vector3(7, 8, 9));
    ASSERT_EQ(record.fxAt.size(), 1u);
    // The reader keeps the fraction of a height, and only the writer cuts it: the same 12.5 goes
    // out as 12 below.
    EXPECT_FLOAT_EQ(record.fxAt[0].height, 12.5f);
    EXPECT_TRUE(record.fxAt[0].fileName.empty());
    ASSERT_EQ(record.layers.size(), 1u);
    EXPECT_EQ(record.layers[0].name, "glow");
    EXPECT_FLOAT_EQ(record.alpha, 0.5f);
    EXPECT_FLOAT_EQ(record.alphaTarget, 0.1f);
    // An effect part without a file writes its bone or height and no fx entry.
    EXPECT_NE(Entry(record, "D_OB3D").find(" (fxAtDyn\n  (fxAt\n   (height 12)\n  )\n )\n"), std::string::npos);

    // Another kind of flight is kept as none: not written, and a later line is not taken.
    Object3DState other;
    ReadEntry(other, "(obj D_OB3D\n (throw 7 1 2 3 4 5)\n (throw 1 0 0 0 1 1 1 1 1 45)\n)\n");
    ASSERT_TRUE(other.flight);
    // The flight is present but has kind 0. Being present is what stops the second throw line from
    // being taken, and kind 0 is what keeps it from being written.
    EXPECT_EQ(other.flight->kind, 0);
    EXPECT_EQ(Entry(other, "D_OB3D").find("throw"), std::string::npos);
}

TEST(Object3DStateFile, MissingValuesAndBadIdsAreRefused)
{
    // The lines lack a value their entry needs: pos has two of three numbers, and a throw of kind
    // 1 has nine of its ten. Sitting in an otherwise sound object entry, each must be refused for
    // its own gap and not filled with a default.
    for (const char* line : {"(pos 1 2)", "(throw 1 0 0 0 1 1 1 1 1)", "(anim \"a\" 1 2)", "(timeRemove 1)", "(file)",
                             "(alpha)", "(fxAtDyn (fxAt (fx (time))))"}) {
        SCOPED_TRACE(line);
        Object3DState record;
        EXPECT_ANY_THROW(ReadEntry(record, std::string("(obj D_OB3D\n ") + line + "\n)\n"));
    }
    Object3DState record;
    // 21 digits in base 36 go far beyond 64 bits, so the id has to be refused with the format's
    // own error instead of wrapping round to some other number.
    EXPECT_THROW(ReadEntry(record, "(obj D_OB3D\n (fxAtDyn (fxAt (fx (adr 123456789012345678901)))))\n)\n"),
                 StateFormatError);
}

} // namespace
