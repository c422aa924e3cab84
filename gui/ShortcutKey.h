// Shortcut keys: a named list of key codes, any one of which triggers the control that owns it,
// and the global table of named shortcut keys that window files refer to by name.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

class ParconCursor;

class ShortcutKey {
public:
    // Clears, takes the list's name and appends the code of every further leaf (key names).
    void Read(ParconCursor& cursor);
    void SetKey(int code) { keys = {code}; }
    void AddKey(int code) { keys.push_back(code); }
    // The first code, in list order, pressed this frame; 0 when none.
    int FirstPressed() const;
    // The same among the codes that taken does not hold (the keys another control has answered
    // in this frame's GUI pass).
    int FirstPressed(const std::bitset<256>& taken) const;
    void CopyFrom(const ShortcutKey& other, bool copyName);
    void Clear()
    {
        name.clear();
        keys.clear();
    }

    std::string name;
    std::vector<int> keys;
    bool active = true;
};

class ShortcutKeyTable {
public:
    // Every list element of the block becomes an entry (Add).
    void Read(ParconCursor& cursor);
    // Inserts by name; an entry of the same name is replaced.
    void Add(std::unique_ptr<ShortcutKey> entry);
    // Copies the entry of that name into destination; null (and nothing changed) when none.
    ShortcutKey* Get(ShortcutKey& destination, const char* name, bool copyName) const;
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<std::unique_ptr<ShortcutKey>> entries_; // sorted by name, case-insensitive
};

extern ShortcutKeyTable shortcutKeys;
