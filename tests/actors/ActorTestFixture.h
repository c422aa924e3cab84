// Shared fixture of the actor tests that play on a loaded location: a script state, the objects
// and actors subsystems installed as their ports (and, when the derived fixture asks for them, the
// effects subsystem and a game flow of its own), a game directory with the walker model made the
// working directory (ActorGameDir), the small generated location with its object registry, and
// the actors' frame time of 0.05 s. The ports are taken back and the location deleted before the
// game directory goes.
//
// A derived fixture sets flowPort, withEffects or withBore in its constructor, calls SetUp and
// TearDown of this class around its own steps, and makes its actors with AddLoaded.
#pragma once

#include <gtest/gtest.h>

#include "ActorTestUtil.h"

#include <memory>
#include <string>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/GameFlowPort.h"
#include "fx/EffectsSubsystem.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"

namespace actortest {

class ActorLocationFixture : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        if (withEffects) ports::SetEffectsPort(&EffectsSubsystem());
        if (flowPort) ports::SetGameFlowPort(flowPort);
        game = std::make_unique<ActorGameDir>(withBore);
        ASSERT_TRUE(game->written) << game->error;
        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        location = std::make_unique<Location>();
        location->Load(objtest::kSmallLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        actFrameTime = 0.05;
    }
    void TearDown() override
    {
        location.reset();
        game.reset();
        AfterLocationGone();
        if (flowPort) ports::SetGameFlowPort(nullptr);
        if (withEffects) ports::SetEffectsPort(nullptr);
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }
    // What the derived fixture undoes once the location and its objects are gone (a table the
    // objects still used while they lived).
    virtual void AfterLocationGone() {}

    // An object of the class T loaded from the definition file, added to the location's registry
    // and placed at the point (points off the cells' edges and diagonals let the ground probes
    // find one triangle).
    template <class T = Actor>
    T& AddLoaded(const std::string& path, const Vector3& at)
    {
        auto owned = std::make_unique<T>();
        T* object = owned.get();
        owned->Load(path.c_str(), false);
        registry->Add(std::move(owned));
        object->PlaceExact(at, false);
        return *object;
    }

    // Set by the derived fixture's constructor.
    GameFlowPort* flowPort = nullptr; // installed as the game flow when set
    bool withEffects = false;         // the effects subsystem installed as the effects port
    bool withBore = true;             // the walker model has a "bore" animation

    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    std::unique_ptr<ActorGameDir> game;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
};

} // namespace actortest
