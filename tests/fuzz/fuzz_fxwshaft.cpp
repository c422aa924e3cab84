// Fuzz target for sprite shaft files ("fxwshaft"), made by extension through the live list.
#include "tests/fuzz/fuzz_fx_common.h"

// Registers three seed definitions at start-up, then gives every input to the shared effect
// runner. Both steps name the same extension, which must stay equal for the seeds to fit the kind
// being run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    // The distances go from 2 to exactly 0 to 0.0001, which is small yet passes a test against
    // zero.
    fuzzfx::WriteSeeds({Seed("fxwshaft")
                            .Key("distance", {"2"})
                            .Key("lifeTime", {"0.5"})
                            .Key("sourceSize", {"1"})
                            .Key("destSize", {"3"})
                            .Key("sourceColor", {"1", "0", "0", "1"})
                            .Key("destColor", {"0", "0", "1", "0"})
                            .Key("fileNameMask", {"frame%d", "2"})
                            .Key("globalLifeTime", {"0.6"}),
                        Seed("fxwshaft").Key("distance", {"0"}).Key("lifeTime", {"0"}).Key("sequencedAnim", {"1"}),
                        Seed("fxwshaft")
                            .Key("distance", {"0.0001"})
                            .Key("lifeTime", {"1"})
                            .Key("rotate", {"1"})
                            .Key("blink", {"1"})
                            .Key("immortal")},
                       "fxwshaft");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxwshaft");
    // To libFuzzer 0 is the ordinary result; -1 would keep the input out of the corpus.
    return 0;
}
