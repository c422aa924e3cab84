// TE_PLANT: vegetation (grass, a bush, reeds) drawn from a flip-book of frames in one of four
// shapes: a fan of upright blades crossing on the vertical axis (the default), one upright
// triangle per blade, a camera-facing billboard, or a standing quad turned toward the camera.
// The fan and triangle shapes sway by shifting the top and/or bottom texture edge along a sine.
// Gated by the scenery detail bit; animates per rendered frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/Draw.h"
#include "terrain_effects/FrameTextures.h"
#include "terrain_effects/TerrainEffect.h"

class TePlant : public TerrainEffect {
public:
    static constexpr int kMaxDivisions = 8192; // four vertices a blade must fit the shared buffer

    TePlant();
    ~TePlant() override;

    bool Load(const char* path) override;
    // One animation step: the frame clock and the sway (behind the gate).
    void Animate();

    void Update() override;
    void UpdateFrame() override { Update(); }
    void UpdateFrameVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    void OnTerrainLightChanged() override;
    void OnFadeAlphaChanged() override { OnTerrainLightChanged(); }
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_PLANT"; }

    int CurrentFrame() const { return currentFrame_; }
    int FrameCount() const { return frames_ ? frames_->Count() : 0; }
    float FrameDuration(int i) const { return frames_->Duration(i); }
    int Divisions() const { return divisions_; }
    float SwayPhase() const { return swayPhase_; }
    float SwayOffset() const { return swayOffset_; }
    const std::vector<PrimVertex>& Vertices() const { return vertices_; }
    std::uint32_t LitColourOf(int i) const { return lit_[i]; }
    void SetSwayPhase(float phase) { swayPhase_ = phase; }

protected:
    Vector3 ScaleSteps() const override { return Vector3(0.5f, 0.5f, 0.5f); }

private:
    struct Blade {
        Vector3 corner[4]; // bottom-plus, bottom-minus, top-plus, top-minus
    };
    void DrawBlades(std::uint32_t colours[4]);
    void DrawTriangles(std::uint32_t colours[4]);
    float EdgeOffset(float move) const { return move != 0.0f ? swayOffset_ : 0.0f; }

    std::shared_ptr<FrameTextures> frames_;
    std::vector<PrimVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    std::vector<Blade> blades_;
    int currentFrame_ = 0;
    float width_ = 0.0f, height_ = 0.0f;
    bool randomAnim_ = false;
    float moveTop_ = 0.0f, moveBottom_ = 0.0f;
    float frameTime_ = 0.05f;
    float frameClock_ = 0.0f;
    int divisions_ = 1;
    bool telight_ = false;
    bool alwaysUpdate_ = false;
    std::uint32_t colours_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // RB, LB, LT, RT
    std::uint32_t lit_[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    bool triangles_ = false;
    bool billboard_ = false;
    bool verticalBillboard_ = false;
    float moveSpeed_ = 0.0f;
    float swayPhase_ = 0.0f;
    float swayOffset_ = 0.0f;
    bool moveAllTogether_ = false;
    float angle_ = 1.0f;
};
