// Fuzz target for the location record reader with terrain effects: the first byte chooses the
// type string (one of the twelve classes, or a wrong-case one), the rest is the remainder of the
// record "(obj TYPE ...)": its "init" list with the create argument and any property lists.
// Whatever the text, the reader raises the parser's error, skips the record, or gives an effect
// of that class that steps, copies and is destroyed; and the create argument it writes back reads
// back as the same argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/text/Parcon.h"
#include "location/Location.h"
#include "platform/PathResolver.h"
#include "scene/BaseObject.h"
#include "scene/SceneObject.h"
#include "scene/TerrainEffectsPort.h"
#include "terrain_effects/TerrainEffectsSubsystem.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

const char* const kTypes[] = {"TE_FOG",        "TE_WAVEGEN",   "TE_MOVINGOBJECT", "TE_ANIM",     "TE_PARTICLE",
                              "TE_WEAPONFIRE", "TE_SHOCKWAVE", "TE_PLANT",        "TE_MDL_ANIM", "SHAFT",
                              "TORCH",         "WATERFALL",    "te_fog"};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];

const std::string& GameDir() { return fuzzcore::WorkDir("terrain_effect_records"); }

Location& Owner()
{
    static Location location;
    return location;
}

std::string Definition(const char* type) { return std::string("fx\\") + type + ".def"; }

std::string Seed(std::size_t type, const std::string& rest) { return std::string(1, static_cast<char>(type)) + rest; }

// The object an "obj" record text gives, or null (skipped, or the parser's error).
std::unique_ptr<SceneObject> Read(const std::string& text)
{
    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "record");
    const ParconNode* root = parser.Root();
    if (!root) return nullptr;
    for (std::size_t i = 1; i < root->Count(); ++i) {
        const ParconNode* entry = root->At(i);
        if (!entry->IsList() || !entry->Name() || std::strcmp(entry->Name(), "obj") != 0) continue;
        std::vector<SceneObject*> read;
        std::vector<BASE_OBJECT*> devObjects;
        return ReadSceneObjectEntry(&Owner(), *entry, nullptr, read, devObjects, nullptr);
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::SetGameDirectory(GameDir());
    ports::SetTerrainEffectsPort(&TerrainEffects());
    const std::uint8_t colour[3] = {200, 100, 50};
    std::string error;
    for (std::size_t i = 0; i + 1 < kTypeCount; ++i) {
        const std::string texture = std::string("fx\\") + kTypes[i];
        if (!WriteEffectDefinition({Definition(kTypes[i]), kTypes[i], StandardDefinitionRows(kTypes[i], texture)},
                                   GameDir(), texture, colour, &error))
            std::abort();
    }
    std::vector<std::string> seeds;
    for (std::size_t i = 0; i < kTypeCount; ++i)
        seeds.push_back(Seed(i, "(init \"" + Definition(kTypes[i < kTypeCount - 1 ? i : 0]) +
                                    "\")\n (_id 3)\n (pos 1 2 3)\n (dir 0 0 1)\n (scale 2 2 2))"));
    seeds.push_back(Seed(1, "(init \"fx\\TE_WAVEGEN.def\" 47))"));
    seeds.push_back(Seed(1, "(init \"fx\\TE_WAVEGEN.def\" 999999999))"));
    seeds.push_back(Seed(5, "(init \"fx\\TE_WEAPONFIRE.def\" 1.5 12.345 -3))"));
    seeds.push_back(Seed(10, "(pos 1 2 3))"));
    seeds.push_back(Seed(8, "(init \"../outside.def\"))"));
    seeds.push_back(Seed(9, "(init \"a\\\")b\"))"));
    seeds.push_back(Seed(11, "(init 12))"));
    seeds.push_back(Seed(0, "(init))"));
    fuzzimage::WriteSeeds(seeds, "rec");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(GameDir());
        ports::SetTerrainEffectsPort(&TerrainEffects());
        return true;
    }();
    (void)ready;
    if (size < 1 || size > 4096) return 0;
    const char* type = kTypes[data[0] % kTypeCount];
    const std::string text =
        std::string("(obj ") + type + " " + std::string(reinterpret_cast<const char*>(data + 1), size - 1) + "\n";
    std::unique_ptr<SceneObject> object;
    try {
        object = Read(text);
    } catch (const Exception&) {
        return 0;
    }
    if (!object) return 0;
    if (std::strcmp(type, "te_fog") == 0) std::abort(); // no effect for a wrong-case type
    if (std::strcmp(object->GetClassName(), type) != 0) std::abort();
    object->UpdateFrame();
    object->UpdateFrameVisible();
    object->UpdateTick();
    object->UpdateTickVisible();
    object->ScaleStep(1 | 4 | 8 | 16);
    object->RotateStep(14);
    std::unique_ptr<SceneObject> copy = object->Duplicate();
    if (!copy || std::strcmp(copy->GetClassName(), type) != 0) std::abort();
    copy->Assign(*object);
    copy.reset();
    // What it writes back reads back the same (a record without an "init" list gives an effect
    // without a definition, whose empty name reads back as nothing).
    const std::string argument = object->GetCreateArgument();
    if (argument.size() > 2 && argument.compare(0, 1, "\"") == 0 && argument.compare(0, 2, "\"\"") != 0) {
        std::unique_ptr<SceneObject> again;
        try {
            again = Read(std::string("(obj ") + type + " (init " + argument + "))\n");
        } catch (const Exception&) {
            std::abort();
        }
        if (!again || again->GetCreateArgument() != argument) std::abort();
    }
    object.reset();
    if (!Owner().waveGenerators.empty()) std::abort(); // destroyed rings took their generators
    return 0;
}
