// What a scene object keeps in a save game: the fields of the static save-state records (the
// plain static record, the model record with its frame animation and texture set, and the
// sound-point and teleport records built on it) in one flat record.
//
// Scene objects fill it (SceneObject::SaveState) and take it back (SceneObject::RestoreState);
// the location state owns the records, keyed by `flags` (the record kind) and `id` (the object's
// saved id), and writes them to the game-state file and reads them back (Write, ReadKey).
//
// The kind decides which key lines a record writes and reads, after the plain static lines (id;
// acceptOnPath only when it is not -1; mapVis only when shown, as 1):
// - model: "anim" (name, time, play count, speed) when an animation is kept, "txr" when a texture
//   set is kept;
// - sound point: "state" (PLAYING, STOPED, PAUSED or UNKNOW), always, then "enabled 0" when the
//   point is switched off (a point switched on writes no such line; a file without it reads as on);
// - teleport: "active" and "runing", each only when set;
// - moving terrain effect: "enabled", always.
// Sound-point and teleport records keep the model fields only in memory: neither writes nor reads
// them. Keys a kind does not know are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/ObjectState.h"

class MdlFrameAnim;

struct SceneObjectState : ObjectState {
    // Record kinds (the flags of the game's static records).
    enum : std::uint32_t {
        kStatic = 0x1,
        kModel = 0x5,
        kSoundPoint = 0x15,
        kTeleport = 0x45,
        kMovingEffect = 0x9, // the switchable terrain effects: the static fields and `enabled`
    };

    // A model's frame animation: its name, the time played, the play count (play length / one
    // pass) and the speed factor.
    struct Anim {
        std::string name;
        float time = 0.0f;
        float cycles = 0.0f;
        float speed = 1.0f;
    };

    explicit SceneObjectState(std::uint32_t kind = kStatic) : ObjectState(kind) {}

    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;

    // With an animation: the anim part taken from it; with null: no anim part.
    void SetAnim(const MdlFrameAnim* animation);
    // A copy of the name, or none.
    void SetTexture(const char* name);

    std::int32_t acceptOnPath = -1; // the walk mask; -1 the default
    bool mapVis = false;
    std::optional<Anim> anim;       // model records
    std::optional<std::string> txr; // model records: the texture set shown
    std::int32_t soundState = 0;    // sound-point records: 0 none, 1 playing, 2 stopped, 3 paused
    bool active = false;            // teleport records
    bool running = false;           // teleport records: a teleport was under way ("runing")
    bool enabled = true;            // moving-effect and sound-point records: the object's switch

private:
    // Which record the flags make of it, tested in the tag table's order.
    enum class Kind { kPlain, kModel, kSoundPoint, kTeleport, kMovingEffect };
    Kind RecordKind() const;
    bool ReadModelKey(std::string_view name, ParconCursor& key);
    bool ReadStaticKey(std::string_view name, ParconCursor& key);
};

// The plain static record is the flat record with the plain kind.
using StaticObjectState = SceneObjectState;

// The saved states of a location, by saved id (the game's location state implements it).
class SceneStateLookup {
public:
    virtual ~SceneStateLookup() = default;
    // The record of that saved id, or null.
    virtual const SceneObjectState* Find(std::int32_t savedId) const = 0;
    // The record of that saved id was applied to the scene object of that id (a restore or a
    // load with the state); the state answers saved references to it until its links are cleared.
    virtual void NoteApplied(std::int32_t /*savedId*/, std::int32_t /*objectId*/) const {}
};
