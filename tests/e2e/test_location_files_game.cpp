// End to end: location and object-group files in the real game program on the demo's data, as a
// level designer and a modder meet them. A location saved by a script keeps everything it was
// read with (its cell models, a music name with a space, its texture groups) unless asked to
// drop what no cell uses; a save into a directory keeps the backups of another location there; a
// file that is missing, cut short, garbage, damaged or outside the game directory is refused with
// a message by every function that loads one (a script error pcall catches, or a console line
// where the game itself goes there), and the location played stays, its file untouched; the save
// directory a script names through GetSaveDir is the same directory for every function.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace locationfiles {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

constexpr const char* kMeadow = "data/locations/meadow/meadow.trn";
// An object entry whose structure is sound but which its own class's reader cannot take (a model
// without the file its "init" names): only reading the object finds it.
constexpr const char* kUnreadableObject = "(obj MODEL (init)\n (_id 900)\n (pos 0 0 0)\n)\n";

// The log of what the script saw ("result.txt"), its outcome helpers, and the new game.
const std::string kRecording = R"LUA(log = ""
function Rec(s) log = log .. s .. ";" end
function Finish() writeto("result.txt") write(log) writeto() Exit() end
function S(v) if v == nil then return "nil" end return tostring(v) end
-- "ok", or "refused" with the error's text printed to the log for the reader of a failure.
function Outcome(ok, err)
    if ok then return "ok" end
    print("refused: " .. S(err))
    return "refused"
end
function Seconds(s) local t = currentTime while currentTime < t + s do NextTask() end end
)LUA";

std::size_t Count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The text with its first "(size W H" line given other sides.
std::string WithSize(std::string text, const std::string& sides)
{
    const std::size_t at = text.find("(size ");
    std::size_t end = at + 6;
    for (int spaces = 0; end < text.size() && spaces < 2; ++end)
        if (text[end] == ' ') ++spaces;
    return text.replace(at, end - at, "(size " + sides + " ");
}

// 12 KB of bytes of every value, the same in every run.
std::string Garbage() { return testutil::NoiseBytes(12 * 1024); }

// The text with its first object standing at a height no float holds.
std::string WithObjectOutOfRange(std::string text)
{
    const std::size_t at = text.find("(pos ");
    const std::size_t y = text.find(' ', at + 5) + 1;
    return text.replace(y, text.find(' ', y) - y, "2.6e83");
}

// The object list beside a location cut inside its second record.
std::string ObjectListCut(const std::string& list) { return list.substr(0, list.find("(pos ", list.find("(obj ", 1))); }

class LocationFilesGame : public e2e::GameDirectory {
protected:
    std::string File(const std::string& rel) const { return testutil::ReadFile(dir / rel); }
    void Put(const std::string& rel, const std::string& bytes) const { testutil::WriteFile(dir / rel, bytes); }

    // Runs the script after the recording helpers; the run must end cleanly (status 0, no
    // script error). What the script recorded.
    std::string Play(const std::string& script)
    {
        Script("test_main.lua", kRecording + script);
        fs::remove(dir / "result.txt");
        last = RunGame(dir.path(), {"-luamain", "test_main.lua"});
        EXPECT_FALSE(last.timedOut) << last.log;
        EXPECT_EQ(last.status, 0) << last.log;
        EXPECT_FALSE(Exists("script_error.log")) << File("script_error.log");
        return File("result.txt");
    }

    RunResult last;
};

} // namespace locationfiles

using namespace locationfiles;

