/*
 * Keeps parsed effect prototypes in an array sorted by name and clones live effects from them.
 * Acquire and Release count the holders of an entry, while Spawn copies a held prototype or parses
 * one for that call alone. Both loading paths run through LoadPrototype, whose stack of names
 * stops a definition that leads back to itself. Loading or deleting a prototype can re-enter the
 * cache and shift the array, so an index found before either is not used after it.
 */
#include "fx/FxCache.h"

#include <algorithm>
#include <utility>

#include "fx/FxFactory.h"
#include "fx/FxNames.h"

FxCache fxCache;

namespace {

// Takes a name off the loading stack however the load ends.
class LoadingMark {
public:
    LoadingMark(std::vector<std::string>& stack, std::string_view name) : stack_(stack) { stack_.emplace_back(name); }
    // Loads nest strictly, so the last name on the stack is this mark's own.
    ~LoadingMark() { stack_.pop_back(); }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    std::vector<std::string>& stack_;
};

std::unique_ptr<Fx> CloneEffect(const Fx& prototype)
{
    std::unique_ptr<WorldObject> copy = prototype.Clone();
    auto* fx = dynamic_cast<Fx*>(copy.get());
    if (!fx) return nullptr;
    // Ownership moves only after the cast has succeeded; after a failed cast copy still owns the
    // object and deletes it.
    copy.release();
    return std::unique_ptr<Fx>(fx);
}

} // namespace

FxCache::~FxCache() { Clear(); }

// With entries a and c, asking for b gives 1 and false: the index where an insertion keeps the
// order the bisection relies on.
std::size_t FxCache::Locate(std::string_view fileName, bool* found) const
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), fileName,
                               [](const std::unique_ptr<FxCacheEntry>& e, std::string_view key) {
                                   return CompareFxNames(e->fileName, key) < 0;
                               });
    *found = it != entries_.end() && CompareFxNames((*it)->fileName, fileName) == 0;
    return static_cast<std::size_t>(it - entries_.begin());
}

const FxCacheEntry* FxCache::Find(std::string_view fileName) const
{
    bool found = false;
    const std::size_t at = Locate(fileName, &found);
    return found ? entries_[at].get() : nullptr;
}

std::unique_ptr<Fx> FxCache::LoadPrototype(std::string_view fileName)
{
    for (const std::string& name : loading_)
        if (CompareFxNames(name, fileName) == 0) return nullptr;
    LoadingMark mark(loading_, fileName);
    return MakeFxOrNull(std::string(fileName));
}

const FxCacheEntry* FxCache::Acquire(std::string_view fileName)
{
    bool found = false;
    std::size_t at = Locate(fileName, &found);
    if (!found) {
        // Loading may acquire other files (a group names its members), so the place is looked up
        // again afterwards; a member that named this file back may have cached it meanwhile.
        std::unique_ptr<Fx> prototype = LoadPrototype(fileName);
        if (!prototype) return nullptr;
        at = Locate(fileName, &found);
        if (!found) {
            auto entry = std::make_unique<FxCacheEntry>();
            entry->fileName = std::string(fileName);
            entry->prototype = std::move(prototype);
            entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        }
    }
    // The entry is a heap object of its own, so the returned pointer survives insertions that move
    // the array's elements; it ends with the last Release or with Clear.
    FxCacheEntry* entry = entries_[at].get();
    ++entry->refCount;
    return entry;
}

bool FxCache::Release(std::string_view fileName)
{
    bool found = false;
    const std::size_t at = Locate(fileName, &found);
    if (!found) return false;
    if (--entries_[at]->refCount > 0) return true;
    // Out of the array first: the prototype's destructor may release the files it names.
    std::unique_ptr<FxCacheEntry> entry = std::move(entries_[at]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    entry.reset();
    return true;
}

std::unique_ptr<Fx> FxCache::Spawn(std::string_view fileName)
{
    if (const FxCacheEntry* entry = Find(fileName)) return CloneEffect(*entry->prototype);
    std::unique_ptr<Fx> prototype = LoadPrototype(fileName);
    return prototype ? CloneEffect(*prototype) : nullptr;
}

void FxCache::Clear()
{
    // The array is read afresh each round, since a destructor may release, and so remove, other
    // entries.
    while (!entries_.empty()) {
        std::unique_ptr<FxCacheEntry> entry = std::move(entries_.back());
        entries_.pop_back();
        entry.reset();
    }
}
