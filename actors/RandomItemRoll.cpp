// The rolls of the random item tree: choosing a definition by chance and level, rolling its
// values, and making or re-rolling items with them.
//
// Every roll draws from RandomFloat and RandomInt, so a loaded random table makes it repeatable.
// The rolled integers go through the clamped conversions of actors/ItemPrices.h: whatever a file
// asks, no roll ends in a value out of range or not a number.
#include <algorithm>
#include <cmath>
#include <memory>

#include "actors/Item.h"
#include "actors/ItemPrices.h"
#include "actors/ItemVocabulary.h"
#include "actors/RandomItem.h"
#include "core/math/Random.h"
#include "location/Location.h"
#include "objects/GameObjectFactory.h"
#include "objects/ObjectRegistry.h"
#include "platform/Ascii.h"

float DispersedRoll(float base, float limit, float cut, float e)
{
    if (!(e > 0.0f)) return base;
    const float span = limit - base;
    const float d = cut - base;
    if (span == 0.0f || d == 0.0f || (span > 0.0f) != (d > 0.0f)) return cut;
    float t0 = std::fabs(d) < std::fabs(span) ? 1.0f - d / span : 0.0f;
    if (t0 != 0.0f) t0 = std::pow(t0, 1.0f / e);
    const float r = RandomFloat(t0, 1.0f);
    return base + span * (1.0f - std::pow(r, e));
}

float TwoSidedDispersedRoll(float lo, float hi, float lo2, float hi2, float v, float eDown, float eUp)
{
    const bool down = lo < v && lo2 < v;
    const bool up = hi > v && hi2 > v;
    bool goDown;
    if (down && up)
        goDown = RandomFloat(0.0f, eDown + eUp) <= eDown;
    else if (down || up)
        goDown = down;
    else
        return v;
    return goDown ? DispersedRoll(std::min(v, hi2), lo, lo2, eDown) : DispersedRoll(std::max(v, lo2), hi, hi2, eUp);
}

float BiasedDispersedRoll(float lo, float hi, float lo2, float hi2, float v, float f, float k)
{
    // A factor of 0 (a "maxFactor" of 0, a special scale of 0) would make the downward weight
    // infinite and the roll not a number.
    if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f;
    return TwoSidedDispersedRoll(lo, hi, lo2, hi2, v, f / k, f * k);
}

// ---------------------------------------------------------------- choosing

bool RandomItemDef::Matches(float& at, std::uint32_t typeMask, const char* wanted) const
{
    bool named = false;
    if (wanted) {
        if (file) {
            if (!platform::EqualNoCase(wanted, *file)) return false;
            named = true;
        } else {
            named = ItemSubKindBits(typeMask) != 0 && typeMask == itemType;
        }
    }
    if (named)
        at = std::max(occur.low, std::min(at, occur.high));
    else if (!(occur.low <= at && at <= occur.high))
        return false;
    return CategoryMatches(typeMask);
}

bool RandomItemType::HoldsFile(const char* wanted) const
{
    if (IsDefinition()) {
        const auto& def = static_cast<const RandomItemDef&>(*this);
        if (def.file && platform::EqualNoCase(wanted, *def.file)) return true;
    }
    for (const auto& child : children)
        if (child->HoldsFile(wanted)) return true;
    return false;
}

RandomItemDef* RandomItemType::Choose(float chosenLevel, std::uint32_t typeMask, const char* wanted)
{
    if (children.empty()) {
        if (!IsDefinition() || !Matches(chosenLevel, typeMask, wanted)) return nullptr;
        level = chosenLevel;
        return static_cast<RandomItemDef*>(this);
    }
    // A definition named by its file is reached whatever the chances of the branches on the way:
    // a branch without it would end in nothing.
    const bool byFile = wanted && HoldsFile(wanted);
    float sum = 0.0f;
    RandomItemType* first = nullptr;
    RandomItemType* last = nullptr;
    for (const auto& child : children) {
        child->eligible = (!byFile || child->HoldsFile(wanted)) && child->Matches(chosenLevel, typeMask, wanted);
        if (!child->eligible) continue;
        sum += child->probability;
        if (!first) first = child.get();
        last = child.get();
    }
    if (!first) return nullptr;
    if (sum == 0.0f) return first->Choose(chosenLevel, typeMask, wanted);
    const float r = RandomFloat(0.0f, sum);
    float running = 0.0f;
    for (const auto& child : children) {
        if (!child->eligible) continue;
        running += child->probability;
        if (running >= r) return child->Choose(chosenLevel, typeMask, wanted);
    }
    // Only a sum that is not a number, or rounding at its very end, gets here.
    return last->Choose(chosenLevel, typeMask, wanted);
}

