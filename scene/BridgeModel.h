// `BRIDGE_MODEL` (class bit 0x4): one piece of a bridge of the location; the bridge (which the
// location owns) decides how its pieces turn, are selected and are linked.
// `CAMERA_MODEL` (class bit 0x8): a model that scripts load with LoadCameraModel and that calls
// a script function when it is clicked in the location editor, while it is active (scripts
// switch that with SetCameraActive; a new camera model is active).
#pragma once

#include <optional>
#include <string>

#include "scene/Model.h"

class Bridge;

class BRIDGE_MODEL : public MODEL {
public:
    BRIDGE_MODEL();

    int GetSelectionState() const override;
    // Only the bridge's head piece turns the bridge: by a quarter turn (key bit 0x2), or a half
    // turn with bit 0x4 too, in the direction of the sign; returns ±90 or ±180.
    float RotateStep(int keys) override;
    void SetAngUp(float /*angle*/) override {}
    void ScaleStep(int /*keys*/) override {}
    const char* GetClassName() const override { return "BRIDGE_MODEL"; }
    SceneObject* GetSelectionRoot() override;
    void CollectLinkedObjects(std::vector<SceneObject*>& list) override;
    void UpdateMapMarker() override;

    Bridge* bridge = nullptr; // not owned
};

class CAMERA_MODEL : public MODEL {
public:
    CAMERA_MODEL() { classBits |= kClassCameraModel; }

    void ScaleStep(int /*keys*/) override {}
    const char* GetClassName() const override { return "CAMERA_MODEL"; }

    // Replaces the stored function name with a copy (null clears it).
    void SetClickEvent(const char* function);
    // Calls the function with the model's id; false while the model is inactive, without a name
    // or when the scripts do not define it.
    bool FireClickEvent();
    const char* ClickEvent() const { return clickFunction_ ? clickFunction_->c_str() : nullptr; }

    bool active = true;

private:
    std::optional<std::string> clickFunction_;
};
