// Fuzz target for extended-model definitions: any text is read as a definition (the parser's
// errors are engine exceptions with a message); what was read is used the way the engine uses
// it: models made from every variant, their animations, texture sets and grid nodes exercised.
// The meshes the seeds name are generated into a private game directory, so the variants load
// real meshes and frame animations. Never a crash, a hang or a huge allocation (masks naming
// thousands of frames are refused); a kept variant always has a model file, a weight of at
// least 1 and a size above 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/Engine.h"
#include "core/text/Parcon.h"
#include "fuzz_core_common.h"
#include "platform/PathResolver.h"
#include "scene/ExtModelDef.h"
#include "scene/ExtendedModel.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "scene/SceneLocation.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The game directory of the run, with the meshes the seeds name.
void MakeGameDirectory()
{
    const std::string& dir = fuzzcore::WorkDir("ext_model_def");
    std::filesystem::create_directories(dir + "/data");
    const std::string box = WriteMdl2({MakeBoxSubMesh("t", {-1, -1, 0}, {1, 1, 2})});
    WriteFile(dir + "/a.mdl", box);
    WriteFile(dir + "/data/tree.mdl", box);
    WriteFile(dir + "/data/bush.mdl", WriteMdl2({MakeBoxSubMesh("b", {-2, -2, 0}, {2, 2, 1})}));
    for (int k = 0; k < 3; ++k) {
        const float top = 2.0f + static_cast<float>(k);
        WriteFile(dir + "/k" + std::to_string(k) + ".mdl", WriteMdl2({MakeBoxSubMesh("t", {-1, -1, 0}, {1, 1, top})}));
    }
    // A key frame of another structure: an animation mixing it in is refused.
    WriteFile(dir + "/odd.mdl",
              WriteMdl2({MakeBoxSubMesh("t", {0, 0, 0}, {1, 1, 1}), MakeBoxSubMesh("u", {0, 0, 1}, {1, 1, 2})}));
    platform::SetGameDirectory(dir);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeGameDirectory();
    const char* dir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!dir) return 0;
    const char* seeds[] = {
        "(mdl (fileName \"data\\\\tree.mdl\") (size 2) (sizePartition 80 120) (probability 3) (changeDir 1))\n"
        "(mdl (fileName \"data\\\\bush.mdl\") (fillType circle 24) (placeOnVertex main) (placeOnVertex edge))\n",
        "(mdl (fileName \"a.mdl\") (subMesh 0 (frame \"t\" 0.5) (frameRate 4) (fileNameMask \"w%02d\" 2 5)"
        " (moveU 0.1) (color 1 0 0) (averageColor 1)) (txr night (subMesh 0 (frame \"n\"))) (actTxr night))\n",
        "(mdl (fileName \"a.mdl\") (anim (name \"idle\") (frameRate 10) (frames \"k%d.mdl\" 3) (sound \"s.wav\" 1 0.5))"
        " (vMoveSpeed 1 2) (vMoveDist 0.5) (vMoveType DOWN) (acceptOnPath HERO ENEMY) (exceptOnPath NPC)"
        " (_maxForceAlpha hi) (mapColor 1 1 0 1) (dynamicAction (objects HERO) (dist 50)))\n",
        "(mdl (fileName \"a.mdl\") (anim (name \"walk\") (frameTime 0.2) (frame \"k0.mdl\") (frame \"odd.mdl\"))"
        " (anim (name \"idle\") (frames \"k%d.mdl\" 1 2)) (vMoveSpeed 0 0) (vMoveDist 0 0))\n"
        "(mdl (fileName \"data\\\\bush.mdl\") (probability 0))\n",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(dir) + "/extdef_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    class Grid : public SceneLocation {
    public:
        int GridWidth() const override { return 4; }
        int GridHeight() const override { return 4; }
        float CellSize() const override { return 2.0f; }
    } location;
    try {
        Parcon parser;
        parser.ParseMemory(reinterpret_cast<const char*>(data), size, "fuzz");
        if (!parser.Root()) return 0;
        ExtModelDef def;
        def.ReadTree(*parser.Root(), "fuzz", &location);
        for (const auto& variant : def.variants)
            if (!variant->modelFile || variant->probability < 1 || !(variant->size > 0.0f)) std::abort();
        for (std::size_t i = 0; i < def.variants.size() && i < 8; ++i) {
            auto model = def.CreateModel(&location);
            if (!model) break;
            def.SetVariant(*model, static_cast<int>(i));
            actFrameTime = 0.1;
            model->visible = true;
            for (int k = 0; k < 3; ++k) {
                model->UpdateFrame();
                model->UpdateFrameVisible();
            }
            // Vertical motion never turns into NaN (a zero amplitude is no motion).
            if (!std::isfinite(model->vMoveFrequency) || std::isnan(model->motion.x)) std::abort();
            if (model->vertexCopies)
                for (const auto& copy : *model->vertexCopies)
                    for (const Vector3& p : copy.positions)
                        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
            GridNodeList nodes;
            model->AcceptGridNode(4, 4, &nodes, false, true);
            model->StopAnim();
        }
    } catch (const Exception&) {
        // a malformed definition: the parser's or a reader's error
    }
    MdlMeshCache::Clear();
    return 0;
}
