// The game objects that may stand in a walker's way, as the walk grid's path follower needs them.
//
// Game objects live two floors up; the location's object sectors (blocks of 3 x 3 cells listing
// the game objects standing on them) are what the path follower searches. The location installs
// an implementation over its sectors; the default has no sectors, so nothing ever blocks.
#pragma once

#include <cstdint>
#include <vector>

class AreaPosition;

// One obstacle: the game object's id (the list is kept in id order without duplicates) and its
// place on the walk area.
struct ObstacleEntry {
    std::int32_t id;
    AreaPosition* position;
};

class WalkObstacles {
public:
    virtual ~WalkObstacles() = default;

    // The sector grid: columns and rows (0 when there are no sectors).
    virtual int SectorColumns() const { return 0; }
    virtual int SectorRows() const { return 0; }
    // The sector under (x, z): false when there is none there.
    virtual bool SectorAt(float /*x*/, float /*z*/, int* /*column*/, int* /*row*/) const { return false; }
    // Appends the obstacles listed in one sector: game objects with type bit 1 (a 3D object that
    // may block walkers) that have a walk-area position. Order and duplicates do not matter; the
    // caller sorts by id and drops repeats.
    virtual void CollectObstacles(int /*column*/, int /*row*/, std::vector<ObstacleEntry>& /*out*/) const {}
};
