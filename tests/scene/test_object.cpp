// Object: names from definition files, the localised texts, copies, script hooks and the fifteen
// script methods every game object answers, called through the method registry as scripts do.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "SceneTestUtil.h"
#include "core/script/HostTestUtil.h"
#include "core/script/ScriptArgs.h"
#include "core/text/Local.h"
#include "graphics/TextureRegistry.h"
#include "scene/Object.h"

using scenetest::GameDir;
using scripttest::ScriptFixture;

namespace {

// Go is a plain function without state of its own, so the fixture leaves the target here. The
// first script argument is not read: whatever obj is in a script, the call reaches this object.
Object* scriptTarget = nullptr;

// The dispatcher of the tests: go(object, method, ...) on the one target object.
int Go(lua_State* L)
{
    const ScriptArgs args(L, "go");
    // The type is checked strictly, because lua_tostring would also accept a number and convert it
    // on the stack.
    if (args.Type(2) != LUA_TSTRING) args.Error(2);
    ScriptMethod* m = scriptTarget->FindScriptMethod(lua_tostring(L, 2));
    // This must not return, since the call below uses the method that was not found.
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 2));
    // Stack slots 1 and 2 hold the object and the method name, so the method's own arguments begin
    // at 3.
    return CallScriptMethod(L, scriptTarget, m, 3);
}

// The base class sets up the script state first, since go is registered in it. The methods are
// installed before RegisterAll, and the teardown clears the registry before the base class ends.
class ObjectScriptTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        Object::InstallScriptMethods();
        scriptMethods.RegisterAll();
        RegisterScriptFunction(L, "go", Go);
        object.scriptId = 12;
        // With true as the second argument the object takes its name from the path and needs no
        // definition file, so this fixture writes none.
        object.Load("data\\objects\\crate.def", true);
        scriptTarget = &object;
    }
    void TearDown() override
    {
        scriptMethods.Clear();
        ScriptFixture::TearDown();
    }
    Object object;
};

} // namespace

TEST(Object, LoadNamesTheObjectAfterItsFileStem)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"data\\objects\\crate.def", "crate"},
        {"data\\set.2\\box", "box"},
        {"a.b.c", "a.b"},
        {"data\\a_very_long_definition_name.def", "a_very_long_def"},
        {nullptr, "unnamed"},
    };
    for (const Case& c : cases) {
        Object o;
        EXPECT_TRUE(o.Load(c.path, true));
        EXPECT_EQ(o.Name(), c.name) << (c.path ? c.path : "null");
        EXPECT_TRUE(o.IsLoaded());
        // A null path stays null, and a std::string must not be built from a null pointer, so "-"
        // stands in for it on both sides.
        EXPECT_EQ(o.FilePath() ? std::string(o.FilePath()) : std::string("-"), c.path ? c.path : "-");
    }
}

TEST(Object, DefinitionKeysSetNamesTextsAndTheMapMarker)
{
    GameDir dir;
    localStrings.Set("obj.crate", "A wooden crate");
    localStrings.Set("descr.crateInfo", "Full of nails");
    // The values are longer than their fields on purpose: the name is cut to 31 characters, the
    // short name to 15 and the code name to 8. The unknown key and the bare word at the end must
    // not make the load fail.
    dir.Write("data\\objects\\crate.def", "(name \"" + std::string(40, 'x') +
                                              "\")\n(codeName \"ABCDEFGHIJ\")\n(persistent 0)\n"
                                              "(nameVis \"obj.crate\")\n(descr \"crateInfo\")\n"
                                              "(mapColor 1 0 0 0.5)\n(mapTexture \"data\\marks\\crate\")\n"
                                              "(unknownKey 1)\nleaf\n");
    Object o;
    ASSERT_TRUE(o.Load("data\\objects\\crate.def", false));
    EXPECT_EQ(o.Name(), std::string(31, 'x'));
    EXPECT_EQ(o.ShortName(), std::string(15, 'x'));
    EXPECT_EQ(o.CodeName(), "ABCDEFGH");
    EXPECT_EQ(o.FileStem(), "crate");
    EXPECT_FALSE(o.persistent);
    EXPECT_STREQ(o.VisibleName(), "A wooden crate");
    // The value of descr is looked up with "descr." in front, whereas nameVis gives the complete
    // key.
    EXPECT_STREQ(o.GetDescription(), "Full of nails");
    // The alpha of 0.5 * 255 = 127.5 is cut to 127, 0x7F, and goes in the top byte above red,
    // green and blue.
    EXPECT_EQ(o.colour, 0x7FFF0000u);
    ASSERT_NE(o.markerTexture, nullptr);
    EXPECT_EQ(o.markerTexture->name, "data\\marks\\crate");
    o.Free();
    EXPECT_EQ(o.markerTexture, nullptr);
    EXPECT_EQ(o.VisibleName(), nullptr);
    EXPECT_EQ(o.Name(), std::string(31, 'x')); // names outlive Free
}

