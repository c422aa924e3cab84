// End to end: the equivalence table of the game's requests, in the real game program on the demo's
// world. A sequence of requests (a new game, a load of the meadow's save or of the ruins', the end
// for the turn and the end now, TerrainLoad, TerrainReLoad, CreateNewLocation, TrnMngrFree, a
// travel to each location under both spellings of its name, a save, a load of that save, removing
// the hero) asked from a moment the engine's work gives the scripts (a busy hook, a hook a load
// runs, a travel's arrival hook, HudText at the hero's death, the loading screen's script) gives
// the game the same sequence gives when the scripts' own turn (Update) asks it once the moment's
// own work is over: the same location, hero, life and objects, the same save on disk that loads as the
// same game. Each answer is the turn's, or 1 ("taken") where the request waited; a request taken
// that then fails says so on the console ("LoadGame: ..." or "SaveGame: ...", which the trace log
// holds). The reference is not a model of the rule: it is the game's own answer, run beside the
// moment in the same program, a new game between two runs. Every request alone is asked from every
// moment, every pair from one moment (each moment's share dealt by the seed), and sequences of
// three to five drawn by a seeded generator; a longer run by hand asks every pair from every moment
// and draws more (docs/testing.md). A save asked right before the program's end is on disk when it
// has ended, or the trace log says it was not written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "SeamsScene.h"
#include "TestUtil.h"

