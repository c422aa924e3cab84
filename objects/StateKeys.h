// Identity keys of game objects in saved states. A record names its own object, and every other
// object it refers to (a missile's shooter, a hologram's maker, an item an actor carries), by the
// object's identity key; the restore turns keys back into the objects made again from the
// records of those keys.
//
// While a StateKeyScope is open (the taking of one location's state), keys are serial numbers
// 1, 2, 3 ... in the order the objects are first asked for, the same object always getting the
// same key. Outside a scope an object's key is its registry id (0 for an object without one).
#pragma once

#include <cstdint>

class GameObject;

// The key of the object; 0 for none.
std::int64_t StateKeyOf(const GameObject* object);

// Opens a numbering of identity keys for its lifetime; a scope opened inside another uses the
// outer one's numbering.
class StateKeyScope {
public:
    StateKeyScope();
    ~StateKeyScope();
    StateKeyScope(const StateKeyScope&) = delete;
    StateKeyScope& operator=(const StateKeyScope&) = delete;

private:
    bool outermost_ = false;
};
