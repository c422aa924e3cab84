// Fuzz target for particle effect files ("fxparticle"): any bytes are the effect's definition,
// made through the live list by its extension in a location and run (tests/fuzz/fuzz_fx_common.h
// says what every input must keep), then read into an effect of its own: a definition read names
// a texture that is not empty and stays relative, its particles' pools keep their counts through a
// few updates and its copy starts alike. The particle-system files the seeds name are written
// beside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/Exception.h"
#include "fx/FxParticle.h"
#include "tests/fuzz/fuzz_fx_common.h"
#include "tools/fx/ParticleFiles.h"

namespace {

using fxgen::ParticleGeneratorDescription;

void WriteParticleSystems()
{
    static const bool written = [] {
        ParticleGeneratorDescription spray = ParticleGeneratorDescription::Still(40, 2, 0xFF8000, 200, 1500);
        spray.initvel = {{0, 1, 3}, {2000, 0.5, 1}};
        spray.angle = {{0, 0, 30}};
        const ParticleGeneratorDescription still = ParticleGeneratorDescription::Still(9, 1, 0x00FF00, 255, 500);
        std::string error;
        const std::string root = fuzzfx::WorkDir().string();
        if (!fxgen::WriteParticleSystemFile({spray}, "spray.par", root, &error) ||
            !fxgen::WriteParticleSystemFile({still, spray}, "two.par", root, &error))
            std::abort();
        return true;
    }();
    (void)written;
}

bool PoolsHold(const ParticleSystem& chain)
{
    for (const ParticleSystem* g = &chain; g; g = g->next.get()) {
        int alive = 0;
        for (int i = 0; i < ParticleSystem::kPoolSize; ++i) alive += g->ParticleAt(i).alive ? 1 : 0;
        if (alive != g->liveCount || g->nextSlot < 0 || g->nextSlot >= ParticleSystem::kPoolSize) return false;
    }
    return true;
}

// The definition read into an effect of its own, in the directory of the files it names.
void ReadAlone()
{
    struct BackTo {
        std::filesystem::path from = std::filesystem::current_path();
        ~BackTo() { std::filesystem::current_path(from); }
    } back;
    std::filesystem::current_path(fuzzfx::WorkDir());
    FxParticle fx;
    try {
        fx.Load("fuzz.fxparticle");
    } catch (const Exception&) {
        return; // the definition's error
    }
    const std::string& texture = fx.TextureName();
    if (texture.empty() || texture[0] == '\\' || texture[0] == '/') std::abort();
    std::unique_ptr<WorldObject> copy = fx.Clone();
    auto* other = dynamic_cast<FxParticle*>(copy.get());
    if (!other || other->TextureName() != texture) std::abort();
    fx.Start(Vector3(1, 2, 3), Vector3(0, 0, 1), nullptr);
    for (int i = 0; i < 4; ++i) {
        fx.UpdateEffect();
        if (fx.Particles() && !PoolsHold(*fx.Particles()->System())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteParticleSystems();
    using fuzzfx::Seed;
    fuzzfx::WriteSeeds({Seed("fxparticle")
                            .Key("name", {"spray.par"})
                            .Key("texture", {"\\data\\bitmap\\fx\\puff"})
                            .Key("width", {"20"})
                            .Key("height", {"40"})
                            .Key("lifeTime", {"2"})
                            .Key("color", {"1", "0.5", "0", "1"})
                            .Key("gravity", {"-9.8"})
                            .Key("bounce", {"1"})
                            .Key("minLevel", {"0.5"})
                            .Key("keepOnMinLevel", {"1"})
                            .Key("telight", {"1"}),
                        Seed("fxparticle")
                            .Key("name", {"two.par"})
                            .Key("alwaysVertical", {"1"})
                            .Key("moveWithModel", {"1"})
                            .Key("width", {"7"})
                            .Key("immortal"),
                        Seed("fxparticle").Key("texture", {""}).Key("lifeTime", {"0"}).Key("minLevel", {"-2000000"}),
                        Seed("fxparticle").Key("name", {"missing.par"})},
                       "fxparticle");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WriteParticleSystems();
    fuzzfx::RunEffect(data, size, "fxparticle");
    ReadAlone();
    return 0;
}
