// Object3D: models hung on its bones, particle sprays on its bones, animation starts on its own
// model, and flights along a trajectory with their step and end callbacks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <cal3d/bone.h>
#include <cal3d/corebone.h>

#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/io/TextUtil.h"
#include "fx/ParticleEffect.h"
#include "fx/ParticleSystem.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "objects/Object3D.h"
#include "rendev/RDevice.h"

namespace {

// The colour an attached model gets back when it leaves: opaque white.
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// The colour is recorded on the model as well as pushed into each submesh cache:
// DrawAttachedModels compares AppliedColour() with the global colour and skips this walk while the
// two agree.
void ApplyModelColour(Cal3DModel& model, std::uint32_t colour)
{
    model.SetAppliedColour(colour);
    for (auto& mesh : model.VertexCaches())
        for (SubmeshVertexCache& cache : mesh) model.SetMaterialAlpha(cache, colour);
}

// A missing name on either side never matches, not even another missing one, so a record without a
// name cannot be found by name.
bool SameName(const std::optional<std::string>& a, const char* b)
{
    return a && b && CompareNoCase(a->c_str(), b) == 0;
}

} // namespace

// ---------------------------------------------------------------- records

AttachedModel::~AttachedModel() { Clear(); }

// Also run by the destructor, so it must stand being called twice on one record. The flags and
// animation numbers keep their values; only pointers, names and the owned instance go.
void AttachedModel::Clear()
{
    // A lent model is only referred to (owned stays empty): only our own instance is destroyed.
    owned.reset();
    model = nullptr;
    childBone = nullptr;
    hostBone = nullptr;
    name.reset();
    animName.reset();
    owner = nullptr;
}

// The order that attachedModels is kept in and searched by, so a record's name must not change
// while it is in the list. Two missing names count as equal; a missing name against "Hand" gives
// -1, and "HAND" against "hand" gives 0.
int CompareAttachedModelName(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return CompareNoCase(a->c_str(), b->c_str());
}

// Defined here rather than in the header, because the unique_ptr member needs the complete
// ParticleEffect type to destroy it and the header only declares that class.
BoneParticle::BoneParticle() = default;
BoneParticle::~BoneParticle() = default;

// ---------------------------------------------------------------- attached models

AttachedModel* Object3D::AttachModelFile(const char* file, const char* childBone, const char* hostBone,
                                         const char* name, bool startHidden)
{
    if (!model) return nullptr;
    // A model that cannot be made (its description missing or unreadable) costs this attachment
    // only, whether a definition or a script asks for it: the object, the rest of its definition
    // and the game go on, as they do for a definition's own model. Ending the game over one
    // missing attachment would lose the player's game. The quit unwind and the engine's other
    // fatal conditions pass.
    std::unique_ptr<Cal3DModel> instance;
    try {
        instance = MakeModel(file);
    } catch (const Exception& e) {
        if (e.Code() != kErrorGeneral || !*e.Message()) throw;
        console.Printf("%s", e.Message());
    }
    AttachedModel* record =
        instance ? AddAttachedModel(std::move(instance), nullptr, childBone, hostBone, name, startHidden) : nullptr;
    // A load failure caught above also ends here, so it prints two lines: the exception's message,
    // then this one with the file name.
    if (!record) {
        console.Printf("Object3D: Cannot attach any more models - %s", file ? file : "");
        return nullptr;
    }
    LoadPendingRegistryTextures();
    return record;
}

