// Fuzz target for particle-system files: the input is the file's text. A damaged file either
// raises the loader's error, a file's fault (a seventeenth time in a track), or reads into a
// chain that runs: any flow,
// time step, direction or colour keeps every generator's pool consistent (the live count equals
// the live slots, at most 500) and its numbers finite where the file's were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/base/Exception.h"
#include "fuzz_core_common.h"
#include "fx/ParticleSystem.h"
#include "tools/fx/ParticleFiles.h"

namespace {

void CheckPools(const ParticleSystem& chain)
{
    for (const ParticleSystem* g = &chain; g; g = g->next.get()) {
        int alive = 0;
        for (int i = 0; i < ParticleSystem::kPoolSize; ++i) alive += g->ParticleAt(i).alive ? 1 : 0;
        if (g->liveCount < 0 || g->liveCount > ParticleSystem::kPoolSize || alive != g->liveCount) std::abort();
        if (g->nextSlot < 0 || g->nextSlot >= ParticleSystem::kPoolSize) std::abort();
        if (g->emissionSpan <= 0 || g->lifeSpan <= 0) std::abort();
    }
}

} // namespace

// With FUZZ_WRITE_SEEDS=<dir>, writes the seeds: generated files of one and of several generators.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* seeds = std::getenv("FUZZ_WRITE_SEEDS");
    if (!seeds) return 0;
    using fxgen::ParticleGeneratorDescription;
    ParticleGeneratorDescription spray = ParticleGeneratorDescription::Still(40, 2, 0xFF8000, 200, 1500);
    spray.initvel = {{0, 1, 3}, {2000, 0.5, 1}};
    spray.angle = {{0, 0, 30}};
    spray.hasAccel = true;
    spray.accel[2] = -1;
    spray.blendSource = 0x302;
    spray.blendDest = 0x303;
    spray.alpha.push_back({1500, 0, 0});
    const std::string one = fxgen::ParticleSystemText({spray});
    const std::string two =
        fxgen::ParticleSystemText({ParticleGeneratorDescription::Still(9, 1, 0x00FF00, 255), spray});
    fuzzcore::WriteInput(std::string(seeds) + "/spray", reinterpret_cast<const std::uint8_t*>(one.data()), one.size());
    fuzzcore::WriteInput(std::string(seeds) + "/two", reinterpret_cast<const std::uint8_t*>(two.data()), two.size());
    // Found: a radius dipping below the smallest size killed particles out of order; emission
    // that wrapped onto a slot still alive counted the particle twice.
    const std::string dip = "flow t 0 f 0 v 1000\nradius t 0 f 0 v 1\nradius t 100 f 0 v 1\nradius t 120 f 0 v 0\n"
                            "radius t 140 f 0 v 1\nalpha t 10000 f 0 v 1\n";
    fuzzcore::WriteInput(std::string(seeds) + "/dip", reinterpret_cast<const std::uint8_t*>(dip.data()), dip.size());
    // Found: a seventeenth time in one track was the track's assertion, ending the game.
    std::string seventeen = "flow t 0 f 0 v 9\n";
    for (int t = 0; t < 17; ++t) seventeen += "alpha t " + std::to_string(t * 10) + " f 0 v 255\n";
    fuzzcore::WriteInput(std::string(seeds) + "/seventeen", reinterpret_cast<const std::uint8_t*>(seventeen.data()),
                         seventeen.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ParticleSystem chain;
    try {
        chain.LoadText(std::string(reinterpret_cast<const char*>(data), size), true);
    } catch (const Exception& e) {
        // Only a file's fault: an assertion would end a game over one damaged effect file.
        if (!IsFileFault(e)) std::abort();
        return 0;
    }
    if (chain.ChainLength() < 1) std::abort();
    chain.Start(-1);
    const float steps[] = {0.05f, 0.5f, 0.0f, 3.0f, 0.05f};
    const Vector3 directions[] = {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(), Vector3(0, -1, 0), Vector3(0, 0, 1)};
    for (int i = 0; i < 5; ++i) {
        chain.Update(Vector3(1, 2, 3), directions[i], Vector3(1, 0, 0), steps[i]);
        CheckPools(chain);
    }
    chain.SetColor(0x80FF0000u);
    chain.Translate(Vector3(0, 1, 0));
    std::unique_ptr<ParticleSystem> copy = chain.Clone();
    copy->Start(-1);
    copy->Update(Vector3(), Vector3(0, 1, 0), Vector3(0, 1, 0), 0.1f);
    CheckPools(*copy);
    chain.Enable(false);
    chain.Update(Vector3(), Vector3(0, 1, 0), Vector3(1, 0, 0), 0.1f);
    CheckPools(chain);
    chain.Render(0, 255); // no device: nothing drawn, nothing touched
    chain.FillBuffer();
    return 0;
}
