// `go` through the real script host: methods of the game objects of the active location found by
// id or name (own table before the base's, any letter case), typed arguments with their errors,
// and the location's object-list file read on load and written by TerrainSave.
#include "script_api/ScriptApiTestUtil.h"

#include "location/Location.h"
#include "location/LocationHost.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "objects/ObjectsTestUtil.h"
#include "tools/location/LocationGenerator.h"

namespace {

using objtest::TestObject;
using scriptapitest::ScriptApiFixture;

// Drives `go` from script text against a generated 4 by 4 location and checks both the returned
// text and the C++ state behind it. SetUp only writes the files and installs the script methods,
// so a test calls Load first and then Add, which puts TestObject instances into the active
// location's registry. The scripts reach them by ids that follow the order of adding, from 1. The
// object-list test skips Add and lets the load create its object from a file.
class ScriptGoTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        // The objects port is set before the base SetUp and cleared after the base TearDown, so it
        // is there for the whole life of the base fixture.
        ports::SetObjectsPort(&objects);
        ScriptApiFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function; without this check
        // the setup would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        LocationDescription d;
        d.path = "data\\locations\\g\\g.trn";
        d.width = 4;
        d.height = 4;
        d.name = "objects";
        GeneratedTexture grass;
        grass.name = "data\\locations\\g\\grass";
        d.textures.push_back(grass);
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
        testutil::WriteFile(dir.path() / "data/crate.object3d", "(name \"Crate\")\n");
    }
    void TearDown() override
    {
        // Locations go first, while the script methods and the objects port are still in place.
        GetLocationHost().FreeAll();
        scriptMethods.Clear();
        ScriptApiFixture::TearDown();
        ports::SetObjectsPort(nullptr);
    }
    void Load() { ASSERT_EQ(Run("TerrainLoad(\"data\\\\locations\\\\g\\\\g.trn\")"), 0) << LastError(); }
    // Needs an active location whose `objects` is an ObjectRegistry, so call it only after Load: a
    // failed cast gives a null that is dereferenced here.
    ObjectRegistry& Registry() { return *dynamic_cast<ObjectRegistry*>(ActiveLocation()->objects.get()); }
    // The registry takes ownership, so the raw pointer is taken before the move, which empties
    // `owned`. It can be used only as long as the registry keeps the object.
    TestObject* Add(const char* name, const Vector3& at)
    {
        auto owned = std::make_unique<TestObject>();
        TestObject* o = owned.get();
        o->SetName(name);
        o->position = at;
        Registry().Add(std::move(owned));
        return o;
    }

    ObjectsSubsystem objects;
    objtest::ScopedTestMaker maker;
};

} // namespace

TEST_F(ScriptGoTest, MethodsOfObjectsByIdOrName)
{
    Load();
    Add("Crate", Vector3(1, 2, 3));
    TestObject* lamp = Add("Lamp", Vector3(4, 5, 6));
    // The rows share state and their order matters: the capacity set to 7 is read back by the next
    // row, and the move by (1,1,1) turns the position 1,2,3 into the 2,3,4 of the last row. The
    // surplus arguments 'extra' and 9 do no harm.
    ExpectValues({
        {"go(1, 'pos')", "1,2,3"},
        {"go('lamp', 'POS')", "4,5,6"},
        {"go(2, 'capacity', 7)", "7"},
        {"go(2, 'capacity')", "7"},
        {"go(2, 'name')", "Lamp"}, // Object's method, after GameObject's table
        {"go(1, 'type')", "GameObject"},
        {"go(1, 'active')", "nil"},
        {"go(1, 'isType', 'object3d')", "1"},
        {"go(1, 'move', {x = 1, y = 1, z = 1}, 'extra', 9)", "nil"},
        {"go(1, 'pos')", "2,3,4"},
    });
    EXPECT_EQ(lamp->capacity, 7);
}