namespace requestequivalence {

namespace fs = std::filesystem;

// The requests, by the names the script asks them by (kTable's asks).
const char* const kRequests[] = {
    "start",           "loadMeadow",  "loadRuins",      "endTurn",
    "endNow",          "TerrainLoad", "TerrainReLoad",  "CreateNewLocation",
    "TrnMngrFree",     "toRuins",     "toRuinsSlashed", "toMeadow",
    "toMeadowSlashed", "save",        "loadSaved",      "removeHero",
};
constexpr int kRequestCount = static_cast<int>(std::size(kRequests));

using Sequence = std::vector<std::string>;

std::string Text(const Sequence& sequence)
{
    std::string text;
    for (const std::string& request : sequence) text += (text.empty() ? "" : ", ") + request;
    return "[" + text + "]";
}

// The moments, in the order the pairs are dealt to them (Table).
const char* const kMoments[] = {"busy", "load", "arrival", "death", "endScreen", "startScreen", "loadScreen"};
constexpr int kMomentCount = static_cast<int>(std::size(kMoments));

// What a run of the table asks beside every single request: the pairs (CI deals each pair to one
// moment; everyPair asks every pair from every moment) and how many sequences of three to five
// each moment draws, with the generator's seed. A longer run by hand sets
// REQUEST_EQUIVALENCE_EVERY_PAIR=1, REQUEST_EQUIVALENCE_DRAWS and REQUEST_EQUIVALENCE_SEED.
struct Draws {
    unsigned seed = 20261218u;
    int count = 4;
    bool everyPair = false;
};

Draws DrawsToRun()
{
    Draws draws;
    if (const char* seed = std::getenv("REQUEST_EQUIVALENCE_SEED")) draws.seed = std::strtoul(seed, nullptr, 10);
    if (const char* count = std::getenv("REQUEST_EQUIVALENCE_DRAWS")) draws.count = std::atoi(count);
    if (const char* every = std::getenv("REQUEST_EQUIVALENCE_EVERY_PAIR")) draws.everyPair = std::atoi(every) != 0;
    return draws;
}

// A moment's table: every request alone, the pairs dealt to it (the k-th pair to moment k + seed
// modulo the moments' count: each first request's pairs go to every moment, and another seed
// deals them anew), then its drawn sequences (each moment draws its own from the seed).
std::vector<Sequence> Table(int moment, const Draws& draws)
{
    std::vector<Sequence> table;
    for (const char* a : kRequests) table.push_back({a});
    int k = 0;
    for (const char* a : kRequests)
        for (const char* b : kRequests)
            if (draws.everyPair || (k++ + draws.seed) % kMomentCount == static_cast<unsigned>(moment))
                table.push_back({a, b});
    std::seed_seq seeds{draws.seed, static_cast<unsigned>(moment)};
    std::mt19937 generator(seeds);
    for (int i = 0; i < draws.count; ++i) {
        Sequence drawn(3 + generator() % 3);
        for (std::string& request : drawn) request = kRequests[generator() % kRequestCount];
        table.push_back(drawn);
    }
    return table;
}

// A case as the script's table: {tag = "<tag>", kinds = {...}[, moment = "<moment>"]}.
std::string LuaCase(const std::string& tag, const Sequence& sequence, const std::string& moment = std::string())
{
    std::string lua = "{tag = \"" + tag + "\", kinds = {";
    for (const std::string& request : sequence) lua += "\"" + request + "\", ";
    return lua + "}" + (moment.empty() ? "" : ", moment = \"" + moment + "\"") + "}";
}

// The gate hook the load moment arms, defined before the game's first location is in.
const std::string kEarly = "function GateHook() if onGate then onGate = nil Act() end end\n";

// The requests, the moments, one case's runs and what they record.
const std::string kTable = R"LUA(
-- The table's world: the gates' fades counted in frames (the world's own wait half a second of
-- the clock each), and a hero who steps onto a gate by himself is never sent through it.
function WorldGateWatch() while 1 do NextTask() end end
function WorldGateDepart()
    Frames(1)
    local name = world.departing
    world.departing, world.gateArmed = nil, nil
    if name then TeleportDo(name) end
    EndTask()
end
function WorldGateArrive()
    Frames(3)
    if world.arriving then TeleportEnd(world.arriving) end
    world.arriving = nil
    EndTask()
end
MEADOW_SLASHED = gsub(MEADOW, "\\", "/")
RUINS_SLASHED = gsub(RUINS, "\\", "/")
MEADOW_SAVE, RUINS_SAVE = "table_meadow.sav", "table_ruins.sav"
-- The requests; the answers of the loads and saves are kept in the order asked.
function Answer(kind, v) answers = answers .. kind .. "=" .. S(v) .. " " end
asks = {
    start = function() StartGame(MEADOW) end,
    loadMeadow = function() Answer("load", LoadGame(MEADOW_SAVE)) end,
    loadRuins = function() Answer("load", LoadGame(RUINS_SAVE)) end,
    endTurn = function() EndGame() end,
    endNow = function() EndGame(1) end,
    TerrainLoad = function() TerrainLoad(MEADOW) end,
    TerrainReLoad = function() TerrainReLoad(MEADOW) end,
    CreateNewLocation = function() CreateNewLocation(MEADOW) end,
    TrnMngrFree = function() TrnMngrFree() end,
    toRuins = function() _Teleport(RUINS, "nowhere") end,
    toRuinsSlashed = function() _Teleport(RUINS_SLASHED, "nowhere") end,
    toMeadow = function() _Teleport(MEADOW, "nowhere") end,
    toMeadowSlashed = function() _Teleport(MEADOW_SLASHED, "nowhere") end,
    save = function() Answer("save", SaveGame("asked", saveName)) end,
    loadSaved = function() Answer("load", LoadGame(saveName)) end,
    removeHero = function() if Hero() then RemoveObject(Hero()) end end,
}
-- Asks the sequence's requests, each once, in order (a request that raises an error is noted and
-- the next one asked); then, in a case that quits, writes the answers and ends the program.
function AskAll()
    while asked < getn(asking) do
        asked = asked + 1
        if not pcall(asks[asking[asked]]) then answers = answers .. "error " end
    end
    if quitting then
        writeto(tag .. ".txt") write(answers) writeto()
        Exit()
    end
end
-- The reference asks in the scripts' own turn (Update), all at once as a hook does: a script
-- task would wait for each save's answer and let the game's turn run between two requests.
function Update()
    if not turnAsking then return end
    turnAsking = nil
    AskAll()
