/*
 * Owns the game's quests in the order they were added and sorts them by place and by speaker.
 * Numbered files are added in three passes: all names are formed, all files are read, and only
 * then is the list extended, so a failure adds nothing. UpdateByPlace activates quests and hands
 * out those to be tracked, while CollectFrom sorts a giver's active quests by how far they have
 * come. The pointers handed out stay owned by the list.
 */
#include "game/quests/QuestList.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "core/base/Exception.h"
#include "core/io/TextUtil.h"

namespace {

template <class T>
T* FindNamedEntry(const std::vector<std::unique_ptr<T>>& list, const char* name)
{
    if (!name) return nullptr;
    for (const auto& entry : list)
        if (EqualNoCase(entry->name, name)) return entry.get();
    return nullptr;
}

} // namespace

Quest& QuestList::AddFile(const std::string& file)
{
    auto quest = std::make_unique<Quest>();
    quest->Read(file);
    quests_.push_back(std::move(quest));
    // The reference stays good as the list grows, since the vector moves only the owning pointers.
    return *quests_.back();
}

// Builds one file name from the pattern: "quest%03d.txt" with 7 gives "quest007.txt". The pattern
// itself is never used as a format string; only the checked spec is. On failure out may hold part
// of a name.
bool QuestList::FormatNumbered(const char* pattern, int number, std::string& out, std::string* error)
{
    auto fail = [error](const char* text) {
        if (error) *error = text;
        return false;
    };
    out.clear();
    if (!pattern || !*pattern) return fail("no file name");
    bool converted = false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Steps past the percent sign. If the pattern ends there, p is at the terminating zero,
        // which passes the flag and width loops and is refused as a conversion letter.
        ++p;
        if (*p == '%') {
            out += '%';
            continue;
        }
        if (converted) return fail("more than one conversion");
        // One integer conversion: flags ("0", "-", "+", " "), a width below 100, then d, i or u.
        // Anything else (a string, a pointer, "%n", a precision, a length, "*") is refused.
        std::string spec = "%";
        while (*p == '0' || *p == '-' || *p == '+' || *p == ' ') {
            // The spec already holds the percent sign, so four flags bring it to five characters
            // and a fifth flag is refused.
            if (spec.size() > 4) return fail("too many conversion flags");
            spec += *p++;
        }
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            if (++digits > 2) return fail("conversion width above 99");
            spec += *p++;
        }
        if (*p != 'd' && *p != 'i' && *p != 'u') return fail("only one integer conversion (%d, %i, %u) is allowed");
        spec += *p == 'u' ? 'u' : 'd';
        // The width is at most 99, so the padded number and its terminating zero fit.
        char buffer[128];
        if (*p == 'u')
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned>(number));
        else
            std::snprintf(buffer, sizeof buffer, spec.c_str(), number);
        out += buffer;
        converted = true;
    }
    // A pattern without a conversion is accepted and gives the same name for every number.
    if (out.size() > kMaxFileName) return fail("file name longer than 255 characters");
    return true;
}

int QuestList::AddNumbered(const char* pattern, int first, int last)
{
    if (first > last) return 0;
    // Widened before subtracting, since the distance between two ints can overflow an int: from
    // -2000000000 to 2000000000 it is 4000000000. The range holds one more number than the
    // difference, hence the test for equal as well.
    if (static_cast<std::int64_t>(last) - first >= kMaxNumbered)
        ThrowError(kErrorGeneral, "AddQuest: %d to %d are more than %d quests", first, last, kMaxNumbered);
    // Every name is made before anything is read, so a bad pattern adds nothing.
    std::vector<std::string> files;
    // A 64-bit counter can step past last even when last is the largest int; an int would overflow
    // there and the loop could not end properly.
    for (std::int64_t n = first; n <= last; ++n) {
        std::string file, error;
        if (!FormatNumbered(pattern, static_cast<int>(n), file, &error))
            ThrowError(kErrorGeneral, "AddQuest: bad file name pattern \"%s\": %s", pattern ? pattern : "",
                       error.c_str());
        files.push_back(std::move(file));
    }
    // All or nothing: the quests are read first and appended together.
    std::vector<std::unique_ptr<Quest>> read;
    for (const std::string& file : files) {
        auto quest = std::make_unique<Quest>();
        quest->Read(file);
        read.push_back(std::move(quest));
    }
    for (auto& quest : read) quests_.push_back(std::move(quest));
    return static_cast<int>(files.size());
}

Quest* QuestList::Find(const char* name) const { return FindNamedEntry(quests_, name); }

void QuestList::ReloadAll()
{
    std::string firstError;
    for (auto& quest : quests_) {
        // An error is held back until the other quests have been tried. A quest that reloads well
        // loses its progress, as Read clears the flags and replaces the conditions.
        try {
            quest->Reload();
        } catch (const Exception& e) {
            if (firstError.empty()) firstError = e.Message();
        }
    }
    if (!firstError.empty()) ThrowError(kErrorGeneral, "%s", firstError.c_str());
}

void QuestList::ResetAll()
{
    for (auto& quest : quests_) quest->Reset();
}

// Pointers from UpdateByPlace and CollectFrom dangle after this, which is why Game::FreeQuests
// empties its tracked list first.
void QuestList::FreeAll() { quests_.clear(); }

void QuestList::UpdateByPlace(const char* locationName, std::vector<Quest*>* tracked)
{
    for (auto& quest : quests_) {
        if (quest->done) continue;
        // A quest without whereActive starts at the first named place, and its whereDo starts it
        // too, so a hero who goes straight there does not miss it.
        if (!quest->active && locationName &&
            (quest->whereActive.empty() || Quest::SamePlace(quest->whereActive, locationName) ||
             Quest::SamePlace(quest->whereDo, locationName)))
            quest->active = true;
        // Quests active before this call are added too, even without a place name. The vector is
        // not cleared here, so a caller that wants a fresh list must empty it.
        if (tracked && quest->active) tracked->push_back(quest.get());
    }
}

int QuestList::CollectFrom(const char* speaker, std::vector<Quest*>* done, std::vector<Quest*>* current,
                           std::vector<Quest*>* talk) const
{
    if (!speaker) return 0;
    int count = 0;
    for (const auto& quest : quests_) {
        if (!quest->active || !EqualNoCase(quest->from, speaker)) continue;
        std::vector<Quest*>* list = nullptr;
        if (quest->done)
            list = done;
        else if (quest->taken && !quest->failed && !quest->glory)
            list = current;
        else
            list = talk;
        // The caller passed null for this group, so the quest is neither listed nor counted.
        if (!list) continue;
        list->push_back(quest.get());
        ++count;
    }
    return count;
}

QuestList& Quests()
{
    static QuestList list;
    return list;
}
