// Shared helpers of the quest and dialog tests: a game directory (the working directory) with the
// walker actor model and a small loaded location that the game flow reports as the active one;
// its developer objects are the test's own (areas and other objects by name) and its camera
// follows the test's hero. Quest and dialog files come from the generator of tools/game.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorsSubsystem.h"
#include "actors/Item.h"
#include "core/engine/GameFlowPort.h"
#include "core/text/Local.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "gui/GuiControl.h"
#include "gui/GuiWindow.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/Area.h"
#include "scene/AreaTrigger.h"
#include "tests/actors/ActorTestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/objects/LocationTestUtil.h"
#include "tools/game/QuestGenerator.h"

namespace questtest {

// A loaded location whose developer objects and followed actor the test sets.
class QuestLocation : public Location {
public:
    BASE_OBJECT* FindDevObjectByName(const char* wanted) override
    {
        auto it = devByName.find(wanted ? wanted : "");
        return it == devByName.end() ? nullptr : it->second;
    }
    Object* CameraTargetActor() override { return hero; }

    std::map<std::string, BASE_OBJECT*> devByName;
    Actor* hero = nullptr;
};

// The game flow of the tests: the test's location is the active one; the characters' talk goes
// to a game object of the test's own (not installed, so the location stays the test's).
class QuestFlow : public GameFlowPort {
public:
    SceneLocation* ActiveLocation() override { return active; }
    float ItemGenerationLevel() override { return progress; }
    TalkTopics CollectTalkTopics(const char* speaker, const char* place) override
    {
        return game.CollectTalkTopics(speaker, place);
    }
    bool TalkAboutFirstTopic(GameObject& speaker, GameObject& listener) override
    {
        return game.TalkAboutFirstTopic(speaker, listener);
    }
    bool RepeatFirstReadDialog(GameObject& speaker, GameObject& listener) override
    {
        return game.RepeatFirstReadDialog(speaker, listener);
    }
    SceneLocation* active = nullptr;
    float progress = 0.5f;
    Game game;
};

// The message box and the tasks window's lists, recorded: a window is "opened" when the test
// says so (a stand-in window the test owns, so its close callback can be run).
class RecordingViews : public TalkViews {
public:
    void ShowQuestRow(Quest& quest, bool listed) override { rows[quest.name] = listed; }
    void MarkQuestRow(Quest& quest, bool marked) override { marks[quest.name] = marked; }
    void AddDialogSpeaker(const char* name) override { speakers.emplace_back(name); }
    GuiWindow* ShowMessageBox(const char* window, const char* textFile, const char* caption,
                              const GuiImage* /*picture*/, bool playVoice) override
    {
        shown.push_back({window ? window : "", textFile ? textFile : "", caption ? caption : "", playVoice});
        return opens ? &box : nullptr;
    }
    struct Shown {
        std::string window, textFile, caption;
        bool voice = false;
    };
    std::map<std::string, bool> rows, marks;
    std::vector<std::string> speakers;
    std::vector<Shown> shown;
    bool opens = true;
    GuiWindow box;
};

class QuestWorld : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        ports::SetObjectsPort(&objects);
        ports::SetActorsPort(&actors);
        ports::SetGameFlowPort(&flow);
        SetTalkViews(&views);
        game = std::make_unique<actortest::ActorGameDir>();
        ASSERT_TRUE(game->written) << game->error;
        std::string error;
        ASSERT_TRUE(objtest::WriteSmallLocation(&error)) << error;
        location = std::make_unique<QuestLocation>();
        location->Load(objtest::kSmallLocation);
        registry = dynamic_cast<ObjectRegistry*>(location->objects.get());
        ASSERT_NE(registry, nullptr);
        flow.active = location.get();
        localStrings.Clear();
    }
    void TearDown() override
    {
        Quests().FreeAll();
        Dialogs().FreeAll();
        location.reset();
        game.reset();
        localStrings.Clear();
        SetTalkViews(nullptr);
        ports::SetGameFlowPort(nullptr);
        ports::SetActorsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptFixture::TearDown();
    }

    // An actor of the class (Actor, or a derived class) named name in the location.
    template <class T = Actor>
    T& Spawn(const std::string& name, const Vector3& at = Vector3(-63, 0, -37))
    {
        game->WriteActor("data\\actors\\w.actor", {"(walkSpeed 50)"});
        auto owned = std::make_unique<T>();
        T* actor = owned.get();
        owned->Load("data\\actors\\w.actor", false);
        owned->SetName(name.c_str());
        registry->Add(std::move(owned));
        actor->PlaceExact(at, false);
        return *actor;
    }
    // An item of the code name carried by the actor.
    void Give(Actor& actor, const std::string& codeName)
    {
        const std::string path = "data\\items\\" + codeName + ".item";
        Write(path, "(codeName " + codeName + ")\n");
        auto item = std::make_unique<Item>();
        item->Load(path.c_str(), false);
        actor.AddItem(std::move(item));
    }
    // An AREA named name holding the ids inside.
    AREA& AddArea(const std::string& name, std::vector<std::int32_t> inside)
    {
        auto trigger = std::make_unique<AreaTrigger>();
        trigger->inside = std::move(inside);
        auto area = std::make_unique<AREA>();
        area->location = location.get();
        area->trigger = trigger.get();
        AREA& ref = *area;
        location->devByName[name] = area.get();
        triggers.push_back(std::move(trigger));
        areas.push_back(std::move(area));
        return ref;
    }
    void Write(const std::string& path, const std::string& text) const
    {
        testutil::WriteFile(game->dir.path() / actortest::ActorGameDir::DataPathToRelative(path), text);
    }
    void WriteRows(const std::string& path, const std::vector<DefinitionRow>& rows) const
    {
        std::string error;
        ASSERT_TRUE(WriteQuestFile(rows, path, game->dir.str(), &error)) << error;
    }
    std::string Global(const char* name)
    {
        lua_getglobal(L, name);
        const char* text = lua_tostring(L, -1);
        std::string value = text ? text : "nil";
        lua_pop(L, 1);
        return value;
    }

    ObjectsSubsystem objects;
    ActorsSubsystem actors;
    QuestFlow flow;
    RecordingViews views;
    std::unique_ptr<actortest::ActorGameDir> game;
    std::unique_ptr<QuestLocation> location;
    ObjectRegistry* registry = nullptr;
    std::vector<std::unique_ptr<AreaTrigger>> triggers;
    std::vector<std::unique_ptr<AREA>> areas;
    AREA_POINT notAnArea;
};

} // namespace questtest
