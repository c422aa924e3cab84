// The model cache over a generated two-bone model read from binary Cal3D files: descriptions
// shared by name in any letter case and read again after their last instance, animations with
// their names, speed and weight, groups, box files, materials, and damaged data refused.
#include <gtest/gtest.h>

#include <cal3d/coremodel.h>

#include <cstring>

#include "FatalUtil.h"
#include "ModelTestUtil.h"
#include "core/engine/Console.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/ModelDescription.h"

using modeltest::ArmDir;
using modeltest::kArm;

namespace {

// Tests write a generated arm folder through ArmDir, load it with CreateModel and inspect the
// Cal3DCoreModel behind the returned instance. A core model lives as long as an instance refers to
// it, so files have to be written before the load that should see them. The instances are locals
// of the test bodies and are gone before TearDown empties the cache and the global texture
// registry.
class ModelCacheTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        cache.Clear();
        textureRegistry.Clear();
    }
    Cal3DModelCache cache;
};

TEST_F(ModelCacheTest, ReadsTheArmAndItsAnimationsFromBinaryFiles)
{
    ArmDir dir({}, "(speed 2) (pr 30)");
    // The extra text given to ArmDir lands on "raise" alone, which is why speed and pr are checked
    // on animations[1].
    auto model = cache.CreateModel(kArm);
    ASSERT_NE(model, nullptr);
    Cal3DCoreModel* core = model->CoreModel();
    ASSERT_EQ(core->animations.size(), 2u);
    EXPECT_EQ(core->animations[0]->name, "idle");
    EXPECT_EQ(core->animations[1]->name, "raise");
    EXPECT_EQ(core->animations[1]->file, "data\\models\\arm\\raise.caf");
    EXPECT_FLOAT_EQ(core->animations[1]->speed, 2.0f);
    EXPECT_EQ(core->animations[1]->pr, 30);
    // The duration is the unscaled length of the track: speed 2 does not halve it to 0.5.
    EXPECT_FLOAT_EQ(core->animations[1]->Duration(), 1.0f);
    EXPECT_EQ(core->referenceCount, 1);
    // Two boxes of eight corners each.
    EXPECT_EQ(model->SubmeshVertexCount(0, 0), 16);
    ASSERT_EQ(core->materials.size(), 1u);
    // The description's "twosided" word adds its flag to the defaults instead of replacing them.
    EXPECT_EQ(core->materials[0]->flags, kModelMaterialDefaultFlags | kMaterialTwoSided);
    EXPECT_EQ(core->materials[0]->Name(), "data\\models\\arm\\arm");
    EXPECT_FALSE(core->hasBox);
}

TEST_F(ModelCacheTest, TextureNamesLoseOnlyTheirExtension)
{
    struct Case {
        const char* map;
        const char* texture;
    };
    // clang-format off
    const Case cases[] = {
        {"skin.tga", "data\\models\\arm\\skin"},
        {"skin", "data\\models\\arm\\skin"},
        {"tex.v2\\skin.tga", "tex.v2\\skin"},   // a path of its own; the dot of its folder stays
        {"tex.v2\\skin", "tex.v2\\skin"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        const std::string mesh = std::string("(m \"") + c.map + "\")";
        std::string description = modeltest::ArmDescription();
        // If the searched text ever disappears from ArmDescription, find gives npos and replace
        // throws, so the cases cannot silently run on the unmodified description.
        description.replace(description.find("(m \"arm\" twosided)"), std::strlen("(m \"arm\" twosided)"), mesh);
        ArmDir dir;
        dir.Write(kArm, description);
        // The instance dies at the end of each pass and takes the core model with it; otherwise
        // the next pass would share the old one and never read its own description.
        auto model = cache.CreateModel(kArm);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->CoreModel()->materials.size(), 1u);
        // A bare name gets the model's folder in front. In "tex.v2\skin" the last dot belongs to
        // the folder, so cutting there would leave just "tex".
        EXPECT_EQ(model->CoreModel()->materials[0]->Name(), c.texture);
    }
}

TEST_F(ModelCacheTest, NamesInAnyCaseShareOneCoreModelUntilItsLastInstanceGoes)
{
    ArmDir dir;
    auto a = cache.CreateModel(kArm);
    // Differs from the first name in letter case only, so it must find the loaded core model and
    // raise its count to 2.
    auto b = cache.CreateModel("DATA\\Models\\ARM\\arm.MDF");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->CoreModel(), b->CoreModel());
    EXPECT_EQ(a->CoreModel()->referenceCount, 2);
    EXPECT_EQ(cache.CoreModelCount(), 1);
    a.reset();
    EXPECT_EQ(cache.CoreModelCount(), 1);
    b.reset();
    EXPECT_EQ(cache.CoreModelCount(), 0);
    // Read afresh: a changed description shows.
    dir.Write("data\\models\\arm\\arm.mdf", modeltest::ArmDescription("", "(scale 3)"));
    auto c = cache.CreateModel(kArm);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->CoreModel()->scale, 3.0f);
}

