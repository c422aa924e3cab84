// The map background: while the overhead map is shown, the location is drawn a second time from a
// camera pulled far back along its own view direction, over a textured, translucent ground plane
// that spans the location. Every location owns one; scripts switch it on and choose its texture,
// opacity and quarter-turn rotation.
//
// The location is reached through MapLocation, which the location subsystem implements.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

struct TextureEntry;

// What the map background needs of its location.
class MapLocation {
public:
    virtual ~MapLocation() = default;
    // The game camera's position and view direction.
    virtual Vector3 CameraPosition() const = 0;
    virtual Vector3 CameraDirection() const = 0;
    // Moves the game camera without marking the view changed.
    virtual void SetCameraPosition(const Vector3& position) = 0;
    // The location's bounding box.
    virtual void GetBounds(Vector3* boxMin, Vector3* boxMax) const = 0;
    // Works out what the map camera sees, and draws it.
    virtual void PrepareMapView() = 0;
    virtual void RenderMapView() = 0;
};

class MapBackground {
public:
    MapBackground() = default;
    virtual ~MapBackground();
    MapBackground(const MapBackground&) = delete;
    MapBackground& operator=(const MapBackground&) = delete;

    // Releases the texture reference, if any.
    void Free();
    // The same name (any letter case) keeps the texture; null or "" removes it; another name is
    // acquired and the textures waiting in the registry are loaded at once.
    void SetTexture(const char* name);
    // Adds quarter turns (limited to -3..3) and brings the rotation back into 0..3.
    void Rotate90(int quarters);
    // Moves the map camera with the location's camera (while the map is on).
    void UpdatePosition(MapLocation& location);
    // The plane and the location's map view, while the map is on.
    void Draw(MapLocation& location);
    void DrawPlane(MapLocation& location);

    float distance = 2000.0f;
    bool enabled = false;
    bool needsPrepare = true;
    Vector3 cameraPoint;
    TextureEntry* texture = nullptr;
    int alpha = 68;
    int rotation = 0;

private:
    // Runs fn with the game camera at the map camera point and the far clipping distance at twice
    // the map distance, both restored afterwards.
    template <typename Fn>
    void FromMapCamera(MapLocation& location, Fn fn);
};
