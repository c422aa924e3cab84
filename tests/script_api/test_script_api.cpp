// The vector, projection, render-state, colour and drawing script functions and the text-object
// functions, called from scripts with right and wrong arguments.
#include "ScriptApiTestUtil.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/engine/Display.h"
#include "core/engine/Engine.h"
#include "core/engine/MaterialState.h"
#include "core/engine/ScriptDraw.h"
#include "core/script/ScriptArgs.h"
#include "platform/Window.h"
#include "script_api/ScriptObjectArgs.h"

using scriptapitest::ScriptApiFixture;

using VectorFunctions = ScriptApiFixture;

// Besides the formulas this pins the argument forms: many vectors may come as a table or as three
// numbers, a numeric string counts as a number, and a VectorMid factor that is no number falls
// back to the middle, 0.5. Without a tolerance VectorEquals rejects a difference of 0.001; with
// 0.01 it accepts it.
TEST_F(VectorFunctions, ArithmeticMatchesTheFormulas)
{
    // Each pair is a script expression and the text its result must print as. Angles are in
    // degrees: (1,0,0) turned by 90 about Y gives (cos 90, 0, -sin 90), where the cosine stays the
    // tiny double 6.123e-17 instead of an exact 0. A third argument is the centre of rotation:
    // (2,1,0) lies (1,0,0) away from (1,1,0), the half turn makes that (-1,0,0), and adding the
    // centre back gives (0,1,0).
    ExpectValues({
        {"Vector({x=1, y=2, z=3})", "1,2,3"},
        {"Vector(4, '5', 6)", "4,5,6"},
        {"VectorAdd({x=1, y=2, z=3}, 1, 1, 1)", "2,3,4"},
        {"VectorSub({x=1, y=2, z=3}, {x=1, y=1, z=1})", "0,1,2"},
        {"VectorScale({x=1, y=2, z=3}, 2)", "2,4,6"},
        {"VectorMid({x=0, y=0, z=0}, {x=2, y=4, z=6})", "1,2,3"},
        {"VectorMid({x=0, y=0, z=0}, {x=2, y=4, z=6}, 0.25)", "0.5,1,1.5"},
        {"VectorMid({x=0, y=0, z=0}, {x=2, y=4, z=6}, 'x')", "1,2,3"},
        {"DotProduct({x=1, y=2, z=3}, {x=4, y=5, z=6})", "32"},
        {"CrossProduct({x=1, y=0, z=0}, {x=0, y=1, z=0})", "0,0,1"},
        {"VectorLength(3, 4, 0)", "5"},
        {"VectorNormalize({x=0, y=0, z=5})", "0,0,1"},
        {"VectorNormalize(0, 0, 0)", "nil"},
        {"VectorNegate(1, -2, 3)", "-1,2,-3"},
        {"Distance({x=0, y=0, z=0}, 3, 4, 0)", "5"},
        {"VectorEquals({x=1, y=2, z=3}, {x=1, y=2, z=3})", "1"},
        {"VectorEquals({x=1, y=2, z=3}, {x=1, y=2, z=3.001})", "nil"},
        {"VectorEquals({x=1, y=2, z=3}, {x=1, y=2, z=3.001}, 0.01)", "1"},
        {"VectorEquals({x=1, y=2, z=3}, 1, 2, 3.001, 0.01)", "1"},
        {"VectorEquals({x=1, y=2, z=3}, 1, 2, 3.001)", "nil"},
        {"VectorRotY({x=1, y=0, z=0}, 90)", "6.123e-17,0,-1"},
        {"VectorRotX({x=0, y=1, z=0}, 90)", "0,6.123e-17,1"},
        {"VectorRotZ({x=2, y=1, z=0}, 180, {x=1, y=1, z=0})", "0,1,0"},
    });
}

TEST_F(VectorFunctions, UnifyWorksOnTheTableItself)
{
    // Lua compares tables by identity, so r == t holds only if the very table passed in is
    // returned. Its length is 5, hence the new contents 3/5 and 4/5.
    ASSERT_EQ(Run("t = {x=3, y=0, z=4}; r = VectorUnify(t); same = (r == t) and 1 or 0"), 0);
    EXPECT_EQ(Eval("t"), "0.6,0,0.8");
    EXPECT_EQ(Number("same"), 1);
    // A zero vector has no direction: the function answers nil and must leave the table as it was,
    // without dividing by the zero length.
    ASSERT_EQ(Run("z = {x=0, y=0, z=0}; r2 = VectorUnify(z)"), 0);
    EXPECT_EQ(Eval("r2"), "nil");
    EXPECT_EQ(Eval("z"), "0,0,0");
}

