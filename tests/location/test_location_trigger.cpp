// Area triggers over a generated location: which objects count, the order of the enter and leave
// calls, activation, the definition, and owners removed by their own callbacks.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "FatalUtil.h"
#include "LocationTestUtil.h"
#include "core/engine/LocationsPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/script/HostTestUtil.h"
#include "core/text/Parcon.h"
#include "location/GameObjectFacts.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "location/LocationSubsystem.h"
#include "location/LocationTrigger.h"
#include "scene/AreaTrigger.h"
#include "scene/SceneObject.h"

namespace {

// Game objects as the trigger sees them: type flags and positions kept by the test.
struct FakeObject : WorldObject {
    std::uint32_t flags = kTypeActor;
    Vector3 position;
    bool visible = true;
};

// The registry: finds the visible fake objects by id.
class FakeRegistry : public LocationObjects {
public:
    // An id that is unknown or whose object is not visible gives null, so a test can make an
    // object vanish from lookups without destroying it.
    WorldObject* Find(std::int32_t id, std::uint32_t /*mask*/) override
    {
        auto it = byId.find(id);
        return it != byId.end() && it->second->visible ? it->second : nullptr;
    }
    std::map<std::int32_t, FakeObject*> byId;
};

// Set by NewLocationObjects whenever a location asks for its registry, so it points to the newest
// one; the tests never delete it.
FakeRegistry* registry = nullptr;

// The game objects: their type flags and positions, and the registry of every new location.
class FakeObjects : public ObjectsPort {
public:
    // The downcasts here and in Position hold only because the objects these tests hand to the
    // trigger are FakeObjects.
    std::uint32_t TypeFlags(const WorldObject& o) override { return static_cast<const FakeObject&>(o).flags; }
    Vector3 Position(const WorldObject& o) override { return static_cast<const FakeObject&>(o).position; }
    LocationObjects* NewLocationObjects(Location& /*location*/) override
    {
        registry = new FakeRegistry();
        return registry;
    }
};

// A scene object standing at a point, with one trigger, updated the way models update theirs.
class Owner : public SceneObject {
public:
    Vector3 GetPosition() const override { return at; }
    void UpdateTrigger(bool callbacks) { trigger->Update(owner, this, callbacks); }
    Vector3 at;
    std::unique_ptr<LocationTrigger> trigger = std::make_unique<LocationTrigger>();
};

// A Lua C function receives nothing but the state, so RemoveOwner reaches the fixture's location
// through this pointer.
Location* current = nullptr;

int RemoveOwner(lua_State* L)
{
    // The script passes the owner's id as its first argument. This runs inside the trigger's own
    // update, which is the situation CallbackRemovingItsOwner needs.
    current->RemoveSceneObject(static_cast<std::int32_t>(lua_tonumber(L, 1)), true);
    return 0;
}

class LocationTriggers : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        scripttest::ScriptFixture::SetUp();
        // Must come before the location is created: creating it asks this port for the registry,
        // which AddObject then fills.
        ports::SetObjectsPort(&gameObjects);
        // Loaded as the scripts load one, it is the active location: calls name its objects.
        std::string error;
        const LocationDescription ground = loctest::FlatDescription(12, 12);
        ASSERT_TRUE(WriteGeneratedLocation(ground, ".", &error)) << error;
        location = GetLocationHost().CreateNewLocation(ground.path.c_str(), 0, 0);
        current = location;
        RegisterScriptFunction(L, "RemoveOwner", RemoveOwner);
        // Each handler appends its name and arguments to one global string, so a single comparison
        // checks both which calls were made and their order. tostring keeps a missing object
        // readable as nil.
        ASSERT_EQ(Run("log = ''\n"
                      "function In(o, x) log = log .. 'in ' .. o .. ' ' .. tostring(x) .. ';' end\n"
                      "function Out(o, x) log = log .. 'out ' .. o .. ' ' .. tostring(x) .. ';' end\n"
                      "function First(o, x) log = log .. 'first ' .. o .. ' ' .. tostring(x) .. ';' end\n"
                      "function Last(o, x) log = log .. 'last ' .. o .. ' ' .. tostring(x) .. ';' end\n"
                      "function Inside(o, x) log = log .. 'inside ' .. tostring(x) .. ';' end\n"),
                  0);
    }
    void TearDown() override
    {
        // The locations go first, while the port and the script state that their triggers may use
        // still exist. The fake objects are fixture members and outlive this function.
        GetLocationHost().FreeAll();
        location = nullptr;
        current = nullptr;
        ports::SetObjectsPort(nullptr);
        scripttest::ScriptFixture::TearDown();
    }

    // A new owner in the location at (x, z), its trigger read from the definition.
    Owner* AddOwner(const std::string& definition, float x = 0.0f, float z = 0.0f)
    {
        auto* owner = new Owner;
        owner->at = Vector3(x, 0.0f, z);
        // The location gives the owner its id and from here on destroys it; the returned pointer
        // is good only until the owner is removed or the location is cleared.
        location->AddSceneObject(owner);
        Define(*owner->trigger, definition);
        return owner;
    }
    static void Define(LocationTrigger& trigger, const std::string& definition)
    {
        Parcon parser;
        parser.ParseMemory(definition.data(), definition.size(), "trigger");
        // Reading into a trigger that already has a definition changes it rather than starting
        // afresh, which WhichObjectsCount relies on for the shape.
        trigger.Read(ParconCursor(parser.Root(), 0));
    }
    // The id must be new within a test: using one again would destroy an object that the sectors
    // still link to.
    FakeObject& AddObject(std::int32_t id, float x, float z, std::uint32_t flags = kTypeActor)
    {
        objects[id] = std::make_unique<FakeObject>();
        FakeObject& o = *objects[id];
        o.id = id;
        o.flags = flags;
        registry->byId[id] = &o;
        MoveObject(o, x, z);
        return o;
    }
    void MoveObject(FakeObject& o, float x, float z)
    {
        auto& link = links[o.id];
        // Unlinking needs the sectors recorded by the previous link, so it comes before the new
        // link overwrites them. On the first call the record is empty and its count is 0.
        location->UnlinkGameObjectFromSectors(&o, link.sectors, &link.count);
        o.position = Vector3(x, o.position.y, z);
        // The object is linked by a box reaching 5 units each way: at (20, 10) it covers x 15 to
        // 25 and z 5 to 15.
        location->LinkGameObjectToSectors(&o, link.sectors, &link.count, x - 5, z - 5, x + 5, z + 5);
    }
    // Emptying the log as it is read makes each check see only the calls made since the previous
    // one.
    std::string TakeLog()
    {
        const std::string log = String("log");
        Run("log = ''");
        return log;
    }

    struct SectorLinks {
        ObjectSector* sectors[9] = {};
        std::uint8_t count = 0;
    };
    FakeObjects gameObjects;
    loctest::GameDir dir;
    Location* location = nullptr; // the host's
    std::map<std::int32_t, std::unique_ptr<FakeObject>> objects;
    std::map<std::int32_t, SectorLinks> links;
};

