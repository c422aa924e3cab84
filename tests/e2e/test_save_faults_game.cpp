// End to end: saves and loads of the demo game in the real game program, headless, where they
// went wrong before: clearing the objects or the GUI and then saving or playing on, saves that
// must be refused (a location renamed since, a location outside the game directory, no game in
// the save), a save named like the user's profile, a load and a save asked for in one handler
// inside the location's update, a save whose picture cannot be written for want of disk, and the
// newest of several saves of one second.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/save/GameStateGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace savefaultsgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

constexpr const char* kMeadow = "data\\locations\\meadow\\meadow.trn";

// A new game of the demo as the shell starts it, with a user, and the helpers of the scripts:
// Rec notes a step's outcome, Finish writes the notes to result.txt and ends the game.
const std::string kNewGame = std::string(demosteps::kWalk) + R"LUA(
function S(v) if v == nil then return "nil" end return tostring(v) end
function Seconds(s) local t = currentTime while currentTime < t + s do NextTask() end end
function At(p) return format("%d,%d", floor(p.x / 10 + 0.5) * 10, floor(p.z / 10 + 0.5) * 10) end
notes = ""
function Rec(s) notes = notes .. s .. ";" end
function Finish() writeto("result.txt") write(notes) writeto() Exit() end
if not UserByDir("save\\user_0") then CreateUser("Tester") end
)LUA" + demosteps::kNewGame;

class SaveFaultsDemo : public e2e::GameDirectory {
protected:
    // Runs the script after the new game's start and returns what it noted; the run must end by
    // itself, cleanly (a memory fault fails the sanitizer build's run).
    std::string Play(const std::string& script, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        fs::remove(dir / "result.txt");
        Script("test_main.lua", kNewGame + script);
        const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 120.0, {}, fileSizeLimit);
        lastLog = r.log;
        EXPECT_FALSE(r.timedOut) << r.log;
        EXPECT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(fs::exists(dir / "script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        return fs::exists(dir / "result.txt") ? testutil::ReadFile(dir / "result.txt") : std::string();
    }

    // A new game saved at once under that file name (the title too), nothing more.
    void StartAndSave(const std::string& file)
    {
        EXPECT_EQ(Play("Rec(\"saved \" .. S(SaveGame(\"" + file + "\", \"" + file + "\")))\nFinish()\n"), "saved 1;");
    }

    fs::path UserDir() const { return dir / "share" / "kesh" / "save" / "user_0"; }
    // The trace of the last run (the console's lines among it).
    std::string lastLog;

    // The body of a save file without its closing check line.
    std::string SaveBody(const char* name) const
    {
        const std::string text = testutil::ReadFile(UserDir() / name);
        const std::size_t last = text.rfind("(check ");
        return last == std::string::npos ? text : text.substr(0, last);
    }
    void WriteSave(const std::string& name, const std::string& body) const
    {
        testutil::WriteFile(UserDir() / (name + ".sav"), body + savegen::CheckLine(body));
    }
    // The line of the key in the record of the object made from the definition (a file name
    // such as "hero.hero"), replaced by another line; the body as it was when there is none.
    static std::string WithRecordLine(const std::string& body, const std::string& definition, const std::string& key,
                                      const std::string& line)
    {
        const std::size_t file = body.find(definition + "\")");
        if (file == std::string::npos) return body;
        const std::size_t record = body.rfind("(obj ", file);
        const std::size_t fileLine = body.rfind('\n', file) + 1;
        const std::string indent = body.substr(fileLine, body.find('(', fileLine) - fileLine);
        const std::size_t at = body.find("\n" + indent + "(" + key + " ", record);
        if (record == std::string::npos || at == std::string::npos) return body;
        return body.substr(0, at + 1) + indent + line + body.substr(body.find('\n', at + 1));
    }
    // The body without the record of the object made from the definition.
    static std::string WithoutRecord(const std::string& body, const std::string& definition)
    {
        const std::size_t file = body.find(definition + "\")");
        const std::size_t record = file == std::string::npos ? file : body.rfind("\n  (obj ", file);
        const std::size_t end = record == std::string::npos ? record : body.find("\n  )\n", file);
        if (end == std::string::npos) return body;
        return body.substr(0, record + 1) + body.substr(end + 5);
    }
    // The value of the key in that record's line ("(id 2)" gives "2").
    static std::string RecordValue(const std::string& body, const std::string& definition, const std::string& key)
    {
        const std::size_t file = body.find(definition + "\")");
        const std::size_t record = file == std::string::npos ? file : body.rfind("(obj ", file);
        if (record == std::string::npos) return std::string();
        const std::size_t at = body.find("(" + key + " ", record);
        if (at == std::string::npos) return std::string();
        const std::size_t from = at + key.size() + 2;
        return body.substr(from, body.find(')', from) - from);
    }
    static std::string Replaced(std::string text, const std::string& from, const std::string& to)
    {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    }
};

} // namespace savefaultsgame

