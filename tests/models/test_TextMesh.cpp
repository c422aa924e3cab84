// The text mesh reader: submeshes, materials and influences built into Cal3D, skinned by Cal3D as
// the generator computes; what it drops, what it refuses, and the texture flip.
#include <gtest/gtest.h>

#include <cal3d/cal3d.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "models/TextAnimation.h"
#include "models/TextMesh.h"
#include "models/TextSkeleton.h"
#include "tests/RootsUtil.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

// A core model with the generated two-bone skeleton; the influence list the skeleton filled.
struct ArmCore {
    GeneratedModel model = testutil::TwoBoneModel();
    CalCoreModel core{"arm"};
    // Filled by the skeleton reader and used up by the first mesh read with it, so the skeleton
    // has to be loaded before the mesh.
    std::vector<InfluenceRecord> influences;
    ArmCore()
    {
        CalCoreSkeletonPtr s = LoadCal3DSkeletonText(GenerateSkeletonText(model), "arm_skeleton.raw", influences);
        // The local pointer ends with the constructor; the skeleton lives on through the reference
        // the core model takes.
        core.setCoreSkeleton(s.get());
    }
};

// A one-submesh mesh text around the given submesh elements.
std::string Submesh(const std::string& body) { return "SubMeshCount 1 (SubMesh id 0 " + body + ")"; }

// Vertex v lies at (v, 0, 0) and carries v as its OryginalId, the number by which influence
// records find it. Vertices(2) therefore places vertices at x 0 and x 1.
std::string Vertices(int n)
{
    std::string t;
    for (int v = 0; v < n; ++v)
        t += " (vertex v " + std::to_string(v) + " OryginalId " + std::to_string(v) + " position " + std::to_string(v) +
             " 0 0 uv 0 0.25)";
    return t;
}

TEST(TextMesh, GeneratedMeshMatchesTheGeneratorsCalThreeDMesh)
{
    ArmCore arm;
    // One record for each vertex: two boxes of 24 vertices.
    ASSERT_EQ(arm.influences.size(), 48u);
    CalCoreMeshPtr mesh =
        LoadCal3DMeshText(GenerateMeshText(arm.model, "arm"), "arm_mesh.raw", arm.core, arm.influences);
    ASSERT_TRUE(mesh);
    // The mesh reader takes the records and leaves the list empty, so they cannot be applied to
    // another mesh.
    EXPECT_TRUE(arm.influences.empty());
    // Built from the same model without going through text, so differences below come from writing
    // or reading the text.
    const CalCoreMeshPtr expected = BuildCoreMesh(arm.model);
    ASSERT_EQ(mesh->getCoreSubmeshCount(), 2);
    for (int s = 0; s < 2; ++s) {
        CalCoreSubmesh* got = mesh->getCoreSubmesh(s);
        CalCoreSubmesh* want = expected->getCoreSubmesh(s);
        // The core model held no material before, so the material ids equal the submesh numbers.
        EXPECT_EQ(got->getCoreMaterialThreadId(), s);
        ASSERT_EQ(got->getVertexCount(), want->getVertexCount());
        for (int v = 0; v < got->getVertexCount(); ++v) {
            const CalCoreSubmesh::Vertex& a = got->getVectorVertex()[static_cast<std::size_t>(v)];
            const CalCoreSubmesh::Vertex& b = want->getVectorVertex()[static_cast<std::size_t>(v)];
            EXPECT_NEAR((a.position - b.position).length(), 0.0f, 1e-6f) << s << " " << v;
            EXPECT_NEAR((a.normal - b.normal).length(), 0.0f, 1e-6f) << s << " " << v;
            // Each box follows one bone with full weight, and box and bone share their number.
            ASSERT_EQ(a.vectorInfluence.size(), 1u);
            EXPECT_EQ(a.vectorInfluence[0].boneId, s);
            EXPECT_EQ(a.vectorInfluence[0].weight, 1.0f);
            // Compared exactly: the texture flip has to give the same value on both ways to the
            // mesh.
            EXPECT_EQ(got->getVectorVectorTextureCoordinate()[0][static_cast<std::size_t>(v)].v,
                      want->getVectorVectorTextureCoordinate()[0][static_cast<std::size_t>(v)].v);
        }
        ASSERT_EQ(got->getFaceCount(), 12);
        for (int f = 0; f < 12; ++f)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got->getVectorFace()[static_cast<std::size_t>(f)].vertexId[k],
                          want->getVectorFace()[static_cast<std::size_t>(f)].vertexId[k]);
    }
    ASSERT_EQ(arm.core.getCoreMaterialCount(), 2);
    EXPECT_EQ(arm.core.getCoreMaterial(1)->getMapFilename(0), "arm_1.tga");
    // The flags travel in the user data of the material's map, and TextMaterialFlags reads them
    // back from there.
    EXPECT_EQ(TextMaterialFlags(arm.core.getCoreMaterial(1)->getMapUserData(0)), kTextMaterialDefaultFlags);
    const CalCoreMaterial::Color& c = arm.core.getCoreMaterial(0)->getDiffuseColor();
    EXPECT_EQ(c.red, 128);
    EXPECT_EQ(c.alpha, 255);
}

