/*
 * Keeps one effect of a file alive at the object's place. UpdateFrame drives it: it spawns an
 * effect while the point is enabled and has none, and kills one that has finished. The handle
 * effect_ is 0 when there is no live effect, and the other methods go by that. Nothing spawns
 * until an effect file is set and a location is active.
 */
#include "scene/FxPoint.h"

#include <cstring>

#include "core/engine/EffectsPort.h"
#include "core/engine/GameFlowPort.h"
#include "core/io/Stream.h"
#include "core/text/Parcon.h"
#include "scene/SceneObject.h"

FX_POINT::~FX_POINT() { ReleaseEffect(); }

void FX_POINT::Init(const char* modelFile, const char* effectFile)
{
    AttachToLocation(modelFile);
    SetEffectFile(effectFile);
}

bool FX_POINT::SetEffectFile(const char* name)
{
    // The new file is acquired before the old one is released, so a failed load leaves the running
    // effect alone, and setting the same file again does not drop its last reference in between.
    if (!name || !ports::Effects().AcquireEffect(name)) return false;
    ReleaseEffect();
    effectFile_ = std::string(name);
    return true;
}

void FX_POINT::SetEnabled(int value)
{
    enabled = value != 0;
    if (enabled)
        StartEffect();
    else
        StopEffect();
}

void FX_POINT::StartEffect()
{
    if (!effect_) SpawnEffect(GetPosition(), GetDirection());
}

void FX_POINT::StopEffect()
{
    if (!effect_) return;
    EffectsPort& fx = ports::Effects();
    if (fx.Stop(effect_))
        fx.SetAutoRemove(effect_, true); // it fades out by itself; the list deletes it afterwards
    else
        fx.Kill(effect_);
    effect_ = 0;
}

void FX_POINT::ReleaseEffect()
{
    StopEffect();
    if (effectFile_) ports::Effects().ReleaseEffect(effectFile_->c_str());
    effectFile_.reset();
}

void FX_POINT::SpawnEffect(const Vector3& position, const Vector3& direction)
{
    // The handle is overwritten without a look at its old value, so StartEffect and UpdateFrame
    // first test that it is 0. Without a file or a location it stays 0 and UpdateFrame tries again
    // on the next frame.
    if (!effectFile_) return;
    SceneLocation* current = ports::GameFlow().ActiveLocation();
    if (!current) return;
    effect_ = ports::Effects().SpawnEffect(effectFile_->c_str(), position, direction, current);
}

void FX_POINT::UpdateFrame()
{
    EffectsPort& fx = ports::Effects();
    if (enabled && !effect_) SpawnEffect(GetPosition(), GetDirection());
    // A finished effect is killed; an enabled point spawns it again on the next frame.
    if (effect_ && !fx.IsRunning(effect_)) {
        fx.Kill(effect_);
        effect_ = 0;
    }
}

void FX_POINT::OnMoved()
{
    if (effect_) ports::Effects().MoveTo(effect_, GetPosition());
}

void FX_POINT::CopyFrom(const BASE_OBJECT& other)
{
    BASE_OBJECT::CopyFrom(other);
    const auto* source = dynamic_cast<const FX_POINT*>(&other);
    if (!source || !other.HasType(kFxPoint)) return;
    enabled = source->enabled;
    // The copy takes its own cache reference; the source's live effect is not shared.
    if (source->effectFile_) SetEffectFile(source->effectFile_->c_str());
}

void FX_POINT::WriteProperties(Stream& file)
{
    BASE_OBJECT::WriteProperties(file);
    if (effectFile_) file.WriteText(FormatText("  (fxFileName %s)\n", ParconQuote(*effectFile_).c_str()).c_str());
    file.WriteText(FormatText("  (enabled %d)\n", enabled ? 1 : 0).c_str());
}

bool FX_POINT::ReadProperty(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && std::strcmp(key, "fxFileName") == 0) {
        SetEffectFile(record.NextString());
        return true;
    }
    if (key && std::strcmp(key, "enabled") == 0) {
        SetEnabled(record.NextInt());
        return true;
    }
    return BASE_OBJECT::ReadProperty(record);
}