// No dist is given, so the default reach applies; with the owner at the origin the tests count on
// (-30, 0) being inside and (250, 250) outside.
const char* const kAllHooks = "(objects ACTOR) (funcIn In) (funcOut Out) (funcInFirst First) (funcOutLast Last)";

TEST_F(LocationTriggers, ReportEnterAndLeaveInOrder)
{
    Owner* owner = AddOwner(kAllHooks);
    FakeObject& a = AddObject(5, 250, 250);
    FakeObject& b = AddObject(3, 260, 240);
    owner->UpdateTrigger(true);
    EXPECT_EQ(TakeLog(), "");

    MoveObject(a, 20, 10);
    MoveObject(b, -30, 0);
    owner->UpdateTrigger(true);
    const std::string id = std::to_string(owner->id);
    // Object 5 was added first, yet 3 is reported first: calls go by ascending id. The first-in
    // call follows the single ones, once and without an object.
    EXPECT_EQ(TakeLog(), "in " + id + " 3;in " + id + " 5;first " + id + " nil;");
    EXPECT_EQ(owner->trigger->inside, (std::vector<std::int32_t>{3, 5}));

    owner->UpdateTrigger(true); // nothing changed: no calls
    EXPECT_EQ(TakeLog(), "");

    MoveObject(b, 250, 250);
    owner->UpdateTrigger(true);
    // Object 5 is still inside, so the last-out call has to wait.
    EXPECT_EQ(TakeLog(), "out " + id + " 3;");

    a.visible = false; // gone from the registry: the owner's id alone
    MoveObject(a, 260, 260);
    owner->UpdateTrigger(true);
    EXPECT_EQ(TakeLog(), "out " + id + " nil;last " + id + " nil;");
}

