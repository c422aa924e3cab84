/*
 * Expands a printf-like frame name mask by hand and applies it to the frame numbers of a record,
 * giving a list of texture names. ExpandFrameNameRecord drives the other two: it takes the mask
 * from the cursor, lets ReadFrameNumbers take the numbers from the same cursor, then runs
 * ExpandFrameNameMask once per number. That order is fixed, because the numbers follow the mask in
 * the record. A refusal in any step ends the whole record and leaves its list empty.
 */
#include "terrain_effects/FrameNameMask.h"

#include <cstdint>
#include <cstring>

#include "core/text/Parcon.h"

namespace {

void SetError(std::string* error, const char* text)
{
    if (error) *error = text;
}

// The decimal digits of |value| (as unsigned for u).
std::string Digits(std::int64_t value)
{
    if (value == 0) return "0";
    std::string digits;
    // Callers pass an int or a 32-bit unsigned value widened to 64 bits, so the negation cannot
    // overflow, even for the lowest int.
    std::uint64_t v = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    while (v) {
        // Digits come off the low end, so each goes in front: 42 gives "2", then "42".
        digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
        v /= 10;
    }
    return digits;
}

} // namespace

bool ExpandFrameNameMask(std::string_view mask, int index, std::string& out, std::string* error)
{
    std::string name;
    bool converted = false;
    for (std::size_t p = 0; p < mask.size(); ++p) {
        const char c = mask[p];
        if (c == '\0' || c == '\r' || c == '\n') {
            SetError(error, "the mask holds a control character");
            return false;
        }
        if (c != '%') {
            name += c;
            continue;
        }
        // A mask that ends in '%' leaves p at the end here; both loops below then do nothing and
        // the conversion test refuses it.
        ++p;
        if (p < mask.size() && mask[p] == '%') {
            name += '%';
            continue;
        }
        if (converted) {
            SetError(error, "the mask holds more than one conversion");
            return false;
        }
        bool left = false, zero = false, plus = false, space = false;
        // strchr also finds the terminating NUL of its own string, hence the separate test for
        // '\0'. A leading 0 is taken here as a flag, so "%04d" reads as zero flag and width 4.
        for (; p < mask.size() && std::strchr("-+ 0", mask[p]) && mask[p] != '\0'; ++p) {
            switch (mask[p]) {
            case '-': left = true; break;
            case '0': zero = true; break;
            case '+': plus = true; break;
            default: space = true; break;
            }
        }
        std::size_t width = 0;
        int widthDigits = 0;
        // A long run of digits may wrap width, but the digit count refuses it before width is
        // used.
        for (; p < mask.size() && mask[p] >= '0' && mask[p] <= '9'; ++p, ++widthDigits)
            width = width * 10 + static_cast<std::size_t>(mask[p] - '0');
        if (widthDigits > 3) {
            SetError(error, "the conversion's width is too large");
            return false;
        }
        if (p >= mask.size() || !std::strchr("diu", mask[p]) || mask[p] == '\0') {
            SetError(error, "the mask's conversion is not an integer conversion (d, i or u)");
            return false;
        }
        const bool isUnsigned = mask[p] == 'u';
        // For u the index is read as 32 unsigned bits and then widened, so -1 prints as 4294967295
        // and never gets a sign.
        const std::int64_t value = isUnsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(index)) : index;
        std::string sign;
        if (value < 0)
            sign = "-";
        else if (!isUnsigned && plus)
            sign = "+";
        else if (!isUnsigned && space)
            sign = " ";
        const std::string digits = Digits(value);
        const std::size_t length = sign.size() + digits.size();
        std::string field;
        // Padding for index 7: "%4d" gives "   7", "%04d" gives "0007", "%+04d" gives "+007" with
        // the zeros after the sign, and "%-4d" gives "7   ". The '-' flag wins over '0', and a
        // value longer than the width is never cut.
        if (length >= width)
            field = sign + digits;
        else if (left)
            field = sign + digits + std::string(width - length, ' ');
        else if (zero)
            field = sign + std::string(width - length, '0') + digits;
        else
            field = std::string(width - length, ' ') + sign + digits;
        name += field;
        converted = true;
    }
    // "%%" does not count as a conversion; without one, every frame would get the same name.
    if (!converted) {
        SetError(error, "the mask holds no integer conversion");
        return false;
    }
    if (name.size() >= kMaxFrameName) {
        SetError(error, "the expanded name is 512 characters or longer");
        return false;
    }
    out = std::move(name);
    return true;
}

bool ReadFrameNumbers(ParconCursor& cursor, std::vector<int>& numbers, std::string* error)
{
    numbers.clear();
    const ParconNode* list = cursor.List();
    // The first node of the list is left out but the mask still counts: mask and count make 2
    // values, mask, first and last make 3.
    const std::size_t values = list && list->Count() > 0 ? list->Count() - 1 : 0;
    long long first = 0, last = -1;
    if (values < 3) {
        // Widened before the subtraction, so the lowest int does not overflow. A count of 8 gives
        // frames 0 to 7.
        last = static_cast<long long>(cursor.NextInt()) - 1;
    } else {
        first = cursor.NextInt();
        last = cursor.NextInt();
        if (last < first) {
            SetError(error, "the last frame number is below the first");
            return false;
        }
    }
    if (last < first) return true; // a count of 0 or less: no frames
    // Both ends count: 1 to 1024 passes, 0 to 1024 is one too many. Checked before the loop, so a
    // huge range never fills the vector.
    if (last - first + 1 > kMaxMaskFrames) {
        SetError(error, "the record asks for more than 1024 frames");
        return false;
    }
    for (long long i = first; i <= last; ++i) numbers.push_back(static_cast<int>(i));
    return true;
}

bool ExpandFrameNameRecord(ParconCursor& cursor, std::vector<std::string>& names, std::string* error)
{
    names.clear();
    const char* mask = cursor.NextString();
    std::vector<int> numbers;
    if (!mask) {
        SetError(error, "the mask is not a name");
        return false;
    }
    if (!ReadFrameNumbers(cursor, numbers, error)) return false;
    std::vector<std::string> out;
    // With no frame numbers the loop does not run: the mask goes unchecked and the record succeeds
    // with an empty list.
    for (int i : numbers) {
        std::string name;
        if (!ExpandFrameNameMask(mask, i, name, error)) return false;
        out.push_back(std::move(name));
    }
    names = std::move(out);
    return true;
}
