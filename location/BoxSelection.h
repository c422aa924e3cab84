// `EditorBoxSelection`: the location editor's rubber-band selection of scene objects.
//
// Alt + left drag in the editor spans a box on the ground (LocationUpdate.cpp drives it); the
// scene objects and developer models whose world boxes overlap it in x and z are selected, the
// render pass draws the box, and a right click turns the selection into an object group.
// Heights are ignored: the box stands from -300 to 300 so that it reads as a column on screen.
//
// Ownership: the selection points at its owning location and at the selected objects without
// owning any of them. The location clears it whenever objects may go away (Clear, editor off),
// so no pointer outlives its object across frames.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"

class Location;
class SceneObject;
class WorldObject;
class ObjectGroup;

class EditorBoxSelection {
public:
    // A drag shorter than this (the length of the box diagonal) selects and draws nothing, so a
    // plain alt-click does not select whatever stands under the cursor.
    static constexpr float kMoveThreshold = 3.0f;

    EditorBoxSelection() { Clear(); }
    ~EditorBoxSelection();
    EditorBoxSelection(const EditorBoxSelection&) = delete;
    EditorBoxSelection& operator=(const EditorBoxSelection&) = delete;

    // Starts a selection at the point.
    void Begin(const Vector3& point);
    // Moves the end corner to the point and selects again (nothing unless active).
    void Drag(const Vector3& point);
    // Appends the owner's scene objects, then its developer models, that the box overlaps in x
    // and z (nothing without an owner).
    void Collect();
    // Whether a scene object is selected; false for anything that is not a scene object.
    bool Contains(const WorldObject* object) const;
    // Draws the box (outline and a faint solid) in passes 1 and above once the drag has moved.
    void Draw(int pass) const;
    // Ends the selection.
    void Clear();
    // Drops an object that leaves the location from the selected ones.
    void Forget(const void* object);
    // Turns the selection into a new object group of the selected objects' selection roots and
    // ends the selection. An empty selection makes no group (it would belong to no object and
    // never be freed); then the result is null.
    ObjectGroup* MakeGroup();

    bool Active() const { return active_; }
    bool Moved() const { return moved_; }
    int Count() const { return static_cast<int>(selected_.size()); }
    const std::vector<SceneObject*>& Selected() const { return selected_; }
    Vector3 BoxMin() const { return boxMin_; }
    Vector3 BoxMax() const { return boxMax_; }

    Location* owner = nullptr;

private:
    Vector3 start_;
    Vector3 end_;
    Vector3 boxMin_;
    Vector3 boxMax_;
    bool moved_ = false;
    bool active_ = false;
    std::vector<SceneObject*> selected_; // not owned
};