using namespace savefaultsgame;

TEST_F(SaveFaultsDemo, SavingTheLocationRightAfterClearingTheObjectsDrawsNoFreedObjectAndTheGameIsNotSaved)
{
    // The objects are deleted in the script step between the location's update and the next
    // frame: the picture a location's save draws must not find them in the frame's lists. The
    // game itself is not saved: with its hero gone no load would give it back.
    for (const std::string step :
         {"TerrainSave(\"data\\\\locations\\\\meadow\\\\cleared.trn\")", "SaveGame(\"cleared\", \"cleared.sav\")"}) {
        SCOPED_TRACE(step);
        const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    Rec("objects before " .. S(TraceActor() ~= nil))
    GoListRemoveAll()
    )LUA" + step + R"LUA(
    Rec("objects after " .. S(TraceActor()))
    Seconds(0.3)
    Finish()
end
CreateTask("Driver")
)LUA");
        EXPECT_EQ(result, "objects before 1;objects after nil;");
    }
    EXPECT_TRUE(fs::exists(dir / "data" / "locations" / "meadow" / "cleared.trn"));
    EXPECT_FALSE(fs::exists(UserDir() / "cleared.sav"));
    EXPECT_NE(lastLog.find("\"cleared.sav\" not saved: it holds a game without a hero"), std::string::npos) << lastLog;
}

TEST_F(SaveFaultsDemo, AfterTheGuiIsClearedTheHeroAndTheTraderKeepTheirWindows)
{
    // GUIClear takes every window off the screen; the hero's windows and the trader's shop stay
    // their owners': the inventory opens again, the shop is stocked, and the game ends cleanly.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    HeroGUIVis("inv", 1)
    Rec("inventory open " .. S(HeroGUIVis("inv")))
    GUIClear()
    Rec("inventory after clearing " .. S(HeroGUIVis("inv")))
    Rec("inventory opened again " .. S(HeroGUIVis("inv", 1)))
    WorldStockShop()
    Rec("shop stocked")
    Seconds(0.3)
    Rec("inventory closed " .. S(HeroGUIVis("inv", 0)))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "inventory open 1;inventory after clearing nil;inventory opened again 1;shop stocked;"
                      "inventory closed nil;");
}

