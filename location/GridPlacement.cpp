// Scene objects on the half-step grid: the anchor and cover slots that decide where the editor
// may drop an object, and putting objects back after the terrain or a group changed.
#include <vector>

#include "location/Location.h"
#include "scene/BridgeModel.h"
#include "scene/SceneObject.h"

bool Location::CoveredNodesFree(SceneObject& object, HalfGridNode& anchor, bool stacking, bool fillFlag, bool coverOnly,
                                std::vector<HalfGridNode*>* nodesOut)
{
    GridNodeList covered;
    if (!object.AcceptGridNode(anchor.column, anchor.row, &covered, stacking, fillFlag)) return false;
    // Every listed node must exist: an object's own list is not trusted to stay inside the grid.
    std::vector<HalfGridNode*> nodes;
    nodes.reserve(covered.size());
    for (const GridNode& n : covered) {
        HalfGridNode* node = grid.NodeAtColumnRow(n.x, n.z);
        if (!node) return false;
        nodes.push_back(node);
    }
    if (stacking) {
        if (!anchor.HasFreeAnchorSlot()) return false;
        for (const HalfGridNode* node : nodes)
            if (!node->HasFreeCoverSlot()) return false;
    } else {
        if (coverOnly ? anchor.IsCoveredBy(nullptr) : anchor.HasAnchored()) return false;
        for (const HalfGridNode* node : nodes)
            if (node->IsCoveredBy(nullptr)) return false;
    }
    if (nodesOut) nodesOut->swap(nodes);
    return true;
}

bool Location::PlaceObjectOnGrid(SceneObject* object, int nodeIndex, bool stacking)
{
    HalfGridNode* anchor = grid.Node(nodeIndex);
    if (!object || !anchor) return false;
    std::vector<HalfGridNode*> nodes;
    if (!CoveredNodesFree(*object, *anchor, stacking, true, false, &nodes)) return false;
    anchor->AddAnchored(object);
    for (HalfGridNode* node : nodes) node->AddCover(object);
    return true;
}

void Location::MarkBridgeOnGrid(SceneObject* object, int nodeIndex, bool stacking, GridNodeList* list)
{
    HalfGridNode* anchor = grid.Node(nodeIndex);
    if (!PlaceObjectOnGrid(object, nodeIndex, stacking) || !list) return;
    object->AcceptGridNode(anchor->column, anchor->row, list, stacking, true);
}

void Location::UnmarkBridgeOnGrid(SceneObject* object)
{
    if (!object || grid.gridNodes.empty()) return;
    bool anchorFound = false;
    for (int c = 0; c <= 2 * grid.w_; ++c) {
        for (int r = 0; r <= 2 * grid.h_; ++r) {
            HalfGridNode* node = grid.NodeAtColumnRow(c, r);
            if (!anchorFound) anchorFound = node->RemoveAnchored(object);
            node->RemoveCover(object);
        }
    }
}

void Location::RestackExtendedModels()
{
    for (int i = 0; i < static_cast<int>(grid.gridNodes.size()); ++i) {
        // The slots change while their objects are put back: walk a copy.
        SceneObject* anchored[HalfGridNode::kAnchorSlots];
        for (int k = 0; k < HalfGridNode::kAnchorSlots; ++k)
            anchored[k] = grid.gridNodes[static_cast<std::size_t>(i)].anchor[k];
        for (SceneObject* o : anchored) {
            if (!o || !o->HasClass(SceneObject::kClassExtendedModel)) continue;
            UnmarkBridgeOnGrid(o);
            PlaceObjectOnGrid(o, i, true);
        }
    }
}

bool Location::MarkBridgeOnGrid(SceneObject* object, int nodeIndex, bool stacking, Bridge* bridge)
{
    if (!bridge) return PlaceObjectOnGrid(object, nodeIndex, stacking);
    HalfGridNode* node = grid.Node(nodeIndex);
    if (!object || !node) return false;
    node->bridge = bridge;
    SetBridgeCells(*bridge, *node, true);
    return true;
}

bool Location::MoveHeldObjectToNode(bool stacking, bool fillFlag, bool keepHeight)
{
    if (editorState.cursor.pointedObject || editorState.selectedNode < 0 || !editorState.cursor.heldObject)
        return false;
    HalfGridNode* node = grid.Node(editorState.selectedNode);
    if (!node) return false; // a cursor node outside the grid names nothing
    SceneObject* held = editorState.cursor.heldObject;
    if (const auto* piece = dynamic_cast<const BRIDGE_MODEL*>(held); piece && piece->bridge)
        return piece->bridge->CanPlace(*node);
    Vector3 target = node->position;
    if (keepHeight) {
        held->addY = held->GetPosition().y - node->position.y - held->moveY;
        target.y = node->position.y + held->addY;
    }
    held->PlaceAt(target);
    // The drop itself (MarkBridgeOnGrid) tests the anchor slots in exclusive mode; this shows
    // the editor beforehand whether the covers leave room.
    return CoveredNodesFree(*held, *node, stacking, fillFlag, true, nullptr);
}
