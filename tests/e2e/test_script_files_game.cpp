// End to end: files a script names that cannot be used. Each function that reads a file is called
// with a missing one, a damaged one and one outside the game directory (by a relative path that
// climbs out and by an absolute path, both to files that would read well): the call fails with a
// script error naming the function, or gives the function's own failure result with a line in the
// log, pcall catches it, nothing half-read stays behind, and the game goes on and ends with status
// 0. An uncaught one halts the scripts as any script error does, and the game still quits cleanly.
// One table holds every kind of file a script names in every state (good, missing, empty, cut,
// random bytes, outside by three ways, a FIFO), with what docs/scripting.md says each call gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FifoUtil.h"
#include "GameRunner.h"
#include "OpenWatchUtil.h"
#include "TestUtil.h"
#include "core/base/Log.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

// What a call gives: a script error beginning with the function's name, or no error and no
// result (the function's own failure result).
enum class Outcome { kError, kNothing };

struct FileCase {
    const char* label;
    const char* call; // a Lua expression; OUT stands for the outside directory's name
    Outcome outcome;
};

// The damaged files, by name in the game directory.
const std::map<std::string, std::string>& DamagedFiles()
{
    static const std::map<std::string, std::string> files = {
        {"data/bad/short.gui", "(name \"short\")\n(screenSize 800)\n"},
        {"data/bad/nosize.gui", "(name \"nosize\")\n(size 10 10)\n"},
        {"data/bad/junk.tga", "this is no picture at all, only text that no image reader takes\n"},
        // A good picture first: a later fault must not leave it behind.
        {"data/bad/half.txt", "bitmap data\\bitmap\\hpbar.tga\nsx big\n"},
        {"data/bad/camera.cam", "sx big\n"},
        {"data/bad/layers.lst", "(layers \"bad.lay\")\n"},
        {"data/bad/bad.lay", "(dist)\n"},
        {"data/bad/included.lst", "(layers <data\\bad\\nothere.lst>)\n"},
        {"data/bad/model.ext", "(mdl (fileName \"data\\locations\\demo\\crate.mdl\") (size))\n"},
        // The first pair is good: the camera must not take it when the file fails further on.
        {"data/bad/camera.std", "(standardCamRxPoxY -0.9 400)\n(standardCamRxPoxY -0.3)\n"},
        {"data/bad/mist.fog", "(width)\n"},
    };
    return files;
}

// A file that would read well, outside the game directory.
const std::map<std::string, std::string>& OutsideFiles()
{
    static const std::map<std::string, std::string> files = {
        {"real.gui", "(name \"outside\")\n(screenSize 800 600)\n(size 10 10)\n"},
        {"real.txt", "sx 64\nsy 64\n"},
        {"real.cam", "sx 64\nsy 64\n"},
        {"real.lst", "(layers \"real.lay\")\n"},
        {"real.lay", "(dist 1)\n"},
        {"real.ext", "(mdl (fileName \"real.mdl\") (size 1))\n"},
        {"real.std", "(standardCamRxPoxY -0.2 300)\n"},
        {"real.par", "flow t 0 f 0 v 10\nradius t 0 f 0 v 1\n"},
        {"real.fog", "(width 40)\n"},
    };
    return files;
}

std::string SeventeenTimes()
{
    std::string text = "flow t 0 f 0 v 9\n";
    for (int t = 0; t < 17; ++t) text += "alpha t " + std::to_string(t * 10) + " f 0 v 255\n";
    return text;
}

