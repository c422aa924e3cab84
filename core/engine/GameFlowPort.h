// The port of the game flow and saves: what the engine's frame loop, the scene objects (the active
// location, travel), the locations (the loaded locations, the mouse control, the quests) and the
// game objects (quest targets, the item level) need of the game built above them.
//
// One abstract class with do-nothing defaults: no rules, no per-frame game work, no active
// location, no travel, the locations keep their own host of loaded locations, no quest is checked
// and items are made at level 1. The program's entry installs the game's object
// (SetGameFlowPort); not owned, null restores the default.
#pragma once

class GameObject;
struct Vector3;
class LocationHost;
class SceneLocation;
class TELEPORT;
class WorldObject;

class GameFlowPort {
public:
    virtual ~GameFlowPort() = default;

    // ---------------------------------------------------------------- the engine
    virtual void LoadRules() {}  // Game::LoadRules (the rules file, light limits)
    virtual void Update() {}     // Game::Update (once per frame)
    virtual void Shutdown() {}   // Game::Shutdown
    virtual void FreeQuests() {} // QuestList::FreeAll
    // The developer keys that switch and close loaded locations (once per frame, before the GUI).
    virtual void DeveloperKeys() {}

    // ---------------------------------------------------------------- scene objects
    // The location being played (the one effects go to and whose light meshes bake with);
    // null before a location is loaded.
    virtual SceneLocation* ActiveLocation() { return nullptr; }
    // Adds the location to the available travel destinations.
    virtual void AddAvailableFromLocation(SceneLocation* /*location*/) {}
    // Hands the teleport's travel destination to the game, which travels in its next update.
    virtual void RequestTravelFromTeleport(TELEPORT* /*teleport*/) {}

    // ---------------------------------------------------------------- locations
    // The game object's host of the loaded locations (location/LocationHost.h); null (the
    // default): the locations' own host.
    virtual LocationHost* Host() { return nullptr; }
    // A click on a game object under the cursor (walk to, talk, attack, take); the cursor image
    // it shows comes back. With a mouse-action object under the cursor too, the object only names
    // itself: the click and the cursor belong to the mouse action.
    virtual const char* ActOnObject(WorldObject* /*hero*/, WorldObject* /*object*/, bool /*clicked*/, bool /*shift*/,
                                    bool /*overMouseAction*/)
    {
        return nullptr;
    }
    // The quests look at the world again (the location editor changed the followed object).
    virtual void RecheckQuests(int /*reason*/) {}

    // ---------------------------------------------------------------- objects
    // Tests the quest targets tracked in the active location against a destroyed object.
    virtual void CheckQuestTargets(GameObject& /*object*/) {}
    // The level of generated and re-rolled items.
    virtual float ItemGenerationLevel() { return 1.0f; }

    // ---------------------------------------------------------------- actors
    // A number of the rules file ("maxResist", "expLevel1" ...); the fallback when the game has
    // no rules or no such value.
    virtual float RuleValue(const char* /*name*/, float fallback) { return fallback; }
    // A developer switch of the cheat commands ("immortal", "super damage", "super items",
    // "ai off"); off without a game.
    virtual bool CheatOn(const char* /*name*/) { return false; }
    // Whether the portal's far end (the home location) is not the active location; false
    // without a game.
    virtual bool IsPortalElsewhere() { return false; }
    // Opens the portal home at the point for the hero; nothing without a game.
    virtual void UsePortal(const Vector3& /*position*/) {}

    // ---------------------------------------------------------------- talk
    // What a character (by its name) has to talk about in a location (its name, null: any): the
    // quests it gave that are done, under way, and to talk about (new, or their outcome untold),
    // and its dialogs read and new. None without a game.
    struct TalkTopics {
        int doneQuests = 0;
        int currentQuests = 0;
        int newQuests = 0;
        int readDialogs = 0;
        int newDialogs = 0;
    };
    virtual TalkTopics CollectTalkTopics(const char* /*speaker*/, const char* /*location*/) { return {}; }
    // The speaker talks to the listener about its first topic: its first quest to talk about
    // (the outcome when there is one, else the task), or else its first new dialog. False when it
    // has nothing to say.
    virtual bool TalkAboutFirstTopic(GameObject& /*speaker*/, GameObject& /*listener*/) { return false; }
    // The speaker repeats its first read dialog to the listener; false when it has none.
    virtual bool RepeatFirstReadDialog(GameObject& /*speaker*/, GameObject& /*listener*/) { return false; }
};

namespace ports {
GameFlowPort& GameFlow();
void SetGameFlowPort(GameFlowPort* port);
} // namespace ports
