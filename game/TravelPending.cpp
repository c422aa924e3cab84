// No end of the portal lies anywhere until the portal itself is built.
#include "game/Game.h"

void Game::PlacePortalOnArrival(Location& /*location*/) {}