end
-- What a moment's hook does: asks there, or (the reference) leaves the asking to the scripts'
-- turn once the moment's own work is over.
-- Removing the hero is no request: it acts at once wherever it is asked. The reference removes
-- him at the moment too, and its turn asks the requests.
function Act()
    if not fromTurn then
        AskAll()
        return
    end
    local requests = {}
    for i = 1, getn(asking) do
        if asking[i] == "removeHero" then asks.removeHero() else tinsert(requests, asking[i]) end
    end
    asking = requests
    turnAsking = 1
end
-- Replaces the global hook with one that acts once, after the hook's own work.
originals = {}
function ArmOnce(name)
    originals[name] = getglobal(name)
    setglobal(name, function(a, b, c, d, e)
        setglobal(%name, originals[%name])
        if originals[%name] then originals[%name](a, b, c, d, e) end
        Act()
    end)
end
function Disarm()
    onGate = nil
    for name, f in originals do setglobal(name, f) end
    originals = {}
end
-- The moments: the game the requests are asked in (a new game's, its hero hurt), armed and set off.
function HurtHero() Hurt(100) end
moments = {
    busy = function()
        HurtHero()
        go(Actor("trader"), "evOnMouseClick", "Act")
        go(Actor("trader"), "onMouseClick")
    end,
    load = function()
        HurtHero()
        onGate = 1
        LoadGame(MEADOW_SAVE)
    end,
    arrival = function()
        HurtHero()
        ArmOnce("WorldGateOut")
        Depart()
    end,
    death = function()
        ArmOnce("HudText")
        go(Hero(), "damage", 100000)
    end,
    endScreen = function()
        HurtHero()
        ArmOnce("C_DrawTextWait")
        EndGame(1)
    end,
    startScreen = function()
        HurtHero()
        ArmOnce("C_DrawTextWait")
        NewGame()
    end,
    loadScreen = function()
        HurtHero()
        ArmOnce("C_DrawPepareLoadingText")
        LoadGame(MEADOW_SAVE)
    end,
}
-- The lives a hero has here, named: a new game's, the meadow save's, a hurt one's, the ruins
-- save's. A hurt hero heals slowly: a life up to 25 above one counts as it.
lives = {}
function Life()
    local hero = Hero()
    if not hero then return "none" end
    local hp = go(hero, "hp")
    if not hp then return "unknown" end
    -- A dead hero carried on a travel comes back with a fraction of a life, dead still.
    if hp < 1 or not go(hero, "isAlive") then return "dead" end
    for i = 1, getn(lives) do
        local v = lives[i][2]
        if hp > v - 1 and hp < v + 25 then return lives[i][1] end
    end
    return S(floor(hp))
end
-- The game, as words "key=value": its location, hero and his life, whether the camera has a
-- place, the objects of the active location, the loaded and visited locations, and the games
-- started (Intro) and ended (Menu) since the case began. prefix names a save's game.
function Game(prefix)
    local _, loaded = GetTrnId()
    local function W(key, value) return " " .. prefix .. key .. "=" .. value end
    return W("in", S(TrnName())) .. W("hero", Life()) .. W("camera", S(CameraPos() ~= nil)) ..
        W("heroes", CountGameObjects("HERO")) .. W("enemies", CountGameObjects("ENEMY")) ..
        W("objects", CountGameObjects("OBJECT3D")) .. W("loaded", loaded) .. W("visited", Visited()) ..
        W("starts", intros - introsBefore) .. W("ends", menus - menusBefore)
end
-- Waits until the case has asked all and what it asked is over.
function Settle()
    Until(function() return asked == getn(asking) and not turnAsking end, 600)
    Frames(2)
    Until(function() return not FindTask("WorldGateDepart") and not FindTask("WorldGateArrive") end, 100)
end
function Asks(kinds, kind)
    for i = 1, getn(kinds) do if kinds[i] == kind then return 1 end end
end
-- A new game, and the case asked from its moment (role "hook") or from the turn ("turn"): its
-- record is the answers, the game, and the save it asked for (on disk, and the game it loads as).
-- "table:" lines on the console mark where each case's asking begins and its checks begin.
function Begin(c, role)
    NewGame()
    Until(function() return Life() == "fresh" and not turnAsking end, 300)
    -- The game's turn sees the new game's living hero (the death's text comes again).
    Frames(1)
    tag = c.tag .. "_" .. role
    saveName = tag .. ".sav"
    answers, asked, asking = "", 0, c.kinds
    fromTurn = role ~= "hook"
    introsBefore, menusBefore = intros, menus
    print("table: " .. tag)
    moments[c.moment or moment]()
end
-- Whether the save is on disk (once the save writer's thread, which GetGameInfo waits for, is
-- done), and the game it loads as.
function SavedGame(file)
    GetGameInfo(file)
    if not Saved(file) then return " saved=nil" end
    introsBefore, menusBefore = intros, menus
    local answer = LoadGame(file)
    if not answer then return " saved=1 loads=nil" end
    Frames(1)
    return " saved=1 loads=1" .. Game("save.")
end
function Run(c, role)
    Begin(c, role)
    Settle()
    local line = tag .. "\t" .. answers .. "\t" .. (asked < getn(asking) and "asked=" .. asked or "") .. Game("")
    print("table: " .. tag .. " checks")
    if Asks(c.kinds, "save") then line = line .. SavedGame(saveName) end
    Disarm()
    log = log .. line .. "\n"
end
-- The two saves the loads read, and the lives of the heroes they hold.
function Prepare()
    Frames(3)
    tinsert(lives, {"fresh", fresh})
    tinsert(lives, {"meadowSave", Hurt(40)})
    SaveGame("meadow", MEADOW_SAVE)
    _Teleport(RUINS, "nowhere")
    Until(function() return TrnName() == "ruins" end, 300)
    tinsert(lives, {"hurt", fresh - 100})
    tinsert(lives, {"ruinsSave", Hurt(go(Hero(), "hp") - (fresh - 160))})
    SaveGame("ruins", RUINS_SAVE)
end
-- A run asks each case from its moment and from the turn; or asks one case from its moment and
-- quits right after (quitCase); or asks the cases from the turn alone, after reading back the
-- saves the quitting runs left (savesLeft).
function Driver()
    Prepare()
    if quitCase then
        quitting = 1
        Begin(quitCase, "hook")
        Settle()
        Rec("the program went on after Exit()")
    end
    for i = 1, getn(savesLeft or {}) do
        log = log .. savesLeft[i] .. "\t\t" .. SavedGame(savesLeft[i] .. ".sav") .. "\n"
    end
    for i = 1, getn(cases or {}) do
        if not savesLeft then Run(cases[i], "hook") end
        Run(cases[i], "turn")
    end
    Finish()
end
CreateTask("Driver")
)LUA";

// A run's record of one case: its answers ("save=1", "load=nil", "error") and its game as words
// "key=value" (the save's game under "save.").
struct Record {
    std::vector<std::string> answers;
    std::map<std::string, std::string> game;
};

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Record ParseRecord(const std::string& answers, const std::string& game)
{
    Record record;
    record.answers = Words(answers);
    for (const std::string& word : Words(game)) {
        const std::size_t eq = word.find('=');
        record.game[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return record;
}

// result.txt: a line per run, "<tag>\t<answers>\t<game>".
std::map<std::string, Record> ParseRecords(const std::string& result)
{
    std::map<std::string, Record> records;
    std::istringstream lines(result);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find('\t');
        if (first == std::string::npos) continue;
        const std::size_t second = line.find('\t', first + 1);
        const std::string tag = line.substr(0, first);
        if (second == std::string::npos)
            records[tag] = ParseRecord("", line.substr(first + 1));
        else
            records[tag] = ParseRecord(line.substr(first + 1, second - first - 1), line.substr(second + 1));
    }
    return records;
}

// The console lines of a load or a save refused ("LoadGame: ...", "SaveGame: ...") that each run
// printed while it asked and settled: from its "table: <tag>" line to its "table: <tag> checks".
std::map<std::string, std::vector<std::string>> ConsoleLines(const std::string& log)
{
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(log);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("table: ", 0) == 0) {
            const std::string rest = line.substr(7);
            current = rest.find(' ') == std::string::npos ? rest : std::string();
            if (!current.empty()) lines[current];
        } else if (!current.empty() && (line.rfind("LoadGame:", 0) == 0 || line.rfind("SaveGame:", 0) == 0)) {
            lines[current].push_back(line);
        }
    }
    return lines;
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// How a run from a moment differs from the run from the turn, in short ("" when it does not).
// Each answer is the turn's, or 1 where the turn's is nil (taken, and failed in its turn); a
// request taken that failed says so on the console, and no other failure is said there.
std::string Difference(const Record& hook, const Record& turn, const std::vector<std::string>& hookLines,
                       const std::vector<std::string>& turnLines)
{
    std::string difference;
    // A moment that never came would ask nothing in either run, and the two would agree.
    for (const auto& [record, role] : {std::pair<const Record*, std::string>{&hook, "the moment"}, {&turn, "the turn"}})
        if (record->game.count("asked")) difference += role + " asked " + record->game.at("asked") + " only; ";
    std::map<std::string, int> takenAndFailed;
    bool answersDiffer = hook.answers.size() != turn.answers.size();
    for (std::size_t i = 0; !answersDiffer && i < hook.answers.size(); ++i) {
        const std::string& a = hook.answers[i];
        const std::string& b = turn.answers[i];
        const std::size_t eq = a.find('=');
        if (a == b) continue;
        if (eq != std::string::npos && a.substr(eq) == "=1" && b == a.substr(0, eq) + "=nil")
            ++takenAndFailed[a.substr(0, eq)];
        else
            answersDiffer = true;
    }
    auto join = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
        return text;
    };
    if (answersDiffer) difference += "answers {" + join(hook.answers) + "} turn {" + join(turn.answers) + "}; ";
    // The game's words that differ; a save's game only when both saves are on disk and load.
    const auto valueOf = [](const Record& r, const std::string& key) {
        const auto found = r.game.find(key);
        return found == r.game.end() ? std::string("-") : found->second;
    };
    const bool savesLoad =
        valueOf(hook, "saved") == valueOf(turn, "saved") && valueOf(hook, "loads") == valueOf(turn, "loads");
    std::map<std::string, bool> keys;
    for (const Record* r : {&hook, &turn})
        for (const auto& entry : r->game) keys[entry.first] = true;
    std::string game;
    for (const auto& entry : keys) {
        const std::string& key = entry.first;
        const std::string mine = valueOf(hook, key), theirs = valueOf(turn, key);
        if (mine == theirs || (!savesLoad && key.rfind("save.", 0) == 0)) continue;
        game += (game.empty() ? "" : ", ") + key + " " + mine + " (turn " + theirs + ")";
    }
    if (!game.empty()) difference += game + "; ";
    for (const auto& [kind, prefix] :
         {std::pair<std::string, std::string>{"load", "LoadGame:"}, {"save", "SaveGame:"}}) {
        const int said = CountPrefix(hookLines, prefix);
        const int taken = takenAndFailed[kind];
        if (said < taken)
            difference += std::to_string(taken) + " " + kind + " taken and failed, " + std::to_string(said) +
                          " said on the console; ";
        else if (said > CountPrefix(turnLines, prefix) + taken)
            difference += "console says more than the turn: " + join(hookLines) + "; ";
    }
    return difference;
}

