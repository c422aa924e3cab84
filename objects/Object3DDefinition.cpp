/*
 * Turns single records of a definition or of saved object state into plain tagged values, without
 * touching any object. ReadObject3DKeyword and ReadObject3DStateKeyword compare the list's name
 * with the known keywords and read the values that belong to it; the kind in the result tells the
 * caller which fields count. The cursor is the shared state: each read moves it on, so the helpers
 * must read in the order the values are written. FormatObject3DStateLines writes the lines that
 * ReadObject3DStateKeyword takes back one at a time.
 */
#include "objects/Object3DDefinition.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text/Parcon.h"

namespace {

// The number of values after the list's name.
std::size_t ValueCount(const ParconCursor& record)
{
    const ParconNode* list = record.List();
    // The list's count includes its name: a name and three values count 4 and give 3. The test for
    // zero keeps the unsigned subtraction from wrapping on an empty list.
    return list && list->Count() > 0 ? list->Count() - 1 : 0;
}

// Compares whole words and case, so "angle" does not match "angleUp" and the order of the tests
// below does not matter.
bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// A required text: the missing-data error when absent; false when a list stands there.
bool NextText(ParconCursor& record, std::string& out)
{
    const char* text = record.NextString();
    if (!text) return false;
    out = text;
    return true;
}

// Three required texts read in turn, each whatever the ones before it were (a list in place of one
// does not stop the reading of the next): true when all three were texts.
bool NextThreeTexts(ParconCursor& record, std::string& first, std::string& second, std::string& third)
{
    // Kept in separate variables because chaining the calls with && would stop at the first
    // failure and leave the cursor short of the values that follow.
    const bool a = NextText(record, first);
    const bool b = NextText(record, second);
    const bool c = NextText(record, third);
    return a && b && c;
}

// Three required texts, then an optional name and an optional flag. With three or four values the
// flag stays true; a fifth value of 0 makes it false. If a required text is a list, the record is
// marked ignored, but the rest is still read.
Object3DKeyword ReadAttachedModel(ParconCursor& record)
{
    Object3DKeyword k;
    k.kind = Object3DKeyword::kAttachedModel;
    const std::size_t values = ValueCount(record);
    const bool ok = NextThreeTexts(record, k.text, k.bone, k.hostBone);
    if (!ok) k.kind = Object3DKeyword::kIgnored;
    k.flag = true;
    if (values >= 4) {
        if (const char* name = record.NextString()) k.name = name;
        if (values >= 5) k.flag = record.NextInt() != 0;
    }
    return k;
}

Object3DKeyword ReadParticle(ParconCursor& record)
{
    Object3DKeyword k;
    k.kind = Object3DKeyword::kParticle;
    ParticleDef& p = k.particle;
    const std::size_t values = ValueCount(record);
    const bool ok = NextThreeTexts(record, p.name, p.file, p.bone);
    p.flag = record.NextInt() != 0;
    p.lifeTime = record.NextFloat();
    p.emissionTime = record.NextFloat();
    // Three texts, the flag and two times make six values, so a texture is present only from the
    // seventh on.
    if (values >= 7) {
        // An empty name (a string cut off by the end of its line or file) names no texture.
        if (const char* texture = record.NextString(); texture && *texture) p.texture = texture;
    }
    if (!ok) k.kind = Object3DKeyword::kIgnored;
    return k;
}

Object3DKeyword ReadFxStatic(ParconCursor& record)
{
    Object3DKeyword k;
    k.kind = NextText(record, k.text) ? Object3DKeyword::kFxStatic : Object3DKeyword::kIgnored;
    if (record.HasNext()) {
        const char* second = record.NextString();
        // Only digits with at most one '.' make a height; anything else (-1 too) names a bone.
        if (record.IsNumber())
            k.value = std::strtof(second ? second : "0", nullptr);
        else if (second)
            k.boneName = second;
    }
    if (record.HasNext()) {
        if (const char* name = record.NextString()) k.name = name;
    }
    return k;
}

Object3DKeyword TextKeyword(ParconCursor& record, Object3DKeyword::Kind kind)
{
    Object3DKeyword k;
    k.kind = NextText(record, k.text) ? kind : Object3DKeyword::kIgnored;
    return k;
}

// Any integer other than 0 switches the flag on.
Object3DKeyword FlagKeyword(ParconCursor& record, Object3DKeyword::Kind kind)
{
    Object3DKeyword k;
    k.kind = kind;
    k.flag = record.NextInt() != 0;
    return k;
}

Object3DKeyword FloatKeyword(ParconCursor& record, Object3DKeyword::Kind kind)
{
    Object3DKeyword k;
    k.kind = kind;
    k.value = record.NextFloat();
    return k;
}

} // namespace

