// The rules file reader: every key with its default and forms, the order of two files, the
// refused values and save directories, and malformed files that change nothing.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "RootsUtil.h"
#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/text/Local.h"
#include "game/Rules.h"
#include "graphics/LightManager.h"
#include "gui/ShortcutKey.h"
#include "tools/game/RulesGenerator.h"

namespace {

// Goes through the rules generator, so a case is a list of keys and values and the text read is
// what GenerateRulesText writes. With no light manager given, the limits are still kept in the
// rules' values, which EveryStandardVariantReads relies on.
void ReadRows(Rules& rules, const std::vector<DefinitionRow>& rows, LightManager* lights = nullptr)
{
    const std::string text = GenerateRulesText(rows);
    rules.ReadMemory(text.data(), text.size(), "rules.txt", lights);
}

// Takes the text as it stands, for cases where the brackets themselves matter: nested lists, a key
// without a value, several lists in one text.
void ReadText(Rules& rules, const std::string& text)
{
    rules.ReadMemory(text.data(), text.size(), "rules.txt", nullptr);
}

float ValueOf(const Rules& rules, const char* name)
{
    // A start value that no case expects: a name that is not found fails the check below, and a
    // caller's comparison fails too if the lookup left the number alone.
    float v = -12345.0f;
    EXPECT_TRUE(rules.Value(name, v)) << name;
    return v;
}

// Index 0 is the line written last. With no output the result is an empty string, so a search for
// a key in it fails as an ordinary check instead of reading through a null pointer.
std::string NewestConsoleLine()
{
    const char* line = console.Output().Count() > 0 ? console.Output().Get(0) : nullptr;
    return line ? line : "";
}

// The console and the shortcut key table are global and outlive each Rules object, so every test
// starts with both emptied and leaves nothing to the next one.
class RulesFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(64, 16384);
        shortcutKeys.Clear();
    }
    void TearDown() override
    {
        shortcutKeys.Clear();
        console.Free();
    }
};

TEST_F(RulesFile, DefaultsBeforeReading)
{
    Rules rules;
    EXPECT_FLOAT_EQ(ValueOf(rules, "expLevel1"), 2000.0f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "qExp"), 1.2f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "pointsOnNewLevel"), 5.0f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "pointsOnLevel1.0"), 15.0f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "pointsOnLevel1.3"), 20.0f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "maxResist"), 75.0f);
    EXPECT_FLOAT_EQ(ValueOf(rules, "energyDamIncr"), 0.0f);
    EXPECT_FLOAT_EQ(rules.EnemyCharIncrease(1.0f), 0.0f);
    EXPECT_FALSE(rules.Values().lightLimitsSet);
    EXPECT_TRUE(rules.Values().saveDir.empty());
    float v = 1.0f;
    // Names that give no number return false: pointsOnLevel1 holds four values, so .0 to .3 exist
    // and .4 does not; village is text; a null name is refused too.
    EXPECT_FALSE(rules.Value("pointsOnLevel1.4", v));
    EXPECT_FALSE(rules.Value("village", v));
    EXPECT_FALSE(rules.Value(nullptr, v));
}

