// The game's available and visited locations: one entry per name whatever its case, the grouping
// of the teleport window by biome, the value of the first visit, the progress over the game
// locations, renames, and the default names and biomes the scripts get.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RootsUtil.h"
#include "core/engine/Console.h"
#include "game/Game.h"
#include "game/LocationLists.h"
#include "tools/game/RulesGenerator.h"

namespace {

// These tests drive a Game's two location lists through its public calls and check the entries,
// their order and the numbers derived from them. A test gets its own Game, with the shared console
// set up before the body and freed after it. The available list is filled directly; visits count
// towards progress just for files the rules name as game locations, so those tests load rules
// through GameLocations first. Expected names are compared in list order, which makes sorting part
// of what is checked.
class LocationLists : public ::testing::Test {
protected:
    void SetUp() override { console.Init(64, 16384); }
    void TearDown() override { console.Free(); }

    // Reads rules naming these game locations.
    void GameLocations(const std::vector<std::string>& files)
    {
        std::string error;
        ASSERT_TRUE(
            WriteRulesFile({{"gameLocations", files}}, "data\\config\\config.txt", roots.Game("").string(), &error))
            << error;
        game.LoadRules();
    }

    // Copies the names in the list's own order without sorting them, so a comparison with the
    // result also checks the order the game keeps.
    std::vector<std::string> AvailableNames() const
    {
        std::vector<std::string> out;
        for (const AvailableLocation& a : game.Available()) out.push_back(a.name);
        return out;
    }

