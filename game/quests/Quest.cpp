/*
 * Carries one quest from its definition file to its outcome and shows its texts. Read fills the
 * texts and conditions; CheckKill and CheckItems then judge the conditions, set glory or failed
 * and run the matching script. ShowText marks the quest taken once its window opens, and SetDone
 * closes it after the outcome is told. Each condition keeps its own done flag, and the quest is
 * won when all its tasks have theirs set. Changes to taken and done can be passed on to the tied
 * dialogs and the talk topics.
 */
#include "game/quests/Quest.h"

#include <cstring>

#include "actors/Actor.h"
#include "core/base/Exception.h"
#include "core/engine/GameFlowPort.h"
#include "core/io/TextUtil.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "game/quests/DialogList.h"
#include "game/quests/TalkViews.h"
#include "graphics/GuiImage.h"
#include "graphics/ImageLibrary.h"
#include "location/Location.h"
#include "location/ScriptCallbacks.h"
#include "objects/ObjectRegistry.h"
#include "scene/DefinitionFile.h"

namespace {

constexpr std::uint32_t kGloryMessageColour = 0xFFF5E0AAu;

std::string Word(ParconCursor& cursor)
{
    // A missing word becomes an empty string, as a std::string must not be built from null.
    const char* word = cursor.NextString();
    return word ? std::string(word) : std::string();
}

// Null when there is no active location or it is not a Location; the cast accepts a null pointer.
Location* ActiveGameLocation() { return dynamic_cast<Location*>(ports::GameFlow().ActiveLocation()); }

void RefreshActiveTalkTopics()
{
    Location* location = ActiveGameLocation();
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (registry) registry->RefreshTalkTopics();
}

void RefreshAfter(const Quest& quest, bool refresh)
{
    if (!refresh) return;
    // The links come first: Game::CollectTalkTopics leaves out deactivated dialogs, so topics
    // refreshed earlier could rest on old flags.
    Dialogs().UpdateQuestLinks(quest);
    RefreshActiveTalkTopics();
}

// Judges the conditions against a destroyed object; the number met afterwards.
std::size_t CountMet(std::vector<std::unique_ptr<QuestTask>>& conditions, std::int32_t id, std::uint32_t typeBits,
                     const char* name)
{
    std::size_t met = 0;
    for (auto& task : conditions) {
        // BRING conditions are judged by CheckItems and not here, but one already done still
        // counts. With one kill task and one finished BRING task, the kill brings the count to 2
        // of 2.
        if (!task->done && task->GetKind() != QuestTask::kBring) task->CheckDestroyed(id, typeBits, name);
        if (task->done) ++met;
    }
    return met;
}

} // namespace

Quest::Quest() = default;
Quest::~Quest() = default;

void Quest::ReadList(const ParconNode& list)
{
    const char* key = list.Name();
    if (!key) return;
    ParconCursor cursor(&list, 0);
    if (std::strcmp(key, "title") == 0) {
        title = Word(cursor);
    } else if (std::strcmp(key, "from") == 0) {
        from = Word(cursor);
    } else if (std::strcmp(key, "whereActive") == 0) {
        whereActive = Word(cursor);
    } else if (std::strcmp(key, "whereDo") == 0) {
        whereDo = Word(cursor);
    } else if (std::strcmp(key, "taskTxt") == 0) {
        taskTxt = Word(cursor);
    } else if (std::strcmp(key, "gloryTxt") == 0) {
        gloryTxt = Word(cursor);
    } else if (std::strcmp(key, "failTxt") == 0) {
        failTxt = Word(cursor);
    } else if (std::strcmp(key, "gloryMsg") == 0) {
        gloryMsg = Word(cursor);
    } else if (std::strcmp(key, "task") == 0) {
        // Each task list adds a condition, whereas a repeated text key overwrites the earlier one.
        // A null result is dropped, so the loops over the conditions can dereference every entry.
        if (auto task = CreateQuestTask(cursor)) tasks.push_back(std::move(task));
    } else if (std::strcmp(key, "fail") == 0) {
        if (auto task = CreateQuestTask(cursor)) failConditions.push_back(std::move(task));
    } else if (std::strcmp(key, "active") == 0) {
        active = cursor.NextInt() != 0;
    } else if (std::strcmp(key, "onGlory") == 0) {
        onGlory.SetFunction(Word(cursor).c_str());
    } else if (std::strcmp(key, "onFail") == 0) {
        onFail.SetFunction(Word(cursor).c_str());
    } else if (std::strcmp(key, "onComplete") == 0) {
        onComplete.SetFunction(Word(cursor).c_str());
    } else if (std::strcmp(key, "showOnList") == 0) {
        showOnList = cursor.NextInt() != 0;
    } else if (std::strcmp(key, "item") == 0) {
        auto reward = std::make_unique<RewardItem>();
        reward->Read(cursor);
        item = std::move(reward);
    }
}

