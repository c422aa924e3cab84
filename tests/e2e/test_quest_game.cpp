// End to end: a quest of the quest generator in the real game program, headless, with the game's
// talk windows loaded from window files. The quest list kind comes from the program's own
// registration; entering the location makes the quest active and tracked; killing the quest's
// target runs the quest's onGlory, and wounding it does not.
#include <gtest/gtest.h>

#include "GameRunner.h"
#include "RealInput.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/actors/RandomItemGenerator.h"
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

namespace questgame {

// The player's side of the quest, with real mouse events on a virtual display: the camera follows
// the hero (the game's hero is the actor the camera follows), so before each click on the giver
// the script waits until the view rests and writes where the camera and the giver are; the test
// aims through that view. Random item definitions for the quest's reward; a button in the text
// window that closes it.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTagWidth = 10;
constexpr std::uint32_t kPlain = 0x0000FF;
constexpr std::uint32_t kMarked = 0xFF0000;

// The pixels of that colour at the left edge of the tasks window (the tags of its quest rows).
int TagPixels(const e2e::Picture& shot, std::uint32_t colour)
{
    int n = 0;
    for (int y = kHeight - 120; y < kHeight; ++y)
        for (int x = 0; x < kTagWidth; ++x) n += e2e::NearColour(shot.At(x, y), colour, 8) ? 1 : 0;
    return n;
}

const std::string kPlayerScript = std::string(e2e::kInputScript) + R"LUA(
function dist(p, q) return sqrt((p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z)) end
function On_hunt_Glory() gloried = renders end
function CloseText() GUIVisible("text_view", 0) end
function TextOpen() return GUIVisible("text_view") == 1 end
function TextClosed() return GUIVisible("text_view") ~= 1 end

LoadRandomItemDefs("data\\config\\ri.txt")
AddGUI("data\\gui\\tasks.gui")
AddGUI("data\\gui\\text_view.gui")
AddQuest("data\\quests\\hunt.qst")
TerrainLoad("data\\locations\\qg\\qg.trn")
TerrainEnableEditor(0)
GUIVisible("tasks", 1)

-- The ids of the 3D objects that are not in the set (a table of ids).
function NewObjects(known)
    local all, fresh = ObjectList("OBJECT3D"), {}
    for i = 1, getn(all) do if not known[all[i]] then tinsert(fresh, all[i]) end end
    return fresh
end

function Driver()
    WaitDrawn(5)
    ActivateQuest("data\\quests\\hunt.qst")
    WaitDrawn(2)
    -- A click on the giver: the hero walks to it and is told the task.
    Aim("giver")
    Input(1, TextOpen, 600)
    Rec("task text " .. A(TextOpen()))
    Rec("hero at giver " .. A(dist(go("hero", "pos"), go("giver", "pos")) < 80))
    Input(2, TextClosed, 100)
    Rec("task closed " .. A(TextClosed()))
    WaitDrawn(3)
    ScreenShot("taken_shot")
    WaitDrawn(3)
    go("target", "damage", 100000)
    WaitFor(function() return gloried end, 200)
    Rec("gloried " .. A(gloried ~= nil))
    WaitDrawn(3)
    ScreenShot("glory_shot")
    -- The giver is clicked again: it tells the outcome; closing that text gives the reward.
    local known = {}
    local all = ObjectList("OBJECT3D")
    for i = 1, getn(all) do known[all[i]] = 1 end
    Aim("giver")
    Input(3, TextOpen, 600)
    Rec("glory text " .. A(TextOpen()))
    Input(4, TextClosed, 100)
    WaitDrawn(3)
    local rewards = NewObjects(known)
    Rec("rewards " .. getn(rewards))
    if getn(rewards) > 0 then Rec("at the hero's feet " .. A(dist(go(rewards[1], "pos"), go("hero", "pos")) < 100)) end
    Finish()
end
CreateTask("Driver")
)LUA";

