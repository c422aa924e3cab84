// The game object's loaded locations: the list sorted by location key with one location per key
// (every spelling of a path naming one), the active location and its index through loads,
// replacements, removals, cycling and ageing, the default host keeping its list the same way, and
// what an activation does (windows closed, the clear colour, the travellers carried over to a
// named point or the origin).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "core/engine/Console.h"
#include "game/Game.h"
#include "graphics/Background.h"
#include "gui/GuiControl.h"
#include "gui/GuiManager.h"
#include "gui/GuiWindow.h"
#include "location/Location.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/location/LocationTestUtil.h"
#include "tests/objects/ObjectsTestUtil.h"

namespace {

// The file key of a test location named n.
std::string KeyOf(const std::string& n) { return "data\\locations\\" + n + "\\" + n + ".trn"; }

// Runs the game object against location files that the tests write to disk, with the game
// installed as the process-wide game flow port, so the free functions and GetLocationHost() reach
// the same instance that the tests call directly.
class GameLocations : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.Init(64, 16384);
        ports::SetObjectsPort(&objects);
        ports::SetGameFlowPort(&game);
    }
    void TearDown() override
    {
        // The game is freed while both ports still point at live members; only then are the ports
        // cleared, so that no global keeps a pointer into a destroyed fixture.
        game.Free();
        ports::SetGameFlowPort(nullptr);
        ports::SetObjectsPort(nullptr);
        // The background and the console are globals that outlive the fixture, so what a test left
        // in them is put back here.
        background.clearColor = 0;
        console.Free();
    }

    // Writes a small location n (with its own background colour and a point "gate").
    void Write(const std::string& n, std::uint8_t red = 10)
    {
        LocationDescription d = loctest::FlatDescription(2, 2, KeyOf(n).c_str());
        d.name = n;
        // Only the red part varies between locations. It lets a test tell from the clear colour
        // which location was activated.
        d.bkgColor[0] = red;
        d.points.push_back({"gate", Vector3(30.0f, 0.0f, -20.0f)});
        std::string error;
        ASSERT_TRUE(WriteGeneratedLocation(d, ".", &error)) << error;
    }
    // Goes through the game's own load, which also makes the new location active. The last
    // argument is the choice to store the location being left, off here.
    Location* Load(const std::string& n) { return game.CreateNewLocation(KeyOf(n).c_str(), 0, 0, nullptr, false); }

    // The names of the loaded locations in list order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < game.LoadedCount(); ++i) out.push_back(game.LoadedAt(i)->GetName());
        return out;
    }
    // Checks the invariant that the active pointer and the active index name the same list entry,
    // or are null and -1 together. Inserting or removing an entry in front of the active one
    // shifts it, so the index has to be corrected even when the pointer doesn't change.
    void ExpectIndexFollowsActive() const
    {
        if (!game.Active()) {
            EXPECT_EQ(loctest::ActiveIndexOf(game), -1);
            return;
        }
        ASSERT_GE(loctest::ActiveIndexOf(game), 0);
        EXPECT_EQ(game.LoadedAt(loctest::ActiveIndexOf(game)), game.Active());
    }

    // Members are destroyed in reverse order: the game goes before the objects subsystem, and the
    // directory goes last.
    loctest::GameDir dir;
    ObjectsSubsystem objects;
    Game game;
};

TEST_F(GameLocations, LoadedListStaysSortedByFileKey)
{
    // The load orders cover appending at the end, inserting at the front and inserting in the
    // middle. In the third, "b" arrives when the list is a, c and must take index 1, pushing c to
    // 2.
    const struct {
        std::vector<std::string> loads;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"b", "a", "c"}, {"a", "b", "c"}},
        {{"c", "b", "a"}, {"a", "b", "c"}},
        {{"a", "c", "b", "d"}, {"a", "b", "c", "d"}},
    };
    for (const char* n : {"a", "b", "c", "d"}) Write(n);
    for (const auto& c : cases) {
        // Without this the locations of the previous case would still be listed, and the loads
        // would replace entries instead of inserting them.
        game.Free();
        Location* last = nullptr;
        for (const std::string& n : c.loads) {
            last = Load(n);
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(game.Active(), last) << n;
            ExpectIndexFollowsActive();
        }
        EXPECT_EQ(Names(), c.sorted) << c.loads.front();
        int index = -1;
        // "b" sorts second in all three cases, so one expected index serves them.
        EXPECT_EQ(game.FindLoadedLocation(KeyOf("B").c_str(), &index), game.LoadedAt(1)) << "any letter case";
        EXPECT_EQ(index, 1);
        // A failed lookup still writes the index. "zz" sorts after the loaded names, so its place
        // is the end: 3 for three loaded locations, 4 for four.
        EXPECT_EQ(game.FindLoadedLocation("data\\locations\\zz\\zz.trn", &index), nullptr);
        EXPECT_EQ(index, game.LoadedCount()) << "where the key would go";
    }
}

