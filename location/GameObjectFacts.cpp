/*
 * Turns a type name into its flag by a linear search of a fixed table, ignoring ASCII case.
 */
#include "location/GameObjectFacts.h"

#include "core/io/TextUtil.h"

namespace {

bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
    // Equal only if both texts end together: "item" against "ITEMS" leaves a terminator against
    // 'S' and fails, so a prefix never matches.
    return *a == *b;
}

} // namespace

std::uint32_t GetTypeBit(const char* name)
{
    // clang-format off
    static const struct {
        const char* name;
        std::uint32_t bit;
    } kTypes[] = {
        {"MISSILE", kTypeMissile}, {"HERO", kTypeHero}, {"NPC", kTypeNpc}, {"ENEMY", kTypeEnemy},
        {"ACTOR", kTypeActor}, {"MOVINGOBJECT", kTypeMovingObject}, {"MINE", kTypeMine},
        {"CHEST", kTypeChest}, {"TO_DESTROY", kTypeToDestroy}, {"WEAPON", kTypeWeapon},
        {"ARMOUR", kTypeArmour}, {"HI_TECH", kTypeHiTech}, {"ITEM", kTypeItem}, {"OBJECT3D", kTypeObject3D},
    };
    // clang-format on
    if (!name) return 0;
    for (const auto& t : kTypes)
        if (SameName(name, t.name)) return t.bit;
    return 0;
}
