/*
 * Holds the dialogs in the order they were added and works out which of them a speaker can offer.
 * Files are read into separate objects and appended only after reading succeeds. UpdateByPlace and
 * UpdateQuestLinks then set the active and deactivated flags that CollectFrom filters on. Callers
 * get plain pointers to dialogs the list owns; these survive later additions, because only the
 * owning pointers move, but not FreeAll.
 */
#include "game/quests/DialogList.h"

#include "core/base/Exception.h"
#include "core/io/FileUtil.h"
#include "core/io/TextUtil.h"
#include "game/quests/Quest.h"
#include "scene/DefinitionFile.h"

Dialog& DialogList::AddFile(const std::string& file)
{
    auto dialog = std::make_unique<Dialog>();
    dialog->Read(file);
    dialogs_.push_back(std::move(dialog));
    return *dialogs_.back();
}

int DialogList::AddFiles(const char* pattern)
{
    if (!pattern || !*pattern) ThrowError(kErrorGeneral, "AddDialogs: no file name");
    // A directory outside the game and save directories is not even listed.
    if (!CheckDataPath(pattern, "Dialog files"))
        ThrowError(kErrorGeneral, "Dialog files \"%s\" lie outside the game and save directories", pattern);
    std::vector<std::string> files;
    // Plain files only (not directories).
    ListFiles(pattern, kFileAttrArchive, files);
    // With no match the pattern goes to Read as a file name, so a name that cannot be read raises
    // an error instead of quietly adding nothing.
    if (files.empty()) files.emplace_back(pattern);
    // All or nothing: the dialogs are read first and appended together.
    std::vector<std::unique_ptr<Dialog>> read;
    for (const std::string& file : files) {
        auto dialog = std::make_unique<Dialog>();
        dialog->Read(file);
        read.push_back(std::move(dialog));
    }
    for (auto& dialog : read) dialogs_.push_back(std::move(dialog));
    return static_cast<int>(files.size());
}

Dialog* DialogList::Find(const char* name) const
{
    if (!name) return nullptr;
    for (const auto& dialog : dialogs_)
        if (EqualNoCase(dialog->name, name)) return dialog.get();
    return nullptr;
}

void DialogList::ReloadAll()
{
    std::string firstError;
    for (auto& dialog : dialogs_) {
        // Caught per dialog so that one bad file does not keep the later ones from being reloaded.
        try {
            dialog->Reload();
        } catch (const Exception& e) {
            if (firstError.empty()) firstError = e.Message();
        }
    }
    if (!firstError.empty()) ThrowError(kErrorGeneral, "%s", firstError.c_str());
}

void DialogList::ResetAll()
{
    for (auto& dialog : dialogs_) dialog->Reset();
}

void DialogList::FreeAll() { dialogs_.clear(); }

void DialogList::UpdateByPlace(const char* locationName)
{
    if (!locationName) return;
    for (auto& dialog : dialogs_) {
        if (dialog->read || dialog->deactivated) continue;
        if (!dialog->active && Quest::SamePlace(dialog->whereActive, locationName)) dialog->active = true;
        // Tested after activation and not as an alternative to it: a dialog whose whereActive and
        // whereDeactive are the same place is activated and deactivated in one call.
        if (dialog->active && Quest::SamePlace(dialog->whereDeactive, locationName)) dialog->deactivated = true;
    }
}

int DialogList::CollectFrom(const char* speaker, const char* locationName, std::vector<Dialog*>* read,
                            std::vector<Dialog*>* fresh) const
{
    if (!speaker) return 0;
    int count = 0;
    for (const auto& dialog : dialogs_) {
        if (!dialog->active || dialog->deactivated || !EqualNoCase(dialog->from, speaker)) continue;
        if (locationName && !dialog->whereDo.empty() && !EqualNoCase(dialog->whereDo, locationName)) continue;
        if (!dialog->QuestAllows()) continue;
        std::vector<Dialog*>* list = dialog->read ? read : fresh;
        // A null list means the caller does not want that kind, so the dialog is not counted
        // either.
        if (!list) continue;
        list->push_back(dialog.get());
        ++count;
    }
    return count;
}

void DialogList::UpdateQuestLinks(const Quest& quest)
{
    if (quest.name.empty()) return;
    const bool settled = quest.done || quest.glory || quest.failed;
    // False is written as well as true: while the quest is unsettled this also lifts a
    // deactivation that UpdateByPlace made.
    for (auto& dialog : dialogs_)
        if (!dialog->quest.empty() && EqualNoCase(dialog->quest, quest.name)) dialog->deactivated = settled;
}

DialogList& Dialogs()
{
    static DialogList list;
    return list;
}
