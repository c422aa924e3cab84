// End to end: the location editor in a level designer's hands, in the developer's run ("-cheat")
// of the demo's meadow under a virtual X server, with real keys and clicks: the model list drawn
// and a model chosen from it, a scene model picked up, copied and deleted with quick ctrl
// chords, a walking path clicked out, saved and walked, a level raised with a brush code, ctrl+Tab
// showing the walk area (not the console), and F12 keeping the pictures of earlier runs.
//
// A phase ends with F12: the game takes the screenshot in the frame that sees the key, after
// every event sent before it, so the script waits for that picture (a state) before it goes on,
// and the test reads what the editor drew from it. A phase holds at most one click, after the
// pointer's move: the editor reads the mouse once a frame, so two clicks (or a click and a move
// after it) that reach a slow frame together would count as one. What the editor did is read back from the
// location the script saves ("data\locations\edited\edited.trn" and its ".dyn").
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "LocationProjection.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "location/LocationEditor.h"

// A named namespace: the test files of this folder are compiled together.
namespace editorinput {

namespace fs = std::filesystem;
using e2e::InputPhase;
using e2e::Picture;

constexpr int kWidth = 320, kHeight = 240;

// The meadow of the world in the developer's run, the camera placed by the script. Shot(n) is the
// n-th F12 picture of the run; Overlook(x, z) puts the camera high over the point, looking down the
// way the meadow's own camera does; AimAll(p1, ...) writes the camera and the points into
// "aim.txt" (the camera on the first line, a point a line) for the test to click on.
const char* const kEditorHelpers = R"LUA(
function Shot(n) return format("scr_%05d.tga", n) end
function ShotTaken(n) return function() return Exists(Shot(%n)) end end
function Overlook(x, z)
    CameraPosDir({x = x, y = 450, z = z + 600}, {x = 0, y = -0.75, z = -1})
    RestingCamera()
end
function AimAll(...)
    local e, d = CameraPos(), CameraDir()
    writeto("aim.txt")
    write(e.x .. " " .. e.y .. " " .. e.z .. " " .. d.x .. " " .. d.y .. " " .. d.z .. "\n")
    for i = 1, arg.n do write(arg[i].x .. " " .. arg[i].y .. " " .. arg[i].z .. "\n") end
    writeto()
end
-- The edited location saved where the test reads it, and the log written.
function SaveAndFinish()
    TerrainSave("data\\locations\\edited\\edited.trn")
    Finish()
end
function Dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
-- The phases first..last, each ended by its F12 picture; 1 when every picture was taken.
function Phases(first, last)
    local ok = 1
    for k = first, last do if not Input(k, ShotTaken(k)) then ok = nil end end
    return ok
end
-- The raider's walking path taken into the editor, walked in order, seen from above its corner.
function EditRaidersPath()
    raider = Actor("raider")
    Overlook(250, 250)
    go(raider, "editWalkingPath")
    go(raider, "walkPointRandom", 0)
end
-- The same once the meadow is drawn, the two points of a new path aimed at.
function EditRaidersPathAcrossTheMeadow()
    WaitDrawn(5)
    EditRaidersPath()
    AimAll({x = 150, y = 0, z = 200}, {x = 330, y = 0, z = 200})
end
function Until(done, limit) local t = currentTime while not done() and currentTime < t + limit do NextTask() end return done() end
-- The spans of game time F11 was held (from the first frame that saw it down to the last), once
-- a test starts the task WatchF11: a phase holds F11 (no key of the editor's or the game's) around
-- the keys it times, and HeldF11(k) runs phase k and answers its span.
holds = {}
function WatchF11()
    local first, last
    while 1 do
        if KbdIs("f11") then
            if not first then first = currentTime end
            last = currentTime
        elseif first then
            tinsert(holds, last - first)
            first = nil
        end
        NextTask()
    end
end
function HeldF11(k)
    local before = getn(holds)
    Input(k, function() return getn(holds) > %before end, 900)
    return holds[getn(holds)]
end
)LUA";
const std::string kEditorScript = std::string(e2e::kInputScript) + R"LUA(
AssignCFont(CreateFont("data\\bitmap\\demo_font.tga", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:!?-' "))
dofile("data\\lua_scripts\\world\\world.lua")
function Intro(next) TerrainLoad() end
StartGame(WorldFirstLocation())
WorldStart()
)LUA" + kEditorHelpers;

// The game's own main script (the shell, with the developer's keys in the developer's run; or a
// designer's script that loads it), the frames counted, the helpers, and the driver, which calls
// NewGame to start a new game the shell's way.
std::string ShellScript(const std::string& driver, const std::string& main = "data\\\\lua_scripts\\\\_main.lua")
{
    return "dofile(\"" + main + "\")\nlocal shellRender = Render\n" + e2e::kInputScript +
           "function Render() shellRender() renders = renders + 1 end\n" + kEditorHelpers + demosteps::kShellNewGame +
           driver;
}

// The model files of the game directory as the editor's list shows them: data paths below "data",
// sorted without regard to case.
std::vector<std::string> ListedModels(const fs::path& game)
{
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(game / "data")) {
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".mdl" || !e.is_regular_file()) continue;
        std::string rel = "data\\" + e.path().lexically_relative(game / "data").string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        files.push_back(rel);
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    return files;
}

// The Down keys that move the model list's choice from its first file to the model's; fails the
// test when the list would not hold it.
std::vector<std::string> DownsTo(const fs::path& game, const std::string& model)
{
    const std::vector<std::string> files = ListedModels(game);
    const auto at = std::find(files.begin(), files.end(), model);
    EXPECT_NE(at, files.end()) << model;
    std::vector<std::string> down;
    for (auto i = files.begin(); i != at; ++i) down.insert(down.end(), {"key", "Down"});
    return down;
}

// The MODEL objects of a saved location text made from a model file: where each stands and its
// scale, in file order.
struct SavedModel {
    float x = 0, y = 0, z = 0, scale = 0;
};
std::vector<SavedModel> SavedModels(const std::string& trn, const std::string& model)
{
    std::vector<SavedModel> out;
    const std::string head = "(obj MODEL (init \"" + model + "\")";
    for (std::size_t at = trn.find(head); at != std::string::npos; at = trn.find(head, at + 1)) {
        const std::size_t end = trn.find("\n)", at);
        const std::string block = trn.substr(at, end == std::string::npos ? std::string::npos : end - at);
        SavedModel m;
        std::istringstream(block.substr(block.find("(pos ") + 5)) >> m.x >> m.y >> m.z;
        std::istringstream(block.substr(block.find("(scale ") + 7)) >> m.scale;
        out.push_back(m);
    }
    return out;
}

// The places (x, z) of the points of the first walking path of a saved ".dyn" text, in order.
std::vector<std::pair<float, float>> SavedPathPoints(const std::string& dyn)
{
    std::vector<std::pair<float, float>> points;
    const std::size_t path = dyn.find("(walkingPath");
    if (path == std::string::npos) return points;
    const std::size_t end = dyn.find("\n  )", path); // the block's own closing line
    for (std::size_t at = dyn.find("(point", path); at < end; at = dyn.find("(point", at + 1)) {
        float x = 0, y = 0, z = 0;
        std::istringstream(dyn.substr(dyn.find("(pos ", at) + 5)) >> x >> y >> z;
        points.emplace_back(x, z);
    }
    return points;
}

// The ground grid of a saved location text: cells across and down ("(size w h cell ...)"), the
// grid centred on the origin; Vertex gives the index of the vertex nearest a point.
struct SavedGrid {
    int width = 0, height = 0;
    float cell = 50;
    int Vertex(float x, float z) const
    {
        const int column = static_cast<int>(std::lround(x / cell)) + width / 2;
        const int row = static_cast<int>(std::lround(z / cell)) + height / 2;
        return row * (width + 1) + column;
    }
};
SavedGrid GridOf(const std::string& trn)
{
    SavedGrid g;
    const std::size_t at = trn.find("(size ");
    if (at != std::string::npos) std::istringstream(trn.substr(at + 6)) >> g.width >> g.height >> g.cell;
    return g;
}

// How many pixels of the picture are near the colour.
int CountNear(const Picture& p, std::uint32_t colour, int tolerance = 6)
{
    int n = 0;
    for (std::uint32_t px : p.pixels)
        if (e2e::NearColour(px, colour, tolerance)) ++n;
    return n;
}

// The rows of the picture that hold at least `least` pixels near the colour.
std::vector<int> RowsNear(const Picture& p, std::uint32_t colour, int least)
{
    std::vector<int> rows;
    for (int y = 0; y < p.height; ++y) {
        int n = 0;
        for (int x = 0; x < p.width; ++x)
            if (e2e::NearColour(p.At(x, y), colour, 6)) ++n;
        if (n >= least) rows.push_back(y);
    }
    return rows;
}

class EditorRealInput : public e2e::RealInputGame {
protected:
    // Runs the driver (Lua, after the editor script) in the developer's run with the phases;
    // the run must end cleanly. The log the script recorded.
    std::string Play(const std::string& driver, const std::vector<InputPhase>& phases, double limit = 240.0)
    {
        return Run(kEditorScript + driver, {"-cheat"}, phases, limit);
    }
    // The same with the game's own shell (ShellScript), with the arguments given.
    std::string PlayShell(const std::string& driver, const std::vector<std::string>& args,
                          const std::vector<InputPhase>& phases, double limit = 240.0)
    {
        return Run(ShellScript(driver), args, phases, limit);
    }
    std::string Run(const std::string& script, std::vector<std::string> args, const std::vector<InputPhase>& phases,
                    double limit)
    {
        // The phase files of an earlier run in the same directory would answer for this one.
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ready_", 0) == 0 || name.rfind("sent_", 0) == 0 || name == "result.txt" ||
                name == "aim.txt")
                fs::remove(entry.path());
        }
        Script("test_main.lua", script);
        args.insert(args.end(), {"-luamain", "test_main.lua"});
        const e2e::RunResult r = e2e::RunGameWithInput(display, dir.path(), args, phases, limit);
        if (expectClean) demosteps::ExpectCleanRun(r, dir.path());
        log = r.log;
        return testutil::ReadFile(dir / "result.txt");
    }

    // The window points of the script's aims ("aim.txt"), in order.
    std::vector<std::pair<int, int>> Aims() const
    {
        std::istringstream in(testutil::ReadFile(dir / "aim.txt"));
        Vector3 eye, view;
        in >> eye.x >> eye.y >> eye.z >> view.x >> view.y >> view.z;
        std::vector<std::pair<int, int>> points;
        Vector3 p;
        while (in >> p.x >> p.y >> p.z) {
            int x = 0, y = 0;
            e2e::ProjectThroughCamera(eye, view, kWidth, kHeight, p, &x, &y);
            points.emplace_back(x, y);
        }
        EXPECT_FALSE(points.empty()) << "no aim";
        return points;
    }

    // xdotool with the window focused first; "@k" in an argument pair ("@k", "x") or ("@k", "y")
    // stands for the k-th aim's window coordinate.
    InputPhase Xdo(std::vector<std::string> args) const
    {
        return [this, args](const std::string& window) {
            std::vector<std::string> all{"windowfocus", "--sync", window};
            const std::vector<std::pair<int, int>> aims =
                fs::exists(dir / "aim.txt") ? Aims() : std::vector<std::pair<int, int>>{};
            for (std::size_t i = 0; i < args.size(); ++i) {
                const std::string& a = args[i];
                if (a.size() > 1 && a[0] == '@') {
                    const std::size_t k = std::stoul(a.substr(1, a.size() - 2));
                    ASSERT_LT(k, aims.size()) << a;
                    all.push_back(std::to_string(a.back() == 'x' ? aims[k].first : aims[k].second));
                } else {
                    if (a == "mousemove")
                        all.insert(all.end(), {"mousemove", "--window", window});
                    else
                        all.push_back(a);
                }
            }
            EXPECT_TRUE(display.XdoTool(all));
        };
    }

    Picture Shot(int n) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "scr_%05d.tga", n);
        Picture p;
        EXPECT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / name), &p)) << name;
        return p;
    }

    std::string log;
    bool expectClean = true; // a run must end without a script error or a fault in its log
};

