// `Armour`: the item that protects its wearer (type string "Armour", class bit 0x8 beside the
// item's). It adds its armour points, at least 1; body armour, helmets and shields differ by their
// item type flags only. The value ratio of a rolled value scales the points at load.
#pragma once

#include <cstdint>
#include <memory>

#include "actors/Item.h"

class Armour : public Item {
public:
    static constexpr std::uint32_t kClassBit = 0x8;

    Armour();
    ~Armour() override;

    void Free() override;
    std::unique_ptr<WorldObject> Clone() const override;
    void CopyFrom(const WorldObject& other) override;
    bool Load(const char* file, bool nameOnly) override;
    const char* GetClassName() const override { return "Armour"; }
    bool ReadKeyword(ParconCursor& record) override;
    void AfterLoad() override;
    ScriptMethod* FindScriptMethod(const char* name) override;
    std::uint32_t GetClassBit() const override { return kClassBit; }

    void ApplyGenerated(const GeneratedItem& record) override;
    // The armour line ("|" before it when text is not empty), then the durability line.
    std::string& GetInfoText(std::string& text) const override;
    void GetState(ItemParams& record) const override;
    void SetState(const ItemParams& record) override;

    static void RegisterScriptMethods(ScriptMethodRegistry& registry);
    static void InstallScriptMethods();

    std::int32_t armour = 1;
};
