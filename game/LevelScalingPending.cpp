// Until enemies are scaled to the hero's progress they keep their own values, and a visit is
// worth nothing.
#include "game/Game.h"

std::int32_t Game::ScaleLocationEnemies(Location* /*location*/, std::int32_t /*visitedSum*/) { return 0; }