TEST_F(VectorFunctions, BadArgumentsAreScriptErrorsNamingFunctionAndIndex)
{
    // The index is that of the argument where the expected value should have started.
    // VectorAdd({x=1, y=1}) fails at 1 because the table lacks z, while VectorMid with 1, 2, 3
    // fails at 2 because its second vector has to be a table.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"VectorAdd(1, 1, 1, {x=1, y=1, z=1})", "bad argument #1 to \"VectorAdd\""},
        {"VectorAdd({x=1, y=1, z=1})", "bad argument #2 to \"VectorAdd\""},
        {"VectorAdd({x=1, y=1})", "bad argument #1 to \"VectorAdd\""},
        {"VectorMid({x=1, y=1, z=1}, 1, 2, 3)", "bad argument #2 to \"VectorMid\""},
        {"VectorScale({x=1, y=1, z=1})", "bad argument #2 to \"VectorScale\""},
        {"VectorRotX({x=1, y=1, z=1}, 'a')", "bad argument #2 to \"VectorRotX\""},
        {"VectorRotZ({x=1, y=1, z=1}, 5, 'c')", "bad argument #3 to \"VectorRotZ\""},
        {"VectorEquals({x=1, y=1, z=1}, {x=1, y=1, z=1}, 'e')", "bad argument #3 to \"VectorEquals\""},
        {"VectorUnify(1, 2, 3)", "bad argument #1 to \"VectorUnify\""},
        {"VectorLength()", "bad argument #1 to \"VectorLength\""},
        {"Pick(1, 2)", "bad argument #3 to \"Pick\""},
        {"MapWorldToScreen('x')", "bad argument #1 to \"MapWorldToScreen\""},
    };
    for (const auto& c : cases) {
        // Drops the console lines captured so far, so that the message of an earlier case cannot
        // be taken for the one of this case.
        scriptapitest::Console().lines.clear();
        EXPECT_EQ(Run(c.code), kScriptRunError) << c.code;
        const std::string error = LastError();
        EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave: " << error;
        EXPECT_NE(error.find("file ?, line 1"), std::string::npos) << error;
    }
    // The state is still usable afterwards.
    EXPECT_EQ(Eval("VectorAdd({x=1, y=1, z=1}, 1, 1, 1)"), "2,2,2");
}

// This fixture opens no render device. The queries must then answer zeros, and the texture reload
// must do nothing, rather than raise a script error or reach for a device that is not there.
TEST_F(VectorFunctions, DisplayQueriesWithoutDeviceGiveZero)
{
    EXPECT_EQ(Eval("ScreenWidth()"), "0");
    EXPECT_EQ(Eval("BitDepth()"), "0");
    EXPECT_EQ(Eval("GetFPS()"), "0");
    EXPECT_EQ(Eval("GetCamPos()"), "0,0,0");
    EXPECT_EQ(Run("ReloadAllTextures()"), 0);
}

// ------------------------------------------------------------------ render states and colours

