// Fuzz target for the ".missile" definition keywords: any text is loaded as a definition into a
// real Missile (without a location or a model cache). Whatever the keywords say, loading never
// crashes; the missile then clones with its effect lists, keeps its damaged ids sorted, launches
// (or refuses and finishes) without a location, steps its flight to the end of its life time and
// gives back every effect-cache reference it took.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "fuzz_core_common.h"
#include "fx/FxCache.h"
#include "objects/Missile.h"
#include "platform/PathResolver.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Exercise(Missile& missile)
{
    auto copy = missile.Clone();
    auto* clone = dynamic_cast<Missile*>(copy.get());
    if (!clone || clone->fxHit != missile.fxHit || clone->targetType != missile.targetType) std::abort();
    for (std::int32_t id : {5, 1, 5, 3}) clone->MarkDamaged(id);
    if (!std::is_sorted(clone->except.begin(), clone->except.end()) || clone->except.size() != 3) std::abort();
    if (clone->Launch(Vector3(0.0f, 1.0f, 0.0f), Vector3(30.0f, 1.0f, 40.0f), nullptr)) {
        // Without a location a flight only ends at its life time; cap the steps for long ones.
        actFrameTime = 0.25;
        for (int i = 0; i < 200 && clone->IsFlying() && !clone->remove; ++i) clone->UpdateFlight();
    } else if (!clone->remove) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string& dir = fuzzcore::WorkDir("missile_definition");
    std::filesystem::create_directories(dir + "/data/fx");
    platform::SetGameDirectory(dir);
    WriteFile(dir + "/data/fx/spark.fxlight", "(color 1 1 1)\n(range 10)\n");
    const char* seedDir = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seedDir) return 0;
    const char* seeds[] = {
        "(speed 200 250)\n(lifeTime 2)\n(raduis 0.5)\n(maxDamageCount 3)\n(targetType \"TO_DESTROY\" \"ENEMY\")\n",
        "(skew 1 40)\n(speed 1)\n(fxHit \"data\\\\fx\\\\spark.fxlight\")\n(fxStop \"data\\\\fx\\\\spark.fxlight\")\n",
        "(speed)\n(skew (x) (y))\n(targetType (HERO) \"nobody\")\n(fxFly \"missing.none\")\n(lifeTime -1)\n",
    };
    for (std::size_t i = 0; i < sizeof seeds / sizeof seeds[0]; ++i)
        WriteFile(std::string(seedDir) + "/missile_" + std::to_string(i), seeds[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    WriteFile(fuzzcore::WorkDir("missile_definition") + "/fuzz.missile", text);
    const std::size_t held = fxCache.Count();
    {
        Missile missile;
        try {
            missile.Load("fuzz.missile", false);
        } catch (const Exception&) {
            // a malformed definition: the parser's or a reader's error
        }
        Exercise(missile);
    }
    if (fxCache.Count() != held) std::abort();
    return 0;
}