// Takes either an instance to own or a borrowed one; if both are given, the owned one is used.
// Returns null when this object has no model or no instance is given. Bone names are optional, and
// a null one leaves its bone pointer null.
AttachedModel* Object3D::AddAttachedModel(std::unique_ptr<Cal3DModel> instance, Cal3DModel* borrowedInstance,
                                          const char* childBone, const char* hostBone, const char* name,
                                          bool startHidden)
{
    if (!model) return nullptr;
    Cal3DModel* used = instance ? instance.get() : borrowedInstance;
    if (!used) return nullptr;
    auto record = std::make_unique<AttachedModel>();
    // Must be read before the move on the next line empties instance; the raw pointer in used was
    // taken early for the same reason.
    record->borrowed = !instance;
    record->owned = std::move(instance);
    record->model = used;
    if (childBone) record->childBone = used->FindBone(childBone);
    if (hostBone) record->hostBone = model->FindBone(hostBone);
    if (name) record->name = name;
    record->hidden = startHidden;
    record->transparent = transparent;
    record->owner = this;
    // Inserting at the lower bound keeps the list sorted. Duplicate names are accepted: the new
    // record goes in front of its equals, so FindAttachedModel returns the latest one.
    auto at = std::lower_bound(attachedModels.begin(), attachedModels.end(), record->name,
                               [](const std::unique_ptr<AttachedModel>& r, const std::optional<std::string>& key) {
                                   return CompareAttachedModelName(r->name, key) < 0;
                               });
    // The move leaves record empty, so the pointer is taken from the inserted element. It stays
    // valid when later inserts shift the list, because the list moves the unique_ptrs and not the
    // records.
    AttachedModel* placed = attachedModels.insert(at, std::move(record))->get();
    // A model without an "idle" animation is still attached; its animName then stays unset and
    // StartAttachedModelAnims passes over it.
    PlayAttachedAnimation(*placed, "idle", 0.0f, 1.0f, 1.0f);
    return placed;
}

// Always borrows: the caller keeps ownership of the instance and must detach the record before
// destroying it, since the record holds a plain pointer. The bones are given as pointers, so the
// name lookup is bypassed with nulls and they are filled in afterwards.
AttachedModel* Object3D::AddAttachedModelOnBones(Cal3DModel* instance, CalBone* childBone, CalBone* hostBone,
                                                 const char* name)
{
    AttachedModel* record = AddAttachedModel(nullptr, instance, nullptr, nullptr, name, false);
    if (!record) return nullptr;
    record->childBone = childBone;
    record->hostBone = hostBone;
    return record;
}

// The name, time and speed are remembered only once the animation was found, so that
// StartAttachedModelAnims can start it again. When the lookup fails, null is returned and the
// record keeps what it remembered before.
AttachedModel* Object3D::PlayAttachedAnimation(AttachedModel& record, const char* animation, float blend, float time,
                                               float speed)
{
    if (!record.model || !animation || !record.model->CoreModel()) return nullptr;
    Cal3DAnimation* found = record.model->CoreModel()->FindAnimation(animation, 0, animationKey, -1, -1);
    if (!found) return nullptr;
    record.model->ExecuteAnimation(0, found, blend, time, speed);
    record.animName = animation;
    record.animTime = time;
    record.animSpeed = speed;
    return &record;
}

// Starts each record's remembered animation again with its stored time and speed but the caller's
// blend. The name is looked up afresh with the present animationKey, so after a change of key the
// search may give a different animation than last time.
void Object3D::StartAttachedModelAnims(float blend)
{
    for (auto& record : attachedModels) {
        if (!record->animName || !record->model || !record->model->CoreModel()) continue;
        Cal3DAnimation* found =
            record->model->CoreModel()->FindAnimation(record->animName->c_str(), 0, animationKey, -1, -1);
        if (found) record->model->ExecuteAnimation(0, found, blend, record->animTime, record->animSpeed);
    }
}

void Object3D::PlayAttachedModelAnim(const char* name, const char* animation, float blend, float time, float speed)
{
    AttachedModel* record = FindAttachedModel(name);
    if (!record || !record->model || !animation) return;
    // Unlike PlayAttachedAnimation, this leaves the lookup to the model and does not pass
    // animationKey. A refusal leaves the remembered animation as it was.
    if (!record->model->PlayNamedAnimation(0, animation, blend, time, speed)) return;
    record->animName = animation;
    record->animTime = time;
    record->animSpeed = speed;
}

