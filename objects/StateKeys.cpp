/*
 * Hands out identity keys from one global numbering, which the outermost scope creates and
 * deletes.
 */
#include "objects/StateKeys.h"

#include <unordered_map>

#include "objects/GameObject.h"

namespace {

struct Numbering {
    std::unordered_map<const GameObject*, std::int64_t> keys;
    std::int64_t next = 1;
};

Numbering* current = nullptr;

} // namespace

std::int64_t StateKeyOf(const GameObject* object)
{
    if (!object) return 0;
    if (!current) return object->scriptId > 0 ? object->scriptId : 0;
    // emplace keeps a known object's key, so next advances for new objects only: asking for A, B,
    // A gives 1, 2, 1.
    auto [at, added] = current->keys.emplace(object, current->next);
    if (added) ++current->next;
    return at->second;
}

StateKeyScope::StateKeyScope()
{
    if (current) return;
    current = new Numbering;
    outermost_ = true;
}

StateKeyScope::~StateKeyScope()
{
    if (!outermost_) return;
    delete current;
    current = nullptr;
}
