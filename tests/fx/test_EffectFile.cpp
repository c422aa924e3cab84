// The effect-file generator: its text read back by the engine's parser, its textures, the paths
// it refuses and its description files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestUtil.h"
#include "core/text/Parcon.h"
#include "tools/fx/EffectFile.h"

namespace {

TEST(EffectFile, TextParsesBackToTheEntriesInOrder)
{
    fxgen::EffectFileDescription d;
    d.name = "fx\\light";
    d.kind = "fxlight";
    // Key returns the description, so entries can be chained, and they are written in the order of
    // the calls. A key without values becomes a list holding its keyword alone.
    d.Key("color", {"1", "0.5", "0"}).Key("range", {fxgen::Num(40)}).Key("Fx", {"fx\\a b.fxlight"}).Key("immortal");
    const std::string text = fxgen::EffectFileText(d);
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "generated");
    const ParconNode* root = parcon.Root();
    // Four entries give a count of 5 because entry 0 is not a list. Within a list entry 0 is the
    // keyword, so At(2) of "color" is its second value and a bare keyword has a count of 1.
    ASSERT_EQ(root->Count(), 5u);
    EXPECT_STREQ(root->At(1)->Name(), "color");
    EXPECT_STREQ(root->At(1)->At(2)->Text(), "0.5");
    EXPECT_STREQ(root->At(2)->At(1)->Text(), "40");
    EXPECT_STREQ(root->At(3)->At(1)->Text(), "fx\\a b.fxlight"); // a text with a blank stays one value
    EXPECT_EQ(root->At(4)->Count(), 1u);
    // The path is the name, a dot and the kind, which also serves as the file extension.
    EXPECT_EQ(d.Path(), "fx\\light.fxlight");
}

TEST(EffectFile, WritesTheFileAndItsOneColourTextures)
{
    testutil::TempDir dir;
    fxgen::EffectFileDescription d;
    d.name = "fx/spark";
    d.kind = "fxanim";
    d.Key("fileNameMask", {"fx\\spark%d", "2"}).Texture("fx/spark0.tga", 0x102030, 2, 3);
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(d, dir.path().string(), &error)) << error;
    // The value with backslashes is put in quotes and its backslashes are not doubled, while the
    // plain number stays bare.
    EXPECT_EQ(testutil::ReadFile(dir.path() / "fx/spark.fxanim"), "(fileNameMask \"fx\\spark%d\" 2)\n");
    const std::string tga = testutil::ReadFile(dir.path() / "fx/spark0.tga");
    // An 18 byte header, then 2 * 3 pixels of 4 bytes, 42 bytes in all: the pixels are stored
    // uncompressed.
    ASSERT_EQ(tga.size(), 18u + 2 * 3 * 4);
    // Bytes 12 and 14 are the low bytes of the width and the height in a TGA header.
    EXPECT_EQ(tga[12], 2);
    EXPECT_EQ(tga[14], 3);
    EXPECT_EQ(static_cast<unsigned char>(tga[18]), 0x30); // blue, green, red, alpha
    EXPECT_EQ(static_cast<unsigned char>(tga[19]), 0x20);
    EXPECT_EQ(static_cast<unsigned char>(tga[20]), 0x10);
    EXPECT_EQ(static_cast<unsigned char>(tga[21]), 0xFF);
}

TEST(EffectFile, PathsOutsideTheTargetAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        const char* texture;
    };
    // Parent steps, an absolute path, a drive prefix and an empty name are refused, with either
    // slash. Two rows pair a good name with a bad texture, so the effect file must not be written
    // before the textures are checked too.
    const Case cases[] = {
        {"..\\escape", "ok.tga"}, {"/abs/escape", "ok.tga"}, {"c:escape", "ok.tga"},    {"", "ok.tga"},
        {"fx\\ok", "..\\up.tga"}, {"fx\\ok", "\\up.tga"},    {"fx/../../up", "ok.tga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.texture);
        testutil::TempDir dir;
        // The target is a folder inside the temporary one, so a path that climbs one level would
        // land where the last check can see it.
        const std::filesystem::path target = dir.path() / "target";
        std::filesystem::create_directories(target);
        fxgen::EffectFileDescription d;
        d.name = c.name;
        d.kind = "fxlight";
        d.Key("range", {"1"}).Texture(c.texture, 0xFF0000);
        std::string error;
        EXPECT_FALSE(fxgen::WriteEffectFile(d, target.string(), &error));
        EXPECT_NE(error.find("refused path"), std::string::npos) << error;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "target"));
        // The temporary folder must still hold one entry, the target itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

TEST(EffectFile, DescriptionFileGivesEffectsAndFaultsKeepTheOldList)
{
    // A raw entry goes into the text unchanged, here even a keyword without its value. A texture
    // lists its path, red, green, blue, width and height, and the unknown top-level list is passed
    // over.
    const std::string good = "(effect \"fx\\red\" fxlight (key color 1 0 0) (raw \"(range)\")\n"
                             "   (texture \"fx\\red.tga\" 255 0 0 2 2))\n"
                             "(other 1)\n"
                             "(effect \"fx\\g\" fxgroup (key Fx \"fx\\red.fxlight\"))\n";
    std::vector<fxgen::EffectFileDescription> out;
    std::string error;
    ASSERT_TRUE(fxgen::ParseEffectDescriptions(good, "good.fxgen", &out, &error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Path(), "fx\\red.fxlight");
    EXPECT_EQ(fxgen::EffectFileText(out[0]), "(color 1 0 0)\n(range)\n");
    ASSERT_EQ(out[0].textures.size(), 1u);
    // The three components 255 0 0 are packed as 0xRRGGBB.
    EXPECT_EQ(out[0].textures[0].colour, 0xFF0000u);
    EXPECT_EQ(out[0].textures[0].w, 2);
    EXPECT_EQ(fxgen::EffectFileText(out[1]), "(Fx \"fx\\red.fxlight\")\n");

    const char* bad[] = {
        "(effect \"fx\\a\")",                                       // no kind
        "(effect \"fx\\a\" fxlight (colour 1))",                    // unknown entry
        "(effect \"fx\\a\" fxlight (key))",                         // a key without a keyword
        "(effect \"fx\\a\" fxlight (texture \"t.tga\" 1 2 3 0 0))", // no pixels
        "(effect \"fx\\a\" fxlight (key color (1)))",               // a value that is a list
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        // The list starts with the two good effects, so a parser that cleared or extended it
        // before finding the fault would change its size.
        std::vector<fxgen::EffectFileDescription> kept = out;
        // Emptied for each row, so a message left by the previous one cannot satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(fxgen::ParseEffectDescriptions(text, "bad.fxgen", &kept, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.size(), 2u);
    }
}

} // namespace
