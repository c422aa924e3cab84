// Water rings: WaveGenerator is a point on the water with a direction and an optional next
// generator; once per logic tick it may place a ring somewhere between itself and the next one.
// The rings live in the location's WaterRipples, which ages, moves, fades and draws them.
//
// Shore generators are attached to a grid vertex (made by the water editing, see
// Location::RebuildShoreWaves); terrain effects add free ones (Location::AddWaveGenerator).
// Everything here runs only while bit 2 of the effects detail mask is set.
//
// Ownership: the location owns its generators; WaterRipples owns its rings and one texture
// reference.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class LocationVertex;
struct TextureEntry;

class WaveGenerator {
public:
    // The direction of a shore side (0 -x, 1 -z, 2 +x, 3 +z); another side leaves it zero and the
    // stored side unchanged.
    void SetSide(int side);
    // Own position += offset, box again.
    void Move(const Vector3& offset);
    // box = position +- 2 cell sizes (nothing without a location).
    void UpdateBox();
    // The cached view test, renewed on four ticks of five while visible and every other tick
    // while not.
    bool IsVisible();
    // One chance in chance + 1 of a ring between this generator and the next one.
    void Emit(int chance);
    void DrawDebug() const;
    Vector3 Position() const;

    LocationVertex* attachment = nullptr;
    WaveGenerator* next = nullptr;
    std::int8_t side = 0;
    Vector3 direction;
    std::int32_t reserved = 0;
    Vector3 ownPosition;
    bool visible = false;
    Vector3 boxMin;
    Vector3 boxMax;
    Location* location = nullptr;
};

class WaterRipple {
public:
    // A quad one cell wide and 0.8 cells long around c, its long axis across the drift to e.
    void Place(const Vector3& c, const Vector3& e, float rate, const Location& location);
    // Ages and fades the ring by the frame time; false when it has died.
    bool Update(float dt);
    void ComputeCorners();
    void Draw(std::uint32_t colour) const;

    Vector3 centre;
    Vector3 endPoint;
    Vector3 baseCorners[4];
    Vector3 corners[4];
    float age = 0.0f;
    float rate = 0.0f;
    float alpha = 0.0f;
};

class WaterRipples {
public:
    WaterRipples() = default;
    ~WaterRipples();
    WaterRipples(const WaterRipples&) = delete;
    WaterRipples& operator=(const WaterRipples&) = delete;

    void Init(Location* location, const char* textureName);
    void Release();
    void Clear() { rings.clear(); }
    void Add(const Vector3& centre, const Vector3& endPoint, float size);
    // Once per rendered frame with the averaged frame time.
    void Update(float dt);
    void Draw() const;

    std::vector<std::unique_ptr<WaterRipple>> rings;
    TextureEntry* texture = nullptr;
    Location* owner = nullptr;
};
