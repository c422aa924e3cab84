// The text animation reader: tracks that Cal3D plays as the generator computes, bone ids that
// run on across the lists, and the files it refuses.
#include <gtest/gtest.h>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <string>
#include <vector>

#include "models/TextAnimation.h"
#include "models/TextSkeleton.h"
#include "tests/RootsUtil.h"
#include "tests/SkeletalTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

// Owns a read animation and frees its tracks with it.
struct HeldAnimation {
    CalCoreAnimationPtr animation;
    ~HeldAnimation()
    {
        // The destructor body runs before the member is released, so the tracks are freed while
        // the animation that lists them still exists. The pointer is null when a load was refused.
        if (animation) FreeCoreAnimationTracks(*animation);
    }
};

// The ids keep the order of the track list, so comparing the result checks the order of the tracks
// as well as their bones.
std::vector<int> TrackBones(CalCoreAnimation& a)
{
    std::vector<int> ids;
    for (CalCoreTrack* t : a.getListCoreTrack()) ids.push_back(t->getCoreBoneId());
    return ids;
}

// One frame of a chain of n bones, every bone of length len.
std::string Frame(float time, int n, float len = 1.0f)
{
    // Each "end" closes one bone. Frame(0, 2) gives "(Frame time 0.000000 len 1.000000 end len
    // 1.000000 end)", with the six decimals std::to_string writes.
    std::string t = "(Frame time " + std::to_string(time);
    for (int b = 0; b < n; ++b) t += " len " + std::to_string(len) + " end";
    return t + ")";
}

TEST(TextAnimation, GeneratedAnimationsPlayAsTheGeneratorComputes)
{
    const GeneratedModel m = testutil::TwoBoneModel();
    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr skeleton = LoadCal3DSkeletonText(GenerateSkeletonText(m), "arm_skeleton.raw", influences);
    ASSERT_TRUE(skeleton);
    CalCoreModel core("arm");
    core.setCoreSkeleton(skeleton.get());
    // The last argument is the number of bones in the skeleton; a file that moves a bone with that
    // id or a higher one is refused.
    HeldAnimation raise{LoadCal3DAnimationText(GenerateAnimationText(m, m.animations[0]), "arm_raise.raw", 2)};
    HeldAnimation wave{LoadCal3DAnimationText(GenerateAnimationText(m, m.animations[1]), "arm_wave.raw", 2)};
    ASSERT_TRUE(raise.animation);
    ASSERT_TRUE(wave.animation);
    EXPECT_EQ(wave.animation->getDuration(), 2.0f);
    EXPECT_EQ(TrackBones(*wave.animation), (std::vector<int>{0, 1}));
    // Keeps the ids Cal3D hands out, since the cases below count the generator's animations as 0
    // and 1.
    const int ids[2] = {core.addCoreAnimation(raise.animation.get()), core.addCoreAnimation(wave.animation.get())};

    struct Case {
        int animation;
        float time;
    };
    // Start, middle and end of "raise", then three times inside the two seconds of "wave".
    const Case cases[] = {{0, 0.0f}, {0, 0.5f}, {0, 1.0f}, {1, 0.25f}, {1, 1.0f}, {1, 1.75f}};
    for (const Case& c : cases) {
        const GeneratedPose expected = PoseModel(m, &m.animations[static_cast<std::size_t>(c.animation)], c.time);
        const auto bones = testutil::CalBonePositions(core, ids[c.animation], c.time);
        // The size is asserted first because the loops below index both bones.
        ASSERT_EQ(bones.size(), 2u);
        for (std::size_t b = 0; b < 2; ++b)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(bones[b][k], expected.joints[b][k], 1e-4f)
                    << m.animations[static_cast<std::size_t>(c.animation)].name << " at " << c.time << " bone " << b;
    }
}

TEST(TextAnimation, AGeneratedAnimationWithoutKeysLastsZeroAndMovesNothing)
{
    GeneratedModel m = testutil::TwoBoneModel();
    m.animations[0].duration = 0.0f;
    m.animations[0].keys.clear();
    HeldAnimation a{LoadCal3DAnimationText(GenerateAnimationText(m, m.animations[0]), "still.raw", 2)};
    ASSERT_TRUE(a.animation);
    EXPECT_EQ(a.animation->getDuration(), 0.0f);
    // No track at all, rather than tracks without keyframes, so playing it leaves every bone
    // alone.
    EXPECT_EQ(a.animation->getTrackCount(), 0u);
}

