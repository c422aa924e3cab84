// Shared ground of the location tests: a temporary game directory (the working directory for the
// test, with a save directory inside it) and generated locations loaded from it.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "TestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationLinks.h"
#include "platform/PathResolver.h"
#include "scene/WorldObject.h"
#include "tools/location/LocationGenerator.h"

namespace loctest {

class GameDir {
public:
    GameDir() : cwd_(dir_.path())
    {
        platform::SetGameDirectory("");
        platform::SetSaveDirectory((dir_.path() / "save").string());
    }
    ~GameDir() { platform::SetSaveDirectory(""); }

    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& rel) const { return dir_ / rel; }

private:
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

// A registry of a few objects with their type flags and positions, for the location's own
// questions about its game objects (the camera's target, the hero the walk area is for).
class FakeObjects : public LocationObjects {
public:
    struct Entry {
        std::uint32_t flags;
        Vector3 position;
    };
    WorldObject* Add(std::int32_t id, std::uint32_t flags, const Vector3& p)
    {
        auto o = std::make_unique<WorldObject>();
        o->id = id;
        WorldObject* raw = o.get();
        objects_[id] = std::move(o);
        entries_[raw] = {flags, p};
        return raw;
    }
    void Move(std::int32_t id, const Vector3& p) { entries_[objects_[id].get()].position = p; }
    WorldObject* Find(std::int32_t id, std::uint32_t) override
    {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    std::uint32_t TypeFlagsOf(WorldObject* o) override { return entries_[o].flags; }
    Vector3 PositionOf(WorldObject* o) override { return entries_[o].position; }

private:
    std::map<std::int32_t, std::unique_ptr<WorldObject>> objects_;
    std::map<WorldObject*, Entry> entries_;
};

// A flat w x h location of cell size 50 with one grass texture (code 1) at the given path.
inline LocationDescription FlatDescription(int w, int h, const char* path = "data\\locations\\t\\t.trn")
{
    LocationDescription d;
    d.path = path;
    d.width = w;
    d.height = h;
    d.cellSize = 50.0f;
    d.heightFactor = 0.5f;
    GeneratedTexture grass;
    grass.name = "data\\locations\\t\\grass";
    grass.code = 1;
    grass.colour[0] = 60;
    grass.colour[1] = 160;
    grass.colour[2] = 60;
    d.textures.push_back(grass);
    return d;
}

// Writes the description's files into the working directory and loads the location.
inline std::unique_ptr<Location> LoadGenerated(const LocationDescription& d)
{
    std::string error;
    if (!WriteGeneratedLocation(d, ".", &error)) return nullptr;
    auto location = std::make_unique<Location>();
    location->Load(d.path.c_str());
    return location;
}

// The cells holding water, and the shore wave generators (those attached to a vertex).
inline int WetCells(const Location& location)
{
    int n = 0;
    for (const auto& cell : location.grid.cells)
        if (cell->waterDepth != 0) ++n;
    return n;
}

inline int ShoreGenerators(const Location& location)
{
    int n = 0;
    for (const auto& g : location.waveGenerators)
        if (g->attachment) ++n;
    return n;
}

// The engine clock's part of a test frame: the frame lasts a thirtieth of a second, so that a
// held key that steps by time (HeldKeySteps) takes one step in each frame after the one it went
// down in, as at 30 frames a second. The frames end half a step past a thirtieth, where no count
// hangs on rounding.
inline void AdvanceFrameClock()
{
    constexpr double kThirtieth = 1.0 / 30.0;
    const double steps = std::floor(frameStart / kThirtieth);
    frameStart = (steps + 1.5) * kThirtieth;
    frameTimeHistory[2] = kThirtieth;
}

// The index of the host's active location in its loaded list (-1: none).
inline int ActiveIndexOf(const LocationHost& host)
{
    for (int i = 0; i < host.LoadedCount(); ++i)
        if (host.LoadedAt(i) == host.ActiveLocation()) return i;
    return -1;
}

} // namespace loctest