    // Declared before the game so that the roots are constructed first and destroyed last; the
    // rules file is written below them.
    testutil::ScopedRoots roots;
    Game game;
};

TEST_F(LocationLists, AvailableEntriesAreOnePerNameInNameOrder)
{
    game.AddTrnAvailable("jungle_02", "j2.trn", "jungle");
    game.AddTrnAvailable("Desert", "d.trn", nullptr);
    game.AddTrnAvailable("base", "b.trn", nullptr);
    game.AddTrnAvailable("JUNGLE_02", "j2b.trn", "swamp"); // replaces, whatever the case
    game.AddTrnAvailable(nullptr, "x.trn", nullptr);       // refused
    game.AddTrnAvailable("x", nullptr, nullptr);           // refused
    // The order ignores case: by plain byte values "Desert" and "JUNGLE_02" would both come before
    // "base". The replacing entry also brings its own spelling of the name.
    EXPECT_EQ(AvailableNames(), (std::vector<std::string>{"base", "Desert", "JUNGLE_02"}));
    const AvailableLocation& j = game.Available()[2];
    EXPECT_EQ(j.file, "j2b.trn");
    EXPECT_EQ(j.biome, std::optional<std::string>("swamp"));

    // Found in spite of the capital in "Desert". The renamed entry is sorted in again, moving from
    // index 1 to index 2, and takes its file d.trn along.
    game.RenameAvailable("desert", "zz");
    game.RenameAvailable("nothing", "yy"); // not listed: nothing
    game.RenameAvailable("base", nullptr); // no new name: the entry stays
    EXPECT_EQ(AvailableNames(), (std::vector<std::string>{"base", "JUNGLE_02", "zz"}));
    EXPECT_EQ(game.Available()[2].file, "d.trn");
    game.ClearTrnAvailable();
    EXPECT_TRUE(game.Available().empty());
}

TEST_F(LocationLists, GroupingByBiome)
{
    // Entry names sort in the opposite order of their biomes.
    game.AddTrnAvailable("a1", "a1.trn", "zone");
    // "Alpha" here and "alpha" on b2 fall into one group, which shows the spelling of its first
    // entry, a2.
    game.AddTrnAvailable("a2", "a2.trn", "Alpha");
    game.AddTrnAvailable("b1", "b1.trn", "zone");
    game.AddTrnAvailable("b2", "b2.trn", "alpha");
    game.AddTrnAvailable("c", "c.trn", nullptr);
    game.AddTrnAvailable("d", "data\\here\\here.trn", "zone");
    const struct {
        const char* excluded;            // the file of the teleport's own location
        std::vector<std::string> groups; // "biome:entry,entry"
        std::vector<std::string> plain;
    } cases[] = {
        {"data\\here\\here.trn", {"Alpha:a2,b2", "zone:a1,b1"}, {"c"}},
        {"DATA/Here/HERE.trn", {"Alpha:a2,b2", "zone:a1,b1"}, {"c"}}, // one location, another spelling
        {"here.trn", {"Alpha:a2,b2", "zone:a1,b1,d"}, {"c"}},         // another location
        {nullptr, {"Alpha:a2,b2", "zone:a1,b1,d"}, {"c"}},
        {"c.trn", {"Alpha:a2,b2", "zone:a1,b1,d"}, {}},
    };
    // Flattens the result to text such as "Alpha:a2,b2", so that one comparison covers the groups'
    // order, their titles and the entries inside them.
    for (const auto& c : cases) {
        std::vector<BioGroup> groups;
        std::vector<const AvailableLocation*> plain;
        game.GroupAvailableByBio(groups, plain, c.excluded);
        std::vector<std::string> shown;
        for (const BioGroup& g : groups) {
            std::string line = g.biome + ":";
            for (std::size_t i = 0; i < g.locations.size(); ++i) line += (i ? "," : "") + g.locations[i]->name;
            shown.push_back(line);
        }
        std::vector<std::string> plainNames;
        for (const AvailableLocation* a : plain) plainNames.push_back(a->name);
        EXPECT_EQ(shown, c.groups) << (c.excluded ? c.excluded : "(none)");
        EXPECT_EQ(plainNames, c.plain) << (c.excluded ? c.excluded : "(none)");
    }
}

TEST_F(LocationLists, VisitsOfGameLocationsGiveTheProgress)
{
    // With three game locations a visit is worth 1 / (3 - 1) = 0.5, so two visits reach 1.0 and
    // the third would give 1.5 without the clamp.
    GameLocations({"a.trn", "b.trn", "c.trn"});
    const struct {
        const char* name;
        const char* file;
        int value;
        float progress;
        int sum;
    } steps[] = {
        {"x", "data\\locations\\x\\x.trn", 5, 0.0f, 0},  // no game location: no entry
        {"a", "data\\locations\\a\\A.trn", 7, 0.5f, 7},  // file name only, any case
        {"A", "data\\locations\\a\\a.trn", 99, 0.5f, 7}, // a second visit keeps the first value
        {"b", "data\\locations\\b\\b.trn", 3, 1.0f, 10},
        {"c", "c.trn", 1, 1.0f, 11},     // clamped at 1
        {nullptr, "c.trn", 4, 1.0f, 11}, // no name: no entry
    };
    // The steps build on one another in the same game: the sum goes 7, 7, 10, 11, and a refused or
    // repeated visit must leave both numbers as the row before had them.
    for (const auto& s : steps) {
        game.AddTrnVisited(s.name, s.file, s.value);
        EXPECT_FLOAT_EQ(game.Progress(), s.progress) << (s.name ? s.name : "(null)");
        EXPECT_FLOAT_EQ(game.ItemGenerationLevel(), s.progress);
        EXPECT_EQ(game.SumVisitedValues(), s.sum) << (s.name ? s.name : "(null)");
    }
    ASSERT_EQ(game.Visited().size(), 3u);

    // The entry keeps its value 7 under the new name and moves behind "c", since the list stays in
    // name order.
    game.RenameVisited("A", "first", "data\\locations\\a\\a.trn");
    game.RenameVisited("none", "other", "b.trn"); // not listed: nothing
    std::vector<std::string> names;
    for (const VisitedLocation& v : game.Visited()) names.push_back(v.name + "=" + std::to_string(v.value));
    EXPECT_EQ(names, (std::vector<std::string>{"b=3", "c=1", "first=7"}));

    game.ClearTrnVisited();
    EXPECT_TRUE(game.Visited().empty());
    // Progress must fall back with the list; the test makes no separate call to recompute it.
    EXPECT_FLOAT_EQ(game.Progress(), 0.0f);
}

TEST_F(LocationLists, ProgressNeedsTwoGameLocations)
{
    // Progress is visits / (game locations - 1): 1 / (2 - 1) = 1.0, 1 / (5 - 1) = 0.25 and 2 / 4 =
    // 0.5. A single game location would make the divisor zero, and the expected progress is then
    // 0.
    const struct {
        std::vector<std::string> gameLocations;
        std::vector<const char*> visits;
        float progress;
    } cases[] = {
        {{"only.trn"}, {"only.trn"}, 0.0f},
        {{"a.trn", "b.trn"}, {}, 0.0f},
        {{"a.trn", "b.trn"}, {"a.trn"}, 1.0f},
        {{"a.trn", "b.trn", "c.trn", "d.trn", "e.trn"}, {"a.trn"}, 0.25f},
        {{"a.trn", "b.trn", "c.trn", "d.trn", "e.trn"}, {"a.trn", "e.trn"}, 0.5f},
    };
    for (const auto& c : cases) {
        // The rows share one game, so it is freed before the rules of the next row are loaded.
        game.Free();
        GameLocations(c.gameLocations);
        // The temporary string lives until the call has returned, so its c_str() is valid
        // throughout it. The value 0 shows that progress counts visits and not their values.
        for (const char* file : c.visits) game.AddTrnVisited(DefaultLocationName(file).c_str(), file, 0);
        EXPECT_FLOAT_EQ(game.UpdateProgress(), c.progress) << c.gameLocations.size() << " " << c.visits.size();
    }
}

TEST_F(LocationLists, DefaultNamesAndBiomes)
{
    // The biome is the part of the name before the underscore. "_x" therefore has a biome that is
    // empty, which differs from having none, and the dot in the folder "a.b" must not be taken for
    // the start of an extension.
    const struct {
        const char* file;
        const char* name;
        const char* biome; // null: none
    } cases[] = {
        {"data\\trn\\jungle_02.trn", "jungle_02", "jungle"},
        {"data/trn/jungle_02.trn", "jungle_02", "jungle"}, // either separator: one visited entry
        {"base.trn", "base", nullptr},
        {"data\\trn\\_x.trn", "_x", ""},
        {"data\\a.b\\noext", "noext", nullptr},
        {"", "", nullptr},
        {nullptr, "", nullptr},
    };
    for (const auto& c : cases) {
        const std::string name = DefaultLocationName(c.file);
        EXPECT_EQ(name, c.name) << (c.file ? c.file : "(null)");
        const std::optional<std::string> biome = BiomeOfName(name);
        EXPECT_EQ(biome.has_value(), c.biome != nullptr) << name;
        if (biome && c.biome) {
            EXPECT_EQ(*biome, c.biome);
        }
    }
    // A name of any length is taken whole.
    const std::string longName(300, 'q');
    // The name is 305 characters long, so a fixed buffer of 256 would cut it and lose the tail.
    EXPECT_EQ(DefaultLocationName(("data\\" + longName + "_tail.trn").c_str()), longName + "_tail");
    EXPECT_EQ(BiomeOfName(longName + "_tail"), std::optional<std::string>(longName));
}

} // namespace
