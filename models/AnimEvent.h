// Animation events: timed marks inside a skeletal animation (a footstep, a sound, an effect on a
// bone, the moment an attack lands) read from the "animation" entries of a model description.
//
// An AnimEvent belongs to its Cal3DAnimation (in the shared core model) and never changes once
// read; the model instances count how often each event has fired (Cal3DModel::NextAnimEvent).
// Effect and sound files are carried as names: this floor sits below the effects, so an effect
// payload holds one reference in the effect cache through the effects port while it names a
// file, and the objects above decide what every kind does.
//
// Failure: a missing required argument is the parser's fatal error (ParconCursor); a keyword
// outside the table drops the event; an effect that does not load leaves a payload without file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"

class ParconNode;

enum AnimEventKind : int {
    kAnimEventNone = -1,
    kAnimEventStep = 1,
    kAnimEventWater = 2,
    kAnimEventSound = 3,
    kAnimEventAttack = 4,
    kAnimEventShaftBegin = 6,
    kAnimEventShaftEnd = 7,
    kAnimEventMissileHide = 8,
    kAnimEventMissileWeapon = 9,
    kAnimEventMissileHand = 10,
    kAnimEventFx = 11,
    kAnimEventDie = 12,
    kAnimEventRotate = 13,
};

// The first up to 4 characters of text packed from the lowest byte up (the rest 0); 0 for null
// or "". Event keys and animation-name codes use it.
std::uint32_t PackCode(const char* text);

// The base of the payloads; owned by its event.
class AnimEventData {
public:
    virtual ~AnimEventData() = default;
};

struct AnimEventStep : AnimEventData {
    int value = -1;
};

struct AnimEventAttack : AnimEventData {
    float value = 1.0f;
};

struct AnimEventRotate : AnimEventData {
    float value = 1.0f; // turns per second
};

// A sound: its file name, gain and priority.
struct AnimEventText : AnimEventData {
    void SetText(const char* value) { text = value ? value : ""; }
    std::string text;
    float gain = 1.0f;
    int priority = 0;
};

// An effect chosen by the ground under an actor ("water"): the effect file and a bone name.
class AnimEventFx : public AnimEventData {
public:
    ~AnimEventFx() override { Free(); }
    // Takes a reference on the effect file; false (payload unchanged) when it does not load.
    bool Load(const char* file, const char* text);
    // Releases the effect reference and forgets both names.
    void Free();

    bool HasFile() const { return hasFile_; }
    const std::string& File() const { return file_; }
    const std::string& Text() const { return text_; }

private:
    bool hasFile_ = false;
    std::string file_;
    std::string text_;
};

// An effect spawned at a bone (or at the object without one), raised by the height.
class AnimEventFxValue : public AnimEventData {
public:
    ~AnimEventFxValue() override { Free(); }
    bool Load(const char* file, const char* bone, float height);
    void Free();
    // A new effect of the file started at the place in the game's active location (added to its
    // effect list); 0 without a file or when the effect cannot be made.
    std::uintptr_t Spawn(const Vector3& position, const Vector3& direction) const;

    bool HasFile() const { return hasFile_; }
    const std::string& File() const { return file_; }
    bool HasBone() const { return hasBone_; }
    const std::string& Bone() const { return bone_; }
    float Height() const { return height_; }

private:
    bool hasFile_ = false;
    bool hasBone_ = false;
    std::string file_;
    std::string bone_;
    float height_ = 0.0f;
};

struct AnimEvent {
    float time = 0.0f;         // seconds from the start of the animation
    int animation = 0;         // Cal3D id of the animation holding it
    int kind = kAnimEventNone; // AnimEventKind
    std::uint32_t key = 0;     // PackCode of the key element, 0 for none
    std::unique_ptr<AnimEventData> payload;
};

// Reads one event list (keyword [key] time argument ...) of an animation entry; null when the
// keyword names no event kind.
std::unique_ptr<AnimEvent> ReadAnimEvent(const ParconNode& list, int animationId);
