// Shared ground of the collision-solid tests: solids made in code.
#pragma once

#include <memory>

#include "location/CDO.h"

namespace cdotest {

// A box standing on (x0, y0, z0) with a square base of side `size` and the given height: bottom
// corners (x0, z0), (x0 + size, z0), (x0 + size, z0 + size), (x0, z0 + size), four walls, both
// cap triangles and their inner edge.
inline std::unique_ptr<CDO> Box(float x0, float y0, float z0, float size, float height, const char* name = "")
{
    auto s = std::make_unique<CDO>();
    s->bottom = {Vector3(x0, y0, z0), Vector3(x0 + size, y0, z0), Vector3(x0 + size, y0, z0 + size),
                 Vector3(x0, y0, z0 + size)};
    for (const Vector3& b : s->bottom) s->top.push_back(b + Vector3(0, height, 0));
    s->sideEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    s->capTriangles = {0, 1, 2, 0, 2, 3};
    s->capEdges = {0, 2};
    s->name = name;
    return s;
}

} // namespace cdotest
