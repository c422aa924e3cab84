// The port of the render device and the active location for the geometry functions
// (core/math/Geometry.h): the device's object-to-clip matrix and screen mapping, and the position
// of the active location's game camera.
//
// One abstract class whose defaults have no device and no location: corners stay untransformed,
// the screen mapping is the identity, no location is active. Installed with SetGeometryPort; not
// owned, null restores the default.
#pragma once

#include "core/math/Matrix.h"

// The screen mapping of the render device (its viewport) and its projection kind.
struct ScreenMapping {
    float scaleX = 1.0f;
    float offsetX = 0.0f;
    float scaleY = 1.0f;
    float offsetY = 0.0f;
    int projectionMode = 1; // 0 perspective, any other value parallel
};

class GeometryPort {
public:
    virtual ~GeometryPort() = default;
    // The device's current object-to-clip matrix, brought up to date first. False when there is
    // no device (the corners then stay untransformed).
    virtual bool GetWorldViewProjection(Matrix43& /*out*/) { return false; }
    // The device's screen mapping. False when there is no device.
    virtual bool GetScreenMapping(ScreenMapping& /*out*/) { return false; }
    // The position of the active location's game camera; false when no location is active.
    virtual bool GetActiveCameraPosition(Vector3& /*out*/) { return false; }
};

namespace ports {
GeometryPort& Geometry();
void SetGeometryPort(GeometryPort* port);
} // namespace ports
