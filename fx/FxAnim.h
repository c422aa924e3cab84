// `FxAnim` ("fxanim" files): one textured sprite in one of four shapes, playing a sequence of
// texture frames:
//   - verticalBillboard: an upright rectangle standing on the position, turned toward the camera;
//   - billboard: a camera-facing rectangle centred on the position, turning by `rotate`;
//   - flat: a horizontal quad at the position's height, 2 width x 2 height;
//   - otherwise a plain quad standing on the position in the effect's own orientation (direction
//     and up), its width and height fixed at load, its texture scrolling by moveSide/moveDown.
// The sprite lives lifeTime seconds (frames, scroll, turn, size from sourceSize to destSize and a
// fade of the corner colours toward transparent white advance), then holds unchanged while a
// globalLifeTime lasts. It carries the start, loop and end sounds of FxSound.
//
// File (required), top-level lists compared exactly: width, height (integers), lifeTime,
// frameRate, moveDown, moveSide, sourceSize, destSize, transparent, randomanim, alwaysUpdate,
// billboard, rotate (radians per second), twosided, blink (0..100), sequenced, verticalBillboard,
// sequencedAnim, flat, globalLifeTime, dontChangePos, immortal, color / colorLeftTop /
// colorRightTop / colorRightBottom / colorLeftBottom (r g b a), alphaBlendable, fileNameMask
// (fx/FxAnimFrames.h), frameTime (index seconds), moveWithModel; and the sound keywords.
//
// Without frames (no or a refused "fileNameMask") the sprite is drawn without a texture. When the
// shared vertex buffer cannot be locked the plain quad is not drawn that frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

class FxAnim : public Fx {
public:
    FxAnim();
    ~FxAnim() override;

    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    bool IsTransparent() const override { return transparent; }
    void Load(const std::string& fileName) override;
    bool TestVisible() override;
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position; }
    void SetPosition(const Vector3& point) override;
    void SetDirection(const Vector3& vector) override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running; }
    void MakeImmortal() override { globalLifeTime = 1.0e9f; }
    bool Stop() override;

    // The plain quad's world transform, rebuilt when the position or direction has changed.
    const Matrix43& GetTransform();
    int FrameCount() const;
    const std::vector<float>& FrameTimes() const { return frameTimes; }

    float animTime = 0.0f;
    float lifeTime = 0.0f;
    Vector3 direction{0, 0, 1};
    Vector3 position;
    Vector3 scale{1, 1, 1};
    Vector3 up{0, 1, 0};
    Vector3 boxMin, boxMax;
    bool transparent = true;
    int width = 0, height = 0;
    float sourceSize = 0.0f, destSize = 0.0f;
    FxSound sound;
    int frame = 0;
    float blinkCounter = 0.0f;
    float quadHalfWidth = 0.0f, quadHeight = 0.0f;
    bool randomanim = false;
    float moveDown = 0.0f, moveSide = 0.0f;
    float defaultFrameTime = 0.05f;
    float frameTimer = 0.0f;
    float rotate = 0.0f;
    float angle = 0.0f;
    bool alwaysUpdate = false;
    bool billboard = false;
    bool twosided = false;
    std::array<std::uint32_t, 4> colors{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // LT, RT, RB, LB
    bool flat = false;
    bool running = false;
    int blink = 0;
    bool sequenced = false;
    bool verticalBillboard = false;
    bool sequencedAnim = false;
    float uOffset = 0.0f, vOffset = 0.0f;
    float globalLifeTime = 0.0f;
    bool hasGlobalLifeTime = false;
    bool dontChangePos = false;
    float alphaBlendable = 0.0f;

private:
    void Animate(float dt);
    void DrawQuad(const std::uint32_t colours[4]);
    void DrawPlainQuad(const std::uint32_t colours[4]);

    bool transformValid_ = false;
    Matrix43 worldTransform_;
    std::vector<float> frameTimes;
    FxFrameSet frames_; // shared with clones
};
