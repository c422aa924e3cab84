// End to end: the order in which the game's requests are decided, in the real game program on the
// demo's world. Every request is decided in its turn, against the game the requests asked before
// it leave, whatever moment asked it: an end asked after a save, a start, a location or a travel in
// one hook comes after them; a save asked before the program ends is written or said not written;
// a load whose location file is damaged before its turn leaves the running game playing; freeing
// the locations does not take back an end asked before it; a load after a location load gives the
// saved hero; a travel asked after a start is decided in the new game; a load after a save of the
// same file reads what the save wrote; a location named with either slash is one location; and the
// automatic save comes after a load asked before its countdown ran out.
//
// Each case is the same lines asked from the scripts' own turn (where the order is plain) and from
// the moment the engine gives the scripts in the middle of its work: a busy hook (the trader's
// mouse click, fired by go()), the arrival gate's onOut during a travel, the loading screen's
// C_DrawTextWait, HudText at the hero's death.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SeamsScene.h"
#include "TestUtil.h"

namespace requestorder {

namespace fs = std::filesystem;

// The moments the cases ask in, whether a save holds a game, and the loaded locations' count.
const std::string kHelpers = R"LUA(
-- The arrival gate's onOut (the world's own arrival first) runs f once, on the next arrival.
function OnArrival(f)
    local original = WorldGateOut
    WorldGateOut = function(model, actor)
        %original(model, actor)
        WorldGateOut = %original
        %f()
    end
end
-- The trader's mouse click runs the function of that global name now, inside the engine's
-- handling of the click.
function Busy(name)
    go(Actor("trader"), "evOnMouseClick", name)
    go(Actor("trader"), "onMouseClick")
end
-- Whether the save holds a game: "none" when the file is not there (GetGameInfo reads the save
-- whole, after the save writer is done), "a game" when it loads back into a location with a hero,
-- else what loading it gives.
function Held(name)
    GetGameInfo(name)
    if not Saved(name) then return "none" end
    local answer = LoadGame(name)
    Until(function() return TrnName() and Hero() end, 300)
    if answer and TrnName() and Hero() then return "a game" end
    return "loads " .. S(answer) .. " " .. Where()
end
-- The count of loaded locations.
function LoadedCount() local _, count = GetTrnId() return count end
)LUA";

// A save file of the current user found under the game directory's save root, or empty.
fs::path FindSave(const fs::path& dir, const std::string& name)
{
    const fs::path root = dir / "share";
    if (!fs::exists(root)) return fs::path();
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() == name) return entry.path();
    return fs::path();
}

// Whether a line of the trace log holds both texts.
bool LogHasLine(const std::string& log, const std::string& a, const std::string& b)
{
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
        start = end + 1;
    }
    return false;
}

} // namespace requestorder

using seamsgame::SeamsGame;

class RequestOrder : public SeamsGame {
protected:
    // Runs the scene's prelude, its games and the helpers, then the script; the run is returned
    // as it ended (a case whose requests may be refused on the console, or that ends the program
    // itself, checks what it needs).
    const e2e::RunResult& Run(const std::string& script)
    {
        Script("test_main.lua", seamsgame::kPrelude + seamsgame::kGames + requestorder::kHelpers + script);
        run_ = e2e::RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 300.0);
        return run_;
    }
    // The same for a run that must end by itself with status 0 and no script error (a request
    // refused in its turn is told on the console, which is no fault of the run). What the script
    // recorded.
    std::string PlayOn(const std::string& script)
    {
        const e2e::RunResult& r = Run(script);
        EXPECT_FALSE(r.timedOut) << r.log;
        EXPECT_TRUE(r.exited) << r.log;
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
        return testutil::ReadFile(dir / "result.txt");
    }
    // The trace log of the last run (the game's console lines among it).
    const std::string& Log() const { return run_.log; }
    // Copies the ruins as the cave, a location of its own with the same content.
    void MakeCave()
    {
        const std::filesystem::path ruins = dir / "data/locations/ruins", cave = dir / "data/locations/cave";
        std::filesystem::create_directories(cave);
        for (const char* extension : {".trn", ".dyn", ".tga"})
            std::filesystem::copy_file(ruins / (std::string("ruins") + extension),
                                       cave / (std::string("cave") + extension));
    }

    e2e::RunResult run_;
};

