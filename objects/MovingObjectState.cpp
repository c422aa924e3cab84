/*
 * Saves and restores an object's movement as keyed text. Write puts out the base class's keys,
 * then its own, while ReadKey handles one key per call and hands names it does not know to
 * ToDestroyState. Both sides must agree on key names and on the order of the numbers behind them.
 */
#include "objects/MovingObject.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "core/text/Parcon.h"
#include "objects/StateLines.h"

namespace {

std::string Floats(std::initializer_list<std::pair<float, int>> values)
{
    std::string text;
    for (const auto& [value, decimals] : values) {
        if (!text.empty()) text += ' ';
        text += statefile::Float(value, decimals);
    }
    return text;
}

} // namespace

void MovingObjectState::Write(std::string& out, int indent) const
{
    ToDestroyState::Write(out, indent);
    statefile::AppendKey(out, indent, "movState", statefile::Base36(movingState));
    statefile::AppendKey(out, indent, "ang", Floats({{currentHeading, 1}, {targetHeading, 1}}));
    // An object in state 0 gets no speed, destination or direction lines, so reading such a text
    // leaves those fields as they were.
    if (movingState == 0) return;
    statefile::AppendKey(out, indent, "movSpeed", statefile::Float(movingSpeed, 2));
    // Written only when false; without this key a reader leaves stopMovingOnEnd untouched.
    if (!stopMovingOnEnd) statefile::AppendKey(out, indent, "stopOnEnd", "0");
    statefile::AppendKey(out, indent, "movDest", Floats({{destination.x, 2}, {destination.y, 1}, {destination.z, 2}}));
    statefile::AppendKey(out, indent, "movDir",
                         Floats({{moveDirection.x, 2}, {moveDirection.y, 1}, {moveDirection.z, 2}}));
}

bool MovingObjectState::ReadKey(ParconCursor& key)
{
    const std::string_view name = StateKeyName(key);
    if (name == "movState") {
        const std::int64_t value = statefile::NextId(key);
        // Checked before the narrowing cast, so that a large number cannot wrap into the range 0
        // to 2.
        if (value < 0 || value > 2) throw StateFormatError("movState out of range: " + statefile::Int(value));
        movingState = static_cast<std::int32_t>(value);
    } else if (name == "ang") {
        currentHeading = key.NextFloat();
        targetHeading = key.NextFloat();
    } else if (name == "stopOnEnd") {
        stopMovingOnEnd = key.NextInt() != 0;
    } else if (name == "movSpeed") {
        movingSpeed = key.NextFloat();
    } else if (name == "movDest") {
        for (int axis = 0; axis < 3; ++axis) destination[axis] = statefile::NextNumber(key);
    } else if (name == "movDir") {
        for (int axis = 0; axis < 3; ++axis) moveDirection[axis] = key.NextFloat();
    } else {
        return ToDestroyState::ReadKey(key);
    }
    return true;
}
