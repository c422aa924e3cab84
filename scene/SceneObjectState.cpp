/*
 * Turns a scene object's saved state into key lines and back. Write and ReadKey both branch on
 * RecordKind, which derives the kind from the inherited flags, so the two have to agree on the
 * keys and the value order of each kind. Writing starts with the base record and the static lines,
 * while reading tries the kind's own keys first, then the static ones, then the base class. A key
 * absent from the input leaves its field untouched, so omitted defaults read back correctly only
 * into a newly constructed record.
 */
#include "scene/SceneObjectState.h"

#include <string_view>

#include "core/text/Parcon.h"
#include "scene/MdlFrameAnim.h"
#include "scene/SoundPoint.h"

void SceneObjectState::SetAnim(const MdlFrameAnim* animation)
{
    if (!animation) {
        anim.reset();
        return;
    }
    // An unnamed animation is still kept in memory with an empty name, but Write then emits no
    // anim line, so it is gone after a save and load. The play count is the total length over one
    // pass: end 6 with duration 2 gives 3.
    Anim a;
    a.name = animation->Name() ? animation->Name() : "";
    a.time = animation->playedTime;
    // One pass of a one-frame animation takes no time: it plays once.
    a.cycles = animation->duration > 0.0f ? animation->end / animation->duration : 1.0f;
    a.speed = animation->speed;
    anim = a;
}

void SceneObjectState::SetTexture(const char* name)
{
    if (name)
        txr = std::string(name);
    else
        txr.reset();
}

SceneObjectState::Kind SceneObjectState::RecordKind() const
{
    // Sound-point (0x15) and teleport (0x45) flags also contain the model bit 0x4, so that bit is
    // tested last. Tested first, 0x45 would come out as a model and lose its active and runing
    // lines.
    if (flags & 0x8) return Kind::kMovingEffect;
    if (flags & 0x10) return Kind::kSoundPoint;
    if (flags & 0x40) return Kind::kTeleport;
    if (flags & 0x4) return Kind::kModel;
    return Kind::kPlain;
}

void SceneObjectState::Write(std::string& out, int indent) const
{
    ObjectState::Write(out, indent);
    if (acceptOnPath != -1) statefile::AppendKey(out, indent, "acceptOnPath", statefile::Int(acceptOnPath));
    if (mapVis) statefile::AppendKey(out, indent, "mapVis", "1");
    switch (RecordKind()) {
    case Kind::kModel:
        if (anim && !anim->name.empty())
            statefile::AppendKey(out, indent, "anim",
                                 statefile::Quote(anim->name) + ' ' + statefile::Float(anim->time, 3) + ' ' +
                                     statefile::Float(anim->cycles, 2) + ' ' + statefile::Float(anim->speed, 2));
        if (txr) statefile::AppendKey(out, indent, "txr", statefile::Quote(*txr));
        break;
    case Kind::kSoundPoint:
        statefile::AppendKey(out, indent, "state", SoundStateName(soundState));
        // A point switched off says so (readers that do not know the key pass over it); one
        // switched on writes no line.
        if (!enabled) statefile::AppendKey(out, indent, "enabled", "0");
        break;
    case Kind::kTeleport:
        if (active) statefile::AppendKey(out, indent, "active", "1");
        if (running) statefile::AppendKey(out, indent, "runing", "1");
        break;
    case Kind::kMovingEffect: statefile::AppendKey(out, indent, "enabled", enabled ? "1" : "0"); break;
    case Kind::kPlain: break;
    }
}

bool SceneObjectState::ReadKey(ParconCursor& key)
{
    const char* keyName = key.List() ? key.List()->Name() : nullptr;
    if (!keyName) return false;
    const std::string_view name(keyName);
    switch (RecordKind()) {
    case Kind::kModel:
        if (ReadModelKey(name, key)) return true;
        break;
    case Kind::kSoundPoint:
        if (name == "state") {
            soundState = SoundStateFromName(key.NextString());
            return true;
        }
        if (name == "enabled") {
            enabled = key.NextInt() != 0;
            return true;
        }
        break;
    case Kind::kTeleport:
        if (name == "active") {
            active = key.NextInt() != 0;
            return true;
        }
        if (name == "runing") {
            running = key.NextInt() != 0;
            return true;
        }
        break;
    case Kind::kMovingEffect:
        if (name == "enabled") {
            enabled = key.NextInt() != 0;
            return true;
        }
        break;
    case Kind::kPlain: break;
    }
    // A key the kind did not take ends up here: an anim key in a sound-point record is offered to
    // the static keys and the base class, but never to ReadModelKey.
    return ReadStaticKey(name, key) || ObjectState::ReadKey(key);
}

bool SceneObjectState::ReadModelKey(std::string_view name, ParconCursor& key)
{
    if (name == "anim") {
        // Values are taken by position, in the order Write puts them. Filling a local first means
        // a repeated anim key replaces the earlier one whole.
        Anim read;
        const char* animName = key.NextString();
        read.name = animName ? animName : "";
        read.time = key.NextFloat();
        read.cycles = key.NextFloat();
        read.speed = key.NextFloat();
        anim = std::move(read);
        return true;
    }
    if (name == "txr") {
        const char* set = key.NextString();
        SetTexture(set);
        return true;
    }
    return false;
}

bool SceneObjectState::ReadStaticKey(std::string_view name, ParconCursor& key)
{
    if (name == "acceptOnPath") {
        acceptOnPath = key.NextInt();
        return true;
    }
    if (name == "mapVis") {
        mapVis = key.NextInt() != 0;
        return true;
    }
    return false;
}
