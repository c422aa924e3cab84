// `Fx`: the base of every visual effect. An effect is a short-lived thing placed in a location (a
// light that blinks, a shaft, a spiral of sparks, a particle spray), defined by a small Parcon
// file whose extension names its kind (fx/FxFactory.h).
//
// Life: made by the factory (loaded from its file) or cloned from a cached prototype
// (FxCache::Spawn): unstarted, id 0, auto-remove on. Started (`Start`) at a place in a location,
// then added to the location's live list (FxList::Add), which gives it its id, advances it every
// frame and deletes it once it has finished with auto-remove on, once it is killed, or when the
// list is cleared. A prototype in the cache is never started or listed.
//
// Ownership: a listed effect belongs to its FxList and to nothing else. Holders never keep a raw
// pointer across frames: they keep an FxHandle (fx/FxHandle.h), which answers null once the list
// has deleted the effect. The location is only referred to.
//
// Kinds override the operations below; the base answers "nothing to show" everywhere, so a kind
// that overrides nothing is an effect that ends at its first update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"
#include "scene/WorldObject.h"

class Location;

// Whether the effects detail level shows detail effects: bit 0x10 of effectsDetailMask, set at
// levels 3 and 4. Static effects of objects and the dynamic lights of effects follow it.
bool DetailEffectsShown();

// What the save-state code keeps of an effect a game object holds, to make it again on load.
struct FxState {
    std::string fileName;
    Vector3 position;
    Vector3 direction;
    float elapsed = 0.0f;
};

// The Clone of an effect kind: a new effect of the kind given the source's settings by its
// CopyFrom (which copies everything a clone takes over).
template <typename Kind>
std::unique_ptr<WorldObject> CloneByCopy(const Kind& source)
{
    auto copy = std::make_unique<Kind>();
    copy->CopyFrom(source);
    return copy;
}

class Fx : public WorldObject {
public:
    Fx();
    ~Fx() override;

    // ---------------------------------------------------------------- WorldObject
    // A new, unstarted effect of the same kind with the same definition. Every kind overrides it
    // with CloneByCopy and its CopyFrom, which copies its own settings after Fx::CopyFrom.
    std::unique_ptr<WorldObject> Clone() const override;
    // The WorldObject copy, then (from another effect) moveWithModel, the file name and immortal.
    void CopyFrom(const WorldObject& other) override;

    // ---------------------------------------------------------------- the effect
    // Reads the definition file; a kind calls SetFileName first. What a missing or faulty file
    // does is the kind's: a required file raises the Parcon error (MakeFxOrNull turns it into a
    // console line). Every kind reads its file whole (Parcon::ParseWhole): a file outside the game
    // and save directories, or one cut short or ended early by a stray bracket, raises its fault
    // before any of it is taken.
    virtual void Load(const std::string& fileName);
    // Whether the effect is in view this frame (the list stores the answer in `visible`).
    virtual bool TestVisible();
    // One frame's step; false once the effect has finished. (WorldObject::Update is the plain
    // per-object step some kinds use besides.)
    virtual bool UpdateEffect();
    virtual Vector3 GetPosition() const;
    virtual Vector3 GetDirection() const;
    virtual void SetPosition(const Vector3& position);
    virtual void SetDirection(const Vector3& direction);
    // SetPosition; kinds with trails override it to move without breaking them.
    virtual void MoveTo(const Vector3& position);
    // Moves by an offset (the owners of moveWithModel effects shift them this way).
    virtual void Translate(const Vector3& offset);
    // Starts again from a saved record in the location; false when the kind cannot restore.
    virtual bool Restore(const FxState& state, Location* location);
    // Places the effect and starts its timers, lights and sounds. The base sets `location`.
    virtual void Start(const Vector3& position, const Vector3& direction, Location* location);
    virtual bool IsRunning() const;
    // Lifts the end by life time in the kinds that have one.
    virtual void MakeImmortal();
    // Asks the effect to end early; true when it fades out by itself.
    virtual bool Stop();
    // Whether the save-state code keeps this effect when its holder is saved.
    virtual bool IsSaved() const;
    virtual void SetAutoRemove(bool on);
    // Marks the effect for deletion at its list's next pass, running or not.
    virtual void Kill(bool on);
    // The list's pass skipped the effect's update: a static effect the detail level hides. Kinds
    // whose presence is more than their drawing (lights) withdraw it here; their next update
    // brings it back.
    virtual void DetailHidden() {}

    void SetFileName(const std::string& name) { fileName = name; }
    // The id of the list the effect is in (FxList::Serial), 0 while it is in none.
    std::uint32_t ListSerial() const { return listSerial_; }

    bool autoRemove = true;       // the list deletes the effect once its update reports the end
    bool killed = false;          // the list deletes the effect at its next pass
    Location* location = nullptr; // where it plays; not owned
    bool moveWithModel = false;   // an owner that moves shifts it along (Translate)
    std::string fileName;         // the definition file it was made from
    float elapsed = 0.0f;         // seconds since it was started
    bool immortal = false;        // no end by life time (kinds that support it)
    bool visible = false;         // the last visibility test of the list's pass
    bool staticEffect = false;    // an object's static effect: shown at detail levels 3 and 4 only

private:
    friend class FxList;
    std::uint32_t listSerial_ = 0;
};
