// `FxCross` ("fxcross" files): a trail of textured beams behind a moving effect. Whenever a holder
// moves it (SetPosition), it drops a point every `distance` units along the way, and consecutive
// points are joined by a beam of two crossed quads. Each point (an instance) lives `lifeTime`
// seconds and animates its own texture frame, so the trail shrinks from its old end. It carries
// the start, loop and end sounds of FxSound.
//
// Definition keywords (Parcon lists, compared exactly; FxSound's keywords first):
//   (size w) half width of the beams       (distance d) spacing of the points
//   (lifeTime s) life of each point        (globalLifeTime s) the trail's own countdown
//   (color r g b a) beam colour (0..1)     (frameRate f) default frame time 1 / f
//   (randomanim n) (blink x) (sequenced n) (sequencedAnim n)
//   (fileNameMask ...) (frameTime i s)     frames, as fx/FxAnimFrames.h
// Without "color" the beams are transparent black; without "distance" (or with 0 or less) a move
// drops no point at all, since there is no step to walk by.
//
// The head moves in whole steps of `distance` and never passes the point it was moved to; the
// rest of the way is covered by later moves, measured from the head. A move over more than
// kMaxStepsPerMove steps keeps the newest of them: the head still ends at the last step.
//
// Life: a started trail runs while it has points, or while its global life is counting (0 or more
// left). An update that finds no point left ends it and plays the end sound. With the global life
// below 0 moves drop nothing more. Drawn in the blended pass (and in the sorted pass when asked).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

class TextureSet;

struct FxCrossInstance {
    Vector3 position;
    std::uint32_t color = 0;
    float time = 0.0f;
    float lifeTime = 0.0f;
    float size = 0.0f;
    const std::vector<float>* frameTimes = nullptr; // the owner's
    float frameTimer = 0.0f;
    int frame = 0;
    bool randomanim = false;
    float blink = 0.0f;
    bool sequenced = false;
    float blinkCounter = 0.0f;
    const TextureSet* frames = nullptr; // the owner's; no reference
    bool sequencedAnim = false;

    // One step of dt seconds; false (and nothing changes) once its life is over.
    bool Update(float dt);
};

class FxCross : public Fx {
public:
    static constexpr int kMaxStepsPerMove = 4096;

    FxCross();
    ~FxCross() override;

    void Render(int pass, std::uint32_t tint) override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position; }
    void SetPosition(const Vector3& point) override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running; }
    void MakeImmortal() override { globalLifeTime = 1.0e9f; }

    const std::vector<std::unique_ptr<FxCrossInstance>>& Instances() const { return instances; }
    int FrameCount() const;

    Vector3 position;
    Vector3 previousPosition;
    std::vector<std::unique_ptr<FxCrossInstance>> instances; // oldest first
    std::vector<float> frameTimes;
    float distance = 0.0f;
    float size = 0.0f;
    float lifeTime = 0.0f;
    float globalLifeTime = 0.0f;
    bool hasGlobalLifeTime = false;
    FxFrameSet frames; // shared with clones
    std::uint32_t color = 0;
    float defaultFrameTime = 0.05f;
    bool randomanim = false;
    bool running = false;
    bool sequenced = false;
    bool blink = false;
    bool sequencedAnim = false;
    int sequenceIndex = 0;
    FxSound sound;

private:
    void AddInstance(const Vector3& point);
};

std::unique_ptr<Fx> MakeFxCross();