TEST(TextMesh, InfluencesSkinEachBoxWithItsBone)
{
    // Posed at the end of "raise", Cal3D moves box 1 with bone 1 (turned to lie along -x) and
    // leaves box 0 where it stands.
    ArmCore arm;
    CalCoreMeshPtr mesh =
        LoadCal3DMeshText(GenerateMeshText(arm.model, "arm"), "arm_mesh.raw", arm.core, arm.influences);
    ASSERT_TRUE(mesh);
    const int meshId = arm.core.addCoreMesh(mesh.get());
    CalCoreAnimationPtr raise =
        LoadCal3DAnimationText(GenerateAnimationText(arm.model, arm.model.animations[0]), "raise.raw", 2);
    ASSERT_TRUE(raise);
    const int raiseId = arm.core.addCoreAnimation(raise.get());
    {
        // The inner block destroys this instance before the tracks of the animation it was posed
        // with are freed.
        CalModel model(&arm.core);
        ASSERT_TRUE(model.attachMesh(meshId));
        testutil::PoseSkeleton(model, raise.get(), 1.0f);
        struct Case {
            int submesh;
            std::array<float, 6> box; // min x, y, z, max x, y, z of the skinned vertices
        };
        // Box 0 stands from y 0 to 1. Box 1 starts at the joint at y 1; the quarter turn lays its
        // length of 0.5 along -x, so x runs from -0.5 to 0, and its half width of 0.1 now shows in
        // y as 0.9 to 1.1.
        const Case cases[] = {{0, {-0.2f, 0.0f, -0.15f, 0.2f, 1.0f, 0.15f}},
                              {1, {-0.5f, 0.9f, -0.1f, 0.0f, 1.1f, 0.1f}}};
        for (const Case& c : cases) {
            CalSubmesh* submesh = model.getMesh(meshId)->getSubmesh(c.submesh);
            // Three floats for each vertex, as calculateVertices writes the positions one after
            // another.
            std::vector<float> xyz(static_cast<std::size_t>(submesh->getVertexCount()) * 3);
            ASSERT_EQ(model.getPhysique()->calculateVertices(submesh, xyz.data()), 24);
            // The minima start very high and the maxima very low, so the first vertex replaces
            // them all.
            std::array<float, 6> box{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
            for (std::size_t i = 0; i < xyz.size(); ++i) {
                // i % 3 picks the axis: value 4 is the y of vertex 1 and is compared with box[1]
                // and box[4].
                box[i % 3] = std::min(box[i % 3], xyz[i]);
                box[3 + i % 3] = std::max(box[3 + i % 3], xyz[i]);
            }
            for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(box[k], c.box[k], 1e-5f) << c.submesh << " " << k;
        }
    }
    // This animation is not in a holder that frees its tracks, so they are released by hand, once
    // no instance uses them.
    FreeCoreAnimationTracks(*raise);
    (void)raiseId;
}

// Every skinned vertex of every submesh of the model's mesh, posed by the animation at the time.
std::vector<float> SkinnedVertices(CalCoreModel& core, int meshId, CalCoreAnimation* animation, float time)
{
    // A new instance for each call, so no earlier pose can carry over into the result.
    CalModel model(&core);
    // An empty result stands for a mesh that could not be attached; the size check in the
    // animation loop below catches it.
    if (!model.attachMesh(meshId)) return {};
    testutil::PoseSkeleton(model, animation, time);
    std::vector<float> all;
    CalMesh* mesh = model.getMesh(meshId);
    for (int s = 0; s < mesh->getSubmeshCount(); ++s) {
        std::vector<float> xyz(static_cast<std::size_t>(mesh->getSubmesh(s)->getVertexCount()) * 3);
        model.getPhysique()->calculateVertices(mesh->getSubmesh(s), xyz.data());
        // Submeshes are appended in their order, so one index means the same vertex in the results
        // of two models.
        all.insert(all.end(), xyz.begin(), xyz.end());
    }
    return all;
}

TEST(TextMesh, TextAndBinaryFilesOfAModelSkinAlike)
{
    // The same generated model read from the text files and from Cal3D's binary files puts every
    // vertex in the same place, in the rest pose and through its animations.
    testutil::TempDir dir;
    const GeneratedModel m = testutil::TwoBoneModel();
    std::string error;
    // Both sets can share a directory and a name: the text parts end in .raw, the binary ones in
    // .csf, .cmf and .caf.
    ASSERT_TRUE(WriteGeneratedModel(m, dir.str(), "arm.mdf", &error)) << error;
    ASSERT_TRUE(WriteGeneratedModelBinary(m, dir.str(), "arm.mdf", &error)) << error;

    CalCoreModel text("text");
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr skeleton =
        LoadCal3DSkeletonText(testutil::ReadFile(dir / "arm_skeleton.raw"), "arm_skeleton.raw", influences);
    ASSERT_TRUE(skeleton);
    text.setCoreSkeleton(skeleton.get());
    // Needs the influences from the skeleton text above; without them the vertices would follow no
    // bone.
    CalCoreMeshPtr mesh = LoadCal3DMeshText(testutil::ReadFile(dir / "arm_mesh.raw"), "arm_mesh.raw", text, influences);
    ASSERT_TRUE(mesh);
    const int textMesh = text.addCoreMesh(mesh.get());

    CalCoreModel binary("binary");
    CalCoreSkeletonPtr binarySkeleton = CalLoader::loadCoreSkeleton((dir / "arm.csf").string());
    ASSERT_TRUE(binarySkeleton);
    binary.setCoreSkeleton(binarySkeleton.get());
    const int binaryMesh = binary.loadCoreMesh((dir / "arm.cmf").string());
    // loadCoreMesh returns the new mesh's id, or a negative number when it fails.
    ASSERT_GE(binaryMesh, 0);

    for (const GeneratedAnimation& a : m.animations) {
        CalCoreAnimationPtr fromText =
            LoadCal3DAnimationText(testutil::ReadFile(dir / ("arm_" + a.name + ".raw")), a.name, 2);
        CalCoreAnimationPtr fromBinary = CalLoader::loadCoreAnimation((dir / ("arm_" + a.name + ".caf")).string());
        ASSERT_TRUE(fromText);
        ASSERT_TRUE(fromBinary);
        // Both ends and a point between keys or ends: for the two seconds of "wave" these are 0,
        // 0.6 and 2.
        for (float time : {0.0f, a.duration * 0.3f, a.duration}) {
            const std::vector<float> t = SkinnedVertices(text, textMesh, fromText.get(), time);
            const std::vector<float> b = SkinnedVertices(binary, binaryMesh, fromBinary.get(), time);
            // Two boxes of 24 vertices with three coordinates, 144 floats. This also rules out two
            // empty results that would compare as equal.
            ASSERT_EQ(t.size(), 2u * 24u * 3u);
            ASSERT_EQ(t.size(), b.size());
            for (std::size_t i = 0; i < t.size(); ++i)
                EXPECT_NEAR(t[i], b[i], 1e-5f) << a.name << " " << time << " " << i;
        }
        // The instances that used these animations ended inside SkinnedVertices, so the tracks can
        // go before the next turn.
        FreeCoreAnimationTracks(*fromText);
        FreeCoreAnimationTracks(*fromBinary);
    }
    // A null animation asks for the rest pose.
    const std::vector<float> t = SkinnedVertices(text, textMesh, nullptr, 0.0f);
    const std::vector<float> b = SkinnedVertices(binary, binaryMesh, nullptr, 0.0f);
    ASSERT_EQ(t.size(), b.size());
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], b[i], 1e-5f) << "rest " << i;
}

