// A small generated location for the game-object tests: a flat 4 x 4 ground whose teleport
// gives it a walk area, written into the working directory; and named points added to a loaded
// location.
#pragma once

#include <string>

#include "location/Location.h"
#include "scene/Point.h"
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

// Adds a POINT developer object of the name at the position (the location owns it).
inline void AddPoint(Location& location, const char* name, const Vector3& at)
{
    auto* point = new POINT;
    point->location = &location;
    point->AttachToLocation("data\\dev\\point.mdl");
    location.AddDevObject(point);
    location.RenameDevObject(point, name);
    point->SetPosition(at);
}

} // namespace objtest
