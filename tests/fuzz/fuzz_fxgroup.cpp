// Fuzz target for effect group files ("fxgroup"), made by extension through the live list; the
// seeds name member files beside the input, and the input itself (a group naming itself).
#include "tests/fuzz/fuzz_fx_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    fuzzfx::WriteSeeds(
        {Seed("fxgroup").Key("lifeTime", {"0.5"}).Key("Fx", {"member.fxlight"}).Key("Fx", {"member.fxanim"}),
         Seed("fxgroup").Key("lifeTime", {"1"}).Key("Fx", {"fuzz.fxgroup"}).Key("Fx", {"fuzz.fxgroup"}),
         Seed("fxgroup").Key("Fx", {"none.xyz"}).Key("lifeTime", {"-1"})},
        "fxgroup");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxgroup");
    return 0;
}
