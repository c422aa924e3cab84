// A location: one loaded place of the game world.
//
// The ground is a grid of W x H cells over (W + 1) x (H + 1) vertices, centred on the origin
// (columns along x, rows along z, y up), with a half-step grid of (2W + 1) x (2H + 1) nodes,
// object sectors and clusters of 3 x 3 cells, and three quadtrees (terrain, walk surface, object
// clusters). On it stand the scene objects and developer objects of the location file, the cell
// models, water with its shore waves and ripples, and the walk area on which characters move.
// Game objects and effects live in the location's registries (LocationLinks.h).
//
// Parts: the location owns its ground grid (grid, LocationGrid.h), its object lists and
// registries (lists, LocationObjectLists.h), its light, fog and water colours (environment,
// LocationEnvironment.h) and the editor's state (editorState, LocationEditorState.h). This
// class is what ties them together (loading, saving, updating, drawing, editing); code that
// needs only one part's types includes that part's header.
//
// Life: constructed empty; Load reads a ".trn" file with its ".col", ".area" and ".dyn"
// companions (LocationFile.cpp); Update runs every rendered frame and UpdateEffects every logic
// tick while the location is the active one (LocationUpdate.cpp); Render draws it
// (LocationRender.cpp); Save writes the file set back (LocationSave.cpp); Clear and the destructor
// free everything. Clearing twice is harmless.
//
// Ownership: the location owns its grid, trees, tables, sectors, clusters, scene objects,
// developer objects (through their models), wave generators, ripples, walk area, camera, object
// registry and effect list. Objects removed while the engine is busy (core/script/EngineBusy.h:
// a pass walking the lists, the location's frame, a callback, a script asked from one) leave the
// lists at once, are passed over by the walks (IsRemoved) and are deleted when the engine lets
// go of them.
//
// Failure: a location file that is missing, lies outside the game directory, is cut short,
// misses a required value or describes no usable grid is refused before anything changes
// (LocationFileCheck.h): Load throws the engine exception (code 0) with the message and the
// location stays as it was; a value missing in an object's own properties throws the reader's
// error once the location was cleared and leaves it empty. Damaged companions are passed over (".col":
// lighting is computed, ".area": the walk area is built from the grid). Sizes that would overflow
// or exhaust memory are refused with a message.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/script/EngineBusy.h"
#include "graphics/MapBackground.h"
#include "location/GameCamera.h"
#include "location/LocationEditorState.h"
#include "location/LocationEnvironment.h"
#include "location/LocationGrid.h"
#include "location/LocationLinks.h"
#include "location/LocationObjectLists.h"
#include "location/LocationTables.h"
#include "location/WalkArea.h"
#include "location/WalkGrid.h"
#include "location/WaterRipples.h"
#include "rendev/D3DDefs.h"
#include "scene/AnimSounds.h"
#include "scene/SceneLocation.h"
#include "sound/SoundSystem.h"

class ParconCursor;
class ParconNode;
class ObjectGroup;
struct GroupFileFault;
struct LocationReader;
class LightManager;
class BASE_OBJECT;
class TELEPORT;
class PathBuffer;
class PlacedObjects;
class Stream;

// ------------------------------------------------------------------ program-wide values

// The effects detail level back from the mask (effectsDetailMask and SetFxDetailLevel of the
// scene layer): 0, 1, 23, 31 give 1 to 4; any other mask is reset to 31 and gives 4.
int GetFxDetailLevel();

extern bool locationUpdateEnabled;
extern bool locationRenderEnabled;
extern bool editorEnabled;
extern bool developerMode;          // the developer camera keys and views work
extern std::int32_t maxFogDistance; // 2000
extern float farDistance;           // the far distance of the current view
extern std::uint32_t ambientColour; // the device ambient level last set
extern bool debugBoundsOn;          // objects draw their bounding boxes, ring zones their boxes
extern bool ringZoneDisplayFlag;    // game objects draw ring zones for their radii

// The developer display keys, once per frame of the active location in the developer's run
// (developerMode, or "-cheat"): ctrl + b switches debugBoundsOn, ctrl + o ringZoneDisplayFlag.
void DeveloperDisplayKeys();

class Location : public SceneLocation, public MapLocation, private BusyEndListener {
public:
    static constexpr int kMaxTextures = 2000;
    static constexpr int kMaxWaterTextures = 50;
    static constexpr std::uint8_t kForceAlphaLoDefault = 102;
    static constexpr std::uint8_t kForceAlphaHiDefault = 34;
    static constexpr std::uint8_t kForceAlphaVhiDefault = 17;
    static constexpr std::size_t kMaxPath = 511; // characters of a saved location's path

    Location();
    ~Location() override;
    Location(const Location&) = delete;
    Location& operator=(const Location&) = delete;

    // Back to the empty state (the camera, the colours, the fog and the light direction stay).
    void Clear();