// clang-format off
const FileCase kCases[] = {
    {"AddGUI missing",      "AddGUI(\"data\\\\bad\\\\none.gui\")",              Outcome::kError},
    {"AddGUI damaged",      "AddGUI(\"data\\\\bad\\\\short.gui\")",             Outcome::kError},
    {"AddGUI no size",      "AddGUI(\"data\\\\bad\\\\nosize.gui\")",            Outcome::kError},
    {"AddGUI outside",      "AddGUI(\"..\\\\OUT\\\\real.gui\")",                Outcome::kError},
    {"AddGUI absolute",     "AddGUI(\"/tmp/OUT/real.gui\")",                    Outcome::kError},
    {"LoadCursors missing", "LoadCursors(\"data\\\\bad\\\\none.gui\")",         Outcome::kError},
    {"LoadCursors damaged", "LoadCursors(\"data\\\\bad\\\\short.gui\")",        Outcome::kError},
    {"LoadCursors no size", "LoadCursors(\"data\\\\bad\\\\nosize.gui\")",       Outcome::kError},
    {"LoadCursors outside", "LoadCursors(\"..\\\\OUT\\\\real.gui\")",           Outcome::kError},
    {"LoadCursors absolute", "LoadCursors(\"/tmp/OUT/real.gui\")",              Outcome::kError},
    {"CreateFont missing",  "CreateFont(\"data\\\\bad\\\\none.tga\", \"ab\")",  Outcome::kError},
    {"CreateFont damaged",  "CreateFont(\"data\\\\bad\\\\junk.tga\", \"ab\")",  Outcome::kError},
    {"CreateFont outside",  "CreateFont(\"..\\\\OUT\\\\real.tga\", \"ab\")",    Outcome::kError},
    {"CreateCFontSmall missing", "CreateCFontSmall(\"data\\\\bad\\\\none.tga\", \"ab\")", Outcome::kError},
    {"CreateCFontSmall damaged", "CreateCFontSmall(\"data\\\\bad\\\\junk.tga\", \"ab\")", Outcome::kError},
    {"CreateCFontSmall outside", "CreateCFontSmall(\"/tmp/OUT/real.tga\", \"ab\")",       Outcome::kError},
    {"LoadBitmap missing",  "LoadBitmap(\"data\\\\bad\\\\none.tga\")",          Outcome::kError},
    {"LoadBitmap damaged",  "LoadBitmap(\"data\\\\bad\\\\junk.tga\")",          Outcome::kError},
    {"LoadBitmap outside",  "LoadBitmap(\"..\\\\OUT\\\\real.tga\")",            Outcome::kError},
    {"BkgLoad missing",     "BkgLoad(\"data\\\\bad\\\\none.txt\")",             Outcome::kError},
    {"BkgLoad damaged",     "BkgLoad(\"data\\\\bad\\\\half.txt\")",             Outcome::kError},
    {"BkgLoad outside",     "BkgLoad(\"/tmp/OUT/real.txt\")",                   Outcome::kError},
    {"BkgLoadAnimFrame missing", "BkgLoadAnimFrame(\"data\\\\bad\\\\none.tga\", 0, 0)", Outcome::kError},
    {"BkgLoadAnimFrame damaged", "BkgLoadAnimFrame(\"data\\\\bad\\\\junk.tga\", 0, 0)", Outcome::kError},
    {"BkgLoadAnimFrame outside", "BkgLoadAnimFrame(\"..\\\\OUT\\\\real.tga\", 0, 0)",   Outcome::kError},
    {"LoadCamera missing",  "LoadCamera(\"data\\\\bad\\\\none.cam\")",          Outcome::kError},
    {"LoadCamera damaged",  "LoadCamera(\"data\\\\bad\\\\camera.cam\")",        Outcome::kError},
    {"LoadCamera outside",  "LoadCamera(\"/tmp/OUT/real.cam\")",                Outcome::kError},
    {"AddLayers missing",   "AddLayers(\"data\\\\bad\\\\\", \"none.lst\")",     Outcome::kError},
    {"AddLayers damaged",   "AddLayers(\"data\\\\bad\\\\\", \"layers.lst\")",   Outcome::kError},
    {"AddLayers include",   "AddLayers(\"data\\\\bad\\\\\", \"included.lst\")", Outcome::kError},
    {"AddLayers outside",   "AddLayers(\"..\\\\OUT\\\\\", \"real.lst\")",       Outcome::kError},
    {"LoadModelExt missing", "LoadModelExt(\"data\\\\bad\\\\none.ext\")",       Outcome::kError},
    {"LoadModelExt damaged", "LoadModelExt(\"data\\\\bad\\\\model.ext\")",      Outcome::kError},
    {"LoadModelExt outside", "LoadModelExt(\"/tmp/OUT/real.ext\")",             Outcome::kError},
    {"CameraLoadStandardFromFile missing", "CameraLoadStandardFromFile(\"data\\\\bad\\\\none.std\")", Outcome::kError},
    {"CameraLoadStandardFromFile damaged", "CameraLoadStandardFromFile(\"data\\\\bad\\\\camera.std\")", Outcome::kError},
    {"CameraLoadStandardFromFile outside", "CameraLoadStandardFromFile(\"..\\\\OUT\\\\real.std\")", Outcome::kError},
    {"CameraLoadStandardFromFile absolute", "CameraLoadStandardFromFile(\"/tmp/OUT/real.std\")", Outcome::kError},
    {"CreatePartEffect missing", "CreatePartEffect(\"data\\\\bad\\\\none.par\", {x = 0, y = 0, z = 0})", Outcome::kError},
    {"CreatePartEffect damaged", "CreatePartEffect(\"data\\\\bad\\\\seventeen.par\", {x = 0, y = 0, z = 0})", Outcome::kError},
    {"CreatePartEffect outside", "CreatePartEffect(\"/tmp/OUT/real.par\", {x = 0, y = 0, z = 0})", Outcome::kError},
    {"CreateTerrainEffect missing", "CreateTerrainEffect(\"TE_FOG\", \"data\\\\bad\\\\none.fog\")", Outcome::kNothing},
    {"CreateTerrainEffect damaged", "CreateTerrainEffect(\"TE_FOG\", \"data\\\\bad\\\\mist.fog\")", Outcome::kNothing},
    {"CreateTerrainEffect outside", "CreateTerrainEffect(\"TE_FOG\", \"..\\\\OUT\\\\real.fog\")", Outcome::kNothing},
};
// clang-format on

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A task tries each call inside pcall and writes "label<TAB>error|ok|value<TAB>message" to
// results.txt; the checks after the calls show that what failed left nothing behind, and the
// frames drawn after them that the game goes on.
constexpr const char* kPrologue = R"(frames = 0
function Render() frames = frames + 1 end
function WaitFrames(n)
    local r = frames
    while frames < r + n do NextTask() end
