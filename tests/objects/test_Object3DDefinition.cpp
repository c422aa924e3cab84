// Reading the keywords of Object3D definitions and the Object3D lines of object-list files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Parcon.h"
#include "objects/Object3DDefinition.h"
#include "tests/FatalUtil.h"

namespace {

// The keywords of every top-level list of a definition text, in order.
std::vector<Object3DKeyword> ReadKeywords(const std::string& text)
{
    // The nodes walked below come from this local parser, so each keyword is read out into the
    // result vector before the function returns.
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "test.o3d");
    std::vector<Object3DKeyword> out;
    const ParconNode* root = parcon.Root();
    // Counting starts at 1 because the definition's lists follow item 0 of the root. A text with
    // no list gives an empty vector.
    for (std::size_t i = 1; i < root->Count(); ++i) {
        ParconCursor cursor(root->At(i));
        out.push_back(ReadObject3DKeyword(cursor));
    }
    return out;
}

// For a text that should hold exactly one list. A different count is recorded as a failure that
// quotes the text.
Object3DKeyword ReadOne(const std::string& text)
{
    auto all = ReadKeywords(text);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void. The test therefore goes on, and the line below must cope with an empty
    // vector by returning a default keyword.
    EXPECT_EQ(all.size(), 1u) << text;
    return all.empty() ? Object3DKeyword{} : all[0];
}

// Reads only the first list of the text, at index 1, without checking the count, so the caller
// must pass at least one list.
Object3DStateKeyword ReadState(const std::string& text)
{
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "test.dyn");
    ParconCursor cursor(parcon.Root()->At(1));
    return ReadObject3DStateKeyword(cursor);
}

} // namespace

