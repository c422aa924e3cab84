// End to end: a fight to the end in the real game program, headless. The hero comes from the
// location's object list with an AI of its own, an enemy is made by CreateObject, and at
// difficulty 3 they fight until the enemy dies. Every drop of the hero's life is the enemy's
// weapon damage x 1.4; every blow on the enemy is (weapon damage + the hero's damage formula) x
// 0.9915^armour. The enemy dies once, its item lies on a cell centre within two rings of it, and
// its experience value raises the hero exactly one level: one "newLevel" HUD line, five free points
// and the life and energy maxima of level 2.
#include <gtest/gtest.h>

#include "FightScene.h"
#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace fightgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// Hero: endurance 100 (life 1 + 400 + 9 = 410 at level 1), strength and dexterity 15: the damage
// formula without a weapon family gives (45 + 30) x 0.015 + 1 = 2.125. Sword 25.
// Enemy: life 150, armour 10, claw 2, fight factor 30: experience ((2 x 2) + 150 x 0.2) x 2.2 x 30
// = 2244, between the thresholds 2000 and 4400.
const char* const kScript = R"LUA(checks = {}
local function check(name, ok)
    if not ok then tinsert(checks, name) end
end

hud = {}
function HudText(text, time, colour, flag, extra)
    tinsert(hud, {text = text, extra = extra})
end
deaths = 0
function EnemyDied()
    deaths = deaths + 1
end

TerrainLoad("data\\locations\\fight\\fight.trn")
-- Played, not edited: the actors think only outside the location editor.
TerrainEnableEditor(0)
check("difficulty 3", Difficulty(3) == 3)
hero = TraceActor()
check("hero from the object list", hero ~= nil)
enemy = CreateObject("data\\actors\\grunt.enemy")
check("enemy made", enemy ~= nil)
Place(enemy, {x = -13, y = 0, z = -37})

local heroDrop = 2 * 1.4
local enemyDrop = (25 + 2.125) * 0.9915 ^ 10
function Driver()
    NextTask()
    local heroMax = go(hero, "actHpMax")
    check("hero life at level 1", heroMax == 410)
    local lastHero = go(hero, "hp")
    local lastEnemy = go(enemy, "hp")
    local heroBlows, enemyBlows, badHero, badEnemy = 0, 0, 0, 0
    local start = currentTime
    -- The script runs before the frame's update: the life read at a step changed in the update
    -- of the frame before, with that frame's time. On a loaded machine one frame's time may be
    -- twenty times the next one's.
    local frameTime = ActFrameTime()
    while deaths == 0 and currentTime < start + 60 do
        NextTask()
        local h = go(hero, "hp")
        -- A resting hero heals lifeMax x dt x 0.005 a frame; a blow and some healing may meet.
        local heal = go(hero, "actHpMax") * frameTime * 0.005 * 2 + 0.001
        frameTime = ActFrameTime()
        if h < lastHero - 0.0001 then
            heroBlows = heroBlows + 1
            local d = lastHero - h
            if d > heroDrop + 0.001 or d < heroDrop - heal then
                badHero = badHero + 1
                print("hero drop " .. d)
            end
        end
        lastHero = h
        if deaths == 0 then
            local e = go(enemy, "hp")
            if e < lastEnemy then
                enemyBlows = enemyBlows + 1
                local d = lastEnemy - e
                if abs(d - enemyDrop) > 0.001 then
                    badEnemy = badEnemy + 1
                    print("enemy drop " .. d)
                end
            end
            lastEnemy = e
        end
    end
    print("blows " .. heroBlows .. " " .. enemyBlows .. " seconds " .. (currentTime - start))
    check("the enemy died", deaths == 1)
    check("the hero was struck", heroBlows > 0)
    check("every blow on the hero", badHero == 0)
    check("every blow on the enemy", badEnemy == 0)
    check("the enemy was struck", enemyBlows >= 5)

    local r = currentTime
    while currentTime < r + 1 do NextTask() end
    check("died once", deaths == 1)
    check("one level", getn(hud) == 1 and hud[1].extra == "newLevel")
    check("free points", FreePoints() == 5)
    check("life of level 2", go(hero, "actHpMax") == 411)
    check("energy of level 2", go(hero, "actEnergyMax") == 51)

    local found = nil
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do
        if CodeName(all[i]) == "gem" then found = all[i] end
    end
    check("the item lies", found ~= nil)
    if found ~= nil then
        local p = go(found, "pos")
        local q = go(enemy, "pos")
        print("item at " .. p.x .. " " .. p.z .. " enemy at " .. q.x .. " " .. q.z)
        local function cell(v) return floor((v + 400) / 50) end
        local function centred(v) return abs(mod(v + 400, 50) - 25) < 0.01 end
        check("on a cell centre", centred(p.x) and centred(p.z))
        check("within two rings", abs(cell(p.x) - cell(q.x)) <= 2 and abs(cell(p.z) - cell(q.z)) <= 2)
    end

    if getn(checks) > 0 then
        for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    end
    print("fight done")
    Exit()
end
CreateTask("Driver")
)LUA";

class FightGame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(fightscene::WriteFightScene(dir.path())); }
    testutil::TempDir dir;
};

} // namespace fightgame

using namespace fightgame;

TEST_F(FightGame, HeroKillsAnEnemyAndRisesOneLevel)
{
    testutil::WriteFile(dir / "test_main.lua", kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("fight done"), std::string::npos) << r.log;
}
