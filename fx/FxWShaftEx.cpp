/*
 * Turns each position given to SetPosition into one crosswise segment of a trail that FxTrail
 * keeps. Load hands the colours and life to the base through SetSource, Start stores the direction
 * and lays the first segment, and later positions add more across the direction last set. MoveTo
 * shifts the trail without adding a segment.
 */
#include "fx/FxWShaftEx.h"

#include <cmath>
#include <cstring>

#include "core/engine/ScriptDraw.h"
#include "core/text/Parcon.h"

namespace {

std::uint32_t ReadColour(ParconCursor& c)
{
    const float r = c.NextFloat(), g = c.NextFloat(), b = c.NextFloat(), a = c.NextFloat();
    return PackColor(r, g, b, a);
}

} // namespace

FxWShaftEx::FxWShaftEx() = default;
FxWShaftEx::~FxWShaftEx() = default;

void FxWShaftEx::CopyFrom(const WorldObject& other)
{
    FxTrail::CopyFrom(other);
    const auto* source = dynamic_cast<const FxWShaftEx*>(&other);
    if (!source) return;
    colorLeft = source->colorLeft;
    colorRight = source->colorRight;
    lifeTime = source->lifeTime;
    position_ = source->position_;
    width = source->width;
    // A copy begins unstarted and has no direction until Start or SetDirection gives it one.
    direction_ = Vector3();
    started_ = false;
}

void FxWShaftEx::Load(const std::string& name)
{
    SetFileName(name);
    Parcon parcon;
    parcon.ParseWhole(name.c_str(), true);
    const ParconNode* root = parcon.Root();
    for (std::size_t i = 1; root && i < root->Count(); ++i) {
        const ParconNode* list = root->At(i);
        const char* key = list->IsList() ? list->Name() : nullptr;
        if (!key) continue;
        ParconCursor c(list);
        if (std::strcmp(key, "colorLeft") == 0)
            colorLeft = ReadColour(c);
        else if (std::strcmp(key, "colorRight") == 0)
            colorRight = ReadColour(c);
        else if (std::strcmp(key, "lifeTime") == 0)
            lifeTime = c.NextFloat();
        else if (std::strcmp(key, "width") == 0)
            width = c.NextFloat();
    }
    SetSource(colorLeft, colorRight, lifeTime);
}

void FxWShaftEx::Start(const Vector3& position, const Vector3& direction, Location* where)
{
    Fx::Start(position, direction, where);
    position_ = position;
    direction_ = direction;
    SetPosition(position);
    started_ = true;
}

void FxWShaftEx::SetPosition(const Vector3& p)
{
    position_ = p;
    Vector3 d = direction_;
    // Only the horizontal part says which way is across; without one, lie across the x axis.
    if (!(std::fabs(d.x) + std::fabs(d.z) > 1e-6f) || !std::isfinite(d.x + d.y + d.z)) d = Vector3(1, 0, 0);
    d.Normalize();
    // With direction (0, 0, 1) and width 2 the points lie at p.x + 2 and p.x - 2. Direction (0, 1,
    // 1) normalises to a z part of about 0.71, which brings them in to 1.41.
    const float dx = d.x * width, dz = d.z * width;
    AddSegment(Vector3(p.x + dz, p.y, p.z - dx), Vector3(p.x - dz, p.y, p.z + dx));
}

void FxWShaftEx::MoveTo(const Vector3& position)
{
    Translate(position - position_);
    // position_ is private to this class, so the base's Translate cannot update it; it is set only
    // after the offset has been taken from its old value.
    position_ = position;
}

bool FxWShaftEx::Restore(const FxState& state, Location* where)
{
    Start(state.position, state.direction, where);
    return true;
}
