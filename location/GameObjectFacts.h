// The game-object type flags and the flag of a type name. The flags and position of a game object
// itself come from the objects port (ObjectsPort::TypeFlags, ObjectsPort::Position).
#pragma once

#include <cstdint>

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
