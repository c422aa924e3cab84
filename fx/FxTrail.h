// `FxTrail`: coloured points that fade out over a fixed time, drawn in the order they came as one
// untextured triangle strip. Points come in pairs (a segment: a left and a right point), so a
// holder that adds a segment where a moving thing is, every frame, leaves a ribbon behind it that
// fades from its oldest end. No definition file names it: holders make it directly (a weapon's
// swing) and the ribbon shaft kind builds on it.
//
// Drawing: in the location's blended pass (1) only, culling off, identity world, no texture,
// through the shared primitive buffer: nothing with fewer than 3 points. The buffer holds 32,768
// vertices, so a trail keeps at most that many points and drops its oldest to take new ones.
//
// Life: idle, running once a segment is added, finished when its last point has faded (update
// false, not running); a new segment makes it run again. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "fx/Fx.h"

struct TrailPoint {
    Vector3 position;
    std::uint32_t colour = 0; // its alpha falls over the point's life
    int startAlpha = 0;       // the alpha it was given
    float remaining = 0.0f;   // seconds left
    float total = 0.0f;       // the life it was given
};

class FxTrail : public Fx {
public:
    // The most points a trail keeps: the vertices of the shared primitive buffer.
    static constexpr std::size_t kMaxPoints = 32768;

    FxTrail();
    ~FxTrail() override;

    // The colours and life of the segments added from now on; points already there keep theirs.
    void SetSource(std::uint32_t leftColour, std::uint32_t rightColour, float pointLifeTime);
    // A point at left in the left colour, then one at right in the right colour; running.
    void AddSegment(Vector3 left, Vector3 right);

    // ---------------------------------------------------------------- WorldObject, Fx
    void Render(int pass, std::uint32_t tint) override;
    void RenderBounds() override;
    // A trail of the same colours and life, without points.
    std::unique_ptr<WorldObject> Clone() const override { return CloneByCopy(*this); }
    void CopyFrom(const WorldObject& other) override;
    bool IsTransparent() const override { return true; }
    bool TestVisible() override;
    // The fade: every point loses the frame time and its alpha follows; expired points go.
    bool UpdateEffect() override;
    // Moves every point (the box stays).
    void Translate(const Vector3& offset) override;
    bool IsRunning() const override { return running_; }

    const std::deque<TrailPoint>& Points() const { return points_; }
    const Vector3& BoxMin() const { return boxMin_; }
    const Vector3& BoxMax() const { return boxMax_; }

protected:
    void AddPoint(const Vector3& position, std::uint32_t pointColour);
    void ResetBox();
    void GrowBox(const Vector3& position);

    Vector3 boxMin_;
    Vector3 boxMax_;
    std::uint32_t leftColour_ = 0;
    std::uint32_t rightColour_ = 0;
    float pointLifeTime_ = 0.0f;
    std::deque<TrailPoint> points_; // oldest first
    bool running_ = false;
};