TEST_F(LocationTriggers, WhichObjectsCount)
{
    struct Case {
        const char* definition;
        std::uint32_t flags;
        Vector3 position;
        bool counts;
    };
    // Distances count from the origin. In a circle of 50, (30, 30) gives 1800, under 2500, but
    // (40, 40) gives 3200; the square takes the latter since neither axis passes 50. Height counts
    // in the circle too: 60 squared is 3600. An unknown shape word leaves the square, and naming
    // ITEM as excluded does not let holograms in.
    const Case cases[] = {
        {"(dist 100)", kTypeActor, Vector3(), false}, // no objects list
        {"(objects ACTOR NPC)", kTypeNpc, Vector3(10, 0, 10), true},
        {"(objects actor)", kTypeActor | kTypeHero, Vector3(), true}, // names in any case
        {"(objects ACTOR BOGUS)", kTypeItem, Vector3(), false},
        {"(objects ACTOR) (noObjects ENEMY)", kTypeActor | kTypeEnemy, Vector3(), false},
        {"(objects ACTOR) (noObjects ITEM)", kTypeActor | kTypeHologram, Vector3(), false},
        {"(objects ACTOR) (dist 50 CIRCLE)", kTypeActor, Vector3(30, 0, 30), true},
        {"(objects ACTOR) (dist 50 CIRCLE)", kTypeActor, Vector3(40, 0, 40), false}, // corner
        {"(objects ACTOR) (dist 50 circle)", kTypeActor, Vector3(0, 60, 0), false},  // above
        {"(objects ACTOR) (dist 50)", kTypeActor, Vector3(40, 0, 40), true},         // square
        {"(objects ACTOR) (dist 50 oval)", kTypeActor, Vector3(40, 0, 40), true},
    };
    for (const Case& c : cases) {
        LocationTrigger t;
        Define(t, c.definition);
        FakeObject o;
        o.flags = c.flags;
        o.position = c.position;
        EXPECT_EQ(t.Accepts(o), c.counts) << c.definition;
    }

    LocationTrigger shape;
    Define(shape, "(dist 150 circle) (objects ITEM)");
    EXPECT_FLOAT_EQ(shape.Dist(), 150.0f);
    EXPECT_FLOAT_EQ(shape.distSquared, 22500.0f);
    EXPECT_FALSE(shape.rectShape);
    EXPECT_EQ(shape.objectsMask, kTypeItem);
    // Nothing was excluded by the definition, so this is the mask's default.
    EXPECT_EQ(shape.noObjectsMask, 0x4000u);
    Define(shape, "(dist 150)");
    EXPECT_FALSE(shape.rectShape); // a later definition without a shape keeps it

    // A keyword without its value is a fatal error, not a silent default; FatalMessage returns the
    // text it raised.
    for (const char* missing : {"(dist)", "(funcIn)", "(evInside)"}) {
        LocationTrigger t;
        EXPECT_NE(testutil::FatalMessage([&] { Define(t, missing); }), "") << missing;
    }
}

TEST_F(LocationTriggers, PolygonOfAnArea)
{
    LocationTrigger t;
    Define(t, "(objects ACTOR) (dist 10)");
    FakeObject o;
    o.position = Vector3(5, 0, 5);
    t.AddPoint(0, 0);
    t.AddPoint(100, 0);
    EXPECT_FALSE(t.Accepts(o)); // two corners contain nothing
    // The third corner makes a triangle with bounds of 100 by 40, so the half-extents are 50 and
    // 20 and Dist() becomes 50 in place of the 10 read.
    t.AddPoint(0, 40);
    t.ComputeBounds();
    EXPECT_FLOAT_EQ(t.Dist(), 50.0f); // the larger half-extent, whatever the file said
    EXPECT_TRUE(t.Accepts(o));
    // At x = 80 the slanted side is down to z = 8, so z = 30 lies beyond it.
    o.position = Vector3(80, 0, 30); // inside the bounds, outside the triangle
    EXPECT_FALSE(t.Accepts(o));
    t.ClearPoints();
    // The point is 80 from the origin but only 30 and 10 from the middle of the bounds, (50, 20),
    // so it is within 50 once the triangle no longer cuts it off.
    EXPECT_TRUE(t.Accepts(o));
}

