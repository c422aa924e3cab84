// What the rain and snow tests share: the engine's clock and tick counter set by the test and
// restored afterwards, and a camera in pixel units (y up, a parallel view) centred on a point.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/math/Matrix.h"

namespace weathertest {

// Holds gameTime and tickCount for one test.
class ClockGuard {
public:
    ClockGuard() : time_(gameTime), ticks_(tickCount) {}
    ~ClockGuard()
    {
        gameTime = time_;
        tickCount = ticks_;
    }
    ClockGuard(const ClockGuard&) = delete;
    ClockGuard& operator=(const ClockGuard&) = delete;

private:
    double time_;
    std::int32_t ticks_;
};

// A parallel view of width x height world units, one unit a pixel, along the axis `direction`
// with `up` at the top (the view's depth range lies behind the camera's position along it), so that `centre` lands in
// the middle of the screen; what lies within about half a unit of the centre's depth is in view.
inline void LookAt(const Vector3& centre, const Vector3& direction, const Vector3& up, int width, int height)
{
    const float eye[3] = {0.0f, 0.0f, 1.0f};
    renderDevice->SetProjection(1, -width / 2.0f, -height / 2.0f, width / 2.0f, height / 2.0f, 0.01f, -1.01f, eye);
    const Vector3 from = centre + direction * 0.5f;
    const float pos[3] = {from.x, from.y, from.z}, d[3] = {direction.x, direction.y, direction.z},
                u[3] = {up.x, up.y, up.z};
    renderDevice->SetCamera(pos, d, u);
}

} // namespace weathertest
