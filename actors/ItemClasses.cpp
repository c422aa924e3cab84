#include "actors/ItemClasses.h"

#include <memory>

#include "actors/Armour.h"
#include "actors/HiTech.h"
#include "actors/Item.h"
#include "actors/Weapon.h"
#include "objects/GameObjectFactory.h"

void InstallItemClasses()
{
    Item::InstallScriptMethods();
    Weapon::InstallScriptMethods();
    Armour::InstallScriptMethods();
    HiTech::InstallScriptMethods();
    SetGameObjectMaker("item", [] { return std::unique_ptr<GameObject>(std::make_unique<Item>()); });
    SetGameObjectMaker("weapon", [] { return std::unique_ptr<GameObject>(std::make_unique<Weapon>()); });
    SetGameObjectMaker("armour", [] { return std::unique_ptr<GameObject>(std::make_unique<Armour>()); });
    SetGameObjectMaker("hiTech", [] { return std::unique_ptr<GameObject>(std::make_unique<HiTech>()); });
}