TEST_F(LocationTriggers, ActivationTakesObjectsInSilently)
{
    Owner* owner = AddOwner(std::string(kAllHooks) + " (evInside Inside)", 100, 100);
    AddObject(9, 110, 90);
    // With callbacks off the object is recorded without In or First, so the later update finds it
    // already inside and does not report it either. The evInside handler runs in both updates.
    owner->UpdateTrigger(false);
    EXPECT_EQ(TakeLog(), "inside 9;");
    owner->UpdateTrigger(true);
    EXPECT_EQ(TakeLog(), "inside 9;");

    owner->trigger->ClearInside(); // before a saved state: forgotten without calls
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(owner->trigger->inside.empty());
}

TEST_F(LocationTriggers, CallbackRemovingItsOwner)
{
    ASSERT_EQ(Run("function In(o, x) log = log .. 'in ' .. tostring(x) .. ';' RemoveOwner(o) end\n"
                  "function Out(o, x) log = log .. 'out ' .. tostring(x) .. ';' end"),
              0);
    Owner* owner = AddOwner(kAllHooks);
    // Copied now because the owner no longer exists when the id is looked up.
    const std::int32_t ownerId = owner->id;
    AddObject(1, 10, 10);
    AddObject(2, -10, -10);
    owner->UpdateTrigger(true); // the owner and its trigger go once the update is over
    EXPECT_EQ(location->FindSceneObject(ownerId), nullptr);
    // No more calls for the removed owner; its trigger released what was inside as it went.
    EXPECT_EQ(TakeLog(), "in 1;out 1;out 2;");
}

// Removing an owner reports what was inside with the single out call but no last-out call;
// clearing the whole location reports nothing.
TEST_F(LocationTriggers, DestroyedTriggerReleasesUnlessTheLocationIsCleared)
{
    Owner* owner = AddOwner(kAllHooks);
    AddObject(4, 0, 0);
    owner->UpdateTrigger(true);
    TakeLog();
    const std::int32_t ownerId = owner->id;
    location->RemoveSceneObject(ownerId, true);
    EXPECT_EQ(TakeLog(), "out " + std::to_string(ownerId) + " 4;");

    // Object 4 is still linked at the origin, so the new owner takes it in without another
    // AddObject.
    Owner* second = AddOwner(kAllHooks);
    second->UpdateTrigger(true);
    ASSERT_EQ(second->trigger->inside.size(), 1u);
    TakeLog();
    location->Clear();
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(LocationTriggers, InstalledAsTheSceneTrigger)
{
    LocationSubsystem locations;
    // NewAreaTrigger gets its trigger through this port, so the port has to be set first.
    ports::SetLocationsPort(&locations);
    std::unique_ptr<AreaTrigger> made = NewAreaTrigger();
    ASSERT_NE(dynamic_cast<LocationTrigger*>(made.get()), nullptr);
    auto* t = static_cast<LocationTrigger*>(made.get());
    Define(*t, "(objects HERO) (dist 30 CIRCLE) (funcIn In)");
    // The clone must carry the definition with its derived values, such as the squared distance 30
    // * 30 = 900, as it is not read again.
    std::unique_ptr<AreaTrigger> copy = made->Clone();
    auto* c = dynamic_cast<LocationTrigger*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->objectsMask, kTypeHero);
    EXPECT_FALSE(c->rectShape);
    EXPECT_FLOAT_EQ(c->distSquared, 900.0f);
    EXPECT_STREQ(c->funcIn.Function(), "In");
    // The port points to a local object, so it is reset before that object goes out of scope.
    ports::SetLocationsPort(nullptr);
}

} // namespace
