// The game's per-frame flow: the hero's death shown once and taken away again, the automatic
// save three updating and rendering frames after a travel (a request of its own, cancelled by a
// location change it waited behind), the end asked for by a script in its place among the
// requests, location requests asked while the engine is busy (inside the location's update, a
// hook of a travel) run in the game's next turn and never lost, a started game's intro, a load
// that waits, and the video band.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CarriedItemsTestUtil.h"
#include "GameFlowTestUtil.h"
#include "actors/Actor.h"
#include "core/engine/FrameTiming.h"
#include "core/script/EngineBusy.h"
#include "core/script/ScriptHost.h"
#include "game/save/GameInfo.h"
#include "graphics/Background.h"
#include "objects/GameObject.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"

namespace {

using namespace gameflowtest;

// An object that asks the game for something from inside the location's update.
class AsksInUpdate : public GameObject {
public:
    void Update() override
    {
        if (!ask) return;
        const std::function<void()> asked = std::move(ask);
        ask = nullptr;
        asked();
    }
    std::function<void()> ask;
};

class GameFlow : public GameWorld {
protected:
    void SetUp() override
    {
        GameWorld::SetUp();
        StartScripting();
        ASSERT_NE(ScriptState, nullptr);
        locationUpdateEnabled = true;
        locationRenderEnabled = true;
    }
    void TearDown() override
    {
        locationUpdateEnabled = true;
        locationRenderEnabled = true;
        GameWorld::TearDown();
        CloseScripting();
    }
    void Lua(const std::string& code)
    {
        if (luaL_dostring(ScriptState, code.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(ScriptState, -1);
            lua_pop(ScriptState, 1);
        }
    }
    double LuaNumber(const char* global)
    {
        lua_getglobal(ScriptState, global);
        const double v = lua_isnumber(ScriptState, -1) ? lua_tonumber(ScriptState, -1) : -1.0;
        lua_pop(ScriptState, 1);
        return v;
    }
    std::string LuaString(const char* global)
    {
        lua_getglobal(ScriptState, global);
        const std::string v = lua_isstring(ScriptState, -1) ? lua_tostring(ScriptState, -1) : "(nil)";
        lua_pop(ScriptState, 1);
        return v;
    }
    static ObjectRegistry* Registry(Location* location)
    {
        return dynamic_cast<ObjectRegistry*>(location->objects.get());
    }
    // A bare actor the location's camera follows.
    Actor* MakeHero(Location* location)
    {
        auto owned = std::make_unique<Actor>();
        Actor* hero = owned.get();
        location->camera.targetId = Registry(location)->Add(std::move(owned));
        return hero;
    }
};

TEST_F(GameFlow, TheHerosDeathIsShownOnceAndTakenAwayWhenItLivesAgain)
{
    Lua("shown = 0 removed = 0 "
        "function HudText(text, time, colour, flag, extra) shown = shown + 1 lastTime = time lastFlag = flag end "
        "function HudTextRemove() removed = removed + 1 end");
    Location* a = game.CreateNewLocation(kA, 0, 0);
    Actor* hero = MakeHero(a);
    game.Update();
    EXPECT_EQ(LuaNumber("shown"), 0);

    hero->state |= ToDestroy::kDeadState;
    for (int frame = 0; frame < 3; ++frame) game.Update();
    EXPECT_EQ(LuaNumber("shown"), 1) << "once, not every frame";
    EXPECT_EQ(LuaNumber("lastTime"), 50000.0);
    EXPECT_EQ(LuaString("lastFlag"), "(nil)");
    EXPECT_EQ(background.fadeTo, 0x77773333u);

    // (Entering a location without an entry text removes the HUD line too.)
    const double removedBefore = LuaNumber("removed");
    hero->state &= ~ToDestroy::kDeadState;
    game.Update();
    game.Update();
    EXPECT_EQ(LuaNumber("removed"), removedBefore + 1);
    EXPECT_EQ(background.fadeTo >> 24, 0u) << "the tint goes";
}

TEST_F(GameFlow, OneUpdateRunsTheScriptsWorkThenTheRequestsInTheirOrderThenTheDeathWatch)
{
    Lua("log = '' "
        "function HudClear() log = log .. ' arrive' end "
        "function HudText(text) log = log .. ' death' end "
        "function Menu() log = log .. ' menu' end");
    Location* a = game.CreateNewLocation(kA, 0, 0);
    MakeHero(a);
    auto owned = std::make_unique<AsksInUpdate>();
    owned->ask = [this] { Lua("log = log .. ' asks'"); };
    Registry(a)->Add(std::move(owned));
    Lua("log = ''");
    game.Travel().Request(kB, "arrival", false);
    game.Update();
    EXPECT_EQ(LuaString("log"), " asks arrive");

    // The end asked for the turn is a request in its place: it ends the game before the death
    // watch, which then finds no game.
    Lua("log = ''");
    Location* b = game.Active();
    ASSERT_NE(b, a);
    MakeHero(b)->state |= ToDestroy::kDeadState;
    game.RequestEnd(false);
    game.Update();
    EXPECT_EQ(LuaString("log"), " menu");
    EXPECT_EQ(game.LoadedCount(), 0);
}

// The automatic save of a game with a hero of its own definition, in the user's save directory.
Game* askingGame = nullptr;
int AskForLoad(lua_State* /*L*/)
{
    askingGame->Saves().RequestLoad(std::string("before.sav"), false);
    return 0;
}
// The intro's TerrainLoad(): the location the started game waits with.
int LoadPending(lua_State* /*L*/)
{
    askingGame->RequestPendingLocation();
    return 0;
}

class AutomaticSave : public carriedtest::SaveCarriedItems {
protected:
    void SetUp() override
    {
        SaveCarriedItems::SetUp();
        if (HasFatalFailure()) return;
        StartScripting();
        ASSERT_NE(ScriptState, nullptr);
        askingGame = &game;
        lua_register(ScriptState, "AskForLoad", AskForLoad);
        locationUpdateEnabled = true;
        locationRenderEnabled = true;
        Location* a = game.CreateNewLocation(kA, 0, 0);
        ASSERT_NE(a, nullptr);
        GameObject* hero = CreateGameObject(*Registry(a), "data\\actors\\h.hero", nullptr, true, nullptr);
        ASSERT_NE(hero, nullptr);
        a->camera.targetId = hero->scriptId;
    }
    void TearDown() override
    {
        SaveCarriedItems::TearDown();
        askingGame = nullptr;
        CloseScripting();
    }
    std::filesystem::path Saves() const { return roots.Base() / "save" / "save" / "user_0"; }
    bool Written() const { return std::filesystem::exists(Saves() / "auto_save.sav"); }
};

TEST_F(AutomaticSave, FollowsATravelAfterThreeFramesThatUpdateAndRender)
{
    game.Travel().Request(kB, "arrival", false);
    // The travel arms the countdown; the arrival's own frame, in play, is the first of the three.
    game.Update();
    ASSERT_EQ(Key(game.Active()), kB);
    locationUpdateEnabled = false; // a cutscene: the countdown waits
    for (int frame = 0; frame < 5; ++frame) game.Update();
    locationUpdateEnabled = true;
    locationRenderEnabled = false;
    game.Update();
    locationRenderEnabled = true;
    game.Saves().WaitForBackgroundSave();
    EXPECT_FALSE(Written()) << "the frames that did not update or render do not count";
    game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_FALSE(Written());
    game.Update();
    game.Saves().WaitForBackgroundSave();
    ASSERT_TRUE(Written());
    GameInfo info;
    ASSERT_TRUE(info.Read((Saves() / "auto_save.inf").string()));
    EXPECT_EQ(info.title, "gme.autoSave");
    EXPECT_NE(info.flags & GameInfo::kLocalisedTitle, 0u);
    // Once: the file is not written again.
    std::filesystem::remove(Saves() / "auto_save.sav");
    for (int frame = 0; frame < 5; ++frame) game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_FALSE(Written());
}

TEST_F(AutomaticSave, NoneWithoutTravellersOrWithTheSwitchOff)
{
    // A location loaded without a hero carried: nobody travels.
    game.CreateNewLocation(kC, 0, 0);
    game.Travel().Request(kB, nullptr, false);
    for (int frame = 0; frame < 5; ++frame) game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_FALSE(Written());

    game.CreateNewLocation(kA, 0, 0);
    GameObject* hero = CreateGameObject(*Registry(game.Active()), "data\\actors\\h.hero", nullptr, true, nullptr);
    ASSERT_NE(hero, nullptr);
    game.Active()->camera.targetId = hero->scriptId;
    game.SetAutoSaveEnabled(false);
    game.Travel().Request(kC, nullptr, false);
    for (int frame = 0; frame < 5; ++frame) game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_FALSE(Written());
}

TEST_F(AutomaticSave, WaitsBehindARequestAskedBeforeItAndIsCancelledByItsLocationChange)
{
    ASSERT_TRUE(SaveNow(game, "before.sav", "before"));
    game.Travel().Request(kB, "arrival", false);
    game.Update();
    game.Update();
    // The hero dies in the countdown's last frame: the death's text asks for a load after the
    // turn's requests ran, so the load waits for the next frame's turn, and the automatic save
    // asked after it waits behind it.
    ASSERT_EQ(luaL_dostring(ScriptState, "function HudText() AskForLoad() end"), 0);
    auto* hero = dynamic_cast<ToDestroy*>(game.GetHero());
    ASSERT_NE(hero, nullptr);
    hero->state |= ToDestroy::kDeadState;
    game.Update();
    EXPECT_EQ(Key(game.Active()), kB) << "the load waits for the next turn";
    game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_EQ(Key(game.Active()), kA) << "the load ran";
    EXPECT_FALSE(Written()) << "the automatic save in b was cancelled by the load it waited behind";
}

TEST_F(GameFlow, AnEndAskedForEndsTheGameInTheNextUpdate)
{
    Lua("menus = 0 function Menu() menus = menus + 1 end");
    game.CreateNewLocation(kA, 0, 0);
    game.RequestEnd(false);
    EXPECT_NE(game.Active(), nullptr) << "nothing before the update";
    game.Update();
    EXPECT_EQ(game.Active(), nullptr);
    EXPECT_EQ(game.LoadedCount(), 0);
    EXPECT_EQ(LuaNumber("menus"), 1);
    game.Update();
    EXPECT_EQ(LuaNumber("menus"), 1);
}

TEST_F(GameFlow, AnEndForTheTurnIsTakenBackOnlyByANewGameOrALoadAskedAfterIt)
{
    askingGame = &game;
    lua_register(ScriptState, "TerrainLoad", LoadPending);
    Lua("menus = 0 function Menu() menus = menus + 1 end "
        "intros = 0 function Intro() intros = intros + 1 TerrainLoad() end");
    struct Case {
        const char* what;
        std::function<void()> after;
        int menus;
        const char* active;
    };
    const Case cases[] = {
        {"a new game", [this] { game.RequestStart(kB); }, 0, kB},
        {"every location freed", [this] { game.FreeAll(); }, 1, "(none)"},
        {"a location loaded", [this] { game.CreateNewLocation(kC, 0, 0); }, 1, kC},
    };
    for (const Case& c : cases) {
        game.Free();
        game.CreateNewLocation(kA, 0, 0);
        Lua("menus = 0");
        game.RequestEnd(false);
        c.after();
        game.Update();
        EXPECT_EQ(LuaNumber("menus"), c.menus) << c.what;
        EXPECT_EQ(Key(game.Active()), c.active) << c.what;
    }
}

TEST_F(GameFlow, LocationWorkAskedInsideTheLocationsUpdateRunsAfterIt)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    auto owned = std::make_unique<AsksInUpdate>();
    AsksInUpdate* asker = owned.get();
    Registry(a)->Add(std::move(owned));
    asker->ask = [this] { game.FreeAll(); };
    game.Update();
    EXPECT_EQ(game.LoadedCount(), 0);

