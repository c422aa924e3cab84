// End to end: a quest of the quest generator in the real game program, headless, with the game's
// talk windows loaded from window files. The quest list kind comes from the program's own
// registration; entering the location makes the quest active and tracked; killing the quest's
// target runs the quest's onGlory, and wounding it does not.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/game/QuestGenerator.h"
#include "tools/gui/GuiGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

// A named namespace: the test files of this folder are compiled together.
namespace questgame {

namespace fs = std::filesystem;
using e2e::RunGame;
using e2e::RunResult;

constexpr const char* kModel = "data\\models\\walker\\walker.mdf";

LocationDescription QuestScene()
{
    LocationDescription d;
    d.path = "data\\locations\\qg\\qg.trn";
    d.width = 16;
    d.height = 16;
    d.cellSize = 50.0f;
    d.name = "qg";
    GeneratedTexture ground;
    ground.name = "data\\locations\\qg\\ground";
    d.textures.push_back(ground);
    d.teleports.emplace_back(-300.0f, 0.0f, -300.0f);
    return d;
}

GeneratedGuiControl Control(const std::string& kind, const std::string& name, float x, float y, float w, float h)
{
    GeneratedGuiControl c;
    c.kind = kind;
    c.name = name;
    c.x = x, c.y = y, c.w = w, c.h = h;
    return c;
}

// The tasks window with its quest list "tasks" and speaker list "dialogs" (each with a row
// template), and the text window with its caption and text.
std::vector<std::pair<std::string, GeneratedGuiWindow>> TalkWindows()
{
    GeneratedGuiWindow tasks;
    tasks.name = "tasks";
    tasks.screenSize = std::array<int, 2>{320, 240};
    tasks.size = std::array<int, 2>{100, 120};
    GeneratedGuiControl list = Control("TASK_LIST", "tasks", 0, 60, 100, 60);
    GeneratedGuiControl speakers = Control("DIALOG_FROM_LIST", "dialogs", 0, 120, 100, 60);
    GeneratedGuiControl row = Control("", "", 0, 20, 100, 20);
    row.partKey = "memoTmp";
    list.parts = {row};
    speakers.parts = {row};
    tasks.controls = {list, speakers};
    GeneratedGuiWindow text;
    text.name = "text_view";
    text.screenSize = std::array<int, 2>{320, 240};
    text.size = std::array<int, 2>{320, 60};
    text.controls = {Control("MEMO", "caption", 0, 20, 320, 20), Control("MEMO", "memo", 0, 60, 320, 40)};
    return {{"data\\gui\\tasks.gui", tasks}, {"data\\gui\\text_view.gui", text}};
}

const char* const kScript = R"LUA(log = ""
function Rec(s) log = log .. s .. ";" end
function A(v) if v == nil then return "nil" end return tostring(v) end
renders = 0
function Render() renders = renders + 1 end
function WaitDrawn(n) local r = renders while renders < r + n do NextTask() end end
function WaitFor(done, limit) local r = renders while not done() and renders < r + limit do NextTask() end end
function Finish() writeto("result.txt") write(log) writeto() Exit() end
function On_hunt_Glory() gloried = renders end

AddGUI("data\\gui\\tasks.gui")
AddGUI("data\\gui\\text_view.gui")
AddQuest("data\\quests\\hunt.qst")
TerrainLoad("data\\locations\\qg\\qg.trn")
TerrainEnableEditor(0)
-- Entering a location closes every window: the tasks window opens after it.
GUIVisible("tasks", 1)

function Driver()
    WaitDrawn(5)
    local quests = ListQuests()
    Rec("quests " .. getn(quests) .. " " .. A(quests[1]))
    Rec("tasks " .. A(GUIVisible("tasks")))
    -- The quest list exists only when the program registered its kind with the control factory.
    GUISetObjText("tasks", "tasks", "made")
    Rec("list " .. A(GUIObjText("tasks", "tasks")))
    go("target", "damage", 1)
    WaitDrawn(5)
    Rec("wounded " .. A(gloried))
    go("target", "damage", 100000)
    WaitFor(function() return gloried end, 200)
    Rec("killed " .. A(gloried ~= nil))
    Finish()
end
CreateTask("Driver")
)LUA";

class QuestGame : public e2e::GameDirectory {
protected:
    void SetUp() override
    {
        GameDirectory::SetUp();
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(QuestScene(), dir.str(), &error)) << error;
        ASSERT_TRUE(WriteGeneratedModel(ActorModel("walker", 1.0f, true), dir.str(), kModel, &error)) << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\hero.hero", kModel, HeroRows(20, 0)}, dir.str(), &error))
            << error;
        ASSERT_TRUE(WriteActorDefinition({"data\\actors\\giver.npc", kModel, {}}, dir.str(), &error)) << error;
        ActorDefinition target{"data\\actors\\target.enemy", kModel, {}};
        for (DefinitionRow& row : EnemyRows(50.0f, 0, 1.0f, "", "")) target.rows.push_back(row);
        ASSERT_TRUE(WriteActorDefinition(target, dir.str(), &error)) << error;
        testutil::WriteFile(dir / "data/locations/qg/qg.dyn",
                            "(obj \"data\\actors\\hero.hero\" (id 7)\n (pos 0.000 0.000 0.000)\n (trace)\n)\n"
                            "(obj \"data\\actors\\giver.npc\" (id 8)\n (pos 50.000 0.000 30.000)\n)\n"
                            "(obj \"data\\actors\\target.enemy\" (id 9)\n (pos 200.000 0.000 200.000)\n)\n");
        ASSERT_TRUE(WriteQuestFile(StandardQuestRows(0, "hunt", "giver", "", "target"), "data\\quests\\hunt.qst",
                                   dir.str(), &error))
            << error;
        ASSERT_TRUE(WriteTalkText({"Bring me its head."}, false, true, "data\\local\\hunt_task.txt", dir.str(), &error))
            << error;
        for (const auto& [path, window] : TalkWindows())
            ASSERT_TRUE(WriteGeneratedGuiWindow(window, dir.str(), path, &error)) << error;
    }
};

} // namespace questgame

using namespace questgame;

TEST_F(QuestGame, KillingTheQuestsTargetRunsItsGloryHook)
{
    Script("test_main.lua", questgame::kScript);
    const RunResult r = RunGame(dir.path(), {"-luamain", "test_main.lua"});
    ASSERT_FALSE(r.timedOut) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "quests 1 data\\quests\\hunt.qst;tasks 1;list made;wounded nil;killed 1;")
        << r.log;
}
