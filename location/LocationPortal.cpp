// The portal of a location: the object group of the portal's group file (models and a TELEPORT),
// loaded through the editor cursor like any placed group and then let go where the portal
// stands. The location keeps one portal; the file's "portal" line names its group, so a location
// read back replaces or removes that portal like one placed in this run.
#include "location/Location.h"

#include "core/engine/Console.h"
#include "scene/BaseObject.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/Teleport.h"

void Location::SetPortalGroup(ObjectGroup* group)
{
    if (portalGroup == group) return;
    if (portalGroup) portalGroup->SetWatcher(nullptr);
    portalGroup = group;
    if (group) group->SetWatcher(&portalGroup);
}

TELEPORT* Location::PortalTeleport() const
{
    if (!portalGroup) return nullptr;
    return dynamic_cast<TELEPORT*>(portalGroup->FindDevObject(BASE_OBJECT::kTeleport, nullptr));
}

TELEPORT* Location::PlacePortal(const char* groupFile, const Vector3& position, const char* destination)
{
    CancelPlacement();
    RemovePortal();
    if (!groupFile || !*groupFile) return nullptr;
    GroupFileFault fault;
    ObjectGroup* group = BeginPlaceGroup(groupFile, &fault);
    if (!group) {
        if (!fault.message.empty()) console.Printf("No portal: %s", fault.message.c_str());
        return nullptr;
    }
    SetPortalGroup(group);
    SceneObject* held = editorState.cursor.heldObject;
    if (!held || held->group != group) {
        // Nothing to carry the group: it goes whole, and whatever the cursor still holds.
        SetPortalGroup(nullptr);
        group->RemoveFromLocation(this);
        delete group;
        CancelPlacement();
        return nullptr;
    }
    // The held object moves so that the teleport lands on the point; the others follow it.
    TELEPORT* teleport = PortalTeleport();
    Vector3 offset;
    if (teleport) {
        const Vector3 h = held->GetPosition(), t = teleport->GetPosition();
        offset = Vector3(h.x - t.x, 0.0f, h.z - t.z);
    }
    held->SetPosition(position + offset);
    group->FollowMember(held);
    if (teleport) {
        teleport->state |= TELEPORT::kActive;
        if (destination) teleport->SetDest(destination);
    }
    // The group stays in the location; the cursor lets go of it.
    editorState.cursor.heldObject = nullptr;
    editorState.cursor.cursorObject = nullptr;
    editorState.cursor.heldBridge = nullptr;
    viewChanged = true;
    return teleport;
}

TELEPORT* Location::PlacePortalAtObject(const char* groupFile, const char* objectName, const char* destination)
{
    // A missing name finds no object (an unnamed point is no place for the portal).
    const Vector3 at = objectName ? GetDevObjectPos(objectName) : Vector3();
    return PlacePortal(groupFile, at, destination);
}

TELEPORT* Location::PlacePortalAt(const char* groupFile, const Vector3* position, const char* objectName,
                                  const char* destination)
{
    if (position) return PlacePortal(groupFile, *position, destination);
    if (objectName) return PlacePortalAtObject(groupFile, objectName, destination);
    return nullptr;
}

void Location::RemovePortal()
{
    if (TELEPORT* teleport = PortalTeleport()) teleport->EndIfRunning();
    // The teleport's end hook runs a script, which may have taken the portal apart already.
    ObjectGroup* group = portalGroup;
    if (!group) return;
    SetPortalGroup(nullptr);
    group->RemoveFromLocation(this);
    delete group;
    viewChanged = true;
}
