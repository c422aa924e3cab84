// Tooltip formats from the string table: used only when their conversions fit the values.
#include <gtest/gtest.h>

#include <string>

#include "actors/ItemText.h"

namespace {

TEST(ItemText, FormatsAreUsedOnlyWhenTheirConversionsFit)
{
    const struct {
        const char* format;
        const char* want; // null: refused
    } cases[] = {
        {"%d/%d", "7/9"},
        {"%d", "7"}, // fewer conversions than values
        {"%5d|%-3d|", "    7|9  |"},
        {"%x %o %u %i", nullptr}, // more conversions than values
        {"100%% %d", "100% 7"},
        {"%s", nullptr}, // a text conversion for a number
        {"%n", nullptr},
        {"%ld", nullptr}, // no length modifiers
        {"%*d", nullptr},
        {"%f", nullptr},
        {"%", nullptr},
        {"%99999d", nullptr}, // widths beyond a tooltip
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto got = FormatTooltip(c.format, {7, 9});
        EXPECT_EQ(got.has_value(), c.want != nullptr) << c.format;
        if (got && c.want) {
            EXPECT_EQ(*got, c.want) << c.format;
        }
    }
    EXPECT_EQ(FormatTooltip("%s +%d%%", {"Cold", 10}).value_or("?"), "Cold +10%");
    EXPECT_EQ(FormatTooltip("%.2s", {"Cold"}).value_or("?"), "Co");
    EXPECT_FALSE(FormatTooltip(nullptr, {1}));
    EXPECT_EQ(FormatTooltipOrKey("%s", "c._key", {3}), "c._key");
    const std::string longName(5000, 'n');
    EXPECT_EQ(FormatTooltip("[%s]", {longName.c_str()}).value_or("?"), "[" + longName + "]");
}

} // namespace
