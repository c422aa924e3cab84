// The location-list script functions over the game: visited and available entries with their
// default names and biomes, the lists as tables, the entries following a renamed location, the
// active location's place among the loaded ones, the count of game objects by type, and argument
// errors that change nothing.
#include "../ScriptApiTestUtil.h"

#include <memory>
#include <string>

#include "TestUtil.h"
#include "game/Game.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/objects/ObjectsTestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

using scriptapitest::ScriptApiFixture;

// Checks the script functions that keep and report a game's visited and available locations,
// comparing what scripts see with the state of the Game object. The fixture registers that object
// as the game-flow port, so a script call changes the same lists that the tests read through
// `game`. Three small locations are generated, but only a and b are named in the configuration as
// game locations. List flattens a script table into one string, so a whole list is compared at
// once.
std::string ListKey(const std::string& n) { return "data\\locations\\" + n + "\\" + n + ".trn"; }

class ScriptLocationLists : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        ports::SetObjectsPort(&objects);
        ports::SetGameFlowPort(&game);
        // Has to be written before LoadRules, which reads the names of the game locations from it;
        // c is left out on purpose of the list below.
        testutil::WriteFile(dir.path() / "data" / "config" / "config.txt", "(gameLocations \"a.trn\" \"b.trn\")\n");
        game.LoadRules();
        for (const char* n : {"a", "b", "c"}) {
            LocationDescription d;
            d.path = ListKey(n);
            d.width = 2;
            d.height = 2;
            d.name = n;
            GeneratedTexture grass;
            grass.name = "data\\locations\\s\\grass";
            d.textures.push_back(grass);
            ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
        }
    }
    void TearDown() override
    {
        // The game is shut down while both ports are still set; they are cleared only then, before
        // the base fixture goes.
        game.Shutdown();
        ports::SetGameFlowPort(nullptr);
        ports::SetObjectsPort(nullptr);
        ScriptApiFixture::TearDown();
    }
    void Load(const char* n)
    {
        ASSERT_EQ(Run("TerrainLoad('data\\\\locations\\\\" + std::string(n) + "\\\\" + n + ".trn')"), 0) << LastError();
    }
    // A list function's table as "name/nameVis/bio;..." (missing fields as "-").
    std::string List(const char* function)
    {
        // Missing fields become '-', since joining nil to a string is a script error. An entry
        // with only the name b gives "b/-/-;", and an empty table gives "".
        const char* joiner = "function JoinEntries(t) local s = '' for i = 1, getn(t) do "
                             "s = s .. (t[i].name or '-') .. '/' .. (t[i].nameVis or '-') .. '/' .. (t[i].bio or '-') "
                             ".. ';' end return s end";
        // The failure comes back as text, so the caller's comparison fails and shows the script
        // error.
        if (Run(joiner) != 0) return "error: " + LastError();
        return Eval(std::string("JoinEntries(") + function + "())");
    }

    ObjectsSubsystem objects;
    Game game;
};

TEST_F(ScriptLocationLists, AvailableEntriesTakeDefaultNamesAndBiomes)
{
    ASSERT_EQ(Run("AddTrnAvailable(nil, 'data\\\\trn\\\\jungle_02.trn')"), 0) << LastError();
    ASSERT_EQ(Run("AddTrnAvailable('base', 'data\\\\trn\\\\jungle_02.trn')"), 0);
    ASSERT_EQ(Run("AddTrnAvailable(5, 'data\\\\trn\\\\_x.trn')"), 0) << "a name that is no string: the default";
    // The same file added under two names makes two entries. Only the one with the default name
    // has the biome, jungle from jungle_02; neither 'base' nor _x gets one. The rows come out here
    // in the reverse of the order of adding.
    EXPECT_EQ(List("ListTrnAvailable"), "_x/-/;base/-/-;jungle_02/-/jungle;");
    ASSERT_EQ(game.Available().size(), 3u);
    EXPECT_EQ(game.Available()[2].file, "data\\trn\\jungle_02.trn");
    ASSERT_EQ(Run("ClearTrnAvailable()"), 0);
    EXPECT_EQ(List("ListTrnAvailable"), "");
}

