// What location code needs to know about game objects, which live above this floor: their type
// flags and positions (area triggers test both), and the type flag of a type name.
//
// The game-object subsystem derives from GameObjectFacts and installs itself once; until then the
// default knows nothing (no flags, the origin), so triggers and queries run and count nothing.
// The installed object is not owned; null restores the default. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class WorldObject;

// Game-object type flags.
enum : std::uint32_t {
    kTypeObject3D = 0x1,
    kTypeItem = 0x2,
    kTypeWeapon = 0x4,
    kTypeArmour = 0x8,
    kTypeHiTech = 0x10,
    kTypeToDestroy = 0x20,
    kTypeChest = 0x40,
    kTypeMine = 0x80,
    kTypeMovingObject = 0x100,
    kTypeActor = 0x200,
    kTypeEnemy = 0x400,
    kTypeNpc = 0x800,
    kTypeHero = 0x1000,
    kTypeMissile = 0x2000,
    kTypeHologram = 0x4000, // has no type name
};

// The flag of a type name (OBJECT3D, ITEM ... MISSILE), any case; 0 for another name or null.
std::uint32_t GetTypeBit(const char* name);

class GameObjectFacts {
public:
    virtual ~GameObjectFacts() = default;
    virtual std::uint32_t TypeFlags(const WorldObject& /*object*/) { return 0; }
    virtual Vector3 Position(const WorldObject& /*object*/) { return Vector3(); }
};

void SetGameObjectFacts(GameObjectFacts* facts);
GameObjectFacts& GetGameObjectFacts();
