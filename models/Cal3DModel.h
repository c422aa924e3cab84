// A skeletal model instance: one object's live copy of a shared core model (Cal3DCoreModel) with
// its own place, direction, up and scale, its own animation in mixer slot 0 with the events it
// has fired, its own box and its own cache of skinned vertices for drawing.
//
// Instances are made only by Cal3DModelCache::CreateModel and owned by whoever asked for them;
// destroying one hands its core-model reference back to the cache. Holders set the placement
// through the setters (which clear the cached model matrix), call Update every frame, start and
// stop animations, ask for bones and draw.
//
// Failure: names that no animation or group has make PlayNamedAnimation answer false and change
// nothing; bone queries without a skeleton answer null or false. Zero-length animations are
// allowed: they hold one pose and fire their events once per start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "models/Cal3DCoreModel.h"
#include "models/SubmeshVertexCache.h"

class CalBone;
class CalModel;
class Cal3DModelCache;
class SlotMixer;

// What a slot plays, as the saved game stores it.
struct AnimSlot {
    void Set(const char* name, float speedFactor, float limit)
    {
        animationName = name;
        speed = speedFactor;
        timeLimit = limit;
        elapsed = 0.0f;
    }
    void Clear() { *this = AnimSlot(); }

    const char* animationName = nullptr; // the current animation's name, not owned
    float elapsed = 0.0f;
    float speed = 0.0f;
    float timeLimit = 0.0f;
};

// A chain of numbered bones (blade_0, blade_1 ...): its stem and its number of bones.
struct BoneStem {
    std::string stem;
    int count = 0;
};

class Cal3DModel {
public:
    static constexpr int kSlotCount = 1;

    // A ready instance of the core model (one reference taken); see Cal3DModelCache.
    Cal3DModel(Cal3DModelCache* cache, Cal3DCoreModel* core);
    ~Cal3DModel();
    Cal3DModel(const Cal3DModel&) = delete;
    Cal3DModel& operator=(const Cal3DModel&) = delete;

    // ---------------------------------------------------------------- placement
    const Vector3& Position() const { return position_; }
    const Vector3& Direction() const { return direction_; }
    const Vector3& Up() const { return up_; }
    const Vector3& Scale() const { return scale_; }
    void SetPosition(const Vector3& p);
    void SetDirection(const Vector3& d);
    void SetUp(const Vector3& u);
    void SetScale(const Vector3& s);
    void InvalidateMatrix() { matrixValid_ = frameValid_ = false; }
    // Model to world: base (quarter turn, scales, pivot) first, then orientation and position.
    // A zero direction counts as +z; an up parallel to the direction is replaced by another axis.
    const Matrix43& GetModelMatrix();

    // ---------------------------------------------------------------- time and animation
    // Advances the mixer and skeleton; true when the pose changed.
    bool Update(float seconds);
    void ExecuteAnimation(int slot, Cal3DAnimation* animation, float blend, float time, float speed);
    // The animation of that name, else a member drawn from the group of that name, started with
    // the time limit less 0.001 s; false (nothing changed) when neither exists.
    bool PlayNamedAnimation(int slot, const char* name, float blend, float time, float speed);
    void StopAnimation(int slot);
    // Whether the slot plays an animation. Answered from the model itself: the mixer's slots
    // change only through ExecuteAnimation, StopAnimation and Update, which note it here, and a
    // walker asks every frame.
    bool IsAnimating(int slot) const { return ValidSlot(slot) && playing_[slot]; }
    // Puts the slot's animation at the time since its start; false when the pose did not change.
    bool SetAnimTime(int slot, float seconds);
    // Shows the animation's last frame in the slot and keeps it there: the slot plays it without
    // advancing and never ends, and none of its events fires again (a body that has fallen).
    void HoldLastFrame(int slot, Cal3DAnimation* animation);
    // The box from the frame boxes of the animation playing in slot 0.
    void SyncBox();
    Cal3DAnimation* FindAnimationRecord(const char* name) const;

    // The next event due for the key: call with both positions 0 until null, once per frame.
    const AnimEvent* NextAnimEvent(int& eventPosition, int& slotPosition, std::uint32_t key);
    void ResetEventCounters(const Cal3DAnimation* animation, int slot);

    Cal3DAnimation* CurrentAnimation(int slot = 0) const;
    const AnimSlot& Slot(int slot = 0) const { return slots_[static_cast<std::size_t>(slot)]; }
    const std::vector<int>& EventCounters(int slot = 0) const { return counters_[static_cast<std::size_t>(slot)]; }
    // The time within the slot-0 animation (0 to its duration).
    float AnimationTime() const;

