// End to end: the location editor in the developer's run ("-cheat") of the demo's meadow, with
// real keys and clicks under a virtual X server, and objects removed from under it: a character
// carried by the editor's cursor (ctrl + left click) and then removed by a script; a crate whose
// properties callback (ctrl over it, "p") removes the crate itself; a character whose properties
// callback clears the object list. The editor lets go of what was removed and the frames go on.
// Before the engine held such removals back and told the editor, each of these runs used freed
// memory (the sanitizer build reports it and ends the run).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoSteps.h"
#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"

// A named namespace: the test files of this folder are compiled together.
namespace seamsinput {

namespace fs = std::filesystem;
using e2e::InputPhase;

// The meadow of a new game in the developer's run, the editor on; Overhead(p) puts the camera
// high over the point, looking down the way the meadow's own camera does, and waits until it
// rests.
const std::string kScript = std::string(e2e::kInputScript) + R"LUA(
dofile("data\\lua_scripts\\world\\world.lua")
function Intro(next) TerrainLoad() end
StartGame(WorldFirstLocation())
WorldStart()
TerrainEnableEditor(1)
function Dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
function Overhead(p)
    CameraPosDir({x = p.x, y = 450, z = p.z + 600}, {x = 0, y = -0.75, z = -1})
    RestingCamera()
end
)LUA";

class SeamsRealInput : public e2e::RealInputGame {
protected:
    // Runs the driver after the script in the developer's run with the phases; the run must end
    // cleanly. What the script recorded.
    std::string Play(const std::string& driver, const std::vector<InputPhase>& phases)
    {
        Script("test_main.lua", kScript + driver);
        const e2e::RunResult r =
            e2e::RunGameWithInput(display, dir.path(), {"-cheat", "-luamain", "test_main.lua"}, phases);
        demosteps::ExpectCleanRun(r, dir.path());
        return testutil::ReadFile(dir / "result.txt");
    }

    // The pointer onto the aimed point, then the keys and buttons given.
    InputPhase At(std::vector<std::string> then) const { return e2e::AimedXdo(display, dir.path(), std::move(then)); }
};

const std::vector<std::string> kCtrlClick{"keydown", "ctrl",    "mousedown", "1",     "sleep",
                                          "0.1",     "mouseup", "1",         "keyup", "ctrl"};
const std::vector<std::string> kCtrlP{"keydown", "ctrl", "sleep", "0.3", "key", "p", "sleep", "0.3", "keyup", "ctrl"};

} // namespace seamsinput

using seamsinput::SeamsRealInput;

TEST_F(SeamsRealInput, ACharacterCarriedByTheEditorIsLetGoWhenAScriptRemovesHim)
{
    // Ctrl + left click on the trader: the editor's cursor carries him (he follows the pointer to
    // the grass). The script removes him; the editor goes on without him while the pointer moves.
    const std::string result = Play(R"LUA(
function Driver()
    WaitDrawn(5)
    local trader = Actor("trader")
    local at = go(trader, "pos")
    Overhead(at)
    AimAtPoint(go(trader, "boxMiddle", 0.5))
    Rec("taken " .. A(Input(1, function() return Dist(go(%trader, "pos"), %at) > 10 end)))
    local grass = {x = at.x + 100, y = 0, z = at.z + 60}
    AimAtPoint(grass)
    Rec("carried " .. A(Input(2, function() return Dist(go(%trader, "pos"), %grass) < 25 end)))
    RemoveObject(trader)
    WaitFor(function() return Actor("trader") == nil end, 100)
    local drawn = renders
    AimAtPoint({x = at.x, y = 0, z = at.z})
    Rec("removed " .. A(Input(3, function() return Actor("trader") == nil and renders > %drawn + 10 end)))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {At(seamsinput::kCtrlClick), At({}), At({})});
    EXPECT_EQ(result, "taken 1;carried 1;removed 1;");
}

TEST_F(SeamsRealInput, APropertiesCallbackRemovesTheObjectItWasCalledFor)
{
    // Ctrl over the first crate and "p": its properties callback removes the crate. Ctrl over
    // the trader and "p": his properties callback clears the object list. Each is gone and the
    // editor goes on.
    const std::string result = Play(R"LUA(
function C_ObjProperties(id, name) asked, askedName = id, name RemoveModel(id) end
function ObjectProperties(kind, id) askedObject = id GoListRemoveAll() end
function Driver()
    WaitDrawn(5)
    local crate = {x = -260, y = 12, z = -40}
    Overhead(crate)
    AimAtPoint(crate)
    Rec("crate " .. A(Input(1, function() return asked end)))
    WaitDrawn(10)
    Rec("crate " .. A(askedName) .. " gone " .. A(TrnObjName(asked) == nil))
    local trader = Actor("trader")
    Overhead(go(trader, "pos"))
    AimAtPoint(go(trader, "boxMiddle", 0.5))
    Rec("trader " .. A(Input(2, function() return askedObject end)))
    WaitDrawn(10)
    Rec("trader gone " .. A(askedObject == trader and Actor("trader") == nil))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {At(seamsinput::kCtrlP), At(seamsinput::kCtrlP)});
    EXPECT_EQ(result, "crate 1;crate crate_1 gone 1;trader 1;trader gone 1;");
}

TEST_F(SeamsRealInput, TheBoxSelectionsMouseTextFreesTheLocationAndStartsANewGame)
{
    // Alt and a drag of the left button over the ground: the editor's box selection tells its
    // count through MouseText in the middle of the location's frame, and the script frees every
    // location and starts a new game. The frame goes on with its location; the new game, with its
    // hero and camera, comes once the frame is done.
    const std::string result = Play(R"LUA(
function MouseText(text)
    if told then return end
    told = text
    TrnMngrFree()
    StartGame(WorldFirstLocation())
end
function Driver()
    WaitDrawn(5)
    local p = go(TraceActor(), "pos")
    local ground = {x = p.x + 80, y = 0, z = p.z + 40}
    Overhead(ground)
    AimAtPoint(ground)
    Rec("told " .. A(Input(1, function() return told and TraceActor() and TrnName() == "meadow" end)))
    WaitDrawn(10)
    Rec("hero " .. A(TraceActor() ~= nil) .. " camera " .. A(CameraPos() ~= nil) .. " in " .. A(TrnName()))
    Finish()
end
CreateTask("Driver")
)LUA",
                                    {At({"keydown", "alt", "mousedown", "1", "sleep", "0.3", "mousemove_relative", "--",
                                         "60", "40", "sleep", "0.5", "mouseup", "1", "keyup", "alt"})});
    EXPECT_EQ(result, "told 1;hero 1 camera 1 in meadow;");
}