TEST(Object3DDefinition, SimpleKeywordsGiveTheirValues)
{
    // One row per text with the expected value of every compared field. All five are checked each
    // time, so a row also shows that a keyword leaves the fields it does not use at their
    // defaults: "(transparent 3)" sets flag to true and keeps number at 0, while "(shadow 2 0.75)"
    // fills number and value.
    struct Case {
        const char* text;
        Object3DKeyword::Kind kind;
        std::string str;
        int number;
        float value;
        bool flag;
    } cases[] = {
        {"(model data\\models\\arm.mdf)", Object3DKeyword::kModel, "data\\models\\arm.mdf", 0, 0, false},
        {"(shadow 1)", Object3DKeyword::kShadow, "", 1, 0, false},
        {"(shadow 2 0.75)", Object3DKeyword::kShadow, "", 2, 0.75f, false},
        {"(drawShadow 0)", Object3DKeyword::kDrawShadow, "", 0, 0, false},
        {"(transparent 3)", Object3DKeyword::kTransparent, "", 0, 0, true},
        {"(standardAnim stand)", Object3DKeyword::kStandardAnim, "stand", 0, 0, false},
        {"(cylinderFromPathPos 0.5)", Object3DKeyword::kCylinderFromPathPos, "", 0, 0.5f, false},
        {"(cylinderFromPathPosCol 2)", Object3DKeyword::kCylinderFromPathPosCol, "", 0, 2.0f, false},
        {"(manipModel data\\fx\\a.fx)", Object3DKeyword::kManipModel, "data\\fx\\a.fx", 0, 0, false},
        {"(layer frozen)", Object3DKeyword::kLayer, "frozen", 0, 0, false},
        {"(name box)", Object3DKeyword::kNotMine, "", 0, 0, false},
        {"(Model x)", Object3DKeyword::kNotMine, "", 0, 0, false}, // keywords are case-sensitive
        {"(model (x))", Object3DKeyword::kIgnored, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        const Object3DKeyword k = ReadOne(c.text);
        EXPECT_EQ(k.kind, c.kind) << c.text;
        EXPECT_EQ(k.text, c.str) << c.text;
        EXPECT_EQ(k.number, c.number) << c.text;
        EXPECT_FLOAT_EQ(k.value, c.value) << c.text;
        EXPECT_EQ(k.flag, c.flag) << c.text;
    }
}

TEST(Object3DDefinition, AttachedModelReadsNameAndVisibilityOnlyWhenGiven)
{
    // Three values are the minimum. Without the optional ones the name stays unset, not empty, and
    // the flag defaults to true.
    Object3DKeyword three = ReadOne("(attachedModel sword.mdf grip hand)");
    EXPECT_EQ(three.kind, Object3DKeyword::kAttachedModel);
    EXPECT_EQ(three.text, "sword.mdf");
    EXPECT_EQ(three.bone, "grip");
    EXPECT_EQ(three.hostBone, "hand");
    EXPECT_FALSE(three.name.has_value());
    EXPECT_TRUE(three.flag);

    Object3DKeyword five = ReadOne("(attachedModel sword.mdf grip hand blade 0)");
    EXPECT_EQ(five.name.value_or(""), "blade");
    EXPECT_FALSE(five.flag);

    // A name without a visibility value still leaves the flag at true; only the explicit 0 above
    // turned it off.
    Object3DKeyword four = ReadOne("(attachedModel sword.mdf grip hand blade)");
    EXPECT_EQ(four.name.value_or(""), "blade");
    EXPECT_TRUE(four.flag);
}

TEST(Object3DDefinition, ParticleTakesTheDefaultTextureWithSixValues)
{
    Object3DKeyword six = ReadOne("(particle sparks fx\\sparks.par hand 1 2.5 0.5)");
    // ASSERT stops the test here, because the particle fields mean nothing for a keyword of
    // another kind.
    ASSERT_EQ(six.kind, Object3DKeyword::kParticle);
    EXPECT_EQ(six.particle.name, "sparks");
    EXPECT_EQ(six.particle.file, "fx\\sparks.par");
    EXPECT_EQ(six.particle.bone, "hand");
    EXPECT_TRUE(six.particle.flag);
    EXPECT_FLOAT_EQ(six.particle.lifeTime, 2.5f);
    EXPECT_FLOAT_EQ(six.particle.emissionTime, 0.5f);
    EXPECT_EQ(six.particle.texture, "data\\bitmap\\fx\\particle");

    Object3DKeyword seven = ReadOne("(particle sparks fx\\sparks.par hand 0 1 1 fx\\dot)");
    EXPECT_EQ(seven.particle.texture, "fx\\dot");
    EXPECT_FALSE(seven.particle.flag);

    // An empty seventh value (also a string cut off by the end of the file) names no texture either.
    for (const char* empty :
         {"(particle sparks fx\\sparks.par hand 0 1 1 \"\")", "(particle sparks fx\\sparks.par hand 0 1 1 \""}) {
        Object3DKeyword cut = ReadOne(empty);
        ASSERT_EQ(cut.kind, Object3DKeyword::kParticle) << empty;
        EXPECT_EQ(cut.particle.texture, "data\\bitmap\\fx\\particle") << empty;
    }
}

TEST(Object3DDefinition, FxStaticTakesANumberAsHeightAndAnythingElseAsBone)
{
    // A null bone or name means the optional must be unset. The second value decides between
    // height and bone: 2.5 becomes the height, but "-1" is kept as a bone name with height 0, so a
    // leading minus does not count as a number here.
    struct Case {
        const char* text;
        float height;
        const char* bone;
        const char* name;
    } cases[] = {
        {"(fxStatic fire.fx)", 0.0f, nullptr, nullptr},
        {"(fxStatic fire.fx 2.5)", 2.5f, nullptr, nullptr},
        {"(fxStatic fire.fx -1)", 0.0f, "-1", nullptr},
        {"(fxStatic fire.fx torch flame)", 0.0f, "torch", "flame"},
        {"(fxStatic fire.fx 1.5 flame)", 1.5f, nullptr, "flame"},
    };
    for (const auto& c : cases) {
        const Object3DKeyword k = ReadOne(c.text);
        EXPECT_EQ(k.kind, Object3DKeyword::kFxStatic) << c.text;
        EXPECT_EQ(k.text, "fire.fx");
        EXPECT_FLOAT_EQ(k.value, c.height) << c.text;
        EXPECT_EQ(k.boneName.value_or("<none>"), c.bone ? c.bone : "<none>") << c.text;
        EXPECT_EQ(k.name.value_or("<none>"), c.name ? c.name : "<none>") << c.text;
    }
}

TEST(Object3DDefinition, NamesLongerThanAnyOldBufferAreKeptWhole)
{
    // 300 characters must come back uncut.
    const std::string longName(300, 'a');
    EXPECT_EQ(ReadOne("(standardAnim " + longName + ")").text, longName);
}

TEST(Object3DDefinition, MissingRequiredValuesAreTheDefinitionError)
{
    // Each text is one or more values short. "(shadow 2)" fails although "(shadow 1)" is accepted,
    // because mode 2 needs a second number; the particle line has five of its six required values.
    const char* broken[] = {"(model)",      "(shadow)",  "(shadow 2)", "(attachedModel a b)", "(particle a b c 1 2)",
                            "(drawShadow)", "(fxStatic)"};
    for (const char* text : broken) {
        // A non-empty message is the proof that reading ended in a fatal error.
        const std::string message = testutil::FatalMessage([&] { ReadKeywords(text); });
        EXPECT_FALSE(message.empty()) << text;
    }
}

TEST(Object3DDefinition, StateLinesReadBackWhatWasWritten)
{
    // Every value can be written with three decimals without visible loss, 7.125 needing all
    // three, so the text can survive a round trip.
    Object3DStateLines lines;
    lines.angleUp = -12.5f;
    lines.angle = 33.25f;
    lines.scale = 1.5f;
    lines.up = Vector3(0, 1, 0);
    lines.direction = Vector3(0.6f, 0, 0.8f);
    lines.position = Vector3(10, -2, 7.125f);
    const std::string text = FormatObject3DStateLines(lines);
    // Pins the exact layout: line order, one leading space, three decimals and a newline after
    // every line, including the last.
    EXPECT_EQ(text, " (angleUp -12.500)\n (angle 33.250)\n (scale 1.500)\n (vup 0.000 1.000 0.000)\n"
                    " (dir 0.600 0.000 0.800)\n (pos 10.000 -2.000 7.125)\n");

    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "test.dyn");
    Object3DStateLines back;
    // Starts from a value other than the written 1.5, so the scale can only match if it was read
    // from the text.
    back.scale = 0.0f;
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; i < root->Count(); ++i) {
        ParconCursor cursor(root->At(i));
        const Object3DStateKeyword k = ReadObject3DStateKeyword(cursor);
        // Fields are filled by kind, not by position, so this loop does not depend on the order of
        // the lines.
        switch (k.kind) {
        case Object3DStateKeyword::kAngleUp: back.angleUp = k.value; break;
        case Object3DStateKeyword::kAngle: back.angle = k.value; break;
        case Object3DStateKeyword::kScale: back.scale = k.value; break;
        case Object3DStateKeyword::kUp: back.up = k.vector; break;
        case Object3DStateKeyword::kDirection: back.direction = k.vector; break;
        case Object3DStateKeyword::kPosition: back.position = k.vector; break;
        // Every line the formatter writes must be recognised by the reader, so an unknown one
        // fails the test.
        case Object3DStateKeyword::kNotMine: ADD_FAILURE(); break;
        }
    }
    // Formatting again and comparing texts checks all six fields at once and avoids exact float
    // comparison for values such as 0.6, which binary floats cannot hold exactly.
    EXPECT_EQ(FormatObject3DStateLines(back), text);
    EXPECT_EQ(ReadState("(id 4)").kind, Object3DStateKeyword::kNotMine);
    // An unknown keyword is merely reported as not mine, whereas a known one with too few numbers,
    // here two of three, is fatal.
    EXPECT_FALSE(testutil::FatalMessage([] { ReadState("(pos 1 2)"); }).empty());
}