TEST_F(ScriptGoTest, BadCallsAreArgumentErrorsThatChangeNothing)
{
    Load();
    TestObject* crate = Add("Crate", Vector3(1, 2, 3));
    TestObject* hidden = Add("Ghost", Vector3());
    Registry().Hide(hidden, nullptr);
    // Argument numbers count from `go` itself: the object is 1, the method name 2, so a method's
    // own first argument is reported as 3. The texts are matched as substrings, so a row may give
    // only the start of a message.
    struct Case {
        const char* code;
        const char* error;
    } cases[] = {
        {"go(9, 'pos')", "bad argument #1 to \"go\""},
        {"go(2, 'pos')", "bad argument #1 to \"go\""}, // hidden
        {"go('nobody', 'pos')", "bad argument #1 to \"go\""},
        {"go(1, 5)", "bad argument #2 to \"go\""},
        {"go(1, 'fly')", "bad argument #2 to \"go\" (function \"fly\" not found in object \"Crate\" <1> (GameObject) "
                         "[data\\locations\\g\\g.trn])"},
        {"go(1, 'move', 'north')", "bad argument #3 to \"go -> move\" (vector expected)"},
        {"go(1, 'move')", "bad argument #3 to \"go -> move\" (vector expected)"},
        {"go(1, 'capacity', 'many')", "bad argument #3 to \"go -> capacity\" (number expected)"},
        {"go(1, 'isType')", "bad argument #3 to \"go -> isType\" (string expected)"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(Run(c.code), 0) << c.code;
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.code << ": " << LastError();
    }
    // Two of the rows call 'move' with a bad or absent vector; x still being 1 shows that neither
    // moved the crate.
    EXPECT_EQ(crate->position.x, 1.0f);
    // Hiding is not removal: the ghost still counts, though `go` does not find it.
    EXPECT_EQ(Registry().ObjectCount(), 2);
}

TEST_F(ScriptGoTest, WithoutALocationNoObjectIsFound)
{
    EXPECT_NE(Run("go(1, 'pos')"), 0);
    EXPECT_NE(LastError().find("bad argument #1 to \"go\""), std::string::npos);
}

TEST_F(ScriptGoTest, TheObjectListFileIsReadOnLoadAndWrittenBySaving)
{
    // The list has the stem of the .trn file and must exist before Load, which reads it. Its id 17
    // is not kept: the object answers to id 1 and is saved with that id.
    testutil::WriteFile(dir.path() / "data/locations/g/g.dyn",
                        "(obj \"data\\crate.object3d\"\n (id 17)\n (pos 3 0 5)\n)\n");
    Load();
    ASSERT_EQ(Registry().ObjectCount(), 1);
    ExpectValues({{"go(1, 'pos')", "3,0,5"}, {"go('crate', 'name')", "Crate"}});
    ASSERT_EQ(Run("go(1, 'place', {x = 6, y = 0, z = 7}); TerrainSave(\"data\\\\locations\\\\g\\\\h.trn\")"), 0)
        << LastError();
    EXPECT_EQ(testutil::ReadFile(dir.path() / "data/locations/g/h.dyn"),
              "(obj \"data\\crate.object3d\"\n (id 1)\n (pos 6 0 7)\n)\n");
}

TEST_F(ScriptGoTest, RemovedOrHiddenObjectsLeaveTheLocationsFrameLists)
{
    Load();
    Location& location = *ActiveLocation();
    TestObject* removed = Add("Crate", Vector3());
    TestObject* hidden = Add("Lamp", Vector3());
    TestObject* kept = Add("Post", Vector3());
    // The frame lists are filled by hand with all three objects, so that whatever is gone
    // afterwards was taken out by Remove or Hide.
    for (TestObject* o : {removed, hidden, kept}) {
        Object3DView view;
        o->FillView(view);
        location.lists.pickObjects.push_back(view);
        location.lists.frameObjects.push_back(o);
    }
    location.lists.pickedObject3D = removed;
    Registry().Remove(removed, true);
    Registry().Hide(hidden, nullptr);
    // The size is asserted before the element is read, as an empty list would make the index
    // invalid.
    ASSERT_EQ(location.lists.pickObjects.size(), 1u);
    EXPECT_EQ(location.lists.pickObjects[0].object, kept);
    ASSERT_EQ(location.lists.frameObjects.size(), 1u);
    EXPECT_EQ(location.lists.frameObjects[0], kept);
    EXPECT_EQ(location.lists.pickedObject3D, nullptr);
}
