/*
 * Takes a breakable container from its definition to its removal. The keywords fill two effect
 * lists, AfterLoad looks for an idle animation, Animate repeats it while the chest lives, and Die
 * plays the break, spawns the effects and places the held item. Update then waits for animation
 * slot 0 to fall silent before it starts the fade and the removal timer.
 */
#include "actors/Chest.h"

#include <cstring>

#include "core/script/MethodRegistry.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "location/Location.h"
#include "models/Cal3DCoreModel.h"
#include "models/Cal3DModel.h"

namespace {

ScriptClassMethods* chestMethods = nullptr;

// Broken chests fade out this fast unless their definition says otherwise.
constexpr float kDefaultRemoveAfterDie = 0.5f;

} // namespace

Chest::Chest()
{
    typeMask |= kClassBit;
    timeRemoveAfterDie = kDefaultRemoveAfterDie;
}

// Unlike Free, this does not ask loaded_, so references taken by CopyFrom are given back too.
// Releasing also clears the lists, which makes a second release do nothing.
Chest::~Chest() { ReleaseEffectLists(); }

void Chest::ReleaseEffectLists()
{
    for (std::vector<std::string>* list : {&fxDieEmpty, &fxDieFull}) {
        for (const std::string& name : *list) fxCache.Release(name);
        list->clear();
    }
}

void Chest::Free()
{
    if (loaded_) ReleaseEffectLists();
    ToDestroy::Free();
}

std::unique_ptr<WorldObject> Chest::Clone() const
{
    // Unregistered, as every clone of the engine: the caller hands it to a registry.
    auto copy = std::make_unique<Chest>();
    copy->CopyFrom(*this);
    return copy;
}

void Chest::CopyFrom(const WorldObject& other)
{
    ToDestroy::CopyFrom(other);
    const auto* o = dynamic_cast<const Chest*>(&other);
    if (!o) return;
    // The chest's own references go first; otherwise copying into a used chest would append to its
    // old names.
    ReleaseEffectLists();
    // The two arrays pair source and target by index, so both must name the lists in the same
    // order.
    const std::vector<std::string>* from[] = {&o->fxDieEmpty, &o->fxDieFull};
    std::vector<std::string>* to[] = {&fxDieEmpty, &fxDieFull};
    for (int i = 0; i < 2; ++i)
        for (const std::string& name : *from[i])
            if (fxCache.Acquire(name)) to[i]->push_back(name);
    hasIdle = o->hasIdle;
}

void Chest::AfterLoad()
{
    ToDestroy::AfterLoad();
    // Kept as a flag so that Animate need not search the core model by name.
    hasIdle = model && model->CoreModel() && model->CoreModel()->FindAnimationRecord("idle") != nullptr;
}

bool Chest::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    std::vector<std::string>* list = nullptr;
    if (key && std::strcmp(key, "fxDieEmpty") == 0)
        list = &fxDieEmpty;
    else if (key && std::strcmp(key, "fxDieFull") == 0)
        list = &fxDieFull;
    if (!list) return ToDestroy::ReadKeyword(record);
    const char* file = record.NextString();
    if (file && fxCache.Acquire(file)) list->emplace_back(file);
    // The keyword counts as handled even when its name is missing or cannot be acquired, so the
    // base class is not asked about it.
    return true;
}

ScriptMethod* Chest::FindScriptMethod(const char* name)
{
    if (chestMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(chestMethods, name)) return m;
    return ToDestroy::FindScriptMethod(name);
}

bool Chest::ModelAnimating() const { return model && model->IsAnimating(0); }

void Chest::Update()
{
    // The fade starts once "die" has played out, so the break is seen whole.
    if (!IsLiving() && timeRemoveAfterDie > 0.0f && removeTime <= 0.0f && !ModelAnimating()) {
        // Fade and timer get the same duration, so the chest goes as it turns invisible. A
        // positive removeTime blocks this branch and keeps a running countdown from starting over.
        FadeAlpha(0.0f, timeRemoveAfterDie);
        StartRemoveTimer(timeRemoveAfterDie);
    }
    ToDestroy::Update();
}

void Chest::Animate()
{
    ToDestroy::Animate();
    // Waiting for a silent slot lets a "hit" animation finish before idle resumes.
    if (IsLiving() && hasIdle && !ModelAnimating()) PlayAnimation("idle", 0.2f, 1.0f, 1.0f, 0, 0, -1, -1);
}

bool Chest::OnHit(float /*attackerSkill*/)
{
    PlayAnimation("hit", 0.1f, 1.0f, 1.0f, 0, 0, -1, -1);
    return true;
}

void Chest::Die()
{
    // A chest already broken stops here, so effects and item are not produced twice.
    if (!IsLiving()) return;
    if (Location* location = GetLocation()) location->UnlinkGameObjectFromSectors(this, sectors, &sectorCount);
    PlayAnimation("die", 0.1f, 1.0f, 1.0f, 0, 0, -1, -1);
    state = static_cast<std::int32_t>(kDeadState);
    if (areaPosition) areaPosition->size = 0.0f;
    // Chosen before ToDestroy::Die runs, while heldItem still tells whether the chest was full.
    const std::vector<std::string>& effects = heldItem ? fxDieFull : fxDieEmpty;
    Location* location = GetLocation();
    if (!effects.empty() && location)
        if (auto* list = dynamic_cast<FxList*>(location->effects.get()))
            list->SpawnNamed(effects, position, direction, true, nullptr);
    // The item drops where the object lies, not in whichever location is active.
    if (heldItem && !heldItem->GetLocation()) heldItem->SetLocation(GetLocation());
    ToDestroy::Die();
}

void Chest::RegisterScriptMethods(ScriptMethodRegistry& r)
{
    chestMethods = r.BeginClass();
    chestMethods->className = "Chest";
    ScriptMethodRegistry::SortClass(chestMethods);
}

void Chest::InstallScriptMethods() { ScriptMethodRegistry::SetRegistrar(ScriptClassId::Chest, RegisterScriptMethods); }