// The marks of a run that went wrong as a program: a timeout, a status other than 0, a script
// error, a sanitizer's report.
void ExpectSoundRun(const e2e::RunResult& r, const fs::path& dir, const std::string& what)
{
    EXPECT_FALSE(r.timedOut) << what;
    EXPECT_TRUE(r.exited && r.status == 0) << what << " ended with " << r.status << "\n" << r.log.substr(0, 4000);
    EXPECT_FALSE(fs::exists(dir / "script_error.log")) << what << ": " << testutil::ReadFile(dir / "script_error.log");
    for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(r.log.find(report), std::string::npos) << what << ": " << r.log.substr(r.log.find(report), 2000);
}

// How many of the mismatches one failure message lists.
constexpr std::size_t kListed = 60;

std::string Listed(const std::vector<std::string>& mismatches)
{
    std::string listed;
    for (std::size_t i = 0; i < mismatches.size() && i < kListed; ++i) listed += mismatches[i] + "\n";
    if (mismatches.size() > kListed) listed += "... and " + std::to_string(mismatches.size() - kListed) + " more\n";
    return listed;
}

// The lines a run printed, or none.
std::vector<std::string> LinesOf(const std::map<std::string, std::vector<std::string>>& console, const std::string& tag)
{
    const auto found = console.find(tag);
    return found == console.end() ? std::vector<std::string>() : found->second;
}