class QuestGameRealInput : public QuestGame {
protected:
    void SetUp() override
    {
        QuestGame::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        if (!display.Start(&why)) GTEST_SKIP() << why;
        std::string error;
        ASSERT_TRUE(WriteStandardRandomItems(2, "data\\config\\ri.txt", dir.str(), &error)) << error;
        ASSERT_TRUE(WriteTalkText({"Well done."}, false, true, "data\\local\\hunt_glory.txt", dir.str(), &error))
            << error;
        // The quest list's rows carry a tag picture on their left: blue, red for a marked row.
        GeneratedGuiWindow tasks = TalkWindows()[0].second;
        GeneratedGuiControl tag = Control("", "", 0, 20, kTagWidth, 20);
        tag.partKey = "tagLeft";
        for (const char* state : {"off", "on", "off_sel", "on_sel"})
            for (const bool marked : {false, true}) {
                GeneratedGuiImage image;
                image.name = std::string(state) + (marked ? "_red" : "");
                image.file = "data\\gui\\tag_" + image.name;
                image.colour = marked ? kMarked : kPlain;
                image.w = kTagWidth;
                image.h = 20;
                image.screenW = kWidth;
                image.screenH = kHeight;
                tag.images.push_back(image);
            }
        tasks.controls[0].parts.push_back(tag);
        ASSERT_TRUE(WriteGeneratedGuiWindow(tasks, dir.str(), "data\\gui\\tasks.gui", &error)) << error;
        GeneratedGuiWindow text = TalkWindows()[1].second;
        text.controls[0].w = 250; // the caption leaves room for the button beside it
        GeneratedGuiControl close = Control("BUTTON", "close", 260, 20, 60, 20);
        close.keys = {"(onClick \"CloseText\")"};
        text.controls.push_back(close);
        ASSERT_TRUE(WriteGeneratedGuiWindow(text, dir.str(), "data\\gui\\text_view.gui", &error)) << error;
    }

    // A left click at window coordinates.
    e2e::InputPhase Click(int x, int y) const
    {
        return [this, x, y](const std::string& window) { EXPECT_TRUE(display.LeftClick(window, x, y)); };
    }

    e2e::InputPhase ClickAimed() const { return e2e::AimedClick(display, dir.path()); }

    e2e::VirtualDisplay display;
};

} // namespace questgame

TEST_F(QuestGameRealInput, ClickingTheGiverTakesTheQuestAndItsRewardFallsAtTheHerosFeet)
{
    Script("test_main.lua", questgame::kPlayerScript);
    // The text window is a strip of 60 rows along the bottom of the screen; its close button is
    // at the right end of the strip's top row of controls (window rows 0..19).
    const int closeX = 290, closeY = questgame::kHeight - 60 + 10;
    const e2e::RunResult r =
        e2e::RunGameWithInput(display, dir.path(), {"-luamain", "test_main.lua"},
                              {ClickAimed(), Click(closeX, closeY), ClickAimed(), Click(closeX, closeY)});
    ASSERT_TRUE(r.exited) << r.log;
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(Exists("script_error.log")) << testutil::ReadFile(dir / "script_error.log");
    EXPECT_EQ(testutil::ReadFile(dir / "result.txt"),
              "task text 1;hero at giver 1;task closed 1;gloried 1;glory text 1;rewards 1;"
              "at the hero's feet 1;")
        << r.log;
    // The quest's row: its tag plain while the task is under way, marked once the target died.
    e2e::Picture taken, glory;
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "taken_shot.tga"), &taken));
    ASSERT_TRUE(e2e::DecodeTga(testutil::ReadFile(dir / "glory_shot.tga"), &glory));
    ASSERT_EQ(taken.width, questgame::kWidth);
    EXPECT_GT(TagPixels(taken, kPlain), 0);
    EXPECT_EQ(TagPixels(taken, kMarked), 0);
    EXPECT_GT(TagPixels(glory, kMarked), 0);
    EXPECT_EQ(TagPixels(glory, kPlain), 0);
}