AttachedModel* Object3D::FindAttachedModel(const char* name) const
{
    if (!name) return nullptr;
    const std::optional<std::string> key(name);
    auto at = std::lower_bound(attachedModels.begin(), attachedModels.end(), key,
                               [](const std::unique_ptr<AttachedModel>& r, const std::optional<std::string>& k) {
                                   return CompareAttachedModelName(r->name, k) < 0;
                               });
    // The lower bound is only the first name not below the key, so it has to be checked for a real
    // match. With "bow" and "Sword" in the list, a search for "shield" lands on "Sword" and must
    // return null.
    return at != attachedModels.end() && SameName((*at)->name, name) ? at->get() : nullptr;
}

// A null name removes every attachment; otherwise one record goes, even if others share its name.
// Pointers to the removed records are invalid afterwards.
void Object3D::DeleteAttachedModel(const char* name)
{
    auto release = [](AttachedModel& record) {
        // Has to come before Clear, which drops the model pointer. It matters for a borrowed
        // model, which lives on with its lender and would otherwise keep the tint it was drawn
        // with here.
        if (record.model) ApplyModelColour(*record.model, kOpaqueWhite);
        record.Clear();
    };
    if (name) {
        AttachedModel* record = FindAttachedModel(name);
        if (!record) return;
        release(*record);
        // Erased by address: Clear has just reset the name, so a search by name would no longer
        // find this record.
        std::erase_if(attachedModels, [record](const std::unique_ptr<AttachedModel>& r) { return r.get() == record; });
        return;
    }
    for (auto& record : attachedModels) release(*record);
    // Swapping with an empty temporary releases the list's storage too, which clear() would not
    // do.
    std::vector<std::unique_ptr<AttachedModel>>().swap(attachedModels);
}

void Object3D::DetachModel(AttachedModel* record)
{
    if (!record) return;
    // Until it is found in the list, the pointer is only compared and never read through. The
    // search is linear because the sorted order is by name, not by address.
    auto at = std::find_if(attachedModels.begin(), attachedModels.end(),
                           [record](const std::unique_ptr<AttachedModel>& r) { return r.get() == record; });
    // Records are made here and live in the list; one that is not there is not ours to delete.
    if (at == attachedModels.end()) return;
    (*at)->Clear();
    attachedModels.erase(at);
}

// Adds to whatever is already attached here. Each model is made anew from its file, and the bones
// are passed by name because the other object's bone pointers belong to its own skeletons. The
// copies start on "idle", not on the source's current animation. The other object must not be this
// one, since attaching inserts into the list being walked.
void Object3D::CopyAttachedModels(const Object3D& other)
{
    auto boneName = [](CalBone* bone) -> std::string { return bone ? bone->getCoreBone()->getName() : std::string(); };
    for (const auto& record : other.attachedModels) {
        // A borrowed instance belongs to its lender, so it is not duplicated.
        if (record->borrowed || !record->model || !record->model->CoreModel()) continue;
        const std::string child = boneName(record->childBone);
        const std::string host = boneName(record->hostBone);
        AttachModelFile(record->model->CoreModel()->fileName.c_str(), record->childBone ? child.c_str() : nullptr,
                        record->hostBone ? host.c_str() : nullptr, record->name ? record->name->c_str() : nullptr,
                        record->hidden);
    }
}

// A null name hides every attachment, and an unknown name changes nothing. A hidden record stays
// attached and is only skipped by DrawAttachedModels.
void Object3D::HideAttached(const char* name)
{
    if (!name) {
        for (auto& record : attachedModels) record->hidden = true;
    } else if (AttachedModel* record = FindAttachedModel(name)) {
        record->hidden = true;
    }
}

void Object3D::ShowAttached(const char* name)
{
    if (!name) {
        for (auto& record : attachedModels) record->hidden = false;
    } else if (AttachedModel* record = FindAttachedModel(name)) {
        record->hidden = false;
    }
}