end
results = {}
function Try(label, f)
    local ok, value = pcall(f)
    local kind = "ok"
    if not ok then kind = "error" elseif value then kind = "value" end
    tinsert(results, label .. "\t" .. kind .. "\t" .. gsub(tostring(value), "\n", " "))
end
checks = {}
function check(name, ok)
    if not ok then tinsert(checks, name) end
end
function Driver()
TerrainLoad("data\\locations\\demo\\demo.trn")
check("the location loads without its damaged fog", TerrainLoaded() == 1)
chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
font = CreateFont("data\\bitmap\\demo_font.tga", chars)
fontWidth = GetTextWidth(font, 1, "Hello")
BkgLoad("data\\bkg\\demo.txt")
bkgWidth = BkgBitmapWidth()
rx = CameraRx()
)";

constexpr const char* kEpilogue = R"(
-- A font the script holds is not half-changed by a list whose second image fails.
Try("CreateFont into a font", function() return CreateFont({"data\\bitmap\\demo_font.tga", "data\\bad\\junk.tga"},
                                                            {chars, "xy"}, font) end)
check("the font is unchanged", GetTextWidth(font, 1, "Hello") == fontWidth)
-- The window that failed for want of a screen size was not registered.
check("no half window", GUIVisible("nosize") == nil)
-- The background's camera is as it was, a good file loads, and the damaged one fails again
-- (its name was not kept as loaded).
check("the background's size is kept", BkgBitmapWidth() == bkgWidth)
BkgLoad("data\\bkg\\demo.txt")
check("a good background loads after", BkgBitmapWidth() > 0)
Try("BkgLoad damaged again", function() return BkgLoad("data\\bad\\half.txt") end)
-- The camera did not take the good first pair of the damaged standard file.
check("the camera is unchanged", abs(CameraRx() - rx) < 0.001)
WaitFrames(3)
writeto("results.txt")
for i = 1, getn(results) do write(results[i], "\n") end
for i = 1, getn(checks) do write("check failed: ", checks[i], "\n") end
writeto()
Exit()
end
CreateTask("Driver")
)";

class ScriptFilesGame : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        for (const auto& [name, text] : DamagedFiles()) testutil::WriteFile(dir / name, text);
        testutil::WriteFile(dir / "data/bad/seventeen.par", SeventeenTimes());
        // The location's own fog definition is damaged: its record is left out, not the location.
        testutil::WriteFile(dir / "data/locations/demo/mist.fog", DamagedFiles().at("data/bad/mist.fog"));
        for (const auto& [name, text] : OutsideFiles()) testutil::WriteFile(outside / name, text);
        fs::copy_file(dir / "data/bitmap/demo_font.tga", outside / "real.tga");
    }
    std::string OutsideName() const { return outside.path().filename().string(); }
    std::string Calls(const FileCase* cases, std::size_t count) const
    {
        std::string lua;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string call = Replace(cases[i].call, "/tmp/OUT", outside.path().string());
            lua += "Try(\"" + std::string(cases[i].label) + "\", function() return " +
                   Replace(call, "OUT", OutsideName()) + " end)\n";
        }
        return lua;
    }

    testutil::TempDir outside;
};

