// The shared, read-once half of a skeletal model: the Cal3D core model plus the engine's own
// records about it (animations with speed, weight, events and frame boxes; groups to draw an
// animation from; the quarter-turn fix, scale, pivot and box of the model).
//
// A Cal3DCoreModel is made and filled by Cal3DModelCache::CreateModel from a model description
// (ModelDescription.h) and owned by the cache; the model instances (Cal3DModel) count
// references on it. It owns everything it holds: animations, events, groups, the Material
// records put into its core materials' maps at its first instance, and the Cal3D core model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "graphics/Material.h"
#include "models/AnimEvent.h"
#include "models/AnimationIndex.h"

class CalCoreAnimation;
class CalCoreModel;

// One box of an animation frame (or of the whole model).
struct FrameBox {
    Vector3 min;
    Vector3 max;
};

struct Cal3DAnimation {
    std::string name;
    std::string file; // the joined path it was read from
    int id = -1;      // the Cal3D core animation id
    float speed = 1.0f;
    int pr = 100; // weight among the variants of its name
    std::vector<FrameBox> frameBoxes;
    CalCoreAnimation* coreAnimation = nullptr; // owned by the Cal3D core model
    std::vector<std::unique_ptr<AnimEvent>> events;

    // The animation's length in seconds (0 without a core animation).
    float Duration() const;
};

struct Cal3DGroupMember {
    Cal3DAnimation* animation = nullptr; // not owned
    int weight = 0;
    float value = 5.0f;
};

class Cal3DAnimationGroup {
public:
    // A member drawn by weight with the C library's generator; null for a group without members.
    Cal3DAnimation* ChooseMember(float* value) const;
    // The same for a draw r in [0, 1): the first member whose running share of the weight total
    // reaches r. A total of 0 gives the first member; a draw that no share reaches (rounding)
    // gives the last.
    Cal3DAnimation* ChooseMemberAt(double r, float* value) const;

    std::string name;
    long long weightTotal = 0;
    std::vector<Cal3DGroupMember> members;
};

class Cal3DCoreModel {
public:
    Cal3DCoreModel();
    ~Cal3DCoreModel();
    Cal3DCoreModel(const Cal3DCoreModel&) = delete;
    Cal3DCoreModel& operator=(const Cal3DCoreModel&) = delete;

    // Exact, case-sensitive, first in file order; null when none.
    Cal3DAnimation* FindAnimationRecord(const char* name) const;
    // The index lookup (AnimationIndex::Find).
    Cal3DAnimation* FindAnimation(const char* stem, std::int32_t code1, std::int32_t code2, int lowest,
                                  int highest) const;
    // The first group named exactly so and the member it draws; null when no group has the name
    // or it draws none.
    Cal3DAnimation* FindGroupMember(const char* name, const Cal3DAnimationGroup** group, float* value) const;

    // Frees everything the core model holds (done by the destructor).
    void FreeContents();

    std::vector<std::unique_ptr<Cal3DAnimation>> animations; // file order
    std::vector<std::unique_ptr<Cal3DAnimationGroup>> groups;
    Vector3 pivot;
    bool rotate90 = false;
    float scale = 1.0f;
    int referenceCount = 0;
    AnimationIndex animationIndex;
    std::string fileName; // the cache key, as given
    std::unique_ptr<CalCoreModel> calCoreModel;
    FrameBox box;
    bool hasBox = false;
    // The Material records of the core materials' maps (set at the first instance).
    std::vector<std::unique_ptr<Material>> materials;
    bool materialsReady = false;
};
