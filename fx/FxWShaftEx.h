// `FxWShaftEx` ("fxwshaftEx" files): a coloured ribbon that follows a moving point and fades
// behind it (the streak of a swung weapon or a flying shot). Every SetPosition lays one segment
// across the direction of travel: two points `width` to the left and right of the new position,
// at its height, coloured colorLeft and colorRight; every point fades over lifeTime.
//
// File (required), top-level lists compared exactly:
//   (colorLeft r g b a) (colorRight r g b a) four floats 0..1   (lifeTime f) (width f)
// Without colour keywords both edges are 0x00000001 (transparent); without lifeTime or width they
// are 0 (points that fade at the next update; a ribbon of no width).
//
// The direction is normalised over all three axes (a slanted direction gives a narrower ribbon).
// A zero or vertical direction has no across: the ribbon then lies across the x axis.
#pragma once

#include "fx/FxTrail.h"

class FxWShaftEx : public FxTrail {
public:
    FxWShaftEx();
    ~FxWShaftEx() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return direction_; }
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override { direction_ = direction; }
    void MoveTo(const Vector3& position) override;
    void MakeImmortal() override { immortal = true; }
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return started_; }
    bool Stop() override { return false; }
    bool IsSaved() const override { return true; }

    std::uint32_t colorLeft = 1;
    std::uint32_t colorRight = 1;
    float lifeTime = 0.0f;
    float width = 0.0f;

private:
    Vector3 direction_;
    Vector3 position_;
    bool started_ = false;
};
