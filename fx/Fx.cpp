/*
 * Gives effects their neutral behaviour: queries answer a plain default, and loading, placing and
 * restoring do nothing until a kind overrides them. Movement runs through one point: Translate
 * adds its offset to GetPosition and calls MoveTo, which calls SetPosition. A kind that overrides
 * GetPosition and SetPosition therefore gets both moves.
 */
#include "fx/Fx.h"

#include "scene/AnimSounds.h"

bool DetailEffectsShown() { return (effectsDetailMask & 0x10u) != 0; }

Fx::Fx()
{
    familyBits |= kFamilyEffect;
    id = 0;
}

Fx::~Fx() = default;

std::unique_ptr<WorldObject> Fx::Clone() const
{
    auto copy = std::make_unique<Fx>();
    copy->CopyFrom(*this);
    return copy;
}

void Fx::CopyFrom(const WorldObject& other)
{
    WorldObject::CopyFrom(other);
    const auto* source = dynamic_cast<const Fx*>(&other);
    // A source that is no effect gives its WorldObject part only. Location, elapsed time and the
    // kill flag are not taken over here.
    if (!source) return;
    moveWithModel = source->moveWithModel;
    fileName = source->fileName;
    immortal = source->immortal;
}

void Fx::Load(const std::string& /*fileName*/) {}
bool Fx::TestVisible() { return false; }
bool Fx::UpdateEffect() { return false; }
Vector3 Fx::GetPosition() const { return Vector3(); }
Vector3 Fx::GetDirection() const { return Vector3(); }
void Fx::SetPosition(const Vector3& /*position*/) {}
void Fx::SetDirection(const Vector3& /*direction*/) {}
void Fx::MoveTo(const Vector3& position) { SetPosition(position); }
void Fx::Translate(const Vector3& offset) { MoveTo(GetPosition() + offset); }
bool Fx::Restore(const FxState& /*state*/, Location* /*location*/) { return false; }
void Fx::Start(const Vector3& /*position*/, const Vector3& /*direction*/, Location* where) { location = where; }
bool Fx::IsRunning() const { return false; }
void Fx::MakeImmortal() {}
bool Fx::Stop() { return false; }
bool Fx::IsSaved() const { return true; }
void Fx::SetAutoRemove(bool on) { autoRemove = on; }
void Fx::Kill(bool on) { killed = on; }