TEST(TextMesh, InfluencesSplitTheirWeightAndReachOnlyTheFirstMesh)
{
    CalCoreModel core("m");
    std::vector<InfluenceRecord> unused;
    CalCoreSkeletonPtr s = LoadCal3DSkeletonText("(Skeleton BonesCount 3 (Bones end end end))", "s.raw", unused);
    core.setCoreSkeleton(s.get());
    // The second number is matched with a vertex's OryginalId, the third is the bone and the
    // fourth the weight. Two records reach vertex 1, so each weight is divided by two: 1.0 becomes
    // 0.5 and 0.5 becomes 0.25. They are not scaled to add up to 1. The record that begins with 3
    // does not reach submesh 0.
    std::vector<InfluenceRecord> influences = {{0, 1, 2, 1.0f, 0}, {3, 1, 0, 1.0f, 0}, {0, 1, 1, 0.5f, 0}};
    const std::string text = Submesh("VertexCount 3 TextureCoordinateCount 1" + Vertices(3));
    CalCoreMeshPtr first = LoadCal3DMeshText(text, "a.raw", core, influences);
    ASSERT_TRUE(first);
    EXPECT_TRUE(influences.empty());
    const auto& v1 = first->getCoreSubmesh(0)->getVectorVertex()[1].vectorInfluence;
    ASSERT_EQ(v1.size(), 2u);
    // The influences keep the order of the records, bone 2 before bone 1.
    EXPECT_EQ(v1[0].boneId, 2);
    EXPECT_EQ(v1[0].weight, 0.5f);
    EXPECT_EQ(v1[1].boneId, 1);
    EXPECT_EQ(v1[1].weight, 0.25f);
    // No record names OryginalId 0, so this vertex stays without influences; the mesh is accepted
    // all the same.
    EXPECT_TRUE(first->getCoreSubmesh(0)->getVectorVertex()[0].vectorInfluence.empty());
    // The same text again, now with the emptied list: the vertex that had two influences gets
    // none.
    CalCoreMeshPtr second = LoadCal3DMeshText(text, "b.raw", core, influences);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->getCoreSubmesh(0)->getVectorVertex()[1].vectorInfluence.empty());
}