TEST_F(ScriptLocationLists, VisitsOfGameLocationsAreListed)
{
    // The directory x is not where b was generated; the visit counts all the same because the file
    // name b.trn is in the configured list.
    ASSERT_EQ(Run("AddTrnVisited(nil, 'data\\\\x\\\\b.trn')"), 0) << LastError();
    ASSERT_EQ(Run("AddTrnVisited('elsewhere', 'data\\\\x\\\\zz.trn')"), 0) << "not a game location: no entry";
    EXPECT_EQ(List("ListTrnVisited"), "b/-/-;");
    EXPECT_FLOAT_EQ(game.Progress(), 1.0f);
    ASSERT_EQ(Run("ClearTrnVisited()"), 0);
    EXPECT_EQ(List("ListTrnVisited"), "");
    EXPECT_FLOAT_EQ(game.Progress(), 0.0f);
}

TEST_F(ScriptLocationLists, WrongArgumentsAreErrorsThatChangeNothing)
{
    // The last number is the argument blamed. AddTrnVisited() without arguments is blamed on 2,
    // not 1, because the name may be left out as nil while the file may not.
    ExpectArgErrors({{"AddTrnVisited('only')", "AddTrnVisited", 2},
                     {"AddTrnVisited()", "AddTrnVisited", 2},
                     {"AddTrnVisited('n', {})", "AddTrnVisited", 2},
                     {"AddTrnAvailable('only')", "AddTrnAvailable", 2},
                     {"AddTrnAvailable(nil, nil)", "AddTrnAvailable", 2},
                     {"CountGameObjects()", "CountGameObjects", 1},
                     {"CountGameObjects({})", "CountGameObjects", 1}});
    EXPECT_TRUE(game.Visited().empty());
    EXPECT_TRUE(game.Available().empty());
}

TEST_F(ScriptLocationLists, RenamingTheLocationMovesItsEntries)
{
    Load("a"); // a game location: its visit is recorded on arrival
    ASSERT_EQ(Run("TrnAvailable(1)"), 0);
    // Loading recorded the visit; this adds the available entry, so the rename below has an entry
    // to change in both lists.
    game.AddAvailableFromLocation(game.Active());
    EXPECT_EQ(List("ListTrnVisited"), "a/-/-;");
    ASSERT_EQ(Run("n, v = TrnName()"), 0);
    EXPECT_EQ(Eval("n"), "a") << "without a name only the names come back";
    ASSERT_EQ(Run("TrnName('first_place')"), 0) << LastError();
    EXPECT_EQ(List("ListTrnVisited"), "first_place/-/-;");
    ASSERT_EQ(game.Available().size(), 1u);
    EXPECT_EQ(game.Available()[0].name, "first_place");
    // Renaming changes only the entry's name; its file still points to the location's original
    // path.
    EXPECT_EQ(game.Available()[0].file, ListKey("a"));
}

TEST_F(ScriptLocationLists, GetTrnIdGivesThePlaceAmongTheLoaded)
{
    // With nothing loaded, both the place and the count are 0, which no loaded location can have,
    // as places start at 1.
    ASSERT_EQ(Run("i, n = GetTrnId()"), 0);
    EXPECT_EQ(Eval("i"), "0");
    EXPECT_EQ(Eval("n"), "0");
    Load("c");
    Load("a");
    Load("b");
    // The index here counts from 0 while GetTrnId counts from 1, so index 1 is reported as 2. The
    // place is not the order of loading: b was loaded last, after c and a, yet it sits at index 1.
    game.ActivateLocation(1, false);
    ASSERT_EQ(Run("i, n = GetTrnId()"), 0);
    EXPECT_EQ(Eval("i"), "2");
    EXPECT_EQ(Eval("n"), "3");
    EXPECT_EQ(Eval("TrnName()"), "b");
}

TEST_F(ScriptLocationLists, CountGameObjectsByType)
{
    EXPECT_EQ(Eval("CountGameObjects('ACTOR')"), "0") << "without a location";
    Load("a");
    auto* registry = dynamic_cast<ObjectRegistry*>(game.Active()->objects.get());
    ASSERT_NE(registry, nullptr);
    // An object counts under each type bit it carries: two actors that are also 3D objects and one
    // plain 3D object give 2 for actor and 3 for OBJECT3D. A type name that does not exist gives
    // 0, not an error.
    registry->Add(std::make_unique<objtest::TestObject>(kTypeActor | kTypeObject3D));
    registry->Add(std::make_unique<objtest::TestObject>(kTypeActor | kTypeObject3D));
    registry->Add(std::make_unique<objtest::TestObject>(kTypeObject3D));
    ExpectValues({{"CountGameObjects('actor')", "2"},
                  {"CountGameObjects('Actor')", "2"},
                  {"CountGameObjects('OBJECT3D')", "3"},
                  {"CountGameObjects('ENEMY')", "0"},
                  {"CountGameObjects('no type')", "0"}});
}

} // namespace
