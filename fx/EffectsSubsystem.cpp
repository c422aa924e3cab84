/*
 * Implements the effects port by passing its calls to the cloth, particles, weather, lightning and
 * effect cache. Spawned effects belong to the list of their location, and callers hold only
 * handles. Each call looks its handle up again, and one that finds no effect does nothing or
 * returns false.
 */
#include "fx/EffectsSubsystem.h"

#include <memory>

#include "core/script/ScriptHost.h"
#include "fx/Cloth.h"
#include "fx/FxCache.h"
#include "fx/FxList.h"
#include "fx/FxSound.h"
#include "fx/Lightning.h"
#include "fx/ParticleEffect.h"
#include "fx/Weather.h"

// ToEffectHandle casts the packed 64 bits to EffectHandle, and a narrower type would lose part of
// them.
static_assert(sizeof(EffectHandle) >= sizeof(std::uint64_t), "a handle carries a list serial and an id");

EffectHandle ToEffectHandle(FxHandle handle) { return static_cast<EffectHandle>(handle.Pack()); }

FxHandle FromEffectHandle(EffectHandle handle) { return FxHandle::Unpack(static_cast<std::uint64_t>(handle)); }

namespace {

// The result can be null, so every caller tests it, and none keeps the pointer beyond its call.
Fx* Live(EffectHandle handle) { return FromEffectHandle(handle).Get(); }

class Effects final : public EffectsPort {
public:
    void RegisterClothBindings() override { RegisterClothScriptFunctions(ScriptState); }
    // The particle effects, then the current snow and rain.
    void UpdateFrame() override
    {
        UpdateParticleEffects();
        weather::UpdateCurrent();
    }
    void FillParticleBuffers() override { FillParticleEffectBuffers(); }
    void Shutdown() override { Lightning::Remove(-1); }

    bool AcquireEffect(const char* file) override { return file && fxCache.Acquire(file) != nullptr; }

    void ReleaseEffect(const char* file) override
    {
        if (file) fxCache.Release(file);
    }

    // Returns 0 when there is no file name, no list for the location or no effect from the cache.
    // The list takes ownership on Add, so the handle is made from what Add returns. Automatic
    // removal starts switched off; SetAutoRemove can turn it on.
    EffectHandle SpawnEffect(const char* file, const Vector3& position, const Vector3& direction,
                             SceneLocation* location) override
    {
        FxList* list = file ? FxList::OfLocation(location) : nullptr;
        if (!list) return 0;
        std::unique_ptr<Fx> fx = fxCache.Spawn(file);
        if (!fx) return 0;
        fx->Start(position, direction, list->GetLocation());
        fx->elapsed = 0.0f;
        fx->SetAutoRemove(false);
        return ToEffectHandle(list->HandleOf(list->Add(std::move(fx))));
    }

    // A killed effect counts as stopped even while its handle still finds it.
    bool IsRunning(EffectHandle effect) override
    {
        const Fx* fx = Live(effect);
        return fx && !fx->killed && fx->IsRunning();
    }

    bool Stop(EffectHandle effect) override
    {
        Fx* fx = Live(effect);
        return fx && fx->Stop();
    }

    void Kill(EffectHandle effect) override
    {
        if (Fx* fx = Live(effect)) fx->Kill(true);
    }

    void SetAutoRemove(EffectHandle effect, bool on) override
    {
        if (Fx* fx = Live(effect)) fx->SetAutoRemove(on);
    }

    void MoveTo(EffectHandle effect, const Vector3& position) override
    {
        if (Fx* fx = Live(effect)) fx->MoveTo(position);
    }

    // The new object is handed over as a plain pointer and not kept here, so releasing it is up to
    // the receiver.
    AnimSounds* NewAnimSounds() override { return new FxSound; }

    LocationEffects* NewLocationEffects(Location& location) override { return new FxList(&location); }
};

} // namespace

EffectsPort& EffectsSubsystem()
{
    static Effects effects;
    return effects;
}