// The sequences asked right before the program's end (Exit()): a save alone, behind a travel, and
// behind an end for the turn, which leaves it no game to save.
const Sequence kQuitSequences[] = {{"save"}, {"toRuinsSlashed", "save"}, {"endTurn", "save"}};

} // namespace requestequivalence

class RequestEquivalence : public seamsgame::SeamsGame {
protected:
    void SetUp() override
    {
        SeamsGame::SetUp();
        testutil::WriteFile(dir / "data/objects/world/gate.def",
                            testutil::ReadFile(dir / "data/objects/world/gate.def") +
                                "(onUpdateActive \"GateHook\")\n");
    }

    // The game program run with the table's script after the setting given, for a program that asks
    // that many cases: a case takes under two seconds in the sanitizer build, on a core shared
    // with another test.
    e2e::RunResult RunTable(const std::string& setting, std::size_t cases)
    {
        Script("test_main.lua", requestequivalence::kEarly + seamsgame::kPrelude + seamsgame::kGames + setting +
                                    requestequivalence::kTable);
        return e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 120.0 + 10.0 * cases);
    }

    // The moment's table asked from the moment and from the turn, in one program; the sequences
    // whose runs differ listed.
    void Walk(int moment)
    {
        namespace eq = requestequivalence;
        const eq::Draws draws = eq::DrawsToRun();
        const std::vector<eq::Sequence> sequences = eq::Table(moment, draws);
        const std::string name = eq::kMoments[moment];
        std::string cases = "moment = \"" + name + "\"\ncases = {\n";
        for (std::size_t i = 0; i < sequences.size(); ++i)
            cases += "    " + eq::LuaCase("c" + std::to_string(i), sequences[i]) + ",\n";
        const e2e::RunResult r = RunTable(cases + "}\n", sequences.size());
        eq::ExpectSoundRun(r, dir.path(), name);
        const std::map<std::string, eq::Record> records = eq::ParseRecords(testutil::ReadFile(dir / "result.txt"));
        const auto console = eq::ConsoleLines(r.log);
        std::vector<std::string> mismatches;
        for (std::size_t i = 0; i < sequences.size(); ++i) {
            const std::string tag = "c" + std::to_string(i);
            const auto hook = records.find(tag + "_hook");
            const auto turn = records.find(tag + "_turn");
            const std::string difference =
                hook == records.end() || turn == records.end()
                    ? "not run"
                    : eq::Difference(hook->second, turn->second, eq::LinesOf(console, tag + "_hook"),
                                     eq::LinesOf(console, tag + "_turn"));
            if (!difference.empty()) mismatches.push_back(eq::Text(sequences[i]) + ": " + difference);
        }
        EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << sequences.size() << " sequences asked from "
                                        << name << " differ from the turn (seed " << draws.seed << "):\n"
                                        << eq::Listed(mismatches);
    }
};

