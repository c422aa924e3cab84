// `FxLight` ("fxlight" files): a point light placed in a location, steady or flickering, with
// nothing drawn. While it runs its DynamicLight is registered with the location's light manager,
// so models and terrain near it are lit. Its update reports the end at once: spawned with
// auto-remove on it lasts until the next pass of the live list (a flash); a holder that switches
// auto-remove off keeps it shining until it lets it go.
//
// File (optional: a missing file keeps the defaults; one outside the game and save directories
// or damaged is refused, see Fx::Load), top-level lists compared exactly:
//   (color r g b) three floats 0..1, opaque   (range f) (attenuation0 f) (attenuation1 f)
//   (attenuation2 f)   (blink n) n != 0: switched on or off at random every frame
// A range of 0 or less reaches nothing (the light record keeps finite factors).
//
// Dynamic lights of effects are a detail: while the effects detail level hides detail effects
// (levels 1 and 2) a started light keeps running but its record is out of the light manager;
// its next update after the level is raised registers it again. The FX points of a location keep
// their lights this way, so lowering the level takes their light off the models at once.
#pragma once

#include "fx/DynamicLight.h"
#include "fx/Fx.h"

class FxLight : public Fx {
public:
    FxLight();
    ~FxLight() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return Vector3(); }
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3&) override {}
    void MakeImmortal() override {}
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return lit_; }
    bool Stop() override;
    bool IsSaved() const override { return true; }
    void DetailHidden() override;

    const DynamicLight& Light() const { return light_; }
    bool blink = false;

private:
    // Registers the record of a started light while the detail level shows detail effects and
    // takes it out while it does not.
    void FollowDetailLevel();

    DynamicLight light_;
    Vector3 position_;
    bool lit_ = false;
};
