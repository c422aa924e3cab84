/*
 * Holds one current port for items and one for game flow, starting with static defaults;
 * installing stores just the pointer, so ownership stays outside.
 */
#include "objects/DestroyServices.h"

namespace {

ItemServices defaultItems;
GameFlowServices defaultGameFlow;
ItemServices* items = &defaultItems;
GameFlowServices* gameFlow = &defaultGameFlow;

} // namespace

ItemServices& Items() { return *items; }
GameFlowServices& GameFlow() { return *gameFlow; }
void InstallItemServices(ItemServices* services) { items = services ? services : &defaultItems; }
void InstallGameFlowServices(GameFlowServices* services) { gameFlow = services ? services : &defaultGameFlow; }