// ---------------------------------------------------------------- rolling

float RandomItemDef::WindowPlace(float at) const
{
    const float width = occur.high - occur.low;
    // A window of one level places every level it admits at its start rather than dividing by 0.
    if (!(width > 0.0f)) return 0.0f;
    const float t = (at - occur.low) / width;
    return std::isfinite(t) ? std::max(0.0f, std::min(t, 1.0f)) : 0.0f;
}

bool RandomItemDef::Roll(GeneratedItem& record, float at, float k, float forceAt, float specialScale) const
{
    if (!(occur.low <= at && at <= occur.high)) return false;
    record = GeneratedItem{};
    float kq = k * maxFactor;
    if (!(kq > 0.0f) || !std::isfinite(kq)) kq = 1.0f;
    const float t = WindowPlace(at);

    // Quality.
    const float q = BiasedDispersedRoll(limit.low, limit.high, limit.low, limit.high,
                                        limit.low + (limit.high - limit.low) * t, dispFactor, kq);
    float qp = q;

    // Base property: the minimum lies in [a, b - d], the maximum c .. d above it.
    record.basePropertyKind = kBasePropertyNone;
    if (baseProperty.kind != kBasePropertyNone) {
        record.basePropertyKind = baseProperty.kind;
        const double s1 = (static_cast<double>(baseProperty.b) - baseProperty.a) - baseProperty.d;
        const double s2 = static_cast<double>(baseProperty.d) - baseProperty.c;
        const std::int32_t n = RoundHalfDown(s1 * q);
        if (s1 != 0.0) qp = static_cast<float>(n / s1);
        const std::int32_t low = ClampToInt32(static_cast<double>(baseProperty.a) + n);
        const std::int32_t high = ClampToInt32(static_cast<double>(low) + baseProperty.c + s2 * q);
        record.baseMin = static_cast<float>(low);
        record.baseMax = static_cast<float>(high);
    }

    // Requirement, dropped below its threshold.
    record.requirementIndex = kRequirementNone;
    if (require.index != kRequirementNone && require.threshold <= qp) {
        record.requirementIndex = require.index;
        record.requirementValue =
            ClampToInt32(require.min + (static_cast<double>(require.max) - require.min) * static_cast<double>(qp));
    }

    // Durability.
    if (durablity.high != 0.0f)
        record.durability = static_cast<float>(
            RoundHalfDown(BiasedDispersedRoll(durablity.low, durablity.high, durablity.low, durablity.high,
                                              durablity.low + (durablity.high - durablity.low) * t, dispFactor, kq)));

    // Special bonus.
    record.propertyIndex = itemprop::kNone;
    const bool special = (forceAt >= 0.0f && k >= forceAt) || specialProbability >= 0.9999f ||
                         RandomFloat(0.0f, 1.0f) < specialScale * specialProbability;
    if (special) {
        float total = 0.0f;
        int lastPositive = -1;
        for (int i = 0; i < 14; ++i)
            if (specials[i].weight > 0.0f) {
                total += specials[i].weight;
                lastPositive = i;
            }
        if (total > 0.0f) {
            const float r = RandomFloat(0.0f, total);
            float running = 0.0f;
            int chosen = lastPositive;
            for (int i = 0; i < 14; ++i) {
                if (!(specials[i].weight > 0.0f)) continue;
                running += specials[i].weight;
                if (running >= r) {
                    chosen = i;
                    break;
                }
            }
            const Special& s = specials[chosen];
            const float lo = s.min + (s.max - s.min) * limit.low;
            const float span = (s.max - s.min) * (limit.high - limit.low);
            const float hi = lo + span;
            record.propertyIndex = chosen;
            record.bonusValue = static_cast<float>(
                RoundHalfDown(BiasedDispersedRoll(lo, hi, lo, hi, lo + span * t, dispFactor, kq * specialScale)));
        }
    }

    // Quantity: at t = 0 the lowest 5 % of the range, at t = 1 its top 35 %.
    if (quantityMax > 0) {
        const double u = 0.95 - 0.3 * t;
        const double a = t * u;
        const double b = a + 1.0 - u;
        double n = static_cast<double>(quantityMax) - quantityMin;
        if (kq > 1.0f) n = (1.0 + at) * k * n;
        record.quantity = RandomInt(ClampToInt32(quantityMin + a * n), ClampToInt32(quantityMin + b * n));
    }

    // Value, scaled by the durability when the definition prices by it.
    double value = static_cast<double>(ClampToInt32(price.low + (static_cast<double>(price.high) - price.low) * qp));
    if (priceByDur != 0.0f && record.durability != 0.0f) value = value * record.durability / priceByDur;
    record.value = ClampToInt32(value);
    return true;
}