    // ================================================================ grid (LocationGrid.cpp)
    // Builds the grid, its half-step grid, sectors, clusters and trees. False (nothing changed)
    // for sizes below 1, beyond the limits, or cell sizes that are not positive finite numbers.
    bool CreateGrid(int w, int h, float cellSizeX, float cellSizeZ, float heightFactor);
    // True while the elements of a location file are read: the reader owns what it has read
    // until the end, so nothing may take it apart meanwhile (bridges are not restacked).
    bool ReadingFile() const { return readingFile_; }
    void RefreshCellsAroundVertex(int vertexIndex, bool measureHeights);
    // RefreshCellsAroundVertex (index, false) for each of the vertices, each half-grid node and
    // cell around them refreshed once (in index order) rather than once per vertex around it:
    // the same end state, as a node's or cell's refresh depends only on its vertices' positions.
    void RefreshCellsAroundVertices(const std::vector<int>& vertexIndices);

    // ================================================================ tables (LocationTables.cpp)
    TerrainTexture* AddTexture(const char* name, int c0, int c1, int c2, int c3, int weight);
    TerrainTexture* MatchTexture(int rotation, const int p[4], const TextureEntry* current, bool backward);
    TerrainTexture* FindTexture(const int p[4], LocationCell* cell, int layer, int* orientation,
                                const TextureEntry* current, bool backward);
    TextureGroup* FindGroupTexture(int index);
    TextureGroup* SetGroupTexture(const char* text, int index, bool keep);
    void SetActiveGroupTexture(int index);
    void SetBrushPage(int index);
    GroundTypeEntry* FindGroundTypeEntry(int code);
    GroundTypeEntry* GetGroundTypeEntry(int code);
    void ClearGroundTypes() { groundTypes.clear(); }
    CellModelEntry* AddCellModelEntry(const char* modelFile, int kind, int c0, int c1, int c2, int c3, int forcedCode,
                                      int groundMode, int patternKind, const char* mapTexture);
    const CellModelEntry* MatchCellModelEntries(int rotation, int kind, const int l[4], int patternKind);
    const CellModelEntry* FindCellModelEntry(int kind, const int l[4], int patternKind, int* rotation);

    // ================================================================ terrain codes (LocationTerrain.cpp)
    void SetVertexValue(int vertexIndex, int code, bool renewBase);
    void SetAllVertexValues(int code, bool renewBase);
    void RefreshCellTextures(int cellIndex, int cycle, bool renewBase);

    // ================================================================ terrain editing (TerrainEdit.cpp)
    // Levels, ramps and brushes. Every operation ignores an index outside its array. Levels
    // wrap at 8 bits; a refused ramp leaves every vertex as it was.
    void RefreshCellTexturesAt(int column, int row, bool renewBase);
    void ChangeVertexLevel(int vertexIndex, int delta, int key, bool refresh);
    void RefreshCellModel(int cellIndex, int key, bool bySubSteps);
    void RefreshCellModelAt(int column, int row, int key, bool bySubSteps);
    // True when the ramp was made; a refusal says why in *why when given (a text of ours).
    bool MakeRamp(int vertexIndex, int key, bool refresh, const char** why = nullptr);
    void ClearRamp(int vertexIndex, bool refresh);
    void SetVertexMarks(int mark);
    LocationVertex* FindMarkedNeighbourVertex(const LocationVertex& vertex, int mark, bool diagonals);
    // The brush around the selected vertex: 0 outside, 1 at the centre, 2 inside, with the
    // weight (0..1) that scales each operation or is its chance.
    int BrushWeight(int column, int row, int centreColumn, int centreRow, float* weight) const;
    void RaiseBrush(float height, bool refresh);
    void FlattenBrush(float step, bool refresh);
    void PaintBrushValue(int code, bool renewBase);
    void ChangeBrushLevel(int delta, int key, bool refresh);
    void SetBrushLevel(int level, int key, bool refresh);

    // ================================================================ half-step grid placement (GridPlacement.cpp)
    // Puts the object on the grid at the node: it takes an anchor slot there and a cover slot in
    // every node its AcceptGridNode lists. Exclusive mode needs the anchor node free of anchored
    // objects and every listed node free of covers; stacking needs one free slot of each kind.
    // False (nothing marked) for a negative or outside index, no object, or a failed test.
    bool PlaceObjectOnGrid(SceneObject* object, int nodeIndex, bool stacking);
    // The scene layer's hook (group members re-marked after a move): PlaceObjectOnGrid, with the
    // covered nodes appended to list when given and the object was placed.
    void MarkBridgeOnGrid(SceneObject* object, int nodeIndex, bool stacking, GridNodeList* list) override;
    // Takes the object out of the anchor slot that holds it and out of every cover slot.
    void UnmarkBridgeOnGrid(SceneObject* object) override;
    // Every anchored extended model is taken off and put back in stacking mode; one that no
    // longer fits stays off the grid.
    void RestackExtendedModels();