// The pointer over the k-th aim.
std::vector<std::string> At(int k)
{
    const std::string i = std::to_string(k);
    return {"mousemove", "@" + i + "x", "@" + i + "y", "sleep", "0.3"};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<std::string> kShot{"sleep", "0.3", "key", "F12"};

// The keys that choose brush code 1 over a vertex and raise its level, in phases that each end
// with F12: the digit counts only over the vertex selected in the frame before it, so shift must
// have been held over it in a frame of its own first (a busy machine may hand the shift, the g and
// the digit to one frame). Shift stays held after the last phase.
// clang-format off
const std::vector<std::vector<std::string>> kBrushCodeOneAndRaise{
    {"keydown", "shift"},
    {"keydown", "g", "sleep", "0.3", "key", "1", "sleep", "0.3", "keyup", "g"},
    {"key", "h"}};
// clang-format on

// Shift + b over the vertex under the pointer: a ramp, or why none (shift held a moment around b).
const std::vector<std::string> kShiftB{"keydown", "shift", "sleep", "0.3",   "key",
                                       "b",       "sleep", "0.5",   "keyup", "shift"};

} // namespace editorinput

using editorinput::EditorRealInput;
using editorinput::Join;
namespace fs = std::filesystem;

TEST_F(EditorRealInput, TheModelListIsDrawnAndTheModelChosenFromItIsDropped)
{
    // "n" opens the list of the model files: a panel at the bottom left, the first file on the
    // choice bar. Down moves the bar to the lamp; enter puts the lamp on the cursor, a click
    // drops it on the grass and a right click throws away the copy that follows. Up and down
    // are the list's: the camera does not move.
    const std::vector<std::string> files = editorinput::ListedModels(dir.path());
    const auto lamp = std::find(files.begin(), files.end(), "data\\models\\lamp.mdl");
    ASSERT_NE(lamp, files.end());
    const int downs = static_cast<int>(lamp - files.begin());
    ASSERT_GT(downs, 0);
    std::vector<std::string> down;
    for (int i = 0; i < downs; ++i) down.insert(down.end(), {"key", "Down"});

    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Rec("editor " .. A(TerrainEnableEditor()))
    Overlook(0, 0)
    AimAll({x = 0, y = 0, z = 0})
    local camera = CameraPos()
    Rec("list " .. A(Input(1, ShotTaken(1))))
    Rec("down " .. A(Input(2, ShotTaken(2))))
    Rec("camera still " .. A(Dist(CameraPos(), camera) < 0.01 and abs(CameraPos().y - camera.y) < 0.01))
    Rec("dropped " .. A(Phases(3, 5)))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), {"key", "n"}, editorinput::kShot})), Xdo(Join({down, editorinput::kShot})),
              Xdo(Join({{"key", "Return"}, editorinput::At(0), editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({{"click", "3"}, editorinput::kShot}))});
    EXPECT_EQ(result, "editor 1;list 1;down 1;camera still 1;dropped 1;");

    // The choice bar: at the list's first row, then lower down with the lamp on it.
    const std::vector<int> first = editorinput::RowsNear(Shot(1), EditorModelList::kChoiceBarColour & 0xFFFFFF, 40);
    const std::vector<int> second = editorinput::RowsNear(Shot(2), EditorModelList::kChoiceBarColour & 0xFFFFFF, 40);
    ASSERT_FALSE(first.empty()) << "no list drawn";
    ASSERT_FALSE(second.empty()) << "no list drawn";
    EXPECT_GT(second.front(), first.front()) << "the choice moved down the list";
    EXPECT_TRUE(editorinput::RowsNear(Shot(3), EditorModelList::kChoiceBarColour & 0xFFFFFF, 40).empty())
        << "the list closed";

    const std::vector<editorinput::SavedModel> lamps = editorinput::SavedModels(
        testutil::ReadFile(dir / "data/locations/edited/edited.trn"), "data\\models\\lamp.mdl");
    ASSERT_EQ(lamps.size(), 1u) << "one lamp dropped, the copy on the cursor thrown away";
    EXPECT_NEAR(lamps[0].x, 0.0f, 30.0f);
    EXPECT_NEAR(lamps[0].z, 0.0f, 30.0f);
    EXPECT_FLOAT_EQ(lamps[0].scale, 12.0f);
}

TEST_F(EditorRealInput, QuickCtrlChordsPickUpCopyAndDeleteTheMeadowsCrates)
{
    // The meadow's two crates, with ctrl held only around each click (the way xdotool sends a
    // chord): ctrl + left picks the first up, it follows the pointer and a click drops it on the
    // grass, where it stays with the cursor empty (a moved crate left a copy on the cursor, which
    // the right click after it had to throw away; now that click finds nothing to throw away);
    // ctrl + right copies it and the copy is dropped beside it (the copy that follows is thrown
    // away with a right click); ctrl + alt + right deletes the second crate.
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(-200, -50)
    -- The crates' middles (boxes 24 high), the grass where they go, and the first one's middle there.
    AimAll({x = -260, y = 12, z = -40}, {x = -220, y = 12, z = -80}, {x = -125, y = 0, z = -25},
           {x = -125, y = 12, z = -25}, {x = -125, y = 0, z = 75})
    Rec("moved " .. A(Phases(1, 4)))
    Rec("copied " .. A(Phases(5, 8)))
    Rec("deleted " .. A(Phases(9, 9)))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0),
                        {"keydown", "ctrl", "mousedown", "1", "mouseup", "1", "keyup", "ctrl"},
                        editorinput::kShot})),
              Xdo(Join({editorinput::At(2), editorinput::kShot})), Xdo(Join({{"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "3"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(3),
                        {"keydown", "ctrl", "mousedown", "3", "mouseup", "3", "keyup", "ctrl"},
                        editorinput::kShot})),
              Xdo(Join({editorinput::At(4), editorinput::kShot})), Xdo(Join({{"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "3"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1),
                        {"keydown", "ctrl", "keydown", "alt", "mousedown", "3", "mouseup", "3", "keyup", "alt", "keyup",
                         "ctrl"},
                        editorinput::kShot}))});
    EXPECT_EQ(result, "moved 1;copied 1;deleted 1;");

    const std::vector<editorinput::SavedModel> crates = editorinput::SavedModels(
        testutil::ReadFile(dir / "data/locations/edited/edited.trn"), "data\\locations\\meadow\\crate.mdl");
    ASSERT_EQ(crates.size(), 2u) << "the first crate and its copy; the second deleted";
    EXPECT_NEAR(crates[0].x, -125.0f, 15.0f);
    EXPECT_NEAR(crates[0].z, -25.0f, 15.0f);
    EXPECT_NEAR(crates[1].x, -125.0f, 15.0f);
    EXPECT_NEAR(crates[1].z, 75.0f, 15.0f);
    EXPECT_NE(log.find("Deleted object"), std::string::npos) << "the delete is told on the console";
    EXPECT_NE(log.find("Moved \"data\\locations\\meadow\\crate.mdl\""), std::string::npos) << log;
    std::size_t thrownAway = 0;
    for (std::size_t at = log.find("Deleted the carried object"); at != std::string::npos;
         at = log.find("Deleted the carried object", at + 1))
        ++thrownAway;
    EXPECT_EQ(thrownAway, 1u) << "only the copy's follower was on the cursor to throw away";
}

TEST_F(EditorRealInput, AWalkingPathClickedOutShowsIsSavedAndIsWalked)
{
    // The raider's path is edited: the first click takes a new point onto the cursor, each
    // further click sets it down where it is and takes the next; a right click throws away the
    // last one and enter ends. While it is edited the arrows, the orange lines of an in-order
    // path and the hint show. The saved ".dyn" holds the three points; with the editor off the
    // raider walks them.
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    EditRaidersPath()
    points = {{x = 150, y = 0, z = 200}, {x = 330, y = 0, z = 200}, {x = 250, y = 0, z = 330}}
    AimAll(points[1], points[2], points[3])
    Rec("clicked " .. A(Phases(1, 8)))
    Rec("ended " .. A(Phases(9, 9)))
    local n = 0
    while go(raider, "walkPointWaitMin", n) do n = n + 1 end
    Rec("points " .. n)
    TerrainSave("data\\locations\\edited\\edited.trn")
    TerrainEnableEditor(0)
    local start = go(raider, "pos")
    Rec("walked " .. A(Until(function()
        local p = go(raider, "pos")
        if Dist(p, %start) < 40 then return nil end
        for i = 1, 3 do if Dist(p, points[i]) < 40 then return 1 end end
    end, 60)))
    Finish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), {"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({editorinput::At(1), editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({editorinput::At(2), editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"mousemove", "160", "200", "sleep", "0.3"}, editorinput::kShot})),
              Xdo(Join({{"click", "3"}, editorinput::kShot})), Xdo(Join({{"key", "Return"}, editorinput::kShot}))});
    EXPECT_EQ(result, "clicked 1;ended 1;points 3;walked 1;") << log;

    // While edited: the arrows (their own green), the lines joining the points and the hint.
    const e2e::Picture editing = Shot(7);
    EXPECT_GT(editorinput::CountNear(editing, 0x46DC78, 40), 20) << "no arrows drawn";
    EXPECT_GT(editorinput::CountNear(editing, 0xFFBB00, 20), 20) << "no path lines drawn";
    EXPECT_GT(editorinput::CountNear(editing, 0x99AAFF, 20), 10) << "no hint drawn";

    const std::string dyn = testutil::ReadFile(dir / "data/locations/edited/edited.dyn");
    EXPECT_EQ(editorinput::SavedPathPoints(dyn).size(), 3u) << dyn;
    EXPECT_NE(dyn.find("(randomPoints 0)", dyn.find("(walkingPath")), std::string::npos) << dyn;
}

