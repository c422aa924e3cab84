// Making game objects by class name: `CreateGameObject` builds the object of one of the twelve
// class names ("object3d", "chest", "item", "hiTech", "weapon", "armour", "actor", "npc", "hero",
// "enemy", "missile", "mine", compared ignoring case), loads its definition file and registers it
// in a location's registry.
//
// Each class is made by the maker its subsystem installs (SetGameObjectMaker, once at start, by
// the subsystem that builds the class). A class name whose maker is not installed answers "no
// object", as does a name outside the table.
//
// Failures: a class name not in the table, a file name without an extension, a path outside the
// game and save directories, a missing definition file and one that cannot be read whole (cut
// short, ended early by a stray bracket, holding no entry: an empty or random file) give no
// object, with a console line (and the caller tests for none); a definition whose file is whole
// but one of whose records misses its value still gives its object, and the fault is written to
// the console instead of ending the game.
#pragma once

#include <memory>
#include <string>

class GameObject;
class ObjectRegistry;

using GameObjectMaker = std::unique_ptr<GameObject> (*)();

// Installs the maker of a class name of the table (any case); null removes it. False for a name
// outside the table.
bool SetGameObjectMaker(const char* className, GameObjectMaker maker);

// The class name of the table that name stands for ("OBJECT3D" gives "object3d"), or null.
const char* FindGameObjectClassName(const char* name);

// The object of the class (without a class name: the text after the last '.' of the file name),
// loaded from the definition file with its owning location set to the registry's. With
// registerIt the registry gives it an id and the registry's pointer is returned (the registry
// owns it); without, the caller receives ownership through `unregistered` and the owning
// location is cleared again. Null when no object is made.
GameObject* CreateGameObject(ObjectRegistry& registry, const char* definitionFile, const char* className,
                             bool registerIt, std::unique_ptr<GameObject>* unregistered = nullptr);

// The localised text of "obDyn.<code name>", or null when the key is missing.
const char* ObjectDisplayName(const char* codeName);
