/*
 * Holds the one shared geometry port slot that the getter and setter both use.
 */
#include "core/math/GeometryPort.h"

#include "core/base/PortSlot.h"

namespace ports {
namespace {
PortSlot<GeometryPort> geometry;
} // namespace

GeometryPort& Geometry() { return geometry.Get(); }
void SetGeometryPort(GeometryPort* port) { geometry.Set(port); }
} // namespace ports
