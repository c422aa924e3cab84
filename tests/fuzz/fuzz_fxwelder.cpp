// Fuzz target for the welding arc ("fxwelder") definition file, made through FxList::Create by its
// extension (tests/fuzz/fuzz_fx_kind_common.h says what every input must keep).
#include "fuzz_fx_kind_common.h"

namespace {

// Offers two definitions as seeds, one with moderate values and one with extremes, and runs every
// input through the shared runner. The seeds are written at start-up, before any input, and only
// on request through the environment.
std::vector<fxgen::EffectFileDescription> Seeds()
{
    std::vector<fxgen::EffectFileDescription> seeds;
    {
        fxgen::EffectFileDescription d{"arc", "fxwelder", {}, {}};
        // The randomRange is fractional, so turning it into an int would drop it to 2.
        d.Key("size", {"2"}).Key("width", {"30"}).Key("lifeTime", {"1"}).Key("randomRange", {"2.7"});
        d.Key("changeTime", {"0.1"})
            .Key("blink", {"30"})
            .Key("sequenced", {"1"})
            .Key("fileNameMask", {"arc%d.tga", "3"});
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"odd", "fxwelder", {}, {}};
        // %x prints in hexadecimal and %% is a literal percent sign, so 10 gives a%.
        d.Key("randomRange", {"1e30"})
            .Key("changeTime", {"0"})
            .Key("frameRate", {"0"})
            .Key("fileNameMask", {"%x%%", "2"});
        d.Raw("(color 1 1)");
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
    return fuzzfx::RunOne("fxwelder", "fxwelder", data, size);
}
