/*
 * Builds a weapon from keyword records and keeps its damage, energy cost and missile prototypes
 * consistent through loading, copying and state exchange. Load frees what an earlier load left,
 * ReadKeyword stores raw values, and AfterLoad turns them into the ones used in play. The fired
 * missile is a plain pointer into the owned prototypes, so code that replaces or copies a
 * prototype must also set that pointer again. Most overrides handle the weapon's own part and
 * leave the rest to Item.
 */
#include "actors/Weapon.h"

#include <cstring>

#include "actors/ItemPrices.h"
#include "actors/ItemText.h"
#include "actors/ItemVocabulary.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "models/Cal3DModel.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

// Shared by all weapons; null until RegisterScriptMethods has run.
ScriptClassMethods* weaponMethods = nullptr;

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// A missile prototype of the file, owned by the caller and in no registry; null when the factory
// makes none.
std::unique_ptr<GameObject> MakeMissile(const char* file, Location* location)
{
    // A keyword without a file name gives null, which the caller then stores in place of any
    // earlier prototype.
    if (!file) return nullptr;
    // The factory needs a registry only for the location it hands the new object; prototypes
    // never enter one.
    static ObjectRegistry unregistered(nullptr);
    std::unique_ptr<GameObject> made;
    CreateGameObject(unregistered, file, "missile", false, &made);
    if (made) made->SetLocation(location);
    return made;
}

std::unique_ptr<GameObject> CloneMissile(const GameObject* other)
{
    if (!other) return nullptr;
    std::unique_ptr<WorldObject> copy = other->Clone();
    auto* game = dynamic_cast<GameObject*>(copy.get());
    if (!game) return nullptr;
    // Ownership is given up only once the cast has succeeded; on the early return above, copy
    // still owns the clone and frees it.
    copy.release();
    return std::unique_ptr<GameObject>(game);
}

} // namespace

Weapon::Weapon() { typeMask |= kClassBit; }

Weapon::~Weapon() = default;

void Weapon::FreeMissiles()
{
    // Cleared first because it points into the prototypes freed next and would otherwise dangle.
    missile = nullptr;
    defaultMissile.reset();
    for (auto& m : kindMissiles) m.reset();
}

void Weapon::Free()
{
    if (loaded_) FreeMissiles();
    Item::Free();
}

bool Weapon::Load(const char* file, bool nameOnly)
{
    Free();
    return Item::Load(file, nameOnly);
}

bool Weapon::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return false;
    if (Is(key, "attackRange")) {
        attackRange = static_cast<float>(record.NextInt());
    } else if (Is(key, "attackRangeMax")) {
        attackRangeMax = static_cast<float>(record.NextInt());
    } else if (Is(key, "bestAttackDist")) {
        bestAttackDist = static_cast<float>(record.NextInt());
    } else if (Is(key, "speedFactor")) {
        speedFactor = record.NextFloat();
    } else if (Is(key, "speedRange")) {
        speedRange[0] = record.NextFloat();
        speedRange[1] = record.NextFloat();
    } else if (Is(key, "missile")) {
        // A second "missile" replaces the first; the one fired follows when it was the default.
        const bool wasFired = missile == defaultMissile.get();
        // The test above must come before this assignment, which frees the old object. It also
        // holds when both pointers are null, so the first default missile read becomes the fired
        // one at once.
        defaultMissile = MakeMissile(record.NextString(), GetLocation());
        if (wasFired) missile = defaultMissile.get();
    } else if (Is(key, "missileEn1") || Is(key, "missileEn2") || Is(key, "missileEn3")) {
        // The tenth character is the digit, so "missileEn2" gives '2' - '1' = 1, the second slot.
        const int index = key[9] - '1';
        // The null test matters here: without it an empty slot would equal an unset fired missile,
        // and reading a kind's missile would select it before any energy kind is chosen.
        const bool wasFired = missile && missile == kindMissiles[index].get();
        kindMissiles[index] = MakeMissile(record.NextString(), GetLocation());
        if (wasFired) missile = kindMissiles[index].get();
    } else if (Is(key, "damageMin")) {
        damageMin = record.NextFloat();
    } else if (Is(key, "damageMax")) {
        damageMax = record.NextFloat();
    } else if (Is(key, "requireEnergy")) {
        requireEnergy = record.NextFloat();
    } else if (Is(key, "energyType")) {
        energyType = EnergyKindFromName(record.NextString());
    } else if (Is(key, "roundOfShots")) {
        roundOfShots = record.NextInt();
        if (roundOfShots > 0) {
            // The time read is for the whole volley: 3 shots and a time of 600 give an interval of
            // 200. The check above keeps a zero count out of the division.
            shotInterval = record.NextFloat() / static_cast<float>(roundOfShots);
            // The factor is optional. A nested node in its place is consumed, so that the cursor
            // moves past it, and counts as 0.
            if (record.HasNext()) shotFactor = record.NextIsLeaf() ? record.NextFloat() : (record.NextNode(), 0.0f);
        }
    } else {
        return Item::ReadKeyword(record);
    }
    return true;
}

