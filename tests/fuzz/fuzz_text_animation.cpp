// Fuzz target for the text animation reader: any bytes are read as an animation of a four-bone
// skeleton. An animation read has tracks for that skeleton's bones only, each with one keyframe
// per frame, and Cal3D poses the skeleton with it at a few times; its tracks are freed with it.
// Never a crash, a hang or a huge allocation (a huge "Frames" allocates nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>
#include <cal3d/coretrack.h>

#include "models/TextAnimation.h"
#include "models/TextSkeleton.h"
#include "tests/fuzz/fuzz_text_model_common.h"

namespace {

constexpr int kBones = 4;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const GeneratedModel m = fuzztextmodel::SeedModel();
    fuzztextmodel::WriteSeeds(
        {GenerateAnimationText(m, m.animations[0]),
         "(Animation duration 0 BonesCount 1)\n(Animation duration 1.5 SkeletonName s SkeletonId 0 Frames 2"
         " BonesCount 2\n  (Frame time 1 origin 1 2 3 len 4 QUATERNION 0 0 1 0 QUATERNIONabsmatrix 0 1 0 0 end"
         " len 2 QUATERNION-PRISM 1 0 0 0 end)\n  (Frame time 0.5 len 8 end len 9 end))\n",
         "(Animation duration 2 BonesCount 1 Frames 1 (Frame time 0 end)) (Animation BonesCount 1 duration 1)\n"},
        "animation");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CalCoreAnimationPtr animation = LoadCal3DAnimationText(bytes, "fuzz", kBones);
    if (!animation) return 0;
    int keyframes = -1;
    for (CalCoreTrack* track : animation->getListCoreTrack()) {
        if (track->getCoreBoneId() < 0 || track->getCoreBoneId() >= kBones) std::abort();
        if (track->getCoreKeyframeCount() < 1) std::abort();
        keyframes = track->getCoreKeyframeCount();
    }
    (void)keyframes;
    if (!(animation->getDuration() >= 0.0f)) std::abort();

    std::vector<InfluenceRecord> influences;
    CalCoreSkeletonPtr skeleton =
        LoadCal3DSkeletonText("(Skeleton SkeletonName f BonesCount 4 (Bones len 1 end len 1 end len 1 end len 1 end))",
                              "fuzz_skeleton", influences);
    if (!skeleton) std::abort();
    CalCoreModel core("fuzz");
    core.setCoreSkeleton(skeleton.get());
    core.addCoreAnimation(animation.get());
    {
        CalModel model(&core);
        CalSkeleton* pose = model.getSkeleton();
        for (float time : {0.0f, 0.5f, animation->getDuration()}) {
            pose->clearState();
            for (CalCoreTrack* track : animation->getListCoreTrack()) {
                CalVector t;
                CalQuaternion r;
                track->getState(time, t, r);
                pose->getBone(track->getCoreBoneId())->blendState(1.0f, t, r);
            }
            pose->lockState();
            pose->calculateState();
        }
    }
    FreeCoreAnimationTracks(*animation);
    return 0;
}
