// The saved state of one location: what the player changed in it and what lives in it. It is
// taken from a live location when the hero leaves it or the game is saved (Capture), kept in the
// game state by the location's file key, written to and read from the game-state file as one
// "trn" entry, and applied when the location is loaded again (Location::RestoreState and the
// location loader ask it through LocationSavedState, SceneStateLookup and GameObjectStates).
//
// It holds the camera and the object it follows, one record for every scene object that keeps a
// state (static records, by the object's saved id) and for every game object of the registry
// (dynamic records, by identity key), and the cells uncovered on the overhead map.
//
// Identity keys are serial numbers given while the state is taken: the first game object of the
// registry's 3D list is 1, the next 2, and so on, so the same location always writes the same
// keys. Saved references between game objects are such keys; after the objects are re-made the
// restore turns them into the new registry ids (MapDynamicId).
//
// The state owns its records; the links from records to the objects of a restore are set and
// cleared by the restore and never owned. Read raises the format's missing-data error (an engine
// Exception) and StateFormatError for values that cannot be taken back; the game-state reader
// catches both and keeps the running game as it was.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Geometry.h"
#include "location/LocationLinks.h"
#include "objects/GameObject.h"
#include "objects/ObjectRegistry.h"
#include "scene/SceneObjectState.h"

class Location;
class ParconCursor;
struct ObjectState;

class LocationState : public LocationSavedState, public SceneStateLookup, public GameObjectStates {
public:
    LocationState();
    ~LocationState() override;
    LocationState(const LocationState&) = delete;
    LocationState& operator=(const LocationState&) = delete;

    // Replaces the whole state by the state of the live location.
    void Capture(Location& location);
    // Files the record by its own flags: bit 0 into the static list, else the dynamic list, at
    // its place by id; a record of the same id there is replaced. A record of neither kind (or
    // of a class the lists cannot hold) is dropped.
    void AddObjectState(std::unique_ptr<ObjectState> record);
    // Appends the state's key lines at indent blanks (the "trn" head and its closing line are
    // the caller's).
    void Write(std::string& out, int indent) const;
    // Replaces the state by the "trn" entry under the cursor (the cursor on the list's name).
    // Format errors are raised; the state then holds what was read so far.
    void Read(const ParconCursor& entry);
    // Releases the name and every record; the camera looks along 0, 0, 1 again.
    void Clear();
    // Drops the records of dead destroyable objects, once.
    void RemoveCorpses();

    // The record with that id, or null.
    SceneObjectState* FindStaticState(std::int64_t id) const;
    GameObjectState* FindDynamicState(std::int64_t id) const;
    // During a restore: the registry id of the object made from the dynamic record with that
    // identity key; fallback when there is none or no object was made from it.
    std::int32_t MapDynamicId(std::int64_t key, std::int32_t fallback) const;
    // During a restore: the id of the scene object the static record with that id was applied
    // to; fallback when there is none.
    std::int32_t MapStaticObjectId(std::int64_t id, std::int32_t fallback) const;
    // Clears every link from a record to an object (the end of a restore).
    void ClearLinks() const override;

    // ---------------------------------------------------------------- what a restore asks
    std::vector<std::int32_t> SeenCells() const override;
    bool Camera(Vector3* position, Vector3* direction) const override;
    std::int32_t TracedObjectId() const override;
    std::int32_t MapDynamicId(std::int32_t savedId, std::int32_t fallback) const override;
    const SceneObjectState* Find(std::int32_t savedId) const override;
    void NoteApplied(std::int32_t savedId, std::int32_t objectId) const override;
    std::vector<std::unique_ptr<GameObjectState>>& DynamicRecords() const override { return dynamic_; }

    // ---------------------------------------------------------------- fields
    std::string name;          // the location's file key
    std::int64_t traceObj = 0; // the identity key of the object the camera follows; 0 none
    Vector3 cameraPosition;
    Vector3 cameraDirection{0.0f, 0.0f, 1.0f};
    std::vector<std::int32_t> rectsOnMapVis; // cells whose map marker is shown, ascending
    bool corpsesRemoved = false;
    // The ids of records read while a record of the same id and list was there already (never
    // written).
    std::vector<std::int64_t> repeatedIds;

    const std::vector<std::unique_ptr<SceneObjectState>>& StaticRecords() const { return static_; }

private:
    void CaptureSceneObjects(Location& location);
    // The records of the registry's objects under serial keys; the keys by registry id.
    std::map<std::int32_t, std::int64_t> CaptureGameObjects(Location& location);
    void ReadRecords(const ParconNode& block);
    void ReadSeenCells(const ParconNode& block);

    // Both sorted by id, ids unique. The dynamic list is mutable because a restore sets and
    // clears the records' object links on a state it otherwise leaves unchanged.
    std::vector<std::unique_ptr<SceneObjectState>> static_;
    mutable std::vector<std::unique_ptr<GameObjectState>> dynamic_;
    // During a restore: the scene object each static record went to, by the record's id.
    mutable std::map<std::int64_t, std::int32_t> staticLinks_;
};