TEST(TextMesh, MaterialFlagsFromTheProperties)
{
    // One unknown factor discards the whole pair: for "glow one" the known "one" is not used
    // either, since that would give 2 instead of 1 from bit 16. A sort after it still counts.
    // Factor names match in any letter case, and a plain leaf in place of the properties list
    // leaves the default flags.
    struct Case {
        const char* properties;
        std::uint32_t flags;
        const char* logged; // a line the trace log must hold, or null for none
    };
    // clang-format off
    const Case cases[] = {
        {"(p)",                                           0x00210000u, nullptr},
        {"(p blendFunc one zero)",                        0x00210000u, nullptr},
        {"(p blendFunc ONE Zero)",                        0x00210000u, nullptr},
        {"(p blendFunc src_alpha one_minus_src_alpha)",   0x80560000u, nullptr},
        {"(p blendFunc dst_color src_alpha_saturate)",    0x809B0000u, nullptr},
        {"(p sort twosided)",                             0x40210002u, nullptr},
        {"(p blendFunc glow one sort)",                   0x40210000u, "unknown blend factor \"glow\" ignored"},
        {"(p blendFunc one bright)",                      0x00210000u, "unknown blend factor \"bright\" ignored"},
        {"leaf",                                          0x00210000u, nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        testutil::ScopedTraceCapture log;
        CalCoreModel core("m");
        std::vector<InfluenceRecord> influences;
        CalCoreMeshPtr mesh = LoadCal3DMeshText(Submesh(std::string("TextureName \"t.tga\" ") + c.properties),
                                                "mat.raw", core, influences);
        ASSERT_TRUE(mesh) << c.properties;
        // The submesh has neither vertices nor faces, and its material is added even so.
        ASSERT_EQ(core.getCoreMaterialCount(), 1) << c.properties;
        EXPECT_EQ(TextMaterialFlags(core.getCoreMaterial(0)->getMapUserData(0)), c.flags) << c.properties;
        // Rows without an expected message require an empty log, so a needless warning fails the
        // test too.
        if (c.logged)
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        else
            EXPECT_EQ(log.Text(), "") << c.properties;
    }
}

TEST(TextMesh, SubmeshElementsInTheirOrder)
{
    CalCoreModel core("m");
    // A material that is there beforehand takes id 0. The file's materials then get 1, 2 and 3,
    // which shows that submeshes store ids of the core model and not positions in the file.
    CalCoreMaterialPtr existing = new CalCoreMaterial();
    core.addCoreMaterial(existing.get());
    std::vector<InfluenceRecord> influences;
    // Two TextureNames add two materials and the submesh uses the later; TextureName swallowing
    // the TextureCoordinateCount leaf leaves the second submesh unreserved (its vertices dropped);
    // a face without "vertices" is ignored and takes no face index.
    const std::string text = "(SubMesh FacesCount 2 VertexCount 3 TextureName a.tga (p) TextureName b.tga (p sort)"
                             " TextureCoordinateCount 1" +
                             Vertices(3) +
                             " (face 0 1 2) (face vertices 2 1 0) (face vertices 0 1 2))\n"
                             "(SubMesh VertexCount 2 TextureName c.tga TextureCoordinateCount 1" +
                             Vertices(2) + ")";
    testutil::ScopedTraceCapture log;
    CalCoreMeshPtr mesh = LoadCal3DMeshText(text, "order.raw", core, influences);
    ASSERT_TRUE(mesh);
    // The one from before plus a.tga, b.tga and c.tga; a.tga stays although no submesh uses it.
    ASSERT_EQ(core.getCoreMaterialCount(), 4);
    EXPECT_EQ(mesh->getCoreSubmesh(0)->getCoreMaterialThreadId(), 2);
    EXPECT_EQ(core.getCoreMaterial(2)->getMapFilename(0), "b.tga");
    EXPECT_EQ(mesh->getCoreSubmesh(1)->getCoreMaterialThreadId(), 3);
    // Three face lists stand in the text, but the one without "vertices" takes no place, so both
    // others fit into FacesCount 2.
    ASSERT_EQ(mesh->getCoreSubmesh(0)->getFaceCount(), 2);
    // The first face kept is 2 1 0, which therefore begins with vertex 2.
    EXPECT_EQ(mesh->getCoreSubmesh(0)->getVectorFace()[0].vertexId[0], 2);
    EXPECT_EQ(mesh->getCoreSubmesh(1)->getVertexCount(), 0);
    EXPECT_NE(log.Text().find("2 vertices with an index outside their submesh dropped"), std::string::npos)
        << log.Text();
}

TEST(TextMesh, DropsFacesAndVerticesOutsideTheirSubmesh)
{
    CalCoreModel core("m");
    std::vector<InfluenceRecord> influences;
    // Vertices 0 to 2 exist, so v 3 lies just past the end and v -1 just before the start. The
    // faces test the same two borders.
    const std::string text = Submesh("FacesCount 4 VertexCount 3 TextureCoordinateCount 1" + Vertices(3) +
                                     " (vertex v 3 position 9 9 9) (vertex v -1 position 9 9 9)"
                                     " (face vertices 0 1 3) (face vertices 0 1 2) (face vertices -1 0 1)"
                                     " (face vertices 2 1 0) (face vertices 0 2 1)");
    testutil::ScopedTraceCapture log;
    CalCoreMeshPtr mesh = LoadCal3DMeshText(text, "drop.raw", core, influences);
    ASSERT_TRUE(mesh);
    CalCoreSubmesh* s = mesh->getCoreSubmesh(0);
    EXPECT_EQ(s->getVertexCount(), 3);
    // Still the position from Vertices(3), not the 9 of the dropped vertices: they overwrote
    // nothing.
    EXPECT_EQ(s->getVectorVertex()[2].position.x, 2.0f);
    // Kept: the second and fourth face; the fifth lies beyond FacesCount.
    ASSERT_EQ(s->getFaceCount(), 2);
    EXPECT_EQ(s->getVectorFace()[0].vertexId[2], 2);
    EXPECT_EQ(s->getVectorFace()[1].vertexId[0], 2);
    EXPECT_NE(log.Text().find("\"drop.raw\": 2 vertices with an index outside"), std::string::npos) << log.Text();
    // The three are 0 1 3, -1 0 1 and the fifth face. A dropped face still uses up its index, so
    // the fifth gets index 4, past FacesCount 4, although only two faces were kept.
    EXPECT_NE(log.Text().find("\"drop.raw\": 3 faces naming a vertex outside"), std::string::npos) << log.Text();

    // A submesh with faces but no vertices keeps no face at all.
    CalCoreMeshPtr empty =
        LoadCal3DMeshText(Submesh("FacesCount 2 TextureCoordinateCount 0"), "e.raw", core, influences);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->getCoreSubmesh(0)->getFaceCount(), 0);
}