// Results by label: the kind and the message.
std::map<std::string, std::pair<std::string, std::string>> ReadResults(const std::string& text)
{
    std::map<std::string, std::pair<std::string, std::string>> results;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        results[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
    return results;
}

TEST_F(ScriptFilesGame, FilesThatCannotBeUsedFailTheCallAndTheGameGoesOn)
{
    Script("test_main.lua", std::string(kPrologue) + Calls(kCases, std::size(kCases)) + kEpilogue);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    const std::string text = testutil::ReadFile(dir / "results.txt");
    EXPECT_EQ(text.find("check failed"), std::string::npos) << text;
    const auto results = ReadResults(text);
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const auto at = results.find(c.label);
        ASSERT_NE(at, results.end()) << text << r.log;
        const std::string function = std::string(c.label).substr(0, std::string(c.label).find(' '));
        if (c.outcome == Outcome::kError) {
            EXPECT_EQ(at->second.first, "error") << at->second.second;
            // Led by the script line that called: "test_main.lua:<line>: <function>: ...".
            EXPECT_EQ(at->second.second.rfind("test_main.lua:", 0), 0u) << at->second.second;
            EXPECT_NE(at->second.second.find(": " + function + ": "), std::string::npos) << at->second.second;
        } else {
            EXPECT_EQ(at->second.first, "ok") << at->second.second;
        }
    }
    for (const char* again : {"CreateFont into a font", "BkgLoad damaged again"}) {
        const auto at = results.find(again);
        ASSERT_NE(at, results.end()) << again;
        EXPECT_EQ(at->second.first, "error") << again;
    }
    // The refused terrain effects are said in the log, the location's own among them.
    EXPECT_NE(r.log.find("TE_FOG \"data\\locations\\demo\\mist.fog\" refused"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("TE_FOG \"data\\bad\\mist.fog\" refused"), std::string::npos) << r.log;
}

// Uncaught, the error halts the scripts as any script error does: it is logged with the
// function's name, and the game still ends with status 0 when asked to.
TEST_F(ScriptFilesGame, AnUncaughtErrorHaltsTheScriptsNotTheGame)
{
    Script("test_main.lua", R"(function Faulty()
    NextTask()
    AddGUI("data\\bad\\none.gui")
end
CreateTask("Faulty")
)");
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, [&] { return Exists("script_error.log"); });
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    const std::string errors = testutil::ReadFile(dir / "script_error.log");
    EXPECT_NE(errors.find("AddGUI: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("none.gui"), std::string::npos) << errors;
}

// An effect group of particle members counts their generators against the bound the scripts'
// own particle effects have: a 64-line group of 64-generator members that names itself, put on an
// effect point by a script, once held gigabytes; now the game holds about what the bound allows
// (4096 generators of about 48 KB) over the same game with the demo's own group, and says the cut
// once.
TEST_F(ScriptFilesGame, ParticleMembersOfGroupsStayWithinTheGeneratorBound)
{
    std::string many;
    for (int i = 0; i < 64; ++i) many += "generator\nflow t 0 f 0 v 1\nradius t 0 f 0 v 1\n";
    testutil::WriteFile(dir / "data/bad/many.par", many);
    testutil::WriteFile(dir / "data/bad/p.fxparticle", "(name \"data\\bad\\many.par\")\n");
    std::string group = "(lifeTime 100)\n";
    for (int i = 0; i < 62; ++i) group += "(Fx \"data\\bad\\p.fxparticle\")\n";
    group += "(Fx \"data\\bad\\big.fxgroup\")\n";
    testutil::WriteFile(dir / "data/bad/big.fxgroup", group);
    auto run = [&](const char* effect) {
        Script("test_main.lua", std::string(R"(frames = 0
function Render() frames = frames + 1 end
function Driver()
    TerrainLoad("data\\locations\\demo\\demo.trn")
    CreateDevObj("fx_point", "data\\locations\\demo\\dev_marker.mdl", 12, ")") +
                                    effect + R"(")
    local r = frames
    while frames < r + 5 do NextTask() end
    Exit()
end
CreateTask("Driver")
)");
        return RunGame(dir.path(), {"-luamain", "test_main.lua"});
    };
    const RunResult normal = run("data\\\\fx\\\\world\\\\gate.fxgroup");
    ASSERT_FALSE(normal.timedOut) << normal.log;
    ASSERT_EQ(normal.status, 0) << normal.log;
    const RunResult big = run("data\\\\bad\\\\big.fxgroup");
    ASSERT_FALSE(big.timedOut) << big.log;
    EXPECT_EQ(big.status, 0) << big.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_LT(big.maxRssKb, normal.maxRssKb + 400 * 1024) << "the demo's group " << normal.maxRssKb << " KB";
    std::size_t said = 0;
    for (std::size_t at = big.log.find("too many particle generators"); at != std::string::npos;
         at = big.log.find("too many particle generators", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << big.log;
}

// ------------------------------------------------------------------ every kind x every damage

// What a call with one kind of file in one state gives, as docs/scripting.md says:
// E  the script error "<script>:<line>: <Function>: ..." (pcall catches it), nothing changed;
// N  no error and no result (the function's own failure result), nothing changed;
// S  no error, nothing changed, and the log says the file's work was not done, naming the file;
// T  taken: no error (for a function of no result, the file read as the docs say);
// V  taken: a result, or what the function makes changed;
// X  the state does not apply to the kind (not tried).
enum class Answer { E, N, S, T, V, X };

// The states a file a script names can be in: good, missing, empty, cut (inside an entry, or for a
// location cleanly between two entries), 4 KB of random bytes, holding a number no float holds
// (an object's height, or the last number), outside the game directory named
// by a path that climbs out, by an absolute path, by a symlink inside data\ leading out, and a
// FIFO in its place.
enum Damage { kGood, kMissing, kEmpty, kCut, kRandom, kHuge, kClimbing, kAbsolute, kLink, kFifo, kDamages };
const char* const kDamageNames[kDamages] = {"good", "missing",  "empty",    "cut",  "random",
                                            "huge", "climbing", "absolute", "link", "fifo"};

// How a call reaches the file: named by the script itself, or as a part of a model that an object
// definition names (data\named\<id>_<damage>.mdf and .Object3D, written beside it; the call gives
// a bone of the model the object was made with, none for an object made without its model).
enum class Reach { kScript, kModelPart };

struct FileKind {
    const char* id;    // names its files: data\named\<id>_<damage>.<ext>
    const char* ext;   // the extension (it chooses the class of objects and effects)
    const char* good;  // the good file: a path in the game directory to copy, or (with a
                       // newline) its text
    const char* call;  // a Lua function of the path ("P" stands for it)
    const char* state; // a Lua expression of what the call makes, or "nil"
    Answer answers[kDamages];
    bool cutBetweenEntries = false;
    Reach reach = Reach::kScript;
};

constexpr Answer E = Answer::E, N = Answer::N, S = Answer::S, T = Answer::T, V = Answer::V, X = Answer::X;

// clang-format off
const FileKind kKinds[] = {
    //                                                                                 good missing empty cut random huge climbing absolute link fifo
    {"read", "txt", "a line\n", "Read(P)", "nil",                                      {V, N, V, V, V, X, N, N, N, N}},
    {"write", "txt", "a line\n", "Write(P)", "nil",                                    {V, V, V, V, V, X, N, N, N, N}},
    {"gui", "gui", "data/gui/menu/menu.gui", "AddGUI(P)", "nil",                       {V, E, E, E, E, E, E, E, E, E}},
    {"cursors", "gui", "data/gui/menu/menu.gui", "LoadCursors(P)", "nil",              {T, E, E, E, E, E, E, E, E, E}},
    {"object", "Object3D", "data/objects/waver.Object3D", "CreateObject(P)", "nil",    {V, N, N, N, N, N, N, N, N, N}},
    {"new", "Object3D", "data/objects/waver.Object3D", "NewObject(P)", "nil",          {V, N, N, N, N, N, N, N, N, N}},
    {"quest", "qst", "data/quests/demo/hunt.qst", "AddQuest(P)", "getn(ListQuests() or {})",
                                                                                       {V, E, E, E, E, E, E, E, E, E}},
    {"dialog", "dlg", "data/dialogs/demo/hello.dlg", "AddDialogs(P)", "getn(ListDialogs() or {})",
                                                                                       {V, E, E, E, E, E, E, E, E, E}},
    {"particle", "par", "data/fx/demo/smoke.par", "CreateParticle(P)", "nil",          {V, E, E, E, E, X, E, E, E, E}},
    {"effect", "par", "data/fx/demo/smoke.par", "CreatePartEffect(P, {x = 0, y = 0, z = 0})", "nil",
                                                                                       {V, E, E, E, E, X, E, E, E, E}},
    {"model", "ext", "(mdl (fileName \"data\\locations\\meadow\\crate.mdl\") (size 1))\n", "LoadModelExt(P)", "nil",
                                                                                       {V, E, E, E, E, E, E, E, E, E}},
    {"fog", "fog", "data/locations/meadow/mist.fog", "CreateTerrainEffect(\"TE_FOG\", P)", "nil",
                                                                                       {V, S, S, S, S, S, S, S, S, S}},
    {"group", "gr", "(obj MODEL (init \"data\\locations\\meadow\\arch.mdl\")\n (_id 1)\n (pos 0 0 0)\n)\n",
     "LoadGroup(P)", "nil",                                                            {T, N, N, E, E, E, E, E, E, E}},
    {"fxpoint", "fxgroup", "data/fx/world/gate.fxgroup",
     "CreateDevObj(\"fx_point\", \"data\\\\locations\\\\meadow\\\\dev_marker.mdl\", 12, P)", "nil",
                                                                                       {V, S, V, S, S, S, S, S, S, S}},
    {"layers", "lst", "(layers \"glow.lay\")\n", "AddLayers(Dir(P), Base(P))", "nil",  {T, E, E, E, E, X, E, E, E, E}},
    {"standard", "std", "(standardCamRxPoxY -0.613 350)\n", "CameraLoadStandardFromFile(P)", "floor(CameraRx() * 1000)",
                                                                                       {V, E, E, E, E, E, E, E, E, E}},
    {"path", "cpt", "1.0\n0\n", "CamPathLoad(P)", "nil",                               {T, S, S, S, S, X, S, S, S, S}},
    {"camera", "cam", "data/cameras/demo.cam", "LoadCamera(P)", "nil",                 {V, E, E, E, E, E, E, E, E, E}},
    {"font", "tga", "data/bitmap/demo_font.tga", "CreateFont(P, \"ab\")", "nil",        {V, E, E, E, E, X, E, E, E, E}},
    {"bitmap", "tga", "data/bitmap/demo_font.tga", "LoadBitmap(P)", "nil",             {V, E, E, E, E, X, E, E, E, E}},
    {"location", "trn", "data/locations/meadow/meadow.trn", "TerrainLoad(P)", "nil",   {T, E, E, E, E, E, E, E, E, E}, true},
    {"objects", "dyn", "data/locations/meadow/meadow.dyn", "TerrainLoad(Trn(P))", "nil",
                                                                                       {T, T, T, E, E, E, X, X, E, E}},
    {"part", "raw", "data/models/world_box/world_box_skeleton.raw", "Bones(CreateObject(Definition(P)))", "nil",
                                                                                       {V, N, N, N, N, X, N, N, N, N},
     false, Reach::kModelPart},
    {"background", "txt", "bitmap data\\gui\\menu\\hall.tga\nsx 64\nsy 32\nscale 1\n", "BkgLoad(P)", "BkgBitmapWidth()",
                                                                                       {V, E, E, E, E, E, E, E, E, E}},
    // The picture sizes are whole numbers: "sy 2.6e83" is no size (it was taken as 2).
    {"bkgsize", "txt", "bitmap data\\gui\\menu\\hall.tga\nsx 48\nsy 32\n", "BkgLoad(P)", "BkgBitmapWidth()",
                                                                                       {V, X, X, X, X, E, X, X, X, X}},
    {"camsize", "cam", "sx 640\nsy 480\n", "LoadCamera(P)", "nil",                    {V, X, X, X, X, E, X, X, X, X}},
    {"mdl", "mdl", "data/locations/meadow/crate.mdl", "LoadModel(P)", "nil",           {V, N, N, N, N, X, N, N, N, N}},
    {"cammdl", "mdl", "data/locations/meadow/crate.mdl", "LoadCameraModel(P)", "nil",  {V, N, N, N, N, X, N, N, N, N}},
};
// clang-format on

// The first half of the text, and when that ends between two entries, without the last entry's
// closing bracket: a file cut short inside an entry. (Files of lines are simply halved.)
std::string CutInsideAnEntry(const std::string& text)
{
    std::string cut = text.substr(0, text.size() / 2);
    if (std::count(cut.begin(), cut.end(), '(') == std::count(cut.begin(), cut.end(), ')')) {
        const std::size_t last = cut.rfind(')');
        if (last != std::string::npos) cut.resize(last);
    }
    return cut;
}

// The text up to the end of the first line past its middle at which no list is open: a file cut
// cleanly between two entries.
std::string CutBetweenEntries(const std::string& text)
{
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') ++depth;
        if (text[i] == ')') --depth;
        if (text[i] == '\n' && depth == 0 && i > text.size() / 2) return text.substr(0, i + 1);
    }
    return text;
}

// The text with one number no float holds (2.6e83) in place of an object's height (the second
// value of the first "pos"), or, without one, of the last number.
std::string WithHugeNumber(const std::string& text)
{
    static const std::regex number(R"((^|[\s(])(-?[0-9]+(\.[0-9]+)?)(?=[\s)]))");
    const std::size_t pos = text.find("(pos ");
    const std::size_t start = pos == std::string::npos ? 0 : pos;
    std::size_t from = 0, to = 0;
    int seen = 0;
    for (auto it = std::sregex_iterator(text.begin() + start, text.end(), number); it != std::sregex_iterator(); ++it) {
        from = start + static_cast<std::size_t>(it->position(2));
        to = from + static_cast<std::size_t>(it->length(2));
        if (pos != std::string::npos && ++seen == 2) break;
    }
    return to == 0 ? text : text.substr(0, from) + "2.6e83" + text.substr(to);
}

std::string LuaQuoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
}

class FileKindsGame : public ScriptFilesGame {
protected:
    std::string Good(const FileKind& kind) const
    {
        const std::string good = kind.good;
        return good.find('\n') != std::string::npos ? good : testutil::ReadFile(dir / good);
    }
    std::string Name(const FileKind& kind, Damage d) const
    {
        return std::string(kind.id) + "_" + kDamageNames[d] + "." + kind.ext;
    }
    // The path the call names for the damage, as the script writes it.
    std::string ScriptPath(const FileKind& kind, Damage d) const
    {
        if (d == kClimbing) return "..\\" + OutsideName() + "\\" + Name(kind, kGood);
        if (d == kAbsolute) return (outside / Name(kind, kGood)).string();
        return "data\\named\\" + Name(kind, d);
    }
    // The files of every cell; the FIFOs are made by the caller.
    void MakeFiles(const FileKind& kind)
    {
        // What some kinds read beside their file: the layer file the layer lists name (in every
        // directory a list is read from), and the location text of each object list.
        if (std::string(kind.ext) == "lst")
            for (const fs::path& d : {dir / "data/named", outside.path()})
                testutil::WriteFile(d / "glow.lay", "(dist 1)\n");
        if (std::string(kind.ext) == "dyn")
            for (int d = 0; d < kDamages; ++d)
                fs::copy_file(dir / "data/locations/meadow/meadow.trn",
                              dir / "data/named" / (std::string(kind.id) + "_" + kDamageNames[d] + ".trn"));
        const std::string good = Good(kind);
        ASSERT_FALSE(good.empty()) << kind.id;
        const fs::path named = dir / "data/named";
        testutil::WriteFile(named / Name(kind, kGood), good);
        testutil::WriteFile(named / Name(kind, kEmpty), "");
        testutil::WriteFile(named / Name(kind, kCut),
                            kind.cutBetweenEntries ? CutBetweenEntries(good) : CutInsideAnEntry(good));
        testutil::WriteFile(named / Name(kind, kRandom), testutil::NoiseBytes(4096));
        if (kind.answers[kHuge] != Answer::X) {
            const std::string huge = WithHugeNumber(good);
            ASSERT_NE(huge, good) << kind.id << " has no number";
            testutil::WriteFile(named / Name(kind, kHuge), huge);
        }
        testutil::WriteFile(outside / Name(kind, kGood), good);
        fs::create_symlink(outside / Name(kind, kGood), named / Name(kind, kLink));
        if (kind.reach == Reach::kModelPart)
            for (int d = 0; d < kDamages; ++d) WriteModelNaming(kind, static_cast<Damage>(d));
    }
    // A copy of a demo model's description naming the damaged file as its skeleton (by a path
    // from its own directory, data\named\, as descriptions name their parts), and an object
    // definition naming that description.
    void WriteModelNaming(const FileKind& kind, Damage d) const
    {
        const std::string stem = std::string(kind.id) + "_" + kDamageNames[d];
        std::string part = Name(kind, d);
        if (d == kClimbing) part = "..\\..\\..\\" + OutsideName() + "\\" + Name(kind, kGood);
        if (d == kAbsolute) part = ScriptPath(kind, d);
        std::string description = "(skeleton \"" + part + "\")\n";
        for (const char* line : {"(mesh \"..\\models\\world_box\\world_box_mesh.raw\")\n",
                                 "(animation \"..\\models\\world_box\\world_box_idle.raw\" \"idle\")\n"})
            description += line;
        testutil::WriteFile(dir / "data/named" / (stem + ".mdf"), description);
        testutil::WriteFile(dir / "data/named" / (stem + ".Object3D"), "(model \"data\\named\\" + stem + ".mdf\")\n");
    }
    std::string Cells() const
    {
        std::string lua;
        for (const FileKind& kind : kKinds) {
            lua += "function Call(P) return " + std::string(kind.call) + " end\n";
            lua += "function State() return " + std::string(kind.state) + " end\n";
            for (int d = 0; d < kDamages; ++d) {
                if (kind.answers[d] == Answer::X) continue;
                const std::string label = std::string(kind.id) + " " + kDamageNames[d];
                const std::string path = LuaQuoted(ScriptPath(kind, static_cast<Damage>(d)));
                if (kind.reach == Reach::kModelPart)
                    lua += "definitions[" + path + "] = \"data\\\\named\\\\" + kind.id + "_" + kDamageNames[d] +
                           ".Object3D\"\n";
                lua += "Cell(\"" + label + "\", " + path + ")\n";
            }
        }
        return lua;
    }
};

// Each cell: "<kind> <damage>\t<error|ok|value>[ changed]\t<message>" in results.txt.
constexpr const char* kCellScript = R"LUA(frames = 0
function Render() frames = frames + 1 end
results = {}
function Dir(p) local _, _, d = strfind(p, "^(.*[\\/])") return d or "" end
function Base(p) return strsub(p, strlen(Dir(p)) + 1) end
function Trn(p) local t = gsub(p, "%.dyn$", ".trn") return t end
definitions = {}
function Definition(p) return definitions[p] end
function Bones(id) return id and next(GetBones(id)) end
function Read(p) local f = readfrom(p) readfrom() return f end
function Write(p) local f = writeto(p) writeto() return f end
function Cell(label, path)
    local before = State()
    local ok, value = pcall(Call, path)
    local kind = "ok"
    if not ok then kind = "error" elseif value then kind = "value" end
    if State() ~= before then kind = kind .. " changed" end
    tinsert(results, label .. "\t" .. kind .. "\t" .. gsub(tostring(value), "\n", " "))
end
function Driver()
TerrainLoad("data\\locations\\meadow\\meadow.trn")
)LUA";

constexpr const char* kCellsEnd = R"(
local r = frames
while frames < r + 3 do NextTask() end
writeto("results.txt")
for i = 1, getn(results) do write(results[i], "\n") end
writeto()
Exit()
end
CreateTask("Driver")
)";

