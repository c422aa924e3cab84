/*
 * Runs a ring of member effects around a movable centre. Start makes and places the members,
 * relying on the angle step and member file that Load or CopyFrom has set. Each UpdateEffect takes
 * the frame time off lifeTime and calls Update, which swings the radius and height, turns the
 * members and updates them in turn. A member's current place stays at the level of the centre; the
 * height is added only when the place is handed to its effect.
 */
#include "fx/FxStech.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/base/Log.h"
#include "core/engine/FrameTiming.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "fx/FxNesting.h"

namespace {

// Keeps value inside the limits, turning its way round when it had left them, then moves it on.
void Swing(float& value, int& sign, float a, float b, float speed, float dt)
{
    const float low = std::min(a, b), high = std::max(a, b);
    // The test comes before the step, so a value can stand outside its limits between calls. With
    // limits 2 and 5, speed 10 and dt 0.1, 4.5 goes to 5.5; the next call flips the sign, clamps
    // to 5 and leaves 4.
    if (value < low || value > high) {
        sign = -sign;
        value = std::clamp(value, low, high);
    }
    value += static_cast<float>(sign) * dt * speed;
}

} // namespace

FxStech::FxStech() = default;

FxStech::~FxStech() { sounds.StopLoop(); }

void FxStech::CopyFrom(const WorldObject& other)
{
    Fx::CopyFrom(other);
    const auto* s = dynamic_cast<const FxStech*>(&other);
    if (!s || s == this) return;
    quantity = s->quantity;
    memberFile = s->memberFile;
    position_ = s->position_;
    startRadius = s->startRadius;
    endRadius = s->endRadius;
    radiusSpeed = s->radiusSpeed;
    radius_ = s->radius_;
    radiusSign_ = s->radiusSign_;
    startHeight = s->startHeight;
    endHeight = s->endHeight;
    heightSpeed = s->heightSpeed;
    height_ = s->height_;
    heightSign_ = s->heightSign_;
    lifeTime = s->lifeTime;
    rotateSpeed = s->rotateSpeed;
    angleStep_ = s->angleStep_;
    sounds.CopyFrom(s->sounds);
    // Members are not copied: the ring stays empty until its own Start makes them from memberFile.
    members_.clear();
    running_ = false;
    if (immortal) MakeImmortal();
}

void FxStech::Load(const std::string& name)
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
        sounds.ReadKeyword(c);
        if (std::strcmp(key, "lifeTime") == 0) {
            lifeTime = c.NextFloat();
        } else if (std::strcmp(key, "Fx") == 0) {
            const char* file = c.NextString();
            memberFile = file ? file : "";
        } else if (std::strcmp(key, "quantity") == 0) {
            quantity = c.NextInt();
        } else if (std::strcmp(key, "rotateSpeed") == 0) {
            rotateSpeed = c.NextFloat();
        } else if (std::strcmp(key, "startRadius") == 0) {
            startRadius = c.NextFloat();
        } else if (std::strcmp(key, "endRadius") == 0) {
            endRadius = c.NextFloat();
        } else if (std::strcmp(key, "radiusSpeed") == 0) {
            radiusSpeed = c.NextFloat();
        } else if (std::strcmp(key, "startHeight") == 0) {
            startHeight = c.NextFloat();
        } else if (std::strcmp(key, "endHeight") == 0) {
            endHeight = c.NextFloat();
        } else if (std::strcmp(key, "heightSpeed") == 0) {
            heightSpeed = c.NextFloat();
        } else if (std::strcmp(key, "moveWithModel") == 0) {
            moveWithModel = c.NextInt() != 0;
        } else if (std::strcmp(key, "immortal") == 0) {
            MakeImmortal();
        }
    }
    // Whole degrees, as the ring has always been laid out; no step without a usable quantity.
    if (quantity >= 1 && quantity <= 360) {
        // Integer division drops the remainder, so a quantity of 200 gives a step of 1 and 360
        // places.
        angleStep_ = static_cast<float>(360 / quantity);
    } else {
        angleStep_ = 0.0f;
        traceLog->Printf("effect spiral %s: quantity %d is not 1..360, the ring has no members\n", name.c_str(),
                         quantity);
    }
}