Matrix43 Object3D::AttachedMatrix(const AttachedModel& record, const Matrix43& matrix) const
{
    Matrix43 attach;
    Cal3DModel::GetAttachTransform(attach, record.hostBone, record.childBone);
    Matrix43 out;
    // The order of the factors matters: the host's matrix is on the left and the bone-to-bone
    // transform on the right.
    Matrix43::Multiply(out, matrix, attach);
    return out;
}

void Object3D::DrawAttachedModels(const Matrix43& matrix, int pass)
{
    for (auto& record : attachedModels) {
        if (record->hidden || !record->model) continue;
        // Setting the colour touches every submesh, so it is done only when the global colour
        // differs from the one last applied.
        if (record->model->AppliedColour() != GlobalVertexColor) ApplyModelColour(*record->model, GlobalVertexColor);
        record->model->Draw(AttachedMatrix(*record, matrix), pass);
    }
}

// ---------------------------------------------------------------- bone particles

int Object3D::AddBoneParticle(std::unique_ptr<ParticleEffect> effect, const char* name, const char* boneName)
{
    if (!model || !effect) return -1;
    for (int slot = 0; slot < kBoneParticleSlots; ++slot) {
        BoneParticle& p = boneParticles[slot];
        if (p.effect) continue;
        CalBone* bone = boneName ? model->FindBone(boneName) : nullptr;
        // An unknown or null bone name fails the whole call. On each -1 return the effect is still
        // held by the parameter and is destroyed with it.
        if (!bone) return -1;
        effect->held = true;
        p.effect = std::move(effect);
        if (name)
            p.name = name;
        else
            p.name.reset();
        p.bone = bone;
        // One past the highest slot filled so far, which bounds the update and draw loops. With
        // slots 0 and 1 filled, the next effect takes slot 2 and this becomes 3.
        // RemoveBoneParticle does not lower it, so those loops must still test for empty slots.
        boneParticleSlotsUsed = std::max(boneParticleSlotsUsed, slot + 1);
        // Places the effect on the bone at once, because UpdateBoneParticles moves it only while
        // the object is in view.
        model->GetBoneWorld(bone, p.effect->position, p.effect->direction);
        return slot;
    }
    return -1;
}

// Empties the slot without shifting the others, so slot numbers held by callers keep their
// meaning. The freed slot may be handed out again by the next AddBoneParticle.
void Object3D::RemoveBoneParticle(int slot)
{
    if (slot < 0 || slot >= kBoneParticleSlots) return;
    BoneParticle& p = boneParticles[slot];
    p.effect.reset();
    p.name.reset();
    p.bone = nullptr;
}

void Object3D::RemoveAllBoneParticles()
{
    for (int slot = 0; slot < kBoneParticleSlots; ++slot) RemoveBoneParticle(slot);
}

// Matches the exact case, unlike the names of attached models. With duplicates the lowest slot
// wins; -1 means none.
int Object3D::FindBoneParticle(const char* name) const
{
    if (!name) return -1;
    for (int slot = 0; slot < kBoneParticleSlots; ++slot)
        if (boneParticles[slot].name && *boneParticles[slot].name == name) return slot;
    return -1;
}

void Object3D::StartBoneParticle(int slot, float time)
{
    if (slot < 0 || slot >= kBoneParticleSlots || !boneParticles[slot].effect) return;
    // Cleared first because both the update and the draw loop skip a finished effect, which would
    // leave a restarted one frozen and unseen.
    boneParticles[slot].effect->finished = false;
    boneParticles[slot].effect->Start(time);
}

void Object3D::StopBoneParticle(int slot)
{
    if (slot < 0 || slot >= kBoneParticleSlots || !boneParticles[slot].effect) return;
    // The effect stays in its slot, so StartBoneParticle can start it again under the same number.
    boneParticles[slot].effect->Stop();
}

