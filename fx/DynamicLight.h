// `DynamicLight`: a coloured point light an object or effect carries through a location. It owns
// one native point-light record and keeps it registered with the light manager of the location
// it is attached to, which switches on the lights near each object drawn.
//
// Keywords (lists, compared exactly), read one by one (ReadKeyword) or from a "light" block:
//   (color r g b)      three or more floats 0..1: an opaque colour
//   (color RRGGBB)     one text of hexadecimal digits read as a number (six digits: alpha 0)
//   (range f) (attenuation0 f) (attenuation1 f) (attenuation2 f)
// Defaults: colour 0xFFFFEE99, range 120, attenuations 0, 1 and 0.85 (the last two relative to the
// range, so a light falls off over its range the same way whatever the range). A range of 0 or
// less, or a positive one below 1e-6, reaches nothing (its record keeps finite factors).
//
// Ownership: the light manager keeps the record's address, so a DynamicLight never moves or
// copies (CopyFrom copies the settings into another light, unattached). The destructor detaches
// it; an owner that keeps a light beyond its location's life detaches it first. The location is
// only referred to.
//
// Failure: a keyword without its value is the Parcon missing-data error and changes nothing. A
// location without a light manager leaves the light unregistered; the operations then only store
// their values.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"
#include "rendev/D3DDefs.h"

class ParconCursor;
class SceneLocation;

class DynamicLight {
public:
    DynamicLight();
    ~DynamicLight();
    DynamicLight(const DynamicLight&) = delete;
    DynamicLight& operator=(const DynamicLight&) = delete;

    // True after reading one of the light keywords; false, reading nothing, for any other list.
    bool ReadKeyword(const ParconCursor& list);
    // Every list after the cursor's element goes to ReadKeyword (other elements are skipped).
    bool ReadBlock(const ParconCursor& block);
    // The colour, range, attenuations and position of the other; this light is detached first
    // and stays unattached.
    void CopyFrom(const DynamicLight& other);

    // Detaches from any other location, builds the record at the position and registers it with
    // the location's light manager.
    void Attach(SceneLocation* location, const Vector3& position);
    // Moves the light and its record; registers it, or updates the registered record.
    void SetPosition(const Vector3& position);
    // The registration again (add, else update) without moving.
    void Refresh();
    void Enable();
    void Disable();
    // Unregisters the record and forgets the location.
    void Detach();

    const D3DLIGHT7& Record() const { return record_; }
    SceneLocation* GetLocation() const { return location_; }
    const Vector3& GetPosition() const { return position_; }

    std::uint32_t colour = 0xFFFFEE99u;
    float range = 120.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 1.0f;
    float attenuation2 = 0.85f;

private:
    void Register();

    SceneLocation* location_ = nullptr;
    Vector3 position_;
    D3DLIGHT7 record_{};
};
