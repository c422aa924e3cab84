// A bridge definition for the tests, written into a game directory: "data\bridges\plank.bridge",
// a deck of 3 x 3 cells (the mesh, standing on its z axis, is larger than the 1 x 3 footprint in
// any orientation) over pillars, with a metal walk surface.
#pragma once

#include <filesystem>

#include "TestUtil.h"
#include "scene/MdlMesh.h"

namespace bridgetest {

constexpr const char* kTypePath = "data\\bridges\\plank.bridge";

inline void WriteBridgeDefinition(const std::filesystem::path& game)
{
    const std::filesystem::path dir = game / "data/bridges";
    std::filesystem::create_directories(dir);
    // The deck's walk surface is the first of its mesh met from below: a plank floor here. It
    // lies a tenth of a cell above the deck's origin, so a walk surface at the origin's height
    // would show that the mesh was not probed. Its diagonal passes by the probe points: a probe
    // exactly on the edge two triangles share can miss both.
    const Vector3 floor[4] = {{-1.5f, -1.6f, 0.1f}, {1.7f, -1.6f, 0.1f}, {1.7f, 1.5f, 0.1f}, {-1.5f, 1.5f, 0.1f}};
    testutil::WriteFile(dir / "deck.mdl", WriteMdl2({MakeQuadSubMesh("planks", floor, Vector3(0, 0, 1))}));
    testutil::WriteFile(dir / "pillar.mdl",
                        WriteMdl2({MakeBoxSubMesh("stone", Vector3(-0.2f, -0.2f, -1), Vector3(0.2f, 0.2f, 0))}));
    testutil::WriteFile(dir / "plank.bridge", "(name \"plank bridge\")\n(model \"data\\bridges\\deck.mdl\")\n"
                                              "(size 1 3  1 3 1)\n(pillar 1 \"data\\bridges\\pillar.mdl\")\n"
                                              "(groundType \"metal\")\n");
}

} // namespace bridgetest
