/*
 * Keeps one number, the armour points, on top of what Item already does. The value comes from the
 * definition, is scaled after loading, may be replaced by a rolled one, and is then shown, copied
 * and saved. Each override deals with that number and leaves the rest to Item, so another field
 * added here has to pass through CopyFrom, GetState and SetState as well.
 */
#include "actors/Armour.h"

#include <algorithm>
#include <cstring>

#include "actors/ItemPrices.h"
#include "actors/ItemText.h"
#include "actors/ItemVocabulary.h"
#include "core/math/Random.h"
#include "core/script/MethodRegistry.h"
#include "core/text/Local.h"
#include "core/text/Parcon.h"

namespace {
ScriptClassMethods* armourMethods = nullptr;
} // namespace

Armour::Armour() { typeMask |= kClassBit; }

Armour::~Armour() = default;

void Armour::Free() { Item::Free(); }

bool Armour::Load(const char* file, bool nameOnly)
{
    Free();
    return Item::Load(file, nameOnly);
}

bool Armour::ReadKeyword(ParconCursor& record)
{
    const char* key = record.List() ? record.List()->Name() : nullptr;
    if (key && std::strcmp(key, "armour") == 0) {
        armour = record.NextInt();
        return true;
    }
    return Item::ReadKeyword(record);
}

void Armour::AfterLoad()
{
    Item::AfterLoad();
    // The product is formed in double and clamped before it becomes an int32 again, so a large
    // ratio cannot overflow. A result of 0 or less is raised to 1.
    armour = std::max(1, ClampToInt32(static_cast<double>(armour) * valueRatio));
}

std::unique_ptr<WorldObject> Armour::Clone() const
{
    auto copy = std::make_unique<Armour>();
    copy->CopyFrom(*this);
    return copy;
}

void Armour::CopyFrom(const WorldObject& other)
{
    Item::CopyFrom(other);
    if (const auto* o = dynamic_cast<const Armour*>(&other)) armour = o->armour;
}

void Armour::ApplyGenerated(const GeneratedItem& record)
{
    // Without a base property the armour keeps its definition's value, as a weapon its damage.
    if (record.basePropertyKind != kBasePropertyNone)
        armour = RandomInt(ClampToInt32(record.baseMin), ClampToInt32(record.baseMax));
    Item::ApplyGenerated(record);
}

std::string& Armour::GetInfoText(std::string& text) const
{
    if (const char* format = localStrings.Get("c._armour", true)) {
        if (!text.empty()) text += "|";
        text += FormatTooltipOrKey(format, "c._armour", {armour});
    }
    return Item::GetInfoText(text);
}

void Armour::GetState(ItemParams& record) const
{
    Item::GetState(record);
    // A record without the armour bit is left alone here and ignored in SetState, so its armour
    // field counts only when the bit is set.
    if (record.kindFlags & kClassBit) record.armour = armour;
}

void Armour::SetState(const ItemParams& record)
{
    Item::SetState(record);
    if (record.kindFlags & kClassBit) armour = record.armour;
}

ScriptMethod* Armour::FindScriptMethod(const char* name)
{
    // The table stays null until RegisterScriptMethods has run; until then every lookup goes
    // straight to Item.
    if (armourMethods)
        if (ScriptMethod* m = ScriptMethodRegistry::FindMethod(armourMethods, name)) return m;
    return Item::FindScriptMethod(name);
}

void Armour::RegisterScriptMethods(ScriptMethodRegistry& registry)
{
    armourMethods = registry.BeginClass();
    armourMethods->className = "Armour";
}

void Armour::InstallScriptMethods()
{
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Armour, RegisterScriptMethods);
}