TEST_F(ModelCacheTest, GroupsTakeOnlyAnimationsReadBeforeThem)
{
    // "later" is declared after the group that names it, so that member is dropped with a console
    // message while the rest of the group is kept.
    ArmDir dir({}, "",
               "(animationGroup \"g\" \"raise\" \"3:1.5\" \"later\" \"7\" \"idle\" \"1\")\n"
               "(animation \"idle.caf\" \"later\")\n");
    // The message is printed during the load, so the capture has to exist before CreateModel.
    modeltest::ConsoleCapture console;
    auto model = cache.CreateModel(kArm);
    ASSERT_NE(model, nullptr);
    const auto& groups = model->CoreModel()->groups;
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0]->members.size(), 2u);
    EXPECT_EQ(groups[0]->members[0].animation->name, "raise");
    EXPECT_EQ(groups[0]->members[0].weight, 3);
    EXPECT_FLOAT_EQ(groups[0]->members[0].value, 1.5f);
    // "idle" gives a weight without a value after a colon, and its value falls back to 5.
    EXPECT_FLOAT_EQ(groups[0]->members[1].value, 5.0f);
    // 3 for "raise" plus 1 for "idle"; the 7 of the dropped member must not count, or the total
    // would be 11.
    EXPECT_EQ(groups[0]->weightTotal, 4);
    EXPECT_TRUE(console.Has("Animation in animationGroup not found. later"));
}

TEST_F(ModelCacheTest, BoxFilesGiveTheModelBoxAndFrameBoxes)
{
    ArmDir dir;
    // The model's box is its first record even with a count of 0.
    dir.Write("data\\models\\arm\\arm.box", modeltest::BoxFile(0, {{Vector3(-1, -2, -3), Vector3(4, 5, 6)}}));
    // A frame count far beyond the file is cut to the boxes the file holds.
    dir.Write("data\\models\\arm\\raise.box", modeltest::BoxFile(0x7fffffff, {{Vector3(0, 0, 0), Vector3(1, 1, 1)},
                                                                              {Vector3(0, 0, 0), Vector3(2, 2, 2)}}));
    auto model = cache.CreateModel(kArm);
    ASSERT_NE(model, nullptr);
    const Cal3DCoreModel& core = *model->CoreModel();
    ASSERT_TRUE(core.hasBox);
    EXPECT_FLOAT_EQ(core.box.min.z, -3.0f);
    EXPECT_FLOAT_EQ(core.box.max.y, 5.0f);
    // With no animation started, the instance shows the core model's box.
    EXPECT_FLOAT_EQ(model->Box().max.x, 4.0f);
    ASSERT_EQ(core.animations[1]->frameBoxes.size(), 2u);
    EXPECT_FLOAT_EQ(core.animations[1]->frameBoxes[1].max.x, 2.0f);
    EXPECT_TRUE(core.animations[0]->frameBoxes.empty());
}

TEST_F(ModelCacheTest, DamagedBonesAreRefusedAndNothingIsKept)
{
    struct Case {
        const char* what;
        modeltest::ArmOptions options;
    };
    modeltest::ArmOptions badTrack;
    // The arm has two bones, so valid indices are 0 and 1. This one is far outside, while the
    // influence's 2 is the first index past the end.
    badTrack.trackBone = 7;
    modeltest::ArmOptions badInfluence;
    badInfluence.influenceBone = 2;
    const Case cases[] = {{"track bone", badTrack}, {"influence bone", badInfluence}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArmDir dir(c.options);
        // A leftover entry makes the check below meaningful: the refused load has to empty the
        // list, not merely leave it untouched.
        cache.Influences().push_back({});
        // Bad bone indices give a null model, unlike the unreadable binary files in the next test,
        // which end in a fatal error.
        EXPECT_EQ(cache.CreateModel(kArm), nullptr);
        EXPECT_EQ(cache.CoreModelCount(), 0);
        EXPECT_TRUE(cache.Influences().empty());
    }
}

TEST_F(ModelCacheTest, BinaryFilesThatAreMissingOrRejectedAreFatal)
{
    ArmDir dir;
    dir.Write("data\\models\\arm\\bad.mdf", "(skeleton \"missing.csf\")");
    // A file that cannot be found is reported as "Cal3d file", one that is found but rejected as
    // "Cal3d parser skeleton".
    EXPECT_EQ(testutil::FatalMessage([&] { cache.CreateModel("data\\models\\arm\\bad.mdf"); }),
              "Cal3d file: data\\models\\arm\\missing.csf load error.");
    dir.Write("data\\models\\arm\\junk.csf", "CSF\0junk");
    dir.Write("data\\models\\arm\\bad2.mdf", "(skeleton \"junk.csf\")");
    EXPECT_EQ(testutil::FatalMessage([&] { cache.CreateModel("data\\models\\arm\\bad2.mdf"); }),
              "Cal3d parser skeleton: data\\models\\arm\\junk.csf load error.");
    // A bone whose parent is not in the file: Cal3D would follow it; refused before it can.
    std::string skeleton = testutil::ReadFile(dir.Native("data\\models\\arm\\arm.csf"));
    // The patch covers bytes 0x4e to 0x51, so the file must reach at least 0x52 bytes.
    ASSERT_GT(skeleton.size(), 0x52u);
    // The explicit length keeps the three zero bytes; without it the string would end after the 5
    // and the file would shrink by three bytes.
    skeleton.replace(0x4e, 4, std::string("\x05\0\0\0", 4));
    dir.Write("data\\models\\arm\\arm.csf", skeleton);
    EXPECT_EQ(testutil::FatalMessage([&] { cache.CreateModel(kArm); }),
              "Cal3d parser skeleton: data\\models\\arm\\arm.csf load error.");
    EXPECT_EQ(cache.CoreModelCount(), 0);
}

} // namespace