TEST_F(ScriptApiFixture, RenderStateAndBlendStringsUpdateTheMirrorWord)
{
    // The mirror word is a global shared between tests, so it is put into a known state before
    // single bits are compared.
    ResetRenderStateWord();
    // Two blanks between the tokens are deliberate: the parser has to accept them. The token cm0
    // sets the two-sided bit in the word, and cm1 further down clears it.
    ASSERT_EQ(Run("SetRenderState('zw0  cm0')"), 0);
    EXPECT_EQ(renderStateWord & kStateTwoSided, kStateTwoSided);
    ASSERT_EQ(Run("SetBlending('sa 1-sa')"), 0);
    EXPECT_EQ(renderStateWord & 0xffff0000u, 0x80560000u);
    // Source times one plus destination times zero is just the source, so this pair has to switch
    // blending off instead of being stored as an active blend.
    ASSERT_EQ(Run("SetBlending('1 0')"), 0);
    EXPECT_EQ(renderStateWord & kStateBlendOn, 0u);
    ASSERT_EQ(Run("SetRenderState('cm1')"), 0);
    EXPECT_EQ(renderStateWord & kStateTwoSided, 0u);

    // The messages ending in a line break prove that nothing follows the function name, which is
    // the form for a missing or wrongly typed argument. A string that cannot be parsed carries a
    // reason in brackets instead: syntax for a wrong token or count, sfactor or dfactor for an
    // unknown blend name in the first or second place.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"SetRenderState('zw2')", "bad argument #1 to \"SetRenderState\" (syntax)"},
        {"SetRenderState({})", "bad argument #1 to \"SetRenderState\"\n"},
        {"SetRenderState()", "bad argument #1 to \"SetRenderState\"\n"},
        {"SetBlending('sa')", "bad argument #1 to \"SetBlending\" (syntax)"},
        {"SetBlending('xx 1')", "bad argument #1 to \"SetBlending\" (sfactor)"},
        {"SetBlending('1 yy')", "bad argument #1 to \"SetBlending\" (dfactor)"},
        {"SetAmbientLight(1, 1)", "bad argument #3 to \"SetAmbientLight\""},
        {"SetVertexColor(1, 1, 1, {})", "bad argument #4 to \"SetVertexColor\""},
    };
    for (const auto& c : cases) {
        scriptapitest::Console().lines.clear();
        EXPECT_EQ(Run(c.code), kScriptRunError) << c.code;
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.code << " gave: " << LastError();
    }
    // Tokens before a bad one stay applied; with a third blend token the pair is already set.
    ResetRenderStateWord();
    // Tokens are applied one by one while the string is read, so an error does not roll back the
    // ones before it. Here cm0 has taken effect although xx1 makes the call fail.
    EXPECT_EQ(Run("SetRenderState('cm0 xx1')"), kScriptRunError);
    EXPECT_EQ(renderStateWord & kStateTwoSided, kStateTwoSided);
    EXPECT_EQ(Run("SetBlending('sa 1-sa 1')"), kScriptRunError);
    EXPECT_EQ(renderStateWord & 0xffff0000u, 0x80560000u);
    ResetRenderStateWord();
}

TEST_F(ScriptApiFixture, AmbientAndVertexColoursClampAndPack)
{
    // Components are clamped to 0..1, scaled by 255 and truncated: 2 becomes 0xff, 0.5 gives 127.5
    // and so 0x7f, -1 becomes 0. The ambient colour takes no alpha and gets 0xff in the top byte.
    ASSERT_EQ(Run("SetAmbientLight(2, 0.5, -1)"), 0);
    EXPECT_EQ(AmbientLightColor, 0xffff7f00u);
    ASSERT_EQ(Run("SetVertexColor(1, 0, 0, 0.5)"), 0);
    EXPECT_EQ(GlobalVertexColor, 0x7fff0000u);
    // Puts both globals back to opaque white, since later tests would otherwise inherit the
    // colours set here.
    AmbientLightColor = GlobalVertexColor = 0xffffffffu;
}

TEST_F(ScriptApiFixture, ColourValuesPackAndUnpack)
{
    // The colour may be three numbers or one table, and the optional alpha follows it, as argument
    // 4 or argument 2. Left out, alpha is 0xff. For example 0.2 * 255 is 51, or 0x33, and an alpha
    // of 7 is clamped to 0xff.
    const struct {
        const char* code;
        std::uint32_t colour;
    } cases[] = {
        {"c = RGBA(1, 0.5, 0)", 0xffff7f00u},
        {"c = RGBA({x=2, y=-1, z=0}, 0.5)", 0x7fff0000u},
        {"c = RGBA(0.2, 0.2, 0.2, 7)", 0xff333333u},
        {"c = RGBA({x=0, y=0, z=1})", 0xff0000ffu},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(c.code), 0) << c.code;
        lua_getglobal(L, "c");
        // A colour reaches scripts as a userdata with its own tag, and the packed 32-bit value is
        // read straight from it. The tag check has to come first, because the value means a colour
        // only under that tag.
        ASSERT_TRUE(ScriptIsUserdata(L, -1, scriptTagColour)) << c.code;
        EXPECT_EQ(ScriptToUserValue(L, -1, scriptTagColour), c.colour) << c.code;
        // Removes the global pushed above, so the Lua stack does not grow from case to case.
        lua_pop(L, 1);
    }
    // Two colours made by separate calls must compare equal when their packed values match, so
    // scripts can test colours with ==.
    ASSERT_EQ(Run("same = (RGBA(1, 0, 0) == RGBA(1, 0, 0)) and 1 or 0"), 0);
    EXPECT_EQ(Number("same"), 1);
    // The alpha given is 128/255, which packs to 128 and unpacks to about 0.50196. The tolerance
    // of 1e-3 below allows for the rounding to 255 steps.
    ASSERT_EQ(Run("t = RGBAToTab(RGBA(1, 0, 0, 0.5019608)); r, g, b, a = t.r, t.g, t.b, t.a"), 0);
    EXPECT_DOUBLE_EQ(Number("r"), 1.0);
    EXPECT_DOUBLE_EQ(Number("g"), 0.0);
    EXPECT_NEAR(Number("a"), 0.502, 1e-3);

    // The index of a bad alpha depends on the form of the colour: 4 after three numbers, 2 after a
    // table.
    const struct {
        const char* code;
        const char* message;
    } errors[] = {
        {"RGBA()", "bad argument #1 to \"RGBA\""},
        {"RGBA({x=1})", "bad argument #1 to \"RGBA\""},
        {"RGBA(1, 1, 1, 'a')", "bad argument #4 to \"RGBA\""},
        {"RGBA({x=1, y=1, z=1}, 'a')", "bad argument #2 to \"RGBA\""},
        {"RGBAToTab(5)", "bad argument #1 to \"RGBAToTab\""},
        {"RGBAToTab({})", "bad argument #1 to \"RGBAToTab\""},
    };
    for (const auto& e : errors) {
        scriptapitest::Console().lines.clear();
        EXPECT_EQ(Run(e.code), kScriptRunError) << e.code;
        EXPECT_NE(LastError().find(e.message), std::string::npos) << e.code << " gave: " << LastError();
    }
}

