/*
 * Follows materials from text to device state: ReadMaterials turns lines into Material entries
 * with a flags word and a texture reference, LoadMat does the same from a file, and
 * ApplyMaterialFlags sends an entry to the recording device. Two globals carry state between
 * calls, the textureRegistry that owns the textures and the renderStateWord that remembers what
 * was last sent. Tests therefore clear the registry afterwards and reset the word before they look
 * at what is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "FatalUtil.h"
#include "RecordingDevice.h"
#include "TestUtil.h"
#include "core/engine/MaterialState.h"
#include "graphics/Material.h"
#include "graphics/TextureRegistry.h"

namespace {

class MaterialTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Materials hold references to registry entries, so the list gives them back before the
        // registry is emptied.
        list.Clear();
        textureRegistry.Clear();
    }
    // The flags of the one material a single-line file gives.
    std::uint32_t FlagsOf(const std::string& line)
    {
        MaterialList l;
        ReadMaterials(l, line + "\n", "data\\models\\house.mat");
        // The odd value stands for a count other than one and matches no expected flags, so a line
        // that gives no material cannot pass as one with flags 0.
        const std::uint32_t flags = l.Count() == 1 ? l.At(0)->flags : 0xdeadu;
        l.Clear();
        return flags;
    }

    MaterialList list;
};

TEST_F(MaterialTest, KeywordsMakeTheFlagsWord)
{
    struct Case {
        const char* line;
        std::uint32_t flags;
    };
    // Blending sets the top bit, with the source factor in bits 20 to 23 and the destination in
    // bits 16 to 19: src_alpha is 5 and one_minus_src_alpha is 6, hence 0x80560000. The pair "one
    // zero" adds nothing and leaves an earlier pair standing, while another pair replaces it. A
    // twosided keyword adds 2 and sort adds 0x40000000.
    const Case cases[] = {
        {"wall", 0},
        {"wall blendFunc src_alpha one_minus_src_alpha", 0x80560000u},
        {"wall blendFunc one zero", 0},
        {"wall blendFunc ONE Zero", 0},
        {"wall blendFunc src_alpha one_minus_src_alpha blendFunc one zero", 0x80560000u},
        {"wall blendFunc src_alpha one_minus_src_alpha blendFunc one src_alpha", 0x80250000u},
        {"wall sort twosided", 0x40000002u},
        {"wall twosided blendFunc dst_color src_alpha_saturate // a comment sort", 0x809b0002u},
        {"\"wall\" sort", 0x40000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(FlagsOf(c.line), c.flags) << c.line;
}

TEST_F(MaterialTest, NamesJoinTheFileDirectoryAndTheFirstLineWins)
{
    // The second "WALL" line would be fatal for its unknown word if its parameters were read, so
    // this also shows that a name already in the list ends the work on its line. Blank and comment
    // lines add no entry, which leaves two.
    ReadMaterials(list,
                  "Wall blendFunc one one\n"
                  "\n"
                  "   // only a comment\n"
                  "WALL nonsense here\n"
                  "door twosided\n",
                  "data\\models\\house.mat");
    ASSERT_EQ(list.Count(), 2);
    const Material* wall = list.Find("DATA\\Models\\wall");
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->Name(), "data\\models\\wall");
    EXPECT_EQ(wall->flags, 0x80220000u);
    EXPECT_EQ(list.Find("data\\models\\door")->flags, kMaterialTwoSided);
    EXPECT_EQ(list.Find("data\\models\\window"), nullptr);
    // Each material holds one texture reference.
    EXPECT_EQ(textureRegistry.Count(), 2);
    EXPECT_EQ(wall->texture->refCount, 1);
    list.Clear();
    EXPECT_EQ(textureRegistry.Count(), 0);
}

TEST_F(MaterialTest, MalformedLinesAreFatalAndKeepWhatWasRead)
{
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"bad blendFunc src_alpha",
         "LoadMat() : missing parameter for \"blendFunc\" keyword\nfile \"data\\models\\house.mat\", line 2"},
        {"bad blendFunc",
         "LoadMat() : missing parameter for \"blendFunc\" keyword\nfile \"data\\models\\house.mat\", line 2"},
        {"bad blendFunc src_alpha glow",
         "LoadMat() : unknown blend mode \"glow\"\nfile \"data\\models\\house.mat\", line 2"},
        {"bad shiny", "LoadMat() : unknown parameter \"shiny\"\nfile \"data\\models\\house.mat\", line 2"},
    };
    for (const Case& c : cases) {
        MaterialList l;
        const std::string text = std::string("good sort\n") + c.line + "\n";
        EXPECT_EQ(testutil::FatalMessage([&] { ReadMaterials(l, text, "data\\models\\house.mat"); }), c.message);
        EXPECT_EQ(l.Count(), 1) << c.line;
        EXPECT_EQ(textureRegistry.Count(), 1) << "the failed line's texture is released";
        l.Clear();
    }
}

TEST_F(MaterialTest, FilesAreReadThroughTheGameDirectoryOnly)
{
    testutil::TempDir dir;
    testutil::ScopedCwd cwd(dir.path());
    // The file has CR LF line ends, and the carriage return must not become part of the last
    // keyword, or "sort" would be an unknown parameter.
    testutil::WriteFile(dir.path() / "data/models/house.mat", "roof sort\r\nwall twosided\r\n");
    LoadMat(list, "data\\models\\house.mat");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(list.Find("data\\models\\roof"), nullptr);

    MaterialList none;
    LoadMat(none, "data\\models\\missing.mat");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "x.mat", "secret sort\n");
    // This file exists and is well formed, so the empty list comes from where it lies. A missing
    // file likewise adds nothing.
    LoadMat(none, (outside / "x.mat").c_str());
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(MaterialTest, ApplyBindsTheTextureOnItsStageAndSendsOnlyChanges)
{
    RecordingDevice device;
    ResetRenderStateWord();
    ReadMaterials(list, "glass blendFunc src_alpha one_minus_src_alpha\n", "m.mat");
    Material* glass = list.At(0);
    glass->texture->handle = 7;
    ApplyMaterialFlags(glass, 0, false, nullptr);
    EXPECT_EQ(device.states[D3DRENDERSTATE_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(device.states[D3DRENDERSTATE_SRCBLEND], static_cast<std::uint32_t>(D3DBLEND_SRCALPHA));
    ASSERT_FALSE(device.bound.empty());
    EXPECT_EQ(device.bound.back(), (std::pair<std::uint32_t, std::uint32_t>{0, 7}));
    EXPECT_EQ(renderStateWord, 0x80560000u);

    // Only the device's record is cleared. renderStateWord still holds the flags from the first
    // call, so the second finds no difference to send.
    device.states.clear();
    ApplyMaterialFlags(glass, 0, false, nullptr);
    EXPECT_TRUE(device.states.empty()) << "nothing differs the second time";
    EXPECT_EQ(device.bound.size(), 2u) << "the texture is bound each time";

    TextureEntry other;
    other.stageHint = 1;
    other.handle = 9;
    // A texture passed in takes the place of the material's own, and its stageHint picks the
    // stage: 1 here, although the call names stage 0.
    ApplyMaterialFlags(glass, 0, false, &other);
    EXPECT_EQ(device.bound.back(), (std::pair<std::uint32_t, std::uint32_t>{1, 9}));
}

TEST(BlendFactorNames, MatchWithoutRegardToCase)
{
    // These numbers are the factors packed into the flags word. Valid ones start at 1, which
    // leaves 0 for null and for unknown names, including a mere beginning such as "src".
    EXPECT_EQ(BlendFactorFromName("zero"), 1u);
    EXPECT_EQ(BlendFactorFromName("Src_Alpha_Saturate"), 11u);
    EXPECT_EQ(BlendFactorFromName("ONE_MINUS_DST_COLOR"), 10u);
    EXPECT_EQ(BlendFactorFromName("src"), 0u);
    EXPECT_EQ(BlendFactorFromName(nullptr), 0u);
}

} // namespace
