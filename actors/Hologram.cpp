/*
 * Gives a decoy with no model of its own its look, its limited life and its answer to blows. Each
 * Update takes size and opacity from the source, and DrawModel then draws the source's body at the
 * decoy's position. A run-out life time and a source drained by TakeDamage both end in Dissolve.
 * The maker link is kept as an id or as a bare pointer, which the source's hologram list is used
 * to clear.
 */
#include "actors/Hologram.h"

#include <algorithm>

#include "actors/Actor.h"
#include "actors/Item.h"
#include "actors/ItemVocabulary.h"
#include "core/engine/FrameTiming.h"
#include "core/script/MethodRegistry.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/Cal3DModel.h"
#include "objects/ObjectRegistry.h"

namespace {

ScriptClassMethods* hologramMethods = nullptr;

Hologram& Self(Object* o) { return *static_cast<Hologram*>(o); }

int Damage(Object* o, ScriptValueList& params, ScriptValueList&)
{
    // No attacker is passed, so a scripted blow only drains the source: damage 10 costs it 20
    // energy and nothing is sent back.
    Self(o).TakeDamage(ScriptMethodRegistry::GetFloat(params, 0));
    return 1;
}

int IsAlive(Object* o, ScriptValueList&, ScriptValueList& results)
{
    if (Self(o).IsLiving()) ScriptMethodRegistry::SetInt(results, 0, 1);
    return 1;
}

} // namespace

Hologram::Hologram()
{
    // Negative means unlimited, since Update counts down only from zero or above.
    lifeTime = -1.0f;
    fadeInTime = 0.5f;
    visibleForMissiles = true;
}

Hologram::~Hologram() = default;

void Hologram::Free()
{
    if (IsLoaded()) ToDestroy::Free();
}

bool Hologram::Load(const char* file, bool nameOnly)
{
    Free();
    const bool loaded = ToDestroy::Load(file, nameOnly);
    if (!nameOnly && !areaPosition) EnsureAreaPosition();
    return loaded;
}

std::unique_ptr<WorldObject> Hologram::Clone() const
{
    auto copy = std::make_unique<Hologram>();
    copy->CopyFrom(*this);
    return copy;
}

void Hologram::CopyFrom(const WorldObject& other)
{
    ToDestroy::CopyFrom(other);
    const auto* o = dynamic_cast<const Hologram*>(&other);
    if (!o) return;
    lifeTime = o->lifeTime;
    fadeInTime = o->fadeInTime;
    fadeTime = o->fadeTime;
    madeById = o->madeById;
    madeBy_ = o->madeBy_;
    // The copy must enter the source's list as well: ForgetMakerInHolograms walks that list, and a
    // copy outside it would keep a stale madeBy_.
    if (o->source) o->source->AddHologram(*this);
}

ScriptMethod* Hologram::FindScriptMethod(const char* name)
{
    if (hologramMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(hologramMethods, name)) return m;
    return ToDestroy::FindScriptMethod(name);
}

void Hologram::OnRemovedFromLocation() { HologramBase::OnRemovedFromLocation(); }

void Hologram::Update()
{
    if (source) {
        boundingRadius = source->GetBoundingRadius();
        // With both alphas at 1 the decoy draws at 0.4; halfway through its fade, at 0.2.
        drawAlpha = alpha * source->alpha * 0.4f;
        transformDirty = true;
    } else {
        boundingRadius = 0.0f;
    }
    if (areaPosition) areaPosition->SetSize(boundingRadius);
    if (lifeTime >= 0.0f) {
        lifeTime -= static_cast<float>(actFrameTime);
        // Crossing zero happens once: 0.01 left less a 0.016 frame gives -0.006, and the test
        // above then skips the countdown.
        if (lifeTime < 0.0f) Dissolve();
    }
    ToDestroy::Update();
}

void Hologram::Dissolve()
{
    FadeAlpha(0.0f, fadeTime);
    StartRemoveTimer(fadeTime);
}