void Weapon::AfterLoad()
{
    Item::AfterLoad();
    damageMin *= valueRatio;
    damageMax *= valueRatio;
    FindBones();
    // The default comes before SetEnergyType, so it stays in use when the energy kind has no
    // missile of its own.
    if (!missile) missile = defaultMissile.get();
    SetEnergyType(energyType);
    // Divided here and not in ReadKeyword, since the two keywords may come in either order. A
    // volley energy of 30 with 3 shots becomes 10 per shot; running this twice on the same values
    // would divide twice.
    if (roundOfShots > 0) requireEnergy /= static_cast<float>(roundOfShots);
    isRanged = (itemType & (itemtype::kWeaponThrow | itemtype::kWeaponEnergy)) != 0;
}

void Weapon::FindBones()
{
    blade0Bone = model ? model->FindBone("blade_0") : nullptr;
    blade1Bone = model ? model->FindBone("blade_1") : nullptr;
    fire0Bone = model ? model->FindBone("fire_0") : nullptr;
}

bool Weapon::SetEnergyType(std::uint32_t code)
{
    const int index = EnergyKindIndex(code);
    if (index < 0) return false;
    // The default missile stays owned: it is freed with the weapon, not lost here.
    if (kindMissiles[index]) missile = kindMissiles[index].get();
    energyType = code;
    return true;
}

void Weapon::SetLocation(Location* location)
{
    Item::SetLocation(location);
    // The fired missile needs no call of its own, being one of the prototypes moved here.
    if (defaultMissile) defaultMissile->SetLocation(location);
    for (auto& m : kindMissiles)
        if (m) m->SetLocation(location);
}

std::unique_ptr<WorldObject> Weapon::Clone() const
{
    auto copy = std::make_unique<Weapon>();
    copy->CopyFrom(*this);
    return copy;
}