// ---------------------------------------------------------------- the generator

float RandomItemDefs::DisperseLevel(float at) const
{
    // Levels beyond a limit by more than the range get the nearer limit: the roll below would
    // give them the farther one.
    if (mainDispRange > 0.0f) {
        if (at > mainDispRangeLimMax + mainDispRange) return mainDispRangeLimMax;
        if (at < mainDispRangeLimMin - mainDispRange) return mainDispRangeLimMin;
    }
    return BiasedDispersedRoll(at - mainDispRange, at + mainDispRange, mainDispRangeLimMin, mainDispRangeLimMax, at,
                               mainDispFactor, 1.0f);
}

const RandomItemDef* RandomItemDefs::ChooseAndRoll(GeneratedItem& record, float at, float k, std::uint32_t typeMask,
                                                   const char* wanted, float forceAt, float specialScale)
{
    if (!std::isfinite(at)) return nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        RandomItemDef* chosen = Choose(at, typeMask, wanted);
        if (chosen && chosen->Roll(record, chosen->level, k, forceAt, specialScale)) return chosen;
    }
    return nullptr;
}

std::unique_ptr<Item> RandomItemDefs::GenerateItem(float at, ObjectRegistry& maker, float k, std::uint32_t typeMask,
                                                   const char* wanted, float forceAt, float specialScale)
{
    if (!std::isfinite(at)) return nullptr;
    GeneratedItem record;
    const RandomItemDef* chosen = ChooseAndRoll(record, DisperseLevel(at), k, typeMask, wanted, forceAt, specialScale);
    if (!chosen || !chosen->file) return nullptr;
    std::unique_ptr<GameObject> made;
    CreateGameObject(maker, chosen->file->c_str(), nullptr, false, &made);
    // Whatever else the file makes is deleted here: only items are handed on.
    if (!made || (made->typeMask & Item::kClassBit) == 0) return nullptr;
    auto* raw = dynamic_cast<Item*>(made.get());
    if (!raw) return nullptr;
    made.release();
    std::unique_ptr<Item> item(raw);
    item->ApplyGenerated(record);
    return item;
}

std::unique_ptr<Item> RandomItemDefs::GenerateItem(float at, Location* location, float k, std::uint32_t typeMask,
                                                   const char* wanted, float forceAt, float specialScale)
{
    auto* registry = location ? dynamic_cast<ObjectRegistry*>(location->objects.get()) : nullptr;
    if (!registry) return nullptr;
    return GenerateItem(at, *registry, k, typeMask, wanted, forceAt, specialScale);
}

bool RandomItemDefs::ApplyToObject(Item& item, float at, float k, float forceAt, float specialScale)
{
    GeneratedItem record;
    const char* wanted = item.FilePath();
    if (!ChooseAndRoll(record, at, k, item.itemType, wanted, forceAt, specialScale)) return false;
    item.ApplyGenerated(record);
    return true;
}
