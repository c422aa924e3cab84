// Fuzz target for model descriptions with their box file: the input is the description's text,
// then a zero byte, then the bytes of the model's ".box" file. The description is read through
// the model cache in a game directory holding a generated two-bone model as text files and as
// Cal3D binary files, so entries may name real skeletons, meshes and animations. A model made is
// played, advanced, asked for its events and skinned. Fatal errors (missing files, required
// values) are engine exceptions; anything else must neither crash, hang nor allocate hugely, and
// every failure leaves the cache empty with no influence records left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_text_model_common.h"
#include "tools/models/ModelGenerator.h"

namespace {

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::string& GameDir()
{
    static const std::string dir = [] {
        const std::string& d = fuzzcore::WorkDir("model_description");
        GeneratedModel model = fuzztextmodel::SeedModel();
        model.animations[0].events = {"(step 0.2)", "(sound 0.5 \"a.wav\" 1 0.5)", "(die)"};
        std::string error;
        WriteGeneratedModel(model, d, "data\\m\\txt.mdf", &error);
        WriteGeneratedModelBinary(model, d, "data\\m\\bin.mdf", &error);
        platform::SetGameDirectory(d);
        return d;
    }();
    return dir;
}

std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = GameDir();
    const std::string box = MakeBoxFile({{0, 0, 0, 1, 1, 1}});
    std::string huge = box;
    huge[0] = huge[1] = huge[2] = '\xff';
    huge[3] = '\x7f';
    fuzztextmodel::WriteSeeds(
        {ReadText(dir + "/data/m/bin.mdf") + std::string(1, '\0') + box,
         ReadText(dir + "/data/m/txt.mdf") + std::string(1, '\0') + huge,
         "(skeleton \"bin.csf\") (mesh \"bin.cmf\" (m \"t\" blendFunc sa 1-sa sort) (m \"u\" twosided) (x))\n"
         "(animation \"bin_bend.caf\" \"a.b.c.1\" (pr 0) (speed 1e30) (step left 0.1 3) (fx 0.2 \"f.fx\" -1))\n"
         "(animation \"bin_bend.caf\") (animationGroup \"g\" \"a.b.c.1\" \"0:2\" \"none\" \"1\")\n"
         "(rotate90 1) (scale 0) (pivot 1 2 3) (material \"nothing.crf\")" +
             std::string(1, '\0')},
        "model_description");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& dir = GameDir();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    WriteBytes(dir + "/data/m/fuzz.mdf", input.substr(0, zero));
    const std::string boxPath = dir + "/data/m/fuzz.box";
    if (zero == std::string::npos)
        std::remove(boxPath.c_str());
    else
        WriteBytes(boxPath, input.substr(zero + 1));

    static Cal3DModelCache cache;
    try {
        std::unique_ptr<Cal3DModel> model = cache.CreateModel("data\\m\\fuzz.mdf");
        if (model) {
            Cal3DCoreModel& core = *model->CoreModel();
            for (const auto& animation : core.animations) {
                model->PlayNamedAnimation(0, animation->name.c_str(), 0.1f, -1.0f, 1.0f);
                for (int frame = 0; frame < 3; ++frame) {
                    model->Update(0.25f);
                    int eventPosition = 0, slotPosition = 0, events = 0;
                    while (model->NextAnimEvent(eventPosition, slotPosition, 0))
                        if (++events > 100000) std::abort();
                }
                model->SetAnimTime(0, 0.3f);
            }
            for (const auto& group : core.groups) model->PlayNamedAnimation(0, group->name.c_str(), 0, 1, 1);
            model->UpdateVertexCache();
            model->GetModelMatrix();
        }
    } catch (const Exception&) {}
    if (!cache.Influences().empty() || cache.CoreModelCount() != 0) std::abort();
    return 0;
}
