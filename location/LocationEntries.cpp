// Object groups placed on the editor cursor.
#include "core/script/EngineBusy.h"
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

ObjectGroup* Location::BeginPlaceGroup(const char* groupFile, GroupFileFault* fault)
{
    // The members are activated one after another, and a teleport's activation calls its hook:
    // what the hook removes is deleted after the placement has begun, not under the next member.
    const EngineBusy placing;
    CancelPlacement();
    auto group = std::make_unique<ObjectGroup>();
    SceneObject* anchor = groupFile ? group->Load(this, groupFile, fault) : nullptr;
    if (!anchor) return nullptr;
    // A group is owned through its members from here on: the last member to leave deletes it.
    ObjectGroup* placed = group.release();
    // A hook took the anchor away: nothing to carry (its group goes with its last member).
    if (IsRemoved(anchor)) return nullptr;
    editorState.cursor.heldObject = anchor;
    editorState.cursor.cursorObject = anchor;
    if (const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(anchor)) editorState.cursor.heldBridge = piece->bridge;
    return placed;
}
