// SHAFT: a shaft of light, two crossed textured triangles rising from the object's position back
// toward the location's light. The apex vertices carry the shaft colour, the base vertices fade
// to alpha 10; the brightness pulses slowly while the shaft is visible and the texture scrolls
// along the shaft with the game clock. The shaft is aimed along the light when it loads and again
// whenever the location starts. Gated by the scenery detail bit; pulses per logic tick.
//
// Without an "img" the shaft draws untextured (stage 0 unbound). Without a "height" it has no
// length (height 0, a console line names the file).
#pragma once

#include <cstdint>
#include <memory>

#include "core/engine/Draw.h"
#include "terrain_effects/TerrainEffect.h"

struct TextureEntry;

class TeLightShaft : public TerrainEffect {
public:
    TeLightShaft();
    ~TeLightShaft() override;

    bool Load(const char* path) override;
    // One pulse step (behind the detail bit alone: the editor draws the shaft but it stays still).
    void Pulse();
    // Direction and up angle from a light direction (from the light into the scene).
    void AimAlong(const Vector3& light);
    // The up angle a light direction gives, in degrees, before the scene object's clamp.
    static float ElevationOf(const Vector3& light);

    void UpdateTickVisible() override { Pulse(); }
    void Render(int pass, std::uint32_t tint) override;
    void Activate(int value, int second, bool restoring) override;
    // The editor's scale keys on x and y only (steps of 0.5); the length (z) stays.
    void ScaleStep(int keys) override { TerrainEffect::ScaleStep(keys & ~16); }
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "SHAFT"; }

    float Height() const { return height_; }
    float Brightness() const { return brightness_; }
    float Phase() const { return phase_; }
    float Range() const { return range_; }
    float ScrollOffset() const { return scroll_; }
    bool Telight() const { return telight_; }
    const TextureEntry* Image() const { return image_; }
    const PrimVertex& Vertex(int i) const { return vertices_[i]; }
    // The colour of the apex vertices for a tint (0: the shaft's own).
    std::uint32_t ShaftColour(std::uint32_t tint) const;
    // Sets the pulse (tests and copies start it from a known point).
    void SetPulse(float range, float phase, float step, float brightness);

protected:
    float BaseAngle() const override { return 180.0f; }
    Vector3 ScaleSteps() const override { return Vector3(0.5f, 0.5f, 0.5f); }

private:
    void ReleaseImage();

    TextureEntry* image_ = nullptr;
    float step_ = 1.0f;
    float phase_ = 0.0f;
    float range_ = 20.0f;
    float brightness_ = 0.2f;
    float scroll_ = 0.0f;
    float height_ = 0.0f;
    bool telight_ = false;
    PrimVertex vertices_[6] = {};
};
