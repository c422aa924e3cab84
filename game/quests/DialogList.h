// The game's one dialog list, in the order the dialogs were added (the script function
// AddDialogs), and what the game object, the windows and the characters ask of it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "game/quests/Dialog.h"

class Quest;

class DialogList {
public:
    // Every file (not directory) matching the pattern, in listing order, is read into a new
    // dialog; when none matches, the pattern itself is read as one file name. All or nothing: a
    // file that fails leaves the list as it was and raises the error. A pattern outside the game
    // and save directories raises it before anything is listed. The number added.
    int AddFiles(const char* pattern);
    Dialog& AddFile(const std::string& file);

    // The first dialog whose name equals the given one, any letter case; null when none.
    Dialog* Find(const char* name) const;
    // Every dialog reads its file again; one that fails keeps what it had (the first error is
    // raised after all were tried).
    void ReloadAll();
    void ResetAll();
    void FreeAll();

    // For every dialog neither read nor deactivated: activated when the place is its whereActive
    // (a dialog without whereActive waits for "active" or the script's ActivateDialog); then,
    // when active and the place is its whereDeactive, deactivated. Nothing without a place name.
    void UpdateByPlace(const char* locationName);
    // The active, not deactivated dialogs of the speaker (any letter case) offered here (no
    // location name, no whereDo, or the location is the whereDo) and allowed by their quest:
    // read ones into read, unread ones into fresh, each when that list is given. The number put.
    int CollectFrom(const char* speaker, const char* locationName, std::vector<Dialog*>* read,
                    std::vector<Dialog*>* fresh) const;
    // Every dialog tied to the quest's name gets deactivated := the quest's done, glory or failed.
    void UpdateQuestLinks(const Quest& quest);

    std::size_t Count() const { return dialogs_.size(); }
    Dialog& At(std::size_t i) const { return *dialogs_[i]; }
    const std::vector<std::unique_ptr<Dialog>>& All() const { return dialogs_; }

private:
    std::vector<std::unique_ptr<Dialog>> dialogs_;
};

// The game's dialog list.
DialogList& Dialogs();
