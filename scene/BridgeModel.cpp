/*
 * Makes the pieces of a bridge act as one object: selection, turning and the linked roof are
 * looked up through the owning location, and a piece lacking a bridge or owner falls back to
 * itself or does nothing. The camera model part keeps a script function name and calls it with the
 * model's id.
 */
#include "scene/BridgeModel.h"

#include <cstdlib>

#include "scene/ScriptEventHandler.h"

BRIDGE_MODEL::BRIDGE_MODEL()
{
    classBits |= kClassBridgeModel;
    forceAlpha = 255;
    collides = true;
}

int BRIDGE_MODEL::GetSelectionState() const
{
    return bridge && owner ? owner->BridgeSelectionState(bridge) : SceneObject::GetSelectionState();
}

float BRIDGE_MODEL::RotateStep(int keys)
{
    if (keys == 0 || !bridge || !owner || owner->BridgeHead(bridge) != this) return 0.0f;
    // The sign gives the direction and the magnitude the key bits: keys -6 has bits 0x2 and 0x4,
    // so two quarters turn backwards and -180 is returned.
    const int m = std::abs(keys);
    const int sign = keys > 0 ? 1 : -1;
    float turned = 0.0f;
    if (m & 0x2) {
        const int quarters = (m & 0x4) ? 2 : 1;
        owner->RotateBridge(bridge, quarters, sign);
        turned = static_cast<float>(90 * quarters * sign);
    }
    UpdateCells();
    return turned;
}

SceneObject* BRIDGE_MODEL::GetSelectionRoot()
{
    SceneObject* head = bridge && owner ? owner->BridgeHead(bridge) : nullptr;
    return head ? head : this;
}

void BRIDGE_MODEL::CollectLinkedObjects(std::vector<SceneObject*>& list)
{
    if (!bridge || !owner) return;
    if (SceneObject* roof = owner->BridgeRoof(bridge)) list.push_back(roof);
}

void BRIDGE_MODEL::UpdateMapMarker() { Build(position, DirectionToAngle(direction) - 180.0f, 1.0f, owner); }

void CAMERA_MODEL::SetClickEvent(const char* function)
{
    if (function)
        clickFunction_ = std::string(function);
    else
        clickFunction_.reset();
}

bool CAMERA_MODEL::FireClickEvent()
{
    if (!active || !clickFunction_) return false;
    return CallScriptFunctionNamed(clickFunction_->c_str(), NumberArgument(id));
}