void Quest::Read(const std::string& file)
{
    // Read into a fresh quest first: a file that fails half way leaves this one as it was.
    Quest fresh;
    // These four start from the current values, so that copying them back below changes them only
    // where the file sets them. The rest starts empty or at its default.
    fresh.showOnList = showOnList;
    fresh.onGlory = onGlory;
    fresh.onFail = onFail;
    fresh.onComplete = onComplete;
    ReadDefinitionEntries(file.c_str(), "Quest file", [&fresh](const ParconNode& list) { fresh.ReadList(list); });
    name = file;
    title = std::move(fresh.title);
    from = std::move(fresh.from);
    whereActive = std::move(fresh.whereActive);
    whereDo = std::move(fresh.whereDo);
    taskTxt = std::move(fresh.taskTxt);
    gloryTxt = std::move(fresh.gloryTxt);
    failTxt = std::move(fresh.failTxt);
    gloryMsg = std::move(fresh.gloryMsg);
    tasks = std::move(fresh.tasks);
    failConditions = std::move(fresh.failConditions);
    onGlory = fresh.onGlory;
    onFail = fresh.onFail;
    onComplete = fresh.onComplete;
    item = std::move(fresh.item);
    showOnList = fresh.showOnList;
    active = fresh.active;
    // Progress starts over with the new conditions; only active can be set by the file.
    taken = done = failed = glory = false;
}

void Quest::Reload(const std::string& file) { Read(file.empty() ? std::string(name) : file); }

void Quest::Reset()
{
    // The conditions must be cleared along with the quest: with their done flags left set, the
    // next CheckKill would count every task as met and win at once.
    for (auto& task : tasks) task->Reset();
    for (auto& task : failConditions) task->Reset();
    active = taken = done = failed = glory = false;
}

void Quest::SetTaken(bool value, bool refresh)
{
    taken = value;
    // For a quest kept off the list the row is neither shown nor dropped.
    if (showOnList) GetTalkViews().ShowQuestRow(*this, value);
    RefreshAfter(*this, refresh);
}

void Quest::SetDone(bool value, bool refresh)
{
    done = value;
    GetTalkViews().MarkQuestRow(*this, value);
    RefreshAfter(*this, refresh);
}

bool Quest::CheckKill(std::int32_t id, std::uint32_t typeBits, const char* objectName)
{
    // A settled quest is not judged again, so its glory or fail script is not run a second time
    // from here. The caller takes true as the sign to stop tracking it.
    if (done || failed || glory) return true;
    // Without tasks a quest cannot be won here, though 0 of 0 would match. Tasks come before fail
    // conditions, so an object that completes the last task and also meets a fail condition wins
    // the quest.
    if (!tasks.empty() && CountMet(tasks, id, typeBits, objectName) == tasks.size()) {
        // Set before the action, so that a script that leads back into CheckKill finds the quest
        // settled.
        glory = true;
        RunGloryAction();
        return true;
    }
    for (auto& condition : failConditions) {
        if (!condition->done && condition->GetKind() != QuestTask::kBring)
            condition->CheckDestroyed(id, typeBits, objectName);
        if (condition->done) {
            failed = true;
            RunFailAction();
            return true;
        }
    }
    return false;
}

bool Quest::CheckKill(const GameObject* object)
{
    if (done || failed || glory) return true;
    if (!object) return false;
    return CheckKill(object->scriptId, object->typeMask, object->Name().c_str());
}

