// GameObject: the type-name table, definition keys, copies, object-list lines and the base script
// methods called through the method registry as scripts call them.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "ObjectsTestUtil.h"
#include "core/script/HostTestUtil.h"
#include "core/script/ScriptArgs.h"
#include "objects/ObjectRegistry.h"
#include "scene/Point.h"
#include "scene/SceneTestUtil.h"

using objtest::TestObject;
using scenetest::GameDir;
using scripttest::ScriptFixture;

namespace {

// The object that go() works on. GoOnTarget uses it without a null check, so go() may be called
// only after SetUp has set it.
GameObject* methodTarget = nullptr;

// go(method, ...) on the one target object.
int GoOnTarget(lua_State* L)
{
    const ScriptArgs args(L, "go");
    // Asks for a real Lua string, so a number is refused although Lua could convert it.
    if (args.Type(1) != LUA_TSTRING) args.Error(1);
    ScriptMethod* m = methodTarget->FindScriptMethod(lua_tostring(L, 1));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 1));
    // The method's name sits at stack index 1; the 2 marks where the method's own arguments begin.
    return CallScriptMethod(L, methodTarget, m, 2);
}

// Gives each test one registered object at (1, 2, 3) whose script methods are reached through
// go().
class GameObjectScriptTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The method tables are installed before RegisterAll, and all of it comes before any
        // script calls go().
        Object::InstallScriptMethods();
        GameObject::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", GoOnTarget);
        auto owned = std::make_unique<TestObject>();
        // The plain pointer is taken before the move. From then on the registry owns the object
        // and this pointer only borrows it.
        object = owned.get();
        registry.Add(std::move(owned));
        object->position = Vector3(1, 2, 3);
        methodTarget = object;
    }
    void TearDown() override
    {
        scriptMethods.Clear();
        ScriptFixture::TearDown();
    }
    bool IsNil(const char* global)
    {
        // Pushes one value, and the pop below puts the stack back. A global that was never set
        // also reads as nil.
        lua_getglobal(L, global);
        const bool nil = lua_isnil(L, -1);
        lua_pop(L, 1);
        return nil;
    }

    ObjectRegistry registry;
    TestObject* object = nullptr;
};

} // namespace

// A mask with several bits gets a single name, chosen by the table: 0x0C gives WEAPON and 0x18
// gives ARMOUR, though both contain the bit 0x08. Bits without a name are passed over, so 0x10001
// gives OBJECT3D while 0x10000 alone gives null.
TEST(GameObject, TypeNamesFollowTheTableOrder)
{
    struct Case {
        std::uint32_t mask;
        const char* name;
    } cases[] = {
        {0x1200, "HERO"},      {0x0C, "WEAPON"},        {0x18, "ARMOUR"}, {0x4000, nullptr},
        {0x10001, "OBJECT3D"}, {0x121, "MOVINGOBJECT"}, {0, nullptr},     {0x10000, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = GetTypeName(c.mask);
        if (c.name)
            EXPECT_STREQ(name, c.name) << std::hex << c.mask;
        else
            EXPECT_EQ(name, nullptr) << std::hex << c.mask;
    }
    // The lookup ignores case, and an unknown name gives 0 rather than an error.
    EXPECT_EQ(GetTypeBit("object3d"), 0x1u);
    EXPECT_EQ(GetTypeBit("Hologram"), 0u);
    // Goes through the 14 bits from 0x1 to 0x2000. Each must have a name that leads back to the
    // same bit, so no two may share one.
    for (std::uint32_t bit = 1; bit < 0x4000; bit <<= 1) EXPECT_EQ(GetTypeBit(GetTypeName(bit)), bit);
}

TEST(GameObject, DefinitionKeysAndObjectListLines)
{
    GameDir dir;
    // Both flags are set to the opposite of their defaults, so the checks cannot pass on untouched
    // fields. The unknown key is skipped and does not make the load fail.
    dir.Write("data\\crate.object3d", "(name \"Crate\")\n(renderLast 1)\n(transparentToZBuffer 0)\n(other 5)\n");
    GameObject object;
    EXPECT_TRUE(object.renderLast == false && object.transparentToZBuffer == true);
    object.Load("data\\crate.object3d", false);
    EXPECT_EQ(object.Name(), "Crate");
    EXPECT_TRUE(object.renderLast);
    EXPECT_FALSE(object.transparentToZBuffer);
    EXPECT_STREQ(object.GetClassName(), "GameObject");
    EXPECT_EQ(object.GetClassBit(), 0u);

    object.scriptId = 42;
    std::string lines;
    object.WriteState(lines);
    EXPECT_EQ(lines, " (id 42)\n");

    Parcon parser;
    // 17 is the length of the text: 8 characters for the id line and 9 for the size line, newlines
    // included.
    ASSERT_TRUE(parser.ParseMemory("(id 17)\n(size 3)\n", 17, "lines"));
    GameObject read;
    ParconCursor id(parser.Root()->At(1), 0), size(parser.Root()->At(2), 0);
    EXPECT_TRUE(read.ReadStateKeyword(id));
    EXPECT_EQ(read.scriptId, 17);
    // False means the key was not taken, which lets a derived class try it after calling the base,
    // as TestObject does with "pos".
    EXPECT_FALSE(read.ReadStateKeyword(size));
}

TEST(GameObject, ACopyOfAHiddenRegisteredObjectStartsFresh)
{
    ObjectRegistry registry;
    auto owned = std::make_unique<TestObject>();
    TestObject* original = owned.get();
    registry.Add(std::move(owned));
    original->capacity = 7;
    original->renderLast = true;
    registry.Hide(original, "stash");
    ASSERT_STREQ(original->HideTag(), "stash");

    // The original is registered, hidden and holds changed settings. The copy must take over the
    // settings but none of the registry's bookkeeping, since it stands in no registry yet.
    std::unique_ptr<WorldObject> copy = original->Clone();
    auto* game = dynamic_cast<GameObject*>(copy.get());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->registry, nullptr);
    EXPECT_EQ(game->registrySlot, -1);
    EXPECT_EQ(game->nameEntry, nullptr);
    EXPECT_FALSE(game->IsHidden());
    EXPECT_EQ(game->HideTag(), nullptr);
    EXPECT_EQ(game->capacity, 7);
    EXPECT_TRUE(game->renderLast);
    EXPECT_EQ(game->typeMask, kTypeObject3D);
}