// ------------------------------------------------------------------ text-object table

TEST_F(ScriptApiFixture, TextObjectTableFindsCaseInsensitivelyAfterSorting)
{
    // The table is a global used by the script functions as well, so it is emptied before and
    // after the test.
    toTable.Clear();
    // Ids are truncated, 7.9 to 7, and an id that is no number is stored as 0. A number given as
    // the name is kept as its text, so 123 can be looked up later. TOSort comes after the last
    // insertion and before the first lookup.
    ASSERT_EQ(Run("TOAdd(5, 'beta'); TOAdd(7.9, 'Alpha'); TOAdd('x', 123); TOAdd(9, 'zeta'); TOSort()"), 0);
    EXPECT_EQ(Eval("TOFind('ALPHA')"), "7");
    EXPECT_EQ(Eval("TOFind('zeta')"), "9") << "the pair that sorts last";
    EXPECT_EQ(Eval("TOFind(123)"), "0") << "numeric text, non-numeric id";
    EXPECT_EQ(Eval("TOFind('gamma')"), "nil");
    EXPECT_EQ(Run("TOAdd(1)"), kScriptRunError);
    EXPECT_NE(LastError().find("bad argument #2 to \"TOAdd\""), std::string::npos);
    EXPECT_EQ(Run("TOFind()"), kScriptRunError);
    // Four pairs were added at the start; the failed TOAdd(1) must not have left a half-filled
    // fifth entry.
    EXPECT_EQ(toTable.Count(), 4u);
    EXPECT_EQ(Run("LocationExit_Walk(1, 2)"), 0);
    toTable.Clear();
}

TEST_F(ScriptApiFixture, GameFunctionsIncludeTheScreenshotRequest)
{
    // Gives the name and the flag known values first, so the checks below show a change made by
    // the script call. The call only records a request: the name is copied and the flag raised.
    std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
    screenshotRequested = false;
    ASSERT_EQ(Run("ScreenShot('game_shot')"), 0) << LastError();
    EXPECT_STREQ(screenshotName, "game_shot");
    EXPECT_TRUE(screenshotRequested);
    // Undoes the request, so that code running later in the same process does not find a pending
    // screenshot.
    std::snprintf(screenshotName, sizeof screenshotName, "%s", "scr");
    screenshotRequested = false;
}

TEST(TextObjectTable, OnePairAndCapacity)
{
    TOTable t;
    // A table with a single pair is the smallest one that can be sorted and searched, and the
    // lookup must ignore case there too.
    t.Add(3, "only");
    t.Sort();
    ASSERT_NE(t.Find("ONLY"), nullptr);
    EXPECT_EQ(t.Find("only")->id, 3);
    // The loop makes kCapacity + 4 further insertions on top of the first one, five more than fit.
    // The surplus must be ignored, which leaves the count exactly at the capacity.
    for (std::size_t i = 1; i < TOTable::kCapacity + 5; ++i) t.Add(static_cast<std::int32_t>(i), "x");
    EXPECT_EQ(t.Count(), TOTable::kCapacity);
}

