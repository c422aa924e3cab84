#include "location/LocationCamera.h"

#include "core/engine/Display.h"
#include "graphics/Background.h"
#include "location/Location.h"

void LocationCamera::Publish(bool fov)
{
    BackgroundCamera& cs = background.cs;
    cs.pos = position;
    cs.dir = direction;
    if (fov) {
        cs.fov = kFieldOfView;
        const std::int32_t w = GetScreenWidth(), h = GetScreenHeight();
        if (w > 0 && h > 0) cs.aspect = static_cast<float>(h) / static_cast<float>(w);
    }
    background.UpdateCameraAspect();
    if (renderDevice) cs.Apply(renderDevice);
    lastPosition = position;
    lastDirection = direction;
}

void LocationCamera::Update(Location& location)
{
    // The location's view is the one drawn while the location is active: it is published every
    // frame (the field of view and aspect the setters left stay).
    if (Vector3::Distance(position, lastPosition) > 0.01f || direction != lastDirection) location.viewChanged = true;
    Publish(false);
}

void LocationCamera::SetPosDir(const Vector3& p, const Vector3& d)
{
    position = p;
    Vector3 n = d;
    if (n.LengthSquared() > 0.0f) direction = d;
    Publish(true);
    if (owner) owner->viewChanged = true;
}

void LocationCamera::SetPos(const Vector3& p, bool markViewChanged)
{
    position = p;
    Publish(true);
    if (markViewChanged && owner) owner->viewChanged = true;
}

void LocationCamera::SetDir(const Vector3& d)
{
    if (d.LengthSquared() > 0.0f) direction = d;
    Publish(true);
    if (owner) owner->viewChanged = true;
}

Vector3 LocationCamera::GetListenerPos() const
{
    // Where the view meets the ground; a view that never reaches it hears from the eye.
    if (direction.y < 0.0f && position.y > 0.0f) {
        const float s = -position.y / direction.y;
        return Vector3(position.x + direction.x * s, 0.0f, position.z + direction.z * s);
    }
    return position;
}
