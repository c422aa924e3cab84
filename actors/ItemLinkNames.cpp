// Kept apart from the actor's headers: the item vocabulary and the destroyable objects' energy
// names share a function name.
#include "actors/ItemLink.h"
#include "actors/ItemVocabulary.h"

std::uint32_t itemlink::TypeFromName(const char* name) { return ItemTypeFromName(name, false); }