TEST_F(SaveFaultsDemo, SavesThatCannotBeLoadedAreRefusedAndTheGameGoesOn)
{
    // A real save of the meadow, then copies of it with a valid check line that must be refused
    // before anything of the running game is freed.
    StartAndSave("good.sav");
    const std::string body = SaveBody("good.sav");
    ASSERT_NE(body.find(kMeadow), std::string::npos) << body.substr(0, 400);

    // The meadow's files, copied outside the game directory, and named by an absolute path and
    // by a path climbing out of the game directory.
    testutil::TempDir outside;
    fs::copy(dir / "data" / "locations" / "meadow", outside / "meadow", fs::copy_options::recursive);
    const std::string absolute = (outside / "meadow" / "meadow.trn").string();
    std::string climbing = fs::relative(outside / "meadow" / "meadow.trn", dir.path()).string();
    for (char& c : climbing)
        if (c == '/') c = '\\';
    ASSERT_EQ(climbing.rfind("..", 0), 0u) << climbing;

    // Values no game reaches, each refused with its reason: the hero's life not a number or
    // above his maximum, his experience and free points below 0 or past 32 bits,
    // characteristics past any level, the trader's record under the hero's id, no hero (the
    // camera following nobody, with the hero's record gone or kept), the camera on the chest,
    // positions not a number or far beyond any location (the hero, the raider, the camera),
    // negative or huge counts, negative money and prices, the hero and a carried item made from
    // definitions missing, outside or of no item class, and the visited location, the kept
    // enemy and a quest named by paths outside the game directory.
    const std::string hero = "hero.hero", mender = "data\\items\\world\\mender.hiTech";
    const std::string heroId = RecordValue(body, hero, "id"), chestId = RecordValue(body, "strongbox.chest", "id");
    const std::string life = RecordValue(body, hero, "hp");
    ASSERT_FALSE(heroId.empty());
    ASSERT_FALSE(chestId.empty());
    const std::string traced = "(traceObj " + heroId + ")";
    ASSERT_NE(body.find(traced), std::string::npos);
    const std::string camera =
        body.substr(body.find("(cam "), body.find(')', body.find("(cam ")) + 1 - body.find("(cam "));
    const std::string enemyKept = "(ep\n  (file \"data\\actors\\world\\raider.enemy\")";
    for (const std::string& line : {std::string("(quantity 50)"), std::string("(price 40)"), enemyKept, mender,
                                    std::string("(q \"data\\quests\\world\\dagger.qst\"")})
        ASSERT_NE(body.find(line), std::string::npos) << line;
    fs::create_directories(outside / "actors");
    fs::copy_file(dir / "data" / "actors" / "world" / "hero.hero", outside / "actors" / "hero.hero");
    fs::copy_file(dir / "data" / "actors" / "world" / "raider.enemy", outside / "actors" / "raider.enemy");
    fs::copy_file(dir / "data" / "items" / "world" / "mender.hiTech", outside / "mender.hiTech");
    fs::copy_file(dir / "data" / "quests" / "world" / "dagger.qst", outside / "dagger.qst");

    const struct {
        const char* name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"renamed", Replaced(body, kMeadow, "data\\locations\\pasture\\pasture.trn"), "cannot be loaded"},
        {"absolute", Replaced(body, kMeadow, absolute), "lies outside the game directory"},
        {"climbing", Replaced(body, kMeadow, climbing), "lies outside the game directory"},
        {"unknown", "(unknownRecord\n" + body + ")\n", "no location to go to"},
        {"parentheses", std::string(200000, '(') + body, "no location to go to"},
        {"empty", "", "no location to go to"},
        {"lifenan", WithRecordLine(body, hero, "hp", "(hp nan inf)"), "has a life that is not a number"},
        {"lifeabove", WithRecordLine(body, hero, "hp", "(hp 99999.0 " + life.substr(life.find(' ') + 1) + ")"),
         "has the life 99999, above its maximum"},
        {"expbelow", WithRecordLine(body, hero, "exp", "(exp -50 -7)"), "has the experience -50 and -7 free points"},
        {"exphuge", WithRecordLine(body, hero, "exp", "(exp 1e11 0)"), "not a whole number: \"1e11\""},
        {"points", WithRecordLine(body, hero, "points", "(points 15 15 600000000 600000000)"),
         "has 600000000 characteristic points"},
        {"sameid", WithRecordLine(body, "trader.npc", "id", "(id " + heroId + ")"), "two records have the id"},
        // Ids are base 36: "1e11" is the id 64801, and the camera still follows the hero's old id.
        {"heroid", WithRecordLine(body, hero, "id", "(id 1e11)"),
         "the camera follows the object " + heroId + ", which no record of the location holds"},
        {"nohero", WithoutRecord(Replaced(body, traced, "(traceObj 0)"), hero), "a game without a hero"},
        {"herountraced", Replaced(body, traced, "(traceObj 0)"), "a game without a hero"},
        {"chestcam", Replaced(body, traced, "(traceObj " + chestId + ")"), "which is not an actor"},
        {"heronan", WithRecordLine(body, hero, "pos", "(pos nan 0.000 0.000)"),
         "(data\\actors\\world\\hero.hero) stands at"},
        {"raiderfar", WithRecordLine(body, "raider.enemy", "pos", "(pos 1e30 0.000 0.000)"),
         "(data\\actors\\world\\raider.enemy) stands at (1e+30, 0, 0)"},
        {"cameranan", Replaced(body, camera, "(cam nan 250.000 80.000 0.00000 -0.60000 -0.80000)"),
         "the camera stands at"},
        {"countnegative", Replaced(body, "(quantity 50)", "(quantity -3)"), "with a count of -3"},
        {"counthuge", Replaced(body, "(quantity 50)", "(quantity 99999999999)"),
         "a whole number past 32 bits: \"99999999999\""},
        {"pricehuge", Replaced(body, "(price 40)", "(price 99999999999)"),
         "a whole number past 32 bits: \"99999999999\""},
        {"pricefraction", Replaced(body, "(price 40)", "(price 40.5)"), "not a whole number: \"40.5\""},
        {"batteries", WithRecordLine(body, hero, "battery", "(battery -1)"), "has -1 batteries"},
        {"price", Replaced(body, "(price 40)", "(price -40)"), "with the price -40"},
        {"outsidehero", Replaced(body, "data\\actors\\world\\hero.hero", (outside / "actors" / "hero.hero").string()),
         "lies outside the game directory"},
        {"itemmissing", Replaced(body, mender, "data\\items\\world\\gone.hiTech"), "whose definition is missing"},
        {"itemoutside", Replaced(body, mender, (outside / "mender.hiTech").string()),
         "whose definition lies outside the game directory"},
        {"itemclass", Replaced(body, mender, "data\\actors\\world\\trader.npc"),
         "whose definition is of no item class"},
        {"visitedoutside", Replaced(body, "(vis \"" + std::string(kMeadow), "(vis \"" + absolute),
         "lies outside the game directory"},
        {"enemyoutside",
         Replaced(body, enemyKept, "(ep\n  (file \"" + (outside / "actors" / "raider.enemy").string() + "\")"),
         "the kept enemy"},
        {"questoutside",
         Replaced(body, "(q \"data\\quests\\world\\dagger.qst\"", "(q \"" + (outside / "dagger.qst").string() + "\""),
         "the quest"},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.body.empty() || c.body != body) << c.name << " changes nothing";
    std::string names, expected;
    for (const auto& c : cases) {
        WriteSave(c.name, c.body);
        names += std::string(names.empty() ? "" : ", ") + "\"" + c.name + "\"";
        expected += std::string(c.name) + " nil meadow 1;";
    }
    // A whole save reached through a symbolic link that leads out of the save directory: saving
    // through it is refused, and so is loading.
    fs::copy_file(UserDir() / "good.sav", outside / "linked.sav");
    fs::create_symlink(outside / "linked.sav", UserDir() / "linked.sav");
    names += ", \"linked\", \"nothere\"";
    expected += "linked nil meadow 1;nothere nil meadow 1;";
    const std::string result = Play("bad = {" + names + "}\n" + R"LUA(
function Driver()
    Seconds(0.5)
    for i = 1, getn(bad) do
        local ok = LoadGame("save\\user_0\\" .. bad[i] .. ".sav")
        Seconds(0.2)
        Rec(bad[i] .. " " .. S(ok) .. " " .. S(TrnName()) .. " " .. S(TraceActor() ~= nil))
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, expected);
    // Each refusal says why, on the console line of its own save, which names the save as the
    // script did and never by the machine's path.
    std::vector<std::pair<std::string, std::string>> reasons{{"linked", "it leads outside the save directory"},
                                                             {"nothere", "there is no such file"}};
    for (const auto& c : cases) reasons.emplace_back(c.name, c.reason);
    for (const auto& [name, reason] : reasons) {
        const std::size_t at = lastLog.find("\"save\\user_0\\" + name + ".sav\" not loaded: ");
        ASSERT_NE(at, std::string::npos) << name << "\n" << lastLog;
        const std::string line = lastLog.substr(at, lastLog.find('\n', at) - at);
        EXPECT_NE(line.find(reason), std::string::npos) << name << ": " << line;
        EXPECT_EQ(line.find(UserDir().string()), std::string::npos) << name << ": " << line;
    }
}