    // ================================================================ bridges (LocationBridges.cpp)
    // The type of that definition path (compared without regard to case), read and listed on
    // first use. Never null; a definition that could not be read gives a type whose `loaded`
    // is false. The reference count is the caller's to raise.
    BridgeType* GetBridgeType(const char* path);
    // One reference less; at 0 the type leaves the list and is deleted. An unknown path does
    // nothing.
    void ReleaseBridgeType(const char* path);
    // A new bridge of the definition with its parts, listed with the next bridge id; null when
    // the definition cannot be read.
    Bridge* LoadBridge(const char* path);
    // A new bridge of the type with its parts, listed with the next bridge id.
    Bridge* AddBridgeFromType(BridgeType* type);
    // Lists a bridge the readers made (the location takes it) with the next bridge id. A bridge
    // still listed in another location is taken from there with its parts and type reference:
    // a bridge has one owner.
    void AddBridge(Bridge* bridge) override;
    // Unplaces the bridge and, when listed here, deletes it with its parts (the editor's hold
    // on it ends).
    void RemoveBridge(Bridge* bridge);
    // The first node (column by column) where the bridge is anchored; null when none.
    HalfGridNode* FindBridgeNode(const Bridge* bridge);
    // Takes the bridge off the grid: its deck's slots, its anchor node and its cells' marks.
    void UnplaceBridge(Bridge* bridge);
    // With a bridge: anchors it at the node and marks every cell of its footprint (no test: that
    // is Bridge::CanPlace's). Without (null bridge): PlaceObjectOnGrid. False for a node outside
    // the grid or no object.
    bool MarkBridgeOnGrid(SceneObject* object, int nodeIndex, bool stacking, Bridge* bridge);
    // The bridge of that id, or null.
    Bridge* FindBridge(std::int32_t id) const;
    // Moves the editor's held object to the cursor node (selectedNode) and answers whether it
    // could be dropped there (a held bridge: Bridge::CanPlace). Nothing is marked. False with
    // an object selected, no cursor node or nothing held.
    bool MoveHeldObjectToNode(bool stacking, bool fillFlag, bool keepHeight);
    // SceneLocation's bridge hooks.
    int BridgeSelectionState(const Bridge* bridge) const override;
    void RotateBridge(Bridge* bridge, int quarterTurns, int sign) override;
    SceneObject* BridgeHead(const Bridge* bridge) const override;
    SceneObject* BridgeRoof(const Bridge* bridge) const override;
    // Reads one "brid" entry against the objects read so far (their file ids); null, with the
    // reason on the console, for a malformed entry or a part id that names no BRIDGE_MODEL. The
    // bridge is not listed: the caller hands it to AddBridge.
    Bridge* ReadBridgeEntry(const ParconNode& entry, const std::vector<SceneObject*>& objects) override;
    void DiscardBridge(Bridge* bridge) override;
    void WriteBridgeEntry(Stream& file, const Bridge* bridge, bool withPillars) override;

    // ================================================================ files (LocationFile.cpp, LocationSave.cpp)
    // Replaces the location by the file's (forced w or h not 0: only the header settings into a
    // fresh grid of that size), its game objects from the saved state when one is given, else
    // from its object list (".dyn"). A file refused by its check (the text's or the object
    // list's, LocationFileCheck.h) throws (engine exception, code 0) with the location as it
    // was; an error of an object's reader throws with it empty.
    void Load(const char* path, int forcedW = 0, int forcedH = 0, const LocationSavedState* state = nullptr,
              const SceneStateLookup* sceneStates = nullptr);
    // The same with the ".trn" text given in memory; companions are looked for beside path.
    void LoadFromText(const std::string& text, const char* path, int forcedW = 0, int forcedH = 0);
    // Reads the checked text of the file at path (root) into this location, which is not in play,
    // and empties it again: what a load of the file would refuse, also what only an object's
    // own reader finds, throws here as it would there. Check before committing to the location
    // (LocationHost::ReadsWhole).
    void ReadAside(const ParconNode* root, const char* path, int forcedW, int forcedH);
    // What a save writes of the game objects (the ".dyn" file) and of the start camera (the
    // "cam" line): as they stand now (scripts' TerrainSave, the autosave), or as the designer
    // placed them (the developer's save in place: the location file's camera, and the objects of
    // PlacedObjectsOf the location's own object list, location/PlacedObjects.h). A location
    // without a file of its own, or whose object list no longer reads, is saved as it stands.
    enum class SavedObjects { kAsTheyStand, kAsPlaced };
    // Writes the file set under path (with the picture's TGA bytes when given) and replaces the
    // previous set at once; empty when the ".trn" file could not be written (then nothing was
    // replaced), with the reason in error.
    std::optional<std::string> Write(const char* path, bool compact, std::string* error = nullptr,
                                     const std::string* picture = nullptr,
                                     SavedObjects saved = SavedObjects::kAsTheyStand);
    // Write with the picture of the current view as one of the set's files.
    std::optional<std::string> Save(const char* path, bool compact, int pictureWidth, int pictureHeight,
                                    std::string* error = nullptr, SavedObjects saved = SavedObjects::kAsTheyStand);
    // The placed list of this location's own object list (null without a file of its own, or
    // when that list does not read, with the reason in why).
    PlacedObjects* PlacedList(std::string* why = nullptr);
    // The editor placed a game object where it stands now, or took it away: the placed list
    // follows (the developer's save in place keeps it so).
    void NotePlaced(WorldObject& object);
    void NoteUnplaced(WorldObject& object);
    // Renders one frame without presenting it (only the editor's selection with selectedOnly)
    // and writes it, scaled to width x height, as a TGA file; false when nothing was written.
    bool SavePicture(const char* tgaPath, int width, int height, bool selectedOnly);
    // The ".trn" text as Write produces it, and the ".col" bytes beside it (tests, tools).
    std::string WriteText(bool compact, std::string* colours, SavedObjects saved = SavedObjects::kAsTheyStand);