// One file per row set; the named value afterwards.
TEST_F(RulesFile, NumberRows)
{
    // Each row set goes into fresh rules, so a refused or ignored value shows up as the default.
    // Integer keys drop the fraction towards zero: 4.9 gives 4 and -3.7 gives -3, where rounding
    // down would give -4. 1e30 does not fit an int and stops at INT_MAX.
    const struct {
        std::vector<DefinitionRow> rows;
        const char* name;
        float expected;
    } cases[] = {
        {{{"expLevel1", {"1500"}}}, "expLevel1", 1500.0f},
        {{{"expLevel1", {"1500"}}, {"expLevel1", {"2500.5"}}}, "expLevel1", 2500.5f}, // last wins
        {{{"qExp", {"1.5"}}}, "qExp", 1.5f},
        {{{"pointsOnNewLevel", {"4.9"}}}, "pointsOnNewLevel", 4.0f}, // truncated
        {{{"pointsOnNewLevel", {"-3.7"}}}, "pointsOnNewLevel", -3.0f},
        {{{"pointsOnNewLevel", {"1e30"}}}, "pointsOnNewLevel", static_cast<float>(INT_MAX)},
        {{{"pointsOnLevel1", {"10", "11.5", "12", "13"}}}, "pointsOnLevel1.1", 11.0f},
        {{{"pointsOnLevel1", {"10", "11.5", "12", "13"}}}, "pointsOnLevel1.3", 13.0f},
        {{{"maxResist", {"60"}}}, "maxResist", 60.0f},
        {{{"energyDamIncr", {"0.75"}}}, "energyDamIncr", 0.75f},
        {{{"enemyCharIncr", {"0.5"}}}, "enemyCharIncr", 0.5f},
        {{{"QExp", {"3"}}}, "qExp", 1.2f},              // keys are case-sensitive
        {{{"unknown", {"3"}}}, "qExp", 1.2f},           // other keys are ignored
        {{{"qExp", {"1"}}}, "qExp", 1.2f},              // refused: no curve
        {{{"qExp", {"0.5"}}}, "qExp", 1.2f},            // refused
        {{{"qExp", {"abc"}}}, "qExp", 1.2f},            // no digits read as 0: refused
        {{{"expLevel1", {"0"}}}, "expLevel1", 2000.0f}, // refused: division by 0
        {{{"expLevel1", {"-5"}}}, "expLevel1", 2000.0f},
        {{{"qExp", {"1.5"}}, {"qExp", {"1"}}}, "qExp", 1.5f}, // a refused value keeps the one before
    };
    for (const auto& c : cases) {
        Rules rules;
        ReadRows(rules, c.rows);
        EXPECT_FLOAT_EQ(ValueOf(rules, c.name), c.expected) << GenerateRulesText(c.rows);
    }
}

TEST_F(RulesFile, RefusedCurveValuesAreLogged)
{
    Rules rules;
    ReadRows(rules, {{"qExp", {"1"}}});
    EXPECT_NE(NewestConsoleLine().find("qExp"), std::string::npos) << NewestConsoleLine();
    // Read into the same rules, and the newest line must now name expLevel1: the refusal of qExp
    // does not stand in for this one.
    ReadRows(rules, {{"expLevel1", {"0"}}});
    EXPECT_NE(NewestConsoleLine().find("expLevel1"), std::string::npos) << NewestConsoleLine();
}

TEST_F(RulesFile, EnemyCharacteristicIncrease)
{
    // The increase runs in a straight line from the start value at 0 to the end value at 1. A
    // single number is the end value, with the start at 0. In the last case the later list
    // replaces both ends, so the start goes back to 0 instead of keeping 0.2.
    const struct {
        std::string text;
        float atStart, atEnd;
    } cases[] = {
        {"(enemyCharIncr 0.5)", 0.0f, 0.5f},
        {"(enemyCharIncr 0.2 0.8)", 0.2f, 0.8f},
        {"(enemyCharIncr 0.2 (x))", 0.2f, 0.0f}, // a second element that is no plain value is 0
        {"(enemyCharIncr 0.2 0.8)(enemyCharIncr 0.4)", 0.0f, 0.4f},
    };
    for (const auto& c : cases) {
        Rules rules;
        ReadText(rules, c.text);
        EXPECT_FLOAT_EQ(rules.EnemyCharIncrease(0.0f), c.atStart) << c.text;
        EXPECT_FLOAT_EQ(rules.EnemyCharIncrease(1.0f), c.atEnd) << c.text;
        // The middle pins the straight line: 0.2 and 0.8 must give 0.5, and the falling 0.2 to 0
        // must give 0.1.
        EXPECT_FLOAT_EQ(rules.EnemyCharIncrease(0.5f), (c.atStart + c.atEnd) / 2) << c.text;
    }
}

