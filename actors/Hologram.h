// `Hologram`: a decoy copy of another object (type string "Hologram", class bit 0x4000). It
// stands at its own place but shows its source's model, fainter, for a limited or unlimited time.
// It cannot be destroyed by damage: blows against it drain its source's energy (twice the damage)
// and send half of a melee blow back to the attacker; when the source runs out of energy, or the
// life time ends, it fades out and is removed from its location.
//
// Holograms are made by ToDestroy::CreateHologram (through the actors port's NewHologram) and
// registered in their location; the source keeps the list of its holograms. The source link is
// cleared by the source when it goes (ToDestroy::DeleteHolograms). The hi-tech item that made the
// hologram is held by the source (a carried item has no id of the location): it tells the
// source's holograms to forget it when it leaves its holder or is deleted (ForgetMaker). A
// registered object as maker is held by its id and looked up when needed. Neither link dangles.
//
// AIs treat holograms as enemies of the source's classes (decoys); an AI that resists hi-tech, or
// was hit in the last seconds, ignores them.
#pragma once

#include <cstdint>

#include "objects/ToDestroy.h"

class Hologram : public HologramBase {
public:
    Hologram();
    ~Hologram() override;

    void Free() override;
    void Update() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    void OnRemovedFromLocation() override;
    std::unique_ptr<GameObjectState> CreateStateRecord() const override { return nullptr; }
    void SyncAnimation() override {}
    bool OnAnimEvent(int /*kind*/, const AnimEvent& /*event*/) override { return false; }
    void DrawModel(int pass, std::uint32_t tint) override;
    bool GetModelMatrix(Matrix43& out) const override;
    void GetBoundingBox(Vector3& boxMin, Vector3& boxMax) const override;
    float TakeDamage(float amount, const Vector3* hitPoint = nullptr, GameObject* attacker = nullptr,
                     std::uint32_t energyKind = 0, float attackerSkill = 0.0f, bool noParry = false) override;
    void Die() override {}

    // Fades the alpha to 0 over the fade time and starts the removal countdown of the same time.
    void Dissolve();
    // The hi-tech item that made the hologram (null: none). A registered maker is found again by
    // its id (null once it has left the hologram's location); a carried one is kept until it
    // tells the hologram to forget it.
    void SetMadeBy(const GameObject* item);
    GameObject* MadeBy() const;
    const GameObject* Maker() const override { return MadeBy(); }
    void SetMaker(const GameObject* item) override { SetMadeBy(item); }
    // Forgets the maker when it is that item.
    void ForgetMaker(const GameObject& item);
    // Every hologram of the source made by the item forgets it (the item leaves its holder).
    static void ForgetMakerInHolograms(const ToDestroy& source, const GameObject& item);

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    float fadeTime = 0.5f;
    float drawAlpha = 0.0f;
    float boundingRadius = 0.0f;
    std::int32_t madeById = 0; // a registered maker's id; 0: none, or a carried maker

private:
    const GameObject* madeBy_ = nullptr;
};