TEST(TextAnimation, BoneIdsRunOnAcrossListsAndSkippedChains)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<int> bones;
        float duration;
    };
    // The order of the leaves matters. While the duration is still 0, BonesCount moves the next id
    // on by its count, so a skipped list of 3 makes the following list start at bone 3. In the
    // second row that happens to the list's own bones: BonesCount 2 is read before the duration,
    // and its frames then fill bones 2 and 3. With the duration already set, ids advance only past
    // the animated bones, giving 0, 1 and then 2.
    const Case cases[] = {
        {"a chain without frames and duration 0 is skipped at BonesCount",
         "(Animation duration 0 BonesCount 3) (Animation duration 1.5 BonesCount 2 Frames 1 " + Frame(0, 2) + ")",
         {3, 4},
         1.5f},
        {"BonesCount before duration skips the list's own bones",
         "(Animation BonesCount 2 duration 1 Frames 1 " + Frame(0, 2) + ")",
         {2, 3},
         1.0f},
        {"two animated lists continue the ids; the later duration holds",
         "(Animation duration 1 BonesCount 2 Frames 1 " + Frame(0, 2) +
             ") (Animation duration 2 BonesCount 1 Frames 1 " + Frame(0, 1) + ")",
         {0, 1, 2},
         2.0f},
        {"Frames without frames makes no track", "(Animation duration 1 BonesCount 2 Frames 3)", {}, 0.0f},
        {"no Animation list", "(Other (Frame time 0 end)) leaf", {}, 0.0f},
    };
    for (const Case& c : cases) {
        // Eight bones are allowed, so the shifted ids, up to 4, are not refused.
        HeldAnimation a{LoadCal3DAnimationText(c.text, "ids.raw", 8)};
        ASSERT_TRUE(a.animation) << c.what;
        EXPECT_EQ(TrackBones(*a.animation), c.bones) << c.what;
        // The row with Frames 3 but no Frame list states duration 1 and still ends at 0, because
        // no track was made.
        EXPECT_EQ(a.animation->getDuration(), c.duration) << c.what;
    }
}

TEST(TextAnimation, KeyframesTakeEachFramesChainTransform)
{
    // Frames in file order 1.0 then 0.5; bone 1 sits at the length bone 0 has in that frame.
    const std::string text = "(Animation duration 1 BonesCount 2 Frames 2\n"
                             "  (Frame time 1 origin 1 2 3 len 4 end origin 7 7 7 len 9 QUATERNION 0 1 0 0 end)\n"
                             "  (Frame time 0.5 origin 5 6 7 len 8 end len 9 end))\n";
    HeldAnimation a{LoadCal3DAnimationText(text, "frames.raw", 2)};
    ASSERT_TRUE(a.animation);
    // Bone 0 is the first track in the list and bone 1 the last.
    CalCoreTrack* root = a.animation->getListCoreTrack().front();
    CalCoreTrack* child = a.animation->getListCoreTrack().back();
    ASSERT_EQ(root->getCoreKeyframeCount(), 2);
    // Cal3D keeps the keyframes sorted by time.
    EXPECT_EQ(root->getCoreKeyframe(0)->getTime(), 0.5f);
    // Index 0 is the frame at 0.5, which stands second in the file, so its origin 5 6 7 is
    // expected here.
    EXPECT_EQ(root->getCoreKeyframe(0)->getTranslation().x, 5.0f);
    EXPECT_EQ(root->getCoreKeyframe(1)->getTranslation().z, 3.0f);
    // The child sits at its parent's len in the same frame: 8 at time 0.5 and 4 at time 1.
    EXPECT_EQ(child->getCoreKeyframe(0)->getTranslation().x, 8.0f);
    EXPECT_EQ(child->getCoreKeyframe(1)->getTranslation().x, 4.0f);
    // Bone 1's own origin 7 7 7 is not used; only the parent's len places it, along x.
    EXPECT_EQ(child->getCoreKeyframe(1)->getTranslation().y, 0.0f);
    // The file gives 1 for this component and the keyframe holds -1: the sign is turned on
    // reading.
    EXPECT_EQ(child->getCoreKeyframe(1)->getRotation().y, -1.0f);
}

