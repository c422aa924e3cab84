// Fuzz target for the hi-tech item's definition reader: the input is the text of a HiTech
// definition file. Whatever the text, the item either raises the definition format's error or
// loads; it then takes a level from the first input byte (any int32, clamped), prices itself,
// prints its tooltip, keeps and restores its parameters and copies itself. Without a holder its
// ability never starts and never counts a usage, and the level stays within 1..1000.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "actors/HiTech.h"
#include "actors/HiTechAbility.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Local.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/actors/ItemGenerator.h"

namespace {

const std::string& GameDir() { return fuzzcore::WorkDir("hitech"); }

void Setup()
{
    platform::SetGameDirectory(GameDir());
    // Tooltip formats that do not fit their values.
    localStrings.Set("c._hiTechUsagesCount", "%s %n %d");
    localStrings.Set("c._hiTechEnergyOnRun", "%999999d");
    actFrameTime = 0.05;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Setup();
    std::vector<std::string> seeds;
    for (int v = 0; v < 24; ++v) seeds.push_back(GenerateDefinitionText(StandardItemRows("hiTech", v)));
    seeds.push_back(GenerateDefinitionText({HiTechAbilityRow("SHIELD", 3, {"(wearEn 0)", "(shieldType)"})}));
    seeds.push_back(GenerateDefinitionText({HiTechAbilityRow("TELEPORT", 0, {"(startingTime -1)"})}));
    seeds.push_back(GenerateDefinitionText(
        {{"hiTechObject", {"HOLOGRAM", "(chargeCost -3e38 3e38)", "(requireEnergy 1e39)", "(lifeTime)"}}}));
    seeds.push_back(GenerateDefinitionText({{"hiTechObject", {"heal"}}, {"hiTechObject", {"FLASH", "(dist 5)"}}}));
    fuzzimage::WriteSeeds(seeds, "hitech_definition");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        Setup();
        return true;
    }();
    (void)ready;
    if (!fuzzcore::WriteInput(GameDir() + "/input.hiTech", data, size)) return 0;
    HiTech item;
    try {
        item.Load("input.hiTech", false);
    } catch (const Exception&) {
        // a record without its value: the definition format's error
    }
    std::int32_t level = 0;
    std::memcpy(&level, data, std::min(size, sizeof level));
    item.SetLevel(level);
    if (item.maxUsages < 1 || item.maxUsages > HiTech::kMaxLevel || item.usagesLeft > item.maxUsages) std::abort();
    item.SetUsagesLeft(item.maxUsages);
    (void)item.GetPrice();
    (void)item.GetSellPrice();
    (void)item.GetRechargeCost();
    (void)item.IsEnergyLow(10.0f, 100.0f);
    std::string text;
    item.GetInfoText(text);
    // No holder: nothing starts and no usage is spent.
    if (item.CanStartAbility(Vector3(), true, nullptr, nullptr) || item.StartAbility(Vector3(), true, nullptr, nullptr))
        std::abort();
    if (item.usagesLeft != item.maxUsages) std::abort();
    (void)item.TickAbility(0.05f);
    (void)item.FilterDamage(10.0f, 0);
    item.StopAbility(true);
    ItemParams params;
    params.kindFlags = item.typeMask;
    item.GetState(params);
    item.SetState(params);
    std::unique_ptr<WorldObject> copy = item.Clone();
    auto* other = dynamic_cast<HiTech*>(copy.get());
    if (!other || (item.Ability() != nullptr) != (other->Ability() != nullptr)) std::abort();
    if (other->Ability() && other->Ability()->owner != other) std::abort();
    return 0;
}