// The arrival gate's onOut saves and then asks for the end of the game: the save comes first and
// holds the game (the ruins and the hero), or is not written; it is never a file holding no game
// that a load refuses and that, being the newest, makes LoadGame() refuse too. The loading
// screen's script of an end that runs saves: that save's turn comes after the end, finds no game
// and writes nothing that cannot be loaded.
TEST_F(RequestOrder, ASaveAskedBeforeAnEndInTheSameHookHoldsTheGame)
{
    const std::string result = PlayOn(R"LUA(
function C_DrawTextWait() if drawArmed then drawArmed = nil drawAnswer = SaveGame("asked", "wait.sav") end end
function Driver()
    Frames(3)
    SaveGame("good", "good.sav")
    OnArrival(function() answer = SaveGame("asked", "arrival1.sav") EndGame() end)
    local ended = menus
    Depart()
    Until(function() return menus > ended end, 900)
    Frames(5)
    Rec("arrival answer " .. S(answer) .. " ended " .. (menus - ended) .. " " .. Where())
    GetGameInfo("arrival1.sav")
    local newest = LoadGame()
    Until(function() return TrnName() and Hero() end, 300)
    Rec("newest " .. S(newest) .. " hero " .. S(Hero() ~= nil))
    Rec("arrival1.sav " .. Held("arrival1.sav"))
    NewGame()
    Frames(3)
    ended = menus
    drawArmed = 1
    EndGame(1)
    Until(function() return menus > ended end, 300)
    Frames(5)
    Rec("draw answer " .. S(drawAnswer) .. " " .. Where())
    local held = Held("wait.sav")
    if held == "a game" then held = "none" end
    Rec("wait.sav " .. held)
    Finish()
end
CreateTask("Driver")
)LUA");
    const std::string arrival = "arrival answer 1 ended 1 in nil hero none;newest 1 hero 1;";
    const std::string rest = "draw answer 1 in nil hero none;wait.sav none;";
    // The save holds the ruins with the hero, or was refused in its turn.
    EXPECT_TRUE(result == arrival + "arrival1.sav a game;" + rest || result == arrival + "arrival1.sav none;" + rest)
        << result << "\n"
        << Log();
}

// A new game, a location or a travel asked in the arrival gate's onOut and then the end of the
// game: the end comes after them, and no game is left (as when the same lines are asked from the
// scripts' turn).
TEST_F(RequestOrder, AGameAskedBeforeAnEndInTheSameHookIsEndedByIt)
{
    const std::string result = PlayOn(R"LUA(
asks = {
    start = function() StartGame(MEADOW) end,
    TerrainLoad = function() TerrainLoad(MEADOW) end,
    travel = function() _Teleport(MEADOW, "nowhere") end,
}
function Driver()
    for _, kind in {"start", "TerrainLoad", "travel"} do
        NewGame()
        Frames(3)
        local ask = asks[kind]
        OnArrival(function() %ask() EndGame() end)
        local ended = menus
        Depart()
        Until(function() return menus > %ended end, 900)
        -- Nothing asked before the end comes later and brings a game back.
        Frames(5)
        Rec(kind .. " ended " .. (menus - ended) .. " " .. Where())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result,
              "start ended 1 in nil hero none;TerrainLoad ended 1 in nil hero none;travel ended 1 in nil hero none;")
        << Log();
}

// The arrival gate's onOut saves and then ends the program (Exit): the save answered that it was
// taken, so it is on disk once the program has ended, or the trace log says it was not written.
TEST_F(RequestOrder, ASaveAskedBeforeTheProgramEndsIsWrittenOrSaidNotWritten)
{
    const e2e::RunResult& r = Run(R"LUA(
function Driver()
    Frames(3)
    OnArrival(function()
        local answer = SaveGame("quit", "quit.sav")
        writeto("result.txt") write("answer " .. S(answer)) writeto()
        Exit()
    end)
    Depart()
    Until(function() return nil end, 900)
    Finish()
end
CreateTask("Driver")
)LUA");
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "answer 1");
    const bool written = !requestorder::FindSave(dir.path(), "quit.sav").empty();
    EXPECT_TRUE(written || requestorder::LogHasLine(r.log, "SaveGame:", "quit.sav"))
        << "quit.sav is not on disk and the log does not say so\n"
        << r.log;
}

// A busy hook asks to load a save of the cave and then damages the cave's location file (the
// scripts' file functions write inside the game directory): the load, in its turn, finds the file
// it needs damaged, says so on the console, and the running game goes on whole.
TEST_F(RequestOrder, ALoadWhoseLocationFileIsDamagedBeforeItsTurnLeavesTheGamePlaying)
{
    MakeCave();
    const e2e::RunResult& r = Run(R"LUA(
CAVE = "data\\locations\\cave\\cave.trn"
function Clicked()
    answer = LoadGame("cave.sav")
    writeto(CAVE)
    write("(damaged")
    writeto()
end
function Driver()
    Frames(3)
    _Teleport(CAVE, "nowhere")
    Until(function() return TrnName() == "ruins" and Hero() end, 900)
    Frames(3)
    Rec("saved " .. S(SaveGame("cave", "cave.sav")))
    -- What was seen so far, kept should the program end at the load.
    writeto("result.txt") write(log) writeto()
    NewGame()
    Frames(3)
    hurt = Hurt(100)
    Busy("Clicked")
    Frames(10)
    Rec("load " .. S(answer) .. " " .. Where())
    Finish()
end
CreateTask("Driver")
)LUA");
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "saved 1;load 1 in meadow hero hurt;");
    EXPECT_TRUE(requestorder::LogHasLine(r.log, "LoadGame:", "")) << "no LoadGame line\n" << r.log;
}

