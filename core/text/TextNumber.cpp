#include "core/text/TextNumber.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

} // namespace

double ParseDecimalPrefix(const char* s, const char** end)
{
    if (end) *end = s;
    if (!s) return 0.0;
    const char* p = s;
    while (IsBlank(*p)) ++p;
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    int digits = 0;
    while (IsDigit(*p)) {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    std::string number(start, p);
    double value = 0.0;
    locale_t loc = CLocale();
    if (loc)
        value = strtod_l(number.c_str(), nullptr, loc);
    else
        value = std::strtod(number.c_str(), nullptr);
    if (end) *end = p;
    return value;
}

int ParseIntPrefix(const char* s, const char** end)
{
    if (end) *end = s;
    if (!s) return 0;
    const char* p = s;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!IsDigit(*p)) return 0;
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    while (IsDigit(*p)) {
        if (value <= limit) value = value * 10 + (*p - '0');
        ++p;
    }
    if (value > limit) value = limit;
    if (end) *end = p;
    return static_cast<int>(negative ? -value : value);
}

namespace {

// snprintf in the C locale whatever the program's locale is.
std::string FormatInCLocale(const char* format, int precision, double value)
{
    char buffer[64];
    locale_t c = CLocale();
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    std::snprintf(buffer, sizeof buffer, format, precision, value);
    if (c) uselocale(previous);
    return buffer;
}

// Both ways the text formats take a float back: through a double (ParseDecimalPrefix) and
// straight to a float (std::from_chars, the game-state records' reader). The two differ only
// where the double rounds a decimal onto the midpoint of two floats; more digits settle that.
bool ReadsBackAs(const std::string& text, float value)
{
    float direct = 0.0f;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), direct);
    return static_cast<float>(ParseDecimalPrefix(text.c_str())) == value && result.ec == std::errc() &&
           result.ptr == text.data() + text.size() && direct == value;
}

} // namespace

std::string FormatExactFloat(float value, int decimals)
{
    if (!std::isfinite(value)) return "0";
    const double v = static_cast<double>(value);
    std::string text = FormatInCLocale("%.*f", decimals < 0 ? 0 : decimals, v);
    if (ReadsBackAs(text, value)) return text;
    // Nine significant digits always identify a float; fewer often do, and read better.
    for (int digits = 1; digits <= 17; ++digits) {
        text = FormatInCLocale("%.*g", digits, v);
        if (ReadsBackAs(text, value)) return text;
    }
    return text;
}
