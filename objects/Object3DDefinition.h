// The keywords of an Object3D definition file and the lines an Object3D adds to a location's
// object-list file, read into plain values. `Object3D::ReadKeyword` and
// `Object3D::ReadStateKeyword` apply what these readers give; keeping the reading apart lets it
// be tested and fuzzed without models, effects or a location.
//
// Reading follows the definition format's rules: a value that a keyword requires and that is
// missing raises the cursor's missing-data error (core/text/Parcon.h), the program's error for a
// broken definition. A required text given as a list instead of a text is no text: the keyword is
// consumed without effect (kind kIgnored). Texts are copied into std::string, so names of any
// length are kept whole.
#pragma once

#include <optional>
#include <string>

#include "core/math/Matrix.h"

class ParconCursor;

// The texture a "particle" entry uses when it names none (or an empty name).
inline constexpr const char* kDefaultParticleTexture = "data\\bitmap\\fx\\particle";

// One "particle" entry, kept until the object is finished loading.
struct ParticleDef {
    std::string name;
    std::string file;
    std::string bone;
    bool flag = false;
    float lifeTime = 0.0f;
    float emissionTime = 0.0f;
    std::string texture = kDefaultParticleTexture;
};

// One keyword of a definition, read.
struct Object3DKeyword {
    enum Kind {
        kNotMine,                // not an Object3D keyword: the base classes read it
        kIgnored,                // an Object3D keyword whose text is missing: consumed, no effect
        kModel,                  // text = model description file
        kShadow,                 // number = kind, value = second value (kind 2 only)
        kDrawShadow,             // flag
        kTransparent,            // flag
        kStandardAnim,           // text = animation name
        kAttachedModel,          // text = file, bone = child bone, hostBone, name (optional), flag = visible
        kParticle,               // particle
        kCylinderFromPathPos,    // value
        kCylinderFromPathPosCol, // value
        kManipModel,             // text = effect file
        kLayer,                  // text = layer name
        kFxStatic,               // text = effect file, value = height, bone (optional), name (optional)
    };
    Kind kind = kNotMine;
    std::string text;
    std::string bone;
    std::string hostBone;
    std::optional<std::string> name;
    std::optional<std::string> boneName;
    int number = 0;
    float value = 0.0f;
    bool flag = false;
    ParticleDef particle;
};

// Reads the keyword of the list the cursor stands on (the cursor at the list's name).
Object3DKeyword ReadObject3DKeyword(ParconCursor& record);

// The next three numbers of the cursor as x, y, z.
Vector3 NextVector(ParconCursor& record);

// An Object3D's own values in an object-list file.
struct Object3DStateLines {
    float angleUp = 0.0f;
    float angle = 0.0f;
    float scale = 1.0f;
    Vector3 up{0.0f, 1.0f, 0.0f};
    Vector3 direction{0.0f, 0.0f, 1.0f};
    Vector3 position;
};

// The six lines after the base lines: angleUp, angle, scale, vup, dir, pos, each " (key ...)\n"
// with three decimals.
std::string FormatObject3DStateLines(const Object3DStateLines& lines);

// One object-list keyword of an Object3D (the cursor at the list's name).
struct Object3DStateKeyword {
    enum Kind { kNotMine, kAngleUp, kAngle, kScale, kPosition, kDirection, kUp };
    Kind kind = kNotMine;
    float value = 0.0f;
    Vector3 vector;
};
Object3DStateKeyword ReadObject3DStateKeyword(ParconCursor& record);
