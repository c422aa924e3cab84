// Fuzz target for the text skeleton reader: any bytes are read as a skeleton file. A refused
// file leaves the influence list as it was; a skeleton read has bones whose parents come before
// them and influences that name its bones, and Cal3D computes its rest pose and a model of it.
// Never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>

#include "models/TextSkeleton.h"
#include "tests/fuzz/fuzz_text_model_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztextmodel::WriteSeeds(
        {GenerateSkeletonText(fuzztextmodel::SeedModel()),
         "(Skeleton SkeletonName a BonesCount 3 Influence 4 v 7 b 2 w 0.5 s 9\n"
         "  (Bones origin 1 2 3 len 1 QUATERNION 0 0 0.7 0.7 QUATERNIONabsmatrix 1 0 0 0 end len 2 end len 3 end))\n"
         "(Skeleton SkeletonName b BonesCount 2 (Bones len 1 QUATERNION-PRISM 0 1 0 0 end len 1 end)\n"
         "  Influence 6 v 9 b 0 w 1 s 0)\n(Skeleton SkeletonName c BonesCount 1 (Bones end))\n",
         "(Skeleton BonesCount 1 Influence 0 v 0 b 0 w 1 s 0) (Skeleton BonesCount 2 (Bones end end))\n"},
        "skeleton");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<InfluenceRecord> influences(1);
    influences[0].boneId = -5;
    CalCoreSkeletonPtr skeleton = LoadCal3DSkeletonText(bytes, "fuzz", influences);
    if (!skeleton) {
        if (influences.size() != 1 || influences[0].boneId != -5) std::abort();
        return 0;
    }
    const int bones = static_cast<int>(skeleton->getVectorCoreBone().size());
    for (int b = 0; b < bones; ++b)
        if (skeleton->getCoreBone(b)->getParentId() >= b) std::abort();
    for (std::size_t i = 1; i < influences.size(); ++i)
        if (influences[i].boneId < 0 || influences[i].boneId >= bones) std::abort();
    CalCoreModel core("fuzz");
    core.setCoreSkeleton(skeleton.get());
    CalModel model(&core);
    model.getSkeleton()->calculateState();
    return 0;
}
