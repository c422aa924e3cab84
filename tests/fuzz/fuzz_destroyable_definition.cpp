// Fuzz target for the definition keywords of destroyable and moving objects: any text is loaded
// as a definition into a real ToDestroy and a real MovingObject (without a location or a model
// cache). Whatever the keywords say, loading never crashes; the objects then copy, take damage,
// die and keep a health bar whose filled part stays within its span.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "fuzz_core_common.h"
#include "objects/MovingObject.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Exercise(ToDestroy& object, const char* file)
{
    try {
        object.Load(file, false);
    } catch (const Exception&) {
        // a malformed definition: the parser's or a reader's error
    }
    auto copy = object.Clone();
    if (!dynamic_cast<ToDestroy*>(copy.get())) std::abort();
    const HealthBarLayout b = LayoutHealthBar(1024, 768, 100.0f, 50.0f, object.hp, object.maxHp);
    if (b.filled < 0 || (b.filled > 0 && b.filled > b.innerRight - b.innerLeft)) std::abort();
    object.TakeDamage(object.hp + 1.0f);
    if (object.canGetDamage && std::isfinite(object.hp) && object.hp != 0.0f) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("destroyable_definition");
    std::filesystem::create_directories(dir);
    platform::SetGameDirectory(dir);
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    const char* seeds[] = {
        "(hp 50 100)\n(onDie \"Died\")\n(dieSound \"crash.wav\")\n(boundingRadius 1.5)\n(targetHeight 0.25)\n",
        "(itemOnDie 0.5 2)\n(itemOnDie \"data\\\\objects\\\\coin.item\")\n(items 1)\n(timeRemoveAfterDie 3)\n",
        "(visibleForMissiles 0)\n(canGetDamage 0)\n(rotateSpeed 180)\n(hp)\n(onDie (x))\n(itemOnDie)\n",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(seedDir) + "/destroyable_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    WriteFile(fuzzcore::WorkDir("destroyable_definition") + "/fuzz.ToDestroy", text);
    ToDestroy destroyable;
    Exercise(destroyable, "fuzz.ToDestroy");
    MovingObject mover;
    Exercise(mover, "fuzz.ToDestroy");
    return 0;
}