TEST_F(GameLocations, EverySpellingOfAPathNamesOneLoadedLocation)
{
    Write("ruins");
    Write("b");
    const struct {
        const char* path;
        bool same; // names the ruins loaded as KeyOf("ruins")
    } spellings[] = {
        {"data\\locations\\ruins\\ruins.trn", true},   {"data/locations/ruins/ruins.trn", true},
        {"DATA\\Locations\\RUINS\\ruins.TRN", true},   {"data/Locations\\ruins/RUINS.trn", true},
        {"data\\locations\\ruins\\ruins2.trn", false}, {"data\\locations\\ruin\\ruins.trn", false},
        {"data\\locations\\ruins.trn", false},         {"ruins.trn", false},
        {"data\\locations\\ruins\\ruins.trn ", false},
    };
    for (const auto& s : spellings) {
        game.Free();
        // "ruins" starts at index 0 and moves to 1 when "b" is loaded, which also leaves "b"
        // active. The second load of "ruins" therefore has to move the active index from 0 back to
        // 1. The pointer in first is compared only before that load replaces its copy.
        Location* first = Load("ruins");
        Load("b");
        EXPECT_EQ(game.FindLoadedLocation(s.path, nullptr), s.same ? first : nullptr) << s.path;
        if (!s.same) continue;
        // Loaded again under this spelling: the copy is replaced, in its place in the list.
        Location* again = game.CreateNewLocation(s.path, 0, 0, nullptr, false);
        ASSERT_NE(again, nullptr) << s.path;
        EXPECT_EQ(Names(), (std::vector<std::string>{"b", "ruins"})) << s.path;
        EXPECT_EQ(game.FindLoadedLocation(KeyOf("ruins").c_str(), nullptr), again) << s.path;
        EXPECT_EQ(game.Active(), again) << s.path;
        ExpectIndexFollowsActive();
        EXPECT_EQ(*again->filePath, s.path) << "the path is kept as it was given";
    }
}

// An object that counts the times its location was left, in a counter that outlives it.
class LeaveCounter : public objtest::TestObject {
public:
    // The registry owns the object and destroys it with its location, so the count is kept by
    // reference in the test, where it can still be read afterwards.
    explicit LeaveCounter(int& leaves) : leaves_(leaves) {}
    void OnLocationLeave() override { ++leaves_; }

private:
    int& leaves_;
};

// Covers leaving "a" for another location and leaving it for a fresh copy of itself under another
// spelling, both with and without storing. The four cases must look alike to the objects left
// behind.
TEST_F(GameLocations, ReplacingThePlayedCopyLeavesItAsAnyLocationLeft)
{
    Write("a", 11);
    Write("b", 22);
    const struct {
        const char* next;
        bool storeOld;
        std::vector<std::string> loaded;
    } cases[] = {
        {"data\\locations\\b\\b.trn", false, {"a", "b"}},
        {"data/Locations/A/A.trn", false, {"a"}},
        {"data\\locations\\b\\b.trn", true, {"a", "b"}},
        {"data/Locations/A/A.trn", true, {"a"}},
    };
    // Declared outside the loop because "a" stays loaded when the next location is "b"; its
    // counter object then lives until the Free of the following pass.
    int leaves = 0;
    for (const auto& c : cases) {
        game.Free();
        // Set to zero after Free, so that only the change made by CreateNewLocation below is
        // counted.
        leaves = 0;
        Location* a = Load("a");
        dynamic_cast<ObjectRegistry*>(a->objects.get())->Add(std::make_unique<LeaveCounter>(leaves));
        // When the next path names "a" itself, this call replaces the copy that a points to, so a
        // isn't used after it.
        Location* next = game.CreateNewLocation(c.next, 0, 0, nullptr, c.storeOld);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(leaves, 1) << c.next << ": its objects were told once";
        EXPECT_EQ(Names(), c.loaded) << c.next;
        EXPECT_EQ(game.Active(), next);
        ExpectIndexFollowsActive();
        EXPECT_EQ(background.clearColor, next->environment.bkgColor);
        // What the change stores of the location left is kept under the key of both copies.
        EXPECT_EQ(game.savedGame.FindLocation("DATA/LOCATIONS/A/A.TRN") != nullptr, c.storeOld) << c.next;
    }
}