    // Outside the update a request runs at once.
    EXPECT_EQ(Key(game.CreateNewLocation(kB, 0, 0)), kB);
    EXPECT_EQ(Key(game.Active()), kB);
}

// The location request the scripts' AskForC() makes: location c, loaded and made active.
int AskForC(lua_State* /*L*/)
{
    askingGame->CreateNewLocation(kC, 0, 0);
    return 0;
}

// An object that adds " update" to the script's log in its location's next update.
class LogsItsUpdate : public GameObject {
public:
    void Update() override
    {
        if (logged_) return;
        logged_ = true;
        if (luaL_dostring(ScriptState, "log = log .. ' update'") != 0) lua_pop(ScriptState, 1);
    }

private:
    bool logged_ = false;
};

TEST_F(GameFlow, LocationWorkAskedWhileTheEngineIsBusyWaitsForTheNextTurnAndIsNeverLost)
{
    askingGame = &game;
    lua_register(ScriptState, "AskForC", AskForC);
    Location* a = game.CreateNewLocation(kA, 0, 0);
    MakeHero(a);
    Registry(a)->Add(std::make_unique<LogsItsUpdate>());

    // Asked from work of the engine that calls out (a hook, a walk): it waits, not run.
    {
        const EngineBusy hook;
        Lua("log = '' AskForC()");
        EXPECT_EQ(game.Active(), a);
    }
    EXPECT_EQ(game.Active(), a) << "the request waits for the game's turn, not for the scope's end";
    game.Update();
    EXPECT_EQ(LuaString("log"), " update") << "the frame's turn comes after the location's update";
    EXPECT_EQ(Key(game.Active()), kC);

    // Asked by the arrival's hooks, after this frame's turn: the next frame runs it at its top,
    // before the location's update; nothing is lost on the way.
    Lua("log = '' function HudClear() log = log .. ' arrive' HudClear = nil AskForC() end");
    game.Travel().Request(kB, "arrival", false);
    game.Update();
    Location* b = game.Active();
    EXPECT_EQ(Key(b), kB);
    EXPECT_EQ(LuaString("log"), " arrive");
    Registry(b)->Add(std::make_unique<LogsItsUpdate>());
    game.Update();
    EXPECT_EQ(Key(game.Active()), kC);
    EXPECT_EQ(LuaString("log"), " arrive") << "c was made active before b's update";
    askingGame = nullptr;
}

TEST_F(GameFlow, AStartedGameWaitsWithItsLocationForTheIntro)
{
    // The intro loads the pending location with the script function it is given the name of.
    Lua("intro = nil function Intro(how) intro = how end");
    game.CreateNewLocation(kB, 0, 0);
    game.RequestStart(kA);
    EXPECT_EQ(LuaString("intro"), "TerrainLoad");
    EXPECT_EQ(game.LoadedCount(), 0) << "the game before is freed";
    game.RequestPendingLocation();
    EXPECT_EQ(Key(game.Active()), kA);
    // Loaded once: the location is no longer waiting.
    game.RequestPendingLocation();
    EXPECT_EQ(game.LoadedCount(), 1);
}

TEST_F(GameFlow, AStartedGameInEditorModeLoadsAtOnceWithoutTheIntro)
{
    Lua("intro = nil function Intro(how) intro = how end");
    game.editorMode = true;
    game.RequestStart(kA);
    EXPECT_EQ(Key(game.Active()), kA);
    EXPECT_EQ(LuaString("intro"), "(nil)");
}

// A load that waits for its turn changes nothing of the running game until it runs, and reads
// its save then: a save asked before it writes the file it loads.
class LoadRequest : public carriedtest::SaveCarriedItems {};

TEST_F(LoadRequest, AWaitingLoadReadsItsSaveAndChangesTheGameOnlyInItsTurn)
{
    Location* a = game.CreateNewLocation(kA, 0, 0);
    ASSERT_NE(a, nullptr);
    GameObject* hero = CreateGameObject(*Registry(a), "data\\actors\\h.hero", nullptr, true, nullptr);
    ASSERT_NE(hero, nullptr);
    a->camera.targetId = hero->scriptId;
    ASSERT_TRUE(SaveNow(game, "kept.sav", "kept"));
    timeScale = 0.25;
    std::optional<SaveGames::Ticket> save, load;
    {
        const EngineBusy hook;
        hero->SetPosition(Vector3(40.0f, 0.0f, -60.0f));
        save = game.Saves().RequestSave(SaveGames::SaveRequest{"kept.sav", std::string("kept again")}, false);
        load = game.Saves().RequestLoad(std::string("save\\user_0\\kept.sav"), false);
    }
    ASSERT_TRUE(save && save->waits);
    ASSERT_TRUE(load && load->waits);
    EXPECT_EQ(timeScale, 0.25);
    EXPECT_EQ(game.Active(), a);
    hero->SetPosition(Vector3(10.0f, 0.0f, -10.0f));
    game.Update();
    game.Saves().WaitForBackgroundSave();
    EXPECT_EQ(timeScale, 1.0);
    Actor* loaded = game.GetHero();
    ASSERT_NE(loaded, nullptr);
    Vector3 where;
    loaded->GetPosition(where);
    EXPECT_EQ(where.x, 10.0f) << "the save asked before the load wrote what it loads";
    timeScale = 1.0;
}

TEST(GameVideo, TheVideoBandIsCentredAndAtMost640By320)
{
    // In the screen's own pixels, whatever the window's place on the desktop: 640 x 320 in the
    // middle of a larger screen, else the largest band of that shape that fits.
    struct Case {
        int width, height;
        Game::VideoRect band;
    };
    const Case cases[] = {
        {1024, 768, {192, 224, 640, 320}}, {800, 600, {80, 140, 640, 320}}, {640, 480, {0, 80, 640, 320}},
        {320, 240, {0, 40, 320, 160}},     {1280, 200, {440, 0, 400, 200}}, {0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Game::VideoRect r = Game::VideoBand(c.width, c.height);
        EXPECT_EQ(r.x, c.band.x) << c.width << "x" << c.height;
        EXPECT_EQ(r.y, c.band.y) << c.width << "x" << c.height;
        EXPECT_EQ(r.w, c.band.w) << c.width << "x" << c.height;
        EXPECT_EQ(r.h, c.band.h) << c.width << "x" << c.height;
    }
}

} // namespace