// Setting active to 5 reads back as 1 and an inactive object gives nil, so scripts see a yes or no
// and not the number. isType gives nil both for a type the object lacks and for a name that is no
// type.
TEST_F(GameObjectScriptTest, ActiveCapacityAndIsType)
{
    ASSERT_EQ(Run("a0 = go('active'); c0 = go('capacity'); go('active', 5); a1 = go('active');"
                  "c1 = go('capacity', 9); c2 = go('capacity');"
                  "t1 = go('isType', 'object3d'); t2 = go('isType', 'ACTOR'); t3 = go('isType', 'nothing')"),
              0);
    EXPECT_TRUE(IsNil("a0"));
    EXPECT_EQ(Number("c0"), 0);
    EXPECT_EQ(Number("a1"), 1);
    EXPECT_EQ(Number("c1"), 9);
    EXPECT_EQ(Number("c2"), 9);
    EXPECT_EQ(Number("t1"), 1);
    EXPECT_TRUE(IsNil("t2"));
    EXPECT_TRUE(IsNil("t3"));
}

// p is taken before the move and still holds 1 afterwards, so pos returns a copy. move adds to the
// position (y goes from 2 to 3), while place sets it outright (z becomes 9).
TEST_F(GameObjectScriptTest, PosPlaceAndMove)
{
    ASSERT_EQ(Run("p = go('pos'); go('move', {x = 1, y = 1, z = 1}); q = go('pos');"
                  "go('place', {x = 7, y = 8, z = 9}); r = go('pos')"),
              0);
    ASSERT_EQ(Run("px, qy, rz = p.x, q.y, r.z"), 0);
    EXPECT_EQ(Number("px"), 1);
    EXPECT_EQ(Number("qy"), 3);
    EXPECT_EQ(Number("rz"), 9);
}

TEST_F(GameObjectScriptTest, PlaceByPointNameMovesOnlyToAPointOfTheLocation)
{
    GameDir game;
    scenetest::WriteModel(game, "data\\box.mdl", {scenetest::Box("b", {-1, -1, 0}, {1, 1, 2})});
    scenetest::TestLocation location;
    auto* point = new POINT;
    point->location = &location;
    point->AttachToLocation("data\\box.mdl");
    point->SetName("gate");
    point->SetPosition(Vector3(4, 5, 6));
    location.AddDevObject(point);
    // Point names are searched in the object's own location, so without this link no name is
    // found.
    object->owner = &location;

    // An unknown name fails and leaves the object where it was.
    ASSERT_EQ(Run("go('place', 'nowhere'); p = go('pos'); px = p.x"), 0);
    EXPECT_EQ(Number("px"), 1);
    object->owner = nullptr; // no location: no point of any name
    ASSERT_EQ(Run("go('place', 'gate'); p = go('pos'); px = p.x"), 0);
    EXPECT_EQ(Number("px"), 1);
    object->owner = &location;
    // The point was named "gate", so this also shows that case does not matter.
    ASSERT_EQ(Run("go('place', 'GATE'); p = go('pos'); px, py, pz = p.x, p.y, p.z"), 0);
    EXPECT_EQ(Number("px"), 4);
    EXPECT_EQ(Number("py"), 5);
    EXPECT_EQ(Number("pz"), 6);
    // The location is a local of this test and ends before the fixture's object, which must not
    // keep pointing at it.
    object->owner = nullptr;
}

TEST_F(GameObjectScriptTest, HideAndRevealGoThroughTheRegistry)
{
    const std::int32_t id = object->scriptId;
    ASSERT_EQ(Run("go('hide', 'later')"), 0);
    // A hidden object keeps its id but moves to a separate lookup: Find no longer sees it, and
    // FindHidden does.
    EXPECT_EQ(registry.Find(id, true, 0), nullptr);
    EXPECT_EQ(registry.FindHidden(id, true, 0), object);
    EXPECT_STREQ(object->HideTag(), "later");
    ASSERT_EQ(Run("go('reveal')"), 0);
    EXPECT_EQ(registry.Find(id, true, 0), object);
    EXPECT_EQ(object->HideTag(), nullptr);
    // Without a registry both do nothing.
    std::unique_ptr<GameObject> taken = registry.Remove(object, false);
    ASSERT_EQ(Run("go('hide')"), 0);
    EXPECT_FALSE(object->IsHidden());
}

TEST_F(GameObjectScriptTest, OwnMethodsComeBeforeObjectMethods)
{
    EXPECT_NE(object->FindScriptMethod("PLACE"), nullptr);
    EXPECT_NE(object->FindScriptMethod("name"), nullptr); // Object's
    EXPECT_EQ(object->FindScriptMethod("fly"), nullptr);
}
