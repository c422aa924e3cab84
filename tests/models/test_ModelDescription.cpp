// Model descriptions over the generated models of tools/models: the text files and the Cal3D
// binary files of one model give the same skinned vertices, materials from text meshes carry
// their flags, box-file and material-list rules, a refused text skeleton failing the
// description with nothing kept, and a zero-length text animation with events.
#include <gtest/gtest.h>

#include <cal3d/coreanimation.h>

#include "ModelTestUtil.h"
#include "SkeletalTestUtil.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/ModelDescription.h"
#include "tools/models/ModelGenerator.h"

namespace {

// Each fixture test writes model files into a temporary directory that is also the working
// directory, loads them by relative path through the cache, and checks what reaches the model:
// skinned vertices, material flags, faces, events, or a clean refusal. The material-list cases
// hand their text straight to the parser, and the box-record test reads bytes from memory, so
// neither needs files. The cache is a new member for each test, whereas textureRegistry is shared
// by the whole program and has to be cleared after each one.
class DescriptionTest : public ::testing::Test {
protected:
    DescriptionTest() : cwd(dir.path()) {}
    void TearDown() override
    {
        // Models created by a test are locals of its body, so they are already destroyed when the
        // cache that made them is cleared here.
        cache.Clear();
        textureRegistry.Clear();
    }
    void Generate(const GeneratedModel& model, const char* path, bool binary)
    {
        std::string error;
        // ASSERT_TRUE leaves only this function when it fails. The calling test goes on and then
        // stops at its own check of the created model.
        ASSERT_TRUE(binary ? WriteGeneratedModelBinary(model, dir.path().string(), path, &error)
                           : WriteGeneratedModel(model, dir.path().string(), path, &error))
            << error;
    }
    // Must stay declared before cwd: members are initialised in declaration order and cwd is built
    // from dir.path(). Destruction runs the other way, so cwd ends before the directory does.
    testutil::TempDir dir;
    testutil::ScopedCwd cwd;
    Cal3DModelCache cache;
};

TEST_F(DescriptionTest, TextAndBinaryFilesOfOneModelPoseAlike)
{
    const GeneratedModel arm = testutil::TwoBoneModel();
    // The two formats go into separate directories, so neither load can pick up the other's files.
    Generate(arm, "data\\models\\text\\arm.mdf", false);
    Generate(arm, "data\\models\\bin\\arm.mdf", true);
    auto text = cache.CreateModel("data\\models\\text\\arm.mdf");
    auto binary = cache.CreateModel("data\\models\\bin\\arm.mdf");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(binary, nullptr);
    for (Cal3DModel* m : {text.get(), binary.get()}) {
        ASSERT_TRUE(m->PlayNamedAnimation(0, "raise", 0.0f, -1.0f, 1.0f));
        // The update of zero seconds comes between starting the animation and setting its time, so
        // both models stand at 0.5 when their vertices are read.
        m->Update(0.0f);
        ASSERT_TRUE(m->SetAnimTime(0, 0.5f));
    }
    int textCount = 0, binaryCount = 0;
    const CacheVertex* a = text->GetSubmeshVertices(0, 0, textCount, nullptr, nullptr);
    const CacheVertex* b = binary->GetSubmeshVertices(0, 0, binaryCount, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Asserted rather than expected, because the loop below indexes both arrays up to textCount.
    ASSERT_EQ(textCount, binaryCount);
    for (int i = 0; i < textCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].x, b[i].x, 1e-4f);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-4f);
        EXPECT_NEAR(a[i].z, b[i].z, 1e-4f);
    }
    // The joints the generator computes: bone 1 bent a half of 90 degrees at 0.5 s.
    Vector3 position, direction;
    text->GetBoneWorld(text->FindBone("arm_1"), position, direction);
    // The expected joint comes from PoseModel and not from either loaded model, so a mistake
    // common to both loaders would still show.
    const GeneratedPose pose = PoseModel(arm, &arm.animations[0], 0.5f);
    EXPECT_NEAR(position.x, pose.joints[1][0], 1e-4f);
    EXPECT_NEAR(position.y, pose.joints[1][1], 1e-4f);
}

