// Helpers shared by the immediate-drawing sources of the engine core.
#pragma once

#include <cstdint>

#include "core/engine/Draw.h"

namespace drawdetail {

PrimVertex MakeVertex(const Vector3& p, std::uint32_t colour, float u, float v, float nz);

// Locks the shared primitive buffer for count vertices, copies them, unlocks and draws (indexed
// when indices is not null). False when nothing was drawn.
bool DrawPrimVertices(std::uint32_t type, const PrimVertex* vertices, std::uint32_t count,
                      const std::uint16_t* indices = nullptr, std::uint32_t indexCount = 0);

// The camera-facing frame at position: the camera's axes (transposed view rotation), turned by
// angle (radians) as the billboards do.
Matrix43 BillboardMatrix(const Vector3& position, float angle);

} // namespace drawdetail
