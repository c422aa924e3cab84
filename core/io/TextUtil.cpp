/*
 * Decodes UTF-8 into 16-bit text, cuts up strings and paths, and converts numbers to and from
 * digit strings. Nothing is kept between calls. Both wide conversions run through one decoding
 * step that moves the index on by at least one byte, so broken input cannot stall the loop. The
 * path helpers look backwards for the last separator or dot, and the numbered names are built from
 * the two number conversions.
 */
#include "core/io/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Leading 1 bits of a byte, looking at its five top bits only (0 to 5).
int LeadingOnes(unsigned char b)
{
    // Stops at five, so 5 stands for any lead byte from 0xF8 up; 0xE2 (binary 11100010) gives 3.
    int j = 0;
    while (j < 5 && (b & (0x80u >> j))) ++j;
    return j;
}

// Decodes one step at text[i]: returns true with the character when one is written; advances i.
bool DecodeStep(std::string_view text, std::size_t& i, char16_t& out)
{
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int j = LeadingOnes(lead);
    if (j == 0) {
        out = lead;
        ++i;
        return true;
    }
    // Count the continuation bytes that follow (top bit set), at most j - 1.
    int cont = 0;
    // The size check comes first, so a sequence cut off by the end of the text is not read past
    // it.
    while (cont < j - 1 && i + 1 + static_cast<std::size_t>(cont) < text.size() &&
           (static_cast<unsigned char>(text[i + 1 + static_cast<std::size_t>(cont)]) & 0x80u))
        ++cont;
    // For E2 82 41 only one of the two expected bytes follows: i moves on by 2 and the next step
    // decodes 41 as 'A'.
    if (cont < j - 1) {
        i += 1 + static_cast<std::size_t>(cont); // drop the broken sequence
        return false;
    }
    // Value bits of the lead byte: the bits below its leading ones and the 0 after them.
    const unsigned valueBits = j >= 7 ? 0u : static_cast<unsigned>(7 - j);
    // For C3 A9, j is 2 and the five value bits give 3; the loop below then makes 3 * 64 + 0x29 =
    // 0xE9.
    std::uint32_t value = lead & ((1u << valueBits) - 1u);
    if (j == 1) value = lead & 0x3Fu;
    for (int k = 1; k < j; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3Fu);
    out = static_cast<char16_t>(value & 0xFFFFu);
    i += static_cast<std::size_t>(j);
    return true;
}

} // namespace

std::u16string Utf8ToWide(std::string_view text, int limit)
{
    std::u16string out;
    std::size_t i = 0;
    // The limit is compared with the characters written, so dropped sequences do not use it up.
    while (i < text.size() && (limit < 0 || static_cast<int>(out.size()) < limit)) {
        char16_t c;
        if (DecodeStep(text, i, c)) out.push_back(c);
    }
    return out;
}

int Utf8ToWide(const char* text, char16_t* destination, std::size_t capacity, int limit)
{
    if (!destination || capacity == 0) return 0;
    // The buffer holds capacity - 1 characters and the terminator: cut to fit.
    const std::size_t room = capacity - 1;
    // A negative limit must not be passed on as it is: the decoder would take it as no limit and
    // the copy below could overrun the buffer.
    const int effective = (limit < 0 || static_cast<std::size_t>(limit) > room)
                              ? static_cast<int>(std::min<std::size_t>(room, 0x7FFFFFFF))
                              : limit;
    // A string_view must not be built from a null pointer, so null text becomes an empty view.
    const std::u16string s = Utf8ToWide(text ? std::string_view(text) : std::string_view(), effective);
    std::copy(s.begin(), s.end(), destination);
    destination[s.size()] = 0;
    return static_cast<int>(s.size());
}

int Utf8CharLength(const char* text)
{
    if (!text || !*text) return 0;
    const int j = LeadingOnes(static_cast<unsigned char>(text[0]));
    if (j == 0) return 1;
    // Counts the bytes really present: E2 82 before the terminator gives 2, though the lead byte
    // asks for 3.
    int n = 1;
    while (n < j && (static_cast<unsigned char>(text[n]) & 0x80u)) ++n; // stops at the terminator
    return n;
}

