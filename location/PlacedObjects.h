// The game objects of a location as a designer placed them: the entries of its object list
// (".dyn") as its file holds them, with what the location editor dropped or deleted since. The
// developer's save in place writes these (Location::Save with SavedObjects::kAsPlaced) instead of
// the objects as they stand: where play has moved a character (the hero through a gate and back,
// a raider along his path) is not a starting place, and an object play took away (a foe killed,
// an item picked up) or brought (a traveller, a dropped item) is not the designer's doing.
//
// Entries are kept as text, one "(obj ...)" list each, in the order they were placed (the file's
// first). Each is written in one normal form (ObjectEntryText), whatever form it was read in, so
// that writing the list, reading it back and writing it again gives the same text.
//
// The lists live for the program's run, one per location file, so that a location left and
// entered again (or brought back by a saved game) still knows what its file placed and what the
// editor placed since.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ParconNode;

// An object-list entry (a list such as "(obj "file" (id 1) (pos 0 0 0))") in the normal form: the
// name and the values on the first line, each inner list on a line of its own, indented by its
// depth, the list closed on a line of its own. Numbers are written as they were read; other
// values are quoted.
std::string ObjectEntryText(const ParconNode& list);

class PlacedObjects {
public:
    // The entries of an object list's tree (every list at its top level), replacing any held.
    void Read(const ParconNode& root);
    // An object's entry as the object list writes it: appended, or replacing the entry of the
    // same id (an entry without one is always appended). False when the text holds no entry.
    bool Place(const std::string& entryText);
    // The entry of the same id as that entry text goes.
    void Unplace(const std::string& entryText);
    // Every entry, in order.
    std::string Text() const;
    std::size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::int32_t id = -1; // its "(id N)", -1 without one
        std::string text;
    };
    std::vector<Entry> entries_;
};

// The placed list of the location saved in the ".dyn" file at that path (a data path, compared
// without regard to case and slashes); read from that file the first time it is asked for in the
// run (a missing file: an empty list). Null, with the reason in *why, for a file that does not
// read: nothing is taken for its placed list then.
PlacedObjects* PlacedObjectsOf(const std::string& dynPath, std::string* why = nullptr);
