// Fuzz target for the crossed-beam trail ("fxcross") definition file, made through FxList::Create by its
// extension (tests/fuzz/fuzz_fx_kind_common.h says what every input must keep).
#include "fuzz_fx_kind_common.h"

namespace {

// Builds three fixed definitions for the corpus and passes fuzz bytes to the shared runner for
// this kind. The definitions are made only when FUZZ_WRITE_SEEDS is set, during libFuzzer's single
// start-up call. Inputs do not depend on them: each goes straight to RunOne, whose result is
// returned to libFuzzer.
std::vector<fxgen::EffectFileDescription> Seeds()
{
    std::vector<fxgen::EffectFileDescription> seeds;
    {
        fxgen::EffectFileDescription d{"beam", "fxcross", {}, {}};
        d.Key("distance", {"2"}).Key("size", {"1"}).Key("lifeTime", {"0.3"}).Key("color", {"1", "0", "0", "1"});
        d.Key("fileNameMask", {"spark%02d.tga", "3"}).Key("frameTime", {"1", "0.5"}).Key("sequencedAnim", {"1"});
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"odd", "fxcross", {}, {}};
        d.Key("distance", {"0"}).Key("globalLifeTime", {"1"}).Key("blink", {"1"}).Key("sequenced", {"1"});
        // %s and %n take pointers in printf, not a frame number. Raw adds a second distance, this
        // one without a value.
        d.Key("fileNameMask", {"%s%n%d", "2", "1000000000"}).Key("frameRate", {"0"}).Raw("(distance)");
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"tiny", "fxcross", {}, {}};
        // Tiny but not zero, so a test for exactly zero does not catch it.
        d.Key("distance", {"0.00001"})
            .Key("lifeTime", {"1e30"})
            .Key("randomanim", {"1"})
            .Key("fileNameMask", {"a%d", "2"});
        seeds.push_back(d);
    }
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("FUZZ_WRITE_SEEDS")) fuzzfx::WriteSeeds(dir, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzfx::RunOne("fxcross", "fxcross", data, size);
}
