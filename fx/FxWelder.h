// `FxWelder` ("fxwelder" files): a flickering beam, a textured cross of two quads from the
// effect's position along its direction for `width` units, cycling through its texture frames,
// optionally blinking at random or in a rhythm, its far end jumping about at random, for
// `lifeTime` seconds, with the start, loop and end sounds of FxSound.
//
// Definition keywords (Parcon lists, compared exactly; FxSound's keywords first):
//   (size n) half the thickness (an integer)   (width w) the beam's length
//   (lifeTime s) (randomRange r) (changeTime s) (blink percent) (sequenced n)
//   (color r g b a) (frameRate f) (randomanim n)
//   (fileNameMask ...) (frameTime i s)          frames, as fx/FxAnimFrames.h
// Without "lifeTime" or "width" both are 0: the beam lives for one update and has no length.
//
// Life: the update that uses up the life plays the end sound, the next one reports the end. It
// cannot be stopped early; an immortal beam lives until its holder kills it, and it cannot be
// restored from a saved state. A zero start direction points the beam up, and a beam running
// along the cross's roll axis (z) rolls about y instead so that it keeps its width.
//
// Drawn in the blended and sorted passes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

class FxWelder : public Fx {
public:
    FxWelder();
    ~FxWelder() override;

    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    bool IsTransparent() const override { return false; }
    void Load(const std::string& fileName) override;
    bool TestVisible() override;
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    void SetPosition(const Vector3& p) override;
    void SetDirection(const Vector3& d) override;
    bool Restore(const FxState&, Location*) override { return false; }
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running; }
    void MakeImmortal() override { lifeTime = 1.0e9f; }
    bool Stop() override { return false; }
    bool IsSaved() const override { return true; }

    // The world matrix of the local box (built when needed).
    const Matrix43& BoxMatrix();
    // Whether this frame's draw shows the beam (blinking draws a number each time).
    bool ShowsThisFrame() const;
    int FrameCount() const;

    float lifeTime = 0.0f;
    bool matrixValid = false;
    Matrix43 matrix;
    Vector3 direction{0.0f, 1.0f, 0.0f};
    Vector3 position;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    Vector3 sideHint{0.0f, 0.0f, 1.0f};
    Vector3 boxMin, boxMax;
    FxSound sound;
    std::vector<float> frameDelays;
    FxFrameSet frames; // shared with clones
    int frame = 0;
    int blinkCounter = 0;
    bool randomAnim = false;
    float frameDelay = 0.05f;
    float frameTimer = 0.0f;
    std::uint32_t color = 0xFFFFFFFFu;
    float size = 0.0f;
    float width = 0.0f;
    Vector3 end;
    float randomRange = 0.0f;
    float jitterTimer = 0.0f;
    float changeTime = 0.0f;
    float blink = 0.0f;
    bool sequenced = false;
    bool running = false;

private:
    void Animate(float dt);
};

std::unique_ptr<Fx> MakeFxWelder();
