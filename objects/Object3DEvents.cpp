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
        if (sound && !sound->text.empty())
            PlaySound(sound->text.c_str(), false, kEventSoundReach, sound->gain, false, sound->priority);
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
            // Kept on the bone while it runs.
            if (Fx* started = spawned.Get()) AttachFx(started, bone, fx->Height());
        } else {
            SpawnEventFx(*fx, GetBoxPoint(fx->Height()), heading);
        }
        return true;
    }
    default: return false;
    }
}
