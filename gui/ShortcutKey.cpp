/*
 * Reads named lists of key codes from Parcon blocks, keeps them in a table sorted by name without
 * regard to case, and tests them against the keyboard. Reading a table block builds one key per
 * nested list and hands it to the table, which owns it. Users look a name up and receive a copy,
 * so later changes to the table do not reach them.
 */
#include "gui/ShortcutKey.h"

#include <algorithm>

#include "core/base/Keyboard.h"
#include "core/io/TextUtil.h"
#include "core/text/Parcon.h"

ShortcutKeyTable shortcutKeys;

void ShortcutKey::Read(ParconCursor& cursor)
{
    Clear();
    const ParconNode* list = cursor.List();
    if (!list) return;
    if (const char* n = list->Name()) name = n;
    // Starts at 1 because element 0 is not a key; nested lists are skipped.
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (node->IsLeaf()) AddKey(Keyboard::KeyCode(node->Text() ? node->Text() : ""));
    }
}

int ShortcutKey::FirstPressed() const
{
    for (int code : keys)
        if (keyboard.WasPressed(code)) return code;
    return 0;
}

int ShortcutKey::FirstPressed(const std::bitset<256>& taken) const
{
    // The range test must come first, since bitset::test throws for a position of 256 or more.
    for (int code : keys)
        if (code >= 0 && code < 256 && !taken.test(static_cast<std::size_t>(code)) && keyboard.WasPressed(code))
            return code;
    return 0;
}

void ShortcutKey::CopyFrom(const ShortcutKey& other, bool copyName)
{
    // Without this, copying a key onto itself with copyName false would erase its name. The active
    // flag is not copied.
    if (&other == this) return;
    name = copyName ? other.name : std::string();
    keys = other.keys;
}

void ShortcutKeyTable::Read(ParconCursor& cursor)
{
    const ParconNode* list = cursor.List();
    if (!list) return;
    for (std::size_t i = cursor.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* node = list->At(i);
        if (!node->IsList()) continue;
        ParconCursor entry(node, 0);
        auto key = std::make_unique<ShortcutKey>();
        key->Read(entry);
        Add(std::move(key));
    }
}

void ShortcutKeyTable::Add(std::unique_ptr<ShortcutKey> entry)
{
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), entry->name,
                                     [](const auto& e, const std::string& n) { return CompareNoCase(e->name, n) < 0; });
    // Replacing deletes the old entry, so a pointer to it must not be kept.
    if (it != entries_.end() && EqualNoCase((*it)->name, entry->name))
        *it = std::move(entry);
    else
        entries_.insert(it, std::move(entry));
}

ShortcutKey* ShortcutKeyTable::Get(ShortcutKey& destination, const char* name, bool copyName) const
{
    const std::string key = name ? name : "";
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const auto& e, const std::string& n) { return CompareNoCase(e->name, n) < 0; });
    if (it == entries_.end() || !EqualNoCase((*it)->name, key)) return nullptr;
    destination.CopyFrom(**it, copyName);
    return &destination;
}