TEST_F(RulesFile, LightLimitsGoToTheLightManager)
{
    // One number serves both limits; with two, the first holds without dynamic lights and the
    // second with them. Negative numbers become 0 each on its own, so (5 -1) gives 5 and 0.
    const struct {
        const char* text;
        int without, with;
    } cases[] = {{"(maxLights 4)", 4, 4},
                 {"(maxLights 4 8)", 4, 8},
                 {"(maxLights 2 3)", 2, 3},
                 {"(maxLights -4 -1)", 0, 0},
                 {"(maxLights 5 -1)", 5, 0}};
    for (const auto& c : cases) {
        Rules rules;
        LightManager lights;
        lights.Init();
        const std::string text = c.text;
        rules.ReadMemory(text.data(), text.size(), "rules.txt", &lights);
        EXPECT_EQ(rules.Values().lightsWithoutDynamic, c.without) << c.text;
        EXPECT_EQ(rules.Values().lightsWithDynamic, c.with) << c.text;
        // ActiveLimit follows the dynamic light switch, so turning it off and then on shows both
        // limits from a single read.
        lights.SetDynamicLights(false);
        EXPECT_EQ(lights.ActiveLimit(), c.without) << c.text;
        lights.SetDynamicLights(true);
        EXPECT_EQ(lights.ActiveLimit(), c.with) << c.text;
    }
}

TEST_F(RulesFile, NamesAndVideos)
{
    // Asked of the same string table the reader is expected to use, so the test does not depend on
    // where localized files are kept.
    const std::string localIntro = localStrings.MakePath("intro.avi");
    // The word local, in any case, makes a localized path only when a name follows it; alone it is
    // itself the file name. An empty introAvi or introSound clears the earlier value, while an
    // empty village, tested further down, is an error. Values after the first are ignored for
    // outroSound.
    const struct {
        std::string text;
        std::string RulesValues::*field;
        std::string expected;
    } cases[] = {
        {"(village \"v.trn\")", &RulesValues::village, "v.trn"},
        {"(portalPoint pp)", &RulesValues::portalPoint, "pp"},
        {"(portalGroup \"data\\groups\\p.grp\")", &RulesValues::portalGroup, "data\\groups\\p.grp"},
        {"(village a)(village b)", &RulesValues::village, "b"},
        {"(introAvi local intro.avi)", &RulesValues::introAvi, localIntro},
        {"(introAvi LOCAL intro.avi)", &RulesValues::introAvi, localIntro},
        {"(introAvi intro.avi)", &RulesValues::introAvi, "intro.avi"},
        {"(introAvi local)", &RulesValues::introAvi, "local"},
        {"(introAvi a.avi)(introAvi)", &RulesValues::introAvi, ""},
        {"(outroAvi local intro.avi)", &RulesValues::outroAvi, localIntro},
        {"(introSound s.wav)", &RulesValues::introSound, "s.wav"},
        {"(introSound s.wav)(introSound)", &RulesValues::introSound, ""},
        {"(outroSound o.wav t.wav)", &RulesValues::outroSound, "o.wav"},
        {"(mainTheme m.ogg)", &RulesValues::mainTheme, "m.ogg"},
        {"(saveDir profiles)", &RulesValues::saveDir, "profiles"},
    };
    for (const auto& c : cases) {
        Rules rules;
        ReadText(rules, c.text);
        EXPECT_EQ(rules.Values().*c.field, c.expected) << c.text;
    }
}

