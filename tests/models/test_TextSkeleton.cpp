// The text skeleton reader: chains of bones built into a Cal3D core skeleton that Cal3D poses as
// the generator computes, the influences it collects, and the files it refuses.
#include <gtest/gtest.h>

#include <cal3d/cal3d.h>

#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "models/TextSkeleton.h"
#include "tests/RootsUtil.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

// Copies the child ids out of Cal3D's list in their stored order, so a test can compare them with
// a brace-built vector in a single EXPECT_EQ.
std::vector<int> Children(CalCoreSkeleton& s, int bone)
{
    const std::list<int>& l = s.getCoreBone(bone)->getListChildId();
    return std::vector<int>(l.begin(), l.end());
}

// Takes one generated model down two paths, through text, reader and Cal3D on one side and
// straight through PoseModel on the other, and requires the same joint positions from both.
TEST(TextSkeleton, GeneratedSkeletonStandsAsTheGeneratorComputes)
{
    const GeneratedModel m = testutil::TwoBoneModel();
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr skeleton = LoadCal3DSkeletonText(GenerateSkeletonText(m), "arm_skeleton.raw", influences);
    // The ASSERT checks leave the test at once, so a refused text or a short bone list never
    // reaches the dereferences and indexing below.
    ASSERT_TRUE(skeleton);
    ASSERT_EQ(skeleton->getVectorCoreBone().size(), 2u);
    EXPECT_EQ(skeleton->getCoreBone(0)->getName(), "arm_0");
    EXPECT_EQ(skeleton->getCoreBone(1)->getName(), "arm_1");

    CalCoreModel core("arm");
    core.setCoreSkeleton(skeleton.get());
    const auto bones = testutil::CalBonePositions(core, -1, 0.0f);
    const GeneratedPose rest = PoseModel(m, nullptr, 0.0f);
    for (std::size_t b = 0; b < 2; ++b)
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(bones[b][k], rest.joints[b][k], 1e-5f) << b << " " << k;

    // The bone space undoes the absolute rest transform: a bone's own position maps to zero and
    // a point one unit along the bone to (1, 0, 0).
    for (CalCoreBone* bone : skeleton->getVectorCoreBone()) {
        // Rotation comes before translation here, as bone space is applied to a point in that
        // order. This first check only ties the bone space translation to the absolute position.
        CalVector at = bone->getTranslationAbsolute();
        at *= bone->getRotationBoneSpace();
        at += bone->getTranslationBoneSpace();
        EXPECT_NEAR(at.length(), 0.0f, 1e-5f) << bone->getName();
        // Goes out through the absolute transform and back through bone space. Unlike the bone's
        // own position, a point off the origin also shows whether the two rotations cancel.
        CalVector along(1.0f, 0.0f, 0.0f);
        along *= bone->getRotationAbsolute();
        along += bone->getTranslationAbsolute();
        along *= bone->getRotationBoneSpace();
        along += bone->getTranslationBoneSpace();
        EXPECT_NEAR(along.x, 1.0f, 1e-5f) << bone->getName();
        EXPECT_NEAR(along.y, 0.0f, 1e-5f) << bone->getName();
    }

    // One influence per vertex of each box, bound to its box's bone with weight 1.
    ASSERT_EQ(influences.size(), 48u);
    // The 48 records are 24 for each of two boxes, in box order, so record 30 is vertex 30 - 24 =
    // 6 of the second box, submesh 1.
    EXPECT_EQ(influences[30].submeshId, 1);
    EXPECT_EQ(influences[30].sourceVertexId, 6);
    EXPECT_EQ(influences[30].boneId, 1);
    EXPECT_EQ(influences[30].weight, 1.0f);
}

