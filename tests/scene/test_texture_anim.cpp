// Texture animations, texture sets and model layers: keyword lists read into frames, times,
// scrolls and colours (file-name masks only as one integer conversion), advancing and copying,
// the per-mesh arrays and averaged colours, named texture sets applied to models, and layer
// definitions with their library.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "scene/MdlMeshInstance.h"
#include "scene/MdlTextureSet.h"
#include "scene/ModelLayer.h"
#include "scene/TextureAnim.h"

using scenetest::GameDir;

namespace {

// The animation read from keyword lists.
void ReadAnim(TextureAnim& anim, const std::string& lists)
{
    // The parser lives only for this call, so the animation must not keep pointers into it. A
    // second read into the same animation replaces its frames, which the tests rely on.
    Parcon parser;
    const std::string text = "(a " + lists + ")";
    parser.ParseMemory(text.data(), text.size(), "anim");
    anim.Read(ParconCursor(parser.Root()->At(1), 0));
}

std::vector<std::string> FrameNames(const TextureAnim& anim)
{
    std::vector<std::string> names;
    for (const TextureEntry* t : anim.frames) names.push_back(t->name);
    return names;
}

} // namespace

TEST(TextureAnim, FrameTimesTakeTheFrameRateWhateverItsPlace)
{
    TextureAnim anim;
    // Rate 4 gives frame a 1 / 4 = 0.25 seconds although the rate comes last; b keeps its own 0.5.
    ReadAnim(anim, "(frame \"a\") (frame \"b\" 0.5) (frameRate 4)");
    EXPECT_EQ(FrameNames(anim), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(anim.frameTimes, (std::vector<float>{0.25f, 0.5f}));
    ReadAnim(anim, "(frame \"a\") (frameTime 7 1.0) (frameTime 0 -2) (frameRate -1) (frame \"c\" -3)");
    EXPECT_EQ(anim.frameTimes, (std::vector<float>{0.05f, 0.05f})); // refused values keep the default
    ReadAnim(anim, "(frame \"a\") (frame \"b\") (frameTime 1 2.0)");
    EXPECT_EQ(anim.frameTimes, (std::vector<float>{0.05f, 2.0f}));
}

TEST(TextureAnim, FileNameMasksNameFramesByIndex)
{
    // Two numbers are the first and last index, both included; one number is a count from 0; with
    // none, only index 0 is made. So 2 5 gives w02 to w05, and 3 gives w0 to w2.
    struct Case {
        const char* list;
        std::vector<std::string> names;
    } cases[] = {
        {"(fileNameMask \"w%02d\" 2 5)", {"w02", "w03", "w04", "w05"}},
        {"(fileNameMask \"w%d\" 3)", {"w0", "w1", "w2"}},
        {"(fileNameMask \"w%d\")", {"w0"}},
        {"(fileNameMask \"w%x_%%\" 10 11)", {"wa_%", "wb_%"}},
        {"(fileNameMask \"w%s\" 2)", {}},           // not an integer conversion
        {"(fileNameMask \"w%d%d\" 2)", {}},         // two conversions
        {"(fileNameMask \"plain\" 2)", {}},         // none
        {"(fileNameMask \"w%n\" 2)", {}},           // writes: refused
        {"(fileNameMask \"w%*d\" 2)", {}},          // a width taken from an argument
        {"(fileNameMask \"w%lld\" 2)", {}},         // a length modifier
        {"(fileNameMask \"w%-3d|\" 1)", {"w0  |"}}, // flags and a width of up to two digits
        {"(fileNameMask \"w%9999d\" 1)", {}},       // too wide
        {"(fileNameMask \"w%d\" 5 2)", {}},         // an empty range
        {"(fileNameMask \"w%d\" 0 100000)", {}},    // more frames than textures
    };
    for (const Case& c : cases) {
        TextureAnim anim;
        ReadAnim(anim, c.list);
        EXPECT_EQ(FrameNames(anim), c.names) << c.list;
    }
    std::string out = "kept";
    // The three-digit width 511 is over the two-digit limit. The next mask is refused for its
    // length, as %d alone is valid. A refused mask leaves out unchanged.
    EXPECT_FALSE(FormatIndexMask(("%0" + std::string("511") + "d").c_str(), 1, out));
    EXPECT_FALSE(FormatIndexMask(std::string(600, 'a').append("%d").c_str(), 1, out));
    EXPECT_EQ(out, "kept");
}

TEST(TextureAnim, ColoursFlagsAndScrollsAreRead)
{
    TextureAnim anim;
    ReadAnim(anim, "(color 1 0 0) (moveU 0.5) (moveV -1) (noShadow 1) (noTLight 2) (waterColor 1) (averageColor 1)"
                   " (randomStart 1) (randomFrames 0) (unknown 3) leaf");
    // Without an alpha the colour is opaque. The unknown list and the bare word leaf are passed
    // over without stopping the read.
    EXPECT_EQ(anim.colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(anim.moveU, 0.5f);
    EXPECT_TRUE(anim.noShadow && anim.noTLight && anim.waterColor && anim.averageColor && anim.randomStart);
    ReadAnim(anim, "(color 0 1 0 0.5)");
    // The alpha is cut down, not rounded: 0.5 * 255 = 127.5 becomes 127, or 0x7F.
    EXPECT_EQ(anim.colour, 0x7F00FF00u);
    ReadAnim(anim, "(color 0 0 1 (x))"); // a list in place of the alpha gives alpha 0
    EXPECT_EQ(anim.colour, 0x000000FFu);
}

TEST(TextureAnim, AdvancingWrapsSkipsAndScrollsWithoutFrames)
{
    TextureAnim anim;
    ReadAnim(anim, "(frame \"a\" 0.25) (frame \"b\" 0.25) (frame \"c\" 0.25) (frame \"d\" 0.25)");
    anim.current = 1;
    // One second is four frames of 0.25, a whole cycle, so frame 1 comes round again with no time
    // left over.
    anim.Advance(1.0f);
    EXPECT_EQ(anim.current, 1);
    EXPECT_NEAR(anim.time, 0.0f, 1e-6f);
    // Two frames of 0.25 pass with 0.1 seconds left, which leads from frame 1 to frame 3.
    anim.Advance(0.6f);
    EXPECT_EQ(anim.current, 3);
    anim.Advance(1e9f); // a long stall is many whole cycles, not a long loop
    EXPECT_LT(anim.time, 0.25f);

    TextureAnim scroll;
    ReadAnim(scroll, "(moveU 0.2)");
    scroll.Advance(5.0f);
    // Scrolling needs no frames: 0.2 * 5 = 1.0, and the offset is not wrapped back to 0.
    EXPECT_FLOAT_EQ(scroll.offsetU, 1.0f);
    EXPECT_EQ(scroll.CurrentTexture(), nullptr);
}

TEST(TextureAnim, CopiesHoldTheirOwnReferencesAndStartAtRandomWhenAsked)
{
    TextureAnim proto;
    ReadAnim(proto, "(frame \"shared_a\") (frame \"shared_b\") (randomStart 1)");
    TextureEntry* a = proto.frames[0];
    EXPECT_EQ(a->refCount, 1);
    {
        TextureAnim copy;
        // A random table of one value makes the pick certain: 0.99 * 2 frames = 1.98, so frame 1.
        // The table is global and is freed right after the copy, so the value does not reach later
        // draws.
        const float v = 0.99f;
        randomTable.LoadFromBytes(reinterpret_cast<const unsigned char*>(&v), sizeof v, 0.0f);
        copy.CopyFrom(proto);
        randomTable.Free();
        // The copy shares the texture entry and adds a reference, then gives it back when the
        // block ends, which brings the count down to 1 again.
        EXPECT_EQ(a->refCount, 2);
        EXPECT_EQ(copy.current, 1);
        EXPECT_EQ(proto.current, 0); // a prototype starts at frame 0
    }
    EXPECT_EQ(a->refCount, 1);
    TextureAnim empty;
    empty.randomStart = true;
    TextureAnim copy;
    copy.CopyFrom(empty); // no frames: no random frame to pick
    EXPECT_EQ(copy.current, 0);
}

TEST(MeshTextureAnims, ArraysFollowTheAnimationsAndAveragesSkipEmptyBlocks)
{
    MdlMesh mesh;
    scenetest::ReadMdl(mesh, WriteMdl2({MakeBoxSubMesh("wall.tga", {0, 0, 0}, {1, 1, 1}),
                                        MakeBoxSubMesh("roof.tga", {0, 0, 1}, {1, 1, 2})}));
    MeshTextureAnims anims;
    EXPECT_EQ(InitTextureAnims(mesh, anims), 2);
    // Names match without regard to case. The wall, written first, gets index 1, which the reads
    // below use.
    EXPECT_EQ(anims.FindSubMesh("ROOF.TGA"), 0); // list order: the last record first
    EXPECT_EQ(anims.FindSubMesh("nothing"), -1);
    EXPECT_EQ(anims.FindSubMesh(nullptr), -1);
    Parcon parser;
    const std::string text = "(s (frame \"f\") (moveV 1) (noShadow 1) (color 0 0 1) (averageColor 1))";
    parser.ParseMemory(text.data(), text.size(), "s");
    EXPECT_TRUE(anims.ReadSubMesh(1, ParconCursor(parser.Root()->At(1), 0)));
    EXPECT_FALSE(anims.ReadSubMesh(2, ParconCursor(parser.Root()->At(1), 0)));
    EXPECT_EQ(anims.FindSubMesh("wall.tga"), 1); // the name outlives the read
    // The flag array is separate from the animations, so it is refreshed after a read; noShadow 1
    // then shows as 1 in noShading.
    anims.RefreshFlags();
    EXPECT_EQ(anims.noShading, (std::vector<std::uint8_t>{0, 1}));
    anims.Update(0.5f);
    EXPECT_EQ(anims.currentTextures[1], anims.Anim(1).frames[0]);
    // Each sub-mesh has a u and a v offset, so entry 1 * 2 + 1 = 3 is the v of sub-mesh 1: moveV 1
    // * 0.5 seconds = 0.5.
    EXPECT_FLOAT_EQ(anims.offsets[3], 0.5f);
    EXPECT_EQ(anims.colours[1], 0xFF0000FFu);

    std::vector<std::vector<std::uint32_t>> colours{{0xFF000000u, 0xFF000000u}, {0xFF640000u, 0xFFC90000u}};
    // Only sub-mesh 1 asks for an average, so the count is 1. Its reds 0x64 and 0xC9 are 100 and
    // 201: 301 / 2 = 150.5 is cut to 150, or 0x96. The divisor is the two colours present, not the
    // 8 passed in.
    EXPECT_EQ(anims.ApplyAverageColours(colours, {8, 8}), 1);
    EXPECT_EQ(colours[1][0], 0xFF960000u);
    EXPECT_EQ(colours[1][1], 0xFF960000u);
    std::vector<std::vector<std::uint32_t>> empty{{}, {}};
    // An empty block has no colours to divide by, so it is skipped and not counted; the list
    // without blocks below gives 0 as well.
    EXPECT_EQ(anims.ApplyAverageColours(empty, {0, 0}), 0);
    std::vector<std::vector<std::uint32_t>> none;
    EXPECT_EQ(anims.ApplyAverageColours(none, {8, 8}), 0);
}

TEST(MdlTextureSet, SetsAreReadOnceByNameAndAppliedToTheirSubMeshes)
{
    GameDir dir;
    scenetest::WriteModel(dir, "data\\m.mdl",
                          {MakeBoxSubMesh("a", {0, 0, 0}, {1, 1, 1}), MakeBoxSubMesh("b", {0, 0, 0}, {1, 1, 1}),
                           MakeBoxSubMesh("c", {0, 0, 0}, {1, 1, 1})});
    Parcon parser;
    const std::string text = "(txr night (subMesh 0 (frame \"dark\")) (subMesh 5 (frame \"x\")) (other 1))"
                             "(txr NIGHT (subMesh 1 (frame \"second\")))"
                             "(txr empty)"
                             "(txr (subMesh 0))";
    parser.ParseMemory(text.data(), text.size(), "sets");
    MdlTextureSetList list;
    std::vector<bool> read;
    for (std::size_t i = 1; i < parser.Root()->Count(); ++i) {
        ParconCursor c(parser.Root()->At(i), 0);
        read.push_back(list.ReadSet(c));
    }
    // Only the first set is taken: NIGHT is the same name in another case, empty has no sub-mesh
    // lists, and the last has no name.
    EXPECT_EQ(read, (std::vector<bool>{true, false, false, false}));
    ASSERT_EQ(list.Count(), 1);

    MdlMeshInstance instance;
    instance.SetMesh("data\\m.mdl");
    std::unique_ptr<MeshTextureAnims> anims;
    // An unknown name leaves the pointer null; the animations are created only once a set is
    // found.
    EXPECT_FALSE(list.Apply(instance, anims, "day"));
    EXPECT_EQ(anims, nullptr);
    ASSERT_TRUE(list.Apply(instance, anims, "Night"));
    ASSERT_NE(anims, nullptr);
    EXPECT_EQ(anims->Count(), 3);
    EXPECT_EQ(anims->Anim(0).FrameCount(), 1);
    EXPECT_EQ(anims->Anim(1).FrameCount(), 0); // untouched; index 5 ignored
    // The current name is the spelling passed to Apply, not the night stored with the set.
    EXPECT_STREQ(list.CurrentName(), "Night");

    MdlTextureSetList copy;
    copy.CopyFrom(list);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.CurrentName(), nullptr);
}

TEST(ModelLayer, DefinitionsReadTheirKeysAndTheLibraryFindsThemByName)
{
    GameDir dir;
    dir.Write("data\\layers\\hit.lay", "(dist 2.5) (color 1 0 0 0.5) (addU 0.1) (level 3) (timeStart 0.5)"
                                       " (onAttached 0) (state remove_on_die FORCE_ALPHA other) (modelAlpha 0.25)\n");
    dir.Write("data\\layers\\other\\hit.lay", "(level 9)\n");
    dir.Write("data\\layers\\list.txt",
              "(layers \"hit.lay\" \"HIT.LAY\" \"missing.lay\" (nested \"x\") \"other\\hit.lay\")\n");
    ModelLayerLibrary library;
    library.LoadFile("data\\layers\\", "list.txt");
    // Counted are hit.lay, missing.lay and the hit.lay in the other folder; the nested list is
    // skipped.
    EXPECT_EQ(library.Count(), 3); // the same path twice is one definition
    const ModelLayer* hit = library.Find("HIT");
    ASSERT_NE(hit, nullptr);
    // Find goes by the bare name without folder or extension and ignores case, so both hit.lay
    // files answer to HIT and either level is accepted.
    EXPECT_TRUE(hit->level == 3 || hit->level == 9);
    // A listed file that does not exist still gets an entry.
    const ModelLayer* missing = library.Find("missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_FLOAT_EQ(missing->dist, 1.0f); // the defaults
    EXPECT_EQ(library.Find("none"), nullptr);

    ModelLayer layer;
    ASSERT_TRUE(layer.Read("data\\layers\\hit.lay"));
    EXPECT_FLOAT_EQ(layer.dist, 2.5f);
    EXPECT_EQ(layer.colour, 0x7FFF0000u);
    EXPECT_FALSE(layer.onAttached);
    // The two known state words set one bit each, 1 + 2 = 3, and the word other adds nothing.
    EXPECT_EQ(layer.flags, 3);
    EXPECT_TRUE(layer.HasFlag(ModelLayer::kForceAlpha));
    // Scales the alpha 0x7F by the factor: 127 * 0.5 = 63.5 is cut to 63, or 0x3F. A negative
    // factor leaves the colour as it is.
    EXPECT_EQ(layer.ColourFor(0.5f) >> 24, 0x3Fu);
    EXPECT_EQ(layer.ColourFor(-1.0f), layer.colour);
    EXPECT_FALSE(layer.Read(nullptr));
    EXPECT_EQ(ModelLayerFlagFromName(nullptr), 0);
}