TEST_F(RulesFile, GameLocationsAddUpOnceAndAreFoundUnderAnySpelling)
{
    Rules rules;
    // Unlike the other keys, these lists add up, within a file and across files. A name met again
    // in another case is dropped and the first spelling stays: A.trn survives a.TRN, and b.trn
    // survives B.TRN. The result comes out sorted, not in the order read.
    ReadText(rules, "(gameLocations b.trn A.trn b.trn (x.trn))(gameLocations B.TRN c.trn)");
    ReadText(rules, "(gameLocations a.TRN d.trn)");
    EXPECT_EQ(rules.Values().gameLocations, (std::vector<std::string>{"A.trn", "b.trn", "c.trn", "d.trn"}));
    // A location is found with or without its directory, with either kind of slash. A path that
    // ends in a slash has no file name and matches nothing.
    EXPECT_TRUE(rules.IsGameLocation("data\\locations\\C.TRN"));
    EXPECT_TRUE(rules.IsGameLocation("d.trn"));
    EXPECT_TRUE(rules.IsGameLocation("data/locations/a.trn"));
    EXPECT_TRUE(rules.IsGameLocation("DATA/Locations/B.TRN")); // a location key: case and slashes
    EXPECT_FALSE(rules.IsGameLocation("x.trn"));               // a list is no file name
    EXPECT_FALSE(rules.IsGameLocation("data\\locations\\"));
    EXPECT_FALSE(rules.IsGameLocation(nullptr));
}

TEST_F(RulesFile, ShortcutKeysGoToTheGuiTable)
{
    Rules rules;
    // Each value is a bracketed list of its own: the entry's name, then one or more keys. A plain
    // letter is stored as its character code, and F2 counts as one key, so character has two.
    ReadRows(rules, {{"shortCutKeys", {"(inventory i)", "(character c F2)"}}});
    ShortcutKey key;
    ASSERT_NE(shortcutKeys.Get(key, "inventory", true), nullptr);
    EXPECT_EQ(key.keys, (std::vector<int>{'i'}));
    ASSERT_NE(shortcutKeys.Get(key, "character", true), nullptr);
    EXPECT_EQ(key.keys.size(), 2u);
    // A later block replaces an entry of the same name and keeps the others.
    ReadRows(rules, {{"shortCutKeys", {"(inventory j)"}}});
    ASSERT_NE(shortcutKeys.Get(key, "inventory", true), nullptr);
    EXPECT_EQ(key.keys, (std::vector<int>{'j'}));
    // Still two entries: the second inventory took the place of the first instead of being added
    // beside it.
    EXPECT_EQ(shortcutKeys.Count(), 2);
}

TEST_F(RulesFile, EveryStandardVariantReads)
{
    // The variants differ in saveDir, from saves0 to saves3 here. qExp must be above 1 in each,
    // because the reader refuses anything else and would quietly keep the default.
    for (int variant = 0; variant < 4; ++variant) {
        Rules rules;
        ReadRows(rules, StandardRulesRows(variant));
        const RulesValues& v = rules.Values();
        EXPECT_EQ(v.gameLocations.size(), 3u) << variant;
        EXPECT_FALSE(v.village.empty());
        EXPECT_EQ(v.portalPoint, "portal_point");
        EXPECT_EQ(v.saveDir, "saves" + std::to_string(variant % 7));
        EXPECT_EQ(v.mainTheme, "data\\music\\theme.ogg");
        EXPECT_TRUE(v.lightLimitsSet);
        EXPECT_TRUE(v.outroSound.empty());
        EXPECT_GT(v.qExp, 1.0f);
    }
}