TEST_F(EditorRealInput, ShiftGAndADigitChooseABrushCodeAndShiftHRaisesAVisibleLevel)
{
    // Shift over a vertex of the grass, g held with 1 chooses brush code 1, and h (shift still
    // held) twice raises the ground there: the cells around a raised vertex get the meadow's slope
    // models of that key (a level without a fitting cell model would change nothing to see).
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(-50, -50)
    AimAll({x = -50, y = 0, z = -50})
    Rec("raised " .. A(Phases(1, 5)))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), editorinput::kBrushCodeOneAndRaise[0], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[1], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[2], editorinput::kShot})),
              Xdo(Join({{"key", "h"}, editorinput::kShot})), Xdo(Join({{"keyup", "shift"}, editorinput::kShot}))});
    EXPECT_EQ(result, "raised 1;");
    EXPECT_NE(log.find("Brush code 1:"), std::string::npos) << "the chosen code is told on the console";

    // The saved grid (cells of 50 around the origin): the raised vertices near the aim carry key
    // 1, and every cell at one of them has a cell model.
    const std::string trn = testutil::ReadFile(dir / "data/locations/edited/edited.trn");
    const editorinput::SavedGrid grid = editorinput::GridOf(trn);
    ASSERT_GT(grid.width, 0) << trn.substr(0, 200);
    const int columns = grid.width + 1, aimed = grid.Vertex(-50, -50);
    std::istringstream lines(trn);
    std::vector<int> raised;
    std::vector<int> cellModel(static_cast<std::size_t>(grid.width * grid.height), -2);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "(vert") {
            int index = 0, code = 0, forced = 0, level = 0, sub = 0, keyOf = 0;
            float base = 0;
            in >> index >> code >> forced >> base >> level >> sub >> keyOf;
            const int column = index % columns, row = index / columns;
            if (level > 0 && std::abs(column - aimed % columns) <= 1 && std::abs(row - aimed / columns) <= 1) {
                raised.push_back(index);
                EXPECT_EQ(keyOf, 1) << line;
            }
        } else if (key == "(rect") {
            int v[15] = {};
            for (int& x : v) in >> x;
            if (v[0] >= 0 && v[0] < grid.width * grid.height) cellModel[static_cast<std::size_t>(v[0])] = v[9];
        }
    }
    ASSERT_FALSE(raised.empty()) << "no level raised near (-50, -50)";
    for (int index : raised) {
        const int column = index % columns, row = index / columns;
        for (int t = row - 1; t <= row; ++t)
            for (int u = column - 1; u <= column; ++u)
                EXPECT_GE(cellModel[static_cast<std::size_t>(t * grid.width + u)], 0) << "cell " << u << " " << t;
    }
}

TEST_F(EditorRealInput, CtrlTabShowsTheWalkAreaAndLeavesTheConsoleShut)
{
    // In the developer's run Tab alone opens the console; with ctrl it is the editor's: the walk
    // area shows over the ground, the picture is not darkened and the scripts go on.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(0, 0)
    Rec("before " .. A(Input(1, ShotTaken(1))))
    Rec("after " .. A(Input(2, ShotTaken(2))))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Xdo(Join({{"mousemove", "160", "120"}, editorinput::kShot})),
                                     Xdo(Join({{"key", "ctrl+Tab"}, editorinput::kShot}))},
                                    150.0);
    EXPECT_EQ(result, "before 1;after 1;");
    const e2e::Picture before = Shot(1), after = Shot(2);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    long brightBefore = 0, brightAfter = 0;
    int changed = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i) {
        auto sum = [](std::uint32_t p) {
            return static_cast<long>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
        };
        brightBefore += sum(before.pixels[i]);
        brightAfter += sum(after.pixels[i]);
        if (!e2e::NearColour(before.pixels[i], after.pixels[i], 24)) ++changed;
    }
    EXPECT_GT(brightAfter * 10, brightBefore * 9) << "darkened: the console opened";
    EXPECT_GT(changed, 200) << "the walk area is not drawn";
}

TEST_F(EditorRealInput, F12InTwoRunsKeepsBothPictures)
{
    // The screenshot counter starts again in every run: the second run's F12 passes over the
    // first run's picture instead of writing over it.
    const std::string driver = R"LUA(
function Driver()
    WaitDrawn(5)
    Rec("shot " .. A(Input(1, ShotTaken(SHOT))))
    Finish()
end
CreateTask("Driver")
)LUA";
    auto run = [&](int n) {
        std::string text = driver;
        text.replace(text.find("SHOT"), 4, std::to_string(n));
        return Play(text, {Xdo(Join({{"mousemove", "160", "120"}, editorinput::kShot}))});
    };
    EXPECT_EQ(run(1), "shot 1;");
    const std::string first = testutil::ReadFile(dir / "scr_00001.tga");
    ASSERT_FALSE(first.empty());
    fs::remove(dir / "result.txt");
    for (int k = 1; k <= 4; ++k) {
        fs::remove(dir / ("ready_" + std::to_string(k) + ".txt"));
        fs::remove(dir / ("sent_" + std::to_string(k) + ".txt"));
    }
    EXPECT_EQ(run(2), "shot 1;");
    EXPECT_TRUE(testutil::ReadFile(dir / "scr_00001.tga") == first) << "the first run's picture stays as it was";
    EXPECT_TRUE(fs::exists(dir / "scr_00002.tga"));
}

// The whole of a designer's day with the demo and nothing else: in the developer's run a crate
// from the model list is dropped on the grass and the ground is raised a level (g held with 1,
// then h: slope models) in the hero's way; F6 saves the meadow in place, Esc and Quit end the
// program. The meadow's own file holds the crate and the level; in the next start, a player's
// run, the hero sent past the raised ground by a click walks round it, not over it: the saved walk
// area knows the level although f9 was never pressed. (A model from the list is scenery: it
// never stands in a walker's way.)
TEST_F(EditorRealInput, ADesignersEditsSavedWithF6AreThereInTheNextGame)
{
    const std::vector<std::string> down = editorinput::DownsTo(dir.path(), "data\\locations\\meadow\\crate.mdl");
    ASSERT_FALSE(HasFailure());
    const std::string meadow = "data/locations/meadow/meadow.trn";
    const std::size_t cratesBefore =
        editorinput::SavedModels(testutil::ReadFile(dir / meadow), "data\\locations\\meadow\\crate.mdl").size();

    // The first game: the designer's. The phases end with F12 (a state the script waits for);
    // the last one, Quit, ends the program, so the log is written before it.
    const std::string designer =
        PlayShell(R"LUA(
function Driver()
    NewGame()
    Rec("editor " .. A(TerrainEnableEditor()))
    Overlook(-200, -180)
    AimAll({x = -100, y = 0, z = -100}, {x = -250, y = 0, z = -200})
    Rec("list " .. A(Input(1, ShotTaken(1))))
    Rec("carried " .. A(Input(2, ShotTaken(2))))
    Rec("dropped " .. A(Phases(3, 4)))
    Rec("raised " .. A(Phases(5, 7)))
    Rec("saved " .. A(Input(8, ShotTaken(8))))
    Rec("menu " .. A(Input(9, function() return shell.menuOpen end)))
    writeto("result.txt") write(log) writeto()
    Input(10, function() return nil end)
end
CreateTask("Driver")
)LUA",
                  {"-cheat"},
                  {Xdo(Join({editorinput::At(0), {"key", "n"}, editorinput::kShot})),
                   Xdo(Join({down, {"key", "Return"}, editorinput::At(0), editorinput::kShot})),
                   Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({{"click", "3"}, editorinput::kShot})),
                   Xdo(Join({editorinput::At(1), editorinput::kBrushCodeOneAndRaise[0], editorinput::kShot})),
                   Xdo(Join({editorinput::kBrushCodeOneAndRaise[1], editorinput::kShot})),
                   Xdo(Join({editorinput::kBrushCodeOneAndRaise[2], {"keyup", "shift"}, editorinput::kShot})),
                   Xdo(Join({{"key", "F6"}, editorinput::kShot})), Xdo({"key", "Escape"}),
                   // Quit, the main menu's last button (320 x 240 window).
                   Xdo({"mousemove", "160", "156", "sleep", "0.3", "click", "1"})});
    EXPECT_EQ(designer, "editor 1;list 1;carried 1;dropped 1;raised 1;saved 1;menu 1;");
    EXPECT_NE(log.find("Driftmoor: quit"), std::string::npos) << "Quit ended the program";
    EXPECT_NE(log.find("Location saved to data\\locations\\meadow\\meadow.trn"), std::string::npos) << log;
    EXPECT_NE(log.find("Walk area rebuilt for the edits"), std::string::npos) << log;
    const std::string saved = testutil::ReadFile(dir / meadow);
    const std::vector<editorinput::SavedModel> crates =
        editorinput::SavedModels(saved, "data\\locations\\meadow\\crate.mdl");
    ASSERT_EQ(crates.size(), cratesBefore + 1) << "the dropped crate is in the meadow's own file";
    EXPECT_NEAR(crates.back().x, -100.0f, 25.0f);
    EXPECT_NEAR(crates.back().z, -100.0f, 25.0f);
    // The raised vertex (-250, -200).
    const std::string raisedVertex = "(vert " + std::to_string(editorinput::GridOf(saved).Vertex(-250, -200)) + " ";
    ASSERT_NE(saved.find(raisedVertex), std::string::npos);
    std::istringstream vert(saved.substr(saved.find(raisedVertex) + raisedVertex.size()));
    int code = 0, forced = 0, level = 0;
    float base = 0;
    vert >> code >> forced >> base >> level;
    EXPECT_EQ(level, 1) << "the level is in the meadow's own file";
    EXPECT_TRUE(fs::exists(dir / "data/locations/meadow/_old.trn")) << "the file before the save is kept";

    // The next game, a player's: the hero, sent by a click to the far side of the raised ground,
    // goes round it.
    const std::string player = PlayShell(R"LUA(
function Driver()
    NewGame()
    local hero = TraceActor()
    local raised = {x = -250, z = -200}
    local target = {x = -160, y = 0, z = -180}
    closest = 1000
    function Watch()
        while 1 do
            local d = Dist(go(%hero, "pos"), %raised)
            if d < closest then closest = d end
            NextTask()
        end
    end
    CreateTask("Watch")
    AimAtPoint(target)
    Rec("walked " .. A(Input(1, function() return Dist(go(%hero, "pos"), %target) < 40 end, 900)))
    Rec("round the level " .. A(closest > 40))
    Finish()
end
CreateTask("Driver")
)LUA",
                                         {}, {e2e::AimedClick(display, dir.path())});
    EXPECT_EQ(player, "walked 1;round the level 1;") << log;
}

