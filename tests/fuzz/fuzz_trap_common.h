// Shared pieces of the chest and mine fuzz targets: one generated ground loaded once per process
// (with the trap model, the effect, item and missile files the seeds name) through the real
// objects, effects and actors subsystems, so that definitions are read, broken, exploded and
// removed the way a location does it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "fx/EffectsSubsystem.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ToDestroy.h"
#include "platform/PathResolver.h"
#include "scene/ActorsPort.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/actors/TrapGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace fuzztrap {

constexpr const char* kModel = "data\\models\\trap\\trap.mdf";
constexpr const char* kItem = "data\\items\\coin.item";
constexpr const char* kMissile = "data\\missiles\\shard.missile";

struct World {
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
};

// The process's world in the target's work directory, made on first use.
inline World& TheWorld(const char* target)
{
    static World* world = [target] {
        const std::string& dir = fuzzcore::WorkDir(target);
        platform::SetGameDirectory(dir);
        auto* w = new World;
        ports::SetObjectsPort(&w->objects);
        ports::SetEffectsPort(&EffectsSubsystem());
        ports::SetActorsPort(&w->actors);
        LocationDescription d;
        d.path = "data\\locations\\traps\\traps.trn";
        d.width = 4;
        d.height = 4;
        GeneratedTexture grass;
        grass.name = "data\\locations\\traps\\grass";
        d.textures.push_back(grass);
        d.teleports.emplace_back(-75.0f, 0.0f, -75.0f);
        std::string error;
        if (!WriteGeneratedLocation(d, dir, &error)) std::abort();
        if (!WriteGeneratedModelBinary(TrapModel("trap", true, 0.5f), dir, kModel, &error)) std::abort();
        std::filesystem::create_directories(dir + "/data/fx");
        for (const char* name : {"chest_full", "chest_empty", "mine_explode", "mine_damage", "mine_fire"})
            fuzzcore::WriteInput(dir + "/data/fx/" + name + ".fxlight",
                                 reinterpret_cast<const std::uint8_t*>("(color 1 1 1)\n(range 10)\n"), 26);
        if (!WriteItemDefinition({kItem, StandardItemRows("item", 0)}, dir, &error)) std::abort();
        if (!WriteTrapDefinition({kMissile, "", StandardMissileRows(0)}, dir, &error)) std::abort();
        w->objects.InitModelCache();
        w->location = std::make_unique<Location>();
        w->location->Load(d.path.c_str());
        w->registry = dynamic_cast<ObjectRegistry*>(w->location->objects.get());
        if (!w->registry) std::abort();
        actFrameTime = 0.05;
        return w;
    }();
    return *world;
}

// A destroyable with many hit points at the point, for blasts and missiles to find.
inline ToDestroy* AddTarget(World& world, const Vector3& at, std::uint32_t extraBits)
{
    auto owned = std::make_unique<ToDestroy>();
    ToDestroy* target = owned.get();
    target->typeMask |= extraBits;
    world.registry->Add(std::move(owned));
    target->hp = target->maxHp = 1000.0f;
    target->SetPosition(at);
    target->Update();
    return target;
}

} // namespace fuzztrap