TEST(TextSkeleton, ChainsRunTheirBoneIdsOnAndEachStartsARoot)
{
    // Chain a gives BonesCount twice and closes three bones, so the later value has to win for the
    // text to load. The Ignored list and the stray leaves must add nothing: 3 + 2 + 1 bones make
    // the six expected below.
    const std::string text = "(Skeleton SkeletonName a BonesCount 2 BonesCount 3\n"
                             "  Influence 4 v 7 b 2 w 0.5 s 9\n"
                             "  (Bones len 1 end len 2 end len 3 end))\n"
                             "(Skeleton SkeletonName b BonesCount 2\n"
                             "  Influence 5 v 8 b 1 w 0.25 s 0\n"
                             "  (Bones len 1 end len 1 end)\n"
                             "  Influence 6 v 9 b 0 w 1 s 0)\n"
                             "(Skeleton SkeletonName c BonesCount 1 (Bones len 1 end))\n"
                             "(Ignored (Bones len 1 end)) stray leaves\n";
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr s = LoadCal3DSkeletonText(text, "chains.raw", influences);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getVectorCoreBone().size(), 6u);
    // Ids run on across chains: a takes 0 to 2, b takes 3 and 4, c takes 5. A parent of -1 marks a
    // chain's first bone, which must also appear among the root ids.
    const int parents[6] = {-1, 0, 1, -1, 3, -1};
    for (int b = 0; b < 6; ++b) EXPECT_EQ(s->getCoreBone(b)->getParentId(), parents[b]) << b;
    EXPECT_EQ(Children(*s, 0), (std::vector<int>{1}));
    EXPECT_EQ(Children(*s, 1), (std::vector<int>{2}));
    EXPECT_TRUE(Children(*s, 2).empty());
    EXPECT_EQ(Children(*s, 3), (std::vector<int>{4}));
    EXPECT_EQ(s->getVectorRootCoreBoneId(), (std::vector<int>{0, 3, 5}));
    // The number in a name counts within the chain, unlike the id: bone 4 is the second bone of b,
    // hence b_1.
    EXPECT_EQ(s->getCoreBone(4)->getName(), "b_1");

    // An influence before a chain's bones names that chain's bones, one after it the next chain's.
    ASSERT_EQ(influences.size(), 3u);
    // Each id is the number of bones built so far plus the b value: 0 + 2 = 2, 3 + 1 = 4, and 5 +
    // 0 = 5 for the record that follows b's bones.
    const int boneIds[3] = {2, 4, 5};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(influences[static_cast<std::size_t>(i)].boneId, boneIds[i]) << i;
    EXPECT_EQ(influences[0].submeshId, 4);
    EXPECT_EQ(influences[0].sourceVertexId, 7);
    EXPECT_EQ(influences[0].weight, 0.5f);
    EXPECT_EQ(influences[0].spare, 9.0f);
}

TEST(TextSkeleton, ChainTransformRule)
{
    // Bone 0: at its origin, turned by conjugate(absolute x rotation); bone 1: at (length of
    // bone 0, 0, 0) whatever its origin says, turned by its conjugated rotation; the prism
    // rotation changes nothing.
    const float h = std::sqrt(0.5f);
    // std::to_string writes six decimals, so h arrives rounded to 0.707107; the rotation of bone 0
    // is therefore compared with a tolerance. Bone 1 uses whole numbers and can be compared
    // exactly.
    const std::string text = "(Skeleton SkeletonName s BonesCount 2 (Bones\n"
                             "  origin 1 2 3 len 4 QUATERNION 0 0 " +
                             std::to_string(h) + " " + std::to_string(h) +
                             " QUATERNIONabsmatrix 1 0 0 0 QUATERNION-PRISM 0 1 0 0 end\n"
                             "  origin 9 9 9 len 7 QUATERNION 0 1 0 0 QUATERNION-PRISM 1 0 0 0 end))\n";
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr s = LoadCal3DSkeletonText(text, "rule.raw", influences);
    ASSERT_TRUE(s);
    // The absolute rotation must be the left factor. Quaternion products depend on order, and
    // swapping these two would flip the sign of y in the result.
    CalQuaternion expected(0, 0, 0, 1);
    expected *= CalQuaternion(1, 0, 0, 0);
    expected *= CalQuaternion(0, 0, h, h);
    expected.conjugate();
    const CalQuaternion& r0 = s->getCoreBone(0)->getRotation();
    EXPECT_NEAR(r0.x, expected.x, 1e-5f);
    EXPECT_NEAR(r0.y, expected.y, 1e-5f);
    EXPECT_NEAR(r0.z, expected.z, 1e-5f);
    EXPECT_NEAR(r0.w, expected.w, 1e-5f);
    const CalVector& t0 = s->getCoreBone(0)->getTranslation();
    EXPECT_EQ(t0.x, 1.0f);
    EXPECT_EQ(t0.y, 2.0f);
    EXPECT_EQ(t0.z, 3.0f);
    const CalVector& t1 = s->getCoreBone(1)->getTranslation();
    // The 4 is bone 0's length; bone 1's own length 7 and origin 9 9 9 must not show up here.
    EXPECT_EQ(t1.x, 4.0f);
    EXPECT_EQ(t1.y, 0.0f);
    EXPECT_EQ(t1.z, 0.0f);
    const CalQuaternion& r1 = s->getCoreBone(1)->getRotation();
    // Conjugating (0, 1, 0, 0) negates only the vector part, giving y = -1 with w still 0.
    EXPECT_EQ(r1.y, -1.0f);
    EXPECT_EQ(r1.w, 0.0f);
}

TEST(TextSkeleton, GroupsThatOmitValuesStartFromAFreshRecord)
{
    // The second chain's bone gives no length and no rotation: it keeps neither from the first.
    const std::string text = "(Skeleton SkeletonName a BonesCount 2 (Bones len 5 QUATERNION 1 0 0 0 end"
                             " len 6 QUATERNION 1 0 0 0 end))\n"
                             "(Skeleton SkeletonName b BonesCount 2 (Bones end end))\n";
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr s = LoadCal3DSkeletonText(text, "fresh.raw", influences);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->getVectorCoreBone().size(), 4u);
    // Bone 3 sits at the length of bone 2, which the text leaves out, so x must be 0; a length
    // carried over from the first chain would move it. Likewise w = 1 is the identity, where a
    // carried rotation would give w = 0.
    EXPECT_EQ(s->getCoreBone(3)->getTranslation().x, 0.0f);
    EXPECT_EQ(s->getCoreBone(3)->getRotation().w, 1.0f);
    EXPECT_EQ(s->getCoreBone(2)->getRotation().w, 1.0f);
}

