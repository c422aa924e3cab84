/*
 * Accepts a half-step node if it lies on the location's grid, outer edges included, and appends it
 * when asked.
 */
#include "scene/PathCleaner.h"

bool PATH_CLEANER::AcceptGridNode(int x, int z, GridNodeList* list, bool /*a*/, bool /*b*/)
{
    if (!location) return false;
    if (x < 0 || x > 2 * location->GridWidth() || z < 0 || z > 2 * location->GridHeight()) return false;
    if (list) list->push_back(GridNode{static_cast<std::int16_t>(x), static_cast<std::int16_t>(z)});
    return true;
}
