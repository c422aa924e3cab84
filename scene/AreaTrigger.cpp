/*
 * Makes triggers through the locations port, with a plain one as fallback; Clone uses the same
 * factory before copying the definition.
 */
#include "scene/AreaTrigger.h"

#include <algorithm>

#include "core/engine/LocationsPort.h"

std::unique_ptr<AreaTrigger> NewAreaTrigger()
{
    std::unique_ptr<AreaTrigger> trigger(ports::Locations().NewAreaTrigger());
    return trigger ? std::move(trigger) : std::make_unique<AreaTrigger>();
}

std::unique_ptr<AreaTrigger> AreaTrigger::Clone() const
{
    std::unique_ptr<AreaTrigger> copy = ::NewAreaTrigger();
    copy->CopyFrom(*this);
    return copy;
}

void AreaTrigger::ComputeBounds()
{
    // Without points the previous centre and radius stay as they were.
    if (points.empty()) return;
    float x0 = points[0].x, x1 = x0, z0 = points[0].z, z1 = z0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    centre.Set((x0 + x1) * 0.5f, centre.y, (z0 + z1) * 0.5f);
    // Corners (0,0) and (10,4) give centre (5,2) and radius 5.
    radius = std::max(x1 - x0, z1 - z0) * 0.5f;
}

// The search needs the ids in ascending order.
bool AreaTrigger::HasInside(std::int32_t id) const { return std::binary_search(inside.begin(), inside.end(), id); }
