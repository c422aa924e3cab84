// Installs the item classes in the game-object factory ("item", "weapon", "armour", "hiTech") and their
// script-method registrars. The program does it once at start, before the script methods are
// registered.
#pragma once

void InstallItemClasses();
