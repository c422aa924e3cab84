// What destroyable objects need of the items, holograms and the hero (the actors' subsystem) and
// of the game flow (quests, item levels), reached through two small ports. Until those
// subsystems install theirs the defaults do nothing: no items are made or dropped, no holograms
// are made, the hero is nowhere, no quest is checked and the item level is 1.
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/Matrix.h"
#include "objects/ToDestroy.h"

class Location;

class ItemServices {
public:
    virtual ~ItemServices() = default;
    // Applies the rolled parameters of the random item definition matching the item.
    virtual bool ApplyRandomItemParams(GameObject& /*item*/, float /*level*/, float /*levelFactor*/, float /*spreadA*/,
                                       float /*spreadB*/)
    {
        return false;
    }
    // A random item around the level, made in the location without registering, or none.
    virtual std::unique_ptr<GameObject> GenerateItem(float /*level*/, Location* /*location*/, float /*levelFactor*/,
                                                     float /*spreadA*/, float /*spreadB*/)
    {
        return nullptr;
    }
    // Releases the item at the position (a drop or a throw toward the point); false when it fails.
    // A drop that registers the item moves it out of `item` into the location's registry.
    virtual bool DropItem(std::unique_ptr<GameObject>& /*item*/, const Vector3& /*from*/, float /*throwValue*/,
                          int /*mode*/, const Vector3* /*toward*/)
    {
        return false;
    }
    // An empty hologram object, or none.
    virtual std::unique_ptr<HologramBase> NewHologram() { return nullptr; }
    // The position of the actor the location's camera follows; false when there is none.
    virtual bool HeroPosition(Location* /*location*/, Vector3& /*out*/) { return false; }
};

class GameFlowServices {
public:
    virtual ~GameFlowServices() = default;
    // Tests the quest targets tracked in the active location against a destroyed object.
    virtual void CheckQuestTargets(GameObject& /*object*/) {}
    // The level of generated and re-rolled items.
    virtual float ItemGenerationLevel() { return 1.0f; }
};

// The installed ports (the do-nothing defaults until one is installed; null restores them).
ItemServices& Items();
GameFlowServices& GameFlow();
void InstallItemServices(ItemServices* services);
void InstallGameFlowServices(GameFlowServices* services);