    // ================================================================ entries (LocationEntries.cpp)
    // Loads a group file onto the editor cursor; null when it gave no anchor (with the fault of a
    // file that is missing, outside or damaged: nothing of it was placed).
    ObjectGroup* BeginPlaceGroup(const char* groupFile, GroupFileFault* fault = nullptr);

    // ================================================================ saved state (LocationState.cpp)
    // Brings the loaded location back to a saved state (the game's loader marks the locations
    // of a loaded game with needsStateRestore); scene-object records come from sceneStates.
    void RestoreState(const LocationSavedState& state, const SceneStateLookup* sceneStates);
    // Every cell unseen on the overhead map.
    void ResetCellStates();
    // Stops the scene objects' runtime (triggers, sounds, effects) and deletes the game objects
    // and effects; nothing is left pointing at a deleted game object.
    void ResetObjectState();
    // Activates every scene object; with a state, also its camera and the object it follows.
    void ApplyObjectStates(int value, const LocationSavedState* state, bool restoring);
    // Tells the state which scene object each of its static records went to (by saved id).
    void NoteAppliedStates(const SceneStateLookup& sceneStates);

    // ================================================================ registries (ObjectRegistries.cpp)
    void AddSceneObject(SceneObject* object) override;
    SceneObject* FindSceneObject(std::int32_t id) const;
    void SortSceneObjectsByName() override;
    SceneObject* FindSceneObjectByName(const char* name);
    void RenameSceneObject(SceneObject* object, const char* name);
    bool RemoveSceneObject(std::int32_t id, bool destroy) override;
    void DeleteSceneObjects();
    void FreeSceneObjectCells();
    void AddDevObject(BASE_OBJECT* object) override;
    void RemoveDevObject(BASE_OBJECT* object, bool destroy) override;
    void SortDevObjectsByName();
    BASE_OBJECT* FindDevObjectByName(const char* name) override;
    std::string FirstFreeDevName(const std::string& base, int first) override;
    BASE_OBJECT* FindDevObject(std::int32_t id) const;
    int CollectDevObjects(std::uint32_t typeMask, std::vector<BASE_OBJECT*>& out) const;
    void RenameDevObject(BASE_OBJECT* object, const char* name) override;
    Vector3 GetDevObjectPos(const char* name);
    void DetachSceneObject(SceneObject* object, bool destroy) override;
    void CancelPlacement();
    void CollectSceneObjectsInBox(std::vector<SceneObject*>& out, float minX, float minZ, float maxX, float maxZ) const;
    void ComputeObjectLights(bool full);
    bool PickTerrain(float viewX, float viewY, TerrainHit& hit);
    bool PickWalkSurface(float viewX, float viewY, Vector3* hit, AreaTriangle** triangle, float* distance);
    bool SnapToWalkCell(const Vector3& point, Vector3* walkPoint, AreaTriangle** triangle);
    SceneObject* PickObjectList(const std::vector<SceneObject*>& list, const Vector3& from, const Vector3& to,
                                Vector3* hit, float* distance, bool inViewOnly, bool shownOnly,
                                const SceneObject* fullTestObject);
    SceneObject* PickEditorObject(const Vector3& from, const Vector3& to, Vector3* hit, float* distance,
                                  bool inViewOnly, bool shownOnly, const SceneObject* fullTestObject);
    WorldObject* PickObject3D(const WorldObject* exclude, const Vector3* farPoint, float* distance);
    BASE_OBJECT* PickVisibleObject(const Vector3* farPoint, float* distance);
    // The eye and the far point of the eye ray through a view position (y = -10000).
    void CursorRay(float viewX, float viewY, Vector3* eye, Vector3* far) const;