// In the developer's run a key the editor answers to does nothing else: f9 rebuilds the walk
// area and loads no save (one was made with F5 first), shift + h opens no hi-tech bar, so the
// Esc after it opens the main menu at once; Esc in the open model list only closes the list.
// With the editor switched off the same keys are the game's again.
TEST_F(EditorRealInput, TheEditorsKeysReachNoShortcutKeyOfTheGame)
{
    const std::string result =
        PlayShell(R"LUA(
loads = 0
local shellLoad = ShellLoad
function ShellLoad(file) loads = loads + 1 shellLoad(file) end
function Driver()
    NewGame()
    Overlook(-100, -100)
    AimAll({x = -100, y = 0, z = -100})
    Rec("saved " .. A(Input(1, function() return getn(GetFilesList(GetSaveDir() .. "*.sav", 0, 1)) > 0 and not FindTask("ShellSaveTask") end)))
    Rec("f9 " .. A(Input(2, ShotTaken(2))) .. " loads " .. loads)
    Rec("shift h " .. A(Input(3, ShotTaken(3))) .. " hi-tech " .. A(HeroGUIVis("hiTech")))
    Rec("esc opens the menu " .. A(Input(4, function() return shell.menuOpen end)))
    Rec("esc closes it " .. A(Input(5, function() return not shell.menuOpen end)))
    Rec("list esc " .. A(Phases(6, 7)) .. " menu " .. A(shell.menuOpen))
    TerrainEnableEditor(0)
    Rec("editor off: h " .. A(Input(8, function() return HeroGUIVis("hiTech") == 1 end)))
    Finish()
end
CreateTask("Driver")
)LUA",
                  {"-cheat"},
                  {Xdo(Join({editorinput::At(0), {"key", "F5"}})), Xdo(Join({{"key", "F9"}, editorinput::kShot})),
                   Xdo(Join({editorinput::At(0), {"key", "shift+h"}, editorinput::kShot})), Xdo({"key", "Escape"}),
                   Xdo({"key", "Escape"}), Xdo(Join({{"key", "n"}, editorinput::kShot})),
                   Xdo(Join({{"key", "Escape"}, editorinput::kShot})), Xdo({"key", "h"})});
    EXPECT_EQ(result, "saved 1;f9 1 loads 0;shift h 1 hi-tech nil;esc opens the menu 1;esc closes it 1;"
                      "list esc 1 menu nil;editor off: h 1;");
    EXPECT_NE(log.find("Walk area rebuilt"), std::string::npos) << log;
}

// The properties hook as the editor's page (docs/editor.md) shows it, over a model placed from the list (it has no
// name), and one whose script error halts the scripts: in the developer's run the console says
// so, Enter runs the scripts again (the driver goes on) and the view is drawn again.
TEST_F(EditorRealInput, AnErrorInAnEditorCallbackIsLeftBehindWithEnter)
{
    const std::vector<std::string> down = editorinput::DownsTo(dir.path(), "data\\models\\lamp.mdl");
    ASSERT_FALSE(HasFailure());
    expectClean = false; // the error is the test's
    const std::string result =
        Play(R"LUA(
function C_ObjProperties(id, name) print(format("object %d %s", id, name or "(no name)")) end
function Driver()
    WaitDrawn(5)
    Overlook(0, 0)
    AimAll({x = 0, y = 0, z = 0}, {x = 0, y = 200, z = 0})
    Rec("placed " .. A(Phases(1, 4)))
    Rec("properties " .. A(Input(5, ShotTaken(5))))
    C_ObjProperties = function(id, name) error("the designer's mistake") end
    Rec("went on " .. A(Input(6, ShotTaken(6))))
    WaitDrawn(3)
    ScreenShot("after")
    WaitDrawn(3)
    Finish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), {"key", "n"}, editorinput::kShot})),
              Xdo(Join({down, {"key", "Return"}, editorinput::At(0), editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({{"click", "3"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), {"key", "ctrl+p"}, editorinput::kShot})),
              // The error halts the scripts, which wait for nothing until Enter has run them
              // again: Enter goes once the error is in the log.
              [this, mistake = Xdo(Join({editorinput::At(1), {"key", "ctrl+p"}})),
               enter = Xdo(Join({{"key", "Return"}, editorinput::kShot}))](const std::string& window) {
                  mistake(window);
                  const auto halted = [this] {
                      return testutil::ReadFile(dir / "script_error.log").find("the designer's mistake") !=
                             std::string::npos;
                  };
                  for (int i = 0; i < 6000 && !halted(); ++i) usleep(50000);
                  EXPECT_TRUE(halted()) << "ctrl + p reached the failing hook";
                  enter(window);
              }});
    EXPECT_EQ(result, "placed 1;properties 1;went on 1;");
    EXPECT_NE(log.find("(no name)"), std::string::npos) << "the editor page's hook answered the lamp\n" << log;
    EXPECT_NE(log.find("Enter runs them again"), std::string::npos) << log;
    EXPECT_NE(testutil::ReadFile(dir / "script_error.log").find("the designer's mistake"), std::string::npos);
    // The view is the game's again, not the halted console's black.
    e2e::Picture after;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "after.tga"), &after));
    EXPECT_LT(editorinput::CountNear(after, 0x000000, 8), static_cast<int>(after.pixels.size()) / 2);
}

// A long log lies at the bottom of the screen, under the model list, and takes nothing from the
// pointer: a crate carried there follows it and is dropped where it points. Every step tells the
// console what it did: the model taken from the list, its scale once semicolon is let go, the
// drop, the copy thrown away.
TEST_F(EditorRealInput, TheLogTakesNothingFromThePointerAndEveryStepIsTold)
{
    const std::vector<std::string> down = editorinput::DownsTo(dir.path(), "data\\locations\\meadow\\crate.mdl");
    ASSERT_FALSE(HasFailure());
    const std::string result = Play(
        R"LUA(
function Driver()
    WaitDrawn(5)
    for i = 1, 60 do print("A LONG LOG LINE OF THE DEVELOPER'S RUN " .. i) end
    -- The ground point lands low on the screen, in the log's band.
    CameraPosDir({x = 0, y = 300, z = 250}, {x = 0, y = -0.75, z = -1})
    RestingCamera()
    AimAll({x = 25, y = 0, z = 30})
    Rec("carried " .. A(Phases(1, 2)))
    Rec("shrunk " .. A(Input(3, ShotTaken(3))))
    Rec("dropped " .. A(Phases(4, 5)))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
        {Xdo(Join({editorinput::At(0), {"key", "n"}, editorinput::kShot})),
         Xdo(Join({down, {"key", "Return"}, editorinput::At(0), editorinput::kShot})),
         Xdo(Join(
             {{"keydown", "semicolon", "sleep", "0.5", "keyup", "semicolon"}, editorinput::At(0), editorinput::kShot})),
         Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({{"click", "3"}, editorinput::kShot}))});
    EXPECT_EQ(result, "carried 1;shrunk 1;dropped 1;");
    EXPECT_GT(Aims()[0].second, editorinput::kHeight * 3 / 4) << "the point lies in the log's band";
    const std::vector<editorinput::SavedModel> crates = editorinput::SavedModels(
        testutil::ReadFile(dir / "data/locations/edited/edited.trn"), "data\\locations\\meadow\\crate.mdl");
    ASSERT_FALSE(crates.empty());
    EXPECT_NEAR(crates.back().x, 25.0f, 25.0f);
    EXPECT_NEAR(crates.back().z, 30.0f, 25.0f);
    EXPECT_LT(crates.back().scale, 12.0f) << "semicolon shrank it";
    for (const char* told :
         {"On the cursor: data\\locations\\meadow\\crate.mdl", "Scale ", "Dropped ", "Deleted the carried object"})
        EXPECT_NE(log.find(told), std::string::npos) << told;
}

// The README's steps for a ramp: over a vertex, shift held, g held with 1 chooses the meadow's
// slope code, h raises the vertex a level (a bump of slope models); shift + b over the vertex
// beside it makes a ramp up to the bump, which changes what is drawn there. Shift + b where no
// step is says why nothing was made.
TEST_F(EditorRealInput, ShiftBBesideALevelMakesARampThatShows)
{
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    CameraPosDir({x = 0, y = 250, z = 200}, {x = 0, y = -0.8, z = -1})
    RestingCamera()
    AimAll({x = -50, y = 0, z = -50}, {x = 0, y = 0, z = -50}, {x = 200, y = 0, z = 100})
    Rec("flat " .. A(Input(1, ShotTaken(1))))
    Rec("bump " .. A(Phases(2, 4)))
    Rec("ramp " .. A(Input(5, ShotTaken(5))))
    Rec("no step " .. A(Input(6, ShotTaken(6))))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(1), editorinput::kShot})),
              Xdo(Join({editorinput::At(0), editorinput::kBrushCodeOneAndRaise[0], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[1], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[2], {"keyup", "shift"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), editorinput::kShiftB, editorinput::kShot})),
              Xdo(Join({editorinput::At(2), editorinput::kShiftB, editorinput::kShot}))});
    EXPECT_EQ(result, "flat 1;bump 1;ramp 1;no step 1;");
    EXPECT_NE(log.find("Level raised by 1 around vertex"), std::string::npos) << log;
    EXPECT_NE(log.find("Ramp made at vertex"), std::string::npos) << log;
    EXPECT_NE(log.find("No ramp at vertex"), std::string::npos) << log;
    EXPECT_NE(log.find("no level step beside the vertex (the vertex at level 0, levels 0 to 0 around it)"),
              std::string::npos)
        << "the refusal names the levels it found\n"
        << log;

    // Around the ramp's vertex (a square of a cell's size on the screen) the picture changed
    // from the bump to the ramp, and from the flat ground to the bump.
    const std::pair<int, int> at = Aims()[1];
    auto changed = [&](const e2e::Picture& a, const e2e::Picture& b) {
        int n = 0;
        for (int y = std::max(0, at.second - 20); y < std::min(editorinput::kHeight, at.second + 20); ++y)
            for (int x = std::max(0, at.first - 20); x < std::min(editorinput::kWidth, at.first + 20); ++x)
                if (!e2e::NearColour(a.At(x, y), b.At(x, y), 12)) ++n;
        return n;
    };
    const e2e::Picture flat = Shot(1), bump = Shot(4), ramp = Shot(5);
    EXPECT_GT(changed(flat, bump), 40) << "the bump shows";
    EXPECT_GT(changed(bump, ramp), 40) << "the ramp shows";
}

