// The weapon's trail and the missile models: a blade in the air leaves a fading ribbon between
// its two blade bones, and a thrown weapon's missile model moves between the weapon, the hand and
// nowhere as the attack animation goes on.
#include "actors/Actor.h"

#include <memory>

#include "actors/Weapon.h"
#include "fx/FxList.h"
#include "fx/FxTrail.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"
#include "objects/Object3DAttach.h"

namespace {

// The ribbon: a pale left edge fading to nothing, a brighter right edge, each point a sixth of a
// second long, so a swing leaves a short arc and no smear when the actor stands still.
constexpr std::uint32_t kTrailLeftColour = 0x00AAAA99u;
constexpr std::uint32_t kTrailRightColour = 0x77BBBBCCu;
constexpr float kTrailPointLife = 0.17f;

constexpr const char* kMissileModel = "missile";

// The model of the current weapon as it hangs on the actor (the weapon's own model, borrowed),
// or null when the weapon is not hung.
AttachedModel* WeaponAttachment(Actor& actor, const Weapon& weapon)
{
    ItemAttachment* entry = actor.FindAttachment(weapon);
    if (!entry || !weapon.Model()) return nullptr;
    for (AttachedModel* record : entry->attachedModels)
        if (record && record->model == weapon.Model()) return record;
    return nullptr;
}

} // namespace

void Actor::StartTrail()
{
    StopTrail();
    Location* location = GetLocation();
    FxList* list = location ? FxList::OfLocation(location) : nullptr;
    if (!list) return;
    auto made = std::make_unique<FxTrail>();
    made->SetSource(kTrailLeftColour, kTrailRightColour, kTrailPointLife);
    // The list would drop a trail that has no points yet; the actor lets it go in StopTrail,
    // and from then on it is deleted once its last point has faded.
    made->SetAutoRemove(false);
    trail = list->HandleOf(list->Add(std::move(made)));
    UpdateTrail();
}

void Actor::StopTrail()
{
    if (Fx* fx = trail.Get()) {
        fx->SetAutoRemove(true);
        // An empty trail has nothing to fade: it goes at the list's next pass.
        if (auto* ribbon = dynamic_cast<FxTrail*>(fx); ribbon && ribbon->Points().empty()) fx->Kill(true);
    }
    trail = FxHandle();
}

void Actor::UpdateTrail()
{
    if (trail.IsEmpty()) return;
    auto* ribbon = dynamic_cast<FxTrail*>(trail.Get());
    auto* blade = weapon ? dynamic_cast<Weapon*>(weapon) : nullptr;
    AttachedModel* hung = blade ? WeaponAttachment(*this, *blade) : nullptr;
    if (!ribbon || !hung || !model) {
        StopTrail();
        return;
    }
    if (!blade->blade0Bone || !blade->blade1Bone) return;
    model->GetAttachedBoneWorld(hung->hostBone, hung->childBone, blade->blade0Bone, trailStart, trailStartDirection);
    model->GetAttachedBoneWorld(hung->hostBone, hung->childBone, blade->blade1Bone, trailEnd, trailEndDirection);
    ribbon->AddSegment(trailStart, trailEnd);
}

void Actor::ShowMissileModels(int mask)
{
    if (weapon && (weapon->typeMask & Object3D::kClassBit)) {
        auto& held = static_cast<Object3D&>(*weapon);
        if (mask & 2)
            held.ShowAttached(kMissileModel);
        else
            held.HideAttached(kMissileModel);
    }
    if (mask & 1)
        ShowAttached(kMissileModel);
    else
        HideAttached(kMissileModel);
}
