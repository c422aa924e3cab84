// The things that live with an Object3D and that its frame steps: model layers drawn over its
// model, effects that follow it or one of its bones, the static effects of its definition, the
// floating (bobbing) motion, the function names of addAnimEvent, and the record its state is
// saved into.
//
// Ownership: the object owns these records. Effects belong to their location's effect list;
// the records hold them through handles (fx/FxHandle.h), so an effect the list has deleted reads
// as none instead of freed memory. Layer definitions belong to the layer library (ModelLayers()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "fx/Fx.h"
#include "fx/FxHandle.h"
#include "objects/GameObject.h"

class CalBone;
class Cal3DModel;
class Fx;
class ModelLayer;
class LayerShellModel;

// One model layer over an object. The end time is in the layer's own clock (elapsed): 0 or less
// means no end.
struct ModelLayerInstance {
    const ModelLayer* definition = nullptr;
    float end = 0.0f;
    float elapsed = 0.0f;
    // The layer of the definition keyword "layer": copies of the object keep it.
    bool permanent = false;

    // Ages the layer; false once it has an end and the end has passed.
    bool Advance(float dt);
    // The fade: in over the definition's timeStart, out over its timeStop before the end.
    float GetAlpha() const;
    void Render(LayerShellModel& model, const Matrix43& world, float alpha) const;
};

// An effect that follows the object (or one bone of its model) while it runs.
struct AttachedFx {
    CalBone* bone = nullptr;
    FxHandle effect;
    float height = 0.0f;

    // Holds the effect (auto-remove off) at the bone and height; a held one is let go first.
    void Set(Fx* fx, CalBone* newBone, float newHeight);
    // Lets the effect go: its list deletes it once it ends.
    void Release();
    // Moves the effect with the bone (the height replaces the bone's height above the model's
    // position) or with the model; false when the effect has ended or is gone.
    bool Update(Cal3DModel* model);
};

// One "fxStatic" entry: an effect file started when the object enters a location.
struct StaticFx {
    Cal3DModel* model = nullptr; // the model the bone belongs to (not owned)
    CalBone* bone = nullptr;
    std::string file;
    float height = 0.0f;
    FxHandle effect;
    std::optional<std::string> name;
    std::optional<std::string> boneName;

    void Set(const std::string& newFile, const std::optional<std::string>& newName, float newHeight, CalBone* newBone);
    // The same entry for another model (its bone looked up again by name).
    StaticFx CloneFor(Cal3DModel* newModel) const;
    bool Update(Cal3DModel* model);
    // Stops the running effect (killed when it cannot stop) and forgets it.
    void StopEffect();
    void Free();
};

// The floating motion: speed in cycles per 30 updates, amplitude, offset and phase (0..1).
struct FloatingMotion {
    float speed = 0.0f;
    float amplitude = 0.0f;
    float offset = 0.0f;
    float phase = 0.0f;

    // One update: the phase moves on and the answer is the height offset of this update.
    float Step();
};

// A function name given to addAnimEvent. The list is kept for the scripts that add to it; the
// engine calls nothing from it.
struct ScriptAnimEvent {
    std::string function;
    bool set = true;
    float time = 0.0f;
};

// The saved state of an Object3D (the save code keeps it in its records). The Object3D part is
// written and read only while flags has bit 4; the derived classes add their own bits.
// An effect attached to an object, as its record keeps it: what Fx::Restore takes, and the
// key the effect had when the state was taken (written and read back, not used to make it
// again). Written as (adr ...) (fileName "...") (pos x y z) (dir x y z) (time t); nothing at all
// without a file name.
struct SavedFxState : FxState {
    void Write(std::string& out, int indent) const;
    // adr, fileName, pos, dir, time; false for any other key.
    bool ReadKey(ParconCursor& key);

    std::int64_t adr = 0;
};

// The saved state of an Object3D and of every class below it (items, destroyables, missiles,
// actors). After the plain dynamic lines (id, file) it writes, one a line:
//   angleUp, angle, scale; vup, pos, dir; anim (when an animation plays); idt2;
//   throw (a flight of kind 1, 2 or 3); fxAtDyn (the saved effects attached); layers (those with
//   a life time); alpha with its fades inside; timeRemove (when above 0); outOfScreen; radius;
//   shadow; rotate (when not 0); animMotion (a speed factor other than 1 or a change under way).
// A second throw line is skipped; keys it does not know go to the plain dynamic record.
struct Object3DState : GameObjectState {
    static constexpr std::uint32_t kObject3DFlag = 4;
    Object3DState() { flags |= kObject3DFlag; }

    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    // Animation slot 0: its name, time, time limit (the slot keeps no blend; the limit stands in
    // that column of the anim line) and speed.
    struct Anim {
        std::string name;
        float elapsed = 0.0f;
        float timeLimit = -1.0f;
        float speed = 1.0f;
    };
    // One saved effect attached to the object: on a bone (by name), else at a height.
    struct FxAt : SavedFxState {
        std::string bone;
        float height = 0.0f;
    };
    // A flight: its kind (Trajectory::Kind; 0 none), ends, gravity, elapsed time and the kind's
    // own setting (ballistic: launch angle in degrees; linear: speed; vertical throw: apex
    // height, with `setting2` the lower of apex and landing offset, its second set-up value).
    struct Throw {
        int kind = 0;
        Vector3 start;
        Vector3 target;
        float gravity = 0.0f;
        float elapsed = 0.0f;
        float setting = 0.0f;
        float setting2 = 0.0f;
    };
    // A model layer with a life time: its name, life time and active time.
    struct Layer {
        std::string name;
        float end = 0.0f;
        float elapsed = 0.0f;
    };

    float angleUp = 0.0f;
    float angle = 90.0f;
    float scale = 1.0f;
    Vector3 position;                    // "pos"
    Vector3 direction{0.0f, 0.0f, 1.0f}; // "dir"
    Vector3 up{0.0f, 1.0f, 0.0f};        // "vup"
    std::optional<Anim> anim;
    // Kept as it is read; nothing fills or applies it.
    std::int32_t idt2 = 0;
    std::optional<Throw> flight;                              // "throw"
    std::vector<FxAt> fxAt;                                   // "fxAtDyn"
    float alphaTarget = 0.0f, alphaFadeTime = 0.0f;           // "dest", "changeTime1"
    float layerAlphaTarget = 0.0f, layerAlphaFadeTime = 0.0f; // "destLay", "changeTime1Lay"
    float alpha = 1.0f;
    float removeTime = 0.0f; // "timeRemove", with the elapsed time
    double removeElapsed = 0.0;
    float hiddenTime = 0.0f; // "outOfScreen"
    float animMotion = 1.0f, animMotionTarget = -1.0f, animMotionFadeTime = 1.0f, animMotionHold = 0.0f;
    std::optional<float> walkRadius; // "radius"
    bool drawShadow = true;          // "shadow"
    float spinSpeed = 0.0f;          // "rotate"
    std::vector<Layer> layers;

private:
    void WriteFlight(std::string& out, int indent) const;
    void WriteAttachedFx(std::string& out, int indent) const;
    void WriteLayers(std::string& out, int indent) const;
    void WriteAlpha(std::string& out, int indent) const;
    void ReadFlight(ParconCursor& key);
    void ReadAttachedFx(const ParconCursor& key);
    void ReadLayers(const ParconCursor& key);
    void ReadAlpha(ParconCursor& key);
};
