// The game object's side of the quests and dialogs: the hooks the objects below reach through the
// game-flow port (a destroyed object, the hero's items, the characters' talk topics and talk).
//
// The quests' glory and fail hooks and the texts of a talk are scripts run while the game walks
// its tracked quests and holds the speaker: each of these walks holds the engine busy
// (core/script/EngineBusy.h), so a hook that starts, loads or ends a game, or frees objects, has
// that done after the walk.
#include "actors/Actor.h"
#include "core/io/TextUtil.h"
#include "core/script/EngineBusy.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"

namespace {

void RefreshTalkTopicsOf(Location* location)
{
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (registry) registry->RefreshTalkTopics();
}

const char* PlaceOf(const GameObject& object)
{
    return object.GetLocation() ? object.GetLocation()->GetName() : nullptr;
}

} // namespace

void Game::CheckQuestTargets(GameObject& object)
{
    Location* location = Active();
    if (!location) return;
    const EngineBusy checking;
    // A glory or fail action runs a script that may change the tracked list (a quest activated,
    // reloaded, the visits cleared) or rename the location: walk a copy, by the name as it was.
    const char* name = location->GetName();
    const std::optional<std::string> place = name ? std::optional<std::string>(name) : std::nullopt;
    const std::vector<Quest*> tracked = trackedQuests_;
    for (Quest* quest : tracked) {
        if (!quest->whereDo.empty() && !(place && EqualNoCase(quest->whereDo, *place))) continue;
        if (quest->CheckKill(&object)) {
            std::erase(trackedQuests_, quest);
            GetTalkViews().MarkQuestRow(*quest, true);
        }
    }
}

void Game::RecheckQuestItems(const char* itemCodeName)
{
    const EngineBusy checking;
    bool changed = false;
    // A glory or fail action may run a script that changes the tracked list: walk a copy.
    const std::vector<Quest*> tracked = trackedQuests_;
    for (Quest* quest : tracked) {
        const bool failed = quest->failed;
        const bool glory = quest->glory;
        quest->CheckItems(itemCodeName);
        if (quest->failed != failed || quest->glory != glory) {
            Dialogs().UpdateQuestLinks(*quest);
            changed = true;
        }
    }
    if (changed) RefreshTalkTopicsOf(Active());
}

void Game::RecheckQuests(int /*reason*/) { RecheckQuestItems(nullptr); }

void Game::FreeQuests()
{
    trackedQuests_.clear();
    Quests().FreeAll();
    Dialogs().FreeAll();
}

GameFlowPort::TalkTopics Game::CollectTalkTopics(const char* speaker, const char* location)
{
    TalkTopics topics;
    std::vector<Quest*> done, current, talk;
    Quests().CollectFrom(speaker, &done, &current, &talk);
    std::vector<Dialog*> read, fresh;
    Dialogs().CollectFrom(speaker, location, &read, &fresh);
    topics.doneQuests = static_cast<int>(done.size());
    topics.currentQuests = static_cast<int>(current.size());
    topics.newQuests = static_cast<int>(talk.size());
    topics.readDialogs = static_cast<int>(read.size());
    topics.newDialogs = static_cast<int>(fresh.size());
    return topics;
}

bool Game::TalkAboutFirstTopic(GameObject& speakerObject, GameObject& listenerObject)
{
    auto* speaker = dynamic_cast<Actor*>(&speakerObject);
    auto* listener = dynamic_cast<Actor*>(&listenerObject);
    if (!speaker) return false;
    const EngineBusy talking;
    const char* name = speaker->Name().c_str();
    std::vector<Quest*> talk;
    Quests().CollectFrom(name, nullptr, nullptr, &talk);
    if (!talk.empty()) {
        Quest* quest = talk.front();
        if (quest->glory || quest->failed) {
            // The outcome is told: the giver takes what was brought and the quest is done.
            if (listener) quest->TakeItems(*listener);
            Quest::ShowText(quest, speaker, listener, quest->glory ? Quest::kGloryText : Quest::kFailText);
            quest->SetDone(true, true);
        } else {
            Quest::ShowText(quest, speaker, listener, Quest::kTaskText);
        }
        return true;
    }
    std::vector<Dialog*> fresh;
    Dialogs().CollectFrom(name, PlaceOf(*speaker), nullptr, &fresh);
    if (fresh.empty()) return false;
    Dialog::ShowText(fresh.front(), speaker, listener);
    return true;
}

bool Game::RepeatFirstReadDialog(GameObject& speakerObject, GameObject& listenerObject)
{
    auto* speaker = dynamic_cast<Actor*>(&speakerObject);
    if (!speaker) return false;
    const EngineBusy talking;
    std::vector<Dialog*> read;
    Dialogs().CollectFrom(speaker->Name().c_str(), PlaceOf(*speaker), &read, nullptr);
    if (read.empty()) return false;
    Dialog::ShowText(read.front(), speaker, dynamic_cast<Actor*>(&listenerObject));
    return true;
}
