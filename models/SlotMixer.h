// The animation mixer of a model instance: numbered slots, each playing one animation from its
// start, looping, faded in over a blend time, until its time limit has passed or it is stopped.
//
// It replaces Cal3D's default mixer (the model keeps a plain pointer to it; the CalModel owns and
// deletes it) and gives what the engine reads back: whether a slot plays, the slot's time since
// its start (not wrapped, growing with its speed), the time within the slot-0 animation, and
// whether the last update or time change moved the pose.
//
// A zero-length animation has one pose: its time within the animation stays 0.
#pragma once

#include <vector>

#include <cal3d/mixer.h>

class CalCoreAnimation;
class CalModel;

class SlotMixer : public CalAbstractMixer {
public:
    static constexpr int kSlotCount = 1;

    explicit SlotMixer(CalModel* model) : model_(model), slots_(kSlotCount) {}

    // Starts the core animation in the slot: blend-in seconds, fade-out (kept for the call's
    // shape, unused), weight target, speed factor and time limit in seconds. False for an unknown
    // slot or animation id.
    bool ExecuteAction(int slot, int animationId, float blendIn, float blendOut, float speed, float timeLimit,
                       const char* name);
    void Stop(int slot);
    bool IsAnimating(int slot) const;
    // Puts the slot at the time (seconds since its start) and poses the skeleton; false when the
    // slot plays nothing.
    bool SetTime(int slot, float seconds);
    // Seconds since the slot's animation started there (0 when idle).
    float SlotTime(int slot) const;
    // Seconds within the slot-0 animation (0 to its duration).
    float AnimationTime(int slot = 0) const;
    // Whether the pose changed in the last update or time change.
    bool Changed() const { return changed_; }

    void updateAnimation(float deltaTime) override;
    void updateSkeleton() override;

private:
    struct Slot {
        CalCoreAnimation* animation = nullptr;
        bool playing = false;
        float time = 0.0f; // since the start, unwrapped
        float speed = 1.0f;
        float blendIn = 0.0f;
        float timeLimit = 0.0f;
    };
    bool ValidSlot(int slot) const { return slot >= 0 && slot < static_cast<int>(slots_.size()); }
    static float WrappedTime(const Slot& slot);

    CalModel* model_;
    std::vector<Slot> slots_;
    bool changed_ = false;
    bool pending_ = true; // started or stopped since the last update (the first pose too)
};
