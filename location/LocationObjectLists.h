// The object lists of a location: its scene objects and developer models (which it owns), its
// developer objects (owned by their models), the per-frame lists of what is visible, transparent
// and pickable, the bridge types and bridges, and the id counters of each.
//
// A location owns one (Location::lists) and keeps it through its registries
// (ObjectRegistries.cpp): objects join and leave only through them, so that every list and the
// developer-name index agree. The per-frame lists never own their objects and are rebuilt every
// frame (LocationUpdate.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "location/Bridge.h"
#include "location/BridgeType.h"
#include "location/LocationLinks.h"

class BASE_OBJECT;
class SceneObject;
class WorldObject;

class LocationObjectLists {
public:
    std::int32_t lastSceneObjectId = 0;
    std::vector<SceneObject*> sceneObjects; // owned; ids ascending
    std::vector<SceneObject*> sceneNames;
    bool sceneNamesSorted = false;
    std::vector<SceneObject*> visibleObjects;
    std::vector<SceneObject*> transparentObjects;
    std::vector<SceneObject*> devModels; // owned; ids ascending
    std::vector<WorldObject*> frameObjects;
    std::vector<WorldObject*> transparentByDistance;
    std::vector<Object3DView> pickObjects;
    WorldObject* pickedObject3D = nullptr;
    std::int32_t lastDevObjectId = 0;
    std::vector<BASE_OBJECT*> devObjects; // owned by their models; in the order they were added
    // Set while the name index below is current; cleared where the list changes behind it (it
    // is emptied), and the next name lookup rebuilds the index, as it does after any name
    // change it was not told of (a model renamed by a script).
    bool devNamesSorted = false;
    std::vector<BASE_OBJECT*> mouseActions;
    std::vector<BASE_OBJECT*> visibleMouseActions;
    std::vector<std::unique_ptr<BridgeType>> bridgeTypes; // sorted by file path, case-insensitive
    std::vector<std::unique_ptr<Bridge>> bridges;         // creation order
    std::int32_t lastBridgeId = 0;

    // The developer objects by name (ASCII case folded), so a name lookup costs no sort: a
    // location of 10,000 objects took 35 s to name a new one by trying names against a list
    // sorted again for each. devNameKeys_ holds the key each object is filed under.
    std::unordered_map<std::string, std::vector<BASE_OBJECT*>> devNameIndex_;
    std::unordered_map<const BASE_OBJECT*, std::string> devNameKeys_;
    std::uint64_t devNameStamp_ = 0; // SceneObject::NameChanges() when the index was current
    // For each automatic-name prefix (folded) a number below which every name is known to be
    // taken, so that naming the next of many objects does not try every number again; dropped
    // when a name that could be one of them leaves the index.
    std::unordered_map<std::string, int> devNameFloor_;
};
