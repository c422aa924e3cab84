/*
 * Produces the keyword rows of an AI definition and passes their text on to be written below a
 * root directory. StandardAiRows derives its values from a variant number and adds the wandering
 * row through WalkWhereverRow for some variants. Both format their numbers with Num, so the same
 * variant gives the same text each time.
 */
#include "tools/actors/AiGenerator.h"

#include <filesystem>
#include <fstream>

#include "tools/ToolPaths.h"

namespace {

std::string Num(float value)
{
    std::string s = std::to_string(value);
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    // The zero loop stops at the point, so zeros of the whole part survive: "100.000000" becomes
    // "100." and then "100".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

} // namespace

// Each sub-list is one value of the row, with its parentheses already in the text, such as
// "(areaRadius 110)".
DefinitionRow WalkWhereverRow(float areaRadius, float walkDistMax, float breakTime, float probability)
{
    return {"walkWherever",
            {"(areaRadius " + Num(areaRadius) + ")", "(walkDistMax " + Num(walkDistMax) + ")",
             "(breakTime " + Num(breakTime) + ")", "(probability " + Num(probability) + ")"}};
}

std::vector<DefinitionRow> StandardAiRows(int variant)
{
    const int v = variant < 0 ? -variant : variant;
    static const char* const kClasses[][2] = {
        {"HERO", "npc"}, {"ENEMY", "Actor"}, {"hero", "TO_DESTROY"}, {"MINE", "CHEST"}};
    const auto& classes = kClasses[v % 4];
    std::vector<DefinitionRow> rows = {
        {"updateTime", {Num(0.2f + 0.05f * static_cast<float>(v % 5))}},
        {"timeStopOutOfScreen", {Num(3.0f + static_cast<float>(v % 3))}},
        {"updateOutOfScreen", {std::to_string(v % 2)}},
        {"timeLeaveTarget", {Num(6.0f - static_cast<float>(v % 4))}},
        {"breakAfterAttack", {Num(2.0f + 0.5f * static_cast<float>(v % 3))}},
        {"breakAfterMiss", {Num(2.0f + 0.25f * static_cast<float>(v % 4))}},
        {"hearDist", {Num(200.0f + 25.0f * static_cast<float>(v % 7))}},
        {"enemy", {classes[0], classes[1]}},
    };
    // Variants 0, 3, 6 and so on leave the row out. Variant 1 gets radius 110, distance 75, break
    // 1.5 and probability 1. The distance (65 to 80) stays below the radius (100 to 140).
    if (v % 3 != 0)
        rows.push_back(WalkWhereverRow(100.0f + 10.0f * static_cast<float>(v % 5),
                                       80.0f - 5.0f * static_cast<float>(v % 4),
                                       1.0f + 0.5f * static_cast<float>(v % 2), 1.0f));
    return rows;
}

bool WriteAiDefinition(const std::string& path, const std::vector<DefinitionRow>& rows, const std::string& root,
                       std::string* error)
{
    return tools::WriteTextUnder(root, path, GenerateDefinitionText(rows), error);
}