TEST(Object, TextsComeFromTheStringTable)
{
    localStrings.Set("obDyn.barrel", "Barrel");
    localStrings.Set("descr.barrel", "Rusty");
    Object o;
    o.Load("data\\barrel.def", true);
    EXPECT_EQ(o.VisibleName(), nullptr);
    // The key is "obDyn." plus the object's name. Until this call there is no visible name, while
    // the description needs no such step and is found under "descr." plus the name.
    o.SetDynamicName();
    EXPECT_STREQ(o.VisibleName(), "Barrel");
    EXPECT_STREQ(o.GetDescription(), "Rusty");
    // A description set by hand replaces the default even when the table lacks it: the result is
    // null and not the text for the name. Setting null brings the default back.
    o.SetDescription("nothing.here");
    EXPECT_EQ(o.GetDescription(), nullptr);
    o.SetDescription(nullptr);
    EXPECT_STREQ(o.GetDescription(), "Rusty");
    EXPECT_STREQ(o.VisibleName(), "Barrel");
    // nameVis names a key; a missing one gives the table's not-found text.
    GameDir dir;
    dir.Write("data\\b.def", "(nameVis \"no.such.key\")\n");
    Object b;
    b.Load("data\\b.def", false);
    EXPECT_STREQ(b.VisibleName(), "-- not found --: no.such.key");
}

TEST(Object, CopiesTakeNamesAndFlagsButNotIdentity)
{
    Object a;
    a.Load("data\\crate.def", true);
    a.SetVisibleName("Crate");
    a.scriptId = 5;
    a.remove = true;
    a.persistent = false;
    a.typeMask = 0x20;
    a.id = 9;
    Object b;
    b.Load("data\\other.def", true);
    // The target gets values of its own first, so the checks can tell a copied member from one
    // that was kept or reset.
    b.SetVisibleName("Other");
    b.savedId = 3;
    b.colour = 0x11223344u;
    b.CopyFrom(a);
    EXPECT_EQ(b.Name(), "crate");
    EXPECT_STREQ(b.VisibleName(), "Crate");
    // The script id is reset to -1 and the removal mark is dropped, so a copy is neither known to
    // scripts under the source's id nor due for removal with it.
    EXPECT_EQ(b.scriptId, -1);
    EXPECT_FALSE(b.remove);
    EXPECT_FALSE(b.persistent);
    EXPECT_EQ(b.typeMask, 0x20u);
    EXPECT_EQ(b.id, 9);
    EXPECT_EQ(b.savedId, 3);          // kept
    EXPECT_EQ(b.colour, 0x11223344u); // the marker is not copied
    EXPECT_EQ(b.GetSavedId(), 3);
    // A saved id of -1 means there is none, and GetSavedId falls back to the id, here the 9 copied
    // from the source.
    b.savedId = -1;
    EXPECT_EQ(b.GetSavedId(), 9);
    std::unique_ptr<WorldObject> clone = a.Clone();
    EXPECT_EQ(static_cast<Object&>(*clone).Name(), "crate");
}

// Backslashes that already come in pairs stay as they are, so escaping a path twice does not
// double it again. A single backslash at the very end of the text is passed through unchanged.
TEST(Object, PathsForScriptsDoubleEveryLoneBackslash)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"data\\obj\\a.txt", "data\\\\obj\\\\a.txt"},
        {"a\\\\b\\c\\", "a\\\\b\\\\c\\"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeScriptPath(c.in), c.out) << c.in;
}

// The length counts a terminator, as for a character buffer: 6 leaves room for the five letters of
// Hello, and 1 for none. Zero or less means no limit. Keys are compared with regard to case, and a
// key that is not found leaves the output untouched.
TEST(Object, ReadTextFileValueCopiesTheFirstValueOfTheKey)
{
    GameDir dir;
    dir.Write("data\\v.txt", "(title \"Hello world\")\n(title \"second\")\n(Title \"case\")\n");
    struct Case {
        const char* key;
        int length;
        bool found;
        const char* value;
    } cases[] = {
        {"title", 0, true, "Hello world"}, {"title", -3, true, "Hello world"},
        {"title", 6, true, "Hello"},       {"title", 1, true, ""},
        {"Title", 100, true, "case"},      {"none", 10, false, "unchanged"},
    };
    for (const Case& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(ReadTextFileValue("data\\v.txt", c.key, out, c.length), c.found) << c.key;
        EXPECT_EQ(out, c.value) << c.key << " " << c.length;
    }
    std::string out = "unchanged";
    EXPECT_FALSE(ReadTextFileValue("/etc/hostname", "x", out, 10)); // outside the game directory
    EXPECT_EQ(out, "unchanged");
}

