// `FxGroup` ("fxgroup" files): several effects played together for a given time as one. The
// group owns its members: it loads them with itself, starts, moves, updates and draws them, and
// they are never in a live list of their own; holders spawn, move and release the group.
//
// File (required), top-level lists compared exactly:
//   (lifeTime f)        seconds the group runs (0 without the keyword: it ends at its second update)
//   (Fx "name.kind")    a member made by the effect factory; a name of no kind adds none
// A group may hold any kind, also another group or itself: its members are made within the one
// budget of effects that make effects (fx/FxNesting.h), and a member whose file cannot be read is
// left out with a console line.
#pragma once

#include <memory>
#include <vector>

#include "fx/Fx.h"

class FxGroup : public Fx {
public:
    FxGroup();
    ~FxGroup() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    void Update() override;
    void Render(int pass, std::uint32_t tint) override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return Vector3(); }
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3& direction) override;
    void MakeImmortal() override { lifeTime = 1000000000.0f; }
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running_; }
    bool Stop() override { return false; }
    bool IsSaved() const override { return true; }
    void DetailHidden() override;

    const std::vector<std::unique_ptr<Fx>>& Members() const { return members_; }
    float lifeTime = 0.0f; // seconds left; counts down

private:
    Vector3 position_;
    bool running_ = false;
    std::vector<std::unique_ptr<Fx>> members_;
};
