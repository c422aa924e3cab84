// Tooltip lines from formats of the string table. The formats are data: a format is used only
// when each of its conversions takes the argument given at its place (%d, %i, %u, %x, %X, %o for
// a number, %s for a text, with flags, width and precision but no "*" and no length modifier) and
// it asks for no more arguments than are given; "%%" is a percent sign. Any other format would
// read arguments that are not there, so it is refused and the caller prints its key instead.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

struct TooltipArg {
    TooltipArg(std::int32_t number) : isText(false), value(number) {}
    TooltipArg(const char* s) : isText(true), text(s ? s : "") {}
    bool isText;
    std::int32_t value = 0;
    const char* text = "";
};

// The format printed with the arguments, or nothing when the format does not fit them.
std::optional<std::string> FormatTooltip(const char* format, std::initializer_list<TooltipArg> args);

// The same, the key itself when the format does not fit.
std::string FormatTooltipOrKey(const char* format, const char* key, std::initializer_list<TooltipArg> args);