TEST(TextSkeleton, ASkeletonListWithoutBonesMakesNoBonesButKeepsItsInfluences)
{
    std::vector<InfluenceRecord> influences;
    // Chain a declares one bone but has no Bones list, and it still loads: the declared count
    // reserves no id. Its influence resolves to 0 + 0 = 0, the id that chain b's only bone then
    // takes.
    CalCoreSkeletonPtr s = LoadCal3DSkeletonText("(Skeleton SkeletonName a BonesCount 1 Influence 0 v 1 b 0 w 1 s 0)\n"
                                                 "(Skeleton SkeletonName b BonesCount 1 (Bones end))\n",
                                                 "nobones.raw", influences);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getVectorCoreBone().size(), 1u);
    ASSERT_EQ(influences.size(), 1u);
    EXPECT_EQ(influences[0].boneId, 0);
}

TEST(TextSkeleton, RefusesDamagedFilesWithAReasonAndLeavesTheInfluencesAsTheyWere)
{
    // BonesCount stays at the permitted 16, so the refusal has to come from the seventeenth bone
    // itself and not from the range check on the count.
    std::string seventeen = "(Skeleton SkeletonName a BonesCount 16 (Bones";
    for (int i = 0; i < 17; ++i) seventeen += " len 1 end";
    seventeen += "))";
    // The reason is a fragment searched for in the log, not the whole message.
    struct Case {
        std::string text;
        const char* reason;
    };
    // 1e999 is too large even for a double, while 1e40 fits a double but overflows a float; both
    // must be refused. The influence placed after the bones resolves to 1 + 0 = 1, one past the
    // last id, although its b value of 0 is in range by itself.
    const Case cases[] = {
        {seventeen, "more than 16 bones"},
        {"(Skeleton BonesCount 17 (Bones end))", "BonesCount 17 lies outside 1 to 16"},
        {"(Skeleton BonesCount -1)", "BonesCount -1"},
        {"(Skeleton BonesCount 3 (Bones len 1 end len 1 end))", "closes 2 bones where BonesCount is 3"},
        {"(Skeleton BonesCount 1 (Bones origin 1 2))", "Parcon"},
        {"(Skeleton BonesCount 1 (Bones len 1e999 end))", "a length is not a finite number"},
        {"(Skeleton BonesCount 1 Influence 0 v 0 b 16 w 1 s 0 (Bones end))", "names bone 16 of a chain"},
        {"(Skeleton BonesCount 1 Influence 0 v 0 b -1 w 1 s 0 (Bones end))", "names bone -1 of a chain"},
        {"(Skeleton BonesCount 1 (Bones end) Influence 0 v 0 b 0 w 1 s 0)", "names bone 1, but the skeleton has 1"},
        {"(Skeleton BonesCount 2 Influence 0 v 0 b 1 w 1e40 s 0 (Bones end end))", "weight is not a finite number"},
        {"(Skeleton Influence 0 v 0 b 0 w 1)", "Parcon"},
    };
    for (const Case& c : cases) {
        // A capture per case keeps the message of an earlier case from satisfying a later one.
        testutil::ScopedTraceCapture log;
        // The marker record with bone 77 shows that a refusal neither clears the caller's vector
        // nor appends to it, even where the text holds influences that were read before the error.
        std::vector<InfluenceRecord> influences(1);
        influences[0].boneId = 77;
        EXPECT_FALSE(LoadCal3DSkeletonText(c.text, "bad.raw", influences)) << c.text;
        ASSERT_EQ(influences.size(), 1u) << c.text;
        EXPECT_EQ(influences[0].boneId, 77);
        EXPECT_NE(log.Text().find("Text skeleton \"bad.raw\" refused:"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.text << "\n" << log.Text();
    }
}

TEST(TextSkeleton, ReadsDataFilesThroughTheFileLayer)
{
    testutil::ScopedRoots roots;
    // Written with forward slashes and one letter case, then requested with backslashes and
    // another, so the load succeeds only if the file layer resolves both differences.
    testutil::WriteFile(roots.Game("data/Models/Arm/arm_skeleton.raw"), GenerateSkeletonText(testutil::TwoBoneModel()));
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr s = LoadCal3DSkeletonTextFile("data\\models\\arm\\ARM_skeleton.raw", influences);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getVectorCoreBone().size(), 2u);

    testutil::ScopedTraceCapture log;
    // A file that does not open gives a null skeleton and a logged reason, quoting the path just
    // as the caller passed it.
    EXPECT_FALSE(LoadCal3DSkeletonTextFile("data\\models\\arm\\missing.raw", influences));
    EXPECT_NE(log.Text().find("\"data\\models\\arm\\missing.raw\" refused: the file does not open"), std::string::npos)
        << log.Text();
}

} // namespace