TEST_F(RequestEquivalence, AskedInABusyHook) { Walk(0); }
TEST_F(RequestEquivalence, AskedInAHookALoadRuns) { Walk(1); }
TEST_F(RequestEquivalence, AskedInATravelsArrivalHook) { Walk(2); }
TEST_F(RequestEquivalence, AskedInHudTextAtTheHerosDeath) { Walk(3); }
TEST_F(RequestEquivalence, AskedInTheLoadingScreenOfAnEnd) { Walk(4); }
TEST_F(RequestEquivalence, AskedInTheLoadingScreenOfAStart) { Walk(5); }
TEST_F(RequestEquivalence, AskedInTheLoadingScreenOfALoad) { Walk(6); }

// Each quitting sequence asked from each moment, the program ended by Exit() right after it, a
// program each; then one program reads back the saves they left and asks the same sequences from
// the turn without the quit, which the reference's run goes on after. A save the moment's run was told taken is on disk
// and loads as the turn's, or its run's trace log says it was not written ("SaveGame: ...").
TEST_F(RequestEquivalence, ASaveAskedBeforeTheProgramEndsIsWrittenOrSaidNotWritten)
{
    namespace eq = requestequivalence;
    std::vector<std::string> tags, moments, mismatches;
    std::vector<eq::Sequence> sequences;
    std::map<std::string, std::vector<std::string>> said;
    std::string cases = "cases = {\n", left = "savesLeft = {";
    for (const char* moment : eq::kMoments) {
        for (std::size_t q = 0; q < std::size(eq::kQuitSequences); ++q) {
            const std::string tag = "q" + std::to_string(q) + moment;
            const std::string lua = eq::LuaCase(tag, eq::kQuitSequences[q], moment);
            const e2e::RunResult r = RunTable("quitCase = " + lua + "\n", 1);
            eq::ExpectSoundRun(r, dir.path(), tag);
            EXPECT_FALSE(Exists("result.txt")) << tag << ": " << testutil::ReadFile(dir / "result.txt");
            fs::remove(dir / "result.txt");
            said[tag] = eq::LinesOf(eq::ConsoleLines(r.log), tag + "_hook");
            tags.push_back(tag);
            moments.push_back(moment);
            sequences.push_back(eq::kQuitSequences[q]);
            cases += "    " + lua + ",\n";
            left += "\"" + tag + "_hook\", ";
        }
    }
    const e2e::RunResult r = RunTable(cases + "}\n" + left + "}\n", tags.size());
    eq::ExpectSoundRun(r, dir.path(), "the reference");
    std::map<std::string, eq::Record> records = eq::ParseRecords(testutil::ReadFile(dir / "result.txt"));
    const auto console = eq::ConsoleLines(r.log);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::string& tag = tags[i];
        eq::Record hook = records[tag + "_hook"];
        hook.answers = eq::Words(testutil::ReadFile(dir / (tag + "_hook.txt")));
        // After the quit only the save is left to compare.
        eq::Record turn = records[tag + "_turn"];
        for (auto it = turn.game.begin(); it != turn.game.end();)
            it = it->first.rfind("save", 0) == 0 || it->first == "loads" || it->first == "asked" ? std::next(it)
                                                                                                 : turn.game.erase(it);
        // A save not written that its run said so of counts as told.
        std::vector<std::string> hookSaid = said[tag];
        const bool toldNotWritten =
            hook.game["saved"] == "nil" && eq::CountPrefix(hookSaid, "SaveGame:") > 0 && turn.game["saved"] == "1";
        if (toldNotWritten) {
            hook.game = turn.game;
            // The line that tells it is what the rule asks for, not a difference from the turn.
            hookSaid.erase(std::remove_if(hookSaid.begin(), hookSaid.end(),
                                          [](const std::string& line) {
                                              return line.rfind("SaveGame:", 0) == 0 &&
                                                     line.find("not written") != std::string::npos;
                                          }),
                           hookSaid.end());
        }
        const std::string difference = eq::Difference(hook, turn, hookSaid, eq::LinesOf(console, tag + "_turn"));
        if (!difference.empty())
            mismatches.push_back(eq::Text(sequences[i]) + " then Exit(), from " + moments[i] + ": " + difference);
    }
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " of " << tags.size()
                                    << " quitting runs differ from the turn:\n"
                                    << eq::Listed(mismatches);
}
