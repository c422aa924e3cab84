// `ToDestroy`: the Object3D with hit points that takes damage and dies (type string "ToDestroy",
// class bit 0x20). On death it drops the item it holds, stops the model layers marked for removal
// on death, calls its onDie script function and has the game check its quest targets. It can
// suffer a delayed damage (damage over time in random ticks), keep hologram copies of itself, draw
// a health bar and tell missiles and actors where to aim. Moving objects, chests, mines and
// holograms derive from it.
//
// Dying: Die does not set the dead bit (0x100 of `state`); the classes that can die for good set
// it. Until then every damage that leaves no hit points dies again.
//
// Ownership: the object owns its die sounds, the item file name, the held item (unregistered
// until it drops) and its delayed damage. Holograms are registered objects of the location; the
// object only lists them. Either side unlinks the other when it goes, so neither ever reaches a
// freed partner whatever order the registry deletes them in.
//
// Failures: damage to an object that cannot take damage or is dead does nothing and answers 0;
// an item file that makes no item leaves no file item; a failed drop on death discards the item;
// without a location or a hologram maker no hologram is made. A health bar of an object with no
// maximum hit points (no "hp" keyword) is drawn empty.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "objects/DelayedDamage.h"
#include "objects/Object3D.h"

class HologramBase;
class Location;
class ToDestroy;

// The item a destroyable object drops when it dies, as the object's record keeps it: the items
// above this floor make the record (ActorsPort::NewDropItemRecord) and fill it from the item.
struct DropItemRecord {
    virtual ~DropItemRecord() = default;
    // Takes the item's definition file and parameters (item null: the record is emptied).
    virtual void Store(const GameObject* item) = 0;
    // The item made again from the record in the location's registry, not registered; false
    // (item untouched) without a location or a file, or when the file makes no item.
    virtual bool Recreate(Location* location, std::unique_ptr<GameObject>& item) const = 0;
    // Appends the record as an entry "(key TYPE ...)" at the indentation; nothing without a file.
    virtual void WriteNamed(std::string& out, int indent, const char* key) const = 0;
    // One key list of the entry (the cursor on its name); true when the record took it.
    virtual bool ReadKey(ParconCursor& key) = 0;
    virtual std::unique_ptr<DropItemRecord> Copy() const = 0;
};

// One hologram of a destroyable object, as its source's record keeps it: holograms have no
// record of their own and are made again from their source on restore.
struct HologramState {
    Vector3 position;
    float lifeTime = 0.0f;
    float alpha = 0.0f;
    float alphaTarget = 0.0f, alphaFadeTime = 0.0f;
    float removeTime = 0.0f, removeElapsed = 0.0f;
    // The identity key of the hi-tech item whose ability made the hologram; 0: none.
    std::int64_t madeBy = 0;

    // The entry "(hol ...)" at the indentation.
    void Write(std::string& out, int indent) const;
    // The sub-lists of a hol entry (the cursor on its name); others are skipped.
    void Read(const ParconCursor& entry);
};

// The saved part of a destroyable object: the state word, hit points, holograms, a delayed damage
// under way and the item dropped on death. Lines after Object3D's:
//   (state 1) (hp 12.0 40.0) (holograms (hol ...) ...) (delayDamage ...) (onDieItem TYPE ...)
struct ToDestroyState : Object3DState {
    static constexpr std::uint32_t kToDestroyFlag = 0x80;
    static constexpr std::uint32_t kDeadState = 0x100;

    ToDestroyState() { flags |= kToDestroyFlag; }
    ToDestroyState(const ToDestroyState& other);
    ToDestroyState& operator=(const ToDestroyState&) = delete;

    std::int32_t state = 0;
    float hp = 0.0f;
    float maxHp = 0.0f;
    std::vector<HologramState> holograms;
    std::optional<DelayedDamage> delayedDamage;
    std::unique_ptr<DropItemRecord> onDieItem;

    // Whether the saved object was alive (its dead bit clear).
    bool IsLiving() const { return (static_cast<std::uint32_t>(state) & kDeadState) == 0; }
    // One entry per hologram of the object, in the object's order.
    void StoreHolograms(const ToDestroy& owner);
    // A new hologram of the object per entry, with its saved values; the maker's identity key is
    // kept in the hologram (HologramBase::savedMakerKey) until the links are resolved.
    void RestoreHolograms(ToDestroy& owner) const;
    // The record of the item (none: no record).
    void StoreOnDieItem(const GameObject* item);

    void Write(std::string& out, int indent) const override;
    bool ReadKey(ParconCursor& key) override;
};

// The layout of a health bar in screen pixels: the outer rectangle and the inner span it fills.
struct HealthBarLayout {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t innerLeft = 0, innerRight = 0;
    std::int32_t filled = 0; // pixels of the inner span filled from innerLeft
};

// The health bar around the screen point for a screen of width x height pixels.
HealthBarLayout LayoutHealthBar(int screenWidth, int screenHeight, float sx, float sy, float hp, float maxHp);

class ToDestroy : public Object3D {
public:
    static constexpr std::uint32_t kClassBit = 0x20;
    static constexpr std::uint32_t kDeadState = 0x100;
    static constexpr std::uint32_t kEventFxStates = 0x730;
    static constexpr std::uint32_t kSaveFlag = 0x80;

    ToDestroy();
    ~ToDestroy() override;