// The editor page's walking path: the raider's path, edited, then put in order; after Enter the path
// shows again with the walk area (ctrl + Tab), and the console tells how it is walked. The
// trader's path is kept but not walked: he has something to say, and the console says so.
TEST_F(EditorRealInput, AFinishedWalkingPathShowsWithTheWalkAreaAndTheConsoleTellsWhoWalksIt)
{
    const std::string result =
        Play(R"LUA(
function Driver()
    EditRaidersPathAcrossTheMeadow()
    Rec("points " .. A(Phases(1, 4)))
    Rec("ended " .. A(Input(5, ShotTaken(5))))
    Rec("shown " .. A(Input(6, ShotTaken(6))))
    go(Actor("trader"), "editWalkingPath")
    Rec("trader " .. A(Phases(7, 10)))
    Finish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), {"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), {"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "3"}, editorinput::kShot})), Xdo(Join({{"key", "Return"}, editorinput::kShot})),
              Xdo(Join({{"key", "ctrl+Tab"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(0), {"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "1"}, editorinput::kShot})), Xdo(Join({{"click", "3"}, editorinput::kShot})),
              Xdo(Join({{"key", "Return"}, editorinput::kShot}))});
    EXPECT_EQ(result, "points 1;ended 1;shown 1;trader 1;");
    EXPECT_NE(log.find("Walking path done: 2 points walked in order"), std::string::npos) << log;
    EXPECT_NE(log.find("not walked: it has something to say"), std::string::npos) << log;
    EXPECT_LT(editorinput::CountNear(Shot(5), 0x46DC78, 40), 20) << "after Enter the editing view is gone";
    EXPECT_GT(editorinput::CountNear(Shot(6), 0x46DC78, 40), 20) << "the arrows show with the walk area";
    EXPECT_GT(editorinput::CountNear(Shot(6), 0xFFBB00, 20), 20) << "the order lines show with the walk area";
}

// Two quick clicks on one spot are a double click to the system, which reports the second press
// as a double click alone: the walking path takes it as the click it is, so the first click puts
// a point on the pointer and the second sets it down there, as two slow clicks do.
TEST_F(EditorRealInput, AQuickSecondClickSetsTheWalkingPointDown)
{
    const std::string result =
        Play(R"LUA(
function Driver()
    EditRaidersPathAcrossTheMeadow()
    Rec("points " .. A(Phases(1, 4)))
    Finish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), {"click", "--repeat", "2", "--delay", "120", "1"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), {"click", "1"}, editorinput::kShot})),
              Xdo(Join({{"click", "3"}, editorinput::kShot})), Xdo(Join({{"key", "Return"}, editorinput::kShot}))});
    EXPECT_EQ(result, "points 1;");
    EXPECT_NE(log.find("Walking path done: 2 points walked in order"), std::string::npos) << log;
}

// With ctrl held over a crate the editor names it in the top left corner; the shell's key bar
// along the top edge leaves that corner free, so both lines are drawn whole.
TEST_F(EditorRealInput, TheObjectPanelIsNotUnderTheKeyBar)
{
    const std::string result =
        PlayShell(R"LUA(
function Driver()
    NewGame()
    Overlook(-200, -50)
    AimAll({x = -260, y = 12, z = -40})
    Rec("plain " .. A(Input(1, ShotTaken(1))))
    Rec("marked " .. A(Input(2, ShotTaken(2))))
    Finish()
end
CreateTask("Driver")
)LUA",
                  {"-cheat"},
                  {Xdo(Join({editorinput::At(0), editorinput::kShot})),
                   Xdo(Join({editorinput::At(0),
                             {"keydown", "ctrl", "sleep", "0.5", "key", "F12", "sleep", "0.3", "keyup", "ctrl"}}))});
    EXPECT_EQ(result, "plain 1;marked 1;");
    // The panel's text: pixels that turned light where the plain picture had none, in the top
    // left corner, as many on the first line's rows as on the second's.
    const e2e::Picture plain = Shot(1), marked = Shot(2);
    auto light = [](std::uint32_t p) {
        return ((p >> 16) & 255u) > 200 && ((p >> 8) & 255u) > 200 && (p & 255u) > 200;
    };
    auto textIn = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 110; ++x)
                if (light(marked.At(x, y)) && !light(plain.At(x, y))) ++n;
        return n;
    };
    // At 320 x 240 the first line's letters cover the rows 7 to 16, the second's 15 to 24.
    const int first = textIn(0, 15), second = textIn(17, 30);
    EXPECT_GT(second, 30) << "the second line is drawn";
    EXPECT_GT(first * 2, second) << "the first line is drawn whole, not under the bar";
}

// The editor page's camera path example as a designer's own main script: Insert puts a point where
// the camera stands (five of them, the camera moved between them), Delete plays the path, which
// stops at its last point and leaves the camera there.
const char* const kCamPathExample =
    R"LUA(-- data\lua_scripts\campath.lua: the game, and a camera path recorded where the camera stands.
dofile("data\\lua_scripts\\_main.lua")
local gameUpdate, gameRender = Update, Render
campath = { points = 0 }
CamPathInit()
function Update()
    gameUpdate()
    if KbdStruck("ins") and not campath.start then
        CamPathAddPoint(CameraPos(), CameraDir())
        campath.points = campath.points + 1
        print(format("Camera path: point %d", campath.points))
    elseif KbdStruck("del") then
        if campath.start then
            CamPathStop()
            campath.start = nil
        elseif CamPathStart(currentTime) then
            campath.start = currentTime
        else
            print("Camera path: five points or more, please")
        end
    end
    if campath.start then
        -- A second from point to point: the last point is reached after points - 1 seconds (the
        -- path would go on round to the first).
        local t = min(currentTime, campath.start + campath.points - 1)
        CameraPosDir(CamPathGetPos(t), CamPathGetDir(t))
        if t < currentTime then
            CamPathStop()
            campath.start = nil
            print("Camera path: end")
        end
    end
end
function Render()
    CamPathDraw()
    gameRender()
end
)LUA";

TEST_F(EditorRealInput, TheCameraPathExampleRecordsWhereTheCameraStandsAndStopsAtItsEnd)
{
    // The designer's script loads the game's own; the test's helpers follow it.
    testutil::WriteFile(dir / "data/lua_scripts/campath.lua", kCamPathExample);
    const std::string result = Run(editorinput::ShellScript(R"LUA(
spots = {{-200, 300, 400}, {0, 320, 450}, {200, 300, 400}, {150, 350, 200}, {-150, 350, 200}}
function Driver()
    NewGame()
    local ok = 1
    for i = 1, 5 do
        local s = spots[i]
        CameraPosDir({x = s[1], y = s[2], z = s[3]}, {x = 0, y = -0.6, z = -1})
        WaitDrawn(2)
        if not Input(i, function() return campath.points == %i end) then ok = nil end
    end
    Rec("points " .. A(ok))
    Rec("played " .. A(Input(6, function() return campath.start end)))
    WaitFor(function() return not campath.start end, 2000)
    Rec("stopped " .. A(not campath.start))
    local p = CameraPos()
    local last = spots[5]
    Rec("at the last point " .. A(abs(p.x - last[1]) + abs(p.y - last[2]) + abs(p.z - last[3]) < 1))
    WaitDrawn(10)
    local q = CameraPos()
    Rec("stays " .. A(abs(p.x - q.x) + abs(p.y - q.y) + abs(p.z - q.z) < 0.01))
    Finish()
end
CreateTask("Driver")
)LUA",
                                                            "data\\\\lua_scripts\\\\campath.lua"),
                                   {"-cheat"},
                                   {e2e::FocusedKeyStroke(display, "Insert"), e2e::FocusedKeyStroke(display, "Insert"),
                                    e2e::FocusedKeyStroke(display, "Insert"), e2e::FocusedKeyStroke(display, "Insert"),
                                    e2e::FocusedKeyStroke(display, "Insert"), e2e::FocusedKeyStroke(display, "Delete")},
                                   240.0);
    EXPECT_EQ(result, "points 1;played 1;stopped 1;at the last point 1;stays 1;");
    EXPECT_NE(log.find("Camera path: end"), std::string::npos) << log;
}

// The editor page's camera flight, headless: the script starts the path's clock and places the camera
// from CamPathGetPos and CamPathGetDir every frame; the camera then stands on the path, and the
// view follows it as time goes on.
class EditorCameraPath : public e2e::GameDirectory {};

TEST_F(EditorCameraPath, TheScriptsFlightPutsTheCameraOnThePath)
{
    Script("test_main.lua", std::string(R"LUA(
dofile("data\\lua_scripts\\world\\world.lua")
function Intro(next) TerrainLoad() end
StartGame(WorldFirstLocation())
WorldStart()
TerrainEnableEditor(1)
CamPathInit()
CamPathAddPoint({x = -200, y = 300, z = 400}, {x = 0.3, y = -0.6, z = -1})
CamPathAddPoint({x = 0, y = 320, z = 450}, {x = 0, y = -0.6, z = -1})
CamPathAddPoint({x = 200, y = 300, z = 400}, {x = -0.3, y = -0.6, z = -1})
CamPathAddPoint({x = 150, y = 350, z = 200}, {x = -0.5, y = -0.7, z = -1})
CamPathAddPoint({x = -150, y = 350, z = 200}, {x = 0.5, y = -0.7, z = -1})
flight = CamPathStart(currentTime)
function Update()
    if flight then
        local p = CamPathGetPos(currentTime)
        local d = CamPathGetDir(currentTime)
        if p and d then CameraPosDir(p, d) end
    end
end
log = ""
function Rec(s) log = log .. s .. ";" end
function A(v) if v == nil then return "nil" end return tostring(v) end
function Driver()
    local frames = 0
    while frames < 30 do NextTask() frames = frames + 1 end
    local a = CameraPos()
    local onPath = CamPathGetPos(currentTime)
    local gap = sqrt((a.x - onPath.x) * (a.x - onPath.x) + (a.y - onPath.y) * (a.y - onPath.y) +
                     (a.z - onPath.z) * (a.z - onPath.z))
    local t = currentTime
    while currentTime < t + 0.5 do NextTask() end
    local b = CameraPos()
    local moved = sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z))
    Rec("started " .. A(flight))
    Rec("on the path " .. A(gap < 25))
    Rec("moving " .. A(moved > 5))
    writeto("result.txt") write(log) writeto()
    Exit()
end
CreateTask("Driver")
)LUA"));
    const e2e::RunResult r = e2e::RunGame(dir.path(), {"-cheat", "-luamain", "test_main.lua"});
    demosteps::ExpectCleanRun(r, dir.path());
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"), "started 1;on the path 1;moving 1;");
}

