// A small generated location for the game-object tests: a flat 4 x 4 ground whose teleport
// gives it a walk area, written into the working directory.
#pragma once

#include <string>

#include "tools/location/LocationGenerator.h"

namespace objtest {

constexpr const char* kSmallLocation = "data\\locations\\d\\d.trn";

// Writes the location's files; false with *error when it could not.
inline bool WriteSmallLocation(std::string* error)
{
    LocationDescription d;
    d.path = kSmallLocation;
    d.width = 4;
    d.height = 4;
    GeneratedTexture grass;
    grass.name = "data\\locations\\d\\grass";
    d.textures.push_back(grass);
    d.teleports.emplace_back(-50.0f, 0.0f, -50.0f);
    return WriteGeneratedLocation(d, ".", error);
}

} // namespace objtest