TEST_F(GameLocations, CyclingWrapsAroundTheLoadedList)
{
    for (const char* n : {"a", "b", "c"}) Write(n);
    Load("a");
    game.NextLocation(); // one loaded: nothing
    EXPECT_EQ(loctest::ActiveIndexOf(game), 0);
    Load("b");
    Load("c");
    // Loading "c" left index 2 active; starting from 0 lets the three steps below pass through the
    // whole list and wrap once.
    game.ActivateLocation(0, false);
    std::vector<int> seen{loctest::ActiveIndexOf(game)};
    for (int i = 0; i < 3; ++i) {
        game.NextLocation();
        seen.push_back(loctest::ActiveIndexOf(game));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    // Stepping back from index 0 wraps to the last index, 2.
    game.PreviousLocation();
    EXPECT_EQ(loctest::ActiveIndexOf(game), 2);
    EXPECT_EQ(game.Active(), game.LoadedAt(2));
    // 3 equals the number of loaded locations, the first index past the end.
    game.ActivateLocation(3, false); // outside: nothing
    game.ActivateLocation(-1, false);
    EXPECT_EQ(loctest::ActiveIndexOf(game), 2);
}

TEST_F(GameLocations, ClosingTheActiveLocation)
{
    for (const char* n : {"a", "b", "c"}) Write(n, 40);
    const struct {
        int loaded;
        int active;
        int activeAfter; // -1: none left
    } cases[] = {
        {1, 0, -1}, // the last one: nothing active, no registry, clear colour 0
        {3, 2, 1},  // the last index: the new last one
        {3, 0, 0},  // the first: the one now first
        {3, 1, 1},  // a middle one: the one that moved into its place
    };
    for (const auto& c : cases) {
        game.Free();
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < c.loaded; ++i) Load(names[i]);
        // Loading leaves the last location active, so the case's index is chosen explicitly.
        game.ActivateLocation(c.active, false);
        // Kept only to compare addresses after the close; it must not be dereferenced then.
        Location* closed = game.Active();
        // Makes the later check for a zero clear colour meaningful, since it proves the colour was
        // set before the close.
        ASSERT_NE(background.clearColor, 0u);
        game.CloseActiveLocation();
        EXPECT_EQ(game.LoadedCount(), c.loaded - 1);
        // The index stays where it was unless it falls off the end. With three loaded and index 2
        // active, two remain and the index becomes 1; with index 1 active, the old third location
        // slides into place 1.
        EXPECT_EQ(loctest::ActiveIndexOf(game), c.activeAfter) << c.loaded << " " << c.active;
        ExpectIndexFollowsActive();
        for (int i = 0; i < game.LoadedCount(); ++i) EXPECT_NE(game.LoadedAt(i), closed);
        if (c.activeAfter < 0) {
            EXPECT_EQ(game.Active(), nullptr);
            // The active location can be read through the game, the free function and the port;
            // none of them may keep the closed one.
            EXPECT_EQ(::ActiveLocation(), nullptr);
            EXPECT_EQ(ports::GameFlow().ActiveLocation(), nullptr);
            EXPECT_EQ(background.clearColor, 0u);
        }
    }
}