// A key that moves by a fixed step acts as key repeat does, by time, not by frames: lbracket over
// a carried crate grows it by 0.5 a step; a tap is one step, whether it lasts 12 ms or a tenth of
// a second (a 50 ms tap had taken 4 to 7); held, the key repeats from 0.3 s after it went down,
// 30 steps a second, whether the frames come as fast as the game draws them or slowly (the script
// makes every frame last 0.07 s at least). The scale is told when the key is let go; the time
// held is the span of the frames that saw it down.
TEST_F(EditorRealInput, AHeldKeyStepsByTheTimeHeldNotByTheFramesDrawn)
{
    const std::vector<std::string> down = editorinput::DownsTo(dir.path(), "data\\locations\\meadow\\crate.mdl");
    ASSERT_FALSE(HasFailure());
    // F11 (no key of the editor's or the game's) is held around lbracket: the editor keeps the
    // keys it takes from the scripts, the script times the hold by F11.
    auto hold = [](const char* seconds) {
        // A tap is held apart from F11, so that frames see F11 however short the tap.
        std::vector<std::string> keys{"keydown", "F11"};
        if (seconds && std::atof(seconds) > 0.3)
            keys.insert(keys.end(), {"keydown", "bracketleft", "sleep", seconds, "keyup", "bracketleft"});
        else if (seconds)
            keys.insert(keys.end(), {"sleep", "0.1", "keydown", "bracketleft", "sleep", seconds, "keyup", "bracketleft",
                                     "sleep", "0.1"});
        else // xdotool's own tap: 12 ms
            keys.insert(keys.end(), {"sleep", "0.1", "key", "bracketleft", "sleep", "0.1"});
        keys.insert(keys.end(), {"keyup", "F11"});
        return keys;
    };
    struct Hold {
        const char* seconds; // null: a tap of 12 ms
        bool slow;
        bool tap; // under the repeat delay: exactly one step
    };
    const Hold holds[] = {{nullptr, false, true},
                          {"0.05", false, true},
                          {"0.12", true, true},
                          {"1.2", false, false},
                          {"1.2", true, false}};
    std::string slowHolds = "slowHolds = {";
    std::vector<e2e::InputPhase> phases{Xdo(Join({editorinput::At(0), {"key", "n"}, editorinput::kShot})),
                                        Xdo(Join({down, {"key", "Return"}, editorinput::At(0), editorinput::kShot}))};
    for (const Hold& h : holds) {
        slowHolds += h.slow ? "1, " : "nil, ";
        phases.push_back(Xdo(hold(h.seconds)));
    }
    slowHolds += "}\nholdCount = " + std::to_string(std::size(holds)) + "\n";
    const std::string result = Play(slowHolds + R"LUA(
slow = nil
local countedRender = Render
function Render()
    countedRender()
    if slow then local t = clock() while clock() < t + 0.07 do end end
end
CreateTask("WatchF11")
function Driver()
    WaitDrawn(5)
    CameraPosDir({x = 0, y = 300, z = 250}, {x = 0, y = -0.75, z = -1})
    RestingCamera()
    AimAll({x = 25, y = 0, z = 30})
    Rec("carried " .. A(Phases(1, 2)))
    for k = 1, holdCount do
        slow = slowHolds[k]
        HeldF11(k + 2)
        slow = nil
    end
    for i = 1, getn(holds) do Rec(format("held %.3f", holds[i])) end
    Finish()
end
CreateTask("Driver")
)LUA",
                                    phases);
    // "carried 1;held T1;..." and a "Scale S" line for each hold, the crate starting at 12.
    std::vector<double> held, scales{12.0};
    for (std::size_t at = result.find("held "); at != std::string::npos; at = result.find("held ", at + 1))
        held.push_back(std::atof(result.c_str() + at + 5));
    for (std::size_t at = log.find("\nScale "); at != std::string::npos; at = log.find("\nScale ", at + 1))
        scales.push_back(std::atof(log.c_str() + at + 7));
    ASSERT_EQ(result.substr(0, 10), "carried 1;") << result;
    // A hold sent again (its input went astray on a busy machine) is one more pair.
    ASSERT_EQ(held.size(), std::size(holds)) << result;
    ASSERT_EQ(scales.size(), held.size() + 1) << log;
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "hold " << i << ": " << (holds[i].seconds ? holds[i].seconds : "tap")
                                        << (holds[i].slow ? " s, slow frames" : " s"));
        const double steps = (scales[i + 1] - scales[i]) / 0.5;
        if (holds[i].tap) {
            EXPECT_NEAR(steps, 1.0, 0.01) << "a tap is one step";
            continue;
        }
        EXPECT_GT(held[i], 0.6) << "the key was seen held";
        const double expected = 1.0 + 30.0 * (held[i] - 0.3);
        EXPECT_NEAR(steps, expected, 3.0 + 0.15 * expected) << "held " << held[i] << " s";
    }
}

// The editor camera stays near the location whatever is held: an arrow held for seconds stops as
// far beyond the location's edge as the camera may rise (500), and a turn with the view close to
// the horizon (its ground point far beyond the edge) turns the camera where it stands instead of
// swinging it off the location.
TEST_F(EditorRealInput, TheCameraStaysNearTheLocationWhateverIsHeld)
{
    const editorinput::SavedGrid grid =
        editorinput::GridOf(testutil::ReadFile(dir / "data/locations/meadow/meadow.trn"));
    ASSERT_GT(grid.width, 0);
    const std::string result =
        Play(R"LUA(
function Pos() local p = CameraPos() return format("%.0f %.0f", p.x, p.z) end
function Driver()
    WaitDrawn(5)
    Overlook(0, 300)
    Rec("held " .. A(Input(1, ShotTaken(1))))
    Rec(Pos())
    CameraPosDir({x = 0, y = 400, z = 0}, {x = 0, y = -0.05, z = -1})
    RestingCamera()
    Rec("turned " .. A(Input(2, ShotTaken(2))))
    Rec(Pos())
    Finish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({{"mousemove", "160", "120", "keydown", "Down", "sleep", "3.5", "keyup", "Down"},
                        editorinput::kShot})),
              Xdo(Join({{"mousemove", "160", "120", "click", "4", "sleep", "0.3", "click", "4", "sleep", "0.3", "click",
                         "4", "sleep", "0.5"},
                        editorinput::kShot}))});
    std::istringstream in(result);
    std::string held, first, turned, second;
    std::getline(in, held, ';');
    std::getline(in, first, ';');
    std::getline(in, turned, ';');
    std::getline(in, second, ';');
    EXPECT_EQ(held + ";" + turned, "held 1;turned 1") << result;
    const float edge = grid.cell * static_cast<float>(grid.width) / 2.0f + 500.0f;
    for (const std::string& at : {first, second}) {
        float x = 1e9f, z = 1e9f;
        std::istringstream(at) >> x >> z;
        EXPECT_LE(std::fabs(x), edge + 1.0f) << at;
        EXPECT_LE(std::fabs(z), edge + 1.0f) << at;
    }
    EXPECT_GT(std::atof(first.c_str() + first.find(' ')), edge - 60.0f) << "the arrow took the camera to the limit";
}

// A walking path of four clicks and Enter: the first click takes a point onto the pointer, the
// next three set points down, each where it was clicked; the point the last click took onto the
// pointer was never set down, and Enter throws it away: three points, no two at one place.
TEST_F(EditorRealInput, EnterKeepsOnlyThePointsSetDown)
{
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    EditRaidersPath()
    AimAll({x = 250, y = 0, z = 150}, {x = 150, y = 0, z = 200}, {x = 330, y = 0, z = 200}, {x = 250, y = 0, z = 330})
    Rec("clicked " .. A(Phases(1, 4)))
    Rec("ended " .. A(Input(5, ShotTaken(5))))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
                                    {Xdo(Join({editorinput::At(0), {"click", "1"}, editorinput::kShot})),
                                     Xdo(Join({editorinput::At(1), {"click", "1"}, editorinput::kShot})),
                                     Xdo(Join({editorinput::At(2), {"click", "1"}, editorinput::kShot})),
                                     Xdo(Join({editorinput::At(3), {"click", "1"}, editorinput::kShot})),
                                     Xdo(Join({{"key", "Return"}, editorinput::kShot}))});
    EXPECT_EQ(result, "clicked 1;ended 1;");
    EXPECT_NE(log.find("Walking path done: 3 points"), std::string::npos) << log;
    const std::string dyn = testutil::ReadFile(dir / "data/locations/edited/edited.dyn");
    const std::vector<std::pair<float, float>> points = editorinput::SavedPathPoints(dyn);
    const std::pair<float, float> clicked[] = {{150, 200}, {330, 200}, {250, 330}};
    ASSERT_EQ(points.size(), 3u) << dyn;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].first, clicked[i].first, 30.0f) << i;
        EXPECT_NEAR(points[i].second, clicked[i].second, 30.0f) << i;
    }
}

// A light made by a script in the editor stands where the pointer meets the ground and its marker
// shows at once, the camera standing still; the save keeps it there.
TEST_F(EditorRealInput, ALightMadeByAScriptStandsUnderThePointerAndShowsAtOnce)
{
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(-100, 50)
    AimAll({x = -150, y = 0, z = 60})
    Rec("pointed " .. A(Input(1, ShotTaken(1))))
    Rec("made " .. A(CreateDevObj("light_point", "data\\models\\lamp.mdl")))
    WaitDrawn(3)
    Rec("shown " .. A(Input(2, ShotTaken(2))))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
                                    {Xdo(Join({editorinput::At(0), editorinput::kShot})), Xdo(editorinput::kShot)});
    EXPECT_EQ(result, "pointed 1;made 1;shown 1;");
    EXPECT_NE(log.find("light_1 made at"), std::string::npos) << log;
    const std::string trn = testutil::ReadFile(dir / "data/locations/edited/edited.trn");
    const std::size_t light = trn.find("(devObj LIGHT_POINT");
    ASSERT_NE(light, std::string::npos);
    const std::size_t pos = trn.rfind("(pos ", light);
    ASSERT_NE(pos, std::string::npos);
    float x = 0, y = 0, z = 0;
    std::istringstream(trn.substr(pos + 5)) >> x >> y >> z;
    EXPECT_NEAR(x, -150.0f, 25.0f);
    EXPECT_NEAR(z, 60.0f, 25.0f);
    // The lamp (360 high) stands over the point: the picture changed just above it.
    const std::pair<int, int> at = Aims()[0];
    const e2e::Picture before = Shot(1), after = Shot(2);
    int changed = 0;
    for (int y0 = std::max(0, at.second - 60); y0 < at.second; ++y0)
        for (int x0 = std::max(0, at.first - 10); x0 < std::min(editorinput::kWidth, at.first + 10); ++x0)
            if (!e2e::NearColour(before.At(x0, y0), after.At(x0, y0), 16)) ++changed;
    EXPECT_GT(changed, 100) << "the marker is drawn";
}

