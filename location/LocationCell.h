// A cell of a location's terrain grid and its walk surface.
//
// LocationCell is a leaf of the terrain tree (SpatialTree.h): it draws its ground (up to four
// texture layers blended over one another, or a fitted cell model) and its water, answers ray and
// shadow tests, and lists the game and scene objects standing on it (ids ascending, each once).
// Its walk triangles and passable sides live in the location's WalkGrid, in the WalkCell of the
// same index; CellGround is the leaf of the walk-surface tree over that walk data.
//
// Cells are owned by the Location. A cell owns its CellModel and its map edge piece; it never
// owns the objects it lists.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/engine/Draw.h"
#include "location/CellModel.h"
#include "location/HalfGridNode.h"
#include "location/SpatialTree.h"

class LocationCell;
struct TerrainTexture;
struct CellModelEntry;
struct WalkCell;

class CellGround : public SpatialItem {
public:
    CellGround() { kind = kSurface; }
    // The box of the walk surface's four corners.
    void RebuildBox() override;
    // Triangle A, then B; false without both or while not visible when asked for visible only.
    bool RayTestSurface(const Vector3& from, const Vector3& to, Vector3* hit, float* nearest, AreaTriangle** triangle,
                        bool visibleOnly) override;

    // The walk data of the cell in the owner's walk grid; null before a grid exists.
    WalkCell* Walk() const;

    LocationCell* cell = nullptr;
};

// The textured ground quads of a frame's ground pass, drawn grouped by texture.
//
// While a batch is open (Open .. Draw), LocationCell::Render(0) hands it its ground layers
// instead of drawing them; cell models are still drawn at once. Draw then draws every cell's
// layer 0 with blending "1 0", texture by texture, then layers 1, 2 and 3 in turn with "sa 1-sa",
// each texture by texture; inside a texture the cells keep the order in which the tree visited
// them. The picture is the one of drawing cell after cell: the layer-0 quads are opaque and
// depth-tested, and a blended layer still comes after the lower layers of its own cell, which
// are the only quads under it at that depth (neighbouring cells meet only at shared edges). What
// changes is the number of texture switches, each of which ends the device's batch of small
// draws: one per texture and layer instead of up to one per quad; and each texture's quads go to
// the device as one list.
//
// One batch is open at a time (the frame is drawn on one thread); Draw leaves the blending as
// the last cell visited would have left it.
class GroundBatch {
public:
    void Open();
    bool IsOpen() const { return open_; }
    // A quad of a layer (0..3) of the cell being visited.
    void Add(int layer, const TextureEntry* texture, const Vector3 q[4], const std::uint32_t colours[4],
             const float uv[8]);
    // The cell visited last left blending at "sa 1-sa" (true) or "1 0".
    void NoteBlending(bool blended)
    {
        visited_ = true;
        lastBlended_ = blended;
    }
    // Draws the gathered quads and closes the batch.
    void Draw();

    // The open batch, if any.
    static GroundBatch* Current() { return current_; }

private:
    struct Bucket {
        const TextureEntry* texture;
        std::vector<PrimVertex> vertices; // four a quad, in visiting order
    };
    std::vector<Bucket> buckets_[4]; // by layer, textures in first-seen order
    std::size_t used_[4] = {0, 0, 0, 0};
    std::size_t lastBucket_[4] = {0, 0, 0, 0};
    bool open_ = false;
    bool visited_ = false; // a cell noted its blending
    bool lastBlended_ = false;
    static GroundBatch* current_;
};

class LocationCell : public SpatialItem {
public:
    static constexpr float kUvLow = 0.03125f;
    static constexpr float kUvHigh = 0.96875f;

    LocationCell() { kind = kCell; }
    ~LocationCell() override;

    // ---------------------------------------------------------------- the tree item
    void Draw() override; // map pass: the edge piece, then the model marker
    void SetOwner(Location* location) override;
    void Render(int pass) override;
    void RebuildBox() override;
    void Refresh() override;
    void TestVisibility() override;
    void SetVisibility(int state) override;
    void TestMapVisibility() override;
    void SetMapVisibility(int state) override;
    bool RayTest(const Vector3& from, const Vector3& to, TerrainHit& hit, bool visibleOnly) override;
    bool ShadowTest(const Vector3& from, const Vector3& to, float groundX, float groundZ) override;

    // ---------------------------------------------------------------- grid derivations
    // Lowest and highest corner level, the floor corners at the lowest level, the water surface.
    void UpdateFromCorners();
    // Water corner i = floor corner i raised by (water level - lowest level + 0.3) height steps.
    void UpdateWaterSurface();
    // Replaces the cell model (null entry: none); the map marker follows; the corners' forced
    // codes are refreshed; with retexture the 3 x 3 cells around get their textures again.
    void SetModel(const CellModelEntry* entry, int orientation, bool retextureNeighbours);
    // The UV corners of a layer for an orientation (1, 2, 3 turn it; anything else is 0).
    void SetLayerUV(int layer, int orientation);
    // The seen flag of the map (model marker and edge piece shown).
    void SetPartsState(bool seen);
    bool Seen() const { return modelMarker.shown; }

    // ---------------------------------------------------------------- object lists
    bool LinkGameObject(WorldObject* object);
    bool UnlinkGameObject(WorldObject* object);
    void FreeGameObjectList();
    bool LinkSceneObject(SceneObject* object);
    bool UnlinkSceneObject(SceneObject* object);

    // ---------------------------------------------------------------- tests
    // The segment against the cell's model or ground triangles (edges and diagonal included) when
    // its box meets the cell's: a hit nearer than *nearest replaces *hit and *nearest.
    bool HitSegment(const Vector3& from, const Vector3& to, const Vector3& segMin, const Vector3& segMax, Vector3* hit,
                    float* nearest);
    bool IsBlocked() const;
    bool HasBridgeNode() const;
    void UpdateWalkMask();
    int GetGroundType() const;
    std::int32_t Index() const;
    // The corner vertex positions.
    Vector3 CornerPosition(int k) const;
    // The half-grid node of (2 column + dc, 2 row + dr), dc and dr in 0..2.
    const HalfGridNode* NodeAround(int dc, int dr) const;

    MapMarker modelMarker; // map quad of the cell model's map texture; shown = seen on the map
    std::int32_t corner[4] = {-1, -1, -1, -1};
    float layerUV[4][8] = {};
    TextureEntry* layerTexture[4] = {nullptr, nullptr, nullptr, nullptr};
    std::uint8_t layerOrientation[4] = {0, 0, 0, 0};
    TerrainTexture* layerEntry[4] = {nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<CellModel> model;
    LocationCell* left = nullptr;
    LocationCell* right = nullptr;
    LocationCell* up = nullptr;
    LocationCell* down = nullptr;
    std::int8_t waterDepth = 0;
    std::int8_t waterLevel = 0;
    std::int8_t lowestLevel = 0;
    std::int8_t highestLevel = 0;
    Vector3 floor[4];
    Vector3 water[4];
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::int32_t searchMark = 0; // the water fill's mark
    bool walkableGround = false;
    bool walkableDeck = false;
    float pickDistance = 0.0f;
    LocationCell* fillLink = nullptr;
    std::int8_t bridgePartKind = 0;
    Bridge* bridge = nullptr;
    CellGround ground;
    std::unique_ptr<MapEdgePiece> edgePiece;
    std::vector<WorldObject*> gameObjects;  // ids ascending
    std::vector<SceneObject*> sceneObjects; // ids ascending
};