TEST_F(GameLocations, RemovingALocationBeforeTheActiveOneKeepsTheIndexOnIt)
{
    for (const char* n : {"a", "b", "c"}) Write(n);
    Load("a");
    Load("b");
    Location* c = Load("c");
    ASSERT_EQ(loctest::ActiveIndexOf(game), 2);
    // Removing "a" shifts "b" to 0 and "c" to 1, while "c" itself stays active.
    game.RemoveLocation(0);
    EXPECT_EQ(game.Active(), c);
    EXPECT_EQ(loctest::ActiveIndexOf(game), 1) << "a stale index would name a location past the end";
    game.RemoveLocation(7); // outside: nothing
    game.RemoveLocationObject(nullptr);
    EXPECT_EQ(game.LoadedCount(), 2);
    // Cycling from there still reaches every location.
    game.NextLocation();
    // The list is now b, c, so the step from index 1 wraps to 0.
    EXPECT_EQ(loctest::ActiveIndexOf(game), 0);
    ExpectIndexFollowsActive();
}

TEST_F(GameLocations, AgeingUnloadsWhatWasLeftTwoTravelsAgo)
{
    for (const char* n : {"a", "b", "c", "d"}) Write(n);
    const struct {
        bool persistent;
        std::vector<bool> loadedAfterEachTravel; // "a" after travelling to b, c, d
    } cases[] = {
        {false, {true, false, false}},
        {true, {true, true, true}},
    };
    for (const auto& c : cases) {
        game.Free();
        Location* a = Load("a");
        // Set after loading and before the first travel. The pointer isn't used again, because "a"
        // may be unloaded by the ageing below.
        a->persistent = c.persistent;
        std::vector<bool> loaded;
        for (const char* n : {"b", "c", "d"}) {
            Load(n);
            // The destination is already loaded and active when the list is aged, and its keep
            // count is set afresh afterwards. "a" is left on the travel to b and survives that
            // ageing; the travel to c ages it again and unloads it, unless it is persistent.
            game.AgeLocations();
            game.SetKeepCount(game.Active(), Game::kKeepCount);
            loaded.push_back(game.FindLoadedLocation(KeyOf("a").c_str(), nullptr) != nullptr);
            ExpectIndexFollowsActive();
        }
        EXPECT_EQ(loaded, c.loadedAfterEachTravel) << c.persistent;
    }
}

TEST_F(GameLocations, TheDefaultHostKeepsItsListAsTheGameDoes)
{
    for (const char* n : {"a", "b", "c"}) Write(n);
    {
        // Appended to the finished file, and the stream is closed by the end of the block, before
        // anything loads it. From then on "c" stays listed once loaded.
        std::ofstream trn("data/locations/c/c.trn", std::ios::app);
        trn << "\n(persistent 1)\n";
    }
    // The sequence mixes first loads, returns, and reloads of the active location under another
    // spelling. "b" is left on the third load, so the fourth drops it; "a" is left on the fourth,
    // so the fifth drops it. "c" is persistent and remains to the end.
    const std::vector<std::string> loads = {KeyOf("a"), KeyOf("b"), "DATA/LOCATIONS/A/A.TRN",
                                            KeyOf("c"), KeyOf("b"), "data/locations/b/b.trn",
                                            KeyOf("a"), KeyOf("b")};
    // The names listed after each load (the active one marked "*"): the default host ages the
    // others at each load, the game at each travel.
    const auto listed = [](const LocationHost& host) {
        // Reads only the LocationHost interface, so the same code lists both hosts.
        std::string out;
        for (const auto& l : host.Loaded())
            out += std::string(out.empty() ? "" : " ") + l->GetName() + (l.get() == host.ActiveLocation() ? "*" : "");
        return out;
    };
    std::vector<std::string> byDefault, byGame;
    ports::SetGameFlowPort(nullptr); // the default host works without the game
    // Fetched while the port is empty, which is what selects the default host; with the game
    // installed the same call returns the game.
    LocationHost& host = GetLocationHost();
    for (const std::string& path : loads) {
        host.CreateNewLocation(path.c_str(), 0, 0);
        byDefault.push_back(listed(host));
    }
    // Empties the default host before the game takes over and loads the same files.
    host.FreeAll();
    ports::SetGameFlowPort(&game);
    for (const std::string& path : loads) {
        game.CreateNewLocation(path.c_str(), 0, 0, nullptr, false);
        // The explicit ageing stands in for a travel, since the game's load doesn't age the list
        // by itself.
        game.AgeLocations();
        byGame.push_back(listed(game));
    }
    EXPECT_EQ(byDefault, byGame);
    // Comparing the two hosts alone would pass if both went wrong in the same way, so the sequence
    // itself is pinned too.
    EXPECT_EQ(byGame, (std::vector<std::string>{"a*", "a b*", "a* b", "a c*", "b* c", "b* c", "a* b c", "a b* c"}));
}

