/*
 * Keeps the game's two location lists and derives progress from the visited one. Every lookup is a
 * binary search by name ignoring case, so entries go in at the place the search returns and the
 * order holds without a later sort. The lists treat a known name differently: an available entry
 * is overwritten, a visited one keeps its first value. Renames take the old entry out and send it
 * through the normal add, which finds its new place. Adds to and clears of the visited list end in
 * a progress update whenever the number of entries may have changed.
 */
#include "game/LocationLists.h"

#include <algorithm>

#include "core/io/TextUtil.h"
#include "game/Game.h"
#include "game/quests/DialogList.h"
#include "game/quests/QuestList.h"
#include "location/Location.h"
#include "location/LocationPath.h"
#include "objects/ObjectRegistry.h"

namespace {

// Returns the first entry whose name does not sort before the given one: the entry itself if
// present, otherwise where to insert it. It may be the end, so callers test for that and then
// compare the name before using it.
template <typename Entry>
typename std::vector<Entry>::iterator FindPlace(std::vector<Entry>& list, std::string_view name)
{
    return std::lower_bound(list.begin(), list.end(), name,
                            [](const Entry& e, std::string_view n) { return CompareNoCase(e.name, n) < 0; });
}

template <typename Entry>
Entry* FindNamed(std::vector<Entry>& list, std::string_view name)
{
    auto at = FindPlace(list, name);
    return at != list.end() && EqualNoCase(at->name, name) ? &*at : nullptr;
}

// Null when no location is active or its objects are not an ObjectRegistry; callers must test.
ObjectRegistry* ActiveRegistry(Game& game)
{
    Location* location = game.Active();
    return location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
}

} // namespace

// ================================================================ available locations

void Game::AddTrnAvailable(const char* name, const char* file, const char* biome)
{
    if (!name || !file) return;
    auto at = FindPlace(available_, name);
    // Inserting may move the vector's storage, so the iterator is taken again from insert.
    if (at == available_.end() || !EqualNoCase(at->name, name)) at = available_.insert(at, AvailableLocation{});
    // Written for a known entry too, so a new spelling in case replaces the old one; the order is
    // unaffected because it ignores case.
    at->name = name;
    at->file = file;
    at->biome = biome ? std::optional<std::string>(biome) : std::nullopt;
}

void Game::AddAvailableFromLocation(SceneLocation* scene)
{
    auto* location = dynamic_cast<Location*>(scene);
    if (!location) return;
    AddTrnAvailable(location->GetName(), location->filePath ? location->filePath->c_str() : nullptr,
                    location->biomeName ? location->biomeName->c_str() : nullptr);
}

void Game::RenameAvailable(const char* oldName, const char* newName)
{
    // Without a new name the entry stays as it is rather than being lost.
    if (!oldName || !newName) return;
    auto at = FindPlace(available_, oldName);
    if (at == available_.end() || !EqualNoCase(at->name, oldName)) return;
    // The strings are moved out before the erase, because the add below takes pointers to their
    // text. If the new name is already listed, that entry takes over this file and biome.
    AvailableLocation entry = std::move(*at);
    available_.erase(at);
    AddTrnAvailable(newName, entry.file.c_str(), entry.biome ? entry.biome->c_str() : nullptr);
}

void Game::ClearTrnAvailable() { available_.clear(); }

void Game::GroupAvailableByBio(std::vector<BioGroup>& groups, std::vector<const AvailableLocation*>& plain,
                               const char* excludedFile) const
{
    for (const AvailableLocation& entry : available_) {
        if (SameLocation(entry.file.c_str(), excludedFile)) continue;
        if (!entry.biome) {
            plain.push_back(&entry);
            continue;
        }
        // The groups are kept sorted by biome in the same way, so the caller must pass them empty
        // or already in that order. Within a group the locations come in name order, since the
        // list is walked in that order.
        auto at =
            std::lower_bound(groups.begin(), groups.end(), *entry.biome,
                             [](const BioGroup& g, const std::string& b) { return CompareNoCase(g.biome, b) < 0; });
        if (at == groups.end() || !EqualNoCase(at->biome, *entry.biome))
            at = groups.insert(at, BioGroup{*entry.biome, {}});
        at->locations.push_back(&entry);
    }
}

// ================================================================ visited locations

void Game::AddTrnVisited(const char* name, const char* file, std::int32_t value)
{
    // Every visit tells the quests and dialogs where the hero is.
    UpdateQuestsByPlace(name);
    if (!name || !IsGameLocation(file)) {
        UpdateProgress();
        return;
    }
    auto at = FindPlace(visited_, name);
    // The count has not changed, so progress needs no update here.
    if (at != visited_.end() && EqualNoCase(at->name, name)) return; // the first visit's value stays
    visited_.insert(at, VisitedLocation{name, file, value});
    UpdateProgress();
}

void Game::AddVisitedFromLocation(Location* location, std::int32_t value)
{
    if (!location) return;
    AddTrnVisited(location->GetName(), location->filePath ? location->filePath->c_str() : nullptr, value);
}

void Game::RenameVisited(const char* oldName, const char* newName, const char* file)
{
    if (!oldName || !newName) return;
    auto at = FindPlace(visited_, oldName);
    if (at == visited_.end() || !EqualNoCase(at->name, oldName)) return;
    // Read before the erase destroys the entry. The add then counts as a visit for the quests too.
    // If the new name is already listed, its own value stays and this one is lost; if the file is
    // not a game location, the entry is gone.
    const std::int32_t value = at->value;
    visited_.erase(at);
    AddTrnVisited(newName, file, value);
}

void Game::ClearTrnVisited()
{
    // Every quest and dialog starts again.
    Quests().ResetAll();
    Dialogs().ResetAll();
    // Comes after both resets, so the topics are refreshed against quests and dialogs that have
    // already started again.
    if (ObjectRegistry* registry = ActiveRegistry(*this)) registry->RefreshTalkTopics();
    trackedQuests_.clear();
    visited_.clear();
    UpdateProgress();
}

std::int32_t Game::SumVisitedValues() const
{
    std::int32_t sum = 0;
    for (const VisitedLocation& entry : visited_) sum += entry.value;
    return sum;
}

float Game::UpdateProgress()
{
    const std::size_t locations = rules_.Values().gameLocations.size();
    // Fewer than two locations would make the divisor below zero, or wrap the unsigned subtraction
    // around.
    if (locations < 2 || visited_.empty())
        progress_ = 0.0f;
    else
        progress_ = std::clamp(static_cast<float>(visited_.size()) / static_cast<float>(locations - 1), 0.0f, 1.0f);
    return progress_;
}

// ================================================================ names

std::string DefaultLocationName(const char* file) { return file ? LocationFileNameOf(file) : std::string(); }

std::optional<std::string> BiomeOfName(const std::string& name)
{
    // "forest_old_mill" gives "forest"; a name starting with "_" gives an empty biome, which is
    // not the same as none.
    const std::size_t cut = name.find('_');
    if (cut == std::string::npos) return std::nullopt;
    return name.substr(0, cut);
}