void Object3D::UpdateBoneParticles(float dt)
{
    if (dt <= 0.0f) return;
    for (int slot = 0; slot < boneParticleSlotsUsed; ++slot) {
        BoneParticle& p = boneParticles[slot];
        if (!p.effect || p.effect->finished) continue;
        // Out of view the spray keeps its last position and direction and the bone lookup is
        // saved, but its time still advances below.
        if (inView && model && p.bone) {
            Vector3 where, along;
            model->GetBoneWorld(p.bone, where, along);
            p.effect->position = where;
            p.effect->direction = along;
        }
        p.effect->Update(dt);
        if (p.effect->system) p.effect->system->FillBuffer();
    }
}

void Object3D::DrawBoneParticles()
{
    if (!renderDevice) return;
    bool any = false;
    for (int slot = 0; slot < boneParticleSlotsUsed; ++slot)
        any = any || (boneParticles[slot].effect && !boneParticles[slot].effect->finished);
    // Leaves before the world matrix is touched when there is nothing to draw.
    if (!any) return;
    Matrix43 identity;
    identity.SetIdentity();
    // The effects' positions come from GetBoneWorld and are already in world space, so the
    // object's own matrix must not be applied again.
    renderDevice->SetWorld(identity);
    // Kept so that the render state in force before the effects were drawn can be put back after
    // the loop.
    const std::uint32_t remembered = renderStateWord;
    for (int slot = 0; slot < boneParticleSlotsUsed; ++slot)
        if (BoneParticle& p = boneParticles[slot]; p.effect && !p.effect->finished) p.effect->Render(0, 255);
    ApplyMaterialFlags(static_cast<const MaterialStateSource*>(nullptr), remembered, false, nullptr);
}

void Object3D::MakeBoneParticles()
{
    for (const ParticleDef& def : particleDefs) {
        std::unique_ptr<ParticleEffect> effect;
        try {
            effect = MakeParticleEffect(def.file, Vector3(), def.lifeTime, def.emissionTime, Vector3(), def.texture,
                                        0.0f, false);
        } catch (const Exception& e) {
            // The quit unwind passes; a particle file that cannot be read loses its entry only.
            if (e.Code() != kErrorGeneral || !*e.Message()) throw;
            console.Printf("Object3D: particle \"%s\" not made: %s", def.name.c_str(), e.Message());
            continue;
        }
        // The result is not looked at: without a free slot or a matching bone the effect is
        // destroyed and the remaining entries go on. The zero vectors given above are
        // placeholders, since this call sets position and direction from the bone.
        AddBoneParticle(std::move(effect), def.name.c_str(), def.bone.c_str());
    }
    // The definitions are used up, so a second call does not add the same sprays again.
    particleDefs.clear();
}

// ---------------------------------------------------------------- animation

namespace {

Cal3DAnimation* PlayModelAnimation(Cal3DModel* model, const char* name, float blend, float time, float speed,
                                   std::int32_t code1, std::int32_t code2, int lowest, int highest)
{
    if (!model || !name || !model->CoreModel()) return nullptr;
    // With no blend time the running animation is stopped before the lookup, so a name that is not
    // found leaves the model with that animation stopped.
    if (blend == 0.0f && model->IsAnimating(0)) model->StopAnimation(0);
    Cal3DAnimation* found = model->CoreModel()->FindAnimation(name, code1, code2, lowest, highest);
    if (!found) return nullptr;
    model->ExecuteAnimation(0, found, blend, time, speed);
    return found;
}

} // namespace

// The always-animate flag and the spin are reset even when the animation is not found. The
// remembered name is the found animation's own, which need not equal the text asked for.
bool Object3D::PlayAnimation(const char* name, float blend, float time, float speed, std::int32_t code1,
                             std::int32_t code2, int lowest, int highest)
{
    animateAlways = false;
    spinSpeed = 0.0f;
    Cal3DAnimation* found = PlayModelAnimation(model.get(), name, blend, time, speed, code1, code2, lowest, highest);
    if (!found) return false;
    animName = found->name;
    animTime = time;
    animSpeed = speed;
    return true;
}

void Object3D::SyncAnimation()
{
    if (model) model->SyncBox();
}

// ---------------------------------------------------------------- flights