TEST(NameValueLines, SplitsQuotedAndBareNames)
{
    // A quoted name ends at the closing quote and has to be followed by a blank; a bare name ends
    // at the first blank. Exactly one blank is consumed, so "Level3  7 8" leaves " 7 8" with its
    // second blank. Names come back in lower case, and a line without a closing quote or without a
    // blank is refused.
    const struct {
        const char* text;
        bool ok;
        const char* name;
        const char* rest;
    } cases[] = {
        {"\"Big Save\" 12 34", true, "big save", "12 34"},
        {"\"Big Save\"12 34", false, "", ""},
        {"\"unterminated 12", false, "", ""},
        {"Level3  7 8", true, "level3", " 7 8"},
        {"ab", false, "", ""},
        {"noblank", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string name, rest;
        EXPECT_EQ(SplitNameValue(c.text, &name, &rest), c.ok) << c.text;
        // On failure the contents of the two output strings are left open, so they are compared
        // only after a successful split.
        if (c.ok) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(rest, c.rest);
        }
    }
}

// ------------------------------------------------------------------ object and position arguments

namespace {

// Plays the part of an engine object for the argument functions, which learn about objects through
// the registry alone. It holds just what the registry can be asked for.
struct FakeObject {
    std::int32_t id;
    const char* name;
    std::uint32_t classBits;
    bool hidden;
    Vector3 position;
};

// The rows differ in what the lookups must tell apart: Hero is a 3D object and an actor, Sign is
// neither, Ghost is hidden, and the last one has a name that looks like a number. The array is not
// const because the registry hands out mutable pointers into it.
FakeObject objects[] = {
    {1, "Hero", kClassObject3D | kClassActor, false, Vector3(1, 2, 3)},
    {2, "Sign", 0, false, Vector3()},
    {3, "Ghost", kClassObject3D, true, Vector3(7, 7, 7)},
    {4, "12", kClassObject3D, false, Vector3(4, 4, 4)},
};

// These casts only carry a FakeObject through interfaces that speak of Object*. The pointer must
// be turned back with AsFake before it is used; reading it as a real Object would be undefined
// behaviour.
Object* AsObject(FakeObject* o) { return reinterpret_cast<Object*>(o); }
FakeObject* AsFake(Object* o) { return reinterpret_cast<FakeObject*>(o); }

bool EqualNoCase(const char* a, const char* b)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char may hold.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    // The loop stops at the shorter string's end, so this is true only if both end there: "Her"
    // against "Hero" compares 0 with 'o' and fails.
    return *a == *b;
}

// Keeps visible and hidden objects strictly apart: a hidden one is found only by the two hidden
// lookups. The plain name lookups ignore case and return an id, the 3D and actor lookups match
// case exactly and return the object itself.
class FakeRegistry : public ScriptObjectRegistry {
public:
    Object* Find(std::int32_t id) override
    {
        for (FakeObject& o : objects)
            if (o.id == id && !o.hidden) return AsObject(&o);
        return nullptr;
    }
    // Returns 0 when nothing matches, so 0 must not be used as the id of an object in the table
    // above.
    std::int32_t FindByName(const char* name) override
    {
        for (FakeObject& o : objects)
            if (!o.hidden && EqualNoCase(o.name, name)) return o.id;
        return 0;
    }
    Object* FindHidden(std::int32_t id) override
    {
        for (FakeObject& o : objects)
            if (o.id == id && o.hidden) return AsObject(&o);
        return nullptr;
    }
    std::int32_t FindHiddenByName(const char* name) override
    {
        for (FakeObject& o : objects)
            if (o.hidden && EqualNoCase(o.name, name)) return o.id;
        return 0;
    }
    // Both the exact name and the class bit have to match in the same row, so a visible object of
    // another class does not end the search.
    Object* FindObject3DByName(const char* name) override
    {
        for (FakeObject& o : objects)
            if (!o.hidden && std::strcmp(o.name, name) == 0 && (o.classBits & kClassObject3D)) return AsObject(&o);
        return nullptr;
    }
    Object* FindActorByName(const char* name) override
    {
        for (FakeObject& o : objects)
            if (!o.hidden && std::strcmp(o.name, name) == 0 && (o.classBits & kClassActor)) return AsObject(&o);
        return nullptr;
    }
    // The queries from here on take a pointer that one of the lookups returned and do not check
    // for null.
    std::int32_t Id(Object* o) override { return AsFake(o)->id; }
    std::uint32_t ClassBits(Object* o) override { return AsFake(o)->classBits; }
    bool IsHidden(Object* o) override { return AsFake(o)->hidden; }
    Vector3 GetPosition(Object* o) override { return AsFake(o)->position; }
};

