/*
 * Holds one dialog text with its speaker, its tie to a quest and an optional reward, loads it from
 * a definition file and shows it in a message window. Read collects the entries through ReadList
 * in a fresh object and then takes them over. ShowText opens the window, marks the dialog read and
 * hands a copy of the reward to the window's close step. Read clears the read flag, which makes
 * the reward due again.
 */
#include "game/quests/Dialog.h"

#include <cstring>

#include "actors/Actor.h"
#include "core/base/Exception.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"
#include "game/quests/QuestList.h"
#include "game/quests/TalkViews.h"
#include "graphics/GuiImage.h"
#include "graphics/ImageLibrary.h"
#include "scene/DefinitionFile.h"

namespace {

std::string Word(ParconCursor& cursor)
{
    const char* word = cursor.NextString();
    return word ? std::string(word) : std::string();
}

} // namespace

Dialog::Dialog() = default;
Dialog::~Dialog() = default;

void Dialog::ReadList(const ParconNode& list)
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
    } else if (std::strcmp(key, "whereDeactive") == 0) {
        whereDeactive = Word(cursor);
    } else if (std::strcmp(key, "whereDo") == 0) {
        whereDo = Word(cursor);
    } else if (std::strcmp(key, "txt") == 0) {
        txt = Word(cursor);
    } else if (std::strcmp(key, "active") == 0) {
        active = cursor.NextInt() != 0;
    } else if (std::strcmp(key, "showOnList") == 0) {
        showOnList = cursor.NextInt() != 0;
    } else if (std::strcmp(key, "quest") == 0) {
        quest = Word(cursor);
    } else if (std::strcmp(key, "item") == 0) {
        auto reward = std::make_unique<RewardItem>();
        reward->Read(cursor);
        item = std::move(reward);
    }
}

void Dialog::Read(const std::string& file)
{
    // Read into a fresh dialog first: a file that fails half way leaves this one as it was.
    Dialog fresh;
    // The present showOnList is the starting value, so a file that does not name it keeps it,
    // while the other entries fall back to their defaults.
    fresh.showOnList = showOnList;
    ReadDefinitionEntries(file.c_str(), "Dialog file", [&fresh](const ParconNode& list) { fresh.ReadList(list); });
    name = file;
    title = std::move(fresh.title);
    from = std::move(fresh.from);
    whereActive = std::move(fresh.whereActive);
    whereDeactive = std::move(fresh.whereDeactive);
    whereDo = std::move(fresh.whereDo);
    txt = std::move(fresh.txt);
    quest = std::move(fresh.quest);
    item = std::move(fresh.item);
    showOnList = fresh.showOnList;
    active = fresh.active;
    deactivated = read = false;
}

// The name is copied first, because Read takes a reference and assigns to name itself.
void Dialog::Reload(const std::string& file) { Read(file.empty() ? std::string(name) : file); }

// Read takes active from the file, while this switches it off; the texts and the reward stay.
void Dialog::Reset() { deactivated = active = read = false; }

bool Dialog::QuestAllows() const
{
    if (quest.empty()) return true;
    const Quest* tied = Quests().Find(quest.c_str());
    // A quest name that the list does not know holds nothing back, just like an empty one.
    if (!tied) return true;
    return tied->active && tied->taken && !tied->done;
}

void Dialog::SetRead(bool value)
{
    read = value;
    if (showOnList && value && !from.empty()) GetTalkViews().AddDialogSpeaker(from.c_str());
}

bool Dialog::ShowText(Dialog* dialog, Actor* speaker, Actor* listener)
{
    // False means there was no dialog or no speaker name; the later exits return true, even when
    // no window opened.
    if (!dialog || dialog->from.empty()) return false;
    const std::string path = localStrings.MakePath(dialog->txt.c_str());
    // A text named out of the game directory is not shown: as for a window that did not open.
    if (!CheckDataPath(path.c_str(), "Dialog text")) return true;
    std::unique_ptr<GuiImage> face = faceImages.CreateGuiImage(dialog->from.c_str(), 32.0f, 32.0f, 1024, 768);
    const char* caption = dialog->title.empty() ? nullptr : localStrings.Get(dialog->title.c_str(), true);
    GuiWindow* window = GetTalkViews().ShowMessageBox("text_view", path.c_str(), caption, face.get(), true);
    face.reset();
    // Without a window the dialog stays unread, so its reward is still due at the next showing.
    if (!window) return true;
    std::unique_ptr<RewardItem> reward;
    // This has to come before SetRead, since the read flag decides whether the reward is due. The
    // dialog keeps its own item and the window gets a copy.
    if (!dialog->read && dialog->item && listener) reward = std::make_unique<RewardItem>(*dialog->item);
    dialog->SetRead(true);
    if (!speaker) return true;
    SetTalkTextClose(*window, speaker->scriptId, listener ? listener->scriptId : 0, std::move(reward));
    return true;
}
