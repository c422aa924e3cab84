// The records an Object3D keeps on the bones of its model: further models hung on a bone
// (weapons, armour, a stick in a hand) and particle sprays that follow a bone.
//
// Ownership: an AttachedModel owns its model instance unless it is borrowed (an item lends the
// model of an equipped item and takes it back); a BoneParticle owns its particle effect, which is
// never put in the program-wide particle list: the object advances it in its update, draws it in
// the blended pass and deletes it when the slot is emptied or the object is freed. Bones belong to
// the skeletons of the models and are only referred to.
#pragma once

#include <memory>
#include <optional>
#include <string>

class CalBone;
class Cal3DModel;
class Object3D;
class ParticleEffect;

struct AttachedModel {
    AttachedModel() = default;
    ~AttachedModel();
    AttachedModel(const AttachedModel&) = delete;
    AttachedModel& operator=(const AttachedModel&) = delete;

    // Forgets a borrowed model or destroys an owned one; forgets bones, names and owner.
    void Clear();

    Cal3DModel* model = nullptr;
    CalBone* childBone = nullptr; // the bone of the attached model fixed to the host
    CalBone* hostBone = nullptr;  // the bone of the owner's model that carries it
    std::optional<std::string> name;
    std::optional<std::string> animName; // the last animation started on it by name
    float animTime = 0.0f;
    float animSpeed = 0.0f;
    bool hidden = false;
    bool transparent = false; // the owner's flag when it was attached
    bool borrowed = false;
    Object3D* owner = nullptr;
    std::unique_ptr<Cal3DModel> owned; // the instance when not borrowed
};

// Orders attached models by name: no name first, then case-insensitive (ASCII) order.
int CompareAttachedModelName(const std::optional<std::string>& a, const std::optional<std::string>& b);

struct BoneParticle {
    BoneParticle();
    ~BoneParticle();
    BoneParticle(const BoneParticle&) = delete;
    BoneParticle& operator=(const BoneParticle&) = delete;

    std::optional<std::string> name;        // a slot without a name is not found by name
    std::unique_ptr<ParticleEffect> effect; // a slot without an effect is free
    CalBone* bone = nullptr;
};