int TestPosition(lua_State* L)
{
    // A bad argument raises the script error inside GetPositionArg, so the push is reached only
    // with a usable position.
    PushVec3(L, GetPositionArg(ScriptArgs(L, "TestPosition"), 1));
    return 1;
}

// Turns one argument getter into a script function, so the four getters share the same test code.
// The getter is a template parameter because a Lua C function is a plain function pointer and
// could not carry it along.
template <Object* (*Get)(const ScriptArgs&, int, ArgLookup)>
int TestObject(lua_State* L)
{
    const ScriptArgs args(L, "TestObject");
    // The mere presence of a second argument, whatever its value, selects the quiet lookup. With
    // one argument a failed lookup is a script error.
    Object* o = Get(args, 1, args.Count() >= 2 ? ArgLookup::Quiet : ArgLookup::Raise);
    // Returning no results makes the call evaluate to nil in the script, which is how the tests
    // see a quiet miss.
    if (!o) return 0;
    lua_pushnumber(L, AsFake(o)->id);
    return 1;
}

} // namespace

class ObjectArguments : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        // The base class comes first because the registrations below need its Lua state.
        ScriptApiFixture::SetUp();
        SetScriptObjectRegistry(&registry);
        RegisterScriptFunction(L, "TestPosition", TestPosition);
        RegisterScriptFunction(L, "TestObject", TestObject<GetObjectArg>);
        RegisterScriptFunction(L, "TestObject3D", TestObject<GetObject3DArg>);
        RegisterScriptFunction(L, "TestActor", TestObject<GetActorArg>);
        RegisterScriptFunction(L, "TestHidden", TestObject<GetHiddenObjectArg>);
    }
    void TearDown() override
    {
        // The registry is a member of this fixture, so the global pointer to it has to be cleared
        // before the object goes away.
        SetScriptObjectRegistry(nullptr);
        ScriptApiFixture::TearDown();
    }
    FakeRegistry registry;
};

TEST_F(ObjectArguments, ObjectsAreFoundByIdOrName)
{
    // A number is an id, truncated, so 1.7 finds object 1; a string is a name, so '12' finds
    // object 4 and not an id 12. TestObject ignores case while TestObject3D does not, which is why
    // 'hero' succeeds in one and misses in the other.
    ExpectValues({
        {"TestObject(1)", "1"},
        {"TestObject(1.7)", "1"},
        {"TestObject('hero')", "1"},
        {"TestObject('12')", "4"},
        {"TestObject(3, 'quiet')", "nil"},
        {"TestObject({}, 'quiet')", "nil"},
        {"TestObject3D('Hero')", "1"},
        {"TestObject3D('hero', 'quiet')", "nil"},
        {"TestObject3D(2, 'quiet')", "nil"},
        {"TestActor('Hero')", "1"},
        {"TestActor(4, 'quiet')", "nil"},
        {"TestHidden(3)", "3"},
        {"TestHidden('ghost')", "3"},
        {"TestHidden(1, 'quiet')", "nil"},
    });
    // The same kind of miss without the quiet argument must stop the script and name the argument.
    EXPECT_EQ(Run("TestObject(0)"), kScriptRunError);
    EXPECT_NE(LastError().find("bad argument #1 to \"TestObject\""), std::string::npos);
    SetScriptObjectRegistry(nullptr);
    EXPECT_EQ(Eval("TestObject(1, 'quiet')"), "nil") << "no current location: nothing is found";
}

TEST_F(ObjectArguments, PositionsComeFromObject3DsOrTables)
{
    // A table with x and y but no z is accepted and yields the zero vector, so its x and y are not
    // kept. With y missing as well, the table is an error, as the list below shows.
    ExpectValues({
        {"TestPosition({x=1, y=2, z=3})", "1,2,3"},
        {"TestPosition({x=1, y=2})", "0,0,0"},
        {"TestPosition(1)", "1,2,3"},
        {"TestPosition(4)", "4,4,4"},
    });
    // Object 2 is not a 3D object and object 3 is hidden, so neither gives a position. A name is
    // refused even though Hero exists: positions take ids, not names.
    for (const char* bad :
         {"TestPosition({x=1})", "TestPosition(2)", "TestPosition(3)", "TestPosition('Hero')", "TestPosition()"}) {
        scriptapitest::Console().lines.clear();
        EXPECT_EQ(Run(bad), kScriptRunError) << bad;
        EXPECT_NE(LastError().find("bad argument #1 to \"TestPosition\""), std::string::npos) << bad;
    }
}

