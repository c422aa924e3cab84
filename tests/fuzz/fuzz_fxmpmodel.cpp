// Fuzz target for the textured model effect ("fxmpmodel") definition file, made through FxList::Create by its
// extension (tests/fuzz/fuzz_fx_kind_common.h says what every input must keep).
#include "fuzz_fx_kind_common.h"

namespace {

std::vector<fxgen::EffectFileDescription> Seeds()
{
    std::vector<fxgen::EffectFileDescription> seeds;
    {
        fxgen::EffectFileDescription d{"model", "fxmpmodel", {}, {}};
        d.Key("lifeTime", {"0.3"}).Key("texture", {"a.tga"}).Key("texture", {"b.tga"}).Key("goDown", {"1"});
        d.Key("alphaBlendable", {"1"}).Key("moveWithModel", {"1"});
        seeds.push_back(d);
    }
    {
        fxgen::EffectFileDescription d{"odd", "fxmpmodel", {}, {}};
        d.Key("lifeTime", {"nan"}).Key("texture", {std::string(600, 'x')}).Raw("(texture)");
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
    return fuzzfx::RunOne("fxmpmodel", "fxmpmodel", data, size);
}
