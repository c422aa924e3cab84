/*
 * Gives the quest, dialog, reward and talk-view interfaces bodies that return fixed neutral
 * results, mostly without looking at their arguments. The two lists still grow, since each AddFile
 * appends a default-made object, and Quests and Dialogs each hand out one shared list. No body
 * here reads a file or sets a member of a condition, quest or dialog. Callers therefore have to
 * take false, null and 0 as ordinary answers.
 */
#include "actors/Item.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"

// Interface only so far: the bodies follow.
const char* QuestTask::KindWord() const { return ""; }
bool BRING::Read(ParconCursor&) { return false; }
// Reports the flag as it stands: done starts false and is not set here.
bool BRING::Check(const char*) { return done; }
bool BRING::TakeItems(Actor&) const { return false; }
bool KILL::Read(ParconCursor&) { return false; }
bool KILL::Check(std::int32_t, std::uint32_t, const char*) { return done; }
bool KILL_ALL::Read(ParconCursor&) { return false; }
bool KILL_ALL::Check(std::uint32_t) { return done; }
bool KILL_ANY::Read(ParconCursor&) { return false; }
bool KILL_ANY::Check(std::int32_t, std::uint32_t) { return done; }
// Null is the answer for a condition that cannot be made, so a caller must test the pointer before
// use.
std::unique_ptr<QuestTask> CreateQuestTask(ParconCursor&) { return nullptr; }

void RewardItem::Read(ParconCursor&) {}
std::unique_ptr<Item> RewardItem::Create(float, Location*) const { return nullptr; }
bool RewardItem::Give(Actor&) const { return false; }
void OnTextWindowClosed(void*) {}
// The cast back to the concrete type is needed, because deleting through void* would not run the
// destructor. The data must come from new; null does nothing.
void DeleteTextWindowClose(void* data) { delete static_cast<TextWindowClose*>(data); }

Quest::Quest() = default;
Quest::~Quest() = default;
void Quest::Read(const std::string&) {}
void Quest::Reload(const std::string&) {}
void Quest::Reset() {}
void Quest::SetTaken(bool, bool) {}
void Quest::SetDone(bool, bool) {}
bool Quest::CheckKill(std::int32_t, std::uint32_t, const char*) { return false; }
bool Quest::CheckKill(const GameObject*) { return false; }
bool Quest::CheckItems(const char*) { return false; }
bool Quest::TakeItems(Actor&) { return false; }
bool Quest::ShowText(Quest*, Actor*, Actor*, int) { return false; }
void Quest::ShowGloryMessage() {}
void Quest::RunGloryAction() {}
void Quest::RunFailAction() {}
// Refers to the quest's own member whatever the number, so the reference must not outlive the
// quest.
const std::string& Quest::TextFile(int) const { return taskTxt; }
bool Quest::SamePlace(const std::string&, const char*) { return false; }
void Quest::ReadLists(const ParconNode&) {}

// The vector holds pointers, so the returned reference stays valid when later additions make it
// grow.
Quest& QuestList::AddFile(const std::string&) { return *quests_.emplace_back(std::make_unique<Quest>()); }
int QuestList::AddNumbered(const char*, int, int) { return 0; }
bool QuestList::FormatNumbered(const char*, int, std::string&, std::string*) { return false; }
Quest* QuestList::Find(const char*) const { return nullptr; }
void QuestList::ReloadAll() {}
void QuestList::ResetAll() {}
void QuestList::FreeAll() {}
void QuestList::UpdateByPlace(const char*, std::vector<Quest*>*) {}
int QuestList::CollectFrom(const char*, std::vector<Quest*>*, std::vector<Quest*>*, std::vector<Quest*>*) const
{
    return 0;
}
QuestList& Quests()
{
    // Built on the first call, so static initialisers in other files can already use the list.
    static QuestList list;
    return list;
}

Dialog::Dialog() = default;
Dialog::~Dialog() = default;
void Dialog::Read(const std::string&) {}
void Dialog::Reload(const std::string&) {}
void Dialog::Reset() {}
bool Dialog::QuestAllows() const { return true; }
void Dialog::SetRead(bool) {}
bool Dialog::ShowText(Dialog*, Actor*, Actor*) { return false; }
void Dialog::ReadLists(const ParconNode&) {}

int DialogList::AddFiles(const char*) { return 0; }
Dialog& DialogList::AddFile(const std::string&) { return *dialogs_.emplace_back(std::make_unique<Dialog>()); }
Dialog* DialogList::Find(const char*) const { return nullptr; }
void DialogList::ReloadAll() {}
void DialogList::ResetAll() {}
void DialogList::FreeAll() {}
void DialogList::UpdateByPlace(const char*) {}
int DialogList::CollectFrom(const char*, const char*, std::vector<Dialog*>*, std::vector<Dialog*>*) const { return 0; }
void DialogList::UpdateQuestLinks(const Quest&) {}
DialogList& Dialogs()
{
    static DialogList list;
    return list;
}

namespace {
TalkViews defaultViews;
TalkViews* views = nullptr;
} // namespace
// Chosen anew on each call: a reference kept from before SetTalkViews still names the former
// object.
TalkViews& GetTalkViews() { return views ? *views : defaultViews; }
void SetTalkViews(TalkViews* v) { views = v; }