    // ================================================================ queries (LocationQueries.cpp)
    int ProbeGround(float x, float y, float z, Vector3* walkPoint, AreaTriangle** triangle);
    bool SnapToWalkArea(const Vector3& point, Vector3* walkPoint, AreaTriangle** triangle);
    float SurfaceHeightAt(float x, float z) const override;
    // Whether the location has a ground grid at all.
    bool HasGround() const { return grid.Width() >= 1 && grid.Height() >= 1; }
    // Whether the segment from..to meets the ground: its cells, or the cell models that stand for
    // them. False without a grid.
    bool GroundBlocksSegment(const Vector3& from, const Vector3& to);
    void LinkGameObjectToCells(WorldObject* object, std::vector<LocationCell*>& cellsOut, float minX, float minZ,
                               float maxX, float maxZ);
    void UnlinkGameObjectFromCells(WorldObject* object, std::vector<LocationCell*>& cellsOf);
    // Sectors of a game object: at most 9 (a box over more is clamped to the 3 x 3 around its
    // first sector).
    void LinkGameObjectToSectors(WorldObject* object, ObjectSector* sectorsOut[9], std::uint8_t* count, float minX,
                                 float minZ, float maxX, float maxZ);
    void UnlinkGameObjectFromSectors(WorldObject* object, ObjectSector* sectorsOf[9], std::uint8_t* count);
    void LinkSceneObjectToCells(SceneObject* object, float minX, float minZ, float maxX, float maxZ) override;
    void UnlinkSceneObjectFromCells(SceneObject* object) override;
    void LinkSceneObjectToClusters(SceneObject* object, const Vector3& boxMin, const Vector3& boxMax) override;
    void UnlinkSceneObjectFromClusters(SceneObject* object) override;
    // Clears every anchor and cover slot of the half-step grid that holds the object.
    void UnlinkSceneObjectFromGridNodes(SceneObject* object);
    void UpdateCellWalkMask(LocationCell* cell) override;
    int QueryObjects(const Vector3& minCorner, const Vector3& maxCorner, std::vector<WorldObject*>& out,
                     const std::function<bool(WorldObject*)>& filter);
    // The game objects of the sectors under the box whose class bits meet typeMask and that pass
    // the filter, in id order, each once (ObjectSector::QueryOfType); returns out's size.
    template <class Filter>
    int QueryObjectsOfType(const Vector3& minCorner, const Vector3& maxCorner, std::uint32_t typeMask,
                           std::vector<WorldObject*>& out, Filter&& filter)
    {
        int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
        QuerySectorSpan(minCorner, maxCorner, c0, r0, c1, r1);
        for (int t = r0; t < r1; ++t)
            for (int u = c0; u < c1; ++u)
                grid.sectors[static_cast<std::size_t>(t * grid.sectorColumns + u)].QueryOfType(out, typeMask, filter);
        return static_cast<int>(out.size());
    }
    // Whether the game object is an actor (class bit 0x200) of a class of the mask.
    static bool IsActorOfType(const WorldObject* object, std::uint32_t typeMask);
    // Every actor of the mask whose x and z lie within halfSize of the point takes the damage
    // (when not 0) and hears the point (through the actors port). An actor a previous one's
    // death removed is passed over.
    void AlertActorsNear(const Vector3& point, float halfSize, std::uint32_t typeMask, float hearing,
                         float damage) override;
    // The sector columns [c0, c1) and rows [r0, r1) a query over the box visits.
    void QuerySectorSpan(const Vector3& minCorner, const Vector3& maxCorner, int& c0, int& r0, int& c1, int& r1);
    bool GridNodeAt(float x, float z, int& column, int& row) const override
    {
        return grid.GridNodeAt(x, z, column, row);
    }
    Vector3 GridNodePosition(int column, int row) const override { return grid.GridNodePosition(column, row); }
    bool GroundShadowTest(const Vector3& point) const override;

    // ================================================================ walk area (LocationWalk.cpp)
    // Every walkable cell gets its two walk triangles, except ground the hero cannot get onto:
    // cells reached from none of the seeds (CollectWalkSeeds) across passable sides are left out,
    // and with no seed nothing is. The walk area is so the ground the hero can reach, from where
    // he stands or from where he may arrive; another walker standing elsewhere (on high ground
    // no one can climb, on a block cut off by an edit) makes no ground walkable, and stands still.
    void BuildWalkArea(bool link);
    int RemoveUnreachableCells();
    // The cells the hero starts from: under every teleport and point (where travellers arrive)
    // and under the object the camera follows (the hero), when it stands in the location.
    void CollectWalkSeeds(std::vector<LocationCell*>& out);
    // Where the object the camera follows stands; false when it follows none of the location's
    // objects (the target is kept: the objects may not be read yet).
    bool CameraTargetPosition(Vector3* out);
    // When the hero (the camera's target) stands off the walk area on a cell a walker may stand
    // on, the area was made without him as a seed (read from a file stored by a build that seeded
    // from the gates alone, or built before the objects were loaded, or before a script put him
    // there): it is built anew. The load calls it once the game objects stand in the location,
    // and the save before writing, so that the area saved is the one the next load makes.
    void GiveWalkersTheirGround();
    bool ReadAreaFile(const char* path, std::string* error = nullptr);
    bool WriteAreaFile(const char* path, std::string* error = nullptr);
    void DrawWalkArea() { area.Draw(); }
    bool PlanPath(AreaPosition& position, const Vector3& target, AreaTriangle* goal, PathBuffer& path, int radius)
    {
        return walkGrid.PlanPath(position, target, goal, path, radius);
    }
    bool IsReachable(const Vector3& from, const Vector3& to, int radius, std::int32_t mask)
    {
        return walkGrid.IsReachable(from, to, radius, mask);
    }
    bool StepAlongPath(AreaPosition& position, float distance, int radius)
    {
        return walkGrid.StepAlongPath(position, distance, radius);
    }
    bool WalkAreaReady() const { return walkGrid.walkAreaReady; }
    WalkCell* WalkCellOf(const LocationCell* cell);

    // ================================================================ footsteps (GroundType.cpp)
    // A footstep on ground kind `kind` (0..10) at a position: the next file of the kind's step
    // series for the variant (not 0: the second series, which walkers use while running), else of
    // the kind's other series, else of GROUND's first series, played once through the positional
    // sound (range 500, gain 1, priority -8: heard within about 224 units of the listener). The
    // sound's id; 0 when nothing was played (a kind outside 0..10, no series set, a file that
    // cannot be played). A series moves on with every call, played or not.
    std::int32_t PlayStepSound(const Vector3& position, int kind, int variant);
    // The ground kind a walker stands on: the ground type of its walk triangle (the cell's kind
    // from its bridge or its terrain codes, WATER where the cell's water rises over the ground),
    // 0 off the walk area.
    static int GroundTypeUnder(const AreaPosition& walker);
    // A walker's footstep where it stands: a negative kind is the kind under it; running picks
    // the second series.
    std::int32_t PlayStepSound(const AreaPosition& walker, int kind, bool running);

