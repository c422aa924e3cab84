// Fuzz target for chest definitions: any text is loaded as a chest's definition in a generated
// location, the chest is hit, broken and left to fade for two seconds. Whatever the keywords say,
// loading raises the definition format's error or loads; a chest that can take damage breaks
// once (dead, out of the sectors), drops what it holds into the location and never crashes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "actors/Chest.h"
#include "core/base/Exception.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tests/fuzz/fuzz_trap_common.h"

namespace {

constexpr const char* kTarget = "chest_definition";

std::string Seed(const std::vector<DefinitionRow>& rows) { return GenerateDefinitionText(rows); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzztrap::TheWorld(kTarget);
    std::vector<std::string> seeds;
    for (int v = 0; v < 4; ++v) {
        std::vector<DefinitionRow> rows = StandardChestRows(v, v % 2 ? fuzztrap::kItem : "");
        rows.insert(rows.begin(), {"model", {fuzztrap::kModel}});
        seeds.push_back(Seed(rows));
    }
    seeds.push_back(Seed({{"fxDieFull", {"data\\fx\\missing.nokind"}},
                          {"fxDieEmpty", {}},
                          {"items", {"1"}},
                          {"timeRemoveAfterDie", {"-1"}},
                          {"hp", {"0"}}}));
    fuzzimage::WriteSeeds(seeds, "chest");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzztrap::World& world = fuzztrap::TheWorld(kTarget);
    if (!fuzzcore::WriteInput(fuzzcore::WorkDir(kTarget) + "/input.chest", data, size)) return 0;
    auto owned = std::make_unique<Chest>();
    Chest* chest = owned.get();
    chest->SetLocation(world.location.get());
    try {
        chest->Load("input.chest", false);
    } catch (const Exception&) {
        // a record without its value: the definition format's error
    }
    world.registry->Add(std::move(owned));
    chest->SetPosition(Vector3(10.0f, 0.0f, -10.0f));
    chest->Update();
    chest->TakeDamage(1.0f);
    const bool breaks = chest->canGetDamage && std::isfinite(chest->hp);
    chest->TakeDamage(chest->hp + 1.0f);
    if (breaks && (chest->IsLiving() || chest->state != 0x100 || chest->sectorCount != 0 || chest->heldItem))
        std::abort();
    for (int i = 0; i < 40 && !chest->remove; ++i) {
        chest->Animate();
        chest->Update();
        chest->Die();
    }
    auto copy = chest->Clone();
    if (!dynamic_cast<Chest*>(copy.get())) std::abort();
    copy.reset();
    world.registry->DeleteAll();
    return 0;
}
