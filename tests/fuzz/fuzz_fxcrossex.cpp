// Fuzz target for the crossed ribbon trail ("fxcrossEx") definition file, made through FxList::Create by its
// extension (tests/fuzz/fuzz_fx_kind_common.h says what every input must keep).
#include "fuzz_fx_kind_common.h"

namespace {

// Supplies seed definitions on request and runs each input as a definition of this kind. Start-up
// and fuzzing are joined only by the extension, which the descriptions and the RunOne call must
// spell alike.
std::vector<fxgen::EffectFileDescription> Seeds()
{
    std::vector<fxgen::EffectFileDescription> seeds;
    {
        fxgen::EffectFileDescription d{"ribbon", "fxcrossEx", {}, {}};
        d.Key("size", {"2"}).Key("lifeTime", {"0.3"}).Key("sourceColorInside", {"1", "0", "0", "1"});
        d.Key("destColorOutside", {"0", "0", "1", "0"})
            .Key("fileNameMask", {"rib%d.tga", "2", "4"})
            .Key("step", {"0.1"});
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"bunch", "fxcrossEx", {}, {}};
        d.Key("bunch", {"1"}).Key("flyDeviation", {"5"}).Key("globalLifeTime", {"0.5"}).Key("lifeTime", {"0"});
        // %d%d asks for two numbers in one name, and the raw colour has two components where the
        // first seed gives four.
        d.Key("fileNameMask", {"%d%d", "3"}).Raw("(sourceColorInside 1 1)");
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"long", "fxcrossEx", {}, {}};
        // The size is negative, and 1e30 fits a float but is far beyond the range of an int.
        d.Key("lifeTime", {"1e9"}).Key("size", {"-3"}).Key("flyDeviation", {"1e30"}).Key("frameRate", {"0"});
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
    // The two names differ in case: the second matches the extension used in Seeds(), capital E
    // included, so they are not interchangeable.
    return fuzzfx::RunOne("fxcrossex", "fxcrossEx", data, size);
}