// ------------------------------------------------------------------ drawing on the real device

class ScriptDrawing : public scriptapitest::ScriptDeviceFixture {
protected:
    void SetUp() override
    {
        ScriptDeviceFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would use a device that was not opened.
        if (HasFatalFailure()) return;
        // The scene is opened here but closed by each test, which calls EndScene before it reads
        // pixels back.
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        // With lighting off the colours given by the scripts arrive on the screen unchanged and
        // can be compared exactly.
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    }
};

TEST_F(ScriptDrawing, PrimitivesFromScriptsLandOnThePixels)
{
    // HUD coordinates have y pointing up from the bottom edge, hence the kHeight - y in the
    // probes. The triangle's colour table is indexed from 0, one entry per corner.
    ASSERT_EQ(Run("HUDBegin()\n"
                  "DrawRectangle({x=10, y=10, z=0}, 20, 20, RGBA(1, 0, 0))\n"
                  "local cs = {[0] = RGBA(0, 1, 0), [1] = RGBA(0, 1, 0), [2] = RGBA(0, 1, 0)}\n"
                  "DrawTriangle({x=50, y=30, z=0}, {x=50, y=10, z=0}, {x=70, y=10, z=0}, cs)\n"
                  "DrawLine({x=80, y=50, z=0}, {x=120, y=50, z=0}, RGBA(0, 0, 1))\n"
                  "DrawBillboard({x=140, y=100, z=0}, 10, 10, 0, RGBA(1, 1, 0))\n"
                  "DrawMarker({x=100, y=100, z=0}, RGBA(1, 1, 1), 4)\n"
                  "HUDEnd()\n"),
              0)
        << LastError();
    renderDevice->EndScene();
    // Probes sit just inside and just outside the shapes. The rectangle spans 10 to 30, so x = 29
    // is red and 31 is black. The triangle's long side is x + y = 80, so (68, 28) with sum 96
    // stays black. The billboard is centred on 140 and 10 wide, which leaves 147 outside. Colours
    // are compared without alpha.
    const struct {
        int x, y;
        std::uint32_t colour;
    } probes[] = {
        {10, kHeight - 11, 0xff0000u},   {29, kHeight - 29, 0xff0000u},   {31, kHeight - 20, 0},
        {51, kHeight - 11, 0x00ff00u},   {68, kHeight - 28, 0},           {100, kHeight - 50, 0x0000ffu},
        {100, kHeight - 52, 0},          {140, kHeight - 100, 0xffff00u}, {147, kHeight - 100, 0},
        {103, kHeight - 100, 0xffffffu},
    };
    for (const auto& p : probes) EXPECT_EQ(PixelAt(p.x, p.y), p.colour) << p.x << ", " << p.y;
    // DrawBillboard leaves the world transform at the identity.
    EXPECT_EQ(renderDevice->world.t, Vector3(0, 0, 0));
}

