/*
 * Keeps a queue of fading points and draws it as one triangle strip. SetSource sets the colours
 * and life that AddSegment gives to new points; UpdateEffect ages them, drops the expired ones and
 * clears the running flag when none is left. A bounding box grows with each point and is what
 * TestVisible checks. Points are stored in world space, so drawing and testing set an identity
 * world first.
 */
#include "fx/FxTrail.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"

namespace {

constexpr float kFarAway = 10000000.0f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

} // namespace

FxTrail::FxTrail() { ResetBox(); }

FxTrail::~FxTrail() = default;

void FxTrail::ResetBox()
{
    // The box starts inside out, so the first point grown into it becomes both corners.
    boxMin_ = Vector3(kFarAway, kFarAway, kFarAway);
    boxMax_ = Vector3(-kFarAway, -kFarAway, -kFarAway);
}

void FxTrail::GrowBox(const Vector3& p)
{
    boxMin_ = Vector3(std::min(boxMin_.x, p.x), std::min(boxMin_.y, p.y), std::min(boxMin_.z, p.z));
    boxMax_ = Vector3(std::max(boxMax_.x, p.x), std::max(boxMax_.y, p.y), std::max(boxMax_.z, p.z));
}

void FxTrail::SetSource(std::uint32_t leftColour, std::uint32_t rightColour, float pointLifeTime)
{
    leftColour_ = leftColour;
    rightColour_ = rightColour;
    pointLifeTime_ = pointLifeTime;
}

void FxTrail::AddPoint(const Vector3& position, std::uint32_t pointColour)
{
    // The box may stay larger than the points left after dropping: it only decides visibility
    // and is rebuilt at the next expiry.
    if (points_.size() >= kMaxPoints) points_.pop_front();
    TrailPoint p;
    p.position = position;
    p.colour = pointColour;
    p.startAlpha = static_cast<int>(pointColour >> 24);
    p.remaining = p.total = pointLifeTime_;
    points_.push_back(p);
    GrowBox(position);
}

void FxTrail::AddSegment(Vector3 left, Vector3 right)
{
    // Left before right matters to the strip: two segments L0 R0 L1 R1 give the triangles L0 R0 L1
    // and R0 L1 R1.
    AddPoint(left, leftColour_);
    AddPoint(right, rightColour_);
    running_ = true;
}

bool FxTrail::UpdateEffect()
{
    const float frameTime = static_cast<float>(actFrameTime);
    const std::size_t before = points_.size();
    for (TrailPoint& p : points_) {
        p.remaining -= frameTime;
        if (p.remaining > 0.0f) {
            // Worked out from the starting alpha each time, so rounding does not build up: alpha
            // 200 with 0.5 of 2 seconds left gives 50. A point with a life of 0 never gets here,
            // so total is not 0 in the division.
            const auto alpha = static_cast<std::uint32_t>(p.remaining * static_cast<float>(p.startAlpha) / p.total);
            p.colour = (p.colour & 0x00FFFFFFu) | (std::min(alpha, 255u) << 24);
        }
    }
    // Not above 0 also takes a NaN life.
    std::erase_if(points_, [](const TrailPoint& p) { return !(p.remaining > 0.0f); });
    // Only a removal can shrink the box, so the walk over all points is skipped otherwise. With no
    // points left the box is inside out again.
    if (points_.size() != before) {
        ResetBox();
        for (const TrailPoint& p : points_) GrowBox(p.position);
    }
    if (points_.empty()) running_ = false;
    return !points_.empty();
}

void FxTrail::Translate(const Vector3& offset)
{
    for (TrailPoint& p : points_) p.position += offset;
}

bool FxTrail::TestVisible()
{
    RDevice* d = renderDevice;
    if (!d || points_.empty()) return false;
    d->SetWorld(Matrix43());
    const float lo[3] = {boxMin_.x, boxMin_.y, boxMin_.z};
    const float hi[3] = {boxMax_.x, boxMax_.y, boxMax_.z};
    std::uint32_t clip = 0;
    return d->TestBox(lo, hi, &clip) != 0;
}

void FxTrail::Render(int pass, std::uint32_t /*tint*/)
{
    RDevice* d = renderDevice;
    if (pass != 1 || !d) return;
    // renderStateWord records what the device is set to, so the call is made only when culling is
    // still on. The bit and the device state must change together, or later drawing would trust a
    // wrong record.
    if ((renderStateWord & kStateTwoSided) == 0) {
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        renderStateWord |= kStateTwoSided;
    }
    if (points_.size() < 3 || !primVertexBuffer) return;
    d->SetWorld(Matrix43());
    d->SetTexture(0, 0);
    const auto count = static_cast<std::uint32_t>(points_.size());
    std::uint32_t first = 0;
    // The lock reports in first where the vertices were placed, and the draw below must start
    // there. kMaxPoints keeps count within the buffer.
    auto* v = static_cast<PrimVertex*>(d->LockVertexBuffer(primVertexBuffer, &first, count));
    if (!v) return;
    for (const TrailPoint& p : points_)
        *v++ = PrimVertex{p.position.x, p.position.y, p.position.z, 0.0f, 0.0f, 1.0f, p.colour, 0.99f, 0.99f};
    d->UnlockVertexBuffer(primVertexBuffer);
    d->DrawPrimitiveVB(D3DPT_TRIANGLESTRIP, primVertexBuffer, first, count);
}

void FxTrail::RenderBounds()
{
    RDevice* d = renderDevice;
    if (!d) return;
    d->SetWorld(Matrix43());
    d->SetTexture(0, 0);
    DrawPrimBox(boxMin_, boxMax_, kWhite);
}

void FxTrail::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* source = dynamic_cast<const FxTrail*>(&other);
    if (!source) return;
    boxMin_ = source->boxMin_;
    boxMax_ = source->boxMax_;
    leftColour_ = source->leftColour_;
    rightColour_ = source->rightColour_;
    pointLifeTime_ = source->pointLifeTime_;
    points_.clear();
    // Without points the copy is idle until its first AddSegment.
    running_ = false;
}
