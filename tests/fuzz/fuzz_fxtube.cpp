// Fuzz target for the ring tube ("fxtube") definition file, made through FxList::Create by its
// extension (tests/fuzz/fuzz_fx_kind_common.h says what every input must keep).
#include "fuzz_fx_kind_common.h"

namespace {

// Pairs a small seed corpus with a one-call fuzz entry. Seeds() returns fresh descriptions by
// value and runs only if the start-up hook finds FUZZ_WRITE_SEEDS; the entry point then works from
// the raw bytes alone.
std::vector<fxgen::EffectFileDescription> Seeds()
{
    std::vector<fxgen::EffectFileDescription> seeds;
    {
        fxgen::EffectFileDescription d{"tube", "fxtube", {}, {}};
        d.Key("ringPoints", {"8"}).Key("size", {"2"}).Key("lifeTime", {"0.3"}).Key("sourceColor", {"1", "0", "0", "1"});
        d.Key("destColor", {"1", "0", "0", "0"}).Key("fileNameMask", {"tube%02d.tga", "4"}).Key("transparent", {"2"});
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"bad", "fxtube", {}, {}};
        // By printf rules %% is a literal percent sign, so 100%%%d with 2 gives 100%2. ringPoints
        // appears twice, first as 0 and then with no value.
        d.Key("ringPoints", {"0"})
            .Key("globalLifeTime", {"1"})
            .Key("fileNameMask", {"100%%%d", "2"})
            .Raw("(ringPoints)");
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"wide", "fxtube", {}, {}};
        d.Key("ringPoints", {"360"}).Key("lifeTime", {"1e9"}).Key("moveWithModel", {"1"}).Key("frameRate", {"0"});
        seeds.push_back(d);
    }
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // getenv gives null only when the variable is unset; one set to an empty string still reaches
    // WriteSeeds.
    if (const char* dir = std::getenv("FUZZ_WRITE_SEEDS")) fuzzfx::WriteSeeds(dir, Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzfx::RunOne("fxtube", "fxtube", data, size);
}
