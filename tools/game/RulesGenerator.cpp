/*
 * Makes a list of rules rows from a variant number, turns rows into text through the shared
 * definition generator, and writes that text below a root directory. The three steps are separate,
 * so a caller can alter the rows before they become text.
 */
#include "tools/game/RulesGenerator.h"

#include <filesystem>
#include <fstream>

#include "tools/ToolPaths.h"

std::vector<DefinitionRow> StandardRulesRows(int variant)
{
    // Dropping the sign keeps the remainders from going negative. Variant 9 then gives names
    // ending in 2, expLevel1 3000 (1000 + 500 * 4), a last pointsOnLevel1 of 14 and maxResist 65.
    const int v = variant < 0 ? -variant : variant;
    const std::string n = std::to_string(v % 7);
    std::vector<DefinitionRow> rows = {
        {"expLevel1", {std::to_string(1000 + 500 * (v % 5))}},
        {"qExp", {v % 2 ? "1.5" : "1.25"}},
        {"pointsOnNewLevel", {v % 2 ? "4.9" : "6"}},
        {"pointsOnLevel1", {"10", "11.5", "12", std::to_string(13 + v % 4)}},
        {"maxResist", {std::to_string(50 + 5 * (v % 6))}},
        {"energyDamIncr", {v % 2 ? "0.5" : "1"}},
        {"gameLocations", {"forest" + n + ".trn", "Cave.trn", "desert.trn"}},
        {"village", {"village" + n + ".trn"}},
        {"portalPoint", {"portal_point"}},
        {"portalGroup", {"data\\groups\\portal.grp"}},
        {"saveDir", {"saves" + n}},
        {"introSound", {"data\\sounds\\intro.wav"}},
        {"outroSound", {}},
        {"mainTheme", {"data\\music\\theme.ogg"}},
        {"shortCutKeys", {"(inventory i)", "(character c F2)"}},
    };
    // These keys accept differing numbers of values, so odd and even variants swap the forms; two
    // neighbouring variants cover both. The "local" form moves from the intro to the outro film.
    if (v % 2) {
        rows.push_back({"enemyCharIncr", {"0.2", "0.8"}});
        rows.push_back({"maxLights", {"4", "8"}});
        rows.push_back({"introAvi", {"local", "intro.avi"}});
        rows.push_back({"outroAvi", {"data\\video\\outro.avi"}});
    } else {
        rows.push_back({"enemyCharIncr", {"0.5"}});
        rows.push_back({"maxLights", {"3"}});
        rows.push_back({"introAvi", {"data\\video\\intro.avi"}});
        rows.push_back({"outroAvi", {"local", "outro.avi"}});
    }
    return rows;
}

std::string GenerateRulesText(const std::vector<DefinitionRow>& rows) { return GenerateDefinitionText(rows); }

bool WriteRulesFile(const std::vector<DefinitionRow>& rows, const std::string& path, const std::string& root,
                    std::string* error)
{
    return tools::WriteTextUnder(root, path, GenerateRulesText(rows), error);
}