TEST_F(SaveFaultsDemo, AHerosPointsPastAnyLevelInHisDefinitionAreLoweredAndTheGameSaves)
{
    // A definition asking for 600 million points of endurance and knowledge: the hero gets the
    // most a game can reach, told on the console, and lives with a life and energy to match; his
    // game saves and loads.
    const fs::path definition = dir / "data" / "actors" / "world" / "hero.hero";
    testutil::WriteFile(definition, testutil::ReadFile(definition) +
                                        "\n(points \"ENDURANCE\" 600000000)\n(points \"KNOWLEDGE\" 600000000)\n");
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.3)
    local hero = TraceActor()
    Rec("life " .. S(go(hero, "actHpMax") > 300000000) .. " " .. S(go(hero, "hp") > 300000000))
    Rec("saved " .. S(SaveGame("strong", "strong.sav")))
    Rec("loaded " .. S(LoadGame("strong.sav")))
    Seconds(0.3)
    Rec("life " .. S(go(TraceActor(), "actHpMax") > 300000000))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "life 1 1;saved 1;loaded 1;life 1;");
    EXPECT_NE(lastLog.find("points 600000000 lowered to 100000000"), std::string::npos) << lastLog;
}

TEST_F(SaveFaultsDemo, TwoGamesOnOneProfileKeepEverySaveThatAnsweredSuccess)
{
    // Two games of one user save numbered saves at the same time, each with its own titles: every
    // save that answered success is still there, under a number of its own.
    constexpr int kSaves = 25;
    for (const char* name : {"a", "b"}) {
        Script((std::string(name) + ".lua").c_str(),
               kNewGame + "me = \"" + name + "\"\nsaves = " + std::to_string(kSaves) + "\n" + R"LUA(
function Driver()
    Seconds(0.3)
    writeto("ready_" .. me .. ".txt") write("1") writeto()
    while not openfile("go.txt", "r") do NextTask() end
    local kept = ""
    for i = 1, saves do
        if SaveGame(me .. " " .. i) then kept = kept .. me .. " " .. i .. ";" end
    end
    writeto("kept_" .. me .. ".txt") write(kept) writeto()
    Exit()
end
CreateTask("Driver")
)LUA");
    }
    // The user first, so that both games are of it.
    fs::create_directories(UserDir());
    testutil::WriteFile(UserDir() / "name", "Tester");
    std::vector<RunResult> results(2);
    std::vector<std::thread> games;
    for (int i = 0; i < 2; ++i)
        games.emplace_back([this, i, &results] {
            results[i] = RunGame(dir.path(), {"-luamain", i == 0 ? "a.lua" : "b.lua"}, nullptr, 240.0);
        });
    // Both go at once when both are ready.
    for (int wait = 0; wait < 12000 && !(fs::exists(dir / "ready_a.txt") && fs::exists(dir / "ready_b.txt")); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    testutil::WriteFile(dir / "go.txt", "1");
    for (auto& game : games) game.join();
    for (const RunResult& r : results) {
        EXPECT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
    }
    const std::string kept = testutil::ReadFile(dir / "kept_a.txt") + testutil::ReadFile(dir / "kept_b.txt");
    std::set<std::string> titles;
    for (const auto& e : fs::directory_iterator(UserDir())) {
        if (e.path().extension() != ".inf") continue;
        const std::string info = testutil::ReadFile(e.path());
        if (info.size() > 12) titles.insert(std::string(info.c_str() + 12));
    }
    int answered = 0;
    for (std::size_t at = 0, end; (end = kept.find(';', at)) != std::string::npos; at = end + 1) {
        ++answered;
        EXPECT_TRUE(titles.count(kept.substr(at, end - at))) << kept.substr(at, end - at) << " was replaced";
    }
    EXPECT_EQ(answered, 2 * kSaves) << kept;
}

TEST_F(SaveFaultsDemo, ASaveNamedLikeTheProfileLeavesTheProfileAlone)
{
    const std::string result = Play(R"LUA(
Rec("saved " .. S(SaveGame("over the profile", "name")))
Rec("user " .. S(UserByDir("save\\user_0", 0)))
Finish()
)LUA");
    EXPECT_EQ(result, "saved 1;user Tester;");
    EXPECT_EQ(testutil::ReadFile(UserDir() / "name"), "Tester");
    EXPECT_TRUE(fs::exists(UserDir() / "name.sav"));
}

TEST_F(SaveFaultsDemo, ALoadAndASaveInOneHandlerOfTheLocationsUpdateKeepTheLoad)
{
    // The hero stands at one place when "first" is saved; placed elsewhere, he walks, and a
    // handler run by his own update loads "first" and saves "second", in either order. The load
    // is never lost, and "second" holds the game the player saw when it was saved: the one
    // loaded, or the hero walking where the handler found him.
    const struct {
        const char* order;
        const char* handler;
        const char* second;
    } cases[] = {
        {"load, then save", "LoadGame(\"first.sav\") SaveGame(\"second\", \"second.sav\")", "first"},
        {"save, then load", "SaveGame(\"second\", \"second.sav\") LoadGame(\"first.sav\")", "walking"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        const std::string result = Play(std::string("function InUpdate() if handled then return end handled = 1 ") +
                                        "inHandler = go(TraceActor(), \"pos\") " + c.handler + " end\n" + R"LUA(
-- Where the hero stands: where "first" was saved, or where the handler found him (he had
-- walked a little from where he was placed).
function Where(p)
    if Dist(p, first) < 10 then return "first" elseif Dist(p, inHandler) < 10 then return "walking" end
    return At(p)
end
function Driver()
    Seconds(0.5)
    local start = go(TraceActor(), "pos")
    go(TraceActor(), "place", {x = start.x + 40, y = 0, z = start.z})
    Seconds(0.2)
    first = go(TraceActor(), "pos")
    Rec("saved " .. S(SaveGame("first", "first.sav")))
    go(TraceActor(), "place", {x = start.x - 40, y = 0, z = start.z + 40})
    Seconds(0.2)
    go(TraceActor(), "evOnUpdateMoving", "InUpdate")
    go(TraceActor(), "walk", {x = start.x - 80, y = 0, z = start.z + 80})
    Until(function() return handled end, 10)
    Seconds(0.5)
    Rec("after the handler " .. Where(go(TraceActor(), "pos")))
    -- Read at once: a hero saved walking walks on.
    Rec("second loaded " .. S(LoadGame("second.sav")))
    Rec("second holds " .. Where(go(TraceActor(), "pos")))
    Finish()
end
CreateTask("Driver")
)LUA");
        EXPECT_EQ(result,
                  std::string("saved 1;after the handler first;second loaded 1;second holds ") + c.second + ";");
    }
}

TEST_F(SaveFaultsDemo, ASaveWhosePictureCannotBeWrittenFailsAndKeepsTheOldSave)
{
    StartAndSave("pic.sav");
    const std::string picture = testutil::ReadFile(UserDir() / "pic_image.tga");
    const std::string info = testutil::ReadFile(UserDir() / "pic.inf");
    const std::string state = testutil::ReadFile(UserDir() / "pic.sav");
    // A disk with room for the game-state file but not for the picture.
    const rlim_t room = 100 * 1024;
    ASSERT_GT(picture.size(), room);
    ASSERT_LT(state.size(), room);

    // Saved from the main script, the files are written in the frame; from a task, by the save
    // writer's thread while the frames go on: the answer is the same.
    for (const char* script : {"Rec(\"saved \" .. S(SaveGame(\"second\", \"pic.sav\")))\nFinish()\n",
                               "function Driver()\n    Rec(\"saved \" .. S(SaveGame(\"second\", \"pic.sav\")))\n"
                               "    Finish()\nend\nCreateTask(\"Driver\")\n"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(Play(script, room), "saved nil;");
        EXPECT_EQ(testutil::ReadFile(UserDir() / "pic_image.tga"), picture);
        EXPECT_EQ(testutil::ReadFile(UserDir() / "pic.inf"), info);
        EXPECT_EQ(testutil::ReadFile(UserDir() / "pic.sav"), state);
        for (const auto& e : fs::directory_iterator(UserDir()))
            EXPECT_EQ(e.path().filename().string().find(".kesh-"), std::string::npos) << e.path();
    }
}

// A save refused for its files says which in words, naming the save as the script did and never
// by the machine's path: a directory where its picture goes, a save file that is a link leading
// out of the save directory.
TEST_F(SaveFaultsDemo, ARefusedSaveSaysWhyWithoutTheMachinesPath)
{
    StartAndSave("first.sav");
    fs::create_directories(UserDir() / "blocked_image.tga" / "inside");
    testutil::TempDir outside;
    testutil::WriteFile(outside / "linked.sav", "");
    fs::create_symlink(outside / "linked.sav", UserDir() / "linked.sav");
    EXPECT_EQ(Play("Rec(S(SaveGame(\"b\", \"blocked.sav\")))\nRec(S(SaveGame(\"l\", \"linked.sav\")))\nFinish()\n"),
              "nil;nil;");
    const std::pair<std::string, std::string> reasons[] = {{"blocked", "its picture could not be written"},
                                                           {"linked", "it leads outside the save directory"}};
    for (const auto& [name, reason] : reasons) {
        const std::size_t at = lastLog.find("SaveGame: \"" + name + ".sav\" not saved: ");
        ASSERT_NE(at, std::string::npos) << name << "\n" << lastLog;
        const std::string line = lastLog.substr(at, lastLog.find('\n', at) - at);
        EXPECT_NE(line.find(reason), std::string::npos) << line;
        EXPECT_EQ(line.find(dir.path().string()), std::string::npos) << line;
    }
    EXPECT_EQ(testutil::ReadFile(outside / "linked.sav"), "");
}

// A location list entry is saved with the game, and a save naming a location outside the game
// directory is refused: the entry is refused at the call instead (a script error pcall catches,
// the lists unchanged), and the game saves as before.
TEST_F(SaveFaultsDemo, ALocationListEntryOutsideTheGameDirectoryIsRefusedAtTheCall)
{
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.3)
    local paths = {"..\\outside\\loc\\meadow.trn", "/tmp/outside/meadow.trn"}
    local calls = {{"AddTrnAvailable", AddTrnAvailable}, {"AddTrnVisited", AddTrnVisited}}
    for c = 1, getn(calls) do
        local name = calls[c][1]
        for i = 1, getn(paths) do
            local ok, message = pcall(calls[c][2], "outer", paths[i])
            local told = strfind(message or "", name .. ": the location \"" .. paths[i], 1, 1)
            Rec(name .. " " .. S(ok) .. " " .. S(told ~= nil))
        end
    end
    Rec("available " .. getn(ListTrnAvailable()) .. " visited " .. getn(ListTrnVisited()))
    Rec("saved " .. S(SaveGame("after", "after.sav")))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "AddTrnAvailable false 1;AddTrnAvailable false 1;AddTrnVisited false 1;AddTrnVisited false 1;"
                      "available 0 visited 1;saved 1;");
}

TEST_F(SaveFaultsDemo, SavesOfTwoTasksInOneFrameAreEachInPlaceWhenTheirTaskHearsTheAnswer)
{
    // Each task's SaveGame answers once its own set is written (the second save waits for the
    // first): right after the answer the task finds its save whole and loads it.
    const std::string result = Play(R"LUA(
done = 0
function Saver(name)
    local at = go(TraceActor(), "pos")
    local saved = SaveGame("task " .. name, name .. ".sav")
    local info = GetGameInfo(name .. ".sav")
    Rec(name .. " saved " .. S(saved) .. " titled " .. S(info and info.name))
    done = done + 1
    while done < 2 do NextTask() end
    if name == "second" then
        go(TraceActor(), "place", {x = at.x + 60, y = 0, z = at.z})
        Rec("loaded " .. S(LoadGame(name .. ".sav")))
        Seconds(0.3)
        Rec("where it was saved " .. S(Dist(go(TraceActor(), "pos"), at) < 10))
        Finish()
    end
    EndTask()
end
function First() Seconds(0.5) Saver("first") end
function Second() Seconds(0.5) Saver("second") end
CreateTask("First")
CreateTask("Second")
)LUA");
    EXPECT_EQ(result, "first saved 1 titled task first;second saved 1 titled task second;loaded 1;"
                      "where it was saved 1;");
    EXPECT_TRUE(fs::exists(UserDir() / "first_image.tga"));
    EXPECT_TRUE(fs::exists(UserDir() / "second_image.tga"));
}

TEST_F(SaveFaultsDemo, TheNewestOfSavesMadeWithinOneSecondIsLoadedAndListedNewest)
{
    // Three saves one after the other, the hero elsewhere for each: LoadGame() takes the last,
    // and their info times say which came first.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.5)
    local start = go(TraceActor(), "pos")
    for i = 1, 3 do
        go(TraceActor(), "place", {x = start.x + 20 * i, y = 0, z = start.z})
        SaveGame("save " .. i, "quick_" .. i .. ".sav")
    end
    local a, b, c = GetGameInfo("quick_1.sav"), GetGameInfo("quick_2.sav"), GetGameInfo("quick_3.sav")
    Rec("in order " .. S(a.time < b.time and b.time < c.time))
    go(TraceActor(), "place", start)
    Rec("loaded " .. S(LoadGame()))
    Seconds(0.3)
    Rec("at the third " .. S(Dist(go(TraceActor(), "pos"), {x = start.x + 60, z = start.z}) < 10))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "in order 1;loaded 1;at the third 1;");
    // The info file's third word is reserved and written 0: the order comes from the saves'
    // own files.
    for (const char* name : {"quick_1.inf", "quick_2.inf", "quick_3.inf"}) {
        const std::string info = testutil::ReadFile(UserDir() / name);
        ASSERT_GE(info.size(), 12u) << name;
        EXPECT_EQ(info.substr(8, 4), std::string(4, '\0')) << name;
    }
}