// Every kind of file a script names, in every state, through the real game: what each call gives
// is what docs/scripting.md says of that kind, the files outside the game directory are never
// opened (not even to be refused), no FIFO is waited on, and the game goes on and ends cleanly.
TEST_F(FileKindsGame, EveryKindOfFileInEveryStateIsTakenOrRefusedAsTheDocsSay)
{
    std::vector<std::unique_ptr<testutil::ScopedFifo>> fifos;
    for (const FileKind& kind : kKinds) {
        MakeFiles(kind);
        fifos.push_back(
            std::make_unique<testutil::ScopedFifo>(dir / "data/named" / Name(kind, kFifo), std::chrono::seconds(30)));
        ASSERT_TRUE(fifos.back()->Made());
    }
    testutil::OpenWatch watch(outside.path());
    ASSERT_TRUE(watch.Watching());
    Script("test_main.lua", std::string(kCellScript) + Cells() + kCellsEnd);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"}, nullptr, 300.0);
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    // (A rescuer cannot tell which FIFO the game waits on: one wait shows in all of them.)
    EXPECT_TRUE(std::none_of(fifos.begin(), fifos.end(), [](const auto& fifo) { return fifo->Rescued(); }))
        << "the game waited on a FIFO";
    EXPECT_EQ(watch.Opened(), std::vector<std::string>()) << "files outside the game directory were opened";
    // What the log quotes of the files (random bytes among them) is text.
    const std::string shown = PrintableLogText(r.log);
    const std::size_t first = static_cast<std::size_t>(
        std::mismatch(shown.begin(), shown.end(), r.log.begin(), r.log.end()).first - shown.begin());
    EXPECT_EQ(first, shown.size()) << "raw bytes in the log:\n" << shown.substr(first < 300 ? 0 : first - 300, 600);
    const auto results = ReadResults(testutil::ReadFile(dir / "results.txt"));
    for (const FileKind& kind : kKinds) {
        const std::string function = std::string(kind.call).substr(0, std::string(kind.call).find('('));
        for (int d = 0; d < kDamages; ++d) {
            if (kind.answers[d] == Answer::X) continue;
            const std::string label = std::string(kind.id) + " " + kDamageNames[d];
            SCOPED_TRACE(label);
            const auto at = results.find(label);
            ASSERT_NE(at, results.end()) << r.log;
            const std::string& got = at->second.first;
            const std::string& message = at->second.second;
            switch (kind.answers[d]) {
            case Answer::E:
                EXPECT_EQ(got, "error") << message;
                EXPECT_EQ(message.rfind("test_main.lua:", 0), 0u) << message;
                EXPECT_NE(message.find(": " + function + ": "), std::string::npos) << message;
                break;
            case Answer::N: EXPECT_EQ(got, "ok") << message; break;
            case Answer::S:
                EXPECT_TRUE(got == "ok" || got == "value") << got << " " << message;
                EXPECT_NE(r.log.find(ScriptPath(kind, static_cast<Damage>(d))), std::string::npos) << r.log;
                break;
            case Answer::T: EXPECT_EQ(got.rfind("ok", 0), 0u) << message; break;
            case Answer::V: EXPECT_TRUE(got == "value" || got.find("changed") != std::string::npos) << got; break;
            case Answer::X: break;
            }
        }
    }
}

} // namespace
