// Fuzz target for the item, weapon and armour definition readers: the first byte chooses the
// class, the rest is the text of its definition file. Whatever the text, the item either raises
// the definition format's error or loads; it then prices itself, prints its tooltip lines with
// formats that do not fit, keeps and restores its parameters, copies, adds its bonuses and runs a
// few frames without a location. Armour points never fall below 1 and every missile a weapon made
// is freed with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "actors/Weapon.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Local.h"
#include "objects/GameObjectFactory.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/actors/ItemGenerator.h"

namespace {

const char* const kClasses[] = {"item", "weapon", "armour"};

const std::string& GameDir() { return fuzzcore::WorkDir("items"); }

int liveMissiles = 0;

class FuzzMissile : public GameObject {
public:
    FuzzMissile() { ++liveMissiles; }
    ~FuzzMissile() override { --liveMissiles; }
    std::unique_ptr<WorldObject> Clone() const override { return std::make_unique<FuzzMissile>(); }
};

std::string Seed(std::size_t cls, const std::vector<DefinitionRow>& rows)
{
    return std::string(1, static_cast<char>(cls)) + GenerateDefinitionText(rows);
}

void Setup()
{
    platform::SetGameDirectory(GameDir());
    fuzzcore::WriteInput(GameDir() + "/m.missile", nullptr, 0);
    SetGameObjectMaker("missile", [] { return std::unique_ptr<GameObject>(std::make_unique<FuzzMissile>()); });
    // Tooltip formats that do not fit their values, beside ones that do.
    localStrings.Set("c._durablity", "%s %n %d");
    localStrings.Set("c._req", "%d %s");
    localStrings.Set("c.STRENGTH", "%s%s%s");
    localStrings.Set("c._add_LIFE", "Life %n");
    localStrings.Set("c._addProp", "+%d %s");
    localStrings.Set("c.__subProp", "%s -%d%%");
    localStrings.Set("c._damage2", "%999999d");
    localStrings.Set("c._armour", "%*d");
    actFrameTime = 0.05;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Setup();
    std::vector<std::string> seeds;
    for (std::size_t c = 0; c < 3; ++c)
        for (int v = 0; v < 2; ++v) seeds.push_back(Seed(c, StandardItemRows(kClasses[c], v)));
    seeds.push_back(Seed(1, {{"missile", {"m.missile"}},
                             {"missile", {"m.missile"}},
                             {"missileEn2", {"m.missile"}},
                             {"energyType", {"en2"}},
                             {"roundOfShots", {"2", "1"}}}));
    seeds.push_back(Seed(0, {{"value", {"-2147483648", "2147483647"}}, {"require", {"STRENGTH", "2147483647"}}}));
    seeds.push_back(Seed(2, {{"armour", {"2147483647"}}, {"value", {"1", "3"}}, {"property", {"LIFE", "-5"}}}));
    // Found: armour whose definition breaks off at a record without its value was kept with the
    // points as read (0), never finished.
    seeds.push_back(std::string("\x02(armour \033\03327)\n(value ") + std::string(8, '\0') + "1 -5)\n");
    fuzzimage::WriteSeeds(seeds, "items");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        Setup();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    const std::string cls = kClasses[data[0] % 3];
    if (!fuzzcore::WriteInput(GameDir() + "/input.def", data + 1, size - 1)) return 0;
    {
        std::unique_ptr<Item> item;
        if (cls == "weapon")
            item = std::make_unique<Weapon>();
        else if (cls == "armour")
            item = std::make_unique<Armour>();
        else
            item = std::make_unique<Item>();
        try {
            item->Load("input.def", false);
        } catch (const Exception&) {
            // a record without its value: the definition format's error
        }
        if (auto* armour = dynamic_cast<Armour*>(item.get()))
            if (item->IsLoaded() && armour->armour < 1) std::abort();
        item->SetUnidentified(!item->unidentified);
        item->maxDurability = 10.0f;
        item->durability = 3.0f;
        (void)item->GetPrice();
        (void)item->GetSellPrice();
        (void)item->GetRepairCost();
        std::string text;
        item->GetInfoText(text);
        item->GetPropertyText(text);
        item->GetRequirementText(text);
        ItemParams params;
        params.kindFlags = item->typeMask;
        item->GetState(params);
        item->SetState(params);
        EquipmentBonus bonus;
        item->AddBonuses(bonus);
        std::unique_ptr<WorldObject> copy = item->Clone();
        if (!copy || std::string(static_cast<Object*>(copy.get())->GetClassName()) != item->GetClassName())
            std::abort();
        if (auto* weapon = dynamic_cast<Weapon*>(item.get())) {
            weapon->SetEnergyType(kEnergyEn1);
            weapon->SetEnergyType(kEnergyEn3);
        }
        for (int frame = 0; frame < 3; ++frame) item->Update();
        copy.reset();
    }
    if (liveMissiles != 0) std::abort(); // every missile a weapon made was freed with it
    return 0;
}
