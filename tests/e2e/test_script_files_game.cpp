// End to end: files a script names that cannot be used. Each function that reads a file is called
// with a missing one, a damaged one and one outside the game directory (by a relative path that
// climbs out and by an absolute path, both to files that would read well): the call fails with a
// script error naming the function, or gives the function's own failure result with a line in the
// log, pcall catches it, nothing half-read stays behind, and the game goes on and ends with status
// 0. An uncaught one halts the scripts as any script error does, and the game still quits cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GameRunner.h"
#include "TestUtil.h"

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
    {"LoadModelExt outside", "LoadModelExt(\"/tmp/OUT/real.ext\")",             Outcome::kNothing},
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

} // namespace