// The meadow's rock and sand, painted as the README says: ctrl + 2 over bare ground makes the
// rock's group of codes the one shift + a digit paints, ctrl + 3 the sand's, and the console names
// what each group has. A copied texture is refused on ground of another code, and a click for the
// next texture of a code that has one only changes nothing: the console says why, each time.
TEST_F(EditorRealInput, RockAndSandArePaintedFromTheirGroupsAndARefusalSaysWhy)
{
    const std::vector<std::string> chord1{"keydown", "shift", "sleep", "0.3",   "key",
                                          "1",       "sleep", "0.3",   "keyup", "shift"};
    auto ctrlDigit = [](const char* digit) {
        return std::vector<std::string>{"keydown", "ctrl",  "sleep", "0.3",   "key",
                                        digit,     "sleep", "0.3",   "keyup", "ctrl"};
    };
    auto shiftClick = [](const char* button, bool ctrl) {
        std::vector<std::string> keys{"keydown", "shift"};
        if (ctrl) keys.insert(keys.end(), {"keydown", "ctrl"});
        keys.insert(keys.end(), {"sleep", "0.3", "click", button, "sleep", "0.3"});
        if (ctrl) keys.insert(keys.end(), {"keyup", "ctrl"});
        keys.insert(keys.end(), {"keyup", "shift"});
        return keys;
    };
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(100, 0)
    AimAll({x = 100, y = 0, z = -100}, {x = 150, y = 0, z = 50}, {x = 250, y = 0, z = 150})
    Rec("painted " .. A(Phases(1, 5)))
    Rec("copied " .. A(Phases(6, 8)))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0), ctrlDigit("2"), editorinput::kShot})),
              Xdo(Join({{"key", "r", "sleep", "0.2", "key", "r", "sleep", "0.2", "key", "t"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(0), chord1, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), ctrlDigit("3"), editorinput::kShot})),
              Xdo(Join({editorinput::At(1), chord1, editorinput::kShot})),
              Xdo(Join({editorinput::At(0), shiftClick("3", true), editorinput::kShot})),
              Xdo(Join({editorinput::At(2), shiftClick("1", true), editorinput::kShot})),
              Xdo(Join({editorinput::At(2), shiftClick("1", false), editorinput::kShot}))});
    EXPECT_EQ(result, "painted 1;copied 1;");
    for (const char* told : {"Texture group 2: shift + digit paints codes 11 to 20 (with a texture: 1 rock)",
                             "Texture group 3: shift + digit paints codes 21 to 30 (with a texture: 1 sand)",
                             "copied (rock, code 11)", "is ground of code 1 (grass), the copy is of code 11 (rock)",
                             "code 1 has one texture (grass), nothing to change to"})
        EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
    const std::string trn = testutil::ReadFile(dir / "data/locations/edited/edited.trn");
    const editorinput::SavedGrid grid = editorinput::GridOf(trn);
    auto codeAt = [&](float x, float z) {
        const std::string head = "(vert " + std::to_string(grid.Vertex(x, z)) + " ";
        const std::size_t at = trn.find(head);
        return at == std::string::npos ? -1 : std::atoi(trn.c_str() + at + head.size());
    };
    EXPECT_EQ(codeAt(100, -100), 11) << "rock";
    EXPECT_EQ(codeAt(150, 50), 21) << "sand";
    EXPECT_EQ(codeAt(250, 150), 1) << "the refused paste left the grass";
}

// The editor page's levels with a brush of radius 1 (square, hard edge): shift, g with 1, shift + h
// raise a block of 3 x 3 vertices; its sides are the meadow's rock slopes, rising from the grass
// to the block's top, which stays plain ground one level up, and the console counts both. Shift + b
// beside the block makes a ramp up to it, told the same way. The camera looks steeply down: no sky
// is seen through the ground anywhere.
TEST_F(EditorRealInput, ABlockRaisedWithTheBrushShowsItsSlopesWithoutAGapAndSaysSo)
{
    const std::string result =
        Play(R"LUA(
function Driver()
    WaitDrawn(5)
    CameraPosDir({x = -100, y = 200, z = 100}, {x = 0, y = -0.9, z = -1})
    RestingCamera()
    AimAll({x = -100, y = 0, z = -100}, {x = 0, y = 0, z = -100})
    Rec("block " .. A(Phases(1, 4)))
    Rec("ramp " .. A(Input(5, ShotTaken(5))))
    SaveAndFinish()
end
CreateTask("Driver")
)LUA",
             {Xdo(Join({editorinput::At(0),
                        {"key", "r", "sleep", "0.2", "key", "t", "sleep", "0.2", "key", "y", "sleep", "0.2", "key", "y",
                         "sleep", "0.2", "key", "y"},
                        editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[0], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[1], editorinput::kShot})),
              Xdo(Join({editorinput::kBrushCodeOneAndRaise[2], {"keyup", "shift"}, editorinput::kShot})),
              Xdo(Join({editorinput::At(1), editorinput::kShiftB, editorinput::kShot}))});
    EXPECT_EQ(result, "block 1;ramp 1;");
    EXPECT_NE(log.find("Brush: radius 1, square, hard edge"), std::string::npos) << log;
    EXPECT_NE(log.find("9 vertices changed; 12 cells around show cell models, 4 are plain ground"), std::string::npos)
        << log;
    const std::size_t ramp = log.find("Ramp made at vertex");
    ASSERT_NE(ramp, std::string::npos) << log;
    EXPECT_NE(log.find("vertices changed;", ramp), std::string::npos) << log.substr(ramp);
    // The meadow's sky colour (its "bkgColor") nowhere in the pictures of the block and the ramp.
    for (int shot : {4, 5})
        EXPECT_EQ(editorinput::CountNear(Shot(shot), 0x8CAFD2, 2), 0) << "sky through the ground in shot " << shot;
}

// A designer cuts the meadow in two with the editor's keys: a hard line brush of radius 5 along
// z, brush code 1, and shift + h over two vertices raise a wall of slope models from the meadow's
// north rim to its south rim between the hero's start (west) and the gate (east); F6 saves. In
// the next start, a player's run, the hero walks by clicks across his side of the wall from one
// end to the other, and a click beyond the wall leaves him on his side: only the wall's ground
// stopped being walkable.
TEST_F(EditorRealInput, AMeadowCutInTwoByEditsIsWalkedOnTheHerosSideInTheNextGame)
{
    const std::string meadow = "data/locations/meadow/meadow.trn";
    const std::string designer =
        PlayShell(R"LUA(
function Driver()
    NewGame()
    Rec("editor " .. A(TerrainEnableEditor()))
    Overlook(0, 0)
    AimAll({x = 0, y = 0, z = -150}, {x = 0, y = 0, z = 150})
    Rec("brush " .. A(Phases(1, 4)))
    Rec("north " .. A(Phases(5, 7)))
    Rec("south " .. A(Phases(8, 9)))
    Rec("saved " .. A(Input(10, ShotTaken(10))))
    Finish()
end
CreateTask("Driver")
)LUA",
                  {"-cheat"},
                  {Xdo(Join({editorinput::At(0), {"key", "alt+r"}, editorinput::kShot})),
                   Xdo(Join({{"key", "t"}, editorinput::kShot})), Xdo(Join({{"key", "y"}, editorinput::kShot})),
                   Xdo(Join({{"key", "y"}, editorinput::kShot})),
                   Xdo(Join({editorinput::kBrushCodeOneAndRaise[0], editorinput::kShot})),
                   Xdo(Join({editorinput::kBrushCodeOneAndRaise[1], editorinput::kShot})),
                   Xdo(Join({editorinput::kBrushCodeOneAndRaise[2], editorinput::kShot})),
                   Xdo(Join({editorinput::At(1), editorinput::kShot})),
                   Xdo(Join({{"key", "h", "keyup", "shift"}, editorinput::kShot})),
                   Xdo(Join({{"key", "F6"}, editorinput::kShot}))});
    EXPECT_EQ(designer, "editor 1;brush 1;north 1;south 1;saved 1;");
    EXPECT_NE(log.find("Brush: radius 5, line along z, hard edge"), std::string::npos) << log;
    EXPECT_NE(log.find("Location saved to data\\locations\\meadow\\meadow.trn"), std::string::npos) << log;
    // The wall in the meadow's own file: every vertex of column x = 0 from the north rim to the
    // south rim (z = -400 to 350) stands a level or more above the ground beside it.
    const std::string saved = testutil::ReadFile(dir / meadow);
    const editorinput::SavedGrid grid = editorinput::GridOf(saved);
    for (int z = -400; z <= 350; z += 50) {
        const std::string vert = "(vert " + std::to_string(grid.Vertex(0, static_cast<float>(z))) + " ";
        const std::size_t at = saved.find(vert);
        ASSERT_NE(at, std::string::npos) << z;
        std::istringstream in(saved.substr(at + vert.size()));
        int code = 0, forced = 0, level = 0;
        float base = 0;
        in >> code >> forced >> base >> level;
        EXPECT_GE(level, 1) << "the wall's vertex at z " << z;
    }

    // The player's run: clicks walk the hero from his start by the trader east to the wall and
    // north along it; a click on the ground beyond the wall leaves him on his side; then he
    // walks on west along the meadow's north edge.
    const std::string player = PlayShell(R"LUA(
function Driver()
    NewGame()
    local hero = TraceActor()
    function WalkedTo(k, hero, x, z)
        local target = {x = x, y = 0, z = z}
        AimAtPoint(target)
        return Input(k, function() return Dist(go(%hero, "pos"), %target) < 40 end, 900)
    end
    Rec("east " .. A(WalkedTo(1, hero, -170, -180)))
    Rec("north " .. A(WalkedTo(2, hero, -100, -330)))
    AimAtPoint({x = 60, y = 0, z = -380})
    Input(3, function() return 1 end)
    WaitDrawn(30)
    Until(function() return not go(%hero, "isMoving") end, 20)
    Rec("stays west " .. A(go(hero, "pos").x < -50))
    Rec("west " .. A(WalkedTo(4, hero, -250, -330)))
    Finish()
end
CreateTask("Driver")
)LUA",
                                         {}, std::vector<e2e::InputPhase>(4, e2e::AimedClick(display, dir.path())));
    EXPECT_EQ(player, "east 1;north 1;stays west 1;west 1;") << log;
}