    // ---------------------------------------------------------------- life cycle
    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    void AfterLoad() override;
    const char* GetClassName() const override { return "ToDestroy"; }
    bool ReadKeyword(ParconCursor& record) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void SetPosition(const Vector3& position) override;
    // Object3D's placement (exact: keep the walk-area record's point when it has one), then the
    // walk-area record takes the object's radius and class bits.
    void PlaceExact(const Vector3& position, bool exact);
    void LinkToSectors() override;
    void OnAddedToLocation() override;
    void OnRemovedFromLocation() override;
    bool OnAnimEvent(int kind, const AnimEvent& event) override;
    bool WantsEventFx() const override
    {
        return Object3D::WantsEventFx() || (static_cast<std::uint32_t>(state) & kEventFxStates) != 0;
    }
    std::uint32_t ShadowStates() const override { return static_cast<std::uint32_t>(state); }
    void Update() override;
    // The dead are no target of a click (an attack, a talk or a take refuses them): a body lying on
    // the ground is passed over by the cursor, so that a click reaches what lies by it (what it
    // dropped) or the ground.
    void FillView(Object3DView& view) override;

    std::unique_ptr<GameObjectState> CreateStateRecord() const override;
    void SaveState(GameObjectState& record) const override;
    void RestoreState(const GameObjectState& record) override;
    void ResolveStateLinks(GameObjectState& record,
                           const std::vector<std::unique_ptr<GameObjectState>>& records) override;

    // ---------------------------------------------------------------- damage and death
    // The applied amount (0 when the object cannot take damage or is dead). The attacker's fight
    // skill and the no-parry flag are for the classes that defend themselves (actors); a skill
    // is fractional (skill factors of volleys), so it is never cut to an integer on the way.
    virtual float TakeDamage(float amount, const Vector3* hitPoint = nullptr, GameObject* attacker = nullptr,
                             std::uint32_t energyKind = 0, float attackerSkill = 0.0f, bool noParry = false);
    // The guard reaction after a parried blow; nothing here.
    virtual void TryBlock(const Vector3* /*from*/, GameObject* /*attacker*/, std::uint32_t /*energyKind*/,
                          float /*attackerSkill*/)
    {}
    // The reaction to a blow that did not kill (the attacker's skill); true when it started one.
    virtual bool OnHit(float /*attackerSkill*/) { return false; }
    virtual void Die();
    bool IsLiving() const override { return (static_cast<std::uint32_t>(state) & kDeadState) == 0; }
    virtual void SetMaxHp(float value) { maxHp = value; }
    virtual void GetAimPoint(Vector3& out) const;
    virtual void Resurrect() {}
    virtual bool GetInfoText(std::string& /*buffer*/) const { return false; }

    void SetDelayedDamage(float duration, float shortest, float longest, float lowest, float highest,
                          std::uint32_t energyKind);
    // Makes the held item afresh (from the item file and the chance of a random item).
    void CreateItems();
    // Draws the health bar around the object's screen point (opacity 0 to 1).
    void DrawHealthBar(std::uint32_t barColour, float opacity) const;

    // ---------------------------------------------------------------- holograms
    // A hologram of the object at the position, registered and listed; none without a location or
    // a hologram maker.
    HologramBase* CreateHologram(const Vector3& position);
    // Lists the hologram (it records this object as its source) and answers its number.
    std::int32_t AddHologram(HologramBase& hologram);
    // Takes the hologram out of the list; false when it is not listed here.
    bool RemoveHologram(HologramBase& hologram);
    // Unlinks every hologram and removes the registered ones from their registry.
    void DeleteHolograms();
    const std::vector<HologramBase*>& Holograms() const { return holograms; }

    // Fills the method registry's table of ToDestroy (registrar of ScriptClassId::ToDestroy).
    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    // ---------------------------------------------------------------- fields
    std::vector<std::string> dieSounds;
    std::vector<HologramBase*> holograms;
    std::int32_t hologramCounter = 0;
    std::int32_t maxHolograms = -1;
    float itemChance = 0.0f;
    float itemLevelFactor = 0.0f;
    std::unique_ptr<GameObject> heldItem;
    std::optional<std::string> itemOnDieFile;
    float timeRemoveAfterDie = 0.0f;
    ScriptEventHandler onDie;
    float targetHeight = 0.65f;
    // Read by every frame: the state word, the hit points and the delayed damage, last, starting
    // a cache line that the per-frame fields of a moving object go on to fill.
    alignas(64) std::int32_t state = 1;
    float hp = 0.0f;
    float maxHp = 0.0f;
    std::unique_ptr<DelayedDamage> delayedDamage;
    bool canGetDamage = true;

protected:
    void CopyDestroyPart(const ToDestroy& other);
};

// The base of holograms: a destroyable copy that keeps its source object, its number, its
// remaining life time and its fade-in time. It unlinks itself from its source when it goes.
class HologramBase : public ToDestroy {
public:
    static constexpr std::uint32_t kClassBit = 0x4000;

    HologramBase() { typeMask |= kClassBit; }
    ~HologramBase() override;
    const char* GetClassName() const override { return "Hologram"; }
    std::uint32_t GetClassBit() const override { return kClassBit; }
    void OnRemovedFromLocation() override;

    // The hi-tech item that made the hologram (null: none); the holograms built above this floor
    // keep it.
    virtual const GameObject* Maker() const { return nullptr; }
    virtual void SetMaker(const GameObject* /*item*/) {}

    ToDestroy* source = nullptr;
    std::int32_t number = 0;
    float lifeTime = 10.0f;
    float fadeInTime = 0.5f;
    // A restored hologram's maker as the identity key its source's record kept (0: none), until
    // the restore's links are resolved and it becomes the maker made again from that key.
    std::int64_t savedMakerKey = 0;
};