// The scripts' turn asks for the end of the game and then frees every location: only a new game
// or a load asked after the end takes it back, so the game ends (the outro, Menu) with nothing
// left.
TEST_F(RequestOrder, AnEndFollowedByAFreeOfTheLocationsEndsTheGame)
{
    const std::string result = PlayOn(R"LUA(
function Driver()
    Frames(3)
    local ended = menus
    EndGame()
    TrnMngrFree()
    Until(function() return menus > %ended end, 300)
    Frames(5)
    Rec("ended " .. (menus - ended) .. " " .. Where() .. " loaded " .. LoadedCount())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "ended 1 in nil hero none loaded 0;") << Log();
}

// From the scripts' turn, the meadow is loaded again (TerrainLoad, TerrainReLoad,
// CreateNewLocation) and then a save of the meadow whose hero was hurt is loaded: the game is the
// save's, its hero as hurt as he was saved, in the one meadow loaded.
TEST_F(RequestOrder, ALoadAfterALocationLoadGivesTheSavedHero)
{
    const std::string result = PlayOn(R"LUA(
loads = { TerrainLoad = TerrainLoad, TerrainReLoad = TerrainReLoad, CreateNewLocation = CreateNewLocation }
function Driver()
    Frames(3)
    saved = Hurt(40)
    SaveGame("meadow", "meadow.sav")
    for _, kind in {"TerrainLoad", "TerrainReLoad", "CreateNewLocation"} do
        NewGame()
        Frames(3)
        loads[kind](MEADOW)
        local answer = LoadGame("meadow.sav")
        Until(function() return Life() == "saved" end, 300)
        Frames(3)
        Rec(kind .. " load " .. S(answer) .. " " .. Where() .. " loaded " .. LoadedCount())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "TerrainLoad load 1 in meadow hero saved loaded 1;"
                      "TerrainReLoad load 1 in meadow hero saved loaded 1;"
                      "CreateNewLocation load 1 in meadow hero saved loaded 1;")
        << Log();
}

// A new game in the ruins and then a travel to the meadow: the travel is decided in its turn,
// against the new game (whose active location is the ruins), so the game ends in the meadow with
// its hero, from a busy hook as from the scripts' turn.
TEST_F(RequestOrder, ATravelAskedAfterAStartInABusyHookIsDecidedInTheNewGame)
{
    const std::string result = PlayOn(R"LUA(
function Asked() StartGame(RUINS) _Teleport(MEADOW, "nowhere") end
function Driver()
    for _, from in {"turn", "busy"} do
        NewGame()
        Frames(3)
        hurt = Hurt(100)
        local before = intros
        if from == "busy" then Busy("Asked") else Asked() end
        Until(function() return intros > %before and TrnName() == "meadow" and Hero() end, 600)
        Frames(5)
        Rec(from .. " started " .. (intros - before) .. " " .. Where())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "turn started 1 in meadow hero fresh;busy started 1 in meadow hero fresh;") << Log();
}

// A save to x.sav and then a load of x.sav: the load reads the file in its turn, after the save
// wrote it, and gives the game just saved (not the one the file held before), from a busy hook
// and from the arrival gate's onOut as from the scripts' turn.
TEST_F(RequestOrder, ALoadOfAFileSavedJustBeforeInTheSameHookGivesTheNewGame)
{
    const std::string result = PlayOn(R"LUA(
function SaveAndLoad()
    saveAnswer = SaveGame("new", "x.sav")
    loadAnswer = LoadGame("x.sav")
end
moments = {
    turn = SaveAndLoad,
    busy = function() Busy("SaveAndLoad") end,
    arrival = function() OnArrival(SaveAndLoad) Depart() end,
}
function Driver()
    for _, moment in {"turn", "busy", "arrival"} do
        -- x.sav holds an older game first: the meadow with the hero a little hurt.
        NewGame()
        Frames(3)
        saved = Hurt(40)
        SaveGame("old", "x.sav")
        NewGame()
        Frames(3)
        hurt = Hurt(100)
        saveAnswer, loadAnswer = nil, nil
        moments[moment]()
        Until(function() return loadAnswer and Hero() and not world.arriving end, 900)
        -- The load asked waits at most for the next turn.
        Frames(5)
        Rec(moment .. " save " .. S(saveAnswer) .. " load " .. S(loadAnswer) .. " " .. Where())
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "turn save 1 load 1 in meadow hero hurt;busy save 1 load 1 in meadow hero hurt;"
                      "arrival save 1 load 1 in ruins hero hurt;")
        << Log();
}

