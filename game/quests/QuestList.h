// The game's one quest list, in the order the quests were added (the script function AddQuest),
// and what the game object, the windows and the characters ask of it: the place update that
// activates quests and collects the ones to track, the talk topics of a giver, the name search.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "game/quests/Quest.h"

class QuestList {
public:
    // The numbers that AddNumbered formats are bounded, so a script cannot make it read a huge
    // range of files by mistake.
    static constexpr int kMaxNumbered = 10000;
    // File names AddNumbered makes are at most this long.
    static constexpr std::size_t kMaxFileName = 255;

    // Reads a new quest from the file and appends it; the list is unchanged when reading fails
    // (the error is raised).
    Quest& AddFile(const std::string& file);
    // For every number from first to last (both included) the pattern with the number put in is
    // added. The pattern holds at most one integer conversion ("%d", "%i", "%u", with an
    // optional flag "0", "-", "+" or " " and a width below 100; "%%" stands for "%"); a plain
    // name adds one quest for 0..0. Returns the number added; a bad pattern, a range longer than
    // kMaxNumbered or a name too long raises an error before anything is added.
    int AddNumbered(const char* pattern, int first, int last);
    // The file name the pattern gives for the number; false (error set) for a bad pattern.
    static bool FormatNumbered(const char* pattern, int number, std::string& out, std::string* error = nullptr);

    // The first quest whose name equals the given one, any letter case; null when none.
    Quest* Find(const char* name) const;
    // Every quest reads its file again; a quest whose file fails keeps what it had (the first
    // error is raised after all were tried).
    void ReloadAll();
    void ResetAll();
    void FreeAll();

    // For every quest not done: activated when not active and it has no whereActive, or the
    // place is its whereActive or its whereDo (any letter case); then, with tracked given, every
    // active one is appended to it. Nothing is activated without a place name.
    void UpdateByPlace(const char* locationName, std::vector<Quest*>* tracked);
    // The active quests whose giver is the speaker (any letter case), each into its list when that
    // list is given: done (done), current (taken, neither failed nor glory), talk (the rest: not
    // yet taken, or its outcome not yet told). The number put into lists.
    int CollectFrom(const char* speaker, std::vector<Quest*>* done, std::vector<Quest*>* current,
                    std::vector<Quest*>* talk) const;

    std::size_t Count() const { return quests_.size(); }
    Quest& At(std::size_t i) const { return *quests_[i]; }
    const std::vector<std::unique_ptr<Quest>>& All() const { return quests_; }

private:
    std::vector<std::unique_ptr<Quest>> quests_;
};

// The game's quest list.
QuestList& Quests();