TEST_F(SaveFaultsDemo, WithoutAGameRunningNothingIsSaved)
{
    // Before a game starts (and so after one ended) a save, named or numbered, is refused with a
    // message: none holding no game becomes the newest save.
    Script("test_main.lua", R"LUA(
function S(v) if v == nil then return "nil" end return tostring(v) end
CreateUser("Tester")
local notes = "named " .. S(SaveGame("none", "none.sav")) .. ";numbered " .. S(SaveGame("none")) .. ";"
writeto("result.txt") write(notes) writeto()
Exit()
)LUA");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "named nil;numbered nil;");
    EXPECT_NE(r.log.find("SaveGame: there is no game to save"), std::string::npos) << r.log;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(UserDir())) files.push_back(e.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"name"});
}

TEST_F(SaveFaultsDemo, ASavedGameKeepsTheHerosEnergyMaximumAndItsHiddenObjectsAreListed)
{
    // The trader hidden by a script: after a save and a load (every object made anew, under a
    // new id) the list of hidden objects still names him. The hero's base energy maximum is the
    // one his characteristics give (level 1 and knowledge 15: 50), in the save as in the game.
    const std::string result = Play(R"LUA(
function Listed(list, id)
    for i = 1, getn(list) do if list[i] == id then return 1 end end
end
function Driver()
    Seconds(0.3)
    local trader = Actor("trader")
    go(trader, "hide")
    Rec("hidden " .. S(Listed(ObjectList("OBJECT3D", 1), Hidden("trader"))))
    Rec("saved " .. S(SaveGame("hidden", "hidden.sav")))
    Rec("loaded " .. S(LoadGame("hidden.sav")))
    Seconds(0.3)
    Rec("hidden " .. S(Hidden("trader") ~= nil) .. " listed " .. S(Listed(ObjectList("OBJECT3D", 1), Hidden("trader"))))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "hidden 1;saved 1;loaded 1;hidden 1 listed 1;");
    EXPECT_EQ(RecordValue(SaveBody("hidden.sav"), "hero.hero", "en"), "50.0 50.0");
}

