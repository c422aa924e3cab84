// The half-step grid of a location and the border pieces of its overhead map.
//
// HalfGridNode (c, r) of the (2W + 1) x (2H + 1) half-step grid lies on vertex (c / 2, r / 2)
// when both are even, on the midpoint of a cell edge when one is odd, and on the centre of cell
// ((c - 1) / 2, (r - 1) / 2) when both are odd. Objects anchored at a node follow its height;
// objects covering it may close it for walking on the ground or on a bridge deck.
//
// MapEdgePiece is the frame of the overhead map drawn over a cell of the grid's outer ring; it
// refers to the location field that holds its texture, so a later texture change is seen.
//
// Nodes are owned by the Location; an edge piece by its cell. Neither owns the objects it lists.
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Location;
class SceneObject;
class Bridge;
struct TextureEntry;

class HalfGridNode {
public:
    static constexpr int kAnchorSlots = 3;
    static constexpr int kCoverSlots = 4;

    // position = the mean of the vertices the node touches; anchored objects then take their
    // height above the node (measureHeights) or follow the node's height.
    void Update(bool measureHeights);
    void ClearSlots();

    bool AddAnchored(SceneObject* object);
    bool RemoveAnchored(SceneObject* object);
    bool HasFreeAnchorSlot() const;
    bool HasAnchored() const;
    bool AddCover(SceneObject* object);
    bool RemoveCover(SceneObject* object);
    bool HasFreeCoverSlot() const;
    // Covered by that object, or by anything for null.
    bool IsCoveredBy(const SceneObject* object) const;
    bool BlocksGround() const;
    bool BlocksDeck() const;

    std::int32_t column = 0;
    std::int32_t row = 0;
    Vector3 position;
    SceneObject* anchor[kAnchorSlots] = {nullptr, nullptr, nullptr};
    SceneObject* cover[kCoverSlots] = {nullptr, nullptr, nullptr, nullptr};
    Bridge* bridge = nullptr;
    Location* owner = nullptr;
};

class MapEdgePiece {
public:
    static constexpr std::uint32_t kMapTint = 0x88FFEEBBu;

    // Corner cells (both sides non-zero) take the map corner texture, the others the edge
    // texture; the quad covers the cell at height 0, turned so its outer side faces away.
    void Build(const Vector3& centre, int columnSide, int rowSide, Location* location);
    // The textured quad, when the texture slot holds a texture and the piece is shown.
    void Draw() const;
    bool HasTexture() const { return textureSlot && *textureSlot; }

    TextureEntry* const* textureSlot = nullptr;
    Vector3 corners[4];
    bool shown = false;
    Location* owner = nullptr;
    float angle = 0.0f; // degrees, kept for tests
};
