// Fuzz target for the random item tree: the input is the text of a random item definition file,
// read into the one generator, followed by 100 rolls that alternate between making an item from
// the tree (GenerateItem) and re-rolling an existing weapon and armour (ApplyToObject) at levels
// inside and far outside the usual range. Whatever the text, the file either loads whole or is
// refused with the tree left empty; every item made is an item whose rolled values are numbers;
// a definition file that makes something else (here a counted missile) leaves nothing alive.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "actors/Armour.h"
#include "actors/Item.h"
#include "actors/ItemClasses.h"
#include "actors/RandomItem.h"
#include "actors/Weapon.h"
#include "core/engine/FrameTiming.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/actors/RandomItemGenerator.h"

namespace {

const std::string& GameDir() { return fuzzcore::WorkDir("random_items"); }

int liveMissiles = 0;

class FuzzMissile : public GameObject {
public:
    FuzzMissile() { ++liveMissiles; }
    ~FuzzMissile() override { --liveMissiles; }
    std::unique_ptr<WorldObject> Clone() const override { return std::make_unique<FuzzMissile>(); }
};

void Setup()
{
    platform::SetGameDirectory(GameDir());
    std::string error;
    if (!WriteStandardRandomItems(0, "data\\config\\standard.txt", GameDir(), &error)) std::abort();
    fuzzcore::WriteInput(GameDir() + "/data/items/m.missile", nullptr, 0);
    SetGameObjectMaker("missile", [] { return std::unique_ptr<GameObject>(std::make_unique<FuzzMissile>()); });
    InstallItemClasses();
    actFrameTime = 0.05;
}

void Reset()
{
    RandomItemDefs& root = RandomItems();
    root.Clear();
    root.probability = 0.0f;
    root.maxFactor = 1.0f;
    root.dispFactor = 0.0f;
    root.specialProbability = 0.0f;
    root.mainDispFactor = root.mainDispRange = root.mainDispRangeLimMin = root.mainDispRangeLimMax = 0.0f;
}

bool Finite(const Item& item)
{
    bool ok = std::isfinite(item.propertyValue) && std::isfinite(item.durability) && std::isfinite(item.maxDurability);
    if (const auto* weapon = dynamic_cast<const Weapon*>(&item))
        ok = ok && std::isfinite(weapon->damageMin) && std::isfinite(weapon->damageMax);
    return ok;
}

std::string Text(const RandomItemTree& tree) { return GenerateRandomItemText(tree); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Setup();
    std::vector<std::string> seeds;
    for (int v = 0; v < 4; ++v) seeds.push_back(Text(StandardRandomItemTree(v)));
    // Windows without width, a zero quality factor, values far out of range, a file that makes
    // no item, a definition without a file, and lists nested in definitions.
    RandomItemTree odd;
    odd.rows = {{"mainDispFactor", {"3"}}, {"mainDispRange", {"100000"}}, {"priceModifier", {"ALL", "2147483647"}}};
    RandomItemNode point{"child", "WEAPON_HIT_SWORD1", {}, {}};
    point.rows = {{"occur", {"0.5", "0.5"}},
                  {"maxFactor", {"0"}},
                  {"dispFactor", {"7"}},
                  {"property", {"DAMAGE", "-2147483648", "2147483647", "5", "1"}},
                  {"durablity", {"0", "1e30"}},
                  {"quantity", {"2147483647", "-5"}},
                  {"price", {"-7", "2147483647"}},
                  {"special", {"RESISTALL", "-100", "100000000", "1e20"}},
                  {"specialProbability", {"1"}},
                  {"priceByDur", {"0.0001"}},
                  {"file", {"data\\items\\random\\sword0.weapon"}}};
    RandomItemNode missile{"child", "BATTERY", {{"file", {"data\\items\\m.missile"}}, {"probability", {"5"}}}, {}};
    RandomItemNode nofile{"child", "", {{"occur", {"0", "2"}}}, {}};
    RandomItemNode inner{"child", "", {{"occur", {"0.25", "0.5"}}}, {nofile}};
    odd.nodes = {point, missile, {"parent", "ARMOUR", {{"probability", {"-1"}}}, {inner}}};
    seeds.push_back(Text(odd));
    seeds.push_back("(parent WEAPON (child BOW (occur 0.5");
    seeds.push_back("(identifyPrice 5))(child X)");
    // Keywords no level knows are skipped with what they hold; values that are not numbers refuse.
    seeds.push_back("(colour 1) (parent WEAPON (shine (child HIDDEN)) (child BOW (glow x) (price 1e3 12.7)))");
    seeds.push_back("(parent WEAPON (child BOW (occur 0.5 high)))");
    fuzzimage::WriteSeeds(seeds, "random_items");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        Setup();
        return true;
    }();
    (void)ready;
    Reset();
    if (!fuzzcore::WriteInput(GameDir() + "/data/config/input.txt", data, size)) return 0;
    const bool loaded = RandomItems().LoadFile("data\\config\\input.txt");
    if (!loaded && !RandomItems().children.empty()) std::abort(); // a refused file adds nothing
    {
        ObjectRegistry maker;
        Weapon weapon;
        Armour armour;
        weapon.Load("data\\items\\random\\sword0.weapon", false);
        armour.Load("data\\items\\random\\armour0.armour", false);
        const float levels[] = {0.0f, 0.5f, 1.0f, -3.0f, 1e9f, 0.6f, 0.25f};
        for (int roll = 0; roll < 100; ++roll) {
            const float level = levels[roll % 7];
            const float k = (roll % 5 == 0) ? 0.0f : 0.25f * static_cast<float>(roll % 9);
            const float forceAt = (roll % 3 == 0) ? 2.5f : -1.0f;
            if (roll % 2 == 0) {
                std::unique_ptr<Item> item = RandomItems().GenerateItem(level, maker, k, 0, nullptr, forceAt, 1.0f);
                if (item && (((item->typeMask & Item::kClassBit) == 0) || !Finite(*item))) std::abort();
            } else {
                Item& target = (roll % 4 == 1) ? static_cast<Item&>(weapon) : static_cast<Item&>(armour);
                RandomItems().ApplyToObject(target, level, k, forceAt, 0.3f);
                if (!Finite(target)) std::abort();
            }
        }
    }
    if (liveMissiles != 0) std::abort(); // nothing that is not an item outlives its roll
    Reset();
    return 0;
}
