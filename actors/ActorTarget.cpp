/*
 * Turns an actor's target into a nested text record and back, with its type and ids in base 36.
 * SetText and Write both pass the text through IsWritableText, while Read stores what it finds and
 * leaves the check to the next Write. Read resets the text alone, so a target that is being reused
 * needs Clear first if fields missing from the record are to hold their defaults.
 */
#include "actors/ActorTarget.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/text/Parcon.h"
#include "scene/ObjectState.h"

void ActorTarget::Clear()
{
    position = Vector3();
    objectId = -1;
    locationObjectId = -1;
    type = kNone;
    text.reset();
}

bool ActorTarget::IsWritableText(std::string_view name)
{
    if (name.empty()) return false;
    for (char c : name) {
        if (c == '"' || c == ')' || c == '\0') return false;
    }
    // The text form's quoting keeps every other name as it is, except one it must change to be
    // read back at all: line ends, a trailing backslash (it would escape the closing quote), a
    // lone bracket (it would read as one) and a name in angle brackets (an include).
    const std::string quoted = ParconQuote(name);
    // The quoted form must be the name plus its two quotes and nothing else, so any escape or
    // rewrite made by ParconQuote fails the size test or the comparison.
    return quoted.size() == name.size() + 2 && quoted.compare(1, name.size(), name) == 0;
}

bool ActorTarget::SetText(std::string_view name)
{
    if (!IsWritableText(name)) return false;
    text = std::string(name);
    return true;
}

std::string ToBase36(std::int32_t value)
{
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Widened to 64 bits because negating the lowest int32 would overflow in 32.
    std::int64_t v = value;
    const bool negative = v < 0;
    if (negative) v = -v;
    std::string digits;
    // The body runs once even for 0, which gives "0" and not an empty string. Digits come out
    // lowest first, hence the insertion at the front: 71 gives 'z' (35), then '1', so "1z".
    do {
        digits.insert(digits.begin(), kDigits[v % 36]);
        v /= 36;
    } while (v > 0);
    if (negative) digits.insert(digits.begin(), '-');
    return digits;
}

std::int32_t FromBase36(const char* text)
{
    if (!text) return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    std::int64_t value = 0;
    for (; *text; ++text) {
        int digit;
        const char c = *text;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 36 + digit;
        // The cap is one above the int32 maximum, so that a negated value can still reach the
        // int32 minimum. Capping at each digit also keeps the 64-bit product from overflowing on
        // long input.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1)
            value = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

void ActorTarget::Write(std::string& out, int indent, const char* key) const
{
    // A negative indent would become a huge size after the cast, so it counts as 0.
    const std::string pad(static_cast<std::size_t>(indent < 0 ? 0 : indent), ' ');
    out += pad + "(" + (key ? key : "") + "\n";
    out += pad + " (type " + ToBase36(type) + ")\n";
    if (objectId > 0) out += pad + " (objId " + ToBase36(objectId) + ")\n";
    if (locationObjectId > 0) out += pad + " (stId " + ToBase36(locationObjectId) + ")\n";
    out += pad + " (pos " + statefile::Floats(position) + ")\n";
    // The text is a public field and Read fills it unchecked, so it is tested again here; an
    // unwritable one is left out of the record.
    if (text && IsWritableText(*text)) out += pad + " (str " + ParconQuote(*text) + ")\n";
    out += pad + ")\n";
}

void ActorTarget::Read(ParconCursor& cursor)
{
    text.reset();
    const ParconNode* list = cursor.List();
    if (!list) return;
    for (std::size_t i = 1; i < list->Count(); ++i) {
        const ParconNode* item = list->At(i);
        if (!item || !item->IsList()) continue;
        const char* name = item->Name();
        if (!name) continue;
        ParconCursor record(item, 0);
        if (std::strcmp(name, "type") == 0 && record.NextIsLeaf()) {
            type = FromBase36(record.NextString());
        } else if (std::strcmp(name, "objId") == 0 && record.NextIsLeaf()) {
            objectId = FromBase36(record.NextString());
        } else if (std::strcmp(name, "stId") == 0 && record.NextIsLeaf()) {
            locationObjectId = FromBase36(record.NextString());
        } else if (std::strcmp(name, "pos") == 0) {
            // A list with fewer than three numbers leaves the remaining axes as they were.
            for (int axis = 0; axis < 3 && record.HasNext(); ++axis) position[axis] = record.NextFloat();
        } else if (std::strcmp(name, "str") == 0 && record.NextIsLeaf()) {
            const char* value = record.NextString();
            if (value) text = std::string(value);
        }
    }
}
