// Installs the item classes in the game-object factory ("item", "weapon", "armour", "hiTech") and their
// script-method registrars. The program does it once at start, before the script methods are
// registered.
#pragma once

#include <string_view>

void InstallItemClasses();

// Whether the factory's class name (any case) makes an item: one of the four above.
bool IsItemClassName(std::string_view className);
