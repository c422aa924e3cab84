// Fuzz target for spiral-of-effects files ("fxstech"), made by extension through the live list;
// the seeds name member files beside the input, the input itself (a ring naming itself) and a
// member file that does not exist.
#include "tests/fuzz/fuzz_fx_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using fuzzfx::Seed;
    fuzzfx::WriteSeeds({Seed("fxstech")
                            .Key("lifeTime", {"1"})
                            .Key("Fx", {"member.fxanim"})
                            .Key("quantity", {"7"})
                            .Key("rotateSpeed", {"90"})
                            .Key("startRadius", {"2"})
                            .Key("endRadius", {"5"})
                            .Key("radiusSpeed", {"3"})
                            .Key("startHeight", {"1"})
                            .Key("endHeight", {"0"})
                            .Key("heightSpeed", {"1"}),
                        Seed("fxstech").Key("lifeTime", {"1"}).Key("Fx", {"fuzz.fxstech"}).Key("quantity", {"360"}),
                        Seed("fxstech").Key("Fx", {"member.fxlight"}).Key("quantity", {"0"}).Key("immortal"),
                        // A member file that does not exist: the ring starts empty.
                        Seed("fxstech").Key("lifeTime", {"1"}).Key("Fx", {"missing.fxgroup"}).Key("quantity", {"4"})},
                       "fxstech");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfx::RunEffect(data, size, "fxstech");
    return 0;
}
