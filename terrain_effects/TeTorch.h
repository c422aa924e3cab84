// TORCH: a model whose mesh is the torch body, with a flame drawn above it as a camera-facing
// sprite cycling through frame textures. The flame advances once per logic tick while the torch
// is visible (every tick with "alwaysUpdate") and is drawn in the transparent passes; the body is
// drawn as the model's mesh in every pass. Not gated.
//
// A definition without frames gives a torch without a flame: nothing is drawn above the body and
// the frame step does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "scene/Model.h"
#include "terrain_effects/FrameTextures.h"

class TeTorch : public MODEL {
public:
    TeTorch();
    ~TeTorch() override;

    // Reads the definition file; false when it is refused.
    bool Load(const char* path);
    // Load after checking the name and that it lies inside the game or save directory: what a
    // location record or a script names goes through here.
    bool LoadChecked(const char* path);
    // One flame step of one logic tick.
    void FlameStep();

    void Update() override;
    void UpdateTick() override { Update(); }
    void UpdateTickVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    // The model's scale; the flame follows it (width x / 4, height y / 2, centre 0.7 y up).
    void SetScale(const Vector3& s) override;
    const char* GetClassName() const override { return "TORCH"; }
    std::string GetCreateArgument() const override;
    bool ReadCreateArgument(ParconCursor& init) override;
    bool GetBounds(Vector3& outMin, Vector3& outMax, Matrix43& m) override;

    const std::string& FileName() const { return fileName_; }
    int FrameCount() const { return frames_ ? frames_->Count() : 0; }
    float FrameDuration(int i) const { return frames_->Duration(i); }
    int CurrentFrame() const { return current_; }
    void SetCurrentFrame(int frame) { current_ = frame; }
    float FlameWidth() const { return flameWidth_; }
    float FlameHeight() const { return flameHeight_; }
    float FlameOffset() const { return flameOffset_; }
    const Vector3& FlameMin() const { return flameMin_; }
    const Vector3& FlameMax() const { return flameMax_; }
    // The flame colour for a tint (0: the torch's own).
    std::uint32_t FlameColour(std::uint32_t tint) const;

private:
    std::shared_ptr<FrameTextures> frames_;
    int current_ = 0;
    float flameWidth_ = 0.0f;
    float flameHeight_ = 0.0f;
    float flameOffset_ = 0.0f;
    std::string fileName_;
    Vector3 flameMin_;
    Vector3 flameMax_;
    bool telight_ = false;
    float defaultFrameTime_ = 0.0f;
    float frameClock_ = 0.0f;
    bool randomAnim_ = false;
    bool alwaysUpdate_ = false;
};
