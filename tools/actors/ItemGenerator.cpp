#include "tools/actors/ItemGenerator.h"

#include <filesystem>
#include <fstream>

#include "tools/ToolPaths.h"

namespace {

const char* const kItemTypes[] = {"BATTERY", "MEDKIT", "BIOCHIP_STRENGTH", "BIOCHIP_RESISTALL", "HITECH_HEAL"};
const char* const kWeaponTypes[] = {"WEAPON_HIT_SWORD1", "WEAPON_HIT_AXE2", "WEAPON_THROW_BOW", "WEAPON_ENERGY_RIFLE",
                                    "WEAPON_THROW_SLING"};
const char* const kArmourTypes[] = {"ARMOUR_ARMOUR", "ARMOUR_HELMET", "ARMOUR_SHIELD"};
const char* const kRequirements[] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE"};
const char* const kProperties[] = {"STRENGTH", "DEXTERITY", "KNOWLEDGE", "ENDURANCE", "ALL",
                                   "LIFE",     "ENERGY",    "FIGHT",     "DAMAGE",    "ARMOUR",
                                   "RESIST1",  "RESIST2",   "RESIST3",   "RESISTALL"};
const char* const kEnergyKinds[] = {"en1", "en2", "en3"};

template <std::size_t N>
const char* Pick(const char* const (&names)[N], int variant)
{
    const int n = static_cast<int>(N);
    return names[((variant % n) + n) % n];
}

std::string Number(int n) { return std::to_string(n); }

} // namespace

std::vector<DefinitionRow> StandardItemRows(const std::string& className, int variant)
{
    const int v = variant < 0 ? -variant : variant;
    std::vector<DefinitionRow> rows;
    const char* type = nullptr;
    if (className == "item")
        type = Pick(kItemTypes, v);
    else if (className == "weapon")
        type = Pick(kWeaponTypes, v);
    else if (className == "armour")
        type = Pick(kArmourTypes, v);
    else
        return rows;
    rows.push_back({"name", {className + "_" + Number(v)}});
    rows.push_back({"itemType", {type}});
    const int low = 40 + 10 * (v % 7);
    rows.push_back({"value", {Number(low), Number(low + 10 + 20 * (v % 5))}});
    rows.push_back({"require", {Pick(kRequirements, v), Number(10 + v % 20)}});
    rows.push_back({"property", {Pick(kProperties, v), Number(1 + v % 9)}});
    rows.push_back({"specialPriceFactor", {"1.5"}});
    rows.push_back({"addFightFactor", {"0.25"}});
    rows.push_back({"dropGroundSnd", {"data\\sounds\\land.wav"}});
    if (className == "item") {
        rows.push_back({"randomQuantity", {"1", Number(1 + v % 4)}});
        rows.push_back({"animCode", {"it" + Number(v % 10)}});
    } else if (className == "weapon") {
        rows.push_back({"attackRange", {Number(60 + v % 40)}});
        rows.push_back({"attackRangeMax", {Number(200 + v % 100)}});
        rows.push_back({"bestAttackDist", {"50"}});
        rows.push_back({"speedFactor", {"1.25"}});
        rows.push_back({"speedRange", {"0.8", "1.4"}});
        rows.push_back({"damageMin", {Number(3 + v % 5)}});
        rows.push_back({"damageMax", {Number(9 + v % 7)}});
        rows.push_back({"energyType", {Pick(kEnergyKinds, v)}});
        if (v % 2 == 1) {
            rows.push_back({"requireEnergy", {"30"}});
            rows.push_back({"roundOfShots", {"3", "1.5", "0.5"}});
        }
        rows.push_back({"animCode", {"sw"}});
    } else {
        rows.push_back({"armour", {Number(5 + v % 15)}});
    }
    return rows;
}

bool WriteItemDefinition(const ItemDefinition& definition, const std::string& root, std::string* error)
{
    if (!tools::SafeRelative(definition.path)) {
        if (error) *error = "refused path: " + definition.path;
        return false;
    }
    const std::filesystem::path native = tools::NativeUnder(root, definition.path);
    std::error_code ec;
    std::filesystem::create_directories(native.parent_path(), ec);
    const std::string text = GenerateDefinitionText(definition.rows);
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}
