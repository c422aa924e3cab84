// `fxparticle`: a particle system run as an effect (files with the extension "fxparticle").
//
// The definition (Parcon, keyword lists compared exactly, every value required):
//   (name "data\fx\smoke.par")       the particle-system file
//   (texture "data\bitmap\fx\puff")  the particle texture (default data\bitmap\fx\particle)
//   (width 20) (height 40)           the bounding box
//   (lifeTime 2)                     seconds of emission; 0 or missing: one frame's worth
//   (color r g b a)                  0..1 each: every generator's colour, alpha scaling its nodes
//   (gravity g) (bounce 1) (minLevel 0.5) (keepOnMinLevel 1)
//   (telight 1) (alwaysVertical 1) (moveWithModel 1) (immortal)
//   and the sound keywords of FxSound.
// minLevel is the particles' ground above the terrain under the effect (values at or below
// -1000000: none). The effect owns one unregistered ParticleEffect, emits for lifeTime, then
// stops emitting and ends when its last particle has died.
//
// A definition without "name" has no particles: it loads, plays its sounds and ends at its
// first update after its emission time. A leading backslash of the texture name is dropped, so
// the name stays inside the game directory.
#pragma once

#include <memory>
#include <string>

#include "fx/Fx.h"
#include "fx/FxSound.h"
#include "fx/ParticleEffect.h"

class FxParticle : public Fx {
public:
    static constexpr const char* kDefaultTexture = "data\\bitmap\\fx\\particle";

    FxParticle();
    ~FxParticle() override;

    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    bool IsTransparent() const override { return true; }

    void Load(const std::string& fileName) override;
    bool TestVisible() override;
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return direction_; }
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override;
    void MoveTo(const Vector3& position) override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running_; }
    void MakeImmortal() override;
    bool Stop() override;

    // The world transform: local z along the direction, at the position.
    const Matrix43& GetTransform();
    ParticleEffect* Particles() const { return particles_.get(); }
    float LifeTime() const { return lifeTime_; }
    const std::string& TextureName() const { return texture_; }
    const FxSound& Sounds() const { return sounds_; }

private:
    void ApplyGroundLevel(const Vector3& p);
    Vector3 EmissionDirection(const Vector3& d) const;

    float lifeTime_ = 0.0f;
    bool transformValid_ = false;
    Matrix43 transform_;
    Vector3 direction_{0, 1, 0};
    Vector3 position_;
    Vector3 scale_{1, 1, 1};
    Vector3 sideAxis_{0, 0, 1};
    Vector3 corners_[8];
    Vector3 boxMin_, boxMax_;
    std::unique_ptr<ParticleEffect> particles_;
    std::uint32_t colour_ = 0;
    std::string systemFile_;
    std::string texture_ = kDefaultTexture;
    int width_ = 0, height_ = 0;
    FxSound sounds_;
    bool telight_ = false;
    float minLevel_ = -10000000.0f;
    float gravity_ = 0.0f;
    bool bounce_ = false;
    bool keepOnMinLevel_ = false;
    bool running_ = false;
    bool alwaysVertical_ = false;
};

std::unique_ptr<Fx> MakeFxParticle();
