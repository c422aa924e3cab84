// Fuzz target for mine definitions: any text is loaded as a mine's definition in a generated
// location beside a destroyable of the hero and enemy classes; the mine runs its detection for
// a second, is destroyed and explodes. Whatever the keywords say, loading raises the definition
// format's error or loads; the detection period stays in 0.4 to 0.6 s; the mine explodes once
// (dead, every missile launched and none left to launch) and no object gains hit points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "actors/Mine.h"
#include "core/base/Exception.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tests/fuzz/fuzz_trap_common.h"

namespace {

constexpr const char* kTarget = "mine_definition";
constexpr std::uint32_t kHeroAndEnemy = 0x1000 | 0x400;

std::string Seed(const std::vector<DefinitionRow>& rows) { return GenerateDefinitionText(rows); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztrap::TheWorld(kTarget);
    std::vector<std::string> seeds;
    for (int v = 0; v < 4; ++v) {
        std::vector<DefinitionRow> rows = StandardMineRows(v, fuzztrap::kMissile, v % 2 ? "trap_1" : "none");
        rows.insert(rows.begin(), {"model", {fuzztrap::kModel}});
        rows.push_back({"charge", {fuzztrap::kModel, "trap_1", "trap_0"}});
        seeds.push_back(Seed(rows));
    }
    seeds.push_back(Seed({{"damage", {"5", "(x)"}},
                          {"detectType", {"(HERO)", "nothing"}},
                          {"fxExplode", {"data\\fx\\missing.nokind", "trap_9"}},
                          {"charge", {"x.mdf", "a"}},
                          {"attackRange", {"0"}},
                          {"updateTime", {"0"}}}));
    fuzzimage::WriteSeeds(seeds, "mine");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzztrap::World& world = fuzztrap::TheWorld(kTarget);
    if (!fuzzcore::WriteInput(fuzzcore::WorkDir(kTarget) + "/input.mine", data, size)) return 0;
    auto owned = std::make_unique<Mine>();
    Mine* mine = owned.get();
    mine->SetLocation(world.location.get());
    try {
        mine->Load("input.mine", false);
    } catch (const Exception&) {
        // a record without its value: the definition format's error
    }
    if (!(mine->detectPeriod >= 0.4f && mine->detectPeriod <= 0.6f)) std::abort();
    world.registry->Add(std::move(owned));
    mine->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    ToDestroy* target = fuzztrap::AddTarget(world, Vector3(20.0f, 0.0f, 15.0f), kHeroAndEnemy);
    for (int i = 0; i < 20 && !mine->remove; ++i) {
        mine->Animate();
        mine->Update();
    }
    mine->TakeDamage(mine->hp + 1.0f);
    for (int i = 0; i < 30 && !mine->remove; ++i) mine->Update();
    mine->Die();
    if (mine->IsLiving() || !mine->missiles.empty()) std::abort();
    if (target->hp > 1000.0f) std::abort();
    auto copy = mine->Clone();
    if (!dynamic_cast<Mine*>(copy.get())) std::abort();
    copy.reset();
    world.registry->DeleteAll();
    return 0;
}