bool Quest::CheckItems(const char* itemName)
{
    // Unlike in CheckKill, glory and failed do not end the judging: they are worked out afresh,
    // and Game::RecheckQuestItems compares them before and after the call.
    if (done) return true;
    if (!tasks.empty()) {
        std::size_t met = 0;
        for (auto& task : tasks) {
            if (task->GetKind() == QuestTask::kBring) static_cast<BRING&>(*task).Check(itemName);
            // Kill tasks are not judged here but count with the done flag CheckKill gave them.
            if (task->done) ++met;
        }
        if (met == tasks.size()) {
            glory = true;
            RunGloryAction();
            return true;
        }
        // Reached when a task is unmet, for example 2 of 3: an earlier glory is withdrawn.
        glory = false;
    }
    for (auto& condition : failConditions) {
        if (condition->GetKind() == QuestTask::kBring) static_cast<BRING&>(*condition).Check(itemName);
        if (condition->done) {
            failed = true;
            RunFailAction();
            return true;
        }
    }
    failed = false;
    return false;
}

bool Quest::TakeItems(Actor& actor)
{
    bool any = false;
    // Every BRING task is asked, without stopping at the first that takes something. Fail
    // conditions take nothing.
    for (auto& task : tasks)
        if (task->GetKind() == QuestTask::kBring && static_cast<const BRING&>(*task).TakeItems(actor)) any = true;
    return any;
}

const std::string& Quest::TextFile(int index) const
{
    // The result is a reference, so an unknown index needs an empty string that outlives the call.
    static const std::string none;
    switch (index) {
    case kTaskText: return taskTxt;
    case kGloryText: return gloryTxt;
    case kFailText: return failTxt;
    default: return none;
    }
}

bool Quest::SamePlace(const std::string& place, const char* placeName)
{
    // A place left blank in the file matches nothing, not even an empty location name.
    return placeName && !place.empty() && EqualNoCase(place, placeName);
}

bool Quest::ShowText(Quest* quest, Actor* speaker, Actor* listener, int index)
{
    if (!quest || index < kTaskText || index > kFailText) return false;
    const std::string& text = quest->TextFile(index);
    if (text.empty()) return false;
    const std::string path = localStrings.MakePath(text.c_str());
    // A text named out of the game directory is not shown (the talk goes on as for a window
    // that did not open).
    if (!CheckDataPath(path.c_str(), "Quest text")) return true;
    std::unique_ptr<GuiImage> face = faceImages.CreateGuiImage(quest->from.c_str(), 32.0f, 32.0f, 1024, 768);
    const char* caption = quest->title.empty() ? nullptr : localStrings.Get(quest->title.c_str(), true);
    GuiWindow* window = GetTalkViews().ShowMessageBox("text_view", path.c_str(), caption, face.get(), true);
    // The image stays owned here and is freed as soon as the window call returns.
    face.reset();
    // Leaving before SetTaken keeps an untaken quest untaken, so the giver can offer it again.
    if (!window) return true;
    std::unique_ptr<RewardItem> reward;
    // The reward is a copy, so the close action does not depend on the quest's own item. It needs
    // done to be still false: Game::TalkAboutFirstTopic therefore calls ShowText before SetDone,
    // and the reverse order would lose the reward.
    if (index == kGloryText && !quest->done && quest->item && listener)
        reward = std::make_unique<RewardItem>(*quest->item);
    if (!quest->taken) quest->SetTaken(true, true);
    if (!speaker) return true;
    // The close action gets script ids, not actor pointers; 0 stands for no listener.
    SetTalkTextClose(*window, speaker->scriptId, listener ? listener->scriptId : 0, std::move(reward));
    return true;
}

void Quest::ShowGloryMessage()
{
    if (gloryMsg.empty()) return;
    const char* text = localStrings.Get(gloryMsg.c_str(), true);
    if (text) CallHudText(text, -1.0, kGloryMessageColour, false, gloryMsg.c_str());
}

void Quest::RunGloryAction()
{
    // The message comes before the script, and a quest without gloryMsg still runs onGlory.
    ShowGloryMessage();
    onGlory.Call(nullptr, nullptr);
}

void Quest::RunFailAction() { onFail.Call(nullptr, nullptr); }