void Weapon::CopyFrom(const WorldObject& other)
{
    Item::CopyFrom(other);
    const auto* o = dynamic_cast<const Weapon*>(&other);
    // A source that is no Weapon has given only its Item part by now; the weapon's own fields stay
    // as they were.
    if (!o) return;
    attackRange = o->attackRange;
    attackRangeMax = o->attackRangeMax;
    bestAttackDist = o->bestAttackDist;
    speedFactor = o->speedFactor;
    speedRange[0] = o->speedRange[0];
    speedRange[1] = o->speedRange[1];
    damageMin = o->damageMin;
    damageMax = o->damageMax;
    isRanged = o->isRanged;
    // Already the cost per shot if the source went through AfterLoad, so a copy must not be
    // divided again.
    requireEnergy = o->requireEnergy;
    energyType = o->energyType;
    roundOfShots = o->roundOfShots;
    shotInterval = o->shotInterval;
    shotFactor = o->shotFactor;
    FreeMissiles();
    defaultMissile = CloneMissile(o->defaultMissile.get());
    for (int i = 0; i < 3; ++i) kindMissiles[i] = CloneMissile(o->kindMissiles[i].get());
    // The source's pointer leads into its own prototypes and cannot be shared. Its slot is found
    // by comparison instead: if the source fires kindMissiles[1], the copy fires its own
    // kindMissiles[1].
    if (o->missile == o->defaultMissile.get()) missile = defaultMissile.get();
    for (int i = 0; i < 3; ++i)
        if (o->missile && o->missile == o->kindMissiles[i].get()) missile = kindMissiles[i].get();
    // Bones are looked up again in this weapon's own model, only those the other has.
    blade0Bone = model && o->blade0Bone ? model->FindBone("blade_0") : nullptr;
    blade1Bone = model && o->blade1Bone ? model->FindBone("blade_1") : nullptr;
    fire0Bone = model && o->fire0Bone ? model->FindBone("fire_0") : nullptr;
}

void Weapon::ApplyGenerated(const GeneratedItem& record)
{
    // A random definition without a base property says nothing of the damage: the weapon keeps
    // the damage its own definition gives (a quest's reward named by its file is that weapon).
    if (record.basePropertyKind != kBasePropertyNone) {
        // Replaces the loaded damage outright, without applying valueRatio here.
        damageMin = record.baseMin;
        damageMax = record.baseMax;
    }
    Item::ApplyGenerated(record);
}

std::string& Weapon::GetInfoText(std::string& text) const
{
    // The floats are compared before they are converted to integers, and both values are passed to
    // the formatter whichever text is chosen.
    const char* key = damageMin == damageMax ? "c._damage1" : "c._damage2";
    // The lookup is not quiet: a missing entry shows the string table's not-found text.
    const char* format = localStrings.Get(key, false);
    if (!text.empty()) text += "|";
    text += FormatTooltipOrKey(format, key, {ClampToInt32(damageMin), ClampToInt32(damageMax)});
    return Item::GetInfoText(text);
}

void Weapon::GetState(ItemParams& record) const
{
    Item::GetState(record);
    // Tested after Item's part has run; without the weapon bit the damage fields of the record are
    // left untouched.
    if (record.kindFlags & kClassBit) {
        record.damageMin = damageMin;
        record.damageMax = damageMax;
    }
}

void Weapon::SetState(const ItemParams& record)
{
    Item::SetState(record);
    if (record.kindFlags & kClassBit) {
        damageMin = record.damageMin;
        damageMax = record.damageMax;
    }
}

ScriptMethod* Weapon::FindScriptMethod(const char* name)
{
    // Weapon's own table is searched first, so a name found there hides the same name in Item.
    if (weaponMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(weaponMethods, name)) return m;
    return Item::FindScriptMethod(name);
}

void Weapon::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    weaponMethods = registry.BeginClass();
    weaponMethods->className = "Weapon";
}

void Weapon::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Weapon, RegisterScriptMethods);
}

int WeaponFamilyOf(const GameObject* weapon, const GameObject* standardWeapon)
{
    // The standard weapon is recognised by pointer identity, so another object with equal values
    // does not count as it.
    if (!weapon || weapon == standardWeapon) return weaponfamily::kNone;
    const auto* w = dynamic_cast<const Weapon*>(weapon);
    if (!w) return weaponfamily::kHit;
    // Tested before the ranged check, so a throwing weapon with an energy kind is energy and not
    // thrown.
    if (w->energyType != 0) return weaponfamily::kEnergy;
    // Ranged by its type bits, or by the missile it fires.
    if (w->isRanged || w->Missile() || w->DefaultMissile()) return weaponfamily::kThrown;
    return weaponfamily::kHit;
}