TEST(TextAnimation, RefusesDamagedFilesWithAReason)
{
    // BonesCount 16 is the largest allowed, so this text passes that check and is refused for the
    // seventeenth bone its frame closes.
    std::string seventeen = "(Animation duration 1 BonesCount 16 Frames 1 (Frame";
    for (int i = 0; i < 17; ++i) seventeen += " len 1 end";
    seventeen += "))";
    struct Case {
        std::string text;
        const char* reason;
    };
    // Two rows reach "moves bone 2" differently: three bones in one frame, or a duration of 0 that
    // shifts two bones from ids 0 and 1 to 2 and 3. The value 1e40 is too large for a float, whose
    // limit is about 3.4e38, so it counts as not finite.
    const Case cases[] = {
        {"(Animation duration 1 BonesCount 1 Frames 0)", "Frames 0 is below 1"},
        {"(Animation duration 1 BonesCount 1 Frames -7)", "Frames -7 is below 1"},
        {"(Animation duration 1 BonesCount 1 Frames 2 " + Frame(0, 1) + Frame(1, 1) + Frame(2, 1) + ")",
         "more Frame lists than Frames 2"},
        {"(Animation duration 1 BonesCount 1 Frames 2 " + Frame(0, 1) + ")", "1 Frame lists where Frames is 2"},
        {"(Animation duration 1 BonesCount 1 " + Frame(0, 1) + " Frames 1)", "a Frame list comes before Frames"},
        {"(Animation duration 1 BonesCount 1 Frames 1 Frames 1 " + Frame(0, 1) + ")", "Frames is given twice"},
        {"(Animation duration 1 BonesCount 2 Frames 1 " + Frame(0, 1) + ")", "closes 1 bones where BonesCount is 2"},
        {"(Animation duration 1 BonesCount 17)", "BonesCount 17 lies outside 1 to 16"},
        {seventeen, "more than 16 bones"},
        {"(Animation duration 1 BonesCount 3 Frames 1 " + Frame(0, 3) + ")", "moves bone 2, but the skeleton has 2"},
        {"(Animation duration 0 BonesCount 2 Frames 1 " + Frame(0, 2) + ")", "moves bone 2, but the skeleton has 2"},
        {"(Animation duration -1 BonesCount 1)", "duration -1 is negative"},
        {"(Animation duration 1e40)", "the duration is not a finite number"},
        {"(Animation duration 1 BonesCount 1 Frames 1 (Frame time 1e99 end))", "time is not a finite number"},
        {"(Animation duration 1 BonesCount 1 Frames 1 (Frame QUATERNION 0 0 1))", "Parcon"},
        {"(Animation duration)", "Parcon"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier one cannot satisfy the checks.
        testutil::ScopedTraceCapture log;
        EXPECT_FALSE(LoadCal3DAnimationText(c.text, "bad.raw", 2)) << c.text;
        EXPECT_NE(log.Text().find("Text animation \"bad.raw\" refused:"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.text << "\n" << log.Text();
    }
}

TEST(TextAnimation, ReadsDataFilesThroughTheFileLayer)
{
    testutil::ScopedRoots roots;
    const GeneratedModel m = testutil::TwoBoneModel();
    testutil::WriteFile(roots.Game("data/models/arm/Arm_Raise.raw"), GenerateAnimationText(m, m.animations[0]));
    // The path differs from the written one in letter case and separators, and must still find the
    // file.
    HeldAnimation a{LoadCal3DAnimationTextFile("data\\MODELS\\arm\\arm_raise.raw", 2)};
    ASSERT_TRUE(a.animation);
    EXPECT_EQ(a.animation->getTrackCount(), 2u);

    testutil::ScopedTraceCapture log;
    // A file that does not exist gives null and the same "refused" message as a damaged one.
    EXPECT_FALSE(LoadCal3DAnimationTextFile("data\\models\\arm\\none.raw", 2));
    EXPECT_NE(log.Text().find("Text animation \"data\\models\\arm\\none.raw\" refused"), std::string::npos)
        << log.Text();
}

} // namespace
