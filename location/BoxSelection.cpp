/*
 * Spans a box between a fixed start corner and a moving end corner and keeps the list of objects
 * it overlaps. Begin arms it, a Drag while armed throws the list away and refills it through
 * Collect, and MakeGroup or Clear ends it. Drag before Begin does nothing.
 */
#include "location/BoxSelection.h"

#include <algorithm>

#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "location/Location.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"

EditorBoxSelection::~EditorBoxSelection()
{
    Clear();
    owner = nullptr;
}

void EditorBoxSelection::Begin(const Vector3& point)
{
    start_ = end_ = point;
    moved_ = false;
    active_ = true;
}

void EditorBoxSelection::Drag(const Vector3& point)
{
    if (!active_) return;
    std::vector<SceneObject*>().swap(selected_);
    end_ = point;
    boxMin_.Set(std::min(start_.x, end_.x), std::min(start_.y, end_.y), std::min(start_.z, end_.z));
    boxMax_.Set(std::max(start_.x, end_.x), std::max(start_.y, end_.y), std::max(start_.z, end_.z));
    // The threshold counts only until it is first passed: a box dragged out to a diagonal of 10
    // and back to 1 still selects. The diagonal includes y, although the overlap test does not.
    if (!moved_) {
        if ((boxMax_ - boxMin_).Length() <= kMoveThreshold) return;
        moved_ = true;
    }
    Collect();
}

void EditorBoxSelection::Collect()
{
    if (!owner) return;
    auto overlaps = [this](const SceneObject* o) {
        return boxMax_.x >= o->boxMin.x && boxMin_.x <= o->boxMax.x && boxMax_.z >= o->boxMin.z &&
               boxMin_.z <= o->boxMax.z;
    };
    for (SceneObject* o : owner->lists.sceneObjects)
        if (!owner->IsRemoved(o) && overlaps(o)) selected_.push_back(o);
    // Developer models get their bounds refreshed before the test; the scene objects above are
    // tested with the bounds they already hold.
    for (SceneObject* o : owner->lists.devModels) {
        if (owner->IsRemoved(o)) continue;
        o->UpdateBounds();
        if (overlaps(o)) selected_.push_back(o);
    }
}

bool EditorBoxSelection::Contains(const WorldObject* object) const
{
    if (!object || !(object->familyBits & WorldObject::kFamilyScene)) return false;
    return std::find(selected_.begin(), selected_.end(), object) != selected_.end();
}

void EditorBoxSelection::Draw(int pass) const
{
    if (!moved_ || pass < 1 || !renderDevice) return;
    renderDevice->SetTexture(0, 0);
    renderDevice->SetWorld(Matrix43());
    const Vector3 low(boxMin_.x, -300.0f, boxMin_.z), high(boxMax_.x, 300.0f, boxMax_.z);
    DrawPrimBox(low, high, 0xFFFFFFFFu);
    DrawPrimSolidBox(low, high, 0x33FFFFFFu, nullptr);
}

void EditorBoxSelection::Clear()
{
    start_ = end_ = boxMin_ = boxMax_ = Vector3();
    moved_ = false;
    std::vector<SceneObject*>().swap(selected_);
    active_ = false;
}

void EditorBoxSelection::Forget(const void* object)
{
    // Only addresses are compared, so the object itself is not read here.
    const auto at = std::find(selected_.begin(), selected_.end(), object);
    if (at != selected_.end()) selected_.erase(at);
}

ObjectGroup* EditorBoxSelection::MakeGroup()
{
    ObjectGroup* made = nullptr;
    if (!selected_.empty()) {
        auto group = std::make_unique<ObjectGroup>();
        group->AddFromRecords(selected_);
        // The members keep the group alive from here on (the last one to leave deletes it); a
        // group that took no member would belong to nobody.
        if (group->Count() > 0) made = group.release();
    }
    // Clear empties selected_, so it has to come after the group has taken its members from it.
    Clear();
    return made;
}