TEST_F(SaveFaultsDemo, ASaveWithoutItsCheckLineLoads)
{
    // The game-state file as other writers make it: the same lists, without the closing check
    // line the game adds. It loads; the same file with a list no game-state file has is refused.
    StartAndSave("sealed.sav");
    const std::string body = SaveBody("sealed.sav");
    testutil::WriteFile(UserDir() / "plain.sav", body);
    testutil::WriteFile(UserDir() / "noted.sav", body + "(note \"changed by hand\")\n");
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.3)
    Rec("noted " .. S(LoadGame("noted.sav")))
    local at = go(TraceActor(), "pos")
    go(TraceActor(), "place", {x = at.x + 60, y = 0, z = at.z})
    Rec("plain " .. S(LoadGame("plain.sav")))
    Seconds(0.3)
    Rec("where it was saved " .. S(Dist(go(TraceActor(), "pos"), at) < 10))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "noted nil;plain 1;where it was saved 1;");
}

TEST_F(SaveFaultsDemo, ASaveOfAHeroWithAlmostNoLifeLeftWritesHisLifeAndLoads)
{
    // A twenty-fifth of a point of life: the save writes it with the digits it holds, so that the
    // load (which refuses a hero without life) gives the game back, also over a good save of the
    // same name.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.3)
    Rec("good " .. S(SaveGame("LOW", "low")))
    local hero = TraceActor()
    go(hero, "damage", go(hero, "hp") - 0.04)
    Rec("life " .. S(go(hero, "hp") > 0.03 and go(hero, "hp") < 0.05))
    Rec("saved " .. S(SaveGame("LOW", "low")))
    Rec("loaded " .. S(LoadGame("low.sav")))
    local life = go(TraceActor(), "hp")
    Rec("life " .. S(life > 0.03 and life < 0.05))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "good 1;life 1;saved 1;loaded 1;life 1;") << lastLog;
    const std::string life = RecordValue(SaveBody("low.sav"), "hero.hero", "hp");
    ASSERT_FALSE(life.empty());
    const float written = std::stof(life.substr(0, life.find(' ')));
    EXPECT_GT(written, 0.03f) << life;
    EXPECT_LT(written, 0.05f) << life;
}

