// The game the travel tests play: flat 12 x 12 locations of 50-unit cells, each with a teleport
// out of the way and the named point "arrival" at (75, 0, -25), and a walking hero (id 7, traced)
// standing at (-113, 0, 63) in the first of them. The engine's own data is copied along.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "RealInput.h"
#include "TestUtil.h"
#include "tools/actors/ActorGenerator.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace e2e {

// The location "data\locations\<name>\<name>.trn".
inline LocationDescription TravelLocation(const std::string& name)
{
    LocationDescription d = FlatLocation(name);
    d.width = 12;
    d.height = 12;
    d.teleports.emplace_back(-200.0f, 0.0f, -200.0f);
    d.points.push_back({"arrival", Vector3(75.0f, 0.0f, -25.0f)});
    return d;
}

// Writes the engine's data, the locations and the hero into the game directory root; the hero
// stands in the first location.
inline bool WriteTravelGame(const std::filesystem::path& root, const std::vector<std::string>& locations,
                            std::string* error)
{
    std::filesystem::copy(std::filesystem::path(ENGINE_SOURCE_DIR) / "data", root / "data",
                          std::filesystem::copy_options::recursive);
    for (const std::string& name : locations)
        if (!WriteGeneratedLocation(TravelLocation(name), root.string(), error)) return false;
    if (!WriteGeneratedModel(ActorModel("walker", 1.0f, true), root.string(), "data\\models\\walker\\walker.mdf",
                             error))
        return false;
    testutil::WriteFile(root / "data/actors/hero.actor",
                        "(model \"data\\models\\walker\\walker.mdf\")\n(walkSpeed 100)\n");
    const std::string& first = locations.front();
    testutil::WriteFile(root / "data/locations" / first / (first + ".dyn"),
                        "(obj \"data\\actors\\hero.actor\" (id 7)\n (pos -113.000 0.000 63.000)\n (trace)\n)\n");
    return true;
}

} // namespace e2e
