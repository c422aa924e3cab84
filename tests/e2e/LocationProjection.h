// Where a world point lands on the screen of a generated location's camera, for end-to-end tests
// that look for what the game drew.
#pragma once

#include <cmath>

#include "core/math/Matrix.h"

namespace e2e {

// The screen pixel of a world point through a camera at eye looking along view: the up vector
// +y, the aspect height over width, and the field of view that the Background fits to its
// full-screen viewport, 45 degrees times width over height.
inline void ProjectThroughCamera(const Vector3& eye, const Vector3& view, int width, int height, const Vector3& p,
                                 int* x, int* y)
{
    Vector3 f = view;
    f.Normalize();
    Vector3 right = Vector3::Cross(f, Vector3(0.0f, 1.0f, 0.0f));
    right.Normalize();
    const Vector3 up = Vector3::Cross(right, f);
    const Vector3 d = p - eye;
    const float fov = 45.0f * static_cast<float>(width) / static_cast<float>(height);
    const float t = std::tan(fov * kPi / 360.0f);
    const float aspect = static_cast<float>(height) / static_cast<float>(width);
    const float cx = Vector3::Dot(d, right) / Vector3::Dot(d, f) / t;
    const float cy = Vector3::Dot(d, up) / Vector3::Dot(d, f) / (t * aspect);
    *x = static_cast<int>(std::lround(width / 2.0f * (1.0f + cx)));
    *y = static_cast<int>(std::lround(height / 2.0f * (1.0f - cy)));
}

} // namespace e2e