bool IsBlank(const char* text)
{
    if (!text) return true;
    for (const char* p = text; *p; ++p)
        if (static_cast<signed char>(*p) > 32) return false;
    return true;
}

bool CutSubString(std::string& out, std::string_view text, std::string_view part)
{
    const std::size_t at = text.find(part);
    if (at == std::string_view::npos) return false;
    // Built apart from out, so text and part may point into out itself.
    std::string s(text.substr(0, at));
    s.append(text.substr(at + part.size()));
    out = std::move(s);
    return true;
}

bool IsSpecialTargetName(const char*) { return false; }

// ---------------------------------------------------------------- paths

std::string PathDir(std::string_view path)
{
    const std::size_t s = path.rfind('\\');
    return s == std::string_view::npos ? std::string() : std::string(path.substr(0, s));
}

std::string PathFileName(std::string_view path, bool keepExtension)
{
    const std::size_t s = path.rfind('\\');
    std::string_view name = s == std::string_view::npos ? path : path.substr(s + 1);
    if (!keepExtension) {
        // Searched after the directory is cut off: "a.b\c" gives "c" here, while PathCutExt makes
        // "a" of it.
        const std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos) name = name.substr(0, dot);
    }
    return std::string(name);
}

std::string PathCutExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string PathExt(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string PathChangeExt(std::string_view path, const char* extension)
{
    std::string s = PathCutExt(path);
    if (extension) {
        s.push_back('.');
        s.append(extension);
    }
    return s;
}

// ---------------------------------------------------------------- numbers

int DigitValue(char c, int base)
{
    const unsigned char u = static_cast<unsigned char>(c);
    int v = 0;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'A' && u <= 'Z')
        v = u - 'A' + 10;
    else if (u >= 'a' && u <= 'z')
        v = u - 'a' + 10;
    if (v >= base) v = base - 1;
    return v;
}

int ParseBase(std::string_view text, int base)
{
    // Unsigned, because signed overflow would be undefined. "1f" in base 16 gives 1 * 16 + 15 =
    // 31.
    std::uint32_t value = 0;
    for (char c : text)
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(c, base));
    return static_cast<int>(value);
}

std::string IntToPadded(int value, int base, int width)
{
    // Settled before the sign test below, so a base out of range also gets the minus sign of base
    // 10.
    if (base < 2 || base > 36) base = 10;
    width = std::clamp(width, 0, 511); // the padding work area holds 511 characters
    std::string digits;
    const bool negative = base == 10 && value < 0;
    // Negated as unsigned, which also works for the lowest int, whose positive counterpart no int
    // can hold.
    std::uint32_t u = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Digits come out lowest first and are reversed below. The body runs once even for 0, which
    // gives "0".
    do {
        const unsigned d = u % static_cast<unsigned>(base);
        digits.push_back(static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
        u /= static_cast<unsigned>(base);
    } while (u);
    if (negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

std::string UniqueName(const char* previous, const char* fallback)
{
    if (!previous || !*previous) return std::string(fallback ? fallback : "") + "_" + IntToPadded(1, 10, 5);
    const std::string_view prev(previous);
    const std::size_t us = prev.rfind('_');
    if (us == std::string_view::npos) return std::string(prev) + "_" + IntToPadded(1, 10, 5);
    const std::string_view tail = prev.substr(us + 1, 7); // at most seven characters are read
    const bool allDigits =
        !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "door_00009" gives 9 + 1 and so "door_00010"; "door_" and "door_x" both give "door_00001".
    // Seven digits at most keep the sum far inside an int.
    const int next = allDigits ? ParseBase(tail, 10) + 1 : 1;
    return std::string(prev.substr(0, us + 1)) + IntToPadded(next, 10, 5);
}
