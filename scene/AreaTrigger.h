// The area trigger as scene objects hold it: models drive a list of them (extended-model
// variants give copies, an AREA reads one from its action file and gives it the polygon of its
// corners), and scripts ask which objects are inside.
//
// The location subsystem derives its trigger (filters, distances, script calls) from this class
// and makes it through the locations port (LocationsPort::NewAreaTrigger). This base keeps the
// polygon, its bounds and the list of objects inside; reading a definition, copying one and the update
// do nothing here, so a trigger without the location's kind never fires.
//
// A trigger is owned by one model (or one extended-model variant, for templates) and deleted
// with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Matrix.h"

class ParconCursor;
class SceneLocation;
class SceneObject;

class AreaTrigger {
public:
    struct Point {
        float x = 0.0f;
        float z = 0.0f;
    };

    AreaTrigger() = default;
    virtual ~AreaTrigger() = default;
    AreaTrigger(const AreaTrigger&) = delete;
    AreaTrigger& operator=(const AreaTrigger&) = delete;

    // Reads a definition from the lists that follow the cursor in its list.
    virtual void Read(const ParconCursor& /*cursor*/) {}
    // Copies the definition (distances, filters, script functions; not the shape or the inside
    // list) of another trigger.
    virtual void CopyFrom(const AreaTrigger& /*other*/) {}
    // A new trigger of the same kind with the same definition.
    virtual std::unique_ptr<AreaTrigger> Clone() const;
    // One test: with an owner the trigger stands at the owner's position; callbacks off on
    // activation (nothing enters or leaves, objects inside are taken silently).
    virtual void Update(SceneLocation* /*location*/, SceneObject* /*owner*/, bool /*callbacks*/) {}
    // Centre := middle of the points' bounding rectangle, radius := its larger half-extent.
    virtual void ComputeBounds();

    void ClearPoints() { points.clear(); }
    void AddPoint(float x, float z) { points.push_back(Point{x, z}); }
    // Empties the list of objects inside without calling anything.
    void ClearInside() { inside.clear(); }
    bool HasInside(std::int32_t id) const;

    std::vector<Point> points;        // the polygon on the ground (x, z)
    std::vector<std::int32_t> inside; // ids of the game objects inside, ascending
    Vector3 centre;
    float radius = 100.0f;
};

// A new trigger of the location's kind (through the locations port), or a plain one that never
// fires when no location subsystem is installed.
std::unique_ptr<AreaTrigger> NewAreaTrigger();