TEST_F(DescriptionTest, TextMeshMaterialsKeepTheirFlags)
{
    GeneratedModel arm = testutil::TwoBoneModel();
    // Only box 1 gets these properties. Material 0 stays at the default flags and shows that
    // nothing leaks from one material to the other.
    arm.boxes[1].properties = "blendFunc src_alpha one_minus_src_alpha sort";
    Generate(arm, "data\\models\\text\\arm.mdf", false);
    auto m = cache.CreateModel("data\\models\\text\\arm.mdf");
    ASSERT_NE(m, nullptr);
    const auto& materials = m->CoreModel()->materials;
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0]->flags, kModelMaterialDefaultFlags);
    // The sum is 0xC0560000: the top bit for the blend pair, the next for sort, 5 from bit 20 for
    // src_alpha and 6 from bit 16 for one_minus_src_alpha.
    EXPECT_EQ(materials[1]->flags, 0x80000000u | 0x40000000u | (5u << 20) | (6u << 16));
    EXPECT_TRUE(m->HasBlendedMaterial());
}

TEST_F(DescriptionTest, MaterialListOptionsMakeTheFlags)
{
    // Naming "one zero" gives the same 0x00210000 as naming nothing, without the top bit that the
    // src_alpha pair sets. In the fourth row sort adds 0x40000000, twosided adds 2, and the
    // unknown word "other" adds nothing.
    struct Case {
        const char* list;
        std::uint32_t flags;
    };
    // clang-format off
    const Case cases[] = {
        {"(m \"t\")", 0x00210000u},
        {"(m \"t\" blendFunc one zero)", 0x00210000u},
        {"(m \"t\" blendFunc src_alpha one_minus_src_alpha)", 0x80560000u},
        {"(m \"t\" sort twosided other)", 0x40210002u},
        {"(m \"t\" blendFunc nonsense zero sort)", 0x40210000u}, // unknown: reported, default kept
    };
    // clang-format on
    modeltest::ConsoleCapture console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        Parcon parser;
        parser.ParseMemory(c.list, std::strlen(c.list), "list");
        // The text's single list is fetched as element 1 of the root, not element 0.
        EXPECT_EQ(MaterialListFlags(*parser.Root()->At(1)), c.flags);
    }
    EXPECT_TRUE(console.Has("Unknown blendFunc nonsense zero"));
}

