// The dynamic light manager: every light of the current location (its sun, its light points and
// the short-lived lights of effects) registered with the render device under its own light
// index, and before each object is drawn only the lights that reach it enabled, nearest first.
//
// The hardware enables only a few lights at once (the device's maxActiveLights, never more than 8
// here). Lights are described by their owners in the native light record (D3DLIGHT7); the manager
// keeps a pointer to it, so the owner's record must stay where it is while it is registered.
//
// Besides selecting device lights it answers two questions of the renderers that light on the
// processor: the combined light direction at a point (LightAt) and, for terrain vertex colours,
// how the nearby dynamic ("local") lights brighten a colour (CollectLocalLights, ShadeColour).
//
// The game object owns the one manager. Nothing here fails: adding a light twice returns null,
// removing or updating one that is not registered does nothing, device errors are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"
#include "rendev/D3DDefs.h"

// Record flags.
enum : std::uint32_t {
    kLightDirectional = 0x1, // its distance counts as 0
    kLightDynamic = 0x2,     // a local light for terrain shading; ignored while dynamic lights are off
    kLightDisabled = 0x4,
};

struct LightRecord {
    const D3DLIGHT7* light = nullptr; // the owner's record; identifies the light
    std::int32_t index = 0;           // device light index
    std::uint32_t flags = 0;
    float distance = 1e30f;    // from the last queried position
    Vector3 direction;         // at the last LightAt point
    float weight = 0.0f;       // at that point
    float attenuation[3] = {}; // constant; linear x s; quadratic x s^2 (s = range / 2.3)
    Vector3 position;          // copy of the light's position
    std::uint32_t colour = 0;  // diffuse colour packed 0xAARRGGBB
};

class LightManager {
public:
    static constexpr int kMaxActive = 8;
    static constexpr int kMaxCandidates = 24;

    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Clear; every limit = the device's maxActiveLights capped at 8; SetDefaultMaterial.
    void Init();
    // Vertex colours drive diffuse and specular, a white material, no ambient light.
    void SetDefaultMaterial();
    // n above 7 becomes 8; the active limit = min(device maxActiveLights, n).
    void SetMaxLights(int n);
    // The limits with dynamic lights on and off; applies the one matching the switch.
    void SetLightLimits(int onLimit, int offLimit);
    // Switches dynamic lights; forgets the local lights; applies the matching limit.
    void SetDynamicLights(bool on);
    bool DynamicLightsOn() const { return !dynamicOff_; }
    // Disables the active lights and forgets every light.
    void Clear();

    // Registers the light under the lowest free device index (sent to the device, not enabled).
    // Null when the light is registered already.
    LightRecord* AddLight(const D3DLIGHT7* light, std::uint32_t flags);
    // Unregisters the light; every active light is disabled (the next SelectLights chooses again).
    void RemoveLight(const D3DLIGHT7* light);
    // After the owner changed the light's position or colour (the attenuation stays).
    void UpdateLight(const D3DLIGHT7* light);
    // Sets or clears the disabled flag of the light's record.
    void EnableLight(const D3DLIGHT7* light, bool on);

    // Enables the lights that reach a sphere (at most max, the active limit and 8), nearest
    // first, and returns how many.
    int SelectLights(const Vector3& position, float radius, int max);
    // The weighted direction of the active lights at position, normalised; (0, 0, 0) without
    // active lights. Also the result.
    Vector3 LightAt(const Vector3& position, Vector3* out);

    // The dynamic lights that reach a sphere, nearest first (at most max); 0 and nothing changed
    // while dynamic lights are off.
    int CollectLocalLights(const Vector3& position, float radius, int max);
    void ClearLocalLights();
    // The colour brightened by the local lights at position (bytes only move up toward each
    // light's colour, in proportion to its attenuation there).
    std::uint32_t ShadeColour(const Vector3& position, std::uint32_t colour) const;

    // Inspection.
    int Count() const { return static_cast<int>(records_.size()); }
    const LightRecord* Find(const D3DLIGHT7* light) const;
    int ActiveCount() const { return activeCount_; }
    const LightRecord* Active(int i) const { return active_[i]; }
    int ActiveLimit() const { return activeLimit_; }
    int LocalCount() const { return localUsed_; }

    // Sends every registered light to the device again (after a display-mode change the device
    // has forgotten them) and disables the active ones.
    void ResendLights();

private:
    LightRecord* FindRecord(const D3DLIGHT7* light) const;
    void DisableActive();
    void ApplyLimit();
    // The record's distance from position (0 for directional lights); true when it reaches the
    // sphere of that radius.
    static bool Reaches(LightRecord& record, const Vector3& position, float radius);

    int limitOn_ = 8;
    int limitOff_ = 8;
    std::vector<std::unique_ptr<LightRecord>> records_; // sorted by device index
    std::vector<LightRecord*> dynamic_;                 // added with kLightDynamic, in order
    std::vector<LightRecord*> local_;                   // found by the last CollectLocalLights
    int localUsed_ = 0;
    int activeLimit_ = 8;
    int activeCount_ = 0;
    LightRecord* active_[kMaxActive] = {};
    bool dynamicOff_ = false;
};

// The static attenuation factor of a point light at a distance: 0 beyond the range, else
// a0 + a1 t + a2 t^2 with t = 1 - distance / range, clamped to 0..1. A range of 0 or less
// reaches nothing.
float LightAttenuation(float a0, float a1, float a2, float range, float distance);

// Fills a point-light record: diffuse from the ARGB colour, ambient = diffuse x ambientFactor,
// the position and range, and the attenuation factors scaled by k = 2.3 / range (a1 x k,
// a2 x k^2), so that the device's intensity falls like the static factor.
void MakePointLight(D3DLIGHT7* light, const Vector3& position, std::uint32_t colour, float range, float a0, float a1,
                    float a2, float ambientFactor);
