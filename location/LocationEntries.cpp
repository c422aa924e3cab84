// Object groups placed on the editor cursor.
#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

ObjectGroup* Location::BeginPlaceGroup(const char* groupFile, GroupFileFault* fault)
{
    CancelPlacement();
    auto group = std::make_unique<ObjectGroup>();
    SceneObject* anchor = groupFile ? group->Load(this, groupFile, fault) : nullptr;
    if (!anchor) return nullptr;
    editorState.cursor.heldObject = anchor;
    editorState.cursor.cursorObject = anchor;
    if (const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(anchor)) editorState.cursor.heldBridge = piece->bridge;
    // A group is owned through its members: the last member to leave deletes it.
    return group.release();
}
