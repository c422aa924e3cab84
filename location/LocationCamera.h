// The eye of a location: the pose a location file and saved games give ("cam", and the standard
// pitch and height of "standardCamRxPoxY"), published into the Background's camera, through which
// the location is drawn with a field of view of 45 degrees.
//
// This class keeps the pose and publishes it; it moves only when told to. The game camera with
// its per-frame controller (input, easing, following a target) derives from it and overrides the
// virtual operations; the location reaches its camera only through them.
//
// Owned by its Location.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Location;
class WorldObject;

class LocationCamera {
public:
    static constexpr float kFieldOfView = 45.0f;
    static constexpr float kDefaultStandardRx = -0.686425f;
    static constexpr float kDefaultStandardHeight = 250.0f;

    LocationCamera() = default;
    virtual ~LocationCamera() = default;
    LocationCamera(const LocationCamera&) = delete;
    LocationCamera& operator=(const LocationCamera&) = delete;

    // The per-frame step; here: the pose published (a pose that moved marks the owner's view
    // changed).
    virtual void Update(Location& location);
    // Both at once: a zero direction keeps the current direction. Published with the field of
    // view and aspect.
    virtual void SetPosDir(const Vector3& position, const Vector3& direction);
    virtual void SetPos(const Vector3& position, bool markViewChanged);
    virtual void SetDir(const Vector3& direction);
    virtual Vector3 GetPos() const { return position; }
    virtual Vector3 GetDir() const { return direction; }
    // The point positional sound is heard from: where the view meets the ground (the camera's
    // own position when the view does not reach it).
    virtual Vector3 GetListenerPos() const;
    // The 3D game object the camera follows and the actor among them (the hero); null: none.
    virtual WorldObject* GetTargetObject() { return nullptr; }
    virtual WorldObject* GetTargetActor() { return nullptr; }

    // Writes the pose (and with fov the field of view and aspect) into the Background's camera
    // and applies it to the render device.
    void Publish(bool fov);

    Vector3 position{0.0f, 250.0f, 400.0f};
    Vector3 direction{0.0f, 0.0f, -1.0f};
    Vector3 lastPosition{0.0f, 250.0f, 400.0f};
    Vector3 lastDirection{0.0f, 0.0f, -1.0f};
    float standardRx = kDefaultStandardRx;
    float standardHeight = kDefaultStandardHeight;
    std::int32_t targetId = -1;
    bool userControl = true;
    Location* owner = nullptr;
};
