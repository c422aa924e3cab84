// Shared fixture of the chest and mine tests: a 6 x 6 ground of 50-unit cells in a game directory
// of its own, the trap models (one with "attack_fast", one without), the effect files chests and
// mines name, an item file and a missile file, loaded through the real subsystems (objects,
// effects and the actors' port, which drops items for real).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actors/ActorsSubsystem.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ToDestroy.h"
#include "scene/ActorsPort.h"
#include "tests/TestUtil.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/actors/TrapGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace traptest {

constexpr const char* kGround = "data\\locations\\traps\\traps.trn";
constexpr const char* kTrapModel = "data\\models\\trap\\trap.mdf";
constexpr const char* kQuickTrapModel = "data\\models\\quick\\quick.mdf"; // without "attack_fast"
constexpr const char* kItemFile = "data\\items\\coin.item";
constexpr const char* kMissileFile = "data\\missiles\\shard.missile";
constexpr float kCell = 50.0f;
// Every animation of the trap models lasts this long.
constexpr float kAnimSeconds = 0.5f;

// The centre of cell (column, row) (columns along x from -150).
inline Vector3 CellCentre(int column, int row)
{
    return Vector3(-150 + kCell * column + 25, 0, -150 + kCell * row + 25);
}

// The effect files chests and mines name.
inline const std::vector<std::string>& EffectNames()
{
    static const std::vector<std::string> names = {"chest_full", "chest_empty", "mine_explode", "mine_damage",
                                                   "mine_fire"};
    return names;
}
inline std::string EffectFile(const std::string& name) { return "data\\fx\\" + name + ".fxlight"; }

class TrapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ports::SetObjectsPort(&objects);
        ports::SetEffectsPort(&EffectsSubsystem());
        ports::SetActorsPort(&actors);
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        LocationDescription d;
        d.path = kGround;
        d.width = 6;
        d.height = 6;
        d.cellSize = kCell;
        GeneratedTexture grass;
        grass.name = "data\\locations\\traps\\grass";
        d.textures.push_back(grass);
        d.teleports.emplace_back(-125.0f, 0.0f, -125.0f);
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, ".", &error)) << error;
        ASSERT_TRUE(WriteGeneratedModelBinary(TrapModel("trap", true, kAnimSeconds), ".", kTrapModel, &error)) << error;
        ASSERT_TRUE(WriteGeneratedModelBinary(TrapModel("quick", false, kAnimSeconds), ".", kQuickTrapModel, &error))
            << error;
        for (const std::string& name : EffectNames())
            testutil::WriteFile(dir.path() / ("data/fx/" + name + ".fxlight"), "(color 1 1 1)\n(range 10)\n");
        ASSERT_TRUE(WriteItemDefinition({kItemFile, StandardItemRows("item", 0)}, ".", &error)) << error;
        ASSERT_TRUE(WriteTrapDefinition({kMissileFile, "", StandardMissileRows(0)}, ".", &error)) << error;
        objects.InitModelCache();
        location = std::make_unique<Location>();
        location->Load(kGround);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        effects = dynamic_cast<FxList*>(location->effects.get());
        ASSERT_NE(effects, nullptr);
        actFrameTime = 0.05;
    }
    void TearDown() override
    {
        location.reset();
        objects.FreeModelCache();
        cwd.reset();
        ports::SetActorsPort(nullptr);
        ports::SetEffectsPort(nullptr);
        ports::SetObjectsPort(nullptr);
    }

    // Writes a definition (the model first when given) and answers its path.
    std::string Define(const std::string& path, const std::string& model, const std::vector<DefinitionRow>& rows)
    {
        std::string error;
        EXPECT_TRUE(WriteTrapDefinition({path, model, rows}, ".", &error)) << error;
        return path;
    }
    // The object of the file made by the factory, registered and placed (linked by its first update).
    template <class T>
    T* Make(const std::string& file, const Vector3& at)
    {
        GameObject* made = CreateGameObject(*registry, file.c_str(), nullptr, true);
        auto* object = dynamic_cast<T*>(made);
        if (!object) return nullptr;
        object->SetPosition(at);
        object->Update();
        return object;
    }
    // A plain destroyable with plenty of hit points standing at the point.
    ToDestroy* Target(const Vector3& at)
    {
        auto owned = std::make_unique<ToDestroy>();
        ToDestroy* target = owned.get();
        registry->Add(std::move(owned));
        target->hp = target->maxHp = 1000.0f;
        target->SetPosition(at);
        target->Update();
        return target;
    }
    // The effects of the list started from the named file.
    int Started(const std::string& name) const
    {
        int n = 0;
        for (std::size_t i = 0; i < effects->Count(); ++i)
            if (effects->At(i)->fileName == EffectFile(name)) ++n;
        return n;
    }

    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    std::unique_ptr<Location> location;
    ObjectRegistry* registry = nullptr;
    FxList* effects = nullptr;
};

} // namespace traptest
