// A click on a character that has something to say: the hero walks to it and talks.
#include "actors/Actor.h"
#include "game/Game.h"

const char* Game::ActOnObject(WorldObject* hero, WorldObject* object, bool clicked, bool /*shift*/)
{
    auto* user = dynamic_cast<Actor*>(hero);
    auto* character = dynamic_cast<Actor*>(object);
    if (!user || !character || character == user || character->IsDead() || !character->IsTalkable()) return nullptr;
    if (clicked && !user->IsDead()) user->WalkToObject(*character, false);
    return "talk";
}