// A second TextureCoordinateCount reserves the submesh anew: a smaller VertexCount cuts the
// vertices a face read before it names, a smaller FacesCount the faces. No face may be left
// naming a vertex the submesh no longer has, and the ones dropped are counted.
TEST(TextMesh, ASubmeshReservedAgainKeepsNoFaceOutsideItsVertices)
{
    struct Case {
        const char* what;
        const char* after; // the elements after the three vertices and two faces
        int faces;
        const char* logged;
    } cases[] = {
        {"fewer vertices", " VertexCount 2 TextureCoordinateCount 1", 0, "2 faces naming a vertex outside"},
        {"fewer vertices, then a face beyond FacesCount",
         " VertexCount 2 TextureCoordinateCount 1 (face vertices 1 0 1)", 0, "3 faces naming a vertex outside"},
        {"as many vertices again", " TextureCoordinateCount 1", 2, nullptr},
    };
    // In the first row both faces name vertex 2, which is gone once the submesh holds two
    // vertices, so both are dropped. In the second row the late face 1 0 1 names existing
    // vertices, but the new reservation does not restart the face index: it is the third face
    // where FacesCount is 2, which makes three dropped. In the last row the vertex count stays 3
    // and both faces survive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalCoreModel core("m");
        std::vector<InfluenceRecord> influences;
        const std::string text = Submesh("FacesCount 2 VertexCount 3 TextureCoordinateCount 1" + Vertices(3) +
                                         " (face vertices 0 1 2) (face vertices 2 1 0)" + c.after);
        testutil::ScopedTraceCapture log;
        CalCoreMeshPtr mesh = LoadCal3DMeshText(text, "again.raw", core, influences);
        ASSERT_TRUE(mesh);
        CalCoreSubmesh* s = mesh->getCoreSubmesh(0);
        for (const CalCoreSubmesh::Face& face : s->getVectorFace())
            for (int v : face.vertexId) EXPECT_TRUE(v >= 0 && v < s->getVertexCount()) << v;
        // The loop above also passes for an empty face list, so the count is checked on its own.
        EXPECT_EQ(s->getFaceCount(), c.faces);
        if (c.logged) {
            EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
        }
    }
}