// TerrainSave with the file alone keeps every texture and cell-model entry of the location (the
// meadow's slopes, with which the editor builds levels and ramps there); a second argument that
// is a non-zero number asks for the compact file without what no cell uses.
TEST_F(LocationFilesGame, ASaveKeepsEveryTableEntryUnlessAskedToCompact)
{
    const std::string meadow = File(kMeadow);
    ASSERT_GT(Count(meadow, "(mdl "), 0u) << "the meadow brings its slopes";
    const std::string result = Play(R"LUA(
TerrainLoad("data\\locations\\meadow\\meadow.trn")
TerrainSave("data\\locations\\kept\\plain.trn")
TerrainSave("data\\locations\\kept\\zero.trn", 0)
TerrainSave("data\\locations\\kept\\compact.trn", 1)
TerrainLoad("data\\locations\\kept\\plain.trn")
TerrainSave("data\\locations\\kept\\again.trn")
Rec("saved " .. S(TrnName()))
Finish()
)LUA");
    EXPECT_EQ(result, "saved meadow;");
    struct Case {
        const char* file;
        bool everything;
    } cases[] = {
        {"plain", true},
        {"zero", true},
        {"again", true},
        {"compact", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = File(std::string("data/locations/kept/") + c.file + ".trn");
        ASSERT_FALSE(text.empty());
        if (c.everything) {
            EXPECT_EQ(Count(text, "(mdl "), Count(meadow, "(mdl "));
            EXPECT_EQ(Count(text, "(txr "), Count(meadow, "(txr "));
        } else {
            EXPECT_LT(Count(text, "(mdl "), Count(meadow, "(mdl "));
        }
    }
}

// A music name with a space and the texture groups with their active one come back from a save
// as they were read.
TEST_F(LocationFilesGame, MusicAndTextureGroupsReadBackAsSaved)
{
    Put("data/locations/groups/groups.trn",
        File(kMeadow) + "(grTxr 1 \"trnGroup.grass\")\n(grTxr 3 \"trnGroup.rock\" 1)\n");
    const std::string result = Play(R"LUA(
function Groups()
    local text = ""
    local groups = GetGroupsTxr()
    for i = 1, getn(groups) do text = text .. groups[i].id .. "=" .. S(groups[i].name) .. " " end
    return text
end
TerrainLoad("data\\locations\\groups\\groups.trn")
TrnMusic("data\\music\\my theme.ogg")
local before = Groups()
TerrainSave("data\\locations\\round\\round.trn")
TerrainLoad("data\\locations\\round\\round.trn")
Rec("music " .. S(TrnMusic()))
Rec("groups " .. S(Groups() == before) .. " " .. before)
TerrainSave("data\\locations\\round\\again.trn")
Finish()
)LUA");
    EXPECT_EQ(result, "music data\\music\\my theme.ogg;groups 1 0=-- not found --: trnGroup.grass 1=nil "
                      "2=-- not found --: trnGroup.rock ;");
    const std::string saved = File("data/locations/round/round.trn");
    EXPECT_NE(saved.find("(grTxr 3 \"trnGroup.rock\" 1)"), std::string::npos) << "the active group";
    EXPECT_NE(saved.find("(grTxr 1 \"trnGroup.grass\")"), std::string::npos);
    EXPECT_TRUE(File("data/locations/round/again.trn") == saved) << "saved again, the same file";
}

// One directory holds one generation of backups: a location saved there for the first time
// leaves the backups of the location saved there before alone; saved again, its own previous
// files become the backups.
TEST_F(LocationFilesGame, ASaveIntoADirectoryKeepsTheBackupsOfAnotherLocation)
{
    const char* const kExts[] = {".trn", ".col", ".area", ".dyn"};
    std::string result = Play(R"LUA(
TerrainLoad("data\\locations\\meadow\\meadow.trn")
TerrainSave("data\\locations\\first\\a.trn")
TerrainSave("data\\locations\\shared\\a.trn")
TrnName("meadow changed")
TerrainSave("data\\locations\\shared\\a.trn")
TerrainLoad("data\\locations\\ruins\\ruins.trn")
TerrainSave("data\\locations\\shared\\b.trn")
Rec("b " .. S(TrnName()))
Finish()
)LUA");
    EXPECT_EQ(result, "b ruins;");
    for (const char* ext : kExts) {
        SCOPED_TRACE(ext);
        const std::string first = File(std::string("data/locations/first/a") + ext);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(File(std::string("data/locations/shared/_old") + ext) == first) << "a's backups stay";
    }
    const std::string firstB = File("data/locations/shared/b.trn");
    result = Play(R"LUA(
TerrainLoad("data\\locations\\shared\\b.trn")
TrnName("ruins changed")
TerrainSave("data\\locations\\shared\\b.trn")
Rec("b " .. S(TrnName()))
Finish()
)LUA");
    EXPECT_EQ(result, "b ruins changed;");
    EXPECT_TRUE(File("data/locations/shared/_old.trn") == firstB) << "b's own previous file is the backup now";
}

// A location file that is missing, cut short, garbage, damaged (an object at a height no float
// holds among the faults), outside the game directory, or whose object list is cut short, is
// refused by TerrainLoad, TerrainReLoad and CreateNewLocation with a script error that pcall
// catches; a damaged group file by LoadGroup (a missing one places nothing, as before). The
// meadow stays the active location, plays on and saves whole, and no damaged file is replaced.
TEST_F(LocationFilesGame, DamagedFilesAreRefusedAndTheLocationPlayedStays)
{
    const std::string meadow = File(kMeadow);
    const std::string damaged[][2] = {
        {"cut", meadow.substr(0, meadow.size() * 6 / 10)},
        {"junk", Garbage()},
        {"huge", WithSize(meadow, "100000 100000")},
        {"negative", WithSize(meadow, "-5 20")},
        {"vertex", meadow + "(vert 5)\n"},
        {"bridge", meadow + "(brid \"data\\bridges\\stone.def\" 1 0)\n"},
        {"anchors", meadow + "(MAX_OBJECT_VERTEX 100000000)\n(oVert 0 0 0 0 0 0 0 0 0)\n"},
        {"objects", meadow + kUnreadableObject},
        {"far", WithObjectOutOfRange(meadow)},
        {"list", meadow}, // its object list is cut
    };
    for (const auto& d : damaged) Put("data/locations/" + d[0] + "/" + d[0] + ".trn", d[1]);
    const std::string cutList = ObjectListCut(File("data/locations/meadow/meadow.dyn"));
    Put("data/locations/list/list.dyn", cutList);
    const std::string group = "(obj MODEL (init \"data\\locations\\meadow\\arch.mdl\")\n (_id 1)\n (pos 0 0)\n)\n";
    Put("data/groups/pos.gr", group);
    Put("data/groups/cut.gr", group.substr(0, 40));

    const std::string result = Play(R"LUA(
TerrainLoad("data\\locations\\meadow\\meadow.trn")
function Path(name) return "data\\locations\\" .. name .. "\\" .. name .. ".trn" end
local files = { Path("cut"), Path("junk"), Path("huge"), Path("negative"), Path("vertex"), Path("bridge"),
                Path("anchors"), Path("objects"), Path("far"), Path("list"), Path("nowhere"), "..\\outside.trn" }
local loads = { {"TerrainLoad", TerrainLoad}, {"TerrainReLoad", TerrainReLoad},
                {"CreateNewLocation", CreateNewLocation} }
for i = 1, getn(files) do
    for j = 1, getn(loads) do
        local ok, err = pcall(loads[j][2], files[i])
        Rec(loads[j][1] .. " " .. Outcome(ok, err) .. " " .. S(TrnName()))
    end
end
for _, name in {"pos", "cut", "missing"} do
    local ok, err = pcall(LoadGroup, "data\\groups\\" .. name .. ".gr")
    Rec("LoadGroup " .. name .. " " .. Outcome(ok, err))
end
TerrainSave("data\\locations\\after\\after.trn")
local ok = pcall(TerrainLoad, Path("ruins"))
Rec("ruins " .. Outcome(ok) .. " " .. S(TrnName()))
Finish()
)LUA");
    std::string expected;
    for (int file = 0; file < 12; ++file)
        for (const char* f : {"TerrainLoad", "TerrainReLoad", "CreateNewLocation"})
            expected += std::string(f) + " refused meadow;";
    expected += "LoadGroup pos refused;LoadGroup cut refused;LoadGroup missing ok;ruins ok ruins;";
    EXPECT_EQ(result, expected) << last.log;
    for (const auto& d : damaged) EXPECT_TRUE(File("data/locations/" + d[0] + "/" + d[0] + ".trn") == d[1]) << d[0];
    EXPECT_TRUE(File("data/locations/list/list.dyn") == cutList);
    const std::string after = File("data/locations/after/after.trn");
    EXPECT_EQ(Count(after, "(vert "), Count(meadow, "(vert "));
    EXPECT_EQ(Count(after, "(obj "), Count(meadow, "(obj ")) << "the arch of the damaged group did not join";
    EXPECT_NE(last.log.find("refused"), std::string::npos);
}

// In a game: a new game, a travel a script asks for and the gate to a location whose file is
// damaged are refused (the first two as script errors pcall catches, the gate with a console
// line); the hero goes on playing in the meadow. So is a new game in a location whose only fault
// is one object's own entry, or its object list cut short: the running game is not given up for
// it.
TEST_F(LocationFilesGame, AGameIsNotLeftForADamagedLocation)
{
    const std::string meadow = File(kMeadow);
    Put("data/locations/cut/cut.trn", meadow.substr(0, meadow.size() * 6 / 10));
    Put("data/locations/objects/objects.trn", meadow + kUnreadableObject);
    Put("data/locations/list/list.trn", meadow);
    Put("data/locations/list/list.dyn", ObjectListCut(File("data/locations/meadow/meadow.dyn")));
    const std::string ruins = File("data/locations/ruins/ruins.trn");
    Put("data/locations/ruins/ruins.trn", ruins + "(vert 5)\n");
    const std::string result = Play(std::string(demosteps::kWalk) + demosteps::kNewGame + R"LUA(
function Driver()
    Seconds(0.5)
    local hero = TraceActor()
    local ok, err = pcall(StartGame, "data\\locations\\cut\\cut.trn")
    Rec("StartGame " .. Outcome(ok, err) .. " " .. S(TrnName()) .. " " .. S(TraceActor() == hero))
    ok, err = pcall(StartGame, "data\\locations\\objects\\objects.trn")
    Seconds(0.5)
    Rec("StartGame " .. Outcome(ok, err) .. " " .. S(TrnName()) .. " " .. S(TraceActor() == hero))
    ok, err = pcall(StartGame, "data\\locations\\list\\list.trn")
    Rec("StartGame " .. Outcome(ok, err) .. " " .. S(TrnName()) .. " " .. S(TraceActor() == hero))
    ok, err = pcall(_Teleport, "data\\locations\\cut\\cut.trn", "start")
    Rec("_Teleport " .. Outcome(ok, err))
    ok, err = pcall(_Teleport, "data\\locations\\objects\\objects.trn", "start")
    Rec("_Teleport " .. Outcome(ok, err))
    Seconds(0.5)
    Rec("stays " .. S(TrnName()) .. " " .. S(TraceActor() == hero))
    -- The meadow's gate leads to the ruins: the hero walks onto it, its departure ends in
    -- TeleportDo, and the game's next update refuses the travel.
    local teleportDo = TeleportDo
    function TeleportDo(name) gateUsed = 1 return %teleportDo(name) end
    Walk(-20, -140, 280, -100, 350, -100)
    Rec("gate used " .. S(Until(function() return gateUsed end, 20)))
    Seconds(0.5)
    Rec("gate " .. S(TrnName()) .. " " .. S(TraceActor() == hero))
    Walk(250, -100)
    Rec("walks on " .. S(Dist(go(hero, "pos"), {x = 250, z = -100}) < 30))
    Finish()
end
CreateTask("Driver")
)LUA");
    EXPECT_EQ(result, "StartGame refused meadow 1;StartGame refused meadow 1;StartGame refused meadow 1;"
                      "_Teleport refused;_Teleport refused;"
                      "stays meadow 1;gate used 1;gate meadow 1;walks on 1;")
        << last.log;
    EXPECT_NE(last.log.find("data\\locations\\ruins\\ruins.trn"), std::string::npos) << "the gate's refusal is told";
}

// A saved game whose location can no longer be read is refused as a damaged save is: LoadGame
// answers nil with a message and the game played goes on.
TEST_F(LocationFilesGame, ASaveNamingADamagedLocationIsRefused)
{
    std::string result = Play(std::string(demosteps::kNewGame) + R"LUA(
function Driver()
    Seconds(0.5)
    Rec("saved " .. S(SaveGame("meadow", "meadow.sav")))
    Finish()
end
CreateTask("Driver")
)LUA");
    ASSERT_EQ(result, "saved 1;");
    const std::string meadow = File(kMeadow);
    for (const std::string damage : {"(vert 5)\n", kUnreadableObject}) {
        Put(kMeadow, meadow + damage);
        result = Play(R"LUA(
TerrainLoad("data\\locations\\ruins\\ruins.trn")
function Driver()
    Seconds(0.2)
    local ok, loaded = pcall(LoadGame, "meadow.sav")
    Rec("LoadGame " .. Outcome(ok, loaded) .. " " .. S(loaded))
    Seconds(0.2)
    Rec("stays " .. S(TrnName()))
    Finish()
end
CreateTask("Driver")
)LUA");
        EXPECT_EQ(result, "LoadGame ok nil;stays ruins;") << damage << last.log;
    }
}

// The save directory a script names ("save\..." as GetSaveDir gives it) is one directory for
// every function: a location saved there is listed there, found and loaded again, and nothing is
// written into a "save" folder of the game directory.
TEST_F(LocationFilesGame, TheSaveDirectoryIsOneDirectoryForEveryFunction)
{
    const std::string result = Play(R"LUA(
TerrainLoad("data\\locations\\meadow\\meadow.trn")
local dir = GetSaveDir()
Rec("dir " .. S(dir))
TerrainSave(dir .. "m.trn")
local listed = GetFilesList(dir .. "*.trn")
Rec("listed " .. S(listed[1]))
Rec("found " .. S(FDateTime(dir .. "m.trn") ~= nil) .. " " .. S(IsFileInDir(dir .. "m.trn")))
TerrainLoad("data\\locations\\ruins\\ruins.trn")
local ok, err = pcall(TerrainLoad, dir .. "m.trn")
Rec("loaded " .. Outcome(ok, err) .. " " .. S(TrnName()))
Finish()
)LUA");
    EXPECT_EQ(result, "dir save\\;listed m.trn;found 1 1;loaded ok meadow;");
    EXPECT_TRUE(fs::exists(dir / "share/kesh/save/m.trn"));
    EXPECT_FALSE(fs::exists(dir / "save")) << "a save folder in the game directory";
}
