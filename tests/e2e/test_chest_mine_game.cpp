// End to end: chests and mines in the real game program, headless, in the fight scene. The hero,
// ordered to walk east, meets a chest on its way: its AI (which goes for chests it comes near)
// breaks it with one blow, and the chest's item lies on a cell centre within two rings of it. A
// mine placed beside the standing hero sets itself off and explodes once: the hero loses the
// blast's damage falling off linearly with its distance from the mine.
#include <gtest/gtest.h>

#include "FightScene.h"
#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/actors/TrapGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace chestminegame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

constexpr const char* kTrapModel = "data\\models\\trap\\trap.mdf";

// The script's checks and a frame loop shared by both scripts: check() records a failed name,
// Report() prints them and ends the game.
const char* const kScriptHead = R"LUA(checks = {}
function check(name, ok)
    if not ok then tinsert(checks, name) end
end
function Report(done)
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    print(done)
    Exit()
end
function Distance(p, q)
    return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z))
end

TerrainLoad("data\\locations\\fight\\fight.trn")
-- Played, not edited: the actors think only outside the location editor.
TerrainEnableEditor(0)
hero = TraceActor()
check("hero from the object list", hero ~= nil)
)LUA";

// The chest (life 10) stands on the hero's way east; the hero's sword (25) breaks it at once.
const char* const kChestScript = R"LUA(
chest = CreateObject("data\\objects\\box.chest")
check("chest made", chest ~= nil)
Place(chest, {x = 37, y = 0, z = -37})

function Driver()
    NextTask()
    go(hero, "walk", {x = 337, y = 0, z = -37})
    local start = currentTime
    while go(chest, "isAlive") and currentTime < start + 30 do NextTask() end
    check("the chest broke", not go(chest, "isAlive"))
    local r = currentTime
    while currentTime < r + 1 do NextTask() end

    local gems = {}
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if CodeName(all[i]) == "gem" then tinsert(gems, all[i]) end
    end
    check("one item dropped", getn(gems) == 1)
    if getn(gems) == 1 then
        local p = go(gems[1], "pos")
        local q = go(chest, "pos")
        print("item at " .. p.x .. " " .. p.z .. " chest at " .. q.x .. " " .. q.z)
        local function cell(v) return floor((v + 400) / 50) end
        local function centred(v) return abs(mod(v + 400, 50) - 25) < 0.01 end
        check("on a cell centre", centred(p.x) and centred(p.z))
        check("within two rings", abs(cell(p.x) - cell(q.x)) <= 2 and abs(cell(p.z) - cell(q.z)) <= 2)
    end
    Report("chest done")
end
CreateTask("Driver")
)LUA";

// The mine (blast radius 50, damage up to 30, set off by the hero within 40) is placed 20 units
// from the hero: the blast takes (1 - d / 50) x 30 of its life, once.
const char* const kMineScript = R"LUA(
function Driver()
    NextTask()
    local full = go(hero, "actHpMax")
    check("hero at full life", go(hero, "hp") == full)
    mine = CreateObject("data\\objects\\trap.mine")
    check("mine made", mine ~= nil)
    Place(mine, {x = -43, y = 0, z = -37})
    local d = Distance(go(mine, "pos"), go(hero, "pos"))
    local expected = (1 - d / 50) * 30
    print("mine at " .. d .. " expected drop " .. expected)
    check("within the hearing distance", d < 40)

    local last = go(hero, "hp")
    local drops, drop = 0, 0
    local start = currentTime
    while currentTime < start + 5 do
        NextTask()
        local h = go(hero, "hp")
        if h < last - 0.0001 then
            drops = drops + 1
            drop = last - h
        end
        last = h
    end
    -- A hurt hero heals life maximum x frame time x 0.005 a frame; the blast and one frame of
    -- healing may meet.
    local heal = full * ActFrameTime() * 0.005 + 0.001
    print("drops " .. drops .. " drop " .. drop)
    check("the mine exploded once", drops == 1)
    check("the linear falloff", drop <= expected + 0.001 and drop >= expected - heal)
    check("the mine is spent", not go(mine, "isAlive"))
    Report("mine done")
end
CreateTask("Driver")
)LUA";

class ChestMineGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(fightscene::WriteFightScene(dir.path()));
        std::string error;
        ASSERT_TRUE(WriteGeneratedModel(TrapModel("trap", true, 0.5f), dir.str(), kTrapModel, &error)) << error;
        for (const char* name : {"chest_full", "chest_empty", "mine_explode", "mine_damage", "mine_fire"})
            testutil::WriteFile(dir / "data/fx" / (std::string(name) + ".fxlight"), "(color 1 1 1)\n(range 10)\n");
        ASSERT_TRUE(WriteTrapDefinition(
            {"data\\objects\\box.chest", kTrapModel, StandardChestRows(0, fightscene::kGemItem)}, dir.str(), &error))
            << error;
        // Variant 0: detects the hero within 40, blast radius 50, damage 10 to 30, no missiles.
        ASSERT_TRUE(WriteTrapDefinition({"data\\objects\\trap.mine", kTrapModel, StandardMineRows(0, "", "")},
                                        dir.str(), &error))
            << error;
    }
    // Runs the script and checks that it ended with `done` and no failed check.
    void Play(const std::string& script, const std::string& done)
    {
        testutil::WriteFile(dir / "test_main.lua", kScriptHead + script);
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(done), std::string::npos) << r.log;
    }
    testutil::TempDir dir;
};

} // namespace chestminegame

using namespace chestminegame;

TEST_F(ChestMineGame, AChestOnTheHerosWayBreaksAndDropsItsItem)
{
    // The hero's AI goes for chests it comes within 80 units of.
    std::vector<DefinitionRow> rows = fightscene::FightAiRows("CHEST");
    for (DefinitionRow& row : rows)
        if (row.keyword == "hearDist") row.values = {"80"};
    std::string error;
    ASSERT_TRUE(WriteAiDefinition(fightscene::kHeroAi, rows, dir.str(), &error)) << error;
    Play(kChestScript, "chest done");
}

TEST_F(ChestMineGame, AMineExplodesOnceWithTheLinearFalloff) { Play(kMineScript, "mine done"); }