TEST(ModelBoxFile, CountsAreCutToTheBytesPresent)
{
    // count is what the file claims and boxesWritten is how many records really follow. A claim of
    // 0x7fffffff with one record yields 1, a claim of -5 yields none, and an empty file yields one
    // box only when atLeastOne is set.
    struct Case {
        std::int32_t count;
        int boxesWritten;
        bool atLeastOne;
        std::size_t expected;
    };
    // clang-format off
    const Case cases[] = {
        {2, 2, false, 2}, {0x7fffffff, 1, false, 1}, {-5, 2, false, 0}, {0, 0, true, 1},
        {3, 1, false, 1}, {0, 0, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<FrameBox> boxes(static_cast<std::size_t>(c.boxesWritten), {Vector3(1, 2, 3), Vector3(4, 5, 6)});
        const std::string bytes = modeltest::BoxFile(c.count, boxes);
        const auto read =
            ReadBoxRecords(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), c.atLeastOne);
        EXPECT_EQ(read.size(), c.expected);
    }
    // A file too short for its first box reads zeros past its end.
    const std::string shortFile = modeltest::BoxFile(1, {{Vector3(7, 8, 9), Vector3(1, 1, 1)}}).substr(0, 16);
    // The cut at 16 bytes keeps min.x, 7, but loses min.z, which was written as 9 and now reads 0.
    const auto first = ReadBoxRecords(reinterpret_cast<const unsigned char*>(shortFile.data()), shortFile.size(), true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FLOAT_EQ(first[0].min.x, 7.0f);
    EXPECT_FLOAT_EQ(first[0].min.z, 0.0f);
    // Backslashes do not limit the search for the dot: the only one here is in the directory name,
    // so everything from ".b" on is replaced.
    EXPECT_EQ(BoxFileName("data\\a.b\\model"), "data\\a.box");
    EXPECT_EQ(BoxFileName("data\\m\\model.mdf"), "data\\m\\model.box");
    // Without a backslash the directory is empty; otherwise it keeps its last backslash, so a file
    // name can be appended directly.
    EXPECT_EQ(DescriptionDirectory("model.mdf"), "");
    EXPECT_EQ(DescriptionDirectory("data\\m\\model.mdf"), "data\\m\\");
}

// Cal3D draws every face a model's mesh holds: whatever file the mesh came from, none that
// reaches the model names a vertex its submesh does not have. The text mesh here reserves its
// submesh a second time with fewer vertices than its faces name; the binary one names vertex
// 1000000 in its first face.
TEST_F(DescriptionTest, NoFaceNamingAMissingVertexReachesTheModel)
{
    const GeneratedModel arm = testutil::TwoBoneModel();
    Generate(arm, "data\\models\\text\\arm.mdf", false);
    std::string vertices;
    for (int v = 0; v < 3; ++v)
        vertices += " (vertex v " + std::to_string(v) + " OryginalId " + std::to_string(v) + " position " +
                    std::to_string(v) + " 0 0 uv 0 0)";
    // Replaces only the mesh that Generate wrote. The face 0 1 2 fits the first three vertices,
    // but after the second reservation only vertices 0 and 1 exist.
    testutil::WriteFile(dir.path() / "data/models/text/arm_mesh.raw",
                        "SubMeshCount 1 (SubMesh id 0 FacesCount 1 VertexCount 3 TextureName a.tga (p)"
                        " TextureCoordinateCount 1" +
                            vertices + " (face vertices 0 1 2) VertexCount 2 TextureCoordinateCount 1)");
    modeltest::ArmOptions far;
    far.badFaceIndex = 1000000;
    modeltest::WriteArmFiles(dir.path() / "data/models/arm", far);
    testutil::WriteFile(dir.path() / "data/models/arm/arm.mdf", modeltest::ArmDescription());
    for (const char* path : {"data\\models\\text\\arm.mdf", "data\\models\\arm\\arm.mdf"}) {
        SCOPED_TRACE(path);
        auto m = cache.CreateModel(path);
        ASSERT_NE(m, nullptr);
        CalCoreModel& core = *m->CoreModel()->calCoreModel;
        ASSERT_EQ(core.getCoreMeshCount(), 1);
        // A submesh left with no faces passes too: the rule is that no bad face remains, not that
        // some face survives.
        for (CalCoreSubmesh* submesh : core.getCoreMesh(0)->getVectorCoreSubmesh())
            for (const CalCoreSubmesh::Face& face : submesh->getVectorFace())
                for (int v : face.vertexId) EXPECT_TRUE(v >= 0 && v < submesh->getVertexCount()) << v;
        m->Update(0.1f);
        m->UpdateVertexCache();
    }
}

TEST_F(DescriptionTest, ATextSkeletonOfSeventeenBonesFailsTheDescription)
{
    // Seventeen bones in one chain: the text skeleton refuses it, so does the description.
    GeneratedModel many = testutil::TwoBoneModel();
    // One bone more than the 16 a text skeleton may have.
    many.boxes.resize(17, many.boxes[0]);
    Generate(many, "data\\models\\many\\arm.mdf", false);
    EXPECT_EQ(cache.CreateModel("data\\models\\many\\arm.mdf"), nullptr);
    // A failed load must leave neither a counted core model nor influences that a later mesh could
    // take up.
    EXPECT_EQ(cache.CoreModelCount(), 0);
    EXPECT_TRUE(cache.Influences().empty());
}

TEST_F(DescriptionTest, AZeroLengthTextAnimationWithEventsNeitherLoopsNorStops)
{
    GeneratedModel still = testutil::TwoBoneModel();
    still.animations[0].duration = 0.0f;
    // Without keys the animation has no tracks either, so the two events at time 0 are all it
    // holds.
    still.animations[0].keys.clear();
    still.animations[0].events = {"(step 0)", "(die 0)"};
    Generate(still, "data\\models\\still\\arm.mdf", false);
    auto m = cache.CreateModel("data\\models\\still\\arm.mdf");
    ASSERT_NE(m, nullptr);
    ASSERT_FLOAT_EQ(m->FindAnimationRecord("raise")->Duration(), 0.0f);
    ASSERT_TRUE(m->PlayNamedAnimation(0, "raise", 0.2f, -1.0f, 1.0f));
    int fired = 0;
    for (int frame = 0; frame < 5; ++frame) {
        m->Update(0.1f);
        // The search starts from 0 in every frame. The limit of 100 turns a search that never ends
        // into a failure.
        int eventPosition = 0, slotPosition = 0;
        while (m->NextAnimEvent(eventPosition, slotPosition, 0)) ASSERT_LT(++fired, 100);
        m->UpdateVertexCache();
    }
    // Five updates fire "step" and "die" once each. An animation that looped at length zero would
    // fire them again in later frames.
    EXPECT_EQ(fired, 2);
    // Setting a time far past the zero length is accepted and does not count the events a second
    // time.
    EXPECT_TRUE(m->SetAnimTime(0, 10.0f));
    EXPECT_EQ(m->EventCounters(), std::vector<int>({1, 1}));
}

} // namespace
