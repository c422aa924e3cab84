/*
 * Rewrites object-list entries into one normal text form and keeps a list of them for each
 * location. Text given to Place or Unplace goes through the same parsing and rewriting as the
 * entries Read takes from a file, so entries can be matched by id and come out alike in Text.
 * PlacedObjectsOf fills a list from its file on the first request and then hands out that same
 * object.
 */
#include "location/PlacedObjects.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/text/Parcon.h"
#include "location/LocationFileCheck.h"
#include "location/LocationPath.h"

namespace {

// A value written bare: a number exactly as it was read.
bool IsNumber(const char* text)
{
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so 12abc leaves end short of the
    // terminator and counts as text. It also skips leading spaces, hence the separate test for
    // them.
    std::strtod(text, &end);
    return end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

void WriteList(const ParconNode& list, int depth, std::string& out)
{
    out += '(';
    out += list.Name() ? list.Name() : "";
    bool inner = false;
    for (std::size_t i = 1; i < list.Count(); ++i) {
        const ParconNode& item = *list.At(i);
        if (item.IsList()) {
            out += '\n';
            out.append(static_cast<std::size_t>(depth + 1), ' ');
            WriteList(item, depth + 1, out);
            inner = true;
        } else if (const char* text = item.Text()) {
            out += ' ';
            out += IsNumber(text) ? std::string(text) : ParconQuote(std::string_view(text, item.TextLength()));
        }
    }
    if (inner) {
        out += '\n';
        out.append(static_cast<std::size_t>(depth), ' ');
    }
    out += ')';
}

std::int32_t IdOf(const ParconNode& entry)
{
    // The first id list with a numeric value decides: (id x) (id 5) gives 5, and (id 7.9) gives 7,
    // as strtol stops at the point.
    for (std::size_t i = 1; i < entry.Count(); ++i) {
        const ParconNode& item = *entry.At(i);
        if (item.IsList() && item.Name() && std::strcmp(item.Name(), "id") == 0 && item.At(1) &&
            IsNumber(item.At(1)->Text()))
            return static_cast<std::int32_t>(std::strtol(item.At(1)->Text(), nullptr, 10));
    }
    return -1;
}

} // namespace

std::string ObjectEntryText(const ParconNode& list)
{
    std::string out;
    WriteList(list, 0, out);
    out += '\n';
    return out;
}

void PlacedObjects::Read(const ParconNode& root)
{
    entries_.clear();
    for (std::size_t i = 1; i < root.Count(); ++i) {
        const ParconNode& item = *root.At(i);
        if (item.IsList()) entries_.push_back(Entry{IdOf(item), ObjectEntryText(item)});
    }
}

namespace {

// The first list of an entry text, in the normal form, with its id; false when there is none.
bool ParseEntry(const std::string& text, std::int32_t* id, std::string* normal)
{
    Parcon parcon;
    parcon.ParseMemory(text.data(), text.size(), "placed object");
    const ParconNode* root = parcon.Root();
    // Item 0 of the root is passed over as in Read. On failure neither result is written.
    const ParconNode* entry = root && root->Count() > 1 && root->At(1)->IsList() ? root->At(1) : nullptr;
    if (parcon.Damage() || !entry) return false;
    *id = IdOf(*entry);
    *normal = ObjectEntryText(*entry);
    return true;
}

} // namespace

bool PlacedObjects::Place(const std::string& entryText)
{
    Entry placed;
    if (!ParseEntry(entryText, &placed.id, &placed.text)) return false;
    // A negative id matches nothing, so such an entry is appended. Otherwise the first match is
    // replaced where it stands and keeps its place in the order.
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry& e) { return placed.id >= 0 && e.id == placed.id; });
    if (same != entries_.end())
        *same = std::move(placed);
    else
        entries_.push_back(std::move(placed));
    return true;
}

void PlacedObjects::Unplace(const std::string& entryText)
{
    Entry gone;
    if (!ParseEntry(entryText, &gone.id, &gone.text) || gone.id < 0) return;
    // Read may have kept several entries with the same id; all of them go.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == gone.id; }),
                   entries_.end());
}

std::string PlacedObjects::Text() const
{
    std::string out;
    for (const Entry& e : entries_) out += e.text;
    return out;
}

PlacedObjects* PlacedObjectsOf(const std::string& dynPath, std::string* why)
{
    static std::map<std::string, PlacedObjects> lists;
    // One list per location, under whichever spelling of its path it is asked for.
    const std::string key = LocationKey(dynPath);
    if (auto known = lists.find(key); known != lists.end()) return &known->second;
    Parcon parcon;
    if (!ReadObjectListFile(dynPath.c_str(), parcon, why)) return nullptr;
    // The map entry is made after the file has been read, so a failed read is tried again at the
    // next call. Map nodes do not move, so pointers handed out stay valid as other lists are
    // added.
    PlacedObjects& list = lists[key];
    if (const ParconNode* root = parcon.Root()) list.Read(*root);
    return &list;
}
