#include "actors/ItemText.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One parsed conversion: its text (for example "%-4d") and whether it takes a text.
struct Conversion {
    std::string spec;
    bool text;
};

// Splits the format into literal runs and conversions; false for a conversion outside the set.
bool Parse(const char* format, std::vector<std::string>& literals, std::vector<Conversion>& conversions)
{
    std::string literal;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            literal += *p++;
            continue;
        }
        if (p[1] == '%') {
            literal += '%';
            p += 2;
            continue;
        }
        const char* start = p++;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // Width and precision of at most three digits each: enough for any tooltip.
        const char* digits = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p - digits > 3) return false;
        if (*p == '.') {
            digits = ++p;
            while (*p >= '0' && *p <= '9') ++p;
            if (p - digits > 3) return false;
        }
        if (!*p || !std::strchr("diuxXos", *p)) return false;
        literals.push_back(literal);
        literal.clear();
        conversions.push_back({std::string(start, static_cast<std::size_t>(p - start + 1)), *p == 's'});
        ++p;
    }
    literals.push_back(literal);
    return true;
}

} // namespace

std::optional<std::string> FormatTooltip(const char* format, std::initializer_list<TooltipArg> args)
{
    if (!format) return std::nullopt;
    std::vector<std::string> literals;
    std::vector<Conversion> conversions;
    if (!Parse(format, literals, conversions) || conversions.size() > args.size()) return std::nullopt;
    std::string out = literals[0];
    const TooltipArg* arg = args.begin();
    for (std::size_t i = 0; i < conversions.size(); ++i, ++arg) {
        if (conversions[i].text != arg->isText) return std::nullopt;
        // The conversion was checked above to take exactly this argument's type.
        const char* spec = conversions[i].spec.c_str();
        const int length =
            arg->isText ? std::snprintf(nullptr, 0, spec, arg->text) : std::snprintf(nullptr, 0, spec, arg->value);
        if (length < 0) return std::nullopt;
        std::string piece(static_cast<std::size_t>(length) + 1, '\0');
        if (arg->isText)
            std::snprintf(piece.data(), piece.size(), spec, arg->text);
        else
            std::snprintf(piece.data(), piece.size(), spec, arg->value);
        piece.resize(static_cast<std::size_t>(length));
        out += piece;
        out += literals[i + 1];
    }
    return out;
}

std::string FormatTooltipOrKey(const char* format, const char* key, std::initializer_list<TooltipArg> args)
{
    std::optional<std::string> line = FormatTooltip(format, args);
    return line ? *line : std::string(key ? key : "");
}
