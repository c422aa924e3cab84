// End to end: a saved game in the real game program, headless, across processes. The first
// process plays a little (a quest taken, an item moved, an enemy hurt, a sound point stopped, a
// teleport switched off, the camera moved) and saves; a second one loads the save, reads the same
// values back and saves again at once, which writes the same file line by line (identity keys
// are serial numbers). A process saving in a loop is killed at random moments: each time the
// last complete save loads, and no temporary file is ever taken for a save. Damaged saves give
// nil with a message and the game goes on; saves leading out of the user's directory are refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <sstream>
#include <thread>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/ItemGenerator.h"
#include "tools/game/QuestGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"
#include "tools/save/GameStateGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace savegamegame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

constexpr const char* kModel = "data\\models\\walker\\walker.mdf";

LocationDescription SaveScene()
{
    LocationDescription d;
    d.path = "data\\locations\\sv\\sv.trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = "sv";
    GeneratedTexture ground;
    ground.name = "data\\locations\\sv\\ground";
    d.textures.push_back(ground);
    d.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
    return d;
}

// What every script shares: checks, values in a fixed text form, and the values a save keeps.
const char* const kCommon = R"LUA(checks = {}
function check(name, ok) if not ok then tinsert(checks, name) end end
function A(v)
    if v == nil then return "nil" end
    if type(v) == "table" then return format("%.1f,%.1f,%.1f", v.x, v.y, v.z) end
    if type(v) == "number" then return format("%.2f", v) end
    return tostring(v)
end
function Intro(how) if how == "TerrainLoad" then TerrainLoad() end end
function FindSound() for id = 1, 30 do if DevSoundPointVolume(id) then return id end end return 0 end
function Found(yes) if yes then return " found" end return " lost" end
function Values()
    return "item " .. A(go("blade", "pos")) .. "\n" ..
           "enemy " .. A(go("target", "hp")) .. "\n" ..
           "sound " .. A(DevSoundPointEnabled(FindSound())) .. Found(FindSound() > 0) .. " playing " ..
               A(SoundIsPlaying("sound_1")) .. "\n" ..
           "teleport " .. A(TeleportActive("teleport_1")) .. Found(TeleportID("teleport_1")) .. "\n" ..
           "camera " .. A(CameraPos()) .. "\n" ..
           "location " .. A(TrnName()) .. "\n"
end
function WriteText(file, text) writeto(file) write(text) writeto() end
function Finish()
    for i = 1, getn(checks) do print("check failed: " .. checks[i]) end
    print("script done")
    Exit()
end
AddQuest("data\\quests\\hunt.qst")
)LUA";

// The first process: a sound point is made part of the location's file and its teleport is
// switched on there (the generated location's teleport starts off), then the game starts there,
// is played a little and saved.
const char* const kPlayAndSave = R"LUA(
TerrainLoad("data\\locations\\sv\\sv.trn")
check("sound point made", CreateDevObj("sound_point", "data\\locations\\sv\\dev_marker.mdl", 6,
      "data\\sounds\\demo_chime.wav") == 1)
check("teleport switched on", TeleportActive("teleport_1", nil, 1) == 1)
TerrainSave("data\\locations\\sv\\sv.trn")
StartGame("data\\locations\\sv\\sv.trn")
check("user made", CreateUser("Tester") == "save\\user_0")
function Driver()
    NextTask() NextTask()
    ActivateQuest("data\\quests\\hunt.qst")
    go("blade", "place", {x = 120, y = 0, z = -60})
    go("target", "damage", 5)
    local sound = FindSound()
    check("sound point found", sound > 0)
    check("sound point plays", SoundIsPlaying("sound_1") == 1)
    DevSoundPointEnabled(sound, 0)
    check("teleport found on", TeleportActive("teleport_1") == 1)
    TeleportActive("teleport_1", nil, 0)
    CameraPos({x = 10, y = 300, z = 20})
    NextTask()
    WriteText("values1.txt", Values())
    check("saved", SaveGame("First save", "save\\user_0\\one.sav") == 1)
    check("up refused", SaveGame("x", "..\\x") == nil)
    check("absolute refused", SaveGame("x", "/tmp/kesh_save_refused.sav") == nil)
    check("other directory refused", SaveGame("x", "save\\x.sav") == nil)
    Finish()
end
CreateTask("Driver")
)LUA";

// The second process: the save loaded, its values read, saved again at once; then every
// damaged save is refused while the game goes on.
const char* const kLoadAndCheck = R"LUA(
check("user found", UserByDir("save\\user_0") == "Tester")
check("loaded", LoadGame("save\\user_0\\one.sav") == 1)
function Driver()
    NextTask() NextTask()
    WriteText("values2.txt", Values())
    check("saved again", SaveGame("First save", "save\\user_0\\two.sav") == 1)
    local i = 1
    while LoadGame("save\\user_0\\bad_" .. i .. ".sav") == nil and i <= badCount do
        check("game goes on " .. i, TrnName() == "sv")
        i = i + 1
    end
    check("every damaged save refused", i == badCount + 1)
    NextTask()
    check("still playing", TrnName() == "sv")
    Finish()