void FxStech::Start(const Vector3& p, const Vector3& direction, Location* where)
{
    Fx::Start(p, direction, where);
    // Lives until Start returns, so it also spans the members' own Start calls, in which a nested
    // ring makes its members.
    const FxNesting level;
    radius_ = startRadius;
    radiusSign_ = 1;
    height_ = startHeight;
    heightSign_ = 1;
    running_ = true;
    position_ = p;
    members_.clear();
    // A step of 0 would never bring the angle to 360, and the loop below would not end.
    if (!memberFile.empty() && angleStep_ >= 1.0f) {
        constexpr float kDegree = 3.14159265f / 180.0f;
        for (float a = 0.0f; a < 360.0f; a = std::floor(a + angleStep_)) {
            // One file for every place: when it cannot be made once, it cannot be made at all.
            std::unique_ptr<Fx> fx = FxNesting::MakeMember(fileName, memberFile);
            if (!fx) break;
            const Vector3 place(p.x + radius_ * std::cos(a * kDegree), p.y, p.z + radius_ * std::sin(a * kDegree));
            members_.push_back(Member{std::move(fx), place, place, Vector3()});
        }
    }
    for (Member& m : members_) {
        if (!m.fx) continue;
        m.fx->Start(m.current, m.direction, where);
        m.fx->SetAutoRemove(false);
    }
    sounds.Start(p);
}

bool FxStech::UpdateEffect()
{
    // Tested before the subtraction: with 0.05 left and a frame of 0.1, this call still updates,
    // plays the end sound and answers true, and the next one answers false.
    if (lifeTime < 0.0f) {
        running_ = false;
        return false;
    }
    lifeTime -= static_cast<float>(actFrameTime);
    Update();
    if (lifeTime <= 0.0f) sounds.PlayEnd(position_);
    return true;
}

void FxStech::Update()
{
    const float dt = static_cast<float>(actFrameTime);
    Swing(radius_, radiusSign_, startRadius, endRadius, radiusSpeed, dt);
    Swing(height_, heightSign_, startHeight, endHeight, heightSpeed, dt);
    std::erase_if(members_, [](const Member& m) { return !m.fx; });
    for (std::size_t i = 0; i < members_.size(); ++i) {
        Member& m = members_[i];
        // At 90 degrees per second and a dt of 0.1, member 0 turns by 9 degrees and member 1 by
        // -9.
        const float angle = (i % 2 == 0 ? 1.0f : -1.0f) * rotateSpeed * dt;
        Vector3 q = RotatePointY(m.current, angle, position_);
        const Vector3 out(q.x - position_.x, 0.0f, q.z - position_.z);
        const float d = out.Length();
        // Turning keeps the old distance, so the place is scaled out or in to the new radius: 4
        // from the centre with a radius of 5 is stretched by 5/4. A member exactly on the centre
        // has no bearing to scale and stays there, which also avoids a division by zero.
        if (d > 0.0f && std::fabs(d - radius_) > 0.00001f) {
            q.x = position_.x + out.x * radius_ / d;
            q.z = position_.z + out.z * radius_ / d;
        }
        m.previous = m.current;
        Vector3 travel = q - m.previous;
        // A member that has not moved has no direction of travel, so it keeps its last one.
        m.direction = travel.NormalizeSafe() ? travel : m.direction;
        m.current = q;
        m.fx->SetPosition(Vector3(q.x, position_.y + height_, q.z));
        m.fx->SetDirection(m.direction);
        // The result is ignored: a member that has finished stays in the ring, whose own lifeTime
        // decides the end.
        m.fx->UpdateEffect();
    }
}

void FxStech::DetailHidden()
{
    for (const Member& m : members_)
        if (m.fx) m.fx->DetailHidden();
}

void FxStech::Render(int pass, std::uint32_t tint)
{
    for (const Member& m : members_)
        if (m.fx) m.fx->Render(pass, tint);
}

void FxStech::SetDirection(const Vector3& direction)
{
    // This lasts only until the next Update, which sets each member's direction from its travel
    // again.
    for (const Member& m : members_)
        if (m.fx) m.fx->SetDirection(direction);
}

void FxStech::MoveTo(const Vector3& position)
{
    Translate(position - position_);
    // Translate has already added the offset; assigning the target removes any rounding error.
    position_ = position;
    sounds.UpdatePosition(position_);
}

void FxStech::Translate(const Vector3& offset)
{
    position_ += offset;
    for (Member& m : members_) {
        m.current += offset;
        if (m.fx) m.fx->Translate(offset);
    }
}

void FxStech::MakeImmortal()
{
    // Floats near this size are 64 apart, so taking off a frame time rounds back to the same value
    // and the countdown stands still.
    lifeTime = 1000000000.0f;
    immortal = true;
}

bool FxStech::Stop()
{
    for (const Member& m : members_)
        if (m.fx) m.fx->Stop();
    return true;
}

bool FxStech::Restore(const FxState& state, Location* where)
{
    Start(state.position, state.direction, where);
    // Start leaves lifeTime alone, so 2 seconds with 0.5 elapsed leaves 1.5. A negative result
    // ends the ring at its next UpdateEffect.
    lifeTime -= state.elapsed;
    sounds.Start(position_);
    return true;
}