    // ================================================================ location editor (LocationEditor*.cpp)
    // One editor frame (called by Update every frame, editor on or off): the per-frame
    // references are reset first; then, while the editor is on and no GUI window takes the
    // keyboard, the autosave countdown, the walking-path mode, the model list, the terrain pick
    // and the keys and buttons of the frame's input snapshot act on the location.
    void UpdateEditor();
    // The box selection as the frame update drives it: alt + left press begins, the held left
    // button drags (editor on), a right press makes a group.
    void UpdateBoxSelection();
    // The path the autosave writes: "data\locations\autosave\<name>_autosave.trn", or
    // "...\autosave.trn" when the location has no name.
    std::string AutosavePath() const;
    // Takes out of the camera's input the keys the editors use this frame, so that they do not
    // move the view as well: while the model list is open its keys (up, down, pageup, pagedn);
    // with ctrl held over a carried scene object the arrow, pageup and pagedn keys that move it;
    // while the collision-solid editor is on `a` and `z`, which raise and lower its tops (with
    // their zoom twins).
    void WithholdEditorKeys(CameraInput& input) const;
    // The keys pressed this frame that the editor answers to (none while it is off or a GUI
    // window takes the keyboard), which the game's shortcut keys then leave alone: a key does one
    // thing. EditorKeysOf (LocationEditor.h) says which they are.
    std::bitset<256> EditorKeysPressed() const;
    // Builds the walk area again when an edit of the editor left it stale (with linking objects
    // or without, as it was built last), with a console line; nothing otherwise. Saving the
    // location calls it first: what was placed is an obstacle in the saved walk area and in the
    // game that goes on.
    void BringWalkAreaUpToDate();

    // ================================================================ update (LocationUpdate.cpp)
    void Update();
    void UpdateEffects();
    void UpdateVisibility();
    void RebuildObjectLists();
    // What the camera must keep seeing of the object it follows: the cells it stands on, and the
    // lines from the eye to a low point of it and to its eye.
    struct TargetSight {
        bool hasTarget = false;
        LocationGrid::GridRange cells;
        Vector3 eye;
        Vector3 seen[2];
    };
    TargetSight SightOfCameraTarget();
    // Whether a scene object of that world box may hide the camera's target, and so fades to its
    // force-alpha level: it stands on the target's cells (the target may be behind it) or its box
    // crosses a line of sight to the target (a tree, a crate, a haystack between him and the
    // camera).
    bool HidesCameraTarget(const Vector3& boxMin, const Vector3& boxMax, const TargetSight& sight) const;
    // The game's mouse control (editor off): the item label under the cursor, the mouse actions,
    // the game object under the cursor, the hero's hi-tech, walking and the cursor image.
    void HandleCursor();
    // Whether the walk area leads the hero from where he stands to the point (across the whole
    // location, as his walks search it).
    bool HeroReaches(WorldObject& hero, const Vector3& point);
    // The item whose name label holds the screen point (x, row counted from the bottom), the
    // nearest to the camera of several; null when none.
    WorldObject* ItemLabelAt(int x, int row);
    // The hero walks to the item and takes it; without a hero it goes onto the mouse.
    void TakeItem(WorldObject& item, WorldObject* hero, bool shift);

    // ================================================================ rendering (LocationRender.cpp)
    void Render();
    void RenderObjectList(const std::vector<WorldObject*>& list, int pass, bool backward);
    void ApplyLighting(const WorldObject* object);
    // The 2D overlay, drawn between BeginHUD and EndHUD (y up from the bottom edge) with the
    // location's grid and 3D view: the stencil shadows darkened, the frame objects' overlays,
    // then with the editor on and a main font the editor's texts (the selected vertex and cell
    // with a debug view on, the brush code beside the mouse, the pointed or held scene and game
    // object, the open model list) and, while a walking path is edited, the hint how to end it.
    // Every name is drawn as it is (a "%" in it is no format).
    void DrawEditorInfo();
    // The walking paths of the location's actors (each but the one being edited), drawn in the
    // 3D pass while the editor shows the walk area.
    void DrawActorsWalkingPaths();
    // The editor's cursor object marked in 3D: a white vertical line through it, a red marker
    // at it and a yellow one at its foot on the plane y = 0 (drawn unlit).
    void DrawCursorObjectMarker();
    // The same marker on the object the editor points at with ctrl (the one a click would pick
    // up, copy or delete), while the cursor carries nothing.
    void DrawPointedObjectMarker();
    void DrawObjectMarker(WorldObject& object);
    // Darkens every pixel the stencil shadow pass counted, once, in the shadow colour.
    void DarkenStencilShadows();
    void RenderOverlays(const std::vector<WorldObject*>& list);
    // The brush around the selected vertex: a yellow marker at the centre, red ones inside,
    // each as opaque as the vertex's brush weight.
    void DrawBrushMarkers();
    void DrawPath(const PathBuffer& path);
    void PrepareMapView() override;
    void RenderMapView() override;

