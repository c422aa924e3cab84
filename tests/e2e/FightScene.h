// The scene the actor end-to-end tests share: a flat 16 x 16 location of 50-unit cells (x and z
// from -400 to 400), the generated fighter model, a sword (25) for the hero and a claw (2) for
// the enemy, a gem item, the AIs of both sides, the hero (endurance 100: life 410 at level 1)
// standing at (-63, -37) in the location's object list with an AI of its own, and the enemy
// "data\actors\grunt.enemy" (life 150, armour 10, fight factor 30, the gem on death) for the
// scripts to make. A test may write its own files over these after WriteFightScene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/AiGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace fightscene {

constexpr const char* kModel = "data\\models\\fighter\\fighter.mdf";
constexpr const char* kHeroAi = "data\\ai\\hero.ai";
constexpr const char* kGemItem = "data\\items\\gem.item";

inline LocationDescription FightLocation()
{
    LocationDescription d;
    d.path = "data\\locations\\fight\\fight.trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = "fight";
    GeneratedTexture ground;
    ground.name = "data\\locations\\fight\\ground";
    d.textures.push_back(ground);
    return d;
}

// The rows of an AI that attacks the given class at once and pauses little.
inline std::vector<DefinitionRow> FightAiRows(const char* enemyClass)
{
    return {{"updateTime", {"0.2"}},       {"timeStopOutOfScreen", {"1000"}},
            {"updateOutOfScreen", {"1"}},  {"timeLeaveTarget", {"1000"}},
            {"breakAfterAttack", {"0.2"}}, {"breakAfterMiss", {"0.2"}},
            {"hearDist", {"400"}},         {"enemy", {enemyClass}}};
}

// Writes the scene into the game directory dir (the program's data copied first). Use with
// ASSERT_NO_FATAL_FAILURE.
inline void WriteFightScene(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    const std::string root = dir.string();
    fs::copy(fs::path(ENGINE_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
    // The fight counts on the engine's own rules (the experience of a level, the points it
    // gives), not on the demo game's.
    fs::remove(dir / "data" / "config" / "config.txt");
    std::string error;
    ASSERT_TRUE(WriteGeneratedLocation(FightLocation(), root, &error)) << error;
    ASSERT_TRUE(WriteGeneratedModel(FighterModel("fighter", 1.0f), root, kModel, &error)) << error;
    ASSERT_TRUE(WriteItemDefinition({"data\\weapons\\sword.weapon", FixedDamageWeaponRows("sword", 25.0f, 40.0f)}, root,
                                    &error))
        << error;
    ASSERT_TRUE(
        WriteItemDefinition({"data\\weapons\\claw.weapon", FixedDamageWeaponRows("claw", 2.0f, 40.0f)}, root, &error))
        << error;
    ASSERT_TRUE(WriteItemDefinition({kGemItem, {{"codeName", {"gem"}}}}, root, &error)) << error;
    ASSERT_TRUE(WriteAiDefinition(kHeroAi, FightAiRows("ENEMY"), root, &error)) << error;
    ASSERT_TRUE(WriteAiDefinition("data\\ai\\grunt.ai", FightAiRows("HERO"), root, &error)) << error;

    ActorDefinition hero{"data\\actors\\hero.hero", kModel,
                         FighterRows("data\\weapons\\sword.weapon", kHeroAi, 100.0f)};
    for (DefinitionRow& row : HeroRows(100, 0)) hero.rows.push_back(row);
    // The enemy has no fight skill, so every blow of it would stagger the hero and break off
    // its attack: the hero stands a hundred blows.
    hero.rows.push_back({"noGetHit", {"100"}});
    ASSERT_TRUE(WriteActorDefinition(hero, root, &error)) << error;
    ActorDefinition grunt{"data\\actors\\grunt.enemy", kModel,
                          FighterRows("data\\weapons\\claw.weapon", "data\\ai\\grunt.ai", 100.0f)};
    for (DefinitionRow& row : EnemyRows(150.0f, 10, 30.0f, kGemItem, "EnemyDied")) grunt.rows.push_back(row);
    ASSERT_TRUE(WriteActorDefinition(grunt, root, &error)) << error;
    testutil::WriteFile(dir / "data/locations/fight/fight.dyn",
                        "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos -63.000 0.000 -37.000)\n (trace)\n)\n");
}

} // namespace fightscene
