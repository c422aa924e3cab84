/*
 * Runs looping animations in slots and turns them into a skeleton pose. ExecuteAction arms a slot,
 * updateAnimation advances the slot clocks and ends slots past their limit, and updateSkeleton
 * samples the tracks at the wrapped times. updateAnimation poses nothing itself, so updateSkeleton
 * has to follow it, while SetTime poses at once. Starts and stops wait in pending_ until the next
 * updateAnimation folds them into changed_.
 */
#include "models/SlotMixer.h"

#include <algorithm>
#include <cmath>

#include <cal3d/bone.h>
#include <cal3d/coreanimation.h>
#include <cal3d/coremodel.h>
#include <cal3d/coretrack.h>
#include <cal3d/model.h>
#include <cal3d/quaternion.h>
#include <cal3d/skeleton.h>
#include <cal3d/vector.h>

bool SlotMixer::ExecuteAction(int slot, int animationId, float blendIn, float /*blendOut*/, float speed,
                              float timeLimit, const char* /*name*/)
{
    // These checks run before the slot is touched, so a refused call leaves its current animation
    // playing.
    if (!ValidSlot(slot) || !model_ || !model_->getCoreModel()) return false;
    CalCoreAnimation* animation = model_->getCoreModel()->getCoreAnimation(animationId);
    if (!animation) return false;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    s.animation = animation;
    s.playing = true;
    s.time = 0.0f;
    s.speed = speed;
    s.blendIn = std::max(blendIn, 0.0f);
    s.timeLimit = timeLimit;
    pending_ = true;
    return true;
}

void SlotMixer::Stop(int slot)
{
    if (!ValidSlot(slot)) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    if (s.playing) pending_ = true;
    s.playing = false;
}

bool SlotMixer::IsAnimating(int slot) const
{
    return ValidSlot(slot) && slots_[static_cast<std::size_t>(slot)].playing;
}

bool SlotMixer::SetTime(int slot, float seconds)
{
    if (!IsAnimating(slot)) {
        changed_ = false;
        return false;
    }
    slots_[static_cast<std::size_t>(slot)].time = std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f;
    changed_ = true;
    updateSkeleton();
    return true;
}

float SlotMixer::SlotTime(int slot) const
{
    return IsAnimating(slot) || ValidSlot(slot) ? slots_[static_cast<std::size_t>(slot)].time : 0.0f;
}

float SlotMixer::AnimationTime(int slot) const
{
    if (!ValidSlot(slot)) return 0.0f;
    return WrappedTime(slots_[static_cast<std::size_t>(slot)]);
}

// With a duration of 2, a time of 5 gives 1, a time of 4 gives 2 and a time of 0 gives 0.
float SlotMixer::WrappedTime(const Slot& slot)
{
    const float duration = slot.animation ? slot.animation->getDuration() : 0.0f;
    // A zero-length (or damaged) animation has one pose, at time 0.
    if (!(duration > 0.0f) || !std::isfinite(slot.time)) return 0.0f;
    const float wrapped = std::fmod(slot.time, duration);
    // The end of a loop shows the last frame rather than jumping back to the first.
    return wrapped == 0.0f && slot.time > 0.0f ? duration : wrapped;
}

void SlotMixer::updateAnimation(float deltaTime)
{
    bool moved = pending_;
    pending_ = false;
    for (Slot& s : slots_) {
        if (!s.playing) continue;
        const float before = WrappedTime(s);
        if (deltaTime != 0.0f) s.time += deltaTime * s.speed;
        // A negative limit never ends the slot.
        if (s.timeLimit >= 0.0f && s.time > s.timeLimit) {
            s.playing = false;
            moved = true;
            continue;
        }
        // The blend test catches a changing weight even when the wrapped time stands still. The
        // added deltaTime covers the step that completes the fade: with blendIn 0.5 and a step of
        // 0.1 at speed 1, going from 0.45 to 0.55 still counts.
        if (WrappedTime(s) != before || (s.blendIn > 0.0f && s.time <= s.blendIn + deltaTime)) moved = true;
    }
    changed_ = moved;
}

void SlotMixer::updateSkeleton()
{
    CalSkeleton* skeleton = model_ ? model_->getSkeleton() : nullptr;
    if (!skeleton) return;
    const std::vector<CalBone*>& bones = skeleton->getVectorBone();
    skeleton->clearState();
    for (const Slot& s : slots_) {
        if (!s.playing || !s.animation) continue;
        const float weight = s.blendIn > 0.0f ? std::min(1.0f, s.time / s.blendIn) : 1.0f;
        const float time = WrappedTime(s);
        for (CalCoreTrack* track : s.animation->getListCoreTrack()) {
            const int id = track->getCoreBoneId();
            if (id < 0 || id >= static_cast<int>(bones.size())) continue;
            CalVector translation;
            CalQuaternion rotation;
            track->getState(time, translation, rotation);
            // A fade starts at weight 0, and Cal3D puts a bone with no accumulated weight back to
            // its core pose; the small floor keeps the animation's pose instead.
            bones[static_cast<std::size_t>(id)]->blendState(std::max(weight, 1e-3f), translation, rotation);
        }
    }
    skeleton->lockState();
    skeleton->calculateState();
}
