// `FxCrossEx` ("fxcrossEx" files): a glowing ribbon behind a moving effect. As the effect is
// moved it emits nodes, and consecutive nodes are joined by two crossed ribbons whose cross-
// section is a square of half side `size` standing across the flight. Each node fades from a
// source to a destination colour over its life, separately at the centre line (inside) and at
// the edges (outside); the texture runs along the trail (v grows with travel by `step`). In the
// normal mode a node is emitted every 2 units of travel, in the bunch mode one per move. Moves
// made while the ribbon holds more than one node may be scattered by up to `flyDeviation`.
//
// Definition keywords (Parcon lists, compared exactly; FxSound's keywords first):
//   (frameRate f) (lifeTime s) (size w) (step v) (flyDeviation d) (globalLifeTime s) (bunch n)
//   (sourceColorInside r g b a) (destColorInside r g b a)
//   (sourceColorOutside r g b a) (destColorOutside r g b a)
//   (fileNameMask ...) (frameTime i s)   frames, as fx/FxAnimFrames.h
//
// The nodes are drawn in one indexed call from the shared primitive buffer (5 vertices a node,
// 16-bit indices), so a ribbon keeps at most kMaxNodes nodes and drops its oldest to take more.
// The ribbon's direction (GetDirection, the node direction in bunch mode) is the last direction
// of travel, (0, 0, 1) before any. A mover's point is never changed: the deviation goes into a
// copy of it, so every effect a holder moves with one point sees the point it was given.
//
// Life: running from Start until its first update without a global life (or until the global
// life runs out, or the last node is gone); the end sound plays once then. The update answers
// true while nodes are left. Drawn in the blended pass (and the sorted pass). Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fx/Fx.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxSound.h"

struct FxCrossExVertex {
    Vector3 position;
    float u = 0.0f;
    float v = 0.0f;
};

struct FxCrossExNode {
    FxCrossExVertex vertices[5]; // 0: centre; 1 to 4: the corners of the cross-section
    std::uint32_t insideColor = 0;
    std::uint32_t outsideColor = 0;
    std::uint32_t sourceInside = 0, destInside = 0;
    std::uint32_t sourceOutside = 0, destOutside = 0;
    float time = 0.0f;
    float lifeTime = 0.0f;

    // The five vertex positions around the centre, the square standing across the direction (a
    // zero direction counts as (0, 0, 1)).
    void Build(const Vector3& centre, const Vector3& direction, float size);
    // Ages the node and fades its colours; false once its life is over.
    bool Update(float dt);
};

class FxCrossEx : public Fx {
public:
    // The shared primitive buffer's vertices / 5 per node.
    static constexpr std::size_t kMaxNodes = 6553;

    FxCrossEx();
    ~FxCrossEx() override;

    void Render(int pass, std::uint32_t tint) override;
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    void Load(const std::string& fileName) override;
    bool TestVisible() override { return true; }
    bool UpdateEffect() override;
    Vector3 GetPosition() const override { return position; }
    Vector3 GetDirection() const override { return direction; }
    void SetPosition(const Vector3& point) override;
    void MoveTo(const Vector3& point) override;
    void Translate(const Vector3& offset) override;
    bool Restore(const FxState& state, Location* location) override;
    void Start(const Vector3& position, const Vector3& direction, Location* location) override;
    bool IsRunning() const override { return running; }
    void MakeImmortal() override { globalLifeTime = 1.0e9f; }

    const std::deque<FxCrossExNode>& Nodes() const { return nodes; }
    const std::vector<std::uint16_t>& Indices() const { return indices; }
    // The indices of one segment: 12 with uniform colours, else 24.
    std::size_t IndicesPerSegment() const { return uniformColor ? 12 : 24; }

    bool running = false;
    Vector3 position;
    Vector3 previousPosition;
    Vector3 lastTarget;
    std::deque<FxCrossExNode> nodes; // oldest first
    Vector3 direction{0.0f, 0.0f, 1.0f};
    std::vector<std::uint16_t> indices;
    std::vector<float> frameTimes;
    FxFrameSet frames; // shared with clones
    int frame = 0;
    float defaultFrameTime = 0.05f;
    float frameTimer = 0.0f;
    float size = 1.0f;
    std::uint32_t sourceColorInside = 0xFFFFFFFFu;
    std::uint32_t destColorInside = 0xFFFFFFFFu;
    std::uint32_t sourceColorOutside = 0xFFFFFFFFu;
    std::uint32_t destColorOutside = 0xFFFFFFFFu;
    float lifeTime = 0.3f;
    float step = 0.05f;
    float textureV = 0.0f;
    float flyDeviation = 0.0f;
    FxSound sound;
    bool uniformColor = false;
    float globalLifeTime = 0.0f;
    bool hasGlobalLifeTime = false;
    bool bunch = false;

private:
    // Appends a node (dropping the oldest beyond kMaxNodes); the caller rebuilds the indices.
    void Emit(const Vector3& point, const Vector3& nodeDirection);
    void BuildIndices();
    void StepFrame(float dt);
    void End();
};

std::unique_ptr<Fx> MakeFxCrossEx();
