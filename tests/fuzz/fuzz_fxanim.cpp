// Fuzz target for animated sprite files ("fxanim"), made by extension through the live list.
#include "tests/fuzz/fuzz_fx_common.h"

// Hands each fuzz input, unchanged and whatever its length, to the shared effect runner under the
// extension "fxanim". libFuzzer calls the initializer once before the first input, and there the
// seed definitions go to the shared writer under the same name. This code keeps no state of its
// own between the two calls.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    // The masks differ in printf form: frame%02d pads its number, so 1 reads frame01, where
    // frame%d gives frame1. The last seed pairs a frameRate of zero with a key that has no values.
    fuzzfx::WriteSeeds({Seed("fxanim")
                            .Key("width", {"5"})
                            .Key("height", {"8"})
                            .Key("lifeTime", {"1"})
                            .Key("globalLifeTime", {"2"})
                            .Key("fileNameMask", {"frame%d", "2"})
                            .Key("frameTime", {"1", "0.5"})
                            .Key("alphaBlendable", {"1"})
                            .Key("sourceSize", {"1"})
                            .Key("destSize", {"3"}),
                        Seed("fxanim")
                            .Key("billboard", {"1"})
                            .Key("rotate", {"2"})
                            .Key("fileNameMask", {"frame%d", "0", "1"})
                            .Key("randomanim", {"1"}),
                        Seed("fxanim")
                            .Key("flat", {"1"})
                            .Key("sequencedAnim", {"1"})
                            .Key("fileNameMask", {"frame%02d", "1"})
                            .Key("blink", {"50"})
                            .Key("sequenced", {"1"}),
                        Seed("fxanim")
                            .Key("verticalBillboard", {"1"})
                            .Key("frameRate", {"0"})
                            .Key("color", {"1", "0", "0", "1"})
                            .Key("immortal")},
                       "fxanim");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxanim");
    return 0;
}
