/*
 * Resolves a handle in two steps, list serial first, then id, giving null if either fails.
 */
#include "fx/FxHandle.h"

#include "fx/FxList.h"

Fx* FxHandle::Get() const
{
    if (IsEmpty()) return nullptr;
    FxList* owner = FxList::FromSerial(list);
    return owner ? owner->Find(id) : nullptr;
}
