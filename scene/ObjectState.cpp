/*
 * Turns a saved record into key lines and back. Write emits its line through AppendKey, while Read
 * walks an entry and passes each key list to the virtual ReadKey, which takes values out with the
 * Next functions. Those throw StateFormatError unless a word is used up to its last character.
 * Numbers are parsed with from_chars, which ignores the locale, so a save reads the same where the
 * decimal sign is a comma.
 */
#include "scene/ObjectState.h"

#include <charconv>
#include <cmath>

#include "core/text/Parcon.h"
#include "core/text/TextNumber.h"

void ObjectState::Write(std::string& out, int indent) const
{
    statefile::AppendKey(out, indent, "id", statefile::Base36(id));
}

void ObjectState::Read(const ParconCursor& entry)
{
    const ParconNode* list = entry.List();
    if (!list) return;
    // Starting one past the cursor skips the entry's tag. ReadKey's answer is dropped, so an
    // unknown key passes without an error.
    for (std::size_t i = entry.Index() + 1; i < list->Count(); ++i) {
        const ParconNode* element = list->At(i);
        if (!element || !element->IsList()) continue;
        ParconCursor key(element);
        ReadKey(key);
    }
}

bool ObjectState::ReadKey(ParconCursor& key)
{
    const char* name = key.List() ? key.List()->Name() : nullptr;
    if (!name) return false;
    if (std::string_view(name) == "id") {
        id = statefile::NextId(key);
        return true;
    }
    return false;
}

namespace statefile {

// A negative indent counts as 0; cast directly, it would become a huge length.
std::string Indent(int indent) { return std::string(indent > 0 ? static_cast<std::size_t>(indent) : 0u, ' '); }

void AppendKey(std::string& out, int indent, std::string_view key, std::string_view values)
{
    if (indent > 0) out.append(static_cast<std::size_t>(indent), ' ');
    out += '(';
    out += key;
    if (!values.empty()) {
        out += ' ';
        out += values;
    }
    out += ")\n";
}

std::string Base36(std::int64_t value)
{
    // 100 is 2 * 36 + 28, and 28 is the digit s, which gives "2s". A 64-bit value needs at most 13
    // digits and a sign, so the buffer is ample.
    char buffer[72];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 36);
    return std::string(buffer, result.ptr);
}

bool ParseBase36(std::string_view text, std::int64_t& value)
{
    if (text.empty()) return false;
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::int64_t parsed = 0;
    const auto result = std::from_chars(lower.data(), lower.data() + lower.size(), parsed, 36);
    // from_chars stops at the first character that is no digit, so the end test rejects "2s!"
    // instead of reading it as 100. value stays unchanged on failure.
    if (result.ec != std::errc() || result.ptr != lower.data() + lower.size()) return false;
    value = parsed;
    return true;
}

std::int64_t NextId(ParconCursor& key)
{
    const char* text = key.NextString();
    std::int64_t value = 0;
    if (!text || !ParseBase36(text, value))
        throw StateFormatError(std::string("not an id: \"") + (text ? text : "(list)") + "\"");
    return value;
}

std::int32_t NextWhole(ParconCursor& key)
{
    const char* text = key.NextString();
    std::string_view digits = text ? std::string_view(text) : std::string_view();
    // from_chars takes a minus sign but no plus, so a leading plus is dropped by hand.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // On overflow from_chars still moves past all the digits, so "99999999999" counts as whole and
    // gets the range message, while "2.5" stops at the point and gets the other.
    const bool whole = text && !digits.empty() && result.ptr == digits.data() + digits.size();
    if (whole && result.ec == std::errc::result_out_of_range)
        throw StateFormatError(std::string("a whole number past 32 bits: \"") + text + "\"");
    if (!whole || result.ec != std::errc())
        throw StateFormatError(std::string("not a whole number: \"") + (text ? text : "(list)") + "\"");
    return value;
}

float NextNumber(ParconCursor& key)
{
    const char* text = key.NextString();
    std::string_view digits = text ? std::string_view(text) : std::string_view();
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    float value = 0.0f;
    // Exponents, "nan" and "inf" are also read here, which covers the forms Float writes; "1e99"
    // is past a float's range and throws.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!text || digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        throw StateFormatError(std::string("not a number: \"") + (text ? text : "(list)") + "\"");
    return value;
}

std::string Float(float value, int decimals)
{
    // These words are ones NextNumber reads back; the sign of a nan is not kept.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return FormatExactFloat(value, decimals);
}

std::string Floats(const Vector3& v, int decimals)
{
    return Float(v.x, decimals) + ' ' + Float(v.y, decimals) + ' ' + Float(v.z, decimals);
}

std::string Int(std::int64_t value)
{
    // The longest value has 19 digits and a sign, which fits.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Quote(std::string_view text) { return ParconQuote(text); }

} // namespace statefile