end
CreateTask("Driver")
)LUA";

// A process that saves over one file every frame, the camera's x set to the save's number
// first, and notes each save completed.
const char* const kSaveLoop = R"LUA(
UserByDir("save\\user_0")
check("loaded", LoadGame("save\\user_0\\one.sav") == 1)
function Driver()
    local n = 0
    while 1 do
        n = n + 1
        CameraPos({x = n, y = 300, z = 20})
        if SaveGame("loop " .. n, "save\\user_0\\loop.sav") == 1 then WriteText("count.txt", n) end
        NextTask()
    end
end
CreateTask("Driver")
)LUA";

// A process that loads the newest save of the user and notes what it found: the result, the
// location, the camera's x (the number of the save loaded) and the name in the loop's info file.
const char* const kLoadLatest = R"LUA(
UserByDir("save\\user_0")
local ok = LoadGame()
local info = GetGameInfo("save\\user_0\\loop.sav")
WriteText("latest.txt", A(ok) .. " " .. A(TrnName()) .. " " .. format("%d", CameraPos().x) .. " " ..
          A(info and info.name))
Finish()
)LUA";

class SaveGameGame : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(SaveScene(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(ActorModel("walker", 1.0f, true), dir.str(), kModel, &error)) << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\hero.hero", kModel, HeroRows(20, 0)}, dir.str(), &error))
            << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\giver.npc", kModel, {}}, dir.str(), &error)) << error;
        ActorDefinition target{"data\\actors\\target.enemy", kModel, {}};
        for (DefinitionRow& row : EnemyRows(50.0f, 0, 1.0f, "", "")) target.rows.push_back(row);
        ASSERT_TRUE(WriteActorDefinition(target, dir.str(), &error)) << error;
        ASSERT_TRUE(WriteItemDefinition({"data\\weapons\\blade.weapon", FixedDamageWeaponRows("blade", 25.0f, 40.0f)},
                                        dir.str(), &error))
            << error;
        testutil::WriteFile(dir / "data/locations/sv/sv.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n"
                            "(obj \"data\\actors\\giver.npc\" (id 8)\n (pos 50.000 0.000 30.000)\n)\n"
                            "(obj \"data\\actors\\target.enemy\" (id 9)\n (pos 200.000 0.000 200.000)\n)\n"
                            "(obj \"data\\weapons\\blade.weapon\" (id 11)\n (pos -60.000 0.000 80.000)\n)\n");
        ASSERT_TRUE(WriteQuestFile(StandardQuestRows(0, "hunt", "giver", "", "target"), "data\\quests\\hunt.qst",
                                   dir.str(), &error))
            << error;
    }

    fs::path UserDir() const { return dir / "share" / "kesh" / "save" / "user_0"; }
    std::string File(const fs::path& p) const { return fs::exists(p) ? testutil::ReadFile(p) : std::string(); }

    RunResult Run(const std::string& script, double limit = 120.0)
    {
        testutil::WriteFile(dir / "test_main.lua", std::string(kCommon) + script);
        fs::remove(dir / "script_error.log");
        return RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, limit);
    }
    void ExpectClean(const RunResult& r) const
    {
        ASSERT_FALSE(r.timedOut) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << File(dir / "script_error.log");
        EXPECT_EQ(r.log.find("check failed"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("script done"), std::string::npos) << r.log;
    }

    // Starts the saving loop and kills it with SIGKILL at a random moment after its first
    // completed save; false when it never saved.
    bool RunAndKillSaveLoop(std::mt19937& random)
    {
        testutil::WriteFile(dir / "test_main.lua", std::string(kCommon) + kSaveLoop);
        fs::remove(dir / "count.txt");
        const pid_t pid = e2e::StartGameProcess(
            dir.path(), {"-window", "-size", "320", "240", "-luamain", "test_main.lua"}, dir / "loop_output.txt");
        if (pid < 0) return false;
        bool saved = false;
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return false; // ended by itself
            if (fs::exists(dir / "count.txt")) {
                saved = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (saved) {
            std::uniform_int_distribution<int> wait(0, 400);
            std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return saved;
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Whether two lines of a game-state file say the same: word for word, numbers within the
    // tolerance (a save keeps every value whole, so a timer that ran on for a frame shows).
    static bool SameValues(const std::string& a, const std::string& b, double tolerance)
    {
        // A word's number and what closes it ("12.5))" gives 12.5 and "))"); false for no number.
        const auto number = [](const std::string& word, double& value, std::string& closing) {
            const std::size_t end = word.find_last_not_of(')') + 1;
            closing = word.substr(end);
            std::size_t used = 0;
            try {
                value = std::stod(word.substr(0, end), &used);
            } catch (const std::exception&) {
                return false;
            }
            return used == end;
        };
        std::istringstream left(a), right(b);
        std::string x, y;
        while (true) {
            const bool more = static_cast<bool>(left >> x);
            if (more != static_cast<bool>(right >> y)) return false;
            if (!more) return true;
            if (x == y) continue;
            double u = 0.0, v = 0.0;
            std::string closeX, closeY;
            if (!number(x, u, closeX) || !number(y, v, closeY) || closeX != closeY || std::fabs(u - v) > tolerance)
                return false;
        }
    }
};

} // namespace savegamegame

using namespace savegamegame;

TEST_F(SaveGameGame, SavedGameLoadsInAnotherProcessAndSurvivesKills)
{
    // Saved in one process.
    ExpectClean(Run(kPlayAndSave));
    ASSERT_TRUE(fs::exists(UserDir() / "one.sav")) << "no save";
    EXPECT_TRUE(fs::exists(UserDir() / "one.inf"));
    EXPECT_FALSE(fs::exists(dir / "x")) << "a refused save writes nothing";
    EXPECT_FALSE(fs::exists("/tmp/kesh_save_refused.sav"));
    EXPECT_FALSE(fs::exists(dir / "share" / "kesh" / "save" / "x.sav"));
    const std::string one = File(UserDir() / "one.sav");
    EXPECT_NE(one.find("\n (q \"data\\quests\\hunt.qst\" 1 "), std::string::npos)
        << "the quest taken is saved: " << one.substr(std::min(one.find("(quests"), one.size()));

    // Damaged saves beside it, each one the reader must refuse.
    int bad = 0;
    for (const savegen::Variant& v : savegen::DamagedVariants(savegen::StandardRows()))
        if (v.refused) testutil::WriteFile(UserDir() / ("bad_" + std::to_string(++bad) + ".sav"), v.text);
    testutil::WriteFile(UserDir() / ("bad_" + std::to_string(++bad) + ".sav"), one.substr(0, one.size() / 2));
    std::string flipped = one;
    flipped[flipped.size() / 3] ^= 0x20;
    testutil::WriteFile(UserDir() / ("bad_" + std::to_string(++bad) + ".sav"), flipped);

    // Loaded in a second one: the same values, and saved again the same file, but for its check
    // line and the timers that ran on in the frames played before that save (within the half
    // tenth that the saves, writing timers to a tenth, once hid).
    ExpectClean(Run("badCount = " + std::to_string(bad) + "\n" + kLoadAndCheck));
    const std::string values1 = File(dir / "values1.txt");
    EXPECT_NE(values1.find("teleport nil found"), std::string::npos) << values1;
    EXPECT_NE(values1.find("sound nil found playing nil"), std::string::npos) << values1;
    EXPECT_EQ(File(dir / "values2.txt"), values1);
    const std::vector<std::string> first = Lines(one), again = Lines(File(UserDir() / "two.sav"));
    EXPECT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i + 1 < first.size() && i + 1 < again.size(); ++i)
        EXPECT_TRUE(SameValues(again[i], first[i], 0.05)) << "line " << i + 1 << "\n" << again[i] << "\n" << first[i];

    // Killed while saving, five times: the newest save is the loop's, and its last complete save
    // loads each time. The other saves go (or grow old) first, so that the newest is the loop's
    // also when saves follow each other within a second.
    for (const auto& e : fs::directory_iterator(UserDir()))
        if (e.path().extension() == ".sav" && e.path().filename() != "one.sav") fs::remove(e.path());
    fs::last_write_time(UserDir() / "one.sav", fs::last_write_time(UserDir() / "one.sav") - std::chrono::hours(1));
    std::mt19937 random(std::random_device{}());
    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(RunAndKillSaveLoop(random)) << "the loop never saved: " << File(dir / "loop_output.txt");
        ExpectClean(Run(kLoadLatest));
        // "1.00 sv <camera x> loop <n>": the save loaded is the one the info file names (the
        // files of a save are replaced as one set).
        std::istringstream latest(File(dir / "latest.txt"));
        std::string ok, location, loopWord;
        int cameraX = -1, named = -1;
        latest >> ok >> location >> cameraX >> loopWord >> named;
        EXPECT_EQ(ok + " " + location, "1.00 sv") << latest.str();
        EXPECT_EQ(loopWord, "loop") << latest.str();
        EXPECT_GE(cameraX, 1) << latest.str();
        EXPECT_EQ(cameraX, named) << latest.str();
        for (const auto& e : fs::directory_iterator(UserDir()))
            EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos)
                << "a temporary left after the next start: " << e.path();
    }
}
