// TE_PARTICLE: a running particle effect placed in a location, its look given by a particle-system
// file named in the definition. It is a moving effect (points, light, enable switch): the effect
// stays at the emitter's position and direction, advances every frame (or only while visible)
// and draws in the location's first pass; the enable switch starts and stops its emission.
//
// A detail effect: unless its definition says "importantForGame" it moves, emits visibly and
// draws only with the animated detail bit (8) or while the location editor is on.
//
// Mended here: "width" and "height" default to 0; a definition without "name" (no particle
// system) is refused and makes no effect; a particle-system file outside the game and save
// directories is refused too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "terrain_effects/TeMovingObject.h"

class ParticleEffect;

class TeParticle : public TeMovingObject {
public:
    static constexpr float kNoLevel = -1000000.0f;

    TeParticle();
    ~TeParticle() override;

    // Reads the definition, makes the effect and lets the moving part read the same file; false
    // (nothing changed) when the definition is refused.
    bool Load(const char* path) override;
    // Starts the effect without time limit when on, stops its emission when off.
    void Enable(bool on) override;

    void UpdateFrame() override;
    void UpdateFrameVisible() override;
    void Render(int pass, std::uint32_t tint) override;
    bool IsInView() override;
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override;
    void Rotate(float angle) override;
    void SetEditorMode(bool on) override;
    std::unique_ptr<SceneObject> Duplicate() const override;
    void Assign(const SceneObject& other) override;
    const char* GetClassName() const override { return "TE_PARTICLE"; }
    std::string GetCreateArgument() const override { return TerrainEffect::GetCreateArgument(); }
    bool ReadCreateArgument(ParconCursor& init) override { return TerrainEffect::ReadCreateArgument(init); }

    // The effects-detail gate: "importantForGame", the editor, or the animated detail bit.
    bool DetailGateOpen() const;

    ParticleEffect* Effect() const { return effect_.get(); }
    float Speed() const { return speed_; }
    std::uint32_t Colour() const { return colour_; }
    float MinLevel() const { return minLevel_; }
    bool AlwaysUpdate() const { return alwaysUpdate_; }
    bool ImportantForGame() const { return importantForGame_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

protected:
    float BaseAngle() const override { return 0.0f; }
    Vector3 ScaleSteps() const override { return Vector3(0.1f, 0.1f, 0.1f); }

private:
    void Step();
    void ApplyMinLevel();

    std::unique_ptr<ParticleEffect> effect_;
    int width_ = 0, height_ = 0;
    bool alwaysUpdate_ = false;
    bool telight_ = false;
    bool useSmokeColour_ = false;
    float speed_ = 1.0f;
    std::uint32_t colour_ = 0;
    bool importantForGame_ = false;
    float minLevel_ = -10000000.0f;
};
