// Fuzz target for ribbon shaft files ("fxwshaftEx"), made by extension through the live list.
#include "tests/fuzz/fuzz_fx_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    fuzzfx::WriteSeeds({Seed("fxwshaftEx")
                            .Key("colorLeft", {"1", "0", "0", "1"})
                            .Key("colorRight", {"0", "0", "1", "0.5"})
                            .Key("lifeTime", {"0.5"})
                            .Key("width", {"2"}),
                        Seed("fxwshaftEx").Key("width", {"-1"}).Key("lifeTime", {"0"})},
                       "fxwshaftEx");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxwshaftEx");
    return 0;
}