// The ruins named with forward slashes, then with backslashes, are one location: the prowler
// removed on the first visit stays removed on the second, and the ruins are loaded once (beside
// the meadow).
TEST_F(RequestOrder, OneLocationNamedWithEitherSlashIsLoadedOnce)
{
    const std::string result = PlayOn(R"LUA(
SLASHED = "data/locations/ruins/ruins.trn"
function Driver()
    Frames(3)
    _Teleport(SLASHED, "nowhere")
    Until(function() return TrnName() == "ruins" and Hero() end, 900)
    Frames(3)
    local prowler = Actor("prowler")
    Rec("prowler " .. S(prowler ~= nil) .. " loaded " .. LoadedCount())
    RemoveObject(prowler)
    Frames(3)
    _Teleport(MEADOW, "nowhere")
    Until(function() return TrnName() == "meadow" and Hero() end, 900)
    Frames(3)
    Rec("meadow loaded " .. LoadedCount())
    _Teleport(RUINS, "nowhere")
    Until(function() return TrnName() == "ruins" and Hero() end, 900)
    Frames(3)
    Rec("back prowler " .. S(Actor("prowler") ~= nil) .. " loaded " .. LoadedCount() .. " visited " .. Visited())
    -- Loading the ruins by the other name replaces the copy loaded.
    TerrainLoad(SLASHED)
    Frames(3)
    Rec("loaded again " .. LoadedCount())
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "prowler 1 loaded 2;meadow loaded 2;back prowler nil loaded 2 visited 2;loaded again 2;")
        << Log();
}

// The automatic save after a travel comes in its place among the requests: a load asked by
// HudText at the hero's death before the automatic save's countdown ran out comes before it (the
// hook brings the hero back to life, so that the game the load replaces could be saved). The
// automatic save then holds the game the load brings, or none; never the ruins the load replaces.
// The hero dies one, two and three frames after the arrival that starts the countdown (three
// frames), so that one of the deaths falls in the frame whose turn ends it; a death that comes
// after the automatic save was written proves nothing and says so.
TEST_F(RequestOrder, ALoadAskedBeforeTheAutomaticSaveComesBeforeIt)
{
    const std::string result = PlayOn(R"LUA(
AUTO = "auto_save.sav"
-- The scripts' turn of every frame counts the frames and kills the hero in the one asked for.
turns = 0
function Update()
    turns = turns + 1
    if killAt and turns >= killAt then
        killAt = nil
        armed = 1
        go(Hero(), "damage", go(Hero(), "hp") + 10)
    end
end
function HudText(text)
    if armed and Hero() and not go(Hero(), "isAlive") then
        armed = nil
        -- Whether the automatic save was written before (its writer finished first).
        GetGameInfo(AUTO)
        early = Saved(AUTO)
        answer = LoadGame("old.sav")
        go(Hero(), "resurrect")
    end
end
function Driver()
    Frames(3)
    saved = Hurt(40)
    SaveGame("old", "old.sav")
    for after = 1, 3 do
        NewGame()
        Frames(3)
        remove(GetSaveDir() .. AUTO)
        answer, early = nil, nil
        OnArrival(function() killAt = turns + %after end)
        Depart()
        Until(function() return answer and Life() == "saved" end, 900)
        Frames(5)
        local line = after .. " load " .. S(answer) .. " " .. Where() .. " auto "
        GetGameInfo(AUTO)
        if early then
            line = line .. "written before the death"
        elseif not Saved(AUTO) then
            line = line .. "none"
        else
            LoadGame(AUTO)
            Until(function() return TrnName() and Hero() end, 300)
            line = line .. Where()
        end
        Rec(line)
    end
    Finish()
end
CreateTask("Driver")
)LUA");
    // Each death: the load gives the old game; the automatic save holds it, or none, or was
    // written before the load was asked. At least one death came before it.
    int probed = 0, rows = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = result.find(';', start)) != std::string::npos; start = end + 1, ++rows) {
        const std::string row = result.substr(start, end - start);
        const std::string head = std::to_string(rows + 1) + " load 1 in meadow hero saved auto ";
        const bool early = row == head + "written before the death";
        EXPECT_TRUE(early || row == head + "none" || row == head + "in meadow hero saved") << result << "\n" << Log();
        if (!early) ++probed;
    }
    EXPECT_EQ(rows, 3) << result;
    EXPECT_GT(probed, 0) << result;
}