// A malformed file, or a list that lacks a value it needs, raises the format's error naming the
// file, and nothing of the file is taken: not its earlier rows, not its light limits, not its
// shortcut keys.
TEST_F(RulesFile, MalformedFilesChangeNothing)
{
    // Most entries lack a value that their key needs. The longer ones put good lists in front of
    // the bad one: a reader that applied lists as it met them would leave expLevel1 at 5, one more
    // shortcut key and a light limit of 1.
    const char* const bad[] = {
        "(qExp)",
        "(expLevel1 5)(village)",
        "(pointsOnLevel1 1 2 3)",
        "(maxLights)",
        "(saveDir)",
        "(mainTheme)",
        "(portalGroup)",
        "(energyDamIncr)",
        "(enemyCharIncr)",
        "(expLevel1 5)(shortCutKeys (other k))(maxLights 1)(pointsOnNewLevel)",
        "(gameLocations z.trn)(village <missing_include.txt>)",
    };
    for (const char* text : bad) {
        Rules rules;
        LightManager lights;
        lights.Init();
        // A good file is read first, so the values to be kept are that file's. Falling back to the
        // defaults on an error would not pass for changing nothing.
        const std::string good = GenerateRulesText(StandardRulesRows(1));
        rules.ReadMemory(good.data(), good.size(), "good.txt", &lights);
        const RulesValues before = rules.Values();
        const int keysBefore = shortcutKeys.Count();
        // The limit depends on this switch, so it is set before the first measurement and left
        // alone until the second.
        lights.SetDynamicLights(true);
        const int limitBefore = lights.ActiveLimit();

        const std::string t = text;
        try {
            rules.ReadMemory(t.data(), t.size(), "broken.txt", &lights);
            // Does not stop the test: the checks below still run for this text, and the remaining
            // texts still get their turn.
            ADD_FAILURE() << "no error for " << text;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.Message()), "") << text;
        }
        const RulesValues& after = rules.Values();
        EXPECT_EQ(after.expLevel1, before.expLevel1) << text;
        EXPECT_EQ(after.pointsOnNewLevel, before.pointsOnNewLevel) << text;
        EXPECT_EQ(after.gameLocations, before.gameLocations) << text;
        EXPECT_EQ(after.village, before.village) << text;
        EXPECT_EQ(after.lightsWithDynamic, before.lightsWithDynamic) << text;
        EXPECT_EQ(shortcutKeys.Count(), keysBefore) << text;
        EXPECT_EQ(lights.ActiveLimit(), limitBefore) << text;
        // The table is shared by all rounds; clearing it lets the next round count only the keys
        // of its own good file.
        shortcutKeys.Clear();
    }
}

TEST_F(RulesFile, SaveDirectoryStaysBelowTheSaveRoot)
{
    // A name is taken only if it stays below the save root. Refused are a step up that leaves it,
    // an absolute path, a drive and an empty name. In a\..\..\b one step goes down and two go up,
    // which ends one level above the root.
    const struct {
        const char* name;
        bool taken;
    } cases[] = {
        {"profiles", true},      {"profiles\\main", true},
        {"a/b", true},           {"..\\outside", false},
        {"a\\..\\..\\b", false}, {"..", false},
        {"/etc/kesh", false},    {"\\root", false},
        {"C:\\saves", false},    {"", false},
    };
    for (const auto& c : cases) {
        Rules rules;
        // Gives the rules a known directory first, so a refused name is seen to keep the earlier
        // value and not to reset it.
        ReadRows(rules, {{"saveDir", {"first"}}});
        ReadRows(rules, {{"saveDir", {c.name}}});
        EXPECT_EQ(rules.Values().saveDir, c.taken ? std::string(c.name) : std::string("first")) << c.name;
        if (!c.taken) {
            EXPECT_NE(NewestConsoleLine().find("saveDir"), std::string::npos) << c.name;
        }
    }
}

TEST_F(RulesFile, MissingFileChangesNothingAndTheSaveDirectoryDefaults)
{
    testutil::ScopedRoots roots;
    Rules rules;
    // A file that is not there is reported by the return value, not by an exception, unlike a
    // malformed one.
    EXPECT_FALSE(rules.ReadFile("data\\config\\none.txt", nullptr));
    EXPECT_TRUE(rules.Values().saveDir.empty());
    // The default directory is filled in here and not by the read: until this call an empty
    // saveDir means that no file has named one.
    rules.FinishReading();
    EXPECT_EQ(rules.Values().saveDir, Rules::kDefaultSaveDir);
    EXPECT_EQ(std::filesystem::path(rules.SaveDirectoryPath()), roots.Base() / "save" / "save");
}

} // namespace