TEST(TextMesh, RefusesDamagedFilesAddsNoMaterialAndEmptiesTheInfluences)
{
    struct Case {
        std::string text;
        const char* reason;
    };
    // Some rows fail while the text is parsed and name Parcon as the reason: two texture sets need
    // four uv numbers and three are given, a face needs three vertices, and blendFunc needs two
    // factors. In the bone row, OryginalId 5 meets the record set up below, which names bone 4 of
    // a skeleton with bones 0 to 2.
    const Case cases[] = {
        {Submesh("VertexCount -1"), "VertexCount -1 is negative"},
        {Submesh("FacesCount -3"), "FacesCount -3 is negative"},
        {Submesh("VertexCount 2147483647 TextureCoordinateCount 1"), "VertexCount 2147483647 is more than"},
        {Submesh("FacesCount 100000 TextureCoordinateCount 1"), "FacesCount 100000 is more than"},
        {Submesh("TextureCoordinateCount 9"), "TextureCoordinateCount 9 lies outside 0 to 8"},
        {Submesh("TextureCoordinateCount -1"), "TextureCoordinateCount -1"},
        {Submesh("VertexCount 1 TextureCoordinateCount 1 (vertex v 0 OryginalId 5)"),
         "names bone 4, but the skeleton has 3"},
        {Submesh("VertexCount 1 TextureCoordinateCount 1 (vertex v 0 position 1 1e40 0)"), "position is not a finite"},
        {Submesh("VertexCount 1 TextureCoordinateCount 2 (vertex v 0 uv 0 0 1)"), "Parcon"},
        {Submesh("FacesCount 1 (face vertices 0 1)"), "Parcon"},
        {Submesh("TextureName (x)"), "a TextureName has no name"},
        {Submesh("TextureName t.tga (p blendFunc one)"), "Parcon"},
    };
    for (const Case& c : cases) {
        testutil::ScopedTraceCapture log;
        // A new core model for each case, so the material count below belongs to this load alone.
        CalCoreModel core("m");
        std::vector<InfluenceRecord> unused;
        CalCoreSkeletonPtr s = LoadCal3DSkeletonText("(Skeleton BonesCount 3 (Bones end end end))", "s.raw", unused);
        core.setCoreSkeleton(s.get());
        // Only the row with OryginalId 5 matches this record. In the others it is there to show
        // that a refused load empties the list as well.
        std::vector<InfluenceRecord> influences = {{0, 5, 4, 1.0f, 0}};
        // A good submesh with its own material comes before the damaged one. A reader that added
        // materials while reading would leave first.tga in the core model.
        EXPECT_FALSE(LoadCal3DMeshText("(SubMesh TextureName first.tga (p)) " + c.text, "bad.raw", core, influences))
            << c.text;
        EXPECT_EQ(core.getCoreMaterialCount(), 0) << c.text;
        EXPECT_TRUE(influences.empty()) << c.text;
        EXPECT_NE(log.Text().find("Text mesh \"bad.raw\" refused:"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.text << "\n" << log.Text();
    }
}

TEST(TextMesh, FlipTextureVTurnsSetZeroOnly)
{
    // Four vertices with two sets of texture coordinates, and no faces or springs.
    CalCoreSubmesh s;
    ASSERT_TRUE(s.reserve(4, 2, 0, 0));
    // Values from 0 up become 1 - v without being clamped: 0.25 gives 0.75, 1.5 gives -0.5 and 0
    // gives 1. A negative value only changes its sign, so -0.25 gives 0.25 and not 1.25.
    const float vs[4] = {0.25f, -0.25f, 1.5f, 0.0f};
    const float flipped[4] = {0.75f, 0.25f, -0.5f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        s.setTextureCoordinate(i, 0, {0.5f, vs[i]});
        s.setTextureCoordinate(i, 1, {0.5f, vs[i]});
    }
    FlipTextureV(s);
    for (std::size_t i = 0; i < 4; ++i) {
        // Exact comparison works because these values and their differences from 1 are exact in
        // binary floating point.
        EXPECT_EQ(s.getVectorVectorTextureCoordinate()[0][i].v, flipped[i]) << i;
        EXPECT_EQ(s.getVectorVectorTextureCoordinate()[0][i].u, 0.5f);
        EXPECT_EQ(s.getVectorVectorTextureCoordinate()[1][i].v, vs[i]);
    }
    // A submesh without texture sets has no set 0 to turn; the call must accept that and add none.
    CalCoreSubmesh bare;
    FlipTextureV(bare);
    EXPECT_TRUE(bare.getVectorVectorTextureCoordinate().empty());
}

TEST(TextMesh, ReadsDataFilesThroughTheFileLayer)
{
    testutil::ScopedRoots roots;
    ArmCore arm;
    testutil::WriteFile(roots.Game("Data/Models/arm_mesh.raw"), GenerateMeshText(arm.model, "arm"));
    // Asks for the file in other letter case and with backslashes, and must still reach the one
    // written above.
    CalCoreMeshPtr mesh = LoadCal3DMeshTextFile("data\\models\\ARM_MESH.raw", arm.core, arm.influences);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getCoreSubmeshCount(), 2);

    // Starts with one record, so an empty list afterwards shows that a file that could not be read
    // clears it too.
    std::vector<InfluenceRecord> left = {{0, 0, 0, 1.0f, 0}};
    testutil::ScopedTraceCapture log;
    EXPECT_FALSE(LoadCal3DMeshTextFile("data\\models\\gone.raw", arm.core, left));
    EXPECT_TRUE(left.empty());
    EXPECT_NE(log.Text().find("Text mesh \"data\\models\\gone.raw\" refused"), std::string::npos) << log.Text();
}

} // namespace