TEST_F(SaveFaultsDemo, AnObjectRemovedLeavesEveryLookupAtOnceAndNoSaveHoldsIt)
{
    // In the step that removes him, the trader is found neither by name nor by id, no method
    // reaches him, and the save made then leaves him out: its load has no trader. The hero
    // removed: the camera follows nobody and the game is not saved.
    const std::string result = Play(R"LUA(
function Driver()
    Seconds(0.3)
    local trader = Actor("trader")
    Rec("trader " .. S(trader ~= nil))
    RemoveObject(trader)
    Rec("found " .. S(Actor("trader")) .. " " .. S(Object("trader")) .. " " .. S(Object3D("trader")) .. " " ..
        S(Object(trader)) .. " " .. S(Actor(trader)))
    Rec("go " .. S(pcall(go, trader, "pos")))
    Rec("saved " .. S(SaveGame("notrader", "notrader.sav")))
    Rec("loaded " .. S(LoadGame("notrader.sav")))
    Seconds(0.3)
    Rec("after the load " .. S(Actor("trader")) .. " " .. S(TraceActor() ~= nil))
    local hero = TraceActor()
    RemoveObject(hero)
    Rec("hero " .. S(TraceActor()) .. " " .. S(Object(hero)))
    Rec("saved " .. S(SaveGame("nohero", "nohero.sav")))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "trader 1;found nil nil nil nil nil;go false;saved 1;loaded 1;after the load nil 1;"
                      "hero nil nil;saved nil;")
        << lastLog;
    EXPECT_EQ(SaveBody("notrader.sav").find("trader.npc"), std::string::npos);
    EXPECT_FALSE(fs::exists(UserDir() / "nohero.sav"));
    EXPECT_NE(lastLog.find("\"nohero.sav\" not saved: it holds a game without a hero"), std::string::npos) << lastLog;
}