bool Hologram::GetModelMatrix(Matrix43& out) const
{
    if (!source || !source->model) return Object3D::GetModelMatrix(out);
    // Rotation and scale follow the source; only the translation is the decoy's own.
    out = source->model->GetModelMatrix();
    out.t = position;
    return true;
}

void Hologram::GetBoundingBox(Vector3& boxMin, Vector3& boxMax) const
{
    if (!source || !source->model) {
        Object3D::GetBoundingBox(boxMin, boxMax);
        return;
    }
    // The source's box, carried over to where the hologram stands.
    const Vector3 shift = position - source->position;
    boxMin = source->model->Box().min + shift;
    boxMax = source->model->Box().max + shift;
}

void Hologram::DrawModel(int pass, std::uint32_t tint)
{
    if (!source || !source->model) return;
    Matrix43 m;
    GetModelMatrix(m);
    // The body is drawn with the source's alpha, so it is lent and put back. Left unrestored, it
    // would fade the source too and shrink each frame through Update: 0.4, then 0.16.
    const float saved = source->alpha;
    source->SetAlpha(drawAlpha);
    source->DrawModelBody(pass, tint, m);
    source->SetAlpha(saved);
}

float Hologram::TakeDamage(float amount, const Vector3* /*hitPoint*/, GameObject* attacker,
                           std::uint32_t /*energyKind*/, float /*attackerSkill*/, bool /*noParry*/)
{
    // Energy belongs to Actor, so the class bit must be checked before the unchecked cast below.
    if (!visibleForMissiles || !source || !(source->typeMask & Actor::kClassBit)) return 0.0f;
    auto* payer = static_cast<Actor*>(source);
    if (attacker && (attacker->typeMask & Actor::kClassBit)) {
        auto* hitter = static_cast<Actor*>(attacker);
        const auto* weapon = dynamic_cast<const Item*>(hitter->weapon);
        if (weapon && (weapon->itemType & itemtype::kWeaponHit))
            hitter->TakeDamage(amount * 0.5f, nullptr, payer, 0, 0.0f, true);
    }
    // A melee blow of 10 costs the source 20 energy and the hitter takes 5.
    payer->SetEnergy(payer->energy - amount * 2.0f);
    if (payer->energy <= 0.0f) Dissolve();
    return 0.0f;
}

void Hologram::SetMadeBy(const GameObject* item)
{
    madeBy_ = item;
    // The pointer is kept beside the id for ForgetMaker to compare; MadeBy returns it only when
    // the id is 0.
    madeById = item && item->scriptId > 0 ? item->scriptId : 0;
}

GameObject* Hologram::MadeBy() const
{
    if (madeById > 0) return registry ? registry->Find(madeById, true, 0) : nullptr;
    // The carried maker clears this link itself before it goes.
    return const_cast<GameObject*>(madeBy_);
}

void Hologram::ForgetMaker(const GameObject& item)
{
    if (madeBy_ != &item) return;
    madeBy_ = nullptr;
    madeById = 0;
}

void Hologram::ForgetMakerInHolograms(const ToDestroy& source, const GameObject& item)
{
    for (HologramBase* h : source.Holograms())
        if (auto* hologram = dynamic_cast<Hologram*>(h)) hologram->ForgetMaker(item);
}

void Hologram::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    hologramMethods = r.BeginClass();
    hologramMethods->className = "Hologram";
    r.AddMethod("damage", Damage);
    r.AddParam(kScriptFloat, nullptr);
    r.AddMethod("isAlive", IsAlive);
    r.AddResult(kScriptInt);
    ScriptMethodRegistry::SortClass(hologramMethods);
}

void Hologram::InstallScriptMethods()
{
    // Only hands the function over; hologramMethods stays null, and look-ups go to the base class,
    // until it is run.
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Hologram, RegisterScriptMethods);
}
