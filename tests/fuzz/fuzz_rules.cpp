// Fuzz target for the rules file reader: the input is the rules file. Whatever the text, the
// reader either raises the format's error and keeps every value as it was, or takes the file;
// either way the experience curve stays computable (qExp above 1, expLevel1 above 0), the save
// directory stays below the save root, and the game locations stay sorted without duplicates.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/io/TextUtil.h"
#include "game/Rules.h"
#include "graphics/LightManager.h"
#include "gui/ShortcutKey.h"
#include "platform/PathResolver.h"
#include "tests/fuzz/fuzz_core_common.h"
#include "tests/fuzz/fuzz_image_common.h"
#include "tools/game/RulesGenerator.h"

namespace {

const std::string& GameDir() { return fuzzcore::WorkDir("rules"); }

bool SameValues(const RulesValues& a, const RulesValues& b)
{
    return a.expLevel1 == b.expLevel1 && a.qExp == b.qExp && a.pointsOnNewLevel == b.pointsOnNewLevel &&
           a.pointsOnLevel1 == b.pointsOnLevel1 && a.gameLocations == b.gameLocations && a.village == b.village &&
           a.saveDir == b.saveDir && a.introAvi == b.introAvi && a.mainTheme == b.mainTheme &&
           a.lightsWithDynamic == b.lightsWithDynamic && a.lightsWithoutDynamic == b.lightsWithoutDynamic;
}

void CheckInvariants(const Rules& rules)
{
    const RulesValues& v = rules.Values();
    if (!(v.qExp > 1.0f) || !(v.expLevel1 > 0.0f)) std::abort();
    if (!v.saveDir.empty() && !Rules::IsConfinedSaveDir(v.saveDir)) std::abort();
    for (std::size_t i = 1; i < v.gameLocations.size(); ++i)
        if (CompareNoCase(v.gameLocations[i - 1], v.gameLocations[i]) >= 0) std::abort();
    // A listed name is found again (a name with a separator is looked up by its last part).
    for (const std::string& name : v.gameLocations)
        if (name.find_first_of("/\\") == std::string::npos && !rules.IsGameLocation(name.c_str())) std::abort();
    float value = 0.0f;
    for (const char* name : {"expLevel1", "qExp", "pointsOnNewLevel", "pointsOnLevel1.3", "maxResist"})
        if (!rules.Value(name, value)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::vector<std::string> seeds;
    for (int v = 0; v < 4; ++v) seeds.push_back(GenerateRulesText(StandardRulesRows(v)));
    seeds.push_back(GenerateRulesText({{"qExp", {"1"}}, {"expLevel1", {"-1"}}, {"saveDir", {"..\\..\\x"}}}));
    seeds.push_back(GenerateRulesText({{"enemyCharIncr", {"0.2", "(x)"}}, {"introAvi", {"local"}}, {"outroAvi", {}}}));
    seeds.push_back("(gameLocations b a B (c))(maxLights 99999999999 -3)(pointsOnLevel1 1e40 -1e40 nan 3)");
    fuzzimage::WriteSeeds(seeds, "rules");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        platform::SetGameDirectory(GameDir());
        return true;
    }();
    (void)ready;
    if (!fuzzcore::WriteInput(GameDir() + "/rules.txt", data, size)) return 0;

    shortcutKeys.Clear();
    Rules rules;
    const std::string first = GenerateRulesText(StandardRulesRows(1));
    rules.ReadMemory(first.data(), first.size(), "first.txt", nullptr);
    LightManager lights;
    lights.Init();
    const RulesValues before = rules.Values();
    const int keysBefore = shortcutKeys.Count();
    try {
        if (!rules.ReadFile("rules.txt", &lights)) std::abort(); // the file exists
    } catch (const Exception&) {
        // the format's error: nothing of the file may have been taken
        if (!SameValues(before, rules.Values()) || shortcutKeys.Count() != keysBefore) std::abort();
    }
    CheckInvariants(rules);
    rules.FinishReading();
    if (rules.Values().saveDir.empty()) std::abort();
    (void)rules.SaveDirectoryPath();
    (void)rules.EnemyCharIncrease(0.5f);
    shortcutKeys.Clear();
    return 0;
}
