/*
 * Produces keyword rows for items, weapons, armour and hi-tech objects, and writes such rows as a
 * definition file. StandardItemRows picks names from the tables by variant, adds the rows common
 * to its four classes and then those of the class; for hi-tech it takes a kind from
 * HiTechKindNames and lets HiTechAbilityRow build the nested row. FixedDamageWeaponRows is a
 * separate, shorter set with values given by the caller. WriteItemDefinition looks only at the
 * path, not at the rows, so it serves any keyword-row definition.
 */
#include "tools/actors/ItemGenerator.h"

#include <filesystem>
#include <fstream>
#include <sstream>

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
const char* const kHiTechTypes[] = {"HITECH_SHIELD", "HITECH_HEAL", "HITECH_TELEPORT", "HITECH_HOLOGRAM",
                                    "HITECH_BULLET_TIME"};

// The table's length is deduced, so adding a name lengthens the cycle and shifts which variant
// gets which name. Adding n before the second remainder keeps negative numbers in range: -1 with
// five names gives -1 + 5 = 4.
template <std::size_t N>
const char* Pick(const char* const (&names)[N], int variant)
{
    const int n = static_cast<int>(N);
    return names[((variant % n) + n) % n];
}

std::string Number(int n) { return std::to_string(n); }

} // namespace

// The class name must match exactly, case included; any other returns an empty list before a row
// is added. The sign of the variant is dropped, so -3 and 3 give the same rows.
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
    else if (className == "hiTech")
        type = Pick(kHiTechTypes, v);
    else
        return rows;
    rows.push_back({"name", {className + "_" + Number(v)}});
    rows.push_back({"itemType", {type}});
    const int low = 40 + 10 * (v % 7);
    // The upper value is 10 to 90 above the lower one, so the range is never empty. Variant 3
    // gives 70 and 70 + 10 + 60 = 140.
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
        // At least 9, above the highest damageMin of 7, so the two rows cannot cross.
        rows.push_back({"damageMax", {Number(9 + v % 7)}});
        rows.push_back({"energyType", {Pick(kEnergyKinds, v)}});
        // Parity alone decides, independently of the weapon type: variant 1 takes WEAPON_HIT_AXE2
        // and carries these two rows as well.
        if (v % 2 == 1) {
            rows.push_back({"requireEnergy", {"30"}});
            rows.push_back({"roundOfShots", {"3", "1.5", "0.5"}});
        }
        rows.push_back({"animCode", {"sw"}});
    } else if (className == "hiTech") {
        const std::vector<std::string>& kinds = HiTechKindNames();
        // The kind cycles through twelve names and the item type above through five, so they are
        // chosen separately. Twelve consecutive variants from 0 up cover each kind once.
        rows.push_back(HiTechAbilityRow(kinds[static_cast<std::size_t>(v) % kinds.size()], v));
    } else {
        // Only "armour" reaches this branch, since unknown classes have already returned.
        rows.push_back({"armour", {Number(5 + v % 15)}});
    }
    return rows;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Its order decides which variant of StandardItemRows gets which kind.
const std::vector<std::string>& HiTechKindNames()
{
    static const std::vector<std::string> names = {"HOLOGRAM",   "SHIELD", "INVISIBLE",   "TELEPORT",
                                                   "PORTAL",     "HEAL",   "FLASH",       "BULLET_TIME",
                                                   "POSSESSION", "FREEZE", "SCANER_ITEM", "SCANER_ENEMY"};
    return names;
}

// The kind comes first, then the lists common to all kinds, then those of the kind. A kind without
// a branch below, such as "HEAL", gets the common lists only; the name is not checked.
DefinitionRow HiTechAbilityRow(const std::string& kind, int variant, const std::vector<std::string>& extra)
{
    const int v = variant < 0 ? -variant : variant;
    DefinitionRow row{"hiTechObject", {kind}};
    // Adds the parentheses, so the texts passed in come without them.
    auto list = [&row](const std::string& text) { row.values.push_back("(" + text + ")"); };
    list("requireEnergy " + Number(1 + v % 3) + " " + Number(3 + v % 5));
    list("chargeCost " + Number(20 + v % 10) + " " + Number(60 + 5 * (v % 4)));
    list(std::string("startingTime ") + (v % 3 == 0 ? "0" : "0.5"));
    list(std::string("stopOnStart ") + (v % 2 == 0 ? "INVISIBLE shield" : "BULLET_TIME"));
    list("fxRun \"data\\fx\\hitech_run.fx\" 10");
    list("fxStop \"data\\fx\\hitech_stop.fx\" 0");
    if (kind == "SHIELD") {
        // Every fourth variant adds "all": variant 3 gives "(shieldType en1 all)", variant 4
        // "(shieldType en2)".
        list(std::string("shieldType ") + Pick(kEnergyKinds, v) + (v % 4 == 3 ? " all" : ""));
        list("wearEn " + Number(1 + v % 3) + " " + Number(2 + v % 3));
    } else if (kind == "FREEZE" || kind == "POSSESSION") {
        list("time " + Number(5 + v % 5) + " " + Number(15 + v % 10));
    } else if (kind == "FLASH") {
        list("dist " + Number(100 + v % 50) + " " + Number(300 + v % 100));
    } else if (kind == "HOLOGRAM") {
        list("missilesCollide " + Number(v % 2));
        list("lifeTime " + Number(10 + v % 10) + " " + Number(30 + v % 10));
    }
    // Appended unchanged and last, so each extra text has to bring its own parentheses.
    for (const std::string& e : extra) row.values.push_back(e);
    return row;
}

// Equal minimum and maximum leave the damage no spread. The other distances follow from the range:
// 60 gives a best distance of 40 and a maximum of 70.
std::vector<DefinitionRow> FixedDamageWeaponRows(const std::string& codeName, float damage, float range)
{
    const auto text = [](float v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    return {{"codeName", {codeName}},
            {"itemType", {"WEAPON_HIT"}},
            {"attackRange", {text(range)}},
            {"attackRangeMax", {text(range + 10.0f)}},
            {"bestAttackDist", {text(range * 2.0f / 3.0f)}},
            {"damageMin", {text(damage)}},
            {"damageMax", {text(damage)}}};
}

bool WriteItemDefinition(const ItemDefinition& definition, const std::string& root, std::string* error)
{
    // Refused before any directory is made, so a bad path leaves the disk untouched.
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
    // The close flushes the text, so the test after it catches a failed open, write or flush
    // alike, including one caused by a directory that could not be created.
    out.close();
    if (!out) {
        if (error) *error = "cannot write " + native.string();
        return false;
    }
    return true;
}