TEST_F(GameLocations, ActivationClosesWindowsAndTakesTheLocationsColour)
{
    Write("a", 11);
    Write("b", 22);
    Location* a = Load("a");
    Location* b = Load("b");
    auto window = std::make_unique<GuiWindow>();
    // Ownership moves to the GUI manager on registration; this raw pointer is kept to show the
    // window and remove it later.
    GuiWindow* shown = window.get();
    shown->name = "open_across_travel";
    guiManager.RegisterWindow(std::move(window), false);
    // The window has to be open first, or finding no open windows after the travel would prove
    // nothing.
    ASSERT_TRUE(guiManager.ShowWindow(shown, true));
    ASSERT_FALSE(guiManager.OpenWindows().empty());

    game.GoToLocation(KeyOf("a").c_str(), nullptr, false);
    EXPECT_TRUE(guiManager.OpenWindows().empty());
    EXPECT_EQ(game.Active(), a);
    EXPECT_EQ(::ActiveLocation(), a) << "the scripts' current location";
    EXPECT_EQ(background.clearColor, a->environment.bkgColor);
    // Both locations are already loaded, so the colour has to follow the activation and not the
    // load.
    game.GoToLocation(KeyOf("b").c_str(), nullptr, false);
    EXPECT_EQ(background.clearColor, b->environment.bkgColor);
    EXPECT_NE(a->environment.bkgColor, b->environment.bkgColor);
    // The manager is global, so a window left registered would carry over into later tests.
    guiManager.RemoveWindow(shown);
}

TEST_F(GameLocations, TheTravellingHeroArrivesAtTheNamedPointOrTheOrigin)
{
    Write("a");
    Write("b");
    const struct {
        const char* positionName;
        Vector3 expected;
    } cases[] = {
        {"gate", Vector3(30.0f, 0.0f, -20.0f)},
        {"no_such_point", Vector3()},
        {nullptr, Vector3()},
    };
    for (const auto& c : cases) {
        game.Free();
        Location* a = Load("a");
        auto* from = dynamic_cast<ObjectRegistry*>(a->objects.get());
        ASSERT_NE(from, nullptr);
        auto object = std::make_unique<Actor>();
        Actor* traveller = object.get();
        // Differs in x and z from both expected places, so a traveller that was carried over but
        // not moved fails the checks.
        traveller->SetPosition(Vector3(5.0f, 6.0f, 7.0f));
        const std::int32_t oldId = from->Add(std::move(object));
        // The followed object is the hero, so pointing the camera at the actor is what makes it
        // travel.
        a->camera.targetId = oldId;
        game.Travel().Request(KeyOf("b").c_str(), c.positionName, false);
        game.Update();

        Location* b = game.Active();
        ASSERT_EQ(b->filePath, KeyOf("b"));
        auto* to = dynamic_cast<ObjectRegistry*>(b->objects.get());
        ASSERT_NE(to, nullptr);
        // "a" is still loaded after the travel, so its registry can be asked for the old id.
        EXPECT_EQ(from->Find(oldId, true, 0), nullptr) << "left the old location";
        EXPECT_EQ(traveller->registry, to);
        // Looked up by the id the actor holds now, because the old one was given out by the other
        // registry.
        EXPECT_EQ(to->Find(traveller->scriptId, true, 0), traveller);
        const Vector3 at = traveller->Position();
        // Only x and z are compared; the height on arrival is not checked here.
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << (c.positionName ? c.positionName : "(none)");
        EXPECT_FLOAT_EQ(at.z, c.expected.z);
        // A later change without a travel carries nobody.
        game.GoToLocation(KeyOf("a").c_str(), nullptr, false);
        EXPECT_EQ(traveller->registry, to);
    }
}