TEST_F(ObjectScriptTest, MethodsReadAndChangeTheObject)
{
    // Method names are found without regard to case, so NAME reads the name that rename has just
    // set.
    ASSERT_EQ(Run("n = go(obj, 'name'); go(obj, 'rename', 'barrel'); n2 = go(obj, 'NAME'); t = go(obj, 'type')"), 0)
        << ErrorLog();
    EXPECT_EQ(String("n"), "crate");
    EXPECT_EQ(String("n2"), "barrel");
    EXPECT_EQ(String("t"), "Object");
    EXPECT_EQ(object.ShortName(), ""); // rename keeps the short name

    // Without an argument the method reads, giving nil while no name is set; with one it sets the
    // name and returns the new value.
    ASSERT_EQ(Run("v0 = go(obj, 'nameVis'); v1 = go(obj, 'nameVis', 'Crate of Doom'); f = go(obj, 'file')"), 0);
    EXPECT_TRUE(IsNil("v0"));
    EXPECT_EQ(String("v1"), "Crate of Doom");
    // Scripts get the path with its backslashes doubled, as EscapeScriptPath does it.
    EXPECT_EQ(String("f"), "data\\\\objects\\\\crate.def");

    ASSERT_EQ(Run("p0 = go(obj, 'persistent'); p1 = go(obj, 'persistent', 0); p2 = go(obj, 'persistent')"), 0);
    EXPECT_EQ(Number("p0"), 1);
    EXPECT_EQ(Number("p1"), 0);
    EXPECT_EQ(Number("p2"), 0);

    // A flag method called without an argument switches the flag on, and 0 switches it off. The
    // remove method only marks the object, which therefore stays usable below.
    ASSERT_EQ(Run("go(obj, 'setUpdate', 0); go(obj, 'setRender'); go(obj, 'setRenderHUD', 0); go(obj, 'remove')"), 0);
    EXPECT_FALSE(object.updateFlag);
    EXPECT_TRUE(object.renderFlag);
    EXPECT_FALSE(object.hudFlag);
    EXPECT_TRUE(object.remove);

    ASSERT_EQ(Run("go(obj, 'PrintName')"), 0);
    EXPECT_EQ(scripttest::Console().lines.back(), "barrel");
}

TEST_F(ObjectScriptTest, RemoveHandlersAreSetClearedAndCalledWithTheScriptId)
{
    ASSERT_EQ(Run("function gone(id) seen = id end; go(obj, 'evOnRemove', 'gone')"), 0);
    EXPECT_STREQ(object.removeHandler.Function(), "gone");
    object.CallScriptEvent(object.removeHandler);
    EXPECT_EQ(Number("seen"), 12);
    // Naming no function clears the handler.
    ASSERT_EQ(Run("go(obj, 'evOnRemove')"), 0);
    EXPECT_FALSE(object.removeHandler.HasFunction());
}

TEST_F(ObjectScriptTest, OneShotHandlersAreClearedBeforeTheirFunctionRuns)
{
    ASSERT_EQ(Run("function first(id) calls = (calls or 0) + 1; go(obj, 'evOnRemove', 'second') end "
                  "function second(id) seconds = id end"),
              0);
    object.removeHandler.SetFunction("first");
    object.removeHandler.oneShot = true;
    // The handler is emptied before first runs. If it were emptied afterwards, the handler that
    // first installs would be lost with it.
    object.CallScriptEvent(object.removeHandler);
    EXPECT_EQ(Number("calls"), 1);
    EXPECT_STREQ(object.removeHandler.Function(), "second"); // installed by the function
    // A function the scripts do not define clears the handler without a call.
    object.removeHandler.SetFunction("undefinedFunction");
    object.CallScriptEvent(object.removeHandler);
    EXPECT_FALSE(object.removeHandler.HasFunction());
    EXPECT_FALSE(object.CallScriptFunction(nullptr));
    // The result tells whether a name was given, not whether a function ran: an undefined one
    // still returns true.
    EXPECT_TRUE(object.CallScriptFunction("undefinedFunction"));
    EXPECT_TRUE(object.CallScriptFunction("second"));
    // Functions called by name get the script id too. Until the call above, second had been
    // installed but had not run.
    EXPECT_EQ(Number("seconds"), 12);
}

TEST_F(ObjectScriptTest, WrongArgumentsAreScriptErrorsNamingTheMethod)
{
    EXPECT_NE(Run("go(obj, 'rename', {})"), 0);
    // The message carries both the dispatcher and the method, so a script's author can tell which
    // call of go went wrong.
    EXPECT_NE(ErrorLog().find("go -> rename"), std::string::npos) << ErrorLog();
    // The argument is checked before the object is changed, so a failed call leaves the old name.
    EXPECT_EQ(object.Name(), "crate");
}
