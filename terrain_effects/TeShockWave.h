// TE_SHOCKWAVE: a flat textured ring (annulus) lying in the object's side and forward axes, with
// four corner colours, an optional frame animation and a texture scroll. Not gated; animates once
// per rendered frame by one logic tick of time.
#pragma once

#include <cstdint>
#include <memory>

#include "terrain_effects/FrameTextures.h"
#include "terrain_effects/TerrainEffect.h"

class TeShockWave : public TerrainEffect {
public:
    static constexpr int kSegments = 30;

    TeShockWave();
    ~TeShockWave() override;

    bool Load(const char* path) override;
    // One frame-animation step of one tick length.
    void Animate();

    void Update() override;
    void UpdateFrame() override { Update(); }
    void UpdateFrameVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    void OnTerrainLightChanged() override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_SHOCKWAVE"; }

    int CurrentFrame() const { return currentFrame_; }
    int FrameCount() const { return frames_ ? frames_->Count() : 0; }
    float Size() const { return size_; }
    float Thickness() const { return thickness_; }
    std::uint32_t LitColourOf(int i) const { return lit_[i]; }

protected:
    Vector3 ScaleSteps() const override { return Vector3(10.5f, 10.5f, 10.5f); }

private:
    std::shared_ptr<FrameTextures> frames_;
    float moveDown_ = 0.0f, moveSide_ = 0.0f;
    float size_ = 0.0f, thickness_ = 0.0f;
    bool telight_ = false, alwaysUpdate_ = false, randomAnim_ = false;
    float elapsed_ = 0.0f;
    std::uint32_t colours_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // LT, RT, RB, LB
    std::uint32_t lit_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    float frameTime_ = 0.05f;
    int currentFrame_ = 0;
};
