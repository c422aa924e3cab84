// `FX_POINT`: keeps an effect file running at its place while it is enabled. Each effect it
// spawns lives in the current location's effect list; the point refers to its current one and
// holds one reference on the file in the effect cache while the file is set.
//
// Keys: (fxFileName "file") (enabled 0|1).
#pragma once

#include <optional>
#include <string>

#include "core/engine/EffectsPort.h"
#include "scene/BaseObject.h"

class FX_POINT : public BASE_OBJECT {
public:
    FX_POINT() { typeBits = kFxPoint; }
    ~FX_POINT() override;

    // AttachToLocation with the model file, then the effect file.
    void Init(const char* modelFile, const char* effectFile);
    // False when the name is null or the cache cannot load it (nothing changes then).
    bool SetEffectFile(const char* name);
    void SetEnabled(int value);
    void StartEffect();
    // Asks the live effect to stop: one that fades out by itself is left to the effect list,
    // which deletes it when it has finished; any other is killed. The point forgets it.
    void StopEffect();
    // StopEffect, then the cache reference and the file name go.
    void ReleaseEffect();
    void SpawnEffect(const Vector3& position, const Vector3& direction);

    void UpdateFrame() override;
    void OnMoved() override;
    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    void ResetRuntime() override { StopEffect(); }
    const char* GetClassName() const override { return "FX_POINT"; }
    const char* NamePrefix() const override { return "fx_"; }
    const char* PropertyCallback() const override { return "C_DevFxPointProperties"; }

    const char* EffectFile() const { return effectFile_ ? effectFile_->c_str() : nullptr; }
    EffectHandle LiveEffect() const { return effect_; }
    bool enabled = true;

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<FX_POINT>(); }

private:
    std::optional<std::string> effectFile_;
    EffectHandle effect_ = 0;
};
