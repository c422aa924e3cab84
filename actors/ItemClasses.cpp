/*
 * Ties the item class names to functions that create their objects; one table serves both the
 * factory registration and the name test, so the two cannot disagree.
 */
#include "actors/ItemClasses.h"

#include <memory>

#include "actors/Armour.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/Weapon.h"
#include "core/io/TextUtil.h"
#include "objects/GameObjectFactory.h"

namespace {

struct ItemClass {
    const char* name;
    GameObjectMaker maker;
};

// A class added here also needs its script registrar installed in InstallItemClasses.
const ItemClass kItemClasses[] = {
    {"item", [] { return std::unique_ptr<GameObject>(std::make_unique<Item>()); }},
    {"weapon", [] { return std::unique_ptr<GameObject>(std::make_unique<Weapon>()); }},
    {"armour", [] { return std::unique_ptr<GameObject>(std::make_unique<Armour>()); }},
    {"hiTech", [] { return std::unique_ptr<GameObject>(std::make_unique<HiTech>()); }},
};

} // namespace

void InstallItemClasses()
{
    Item::InstallScriptMethods();
    Weapon::InstallScriptMethods();
    Armour::InstallScriptMethods();
    HiTech::InstallScriptMethods();
    for (const ItemClass& entry : kItemClasses) SetGameObjectMaker(entry.name, entry.maker);
}

bool IsItemClassName(std::string_view className)
{
    // The comparison ignores case, so "HITECH" matches "hiTech"; a name not in the table gives
    // false.
    for (const ItemClass& entry : kItemClasses)
        if (EqualNoCase(className, entry.name)) return true;
    return false;
}