    // ---------------------------------------------------------------- bones
    CalBone* FindBone(const char* name) const;
    bool FindBones(std::vector<BoneStem>& stems) const;
    static Matrix43 BoneMatrix(CalBone* bone);
    void GetBoneWorld(CalBone* bone, Vector3& position, Vector3& direction);
    static void GetAttachTransform(Matrix43& out, CalBone* hostBone, CalBone* ownBone);
    void GetAttachedBoneWorld(CalBone* hostBone, CalBone* ownBone, CalBone* bone, Vector3& position,
                              Vector3& direction);
    bool CheckBoneRotations() const;

    // ---------------------------------------------------------------- vertex caches and drawing
    void BuildVertexCache();
    void FreeVertexCaches();
    // The cache's vertices (refreshed first when dirty), count, faces and face count; null when
    // the cache does not exist.
    const CacheVertex* GetSubmeshVertices(int mesh, int submesh, int& vertexCount, const std::uint16_t** faces,
                                          int* faceCount);
    // The same copied into destination; the number of vertices copied (0 without cache).
    int CopySubmeshVertices(void* destination, int mesh, int submesh, const std::uint16_t** faces, int* faceCount);
    int SubmeshVertexCount(int mesh, int submesh) const;
    bool UpdateVertexCache();
    // Pass 0: opaque submeshes of an opaque model; 1: blended submeshes, or all while the model
    // is translucent; any other: everything.
    void Draw(const Matrix43& matrix, int pass);
    bool HasBlendedMaterial() const;
    void SetMaterialAlpha(SubmeshVertexCache& cache, std::uint32_t colour);
    void BuildShellVertices(SubmeshVertexCache& cache, const Matrix43& matrix, float distance, std::uint32_t colour,
                            float du, float dv);
    void ProjectGroundShadow(const Matrix43& matrix, const Vector3& direction, float groundHeight,
                             std::uint32_t colour);
    void DrawVertexCopies();
    void DrawBoneChains();

    std::vector<std::vector<SubmeshVertexCache>>& VertexCaches() { return caches_; }
    SubmeshVertexCache* Cache(int mesh, int submesh);
    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    std::uint32_t AppliedColour() const { return appliedColour_; }
    void SetAppliedColour(std::uint32_t colour) { appliedColour_ = colour; }

    // ---------------------------------------------------------------- the rest
    const FrameBox& Box() const { return box_; }
    void SetBox(const FrameBox& box) { box_ = box; }
    Cal3DCoreModel* CoreModel() const { return core_; }
    CalModel* GetCalModel() const { return calModel_.get(); }
    SlotMixer* Mixer() const { return mixer_; }

private:
    friend class Cal3DModelCache;
    // Releases the core model, destroys the Cal3D model and empties the counters.
    void ReleaseModel();
    // Recomputes the slot's counters after a jump of its time.
    void RecountEvents(int slot);
    // Refreshes one cache from the renderer (the submesh selected).
    void RefreshCache(SubmeshVertexCache& cache);
    bool ValidSlot(int slot) const { return slot >= 0 && slot < kSlotCount; }

    // Notes from the mixer whether each slot plays (IsAnimating).
    void NotePlaying();

    Cal3DAnimation* current_[kSlotCount] = {};
    std::vector<int> counters_[kSlotCount];
    Vector3 position_;
    Vector3 direction_{0.0f, 0.0f, 1.0f};
    // Beside the placement, which a walker's frame reads anyway.
    bool playing_[kSlotCount] = {};
    Vector3 scale_{1.0f, 1.0f, 1.0f};
    Vector3 up_{0.0f, 1.0f, 0.0f};
    AnimSlot slots_[kSlotCount];
    std::unique_ptr<CalModel> calModel_;
    SlotMixer* mixer_ = nullptr; // owned by calModel_
    Cal3DModelCache* cache_ = nullptr;
    Cal3DCoreModel* core_ = nullptr;
    FrameBox box_;
    // The animation and the slot-0 time box_ was last taken for (SyncBox).
    const Cal3DAnimation* syncedAnimation_ = nullptr;
    float syncedTime_ = 0.0f;
    Matrix43 matrix_;
    bool matrixValid_ = false;
    // The rotation of matrix_ and the pivot turned by the orientation hold for the direction, up,
    // scale and core they were made with: a new position needs the translation alone.
    bool frameValid_ = false;
    Vector3 turnedPivot_;
    std::vector<std::vector<SubmeshVertexCache>> caches_;
    bool dirty_ = true;
    std::uint32_t appliedColour_ = 0xffffffffu;
    bool warnedTooLarge_ = false;
};