TEST_F(GameLocations, PendingLocationLoadsOnceAndReloadReplacesTheActiveOne)
{
    Write("a");
    Write("b");
    game.RequestPendingLocation();
    EXPECT_EQ(game.LoadedCount(), 0) << "nothing waits";
    game.SetPendingLocation(KeyOf("a").c_str());
    game.RequestPendingLocation();
    Location* a = game.Active();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->filePath, KeyOf("a"));
    game.RequestPendingLocation();
    // The same pointer shows that the second request didn't replace "a" with a fresh copy.
    EXPECT_EQ(game.Active(), a) << "loaded once";
    EXPECT_EQ(game.LoadedCount(), 1);

    // "b" isn't loaded yet, so this also shows that a reload drops the active location even when
    // the path names a different one.
    Location* b = game.ReloadLocation(KeyOf("b").c_str(), 0, 0);
    EXPECT_EQ(game.Active(), b);
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"})) << "the reloaded location replaced the active one";
    ExpectIndexFollowsActive();
}

TEST_F(GameLocations, AMissingFileKeepsTheGameAsItWas)
{
    Write("a");
    Location* a = Load("a");
    EXPECT_ANY_THROW(Load("missing"));
    EXPECT_EQ(game.LoadedCount(), 1);
    EXPECT_EQ(game.Active(), a);
    EXPECT_EQ(loctest::ActiveIndexOf(game), 0);
    EXPECT_ANY_THROW(game.ReloadLocation(KeyOf("missing").c_str(), 0, 0));
    EXPECT_EQ(game.Active(), a);
    // A flag left set would exempt "a" from ageing and keep it loaded through later travels.
    EXPECT_FALSE(a->persistent) << "the reload's guard is undone";
}

TEST_F(GameLocations, AnAvailableLocationIsOfferedAndItsFollowedActorIsTheHero)
{
    Write("a");
    {
        // The line must be in the file before the load, since the flag is read from there.
        std::ofstream trn("data/locations/a/a.trn", std::ios::app);
        trn << "\n(available 1)\n";
    }
    Location* a = Load("a");
    ASSERT_TRUE(a->available);
    ASSERT_EQ(game.Available().size(), 1u);
    EXPECT_EQ(game.Available()[0].name, "a");
    EXPECT_EQ(game.Available()[0].file, KeyOf("a"));

    auto* registry = dynamic_cast<ObjectRegistry*>(a->objects.get());
    ASSERT_NE(registry, nullptr);
    auto owned = std::make_unique<Actor>();
    Actor* hero = owned.get();
    const std::int32_t id = registry->Add(std::move(owned));
    // An actor in the registry isn't enough; the camera has to follow it.
    EXPECT_EQ(game.GetHero(), nullptr);
    a->camera.targetId = id;
    EXPECT_EQ(game.GetHero(), hero);
    registry->Add(std::make_unique<objtest::TestObject>()); // not an actor: no hero
    // The camera now follows an object that exists but isn't an Actor, so the hero is null even
    // though the earlier actor is still in the registry.
    a->camera.targetId = registry->Add(std::make_unique<objtest::TestObject>());
    EXPECT_EQ(game.GetHero(), nullptr);
}

TEST_F(GameLocations, TheGameIsTheHostAndFreeEmptiesIt)
{
    EXPECT_EQ(TheGame(), &game);
    EXPECT_EQ(&GetLocationHost(), static_cast<LocationHost*>(&game));
    Write("a");
    GetLocationHost().CreateNewLocation(KeyOf("a").c_str(), 0, 0);
    EXPECT_EQ(game.LoadedCount(), 1);
    EXPECT_EQ(game.GetHero(), nullptr) << "the camera follows nobody";
    // With a location active the game reports the global switch; after Free, below, it reports
    // false.
    EXPECT_EQ(game.IsUpdateEnabled(), locationUpdateEnabled);
    game.Free();
    EXPECT_EQ(game.LoadedCount(), 0);
    EXPECT_EQ(game.Active(), nullptr);
    EXPECT_EQ(loctest::ActiveIndexOf(game), -1);
    EXPECT_FALSE(game.IsUpdateEnabled());
    ports::SetGameFlowPort(nullptr);
    EXPECT_EQ(TheGame(), nullptr);
    // Put back so that TearDown frees the game with its port installed, as in the other tests.
    ports::SetGameFlowPort(&game);
}

} // namespace
