// Fuzz target for light effect files ("fxlight"), made by extension through the live list.
#include "tests/fuzz/fuzz_fx_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    fuzzfx::WriteSeeds({Seed("fxlight").Key("color", {"1", "0.5", "0"}).Key("range", {"40"}).Key("blink", {"1"}),
                        Seed("fxlight").Key("range", {"0"}).Key("attenuation0", {"1"}).Key("attenuation2", {"0"}),
                        Seed("fxlight").Key("attenuation1", {"-3"}).Key("range", {"-1"})},
                       "fxlight");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxlight");
    return 0;
}
