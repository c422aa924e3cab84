// Small readers shared by the records of game objects: the name of a key list and the walk over
// the sub-lists of an entry.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/text/Parcon.h"

// The name of the key list under the cursor; empty when it has none.
inline std::string_view StateKeyName(const ParconCursor& key)
{
    const char* name = key.List() ? key.List()->Name() : nullptr;
    return name ? std::string_view(name) : std::string_view();
}

// Hands every sub-list of the entry under the cursor, as a cursor on its name, to visit.
template <class Visit>
void ForEachStateSubList(const ParconCursor& entry, Visit visit)
{
    const ParconNode* list = entry.List();
    if (!list) return;
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList()) continue;
        ParconCursor sub(element);
        visit(sub);
    }
}