// The designer plays his place, then saves it: F3 switches the editor off, the hero walks away
// from his start; F3 switches it on again, the editor camera looks
// somewhere else, and F6 saves the meadow in place. Its object list keeps the starts the file
// placed (where play moved the characters is no starting place), the start camera stays the
// file's, and F6 again with no edit between writes the same files.
TEST_F(EditorRealInput, F6AfterPlayKeepsThePlacedStartsAndASecondSaveIsTheSame)
{
    const fs::path meadow = dir / "data/locations/meadow";
    auto camLine = [](const std::string& trn) {
        const std::size_t at = trn.find("\n(cam ");
        return at == std::string::npos ? std::string() : trn.substr(at + 1, trn.find(')', at) - at);
    };
    const std::string camBefore = camLine(testutil::ReadFile(meadow / "meadow.trn"));
    ASSERT_FALSE(camBefore.empty());
    const std::string result =
        PlayShell(R"LUA(
function Driver()
    NewGame()
    local hero = TraceActor()
    local heroAt = go(hero, "pos")
    Rec("off " .. A(Input(1, function() return not TerrainEnableEditor() end)))
    go(hero, "walk", {x = -120, y = 0, z = -120})
    WaitFor(function() return Dist(go(%hero, "pos"), %heroAt) > 100 end, 4000)
    Rec("played " .. A(Dist(go(hero, "pos"), heroAt) > 100))
    Rec("on " .. A(Input(2, function() return TerrainEnableEditor() end)))
    Overlook(100, 100)
    Rec("saved " .. A(Input(3, function() return Exists("data\\locations\\meadow\\_old.dyn") end)))
    remove("data\\locations\\meadow\\_old.dyn")
    Rec("saved again " .. A(Input(4, function() return Exists("data\\locations\\meadow\\_old.dyn") end)))
    Finish()
end
CreateTask("Driver")
)LUA",
                  {"-cheat"}, {Xdo({"key", "F3"}), Xdo({"key", "F3"}), Xdo({"key", "F6"}), Xdo({"key", "F6"})});
    ASSERT_EQ(result, "off 1;played 1;on 1;saved 1;saved again 1;") << log;
    EXPECT_NE(log.find("Location saved to data\\locations\\meadow\\meadow.trn, its game objects and camera where they"),
              std::string::npos)
        << log;
    const std::string dyn = testutil::ReadFile(meadow / "meadow.dyn");
    // The hero's and the raider's entries, and where each starts.
    auto startOf = [&dyn](const std::string& file) {
        const std::size_t entry = dyn.find("(obj \"" + file + "\"");
        if (entry == std::string::npos) return std::string("no entry");
        const std::size_t pos = dyn.find("(pos ", entry);
        return dyn.substr(pos, dyn.find(')', pos) - pos + 1);
    };
    EXPECT_EQ(startOf("data\\actors\\world\\hero.hero"), "(pos -320.000 0.000 -180.000)") << dyn;
    EXPECT_EQ(startOf("data\\actors\\world\\trader.npc"), "(pos -230.000 0.000 -130.000)") << dyn;
    const std::string trn = testutil::ReadFile(meadow / "meadow.trn");
    EXPECT_EQ(camLine(trn), camBefore) << "the start camera is the location's, not the editor camera's";
    EXPECT_TRUE(dyn == testutil::ReadFile(meadow / "_old.dyn")) << "the second save's object list is the first's";
    EXPECT_TRUE(trn == testutil::ReadFile(meadow / "_old.trn")) << "the second save's location text is the first's";
}

// The editor camera turns and tilts by time at the rates the editor's page gives: `.` held turns
// it 90 degrees a second, page up tilts it up 60 degrees a second, and three wheel notches turn it
// 45 degrees, slow enough for a person to stop where he wants (a quarter of a second of page up
// had swung the view from straight down to the horizon). F11 is held around each key, so that the
// script times the hold; the notches come apart, as a hand turns a wheel (the game reads the
// wheel once a frame).
TEST_F(EditorRealInput, TheEditorCameraTurnsAndTiltsAtTheRatesTheEditorsPageGives)
{
    auto hold = [](const char* key, const char* seconds) {
        return std::vector<std::string>{"keydown", "F11",   "keydown", key,     "sleep",
                                        seconds,   "keyup", key,       "keyup", "F11"};
    };
    const std::string result = Play(R"LUA(
CreateTask("WatchF11")
function Yaw() local d = CameraDir() return atan2(d.x, -d.z) end
function Pitch() local d = CameraDir() return atan2(d.y, sqrt(d.x * d.x + d.z * d.z)) end
function Turned(a, b) local t = b - a while t > 180 do t = t - 360 end while t < -180 do t = t + 360 end return abs(t) end
function Held(k)
    local held = HeldF11(k)
    RestingCamera()
    return held
end
function Driver()
    WaitDrawn(5)
    CameraPosDir({x = 0, y = 450, z = 600}, {x = 0, y = -0.75, z = -1})
    RestingCamera()
    local yaw = Yaw()
    local held = Held(1)
    Rec(format("turn %.1f in %.3f", Turned(yaw, Yaw()), held))
    local pitch = Pitch()
    held = Held(2)
    Rec(format("tilt %.1f in %.3f", Pitch() - pitch, held))
    yaw = Yaw()
    Input(3, function() return 1 end)
    WaitDrawn(10)
    RestingCamera()
    Rec(format("wheel %.1f", Turned(yaw, Yaw())))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {Xdo(hold("period", "0.6")), Xdo(hold("Prior", "0.4")),
                                     Xdo({"mousemove", "160", "120", "sleep", "0.2", "click", "4", "sleep", "0.4",
                                          "click", "4", "sleep", "0.4", "click", "4", "sleep", "0.3"})});
    double turn = 0, turnHeld = 0, tilt = 0, tiltHeld = 0, wheel = 0;
    ASSERT_EQ(std::sscanf(result.c_str(), "turn %lf in %lf;tilt %lf in %lf;wheel %lf;", &turn, &turnHeld, &tilt,
                          &tiltHeld, &wheel),
              5)
        << result;
    // The span the script times runs from the first frame that saw F11 down to the last: on a busy
    // machine it falls short of the hold by up to a frame or two at each end.
    auto expectRate = [&result](double angle, double rate, double held) {
        EXPECT_GT(held, 0.1) << result;
        EXPECT_GE(angle, rate * held - 6.0) << result;
        EXPECT_LE(angle, rate * (held + 0.25) + 6.0) << result;
    };
    expectRate(turn, 90.0, turnHeld);
    expectRate(tilt, 60.0, tiltHeld);
    EXPECT_NEAR(wheel, 45.0, 1.0) << result;
}

// The README's new location, tried as it stands there: its main script, taken from the README
// itself, is saved as data\lua_scripts\cave.lua and started in the developer's run. F10 in the
// meadow turns its gate to the cave, saves it, and makes the cave and shows it; F6 saves the cave.
// In the next start, a player's with the same main script, the hero sent onto the meadow's gate
// arrives in the cave on its gate.
TEST_F(EditorRealInput, TheReadmesNewLocationIsMadeSavedAndTravelledTo)
{
    const std::string readme = testutil::ReadFile(fs::path(ENGINE_SOURCE_DIR) / "README.md");
    const std::size_t intro = readme.find("Save this as `data/lua_scripts/cave.lua`");
    ASSERT_NE(intro, std::string::npos) << "the README's new location";
    // The indented block after the line that names the file.
    std::string script;
    std::istringstream lines(readme.substr(readme.find("\n\n", intro) + 2));
    for (std::string line; std::getline(lines, line) && (line.empty() || line.rfind("    ", 0) == 0);)
        script += (line.empty() ? "" : line.substr(4)) + "\n";
    ASSERT_NE(script.find("CreateNewLocation"), std::string::npos) << script;
    testutil::WriteFile(dir / "data/lua_scripts/cave.lua", script);
    const std::string main = "data\\\\lua_scripts\\\\cave.lua";

    const std::string designer = Run(editorinput::ShellScript(R"LUA(
function Driver()
    NewGame()
    Rec("cave made " .. A(Input(1, function() return TrnName() == "cave" end)))
    Rec("cave saved " .. A(Input(2, function() return Exists("data\\locations\\cave\\cave.dyn") end)))
    Finish()
end
CreateTask("Driver")
)LUA",
                                                              main),
                                     {"-cheat"}, {Xdo({"key", "F10"}), Xdo({"key", "F6"})}, 240.0);
    EXPECT_EQ(designer, "cave made 1;cave saved 1;") << log;
    EXPECT_NE(testutil::ReadFile(dir / "data/locations/meadow/meadow.trn").find("data\\locations\\cave\\cave.trn"),
              std::string::npos)
        << "the meadow's gate leads to the cave in its own file";
    EXPECT_NE(testutil::ReadFile(dir / "data/locations/cave/cave.trn").find("data\\locations\\meadow\\meadow.trn"),
              std::string::npos)
        << "the cave's gate leads back in its own file";

    const std::string player = Run(editorinput::ShellScript(R"LUA(
function Driver()
    NewGame()
    -- Onto the gate, in legs the path search reaches.
    for _, p in {{x = -20, z = -140}, {x = 280, z = -100}, {x = 350, z = -100}} do
        go(TraceActor(), "walk", {x = p.x, y = 0, z = p.z})
        WaitFor(function() return TrnName() ~= "meadow" or Dist(go(TraceActor(), "pos"), %p) < 20 end, 2000)
    end
    WaitFor(function() return TrnName() == "cave" and TraceActor() end, 2000)
    local at = TraceActor() and go(TraceActor(), "pos")
    Rec("travelled " .. A(TrnName() == "cave") .. " on its gate " .. A(at and Dist(at, {x = 0, z = 0}) < 60))
    Finish()
end
CreateTask("Driver")
)LUA",
                                                            main),
                                   {}, {}, 240.0);
    EXPECT_EQ(player, "travelled 1 on its gate 1;") << log;
}

// Every editor key says what it did or why it did nothing: ctrl + a digit with the pointer over a
// crate (texture groups are chosen over bare ground), a click with no key held, the crate taken up
// with ctrl + click and turned with k (a tap, 3 degrees) and ctrl + k (22.5 degrees, told when let
// go), the raider's path put in order by a script, and a walking point set in the pond, where no
// one walks. Each had given no answer.
TEST_F(EditorRealInput, KeysThatDidNothingSayWhyAndWhatTheyDidIsTold)
{
    const std::string result = Play(
        R"LUA(
function Driver()
    WaitDrawn(5)
    Overlook(-200, -50)
    -- The first crate's middle, the grass beside it.
    AimAll({x = -260, y = 12, z = -40}, {x = -125, y = 0, z = -25})
    Rec("keys " .. A(Phases(1, 4)))
    -- The raider's path, a point taken onto the pointer in the pond and set down there.
    raider = Actor("raider")
    Overlook(-225, 275)
    go(raider, "editWalkingPath")
    go(raider, "walkPointRandom", 0)
    AimAll({x = -225, y = 0, z = 275})
    Rec("path " .. A(Phases(5, 6)))
    Finish()
end
CreateTask("Driver")
)LUA",
        {Xdo(Join({editorinput::At(0), {"keydown", "ctrl", "key", "2", "keyup", "ctrl"}, editorinput::kShot})),
         Xdo(Join({editorinput::At(1), {"click", "1"}, editorinput::kShot})),
         Xdo(Join({editorinput::At(0),
                   {"keydown", "ctrl", "mousedown", "1", "mouseup", "1", "keyup", "ctrl"},
                   editorinput::kShot})),
         Xdo(Join({{"key", "k", "sleep", "0.3", "keydown", "ctrl", "key", "k", "keyup", "ctrl"}, editorinput::kShot})),
         Xdo(Join({editorinput::At(0), {"click", "1"}, editorinput::kShot})),
         Xdo(Join({{"click", "1"}, editorinput::kShot}))});
    EXPECT_EQ(result, "keys 1;path 1;");
    for (const char* told :
         {"Ctrl + 2 chooses a texture group over bare ground only: the pointer is over an object",
          "A click alone does nothing in the editor", "Picked up \"data\\locations\\meadow\\crate.mdl\"",
          "Turned by 3.0 degrees", "Turned by 22.5 degrees", "Walking path of actor 3: points walked in order",
          "Walking point 1 set at ", "off the walk area"})
        EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
}
