// Object3D: what the events of its model's animations do. A "sound" event sounds at the object
// through the positional sound system, an "fx" event starts its effect in the object's own
// location (at a bone, where it is then kept, or at a height of the object's box), a "rotate"
// event spins the object. Events of objects out of view do nothing.
#include <memory>

#include "core/engine/MaterialState.h"
#include "fx/Fx.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/Location.h"
#include "models/AnimEvent.h"
#include "models/Cal3DModel.h"
#include "objects/Object3D.h"
#include "scene/AnimSounds.h"
#include "sound/SoundSystem.h"

namespace {

// Effects detail levels with this bit spawn the effects of animation events.
constexpr std::uint32_t kEventEffectsBit = 0x10;
// How far an event's sound carries.
constexpr float kEventSoundReach = 500.0f;

} // namespace

bool Object3D::WantsEventFx() const
{
    const Location* location = GetLocation();
    return (location && location->EditorOn()) || (effectsDetailMask & kEventEffectsBit) != 0;
}

std::int32_t Object3D::PlayEventSound(const char* file, float gain, int priority)
{
    if (!file || !*file) return 0;
    return soundSystem.Play(file, false, &position, kEventSoundReach, gain, false, priority);
}

FxHandle Object3D::SpawnEventFx(const AnimEventFxValue& payload, const Vector3& where, const Vector3& along)
{
    // The effect plays where the object is: its own location, whichever one the game shows.
    FxList* list = payload.HasFile() ? FxList::OfLocation(GetLocation()) : nullptr;
    if (!list) return FxHandle{};
    std::unique_ptr<Fx> fx = fxCache.Spawn(payload.File());
    if (!fx) return FxHandle{};
    fx->Start(where, along, list->GetLocation());
    fx->elapsed = 0.0f;
    return list->HandleOf(list->Add(std::move(fx)));
}

bool Object3D::OnAnimEvent(int kind, const AnimEvent& event)
{
    if (!inView) return false;
    switch (kind) {
    case kAnimEventSound: {
        const auto* sound = dynamic_cast<const AnimEventText*>(event.payload.get());
        if (sound) PlayEventSound(sound->text.c_str(), sound->gain, sound->priority);
        return true;
    }
    case kAnimEventRotate: {
        const auto* rotate = dynamic_cast<const AnimEventRotate*>(event.payload.get());
        spinSpeed = (rotate ? rotate->value : 0.0f) * 360.0f;
        return true;
    }
    case kAnimEventFx: {
        const auto* fx = dynamic_cast<const AnimEventFxValue*>(event.payload.get());
        if (!fx || !WantsEventFx()) return true;
        CalBone* bone = model && fx->HasBone() ? model->FindBone(fx->Bone().c_str()) : nullptr;
        if (bone) {
            Vector3 where, along;
            model->GetBoneWorld(bone, where, along);
            if (fx->Height() != 0.0f) where.y = position.y + fx->Height();
            const FxHandle spawned = SpawnEventFx(*fx, where, along);
            if (!spawned.IsEmpty()) AttachEventFx(spawned, bone, fx->Height());
        } else {
            SpawnEventFx(*fx, GetBoxPoint(fx->Height()), heading);
        }
        return true;
    }
    default: return false;
    }
}

void Object3D::AttachEventFx(const FxHandle& effect, CalBone* bone, float height)
{
    Fx* fx = effect.Get();
    if (!fx) return;
    fx->SetAutoRemove(false);
    eventFx.push_back(EventFx{effect, bone, height});
}

void Object3D::UpdateEventFx()
{
    std::erase_if(eventFx, [this](const EventFx& held) {
        Fx* fx = held.effect.Get();
        if (!fx || !fx->IsRunning()) {
            if (fx) fx->SetAutoRemove(true);
            return true;
        }
        if (model && held.bone) {
            Vector3 where, along;
            model->GetBoneWorld(held.bone, where, along);
            if (held.height != 0.0f) where.y = model->Position().y + held.height;
            fx->SetDirection(along);
            fx->SetPosition(where);
        }
        return false;
    });
}

void Object3D::ReleaseEventFx()
{
    for (const EventFx& held : eventFx)
        if (Fx* fx = held.effect.Get()) fx->SetAutoRemove(true);
    eventFx.clear();
}
