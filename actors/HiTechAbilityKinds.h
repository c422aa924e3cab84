// The eleven hi-tech ability kinds. Each changes the world in its Run; the kinds that keep running
// (BULLET_TIME, INVISIBLE, SHIELD, HOLOGRAM) undo their change in their Stop. Every stop of a
// kind (FLASH's excepted, which is the base stop) acts only while the item still has a holder:
// an ability whose item was dropped while running ignores stop requests. The item's holder is
// told to undo the change when the item leaves it (HiTech::OnLeftHolder), so nothing it did
// stays behind with nobody to stop it.
//
// Kinds that end at once (their run answers false) are finished right after the run and the item
// is stopped with its stop effects at the next frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "actors/HiTechAbility.h"

class Hologram;

// A range of a kind's own value that the item's level interpolates (current = min + (max - min) x
// t); until the level is first set, current is the constructor's default.
struct LevelRange {
    float minimum = 0.0f, maximum = 0.0f, current = 0.0f;
    void Scale(float t) { current = minimum + (maximum - minimum) * t; }
};

// Opens the hero's inventory in the identifying cursor mode.
class AbilityScanerItem : public HiTechAbility {
public:
    // The item cursor mode: identify (4), bit 8 and the WEAPON, ARMOUR and BIOCHIP categories.
    static constexpr std::uint32_t kIdentifyCursorMode = 0x1044000Cu;
    AbilityScanerItem();
    std::unique_ptr<HiTechAbility> Clone() const override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
};

// Stops a living enemy's animation for a time.
class AbilityFreeze : public HiTechAbility {
public:
    AbilityFreeze();
    std::unique_ptr<HiTechAbility> Clone() const override;
    void CopyFrom(const HiTechAbility& other) override;
    bool ReadKeyword(ParconCursor& record) override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
    void SetLevel(float t) override { time.Scale(t); }
    LevelRange time;
};

// Turns an actor with an AI against its own side for a time.
class AbilityPossession : public HiTechAbility {
public:
    AbilityPossession();
    std::unique_ptr<HiTechAbility> Clone() const override;
    void CopyFrom(const HiTechAbility& other) override;
    bool ReadKeyword(ParconCursor& record) override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
    void SetLevel(float t) override { time.Scale(t); }
    LevelRange time;
};

// Slows the whole game to hitech::kBulletTimeScale while it runs.
class AbilityBulletTime : public HiTechAbility {
public:
    AbilityBulletTime();
    std::unique_ptr<HiTechAbility> Clone() const override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void ForceRunning() override;
    void Stop(bool withEffects) override;
    bool Update(float) override { return true; }
};

// Hurts and alerts the enemies in a square around the holder.
class AbilityFlash : public HiTechAbility {
public:
    AbilityFlash();
    std::unique_ptr<HiTechAbility> Clone() const override;
    void CopyFrom(const HiTechAbility& other) override;
    bool ReadKeyword(ParconCursor& record) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void SetLevel(float t) override { dist.Scale(t); }
    LevelRange dist;
};

// Restores the holder's life and stamina.
class AbilityHeal : public HiTechAbility {
public:
    AbilityHeal();
    std::unique_ptr<HiTechAbility> Clone() const override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
};

// Opens the portal home where the holder stands.
class AbilityPortal : public HiTechAbility {
public:
    AbilityPortal();
    std::unique_ptr<HiTechAbility> Clone() const override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
};

// Fades the holder out, moves it to the picked point after the starting delay and fades it in.
class AbilityTeleport : public HiTechAbility {
public:
    AbilityTeleport();
    std::unique_ptr<HiTechAbility> Clone() const override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Start(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void Stop(bool withEffects) override;
};

// A model layer on the holder while the ability runs ("invisible", "shield").
class AbilityWithLayer : public HiTechAbility {
public:
    explicit AbilityWithLayer(const char* layer) : layer_(layer) {}
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    void ForceRunning() override;
    void Stop(bool withEffects) override;
    bool Update(float) override { return true; }
    const char* Layer() const { return layer_; }

private:
    const char* layer_;
};

class AbilityInvisible : public AbilityWithLayer {
public:
    AbilityInvisible();
    std::unique_ptr<HiTechAbility> Clone() const override;
};

// Pays damage with the holder's energy: wearEn energy per absorbed point.
class AbilityShield : public AbilityWithLayer {
public:
    static constexpr std::uint32_t kAll = 8;
    AbilityShield();
    std::unique_ptr<HiTechAbility> Clone() const override;
    void CopyFrom(const HiTechAbility& other) override;
    bool ReadKeyword(ParconCursor& record) override;
    float FilterDamage(float damage, std::uint32_t energyKind) override;
    void SetLevel(float t) override { wearEn.Scale(t); }
    bool IsLow(float energy, float energyMaximum) const override;
    std::uint32_t shieldMask = 0; // en1 1, en2 2, en3 4, all 8
    LevelRange wearEn{1.0f, 1.0f, 1.0f};
};

// Decoy copies of the holder at the picked point; runs while any of them is left.
class AbilityHologram : public HiTechAbility {
public:
    AbilityHologram();
    std::unique_ptr<HiTechAbility> Clone() const override;
    void CopyFrom(const HiTechAbility& other) override;
    bool ReadKeyword(ParconCursor& record) override;
    bool CanStart(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Run(const Vector3& position, bool groundPicked, Object3D* target, Item* other) override;
    bool Update(float dt) override;
    void Stop(bool withEffects) override;
    void SetLevel(float t) override { lifeTime.Scale(t); }
    // The holder's holograms made by this ability's item that are still there.
    std::vector<Hologram*> Made() const;
    bool missilesCollide = false;
    LevelRange lifeTime{-1.0f, -1.0f, -1.0f};
};
