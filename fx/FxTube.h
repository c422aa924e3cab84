// `FxTube` ("fxtube" files): a textured tube behind a moving effect. Every time its position is
// set it puts a ring of `ringPoints` points of radius `size` around the new position, facing the
// effect's direction, and consecutive rings are joined into a closed tube of triangles. Each ring
// lives `lifeTime` seconds and fades from `sourceColor` to `destColor`; the tube shrinks from its
// old end as rings expire, while its texture cycles through its frames. Inner rings turn to the
// mean direction of their two segments so the tube bends smoothly.
//
// Definition keywords (Parcon lists, compared exactly; FxSound's keywords first):
//   (frameRate f) (lifeTime s) (size r) (step v) (globalLifeTime s) (ringPoints n)
//   (transparent n) (sourceColor r g b a) (destColor r g b a) (moveWithModel n)
//   (fileNameMask ...) (frameTime i s)   frames, as fx/FxAnimFrames.h
//
// A ring's points lie at 360, 360 - s, ... degrees with s = 360 / n (whole degrees), so a count
// that does not divide 360 leaves a wider gap before the first point. A count of 0, below 0 or
// above 360 gives no usable ring: such a tube puts no rings and ends at its first update. All
// rings are drawn in one call from the shared primitive buffer, so a tube keeps at most
// kPrimVertexCount / ringPoints rings and drops its oldest to take more. A tube without a global
// life stops running (end sound) at its first update; its rings still fade out.
//
// Drawn in the blended pass only. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

struct TubePoint {
    Vector3 position;
    float u = 0.0f;
    float v = 0.0f;
};

struct TubeRing {
    Vector3 centre;
    std::vector<TubePoint> points;
    float age = 0.0f;
    float life = 0.0f;
    std::uint32_t colour = 0;
    std::uint32_t startColour = 0;
    std::uint32_t endColour = 0;

    // Places the points on the circle around the centre facing the direction (a zero direction
    // counts as (0, 0, 1)); texture coordinates stay.
    void Place(const Vector3& facing, int count, float radius);
};

class FxTube : public Fx {
public:
    static constexpr int kMaxRingPoints = 360;

    FxTube();
    ~FxTube() override;

    void Render(int pass, std::uint32_t tint) override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    bool IsTransparent() const override { return transparent; }
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    void SetPosition(const Vector3& point) override;
    void SetDirection(const Vector3& d) override { direction = d; }
    void Translate(const Vector3& offset) override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running; }
    void MakeImmortal() override { globalLifeTime = 1.0e9f; }

    // Whether the ring point count makes rings at all.
    bool RingsUsable() const { return ringPoints >= 1 && ringPoints <= kMaxRingPoints; }
    // The most rings the shared buffer can draw at once.
    std::size_t MaxRings() const;
    const std::deque<TubeRing>& Rings() const { return rings; }
    const std::vector<std::uint16_t>& Indices() const { return indices; }

    bool running = false;
    Vector3 position;
    Vector3 previousPosition;
    std::deque<TubeRing> rings; // oldest first
    int ringPoints = 0;
    Vector3 direction;
    std::vector<std::uint16_t> indices;
    std::vector<float> frameTimes;
    FxFrameSet frames; // shared with clones
    bool transparent = false;
    int frame = 0;
    float defaultFrameTime = 0.05f;
    float frameTimer = 0.0f;
    float size = 1.0f;
    float textureV = 0.0f;
    float lifeTime = 0.3f;
    float step = 0.05f;
    FxSound sound;
    float globalLifeTime = 0.0f;
    bool hasGlobalLifeTime = false;
    std::uint32_t sourceColor = 0xFFFFFFFFu;
    std::uint32_t destColor = 0xFFFFFFFFu;

private:
    void PutRing(const Vector3& centre);
    void BuildIndices();
    void End();
};

std::unique_ptr<Fx> MakeFxTube();