void Object3D::StopFlight()
{
    // Every start or stop changes this counter, which is how UpdateFlight notices that a handler
    // has replaced or ended the flight it is stepping.
    ++flightStarts;
    flight.reset();
    flying = false;
}

void Object3D::SetFlight(std::unique_ptr<Trajectory> trajectory)
{
    ++flightStarts;
    flight = std::move(trajectory);
    flying = true;
}

bool Object3D::ThrowAtAngle(const Vector3& target, float angleDegrees, float gravity)
{
    // The old flight is dropped before the new one is checked, so a Setup that fails leaves the
    // object with no flight at all.
    StopFlight();
    auto t = std::make_unique<BallisticTrajectory>();
    Vector3 from;
    GetPosition(from);
    if (!t->Setup(from, target, angleDegrees, gravity)) return false;
    SetFlight(std::move(t));
    return true;
}

bool Object3D::ThrowBallistic(const Vector3& target, float gravity, float baseDegrees)
{
    Vector3 from;
    GetPosition(from);
    return ThrowAtAngle(target, ChooseBallisticAngle(from, target, baseDegrees), gravity);
}

bool Object3D::ThrowVertical(float apexHeight, float gravity, float landingOffset)
{
    StopFlight();
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // heights.
    if (!(apexHeight > 0.0f)) return false;
    auto t = std::make_unique<VerticalThrowTrajectory>();
    Vector3 from;
    GetPosition(from);
    if (!t->Setup(from, apexHeight, landingOffset, gravity)) return false;
    SetFlight(std::move(t));
    return true;
}

bool Object3D::ThrowLinear(const Vector3& target, float speed, float gravity)
{
    StopFlight();
    auto t = std::make_unique<LinearTrajectory>();
    Vector3 from;
    GetPosition(from);
    if (!t->Setup(from, target, speed, gravity)) return false;
    SetFlight(std::move(t));
    return true;
}

void Object3D::UpdateFlight()
{
    if (!flying) return;
    // Reached on the update after a flight ended: endStepped frees the trajectory but leaves
    // flying set, and it is cleared here.
    if (!flight) {
        flying = false;
        return;
    }
    // A handler may stop the flight or start another one: only the trajectory stepped here is
    // deleted when it ends.
    // (A new trajectory may reuse the old one's memory: the starts are counted instead.)
    const std::uint32_t stepped = flightStarts;
    // If stepped is 7 and a handler calls ThrowLinear successfully, StopFlight and SetFlight bring
    // the counter to 9, so the new trajectory is kept.
    auto endStepped = [this, stepped] {
        if (flightStarts == stepped) flight.reset();
    };
    switch (flight->Advance(static_cast<float>(actFrameTime))) {
    case Trajectory::kMoved:
        // A false result ends the flight early, through the same OnFlightEnd as an arrival.
        if (!OnFlightStep()) {
            OnFlightEnd();
            endStepped();
        }
        break;
    case Trajectory::kArrived:
        // True means the flight is over; false keeps the trajectory and takes the step instead.
        if (OnFlightEnd())
            endStepped();
        else
            OnFlightStep();
        break;
    default: break;
    }
}

// The object is moved and turned before the script handler runs, so the handler sees the new
// position. The handler comes last because it may free the trajectory, and nothing here reads
// flight after it.
bool Object3D::OnFlightStep()
{
    if (!flight) return true;
    SetPosition(flight->current);
    if (flight->orient) LookAlong(flight->delta);
    // Most flights have no handler: the call would only build its argument to find that out.
    if (onUpdateThrow.HasFunction()) CallScriptEvent(onUpdateThrow);
    return true;
}

bool Object3D::OnFlightEnd()
{
    // The flight was already stopped, so the object stays where it is and only the event is
    // raised.
    if (!flying) {
        CallScriptEvent(onEndThrow);
        return true;
    }
    // Puts the object exactly on the target, whatever the last step gave, before the script hears
    // of the landing.
    if (flight) SetPosition(flight->target);
    CallScriptEvent(onEndThrow);
    return true;
}
