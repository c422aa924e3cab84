// `FxWShaft` ("fxwshaft" files): a trail of camera-facing sprites laid every `distance` units
// along the path of a moving point (the smoke or sparks behind a flying shot). Each SetPosition
// lays sprites from the last laid one toward the new position; every sprite then lives lifeTime
// seconds on its own, going from sourceColor to destColor and from sourceSize to destSize, and may
// play texture frames. The effect ends once it lays no more (Stop, or its globalLifeTime is over)
// and its last sprite has gone. It carries the start, loop and end sounds of FxSound.
//
// File (required), top-level lists compared exactly (every list first offered to the sounds):
//   sourceSize, destSize, distance, rotate, lifeTime, globalLifeTime, frameRate (floats);
//   sourceColor, destColor (r g b a); randomanim, sequenced, sequencedAnim, moveWithModel
//   (integers); blink (float); fileNameMask (fx/FxAnimFrames.h); frameTime (index seconds);
//   immortal.
// A distance missing or not above 0 gives no spacing: nothing is laid (said once in the trace
// log). A lifeTime of 0 gives sprites that show their dest colour and size and go at the next
// update. Without frames the sprites are drawn untextured.
#pragma once

#include <memory>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

struct ShaftSprite {
    Vector3 position;
    std::uint32_t colour = 0, destColour = 0, sourceColour = 0;
    float age = 0.0f, life = 0.0f;
    float size = 0.0f, sourceSize = 0.0f, destSize = 0.0f;
    float frameTimer = 0.0f;
    int frame = 0;
    float angle = 0.0f;
};

class FxWShaft : public Fx {
public:
    // Sprites laid by one move at most (a far jump with a small spacing lays the nearest ones).
    static constexpr std::size_t kMaxLaidPerMove = 4096;

    FxWShaft();
    ~FxWShaft() override;

    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    void Render(int pass, std::uint32_t tint) override;
    Vector3 GetPosition() const override { return position_; }
    Vector3 GetDirection() const override { return Vector3(); }
    void SetPosition(const Vector3& position) override;
    void SetDirection(const Vector3&) override {}
    void MoveTo(const Vector3& position) override { Translate(position - position_); }
    void Translate(const Vector3& offset) override;
    void MakeImmortal() override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running_; }
    bool Stop() override;
    bool IsSaved() const override { return true; }

    const std::vector<ShaftSprite>& Sprites() const { return sprites_; }
    int FrameCount() const;
    const std::vector<float>& FrameTimes() const { return frameTimes_; }

    float distance = 0.0f;
    float sourceSize = 0.0f, destSize = 0.0f;
    float lifeTime = 0.0f;
    float globalLifeTime = 0.0f;
    bool hasGlobalLife = false;
    std::uint32_t sourceColor = 0, destColor = 0;
    float frameTime = 0.05f;
    bool randomanim = false;
    float rotate = 0.0f;
    bool sequenced = false;
    bool blink = false;
    bool sequencedAnim = false;
    FxSound sounds;

private:
    void AddSprite();
    void Age(ShaftSprite& s, float dt) const;

    Vector3 laid_, previousLaid_, position_;
    std::vector<ShaftSprite> sprites_;
    std::vector<float> frameTimes_;
    FxFrameSet frames_; // shared with clones
    int sequenceCounter_ = 0;
    bool running_ = false;
};
