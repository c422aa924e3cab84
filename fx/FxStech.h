// `FxStech` ("fxstech" files): a ring of copies of one member effect circling the effect's
// position, the even-numbered copies one way and the odd-numbered ones the other, while the ring's
// radius and height swing between two limits, for a given time. The members are made from their
// file at every start; the ring owns, moves, updates and draws them (they are in no live list).
// It carries the start, loop and end sounds of FxSound.
//
// File (required), top-level lists compared exactly (every list also offered to the sounds):
//   (lifeTime f) (Fx "member.kind") (quantity n) (rotateSpeed deg/s)
//   (startRadius f) (endRadius f) (radiusSpeed f) (startHeight f) (endHeight f) (heightSpeed f)
//   (moveWithModel n) (immortal)
// Places on the ring: one per whole-degree step of 360 / quantity below 360 (quantity 7 gives
// steps of 51 degrees and eight members). A quantity missing, 0 or outside 1..360 has no step:
// the ring then has no members and says so in the trace log (it still runs its time and sounds).
// The members are made within the one budget of effects that make effects (fx/FxNesting.h), so a
// member file that is, or holds, the ring itself stops there; a member file that cannot be read
// leaves the ring empty with a console line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxSound.h"

class FxStech : public Fx {
public:
    struct Member {
        std::unique_ptr<Fx> fx;
        Vector3 previous;
        Vector3 current;   // at the height of the centre
        Vector3 direction; // of travel, unit
    };

    FxStech();
    ~FxStech() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    void Update() override; // one step of the ring
    void Render(int pass, std::uint32_t tint) override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return Vector3(); }
    void SetPosition(const Vector3& position) override { MoveTo(position); }
    void SetDirection(const Vector3& direction) override;
    void MoveTo(const Vector3& position) override;
    void Translate(const Vector3& offset) override;
    void MakeImmortal() override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running_; }
    bool Stop() override;
    bool IsSaved() const override { return false; }
    void DetailHidden() override;

    const std::vector<Member>& Members() const { return members_; }
    float Radius() const { return radius_; }
    float Height() const { return height_; }
    float AngleStep() const { return angleStep_; }

    float lifeTime = 0.0f;
    int quantity = 0;
    std::string memberFile;
    float rotateSpeed = 0.0f;
    float startRadius = 0.0f, endRadius = 0.0f, radiusSpeed = 0.0f;
    float startHeight = 0.0f, endHeight = 0.0f, heightSpeed = 0.0f;
    FxSound sounds;

private:
    std::vector<Member> members_;
    Vector3 position_;
    bool running_ = false;
    float radius_ = 0.0f;
    int radiusSign_ = 1;
    float height_ = 0.0f;
    int heightSign_ = 1;
    float angleStep_ = 0.0f;
};