    // ================================================================ settings (LocationSettings.cpp)
    void SetLightColor(std::uint32_t argb);
    void RegisterLights();
    void ReleaseLightManager();
    void RestoreLights();
    void NotifyTerrainLightChanged();
    // Fog distances (negative: kept but off). An end of 0 changes nothing.
    void SetFog(int start, int end);
    void SetActive(bool on);
    void UpdateMapEdges();
    void EnableEditor(bool on);
    void SetName(const char* text);
    void SetBiomeName(const char* text);
    // The name, else the file name.
    const char* GetName() const;
    void SetMusicName(const char* text);
    void SetMusic(const char* text);
    void Enter();
    void Leave();
    void TakeHeldObject(Location* other);

    // ================================================================ portal (LocationPortal.cpp)
    // The portal is the object group of a group file (the rules name it) placed so that its
    // first TELEPORT stands at the x and z of a point, the group keeping its shape. One portal at
    // a time: placing removes the old one first, also when no new one comes. The result is the
    // portal's teleport, made active and aimed at destination when one is given; null without a
    // group file, when the file gives no group (nothing is placed), or when the group has no
    // TELEPORT (the group stays as the portal all the same).
    TELEPORT* PlacePortal(const char* groupFile, const Vector3& position, const char* destination);
    // At the developer POINT of that name; at (0, 0, 0) when there is none.
    TELEPORT* PlacePortalAtObject(const char* groupFile, const char* objectName, const char* destination);
    // At the position when given, else at the named object; without either nothing happens.
    TELEPORT* PlacePortalAt(const char* groupFile, const Vector3* position, const char* objectName,
                            const char* destination);
    // Ends a teleport under way through the portal, then takes every object of the portal group
    // out of the location and deletes them. Nothing without a portal.
    void RemovePortal();
    // The portal's TELEPORT, or null.
    TELEPORT* PortalTeleport() const;
    // Makes the group the portal (null: none). The members may delete the group on their own (an
    // editor deleting one of them): portalGroup then becomes null by itself.
    void SetPortalGroup(ObjectGroup* group);

    // ================================================================ static light (LocationLighting.cpp)
    // Every vertex's shadowed light and every cell model's colours with shadows, then the light
    // points; ResetVertexLights does the same without shadows.
    void ComputeVertexLights();
    void ResetVertexLights();
    void ApplyPointLights();

    // ================================================================ water (LocationWater.cpp)
    WaveGenerator* AddWaveGenerator(const Vector3& position, const Vector3& direction);
    void RemoveWaveGenerator(WaveGenerator* generator);
    void FloodWater(int cellIndex, int delta, bool flood);
    void DrainWater(int cellIndex, bool flood);
    void SetCellMarks(int mark);
    LocationCell* FindMarkedNeighbourCell(LocationCell* cell, int mark, bool diagonals);
    WaveGenerator* CreateShoreWave(LocationVertex& vertex, int waterLevel, int side);
    void LinkShoreWaves(LocationVertex& vertex);
    void RebuildShoreWaves();

    // ================================================================ SceneLocation, MapLocation
    float CellSize() const override { return grid.CellSizeX(); }
    int GridWidth() const override { return grid.Width(); }
    int GridHeight() const override { return grid.Height(); }
    Vector3 LightDirection() const override { return environment.lightDirection; }
    float ShadowValue() const override { return environment.lightingFactor; }
    Vector3 LightColour() const override { return Vector3(environment.lightR, environment.lightG, environment.lightB); }
    std::uint8_t ForceAlpha(ForceAlphaLevel level) const override;
    LightManager* Lights() override { return lightManager; }
    void MarkViewChanged() override { viewChanged = true; }
    bool EditorOn() const override { return editorEnabled; }
    const WorldObject* EditorObject() const override { return editorState.cursor.selectedGameObject; }
    const SceneObject* SelectedObject() const override;
    bool BoxSelectionContains(const SceneObject* object) const override;
    bool CameraPosition(Vector3& out) const override;
    Object* CameraTargetActor() override;
    void TurnCamera(const Vector3& facing, const Vector3& lookAt) override;
    Vector3 CameraPosition() const override { return camera.GetPos(); }
    Vector3 CameraDirection() const override { return camera.GetDir(); }
    void SetCameraPosition(const Vector3& p) override { camera.SetPos(p, false); }
    void GetBounds(Vector3* boxMin, Vector3* boxMax) const override;

    // Whether an object (a scene object, a developer object or a game object) was removed while
    // the engine is busy: it waits for its deletion and no walk may use it.
    bool IsRemoved(const void* object) const override { return removed_.count(object) != 0; }
    // A game object left the registry (removed, deleted or carried to another location): the
    // editor's cursor and the frame's lists let go of it, and while the engine is busy the walks
    // under way pass it over.
    void ForgetGameObject(const WorldObject* object);
    // The frame's lists (built every update) drop a game object that left them between the
    // update and the drawing or a cursor pick (removed or hidden).
    void DropFromFrameLists(const WorldObject* object);
    // A game object joined the registry: nothing takes it for a removed one.
    void GameObjectJoined(const WorldObject* object) { removed_.erase(object); }
    // The registry's game object of that id (null: none, or hidden).
    Object* FindGameObject(std::int32_t id) override;

