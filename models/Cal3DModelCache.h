// The engine's cache of skeletal core models: one per model description, shared by every
// instance made from it and keyed by the description's file name (any letter case).
//
// CreateModel reads a description the first time it is asked for (ModelDescription.h), makes an
// instance and counts it on the core model; the instance hands its reference back when it is
// destroyed (Release), and the last one takes the core model with it, so the next request reads
// the description afresh. The cache owns the core models; the caller owns the instances.
//
// The influence list is the hand-over between a description's text skeleton (which appends to
// it) and its text meshes (which consume it); it is emptied after every description, read or
// failed.
//
// Failure: a text file its reader rejects, or bad bones in tracks or influences, make
// CreateModel answer null with a message; what was read so far is freed. A missing description
// or a binary Cal3D file that does not open or that Cal3D rejects is fatal (FatalError).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "models/Cal3DCoreModel.h"
#include "models/TextSkeleton.h"

class Cal3DModel;

class Cal3DModelCache {
public:
    Cal3DModelCache() = default;
    ~Cal3DModelCache() { Clear(); }
    Cal3DModelCache(const Cal3DModelCache&) = delete;
    Cal3DModelCache& operator=(const Cal3DModelCache&) = delete;

    // Makes both lists empty.
    void Init();
    // Deletes every cached core model (first entry first) and empties the influence list.
    // Destroy the instances first: one still alive then holds a core model that is gone.
    void Clear();
    // Init and Clear under the names the engine's start-up and shutdown use.
    void Free() { Clear(); }

    // A new instance of the model the description describes; null when it cannot be made.
    std::unique_ptr<Cal3DModel> CreateModel(const char* fileName);
    // One instance of the core model is gone: the core model is deleted with its last instance.
    void Release(Cal3DCoreModel* core);

    // The core model cached under the name (any letter case), or null.
    Cal3DCoreModel* Find(const char* fileName) const;
    int CoreModelCount() const { return static_cast<int>(coreModels_.size()); }
    std::vector<InfluenceRecord>& Influences() { return influences_; }

private:
    // Index of the first entry not below the name (case-insensitive), and whether it matches.
    std::size_t Search(const char* fileName, bool& found) const;
    // Reads a new core model; null (and everything freed) when the description fails.
    std::unique_ptr<Cal3DCoreModel> ReadCoreModel(const char* fileName);
    // The textures and material threads of a core model at its first instance.
    void PrepareMaterials(Cal3DCoreModel& core) const;

    std::vector<InfluenceRecord> influences_;
    std::vector<std::unique_ptr<Cal3DCoreModel>> coreModels_; // by file name, any case
};

// The game's one cache: made by the engine's start-up, null before and after.
extern Cal3DModelCache* modelCache;