TEST_F(ScriptDrawing, WrongDrawingArgumentsAreErrorsAndDrawNothing)
{
    // The first case fails because an ordinary Lua table list starts at 1, so the entry [0] for
    // the first corner is missing. The third corner of a triangle, like the others, must be a
    // table and not three loose numbers.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"DrawTriangle({x=0, y=0, z=0}, {x=9, y=0, z=0}, {x=0, y=9, z=0}, {RGBA(1, 1, 1), RGBA(1, 1, 1), RGBA(1, 1, "
         "1)})",
         "bad argument #4 to \"DrawTriangle\""},
        {"DrawTriangle({x=0, y=0, z=0}, {x=9, y=0, z=0}, 1, 2, 3, RGBA(1, 1, 1))",
         "bad argument #3 to \"DrawTriangle\""},
        {"DrawTriangle({x=0, y=0, z=0}, {x=9, y=0, z=0}, {x=0, y=9, z=0}, RGBA(1, 1, 1), 5)",
         "bad argument #5 to \"DrawTriangle\""},
        {"DrawLine({x=0, y=0, z=0}, {x=1, y=1, z=1}, 5)", "bad argument #3 to \"DrawLine\""},
        {"DrawMarker({x=0, y=0, z=0}, RGBA(1, 1, 1))", "bad argument #3 to \"DrawMarker\""},
        {"DrawRectangle({x=0, y=0, z=0}, 1, 1, RGBA(1, 1, 1), 5)", "bad argument #5 to \"DrawRectangle\""},
        {"DrawRectangle({x=0, y=0, z=0}, 'w', 1, RGBA(1, 1, 1))", "bad argument #2 to \"DrawRectangle\""},
        {"DrawBillboard({x=0, y=0, z=0}, 1, 1, 0, RGBA(1, 1, 1), 'uv')", "bad argument #6 to \"DrawBillboard\""},
        {"DrawCross({x=0, y=0, z=0}, {x=0, y=1, z=0}, {x=0, y=0, z=1}, RGBA(1, 1, 1))",
         "bad argument #5 to \"DrawCross\""},
        {"HUDBegin('wide')", "bad argument #1 to \"HUDBegin\""},
    };
    for (const auto& c : cases) {
        scriptapitest::Console().lines.clear();
        EXPECT_EQ(Run(c.code), kScriptRunError) << c.code;
        EXPECT_NE(LastError().find(c.message), std::string::npos) << c.code << " gave: " << LastError();
    }
    renderDevice->EndScene();
    // Samples every seventh pixel in both directions and expects the black of the clear, so a
    // shape drawn before its arguments were fully checked would show up. The assertion stops at
    // the first coloured sample instead of reporting hundreds.
    for (int y = 0; y < kHeight; y += 7)
        for (int x = 0; x < kWidth; x += 7) ASSERT_EQ(PixelAt(x, y), 0u) << x << ", " << y;
}

TEST_F(ScriptDrawing, ProjectionFunctionsUseTheDevice)
{
    ExpectValues({
        {"ScreenWidth()", "160"},
        {"ScreenHeight()", "120"},
        {"BitDepth()", "32"},
    });
    // In the HUD projection one unit is one pixel, which makes the expected values easy to derive:
    // on the 120 pixel high screen world y = 90 lands on row 120 - 90 = 30. The background mapping
    // gives the same x and y but a depth of 0.
    ASSERT_EQ(Run("HUDBegin()"), 0);
    ExpectValues({
        {"MapWorldToScreen({x=0, y=0, z=0})", "0,120,0.009804"},
        {"MapWorldToScreen(80, 60, 0)", "80,60,0.009804"},
        {"GetCamPos()", "80,60,0.01"}, // the HUD's near plane
        {"MapWorldToBkg({x=40, y=90, z=0})", "40,30,0"},
    });
    // The way back: row 30 with the depth that the forward mapping gave for z = 0 must return to
    // (40, 90, 0). The tolerance covers the rounded depth value.
    for (const char* code :
         {"w = MapScreenToWorld({x=40, y=30, z=0.00980392})", "w = MapBkgToWorld({x=40, y=30, z=0.00980392})"}) {
        ASSERT_EQ(Run(std::string(code) + "; wx, wy, wz = w.x, w.y, w.z"), 0) << code;
        EXPECT_NEAR(Number("wx"), 40, 1e-3) << code;
        EXPECT_NEAR(Number("wy"), 90, 1e-3) << code;
        EXPECT_NEAR(Number("wz"), 0, 1e-3) << code;
    }
    // Pick truncates its pixel coordinates.
    EXPECT_EQ(Eval("Pick(100.9, 50.2, 3)"), Eval("Pick(100, 50, 3)"));
    ASSERT_EQ(Run("HUDEnd()"), 0);
    // A perspective camera's record sits on its near plane; GetCamPos gives the eye behind it.
    const float eye[3] = {0.0f, 0.0f, -2.0f};
    renderDevice->SetProjection(0, -1.0f, -1.0f, 1.0f, 1.0f, 0.5f, 100.0f, eye);
    const float position[3] = {1.0f, 2.0f, 3.0f}, direction[3] = {0.0f, 0.0f, 1.0f}, up[3] = {0.0f, 1.0f, 0.0f};
    renderDevice->SetCamera(position, direction, up);
    // The eye lies 2 behind the camera position along the view direction +z, so (1, 2, 3) becomes
    // (1, 2, 3 - 2).
    EXPECT_EQ(Eval("GetCamPos()"), "1,2,1");
    renderDevice->EndScene();
}
