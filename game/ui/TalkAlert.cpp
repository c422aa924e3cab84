/*
 * Shows one line for quests and one for dialogs, each with a hint naming the actors of the active
 * location who have something new, and hides a line with no names. ReadKey creates the lines;
 * Refresh fills them when the window is shown and when Update finds the manager's refresh flag
 * set. It scans the object registry for names, joins them within a length limit and stacks the
 * visible lines downwards. The line pointers do not own their controls, so Refresh checks them
 * against the window's list before use.
 */
#include "game/ui/TalkAlert.h"

#include <algorithm>
#include <string_view>

#include "actors/Actor.h"
#include "core/text/Parcon.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "game/ui/TalkLists.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"

namespace {

// The displayed names of the active location's actors, in registry order, that have new quests
// (quests: not yet taken, or their outcome not yet told) or new dialogs (unread ones offered in
// this location); at most TalkAlert::kMaxNames.
std::vector<std::string> ActorsWithNews(bool quests)
{
    std::vector<std::string> names;
    Location* location = ActiveLocation();
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (!registry) return names;
    std::vector<Quest*> talk;
    std::vector<Dialog*> fresh;
    for (int slot = 0; slot < ObjectRegistry::kSlots && names.size() < TalkAlert::kMaxNames; ++slot) {
        const auto* actor = dynamic_cast<const Actor*>(registry->SlotObject(slot));
        if (!actor) continue;
        const char* name = actor->Name().c_str();
        // Only the returned counts matter here; the two lists are scratch space shared by the
        // whole scan.
        const bool news = quests ? Quests().CollectFrom(name, nullptr, nullptr, &talk) > 0
                                 : Dialogs().CollectFrom(name, location->GetName(), nullptr, &fresh) > 0;
        if (news) names.push_back(TalkerDisplayName(*actor));
    }
    return names;
}

} // namespace

std::string JoinTalkNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (std::size_t i = 0; i < names.size() && i < TalkAlert::kMaxNames; ++i) {
        // The separator is counted before anything is appended: "Ann" and "Bob" need 3 + 1 + 3 = 7
        // bytes for "Ann|Bob".
        const std::size_t grown = joined.size() + (i > 0 ? 1 : 0) + names[i].size();
        if (grown > TalkAlert::kMaxHint) {
            // A first name longer than the whole hint is shown cut (at a whole character) rather
            // than hiding a character that has something new.
            if (i == 0) {
                // The byte at end exists because the name is longer than the limit. UTF-8
                // continuation bytes have the form 10xxxxxx, so stepping back over them drops a
                // character the limit would split.
                std::size_t end = TalkAlert::kMaxHint;
                while (end > 0 && (static_cast<unsigned char>(names[0][end]) & 0xC0u) == 0x80u) --end;
                joined = names[0].substr(0, end);
            }
            // The first name that does not fit ends the list; shorter ones after it are not tried.
            break;
        }
        if (i > 0) joined += '|';
        joined += names[i];
    }
    return joined;
}

TalkAlert::~TalkAlert() = default;

void TalkAlert::Free()
{
    questLine = dialogLine = nullptr;
    GuiWindow::Free();
}

bool TalkAlert::ReadKey(ParconCursor& cursor)
{
    const char* keyName = cursor.List()->Name();
    const std::string_view key(keyName ? keyName : "");
    if (key == "quest") {
        questLine = CreateControl(cursor, nullptr);
        return true;
    }
    if (key == "dialog") {
        dialogLine = CreateControl(cursor, nullptr);
        return true;
    }
    return GuiWindow::ReadKey(cursor);
}

bool TalkAlert::IsMouseOver() const
{
    if (!visible) return false;
    // Only the visible lines count, so the mouse over an empty part of the window is not over the
    // alert.
    for (const GuiControl* line : {questLine, dialogLine})
        if (line && line->visible && line->IsMouseOver()) return true;
    return false;
}

bool TalkAlert::Update(bool takeInput, bool unblocked)
{
    if (manager && manager->talkAlertRefresh) {
        // Cleared before the work, so a request raised during Refresh is kept for the next update.
        // One that arrives while the window is hidden has no effect, but OnShow refreshes anyway.
        manager->talkAlertRefresh = false;
        Refresh();
    }
    return GuiWindow::Update(takeInput, unblocked);
}

void TalkAlert::OnShow(bool fireEvents)
{
    GuiWindow::OnShow(fireEvents);
    Refresh();
}

void TalkAlert::Refresh()
{
    if (!visible) return;
    // A script may have taken a line out of the window since it was read.
    const auto owned = [this](GuiControl* line) {
        // Compares addresses only and never follows the pointer, since the control may already be
        // deleted.
        return line && std::any_of(Controls().begin(), Controls().end(),
                                   [line](const auto& control) { return control.get() == line; });
    };
    if (!owned(questLine)) questLine = nullptr;
    if (!owned(dialogLine)) dialogLine = nullptr;

    float lineY = 0;
    bool first = true;
    for (GuiControl* line : {questLine, dialogLine}) {
        if (!line) continue;
        line->hint = JoinTalkNames(ActorsWithNews(line == questLine));
        line->SetVisible(!line->hint.empty());
        if (line->hint.empty()) continue;
        if (!first) lineY += 5;
        first = false;
        // Each line moves down by its own height in whole units, with 5 between lines: heights 20
        // and 20.7 give y = 20 and then 20 + 5 + 20 = 45. If the quest line is hidden, the dialog
        // line moves up into its place.
        lineY += static_cast<float>(static_cast<int>(line->h));
        line->y = lineY;
        line->Replace();
        line->images.SetPosAll(line->x, line->y);
        line->images.ReplaceAll(OwnerRect(), true);
    }
}