Vector3 NextVector(ParconCursor& record)
{
    Vector3 v;
    // Separate statements fix the reading order as x, y, z; as arguments of one function call the
    // reads could run in any order.
    v.x = record.NextFloat();
    v.y = record.NextFloat();
    v.z = record.NextFloat();
    return v;
}

Object3DKeyword ReadObject3DKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    // A record without a list or name gives a default keyword, as does an unknown name at the end,
    // and no value is read from it.
    if (!key) return Object3DKeyword{};
    if (Is(key, "model")) return TextKeyword(record, Object3DKeyword::kModel);
    if (Is(key, "shadow")) {
        Object3DKeyword k;
        k.kind = Object3DKeyword::kShadow;
        k.number = record.NextInt();
        // Only kind 2 carries a second value. For other numbers nothing more is read and value
        // keeps its default.
        if (k.number == 2) k.value = record.NextFloat();
        return k;
    }
    if (Is(key, "drawShadow")) return FlagKeyword(record, Object3DKeyword::kDrawShadow);
    if (Is(key, "transparent")) return FlagKeyword(record, Object3DKeyword::kTransparent);
    if (Is(key, "standardAnim")) return TextKeyword(record, Object3DKeyword::kStandardAnim);
    if (Is(key, "attachedModel")) return ReadAttachedModel(record);
    if (Is(key, "particle")) return ReadParticle(record);
    if (Is(key, "cylinderFromPathPos")) return FloatKeyword(record, Object3DKeyword::kCylinderFromPathPos);
    if (Is(key, "cylinderFromPathPosCol")) return FloatKeyword(record, Object3DKeyword::kCylinderFromPathPosCol);
    if (Is(key, "manipModel")) return TextKeyword(record, Object3DKeyword::kManipModel);
    if (Is(key, "layer")) return TextKeyword(record, Object3DKeyword::kLayer);
    if (Is(key, "fxStatic")) return ReadFxStatic(record);
    return Object3DKeyword{};
}

// The names written here must stay equal to those tested in ReadObject3DStateKeyword. Three
// decimals are kept, so 0.12345 is saved as 0.123 and comes back rounded. The text is limited to
// the buffer, at most 511 characters.
std::string FormatObject3DStateLines(const Object3DStateLines& s)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  " (angleUp %.3f)\n (angle %.3f)\n (scale %.3f)\n (vup %.3f %.3f %.3f)\n (dir %.3f %.3f %.3f)\n"
                  " (pos %.3f %.3f %.3f)\n",
                  s.angleUp, s.angle, s.scale, s.up.x, s.up.y, s.up.z, s.direction.x, s.direction.y, s.direction.z,
                  s.position.x, s.position.y, s.position.z);
    return buf;
}

// Handles one line on its own, so the lines may come in any order. An unknown name returns the
// default kind with its values unread.
Object3DStateKeyword ReadObject3DStateKeyword(ParconCursor& record)
{
    Object3DStateKeyword k;
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (!key) return k;
    if (Is(key, "angleUp")) {
        k.kind = Object3DStateKeyword::kAngleUp;
        k.value = record.NextFloat();
    } else if (Is(key, "angle")) {
        k.kind = Object3DStateKeyword::kAngle;
        k.value = record.NextFloat();
    } else if (Is(key, "scale")) {
        k.kind = Object3DStateKeyword::kScale;
        k.value = record.NextFloat();
    } else if (Is(key, "pos")) {
        k.kind = Object3DStateKeyword::kPosition;
        k.vector = NextVector(record);
    } else if (Is(key, "dir")) {
        k.kind = Object3DStateKeyword::kDirection;
        k.vector = NextVector(record);
    } else if (Is(key, "vup")) {
        k.kind = Object3DStateKeyword::kUp;
        k.vector = NextVector(record);
    }
    return k;
}
