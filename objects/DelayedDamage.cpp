/*
 * Keeps the clocks of a damage-over-time record and turns the record into its saved text line and
 * back. Set stores the values and draws the first interval; after that Advance moves two clocks by
 * the same time, one for the whole run and one for the current interval. Advance merely reports a
 * tick, so the amount comes from a separate RollDamage call. Write and Read must keep the same
 * order of values.
 */
#include "objects/DelayedDamage.h"

#include <algorithm>
#include <cstring>

#include "core/math/Random.h"
#include "core/text/Parcon.h"
#include "scene/ObjectState.h"

namespace {

constexpr const char* kEnergyNames[] = {"en1", "en2", "en3"};

std::uint32_t TagOf(const char* letters)
{
    // The first letter lands in the lowest byte: "en1" gives 0x65, 0x6E and 0x31, so the tag is
    // 0x316E65.
    std::uint32_t tag = 0;
    for (int i = 0; i < 3 && letters[i]; ++i)
        tag |= static_cast<std::uint32_t>(static_cast<unsigned char>(letters[i])) << (8 * i);
    return tag;
}

} // namespace

std::uint32_t EnergyKindFromName(const char* name)
{
    if (!name) return 0;
    for (const char* kind : kEnergyNames)
        if (std::strcmp(name, kind) == 0) return TagOf(kind);
    return 0;
}

const char* EnergyKindName(std::uint32_t kind)
{
    if (kind == 0) return "";
    for (const char* name : kEnergyNames)
        if (TagOf(name) == kind) return name;
    return "";
}

void DelayedDamage::Set(float newDuration, float shortest, float longest, float lowest, float highest,
                        std::uint32_t kind)
{
    duration = newDuration;
    shortestInterval = shortest;
    longestInterval = longest;
    lowestDamage = lowest;
    highestDamage = highest;
    energyKind = kind;
    elapsed = 0.0f;
    // Must follow the two interval bounds, because the first interval is drawn from them.
    NextTick();
}

void DelayedDamage::NextTick()
{
    tickTimer = 0.0f;
    currentInterval = RandomFloat(shortestInterval, longestInterval);
}

float DelayedDamage::RollDamage() const { return RandomFloat(lowestDamage, highestDamage); }

void DelayedDamage::Clear()
{
    duration = elapsed = tickTimer = lowestDamage = highestDamage = 0.0f;
    shortestInterval = longestInterval = currentInterval = 0.0f;
}

DelayedDamage::Step DelayedDamage::Advance(float dt)
{
    elapsed += dt;
    tickTimer += dt;
    // The tick is tested before the end, so a call that reaches both answers kTick and a later
    // call without a tick reports the end. One call yields at most one tick and drops the surplus:
    // with an interval of 0.5, a dt of 1.2 ticks once and restarts the timer at 0.
    if (tickTimer >= currentInterval) {
        NextTick();
        return kTick;
    }
    if (elapsed >= duration) {
        Clear();
        return kOver;
    }
    return kRunning;
}

void DelayedDamage::Write(std::string& out, int indentation, const char* keyword) const
{
    std::string values;
    for (const float value : {duration, elapsed, tickTimer, lowestDamage, highestDamage, shortestInterval,
                              longestInterval, currentInterval})
        values += statefile::Float(value, 2) + ' ';
    values += EnergyKindName(energyKind);
    statefile::AppendKey(out, std::clamp(indentation, 0, 31), keyword ? keyword : "", values);
}

void DelayedDamage::Read(ParconCursor& cursor)
{
    float v[8];
    for (float& value : v) value = cursor.NextFloat();
    std::uint32_t kind = 0;
    if (cursor.HasNext()) {
        const ParconNode* node = cursor.NextNode();
        if (node && node->IsLeaf() && node->Text()) kind = EnergyKindFromName(node->Text());
    }
    duration = v[0];
    elapsed = v[1];
    tickTimer = v[2];
    lowestDamage = v[3];
    highestDamage = v[4];
    shortestInterval = v[5];
    longestInterval = v[6];
    currentInterval = v[7];
    energyKind = kind;
}
