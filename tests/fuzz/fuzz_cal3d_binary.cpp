// Fuzz target for binary Cal3D files, read by the engine's reader: the first byte chooses the kind
// (skeleton, mesh, animation, material), the rest is the file. Whatever the bytes, the reader
// never reads past them; a mesh accepted has no face or spring naming a vertex outside its
// submesh; a mesh or animation accepted is checked against the generated skeleton the way model
// descriptions check them, and a mesh that passes is attached to a model instance and skinned.
// Never a crash, a hang, a leak or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include "models/Cal3DBinary.h"
#include "models/TextAnimation.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_text_model_common.h"
#include "tools/models/ModelGenerator.h"

namespace {

// The bytes Cal3D's saver writes for a core object (it writes files only).
template <typename Save>
std::string Saved(Save&& save)
{
    const std::string name = fuzzcore::WorkDir("cal3d_binary") + "/saved";
    std::string bytes;
    if (save(name)) {
        FILE* f = std::fopen(name.c_str(), "rb");
        char buffer[4096];
        std::size_t n;
        while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        if (f) std::fclose(f);
    }
    std::remove(name.c_str());
    return bytes;
}

CalCoreModel& Skeletal()
{
    static CalCoreModel* core = [] {
        auto* c = new CalCoreModel("fuzz");
        c->setCoreSkeleton(BuildCoreSkeleton(fuzztextmodel::SeedModel()).get());
        return c;
    }();
    return *core;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const GeneratedModel model = fuzztextmodel::SeedModel();
    CalCoreSkeletonPtr skeleton = BuildCoreSkeleton(model);
    CalCoreMeshPtr mesh = BuildCoreMesh(model);
    CalCoreAnimationPtr animation = BuildCoreAnimation(model, model.animations[0]);
    CalCoreMaterialPtr material(new CalCoreMaterial());
    const CalCoreMaterial::Color grey = {128, 128, 128, 255};
    material->setAmbientColor(grey);
    material->setDiffuseColor(grey);
    material->setSpecularColor(grey);
    material->setShininess(0.0f);
    material->reserve(1);
    const std::string seeds[] = {
        "s" + Saved([&](const std::string& n) { return CalSaver::saveCoreSkeleton(n, skeleton.get()); }),
        "m" + Saved([&](const std::string& n) { return CalSaver::saveCoreMesh(n, mesh.get()); }),
        "a" + Saved([&](const std::string& n) { return CalSaver::saveCoreAnimation(n, animation.get()); }),
        "t" + Saved([&](const std::string& n) { return CalSaver::saveCoreMaterial(n, material.get()); }),
    };
    FreeAnimationTracks(*animation);
    // Found: a face naming a vertex far outside its submesh (the last id of the file) had Cal3D's
    // loader read at a wild address; an animation refused at a track without keyframes leaked
    // the track, one refused past its last byte leaked the keyframes read.
    auto withInteger = [](std::string bytes, std::size_t at, std::int32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const std::string farFace = withInteger(seeds[1], seeds[1].size() - 4, 1000000);
    // In the animation after its kind byte: magic, version, duration, track count, then the first
    // track's bone and keyframe count.
    const std::string noKeys = withInteger(seeds[2], 1 + 20, 0);
    const std::string cutKeys = seeds[2].substr(0, seeds[2].size() - 8);
    fuzztextmodel::WriteSeeds({seeds[0], seeds[1], seeds[2], seeds[3], farFace, noKeys, cutKeys}, "cal3d_binary");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const unsigned char* bytes = data + 1;
    const std::size_t n = size - 1;
    CalCoreModel core("fuzz");
    CalCoreModel& skeletal = Skeletal();
    switch (data[0]) {
    case 's': LoadSkeletonBytes(core, bytes, n, "fuzz"); break;
    case 'm': {
        core.setCoreSkeleton(skeletal.getCoreSkeleton());
        const int id = LoadMeshBytes(core, bytes, n, "fuzz");
        if (id < 0) break;
        // What Cal3D indexes with is inside its submesh before Cal3D sees the mesh.
        for (CalCoreSubmesh* submesh : core.getCoreMesh(id)->getVectorCoreSubmesh()) {
            const int vertices = submesh->getVertexCount();
            for (const CalCoreSubmesh::Face& face : submesh->getVectorFace())
                for (int v : face.vertexId)
                    if (v < 0 || v >= vertices) std::abort();
            for (const CalCoreSubmesh::Spring& spring : submesh->getVectorSpring())
                for (int v : spring.vertexId)
                    if (v < 0 || v >= vertices) std::abort();
        }
        if (!MeshBonesValid(*core.getCoreMesh(id), core.getCoreSkeleton())) break;
        CalModel model(&core);
        model.attachMesh(id);
        CalRenderer* renderer = model.getRenderer();
        if (renderer->beginRendering()) {
            for (int s = 0; s < renderer->getSubmeshCount(0); ++s) {
                if (!renderer->selectMeshSubmesh(0, s)) continue;
                std::vector<float> buffer(static_cast<std::size_t>(renderer->getVertexCount()) * 9 + 9);
                renderer->getVerticesAndNormals(buffer.data(), 36);
            }
            renderer->endRendering();
        }
        break;
    }
    case 'a': {
        core.setCoreSkeleton(skeletal.getCoreSkeleton());
        const int id = LoadAnimationBytes(core, bytes, n, "fuzz");
        if (id < 0) break;
        CalCoreAnimation* animation = core.getCoreAnimation(id);
        // Tracks for missing bones are what descriptions refuse; the valid ones can be played.
        if (AnimationBonesValid(*animation, core.getCoreSkeleton())) {
            CalModel model(&core);
            CalSkeleton* skeleton = model.getSkeleton();
            skeleton->clearState();
            for (CalCoreTrack* track : animation->getListCoreTrack()) {
                CalVector t;
                CalQuaternion r;
                track->getState(animation->getDuration() * 0.5f, t, r);
                skeleton->getBone(track->getCoreBoneId())->blendState(1.0f, t, r);
            }
            skeleton->lockState();
            skeleton->calculateState();
        }
        FreeCoreAnimationTracks(*animation);
        break;
    }
    default: LoadMaterialBytes(core, bytes, n, "fuzz"); break;
    }
    return 0;
}