    // ================================================================ fields
    std::uint8_t forceAlphaLo = kForceAlphaLoDefault;
    std::uint8_t forceAlphaHi = kForceAlphaHiDefault;
    std::uint8_t forceAlphaVhi = kForceAlphaVhiDefault;
    std::optional<std::string> name;
    std::optional<std::string> localisedName;
    std::optional<std::string> filePath;
    // The camera its file's "cam" line gave (the start camera a save as placed keeps).
    std::optional<std::pair<Vector3, Vector3>> fileCamera;
    std::optional<std::string> fileName;
    std::optional<std::string> biomeName;
    std::optional<std::string> localisedBiomeName;
    bool persistent = false;
    bool available = false;

    TextureEntry* mapEdgeTexture = nullptr;
    TextureEntry* mapCornerTexture = nullptr;
    TextureEntry* mapWaterTexture = nullptr;
    LocationGrid grid;
    LocationEnvironment environment;
    LightManager* lightManager = nullptr;
    std::int32_t debugBits = 0;
    bool viewChanged = true;
    std::uint32_t lastLightingFlags = 0;
    std::vector<std::unique_ptr<TerrainTexture>> textures; // at most kMaxTextures, file order
    std::vector<TextureGroup> textureGroups;               // sorted by index
    std::vector<GroundTypeEntry> groundTypes;              // sorted by code
    TerrainTexture* textureClipboard = nullptr;
    std::int32_t activeGroup = -1; // index of the active texture group, -1 none
    std::int32_t activeCodeBase = 0;
    std::vector<TextureEntry*> waterTextures;
    std::int32_t waterFrame = -1;
    std::vector<std::unique_ptr<CellModelEntry>> cellModels;
    std::vector<std::unique_ptr<WaveGenerator>> waveGenerators;
    bool snapshotRender = false;
    std::int32_t highScarp = 1;
    float mapMinX = -10000000.0f, mapMinZ = -10000000.0f, mapMaxX = 10000000.0f, mapMaxZ = 10000000.0f;
    LocationEditorState editorState;
    Area area;
    WalkGrid walkGrid;
    GameCamera camera;
    MapBackground mapBackground;
    WaterRipples ripples;
    std::unique_ptr<LocationObjects> objects;
    std::unique_ptr<LocationEffects> effects;
    std::optional<std::string> musicName;
    SoundScene soundScene;
    ObjectGroup* portalGroup = nullptr; // set through SetPortalGroup
    bool needsStateRestore = false;
    LocationObjectLists lists;

private:
    friend struct LocationReader;
    friend struct LocationWriter;

    void ClearGrid();
    // The checked trees of the text (root) and of the object list (objectList; null: none, or
    // the game objects come from the saved state) into this location.
    void LoadTree(const ParconNode* root, const ParconNode* objectList, const char* path, int forcedW, int forcedH,
                  const LocationSavedState* state, const SceneStateLookup* sceneStates);
    // The file's entries (stem: its path without ".trn", for the ".col" companion; empty: none) into the
    // reader in order, with the loading bar when showProgress; what was read is dropped again
    // when a reader gives up (and the error goes on). Whether the ".col" companion was there.
    bool ReadEntries(LocationReader& reader, const ParconNode* root, const std::string& stem, int forcedW, int forcedH,
                     bool showProgress);
    void ReadEntriesInOrder(LocationReader& reader, const ParconNode* root, bool showProgress);
    void DropEntriesRead(LocationReader& reader);
    void BuildTrees();
    void DeferOrDelete(SceneObject* object);
    // Marks an object removed until the engine lets go of it (core/script/EngineBusy.h).
    void MarkRemoved(const void* object);
    void DeleteRemoved();
    void OnBusyEnd() override { DeleteRemoved(); }
    void ForgetPerFrameReferences(const void* object);
    void DeleteBridges();
    // Marks (or clears) the cells the bridge covers from the node with it and their part kinds.
    void SetBridgeCells(Bridge& bridge, const HalfGridNode& node, bool mark);
    // Whether the object may stand at the anchor node: the nodes its AcceptGridNode lists exist
    // and have free cover slots (stacking: one free slot each; exclusive: no cover at all), and
    // the anchor a free anchor slot (stacking) or no anchored object (exclusive; with coverOnly,
    // no cover instead). The listed nodes go to nodesOut.
    bool CoveredNodesFree(SceneObject& object, HalfGridNode& anchor, bool stacking, bool fillFlag, bool coverOnly,
                          std::vector<HalfGridNode*>* nodesOut);
    // The walk-area vertex of the deck over each grid vertex (-1 none) and the deck point there;
    // decks high above the ground take new area vertex numbers from *next.
    void FindDeckVertices(std::vector<int>& deckIndex, std::vector<Vector3>& deckPosition, int* next);
    // Takes a bridge out of the list without deleting it (null when it is not listed).
    std::unique_ptr<Bridge> ReleaseListedBridge(Bridge* bridge);

    int forcedW_ = 0;
    int forcedH_ = 0;
    bool readingFile_ = false;
    std::unordered_set<const void*> removed_;
    std::vector<SceneObject*> graveyard_;
};
