// The per-class script method registry: registration, lookup with case folding and base classes,
// typed slots with defaults and alternatives, and the dispatcher's conversion of script arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <strings.h>

#include "HostTestUtil.h"
#include "core/script/MethodRegistry.h"
#include "core/script/ScriptArgs.h"

using scripttest::ScriptFixture;

namespace {

int Noop(Object*, ScriptValueList&, ScriptValueList&) { return 1; }

// Gives the bit pattern as an integer, copied with memcpy because reading a float through an int
// pointer is undefined: 1.0f gives 0x3f800000.
std::int32_t FloatBitsOf(float f)
{
    std::int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// ------------------------------------------------------------------ registration and lookup

TEST(MethodRegistry, LookupIgnoresCaseAndResortsAfterAdding)
{
    ScriptMethodRegistry registry;
    // BeginClass makes the new class the current one, and AddMethod has no class argument: it adds
    // to whichever class was begun last.
    ScriptClassMethods* cls = registry.BeginClass();
    registry.AddMethod("walk", Noop);
    registry.AddMethod("name", Noop);
    registry.AddMethod("Attack", Noop);
    ScriptMethodRegistry::SortClass(cls);
    EXPECT_TRUE(cls->sorted);

    struct Case {
        const char* name;
        const char* found;
    } cases[] = {{"Name", "name"}, {"NAME", "name"}, {"walk", "walk"}, {"attack", "Attack"},
                 {"run", nullptr}, {"", nullptr},    {"nam", nullptr}, {"names", nullptr}};
    for (const Case& c : cases) {
        ScriptMethod* m = ScriptMethodRegistry::FindMethod(cls, c.name);
        if (c.found) {
            ASSERT_NE(m, nullptr) << c.name;
            EXPECT_EQ(m->name, c.found);
        } else {
            EXPECT_EQ(m, nullptr) << c.name;
        }
    }

    // A method added after the sort: the next lookup sorts again.
    registry.AddMethod("Zap", Noop);
    registry.AddMethod("bark", Noop);
    // Adding clears the sorted flag, and the lookup below sorts before it searches, so callers
    // need not call SortClass again.
    EXPECT_FALSE(cls->sorted);
    ASSERT_NE(ScriptMethodRegistry::FindMethod(cls, "BARK"), nullptr);
    EXPECT_TRUE(cls->sorted);
    ASSERT_NE(ScriptMethodRegistry::FindMethod(cls, "zap"), nullptr);
    // Expected order: Attack, bark, name, walk, Zap. A case-sensitive sort would put Zap before
    // bark. The strict less-than also rules out equal names.
    for (int i = 1; i < cls->Count(); ++i)
        EXPECT_LT(strcasecmp(cls->methods[static_cast<std::size_t>(i - 1)]->name.c_str(),
                             cls->methods[static_cast<std::size_t>(i)]->name.c_str()),
                  0);
}

TEST(MethodRegistry, LookupFallsBackToBaseClasses)
{
    ScriptMethodRegistry registry;
    ScriptClassMethods* object = registry.BeginClass();
    registry.AddMethod("name", Noop);
    registry.AddMethod("setUpdate", Noop);
    ScriptClassMethods* gameObject = registry.BeginClass();
    registry.AddMethod("hide", Noop);
    ScriptClassMethods* object3d = registry.BeginClass();
    registry.AddMethod("name", Noop); // overrides the base's
    registry.AddMethod("setPos", Noop);
    // The chain runs from object3d to gameObject to object. BeginClass takes no base, so the links
    // are set by hand and can come after the methods.
    gameObject->base = object;
    object3d->base = gameObject;

    ScriptMethod* own = ScriptMethodRegistry::FindMethodWithBases(object3d, "Name");
    ASSERT_NE(own, nullptr);
    // The class's own methods come first, so object3d's name hides the one in object; hide is
    // found one step up and setUpdate two.
    EXPECT_EQ(own, ScriptMethodRegistry::FindMethod(object3d, "name"));
    EXPECT_NE(own, ScriptMethodRegistry::FindMethod(object, "name"));
    EXPECT_EQ(ScriptMethodRegistry::FindMethodWithBases(object3d, "hide"),
              ScriptMethodRegistry::FindMethod(gameObject, "hide"));
    EXPECT_EQ(ScriptMethodRegistry::FindMethodWithBases(object3d, "SETUPDATE"),
              ScriptMethodRegistry::FindMethod(object, "setUpdate"));
    EXPECT_EQ(ScriptMethodRegistry::FindMethodWithBases(object3d, "fly"), nullptr);
    EXPECT_EQ(ScriptMethodRegistry::FindMethodWithBases(gameObject, "setPos"), nullptr);
    EXPECT_EQ(ScriptMethodRegistry::FindMethod(nullptr, "x"), nullptr);
}

TEST(MethodRegistry, RegistrationWithoutCurrentClassMethodOrSlotDoesNothing)
{
    ScriptMethodRegistry registry;
    // These four calls come before BeginClass and must be dropped without a crash and without a
    // class being made for them.
    registry.AddMethod("lost", Noop);
    registry.AddParam(kScriptInt, nullptr);
    registry.AddResult(kScriptInt);
    registry.AddParamAlternative(kScriptNone, nullptr);
    EXPECT_EQ(registry.ClassCount(), 0);

    ScriptClassMethods* cls = registry.BeginClass();
    registry.AddParam(kScriptInt, nullptr); // no current method
    registry.AddParamAlternative(kScriptString, nullptr);
    EXPECT_EQ(cls->Count(), 0);
    registry.AddMethod("m", Noop);
    registry.AddParamAlternative(kScriptString, nullptr); // no current slot yet
    registry.AddParam(kScriptInt, nullptr);
    // Of the four alternatives in this test, this is the one with a slot to go to, so the count
    // below is 1. hasDefault is expected although the slot's own default is null, because here the
    // default came with the alternative.
    registry.AddParamAlternative(kScriptString, ScriptMethodRegistry::NewStringValue("d"));
    registry.AddResult(kScriptFloat);
    ScriptMethod* m = cls->methods[0].get();
    ASSERT_EQ(m->params.size(), 1u);
    EXPECT_EQ(m->params[0]->AlternativeCount(), 1);
    EXPECT_TRUE(m->params[0]->hasDefault);
    EXPECT_EQ(m->Param(0), m->params[0].get());
    EXPECT_EQ(m->Param(1), nullptr);
    EXPECT_EQ(m->Param(-1), nullptr);
    ASSERT_NE(m->Result(0), nullptr);
    EXPECT_EQ(m->Result(1), nullptr);
}

TEST(MethodRegistry, AClassHoldsAtMost96Methods)
{
    ScriptMethodRegistry registry;
    ScriptClassMethods* cls = registry.BeginClass();
    for (int i = 0; i < 97; ++i) {
        std::string name = "m" + std::to_string(i);
        registry.AddMethod(name.c_str(), Noop);
        // A refused method must also stop being the target of AddParam. If the current method
        // stayed at m95, this call for m96 would give m95 a second parameter, which the size check
        // at the end would show.
        registry.AddParam(kScriptInt, nullptr); // lands nowhere for the refused one
    }
    EXPECT_EQ(cls->Count(), ScriptClassMethods::kMaxMethods);
    EXPECT_EQ(ScriptMethodRegistry::FindMethod(cls, "m96"), nullptr);
    ASSERT_NE(ScriptMethodRegistry::FindMethod(cls, "m95"), nullptr);
    EXPECT_EQ(ScriptMethodRegistry::FindMethod(cls, "m95")->params.size(), 1u);
}

TEST(MethodRegistry, RegisterAllRunsTheRegistrarsInClassOrder)
{
    // static, because the registrars are lambdas without captures and could not reach a local with
    // automatic storage.
    static std::string order;
    order.clear();
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Missile, [](ScriptMethodRegistry& r) {
        order += "M";
        r.BeginClass();
        r.AddMethod("launch", Noop);
    });
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Object, [](ScriptMethodRegistry& r) {
        order += "O";
        r.BeginClass();
        r.AddMethod("name", Noop);
    });
    ScriptMethodRegistry::SetRegistrar(ScriptClassId::Actor, [](ScriptMethodRegistry& r) {
        order += "A";
        r.BeginClass();
    });
    ScriptMethodRegistry registry;
    registry.RegisterAll();
    // Set as Missile, Object, Actor but run as Object, Actor, Missile: the order follows the class
    // ids. Actor counts as a class though it adds no methods.
    EXPECT_EQ(order, "OAM");
    EXPECT_EQ(registry.ClassCount(), 3);
    registry.RegisterAll(); // a second run rebuilds, it does not duplicate
    EXPECT_EQ(registry.ClassCount(), 3);
    EXPECT_EQ(registry.CurrentClass(), nullptr);
    // Registrars belong to the type and not to one registry, so those left behind would run again
    // in a later RegisterAll and append to order.
    for (int i = 0; i < static_cast<int>(ScriptClassId::Count); ++i)
        ScriptMethodRegistry::SetRegistrar(static_cast<ScriptClassId>(i), nullptr);
    registry.Clear();
    EXPECT_EQ(registry.ClassCount(), 0);
}

// ------------------------------------------------------------------ slots

TEST(ScriptValueSlots, SettersStoreOnlyTheDeclaredType)
{
    // Declared type string without a default; alternative 0 is an int with default 5, alternative
    // 1 a float with none. The index counts alternatives from 0 and leaves the declared type out.
    ScriptValue slot(kScriptString);
    slot.alternatives.push_back({kScriptInt, ScriptMethodRegistry::NewIntValue(5)});
    slot.alternatives.push_back({kScriptFloat, nullptr});

    EXPECT_TRUE(slot.SetString("hello"));
    EXPECT_EQ(slot.GetValueType(), kScriptString);
    EXPECT_STREQ(slot.GetString(), "hello");

    // SetInt on a string slot: no value, GetInt gives the first integer alternative's default.
    EXPECT_FALSE(slot.SetInt(7));
    EXPECT_EQ(slot.GetValueType(), kScriptNone);
    EXPECT_EQ(slot.GetInt(), 5);
    EXPECT_EQ(slot.GetString(), nullptr);   // no value and no default
    EXPECT_FLOAT_EQ(slot.GetFloat(), 0.0f); // the float alternative has no default

    // Alternatives by index.
    EXPECT_TRUE(slot.SetIntAlt(0, 9));
    EXPECT_EQ(slot.GetValueType(), kScriptInt);
    EXPECT_EQ(slot.GetInt(), 9);
    EXPECT_FALSE(slot.SetIntAlt(1, 9)); // alternative 1 is a float
    EXPECT_EQ(slot.GetValueType(), kScriptNone);
    EXPECT_FALSE(slot.SetIntAlt(slot.AlternativeCount(), 9)); // k == count
    EXPECT_EQ(slot.GetValueType(), kScriptNone);
    EXPECT_FALSE(slot.SetIntAlt(-1, 9));
    EXPECT_TRUE(slot.SetFloatAlt(1, 2.5f));
    EXPECT_FLOAT_EQ(slot.GetFloat(), 2.5f);
    EXPECT_EQ(slot.GetInt(), 5); // the int getter still falls back to the int alternative's default
}

TEST(ScriptValueSlots, DefaultsAndTheFallbackRule)
{
    ScriptValue f(kScriptFloat);
    // The integer carries the bits of 0.2f, not the number, and GetFloat reads them back as a
    // float. Converted as a number, 0.2 would have become 0.
    f.defaultValue = ScriptMethodRegistry::NewIntValue(FloatBitsOf(0.2f)); // registered as bits
    f.hasDefault = true;
    EXPECT_NEAR(f.GetFloat(), 0.2f, 1e-7);
    EXPECT_TRUE(f.SetFloat(1.5f));
    EXPECT_FLOAT_EQ(f.GetFloat(), 1.5f);
    // false drops the value and keeps the default; true drops both, after which the getter gives
    // 0.
    f.Clear(false);
    EXPECT_NEAR(f.GetFloat(), 0.2f, 1e-7);
    f.Clear(true);
    EXPECT_FALSE(f.hasDefault);
    EXPECT_FLOAT_EQ(f.GetFloat(), 0.0f);

    ScriptValue v(kScriptVector);
    EXPECT_EQ(v.GetVector(), nullptr);
    v.defaultValue = ScriptMethodRegistry::NewVectorValue(Vector3(1, 2, 3));
    ASSERT_NE(v.GetVector(), nullptr);
    EXPECT_FLOAT_EQ(v.GetVector()->z, 3.0f);
    EXPECT_TRUE(v.SetVector(Vector3(4, 5, 6)));
    EXPECT_FLOAT_EQ(v.GetVector()->x, 4.0f);

    // Pointer-sized values keep all 64 bits.
    ScriptValue p(kScriptPointer);
    // The upper half is not zero, so storage cut to 32 bits would give back 0x9abcdef0 and fail.
    std::uintptr_t big = static_cast<std::uintptr_t>(0x123456789abcdef0ull);
    EXPECT_TRUE(p.SetPointer(big));
    EXPECT_EQ(p.GetPointer(), big);
    EXPECT_EQ(ScriptMethodRegistry::NewStringValue(nullptr), nullptr);

    ScriptValueList list;
    list.push_back(std::make_unique<ScriptValue>(kScriptInt));
    list.push_back(std::make_unique<ScriptValue>(kScriptString));
    EXPECT_TRUE(ScriptMethodRegistry::SetInt(list, 0, -4));
    EXPECT_TRUE(ScriptMethodRegistry::SetString(list, 1, "s"));
    // Slot 1 is a string, so this fails and clears the "s" stored just before, which is why its
    // type reads none below.
    EXPECT_FALSE(ScriptMethodRegistry::SetInt(list, 1, 3));
    EXPECT_FALSE(ScriptMethodRegistry::SetInt(list, 2, 3)); // no such slot
    EXPECT_EQ(ScriptMethodRegistry::GetInt(list, 0), -4);
    EXPECT_EQ(ScriptMethodRegistry::GetType(list, 0), kScriptInt);
    EXPECT_EQ(ScriptMethodRegistry::GetType(list, 1), kScriptNone);
    EXPECT_EQ(ScriptMethodRegistry::GetType(list, 5), kScriptNone);
    ScriptValue::ClearList(list, false);
    EXPECT_EQ(ScriptMethodRegistry::GetType(list, 0), kScriptNone);
}

// ------------------------------------------------------------------ the dispatcher's call

struct Walker {
    int calls = 0;
};

// Go is a plain C function without access to the fixture, so SetUp leaves the class here; it
// points into the fixture's registry and is valid while that lives.
ScriptClassMethods* testClass = nullptr;
ScriptMethodRegistry* testRegistry = nullptr;

// walk(id: int | string name | absent) (speed: float = 1.5) (target: vector) -> int, float, string, vector, colour,
// nothing
int Walk(Object* object, ScriptValueList& params, ScriptValueList& results)
{
    auto* walker = reinterpret_cast<Walker*>(object);
    ++walker->calls;
    char text[256];
    const Vector3* target = ScriptMethodRegistry::GetVector(params, 2);
    // Reports how the arguments arrived, as type:string:int:speed:target. In the expected texts
    // type 2 is an int, 4 a string and 0 none. The id getter whose type was not given shows "-" or
    // 0.
    std::snprintf(text, sizeof text, "%d:%s:%d:%.2f:%s", ScriptMethodRegistry::GetType(params, 0),
                  ScriptMethodRegistry::GetString(params, 0) ? ScriptMethodRegistry::GetString(params, 0) : "-",
                  ScriptMethodRegistry::GetInt(params, 0), ScriptMethodRegistry::GetFloat(params, 1),
                  target ? "v" : "-");
    ScriptMethodRegistry::SetInt(results, 0, 42);
    ScriptMethodRegistry::SetFloat(results, 1, 0.5f);
    ScriptMethodRegistry::SetString(results, 2, text);
    if (target) ScriptMethodRegistry::SetVector(results, 3, *target + Vector3(1, 1, 1));
    // Slot 5 is left without a value, as is slot 3 when there is no target; such results reach the
    // script as nil.
    ScriptMethodRegistry::SetPointer(results, 4, 0xff00ff00u);
    return 1;
}

int Fail(Object*, ScriptValueList&, ScriptValueList& results)
{
    // Stored before the throw so that there is a value which the dispatcher has to clear.
    ScriptMethodRegistry::SetInt(results, 0, 1);
    throw std::runtime_error("method failed");
}

int Tint(Object*, ScriptValueList& params, ScriptValueList& results)
{
    ScriptMethodRegistry::SetInt(results, 0,
                                 static_cast<std::int32_t>(ScriptMethodRegistry::GetPointer(params, 0) & 0xff));
    return 1;
}

Walker walker;

int Go(lua_State* L)
{
    const ScriptArgs args(L, "go");
    // Script arguments are 1 the object, 2 the method name, 3 onward the method's own. The type is
    // tested first because lua_tostring returns null for a value that is neither string nor
    // number.
    if (args.Type(2) != LUA_TSTRING) args.Error(2);
    ScriptMethod* m = ScriptMethodRegistry::FindMethod(testClass, lua_tostring(L, 2));
    if (!m) ScriptRaiseError(L, "no method %s", lua_tostring(L, 2));
    return CallScriptMethod(L, reinterpret_cast<Object*>(&walker), m, 3);
}

class DispatchTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        walker = Walker();
        registry.Clear();
        testRegistry = &registry;
        testClass = registry.BeginClass();
        registry.AddMethod("walk", Walk);
        registry.AddParam(kScriptInt, nullptr);
        registry.AddParamAlternative(kScriptString, nullptr);
        // kScriptNone as an alternative lets the argument be absent or nil.
        registry.AddParamAlternative(kScriptNone, nullptr);
        registry.AddParam(kScriptFloat, ScriptMethodRegistry::NewFloatValue(1.5f));
        registry.AddParam(kScriptVector, nullptr);
        registry.AddParamAlternative(kScriptNone, nullptr);
        for (std::uint16_t t : {kScriptInt, kScriptFloat, kScriptString, kScriptVector, kScriptPointer, kScriptInt})
            registry.AddResult(t);
        registry.AddMethod("fail", Fail);
        registry.AddResult(kScriptInt);
        registry.AddMethod("tint", Tint);
        registry.AddParam(kScriptPointer, nullptr);
        registry.AddResult(kScriptInt);
        ScriptMethodRegistry::SortClass(testClass);
        RegisterScriptFunction(L, "go", Go);
    }
    ScriptMethodRegistry registry;
};

TEST_F(DispatchTest, ArgumentsAreConvertedByDeclaredTypeAndAlternatives)
{
    // '7' could be read as a number, but the string alternative fits it exactly and wins. The
    // speed slot has no string alternative, so '0.25' is converted, and 3.9 is cut to 3 for the
    // int.
    struct Case {
        const char* args;
        const char* text;
    } cases[] = {
        {"7, 2, {x=1,y=2,z=3}", "2:-:7:2.00:v"},
        {"'7', 2", "4:7:0:2.00:-"},     // a string stays a string where one fits
        {"'bob', 2", "4:bob:0:2.00:-"}, // the string alternative
        {"nil", "0:-:0:1.50:-"},        // absent id (type-0 alternative), default speed
        {"", "0:-:0:1.50:-"},
        {"3.9, '0.25'", "2:-:3:0.25:-"},
    };
    for (const Case& c : cases) {
        // The comma is left out for empty arguments, since "go(obj, 'WALK', )" would not parse.
        // The upper case name tests case folding on the way through a script call.
        std::string code = std::string("a, b, c, d, e, f = go(obj, 'WALK'") + (*c.args ? ", " : "") + c.args + ")";
        ASSERT_EQ(Run(code), 0) << code;
        EXPECT_EQ(String("c"), c.text) << code;
        EXPECT_EQ(Number("a"), 42);
        EXPECT_DOUBLE_EQ(Number("b"), 0.5);
        EXPECT_TRUE(IsNil("f")); // a result slot without a value pushes nil
    }
    EXPECT_EQ(walker.calls, 6);
    // Values are cleared after every call; defaults stay.
    ScriptMethod* m = ScriptMethodRegistry::FindMethod(testClass, "walk");
    // Slots live in the registry and are reused by later calls, so a value left over could show up
    // as an argument that the next script did not pass.
    for (const auto& slot : m->params) EXPECT_EQ(slot->GetValueType(), kScriptNone);
    for (const auto& slot : m->results) EXPECT_EQ(slot->GetValueType(), kScriptNone);
    EXPECT_FLOAT_EQ(m->params[1]->GetFloat(), 1.5f);
}

TEST_F(DispatchTest, VectorAndColourResultsArePushedByType)
{
    // Walk adds (1, 1, 1) to the target, so (1, 2, 3) comes back as (2, 3, 4).
    ASSERT_EQ(Run("a, b, c, d, e = go(obj, 'walk', 1, 1, {x = 1, y = 2, z = 3})"), 0);
    ASSERT_EQ(Run("dx, dy, dz = d.x, d.y, d.z"), 0);
    EXPECT_EQ(Number("dx"), 2);
    EXPECT_EQ(Number("dy"), 3);
    EXPECT_EQ(Number("dz"), 4);
    lua_getglobal(L, "e");
    EXPECT_EQ(ScriptToUserValue(L, -1, scriptTagColour), 0xff00ff00u);
    lua_pop(L, 1);
    // The colour goes back in as an argument.
    ASSERT_EQ(Run("t = go(obj, 'tint', e)"), 0);
    EXPECT_EQ(Number("t"), 0);
    ScriptPushUserValue(L, 0x80402010u, scriptTagColour);
    lua_setglobal(L, "c2");
    ASSERT_EQ(Run("t = go(obj, 'tint', c2)"), 0);
    EXPECT_EQ(Number("t"), 0x10);
}

TEST_F(DispatchTest, WrongArgumentsGiveArgumentErrorsNamingTheMethod)
{
    // Argument numbers count from go itself: the object is 1 and the name 2, so walk's first
    // parameter is #3 and its target #5. {x = 1} is refused because it lacks y and z.
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"go(obj, 'walk', {})", "bad argument #3 to \"go -> walk\" (number expected)"},
        {"go(obj, 'walk', 1, 2, 5)", "bad argument #5 to \"go -> walk\" (vector expected)"},
        {"go(obj, 'walk', 1, 2, {x = 1})", "bad argument #5 to \"go -> walk\" (vector expected)"},
        {"go(obj, 'tint', 5)", "bad argument #3 to \"go -> tint\" (RGBA color expected)"},
        {"go(obj, 'tint')", "bad argument #3 to \"go -> tint\" (RGBA color expected)"},
        {"go(obj)", "bad argument #2 to \"go\""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Run(std::string("ok, err = pcall(function() ") + c.call + " end)"), 0);
        EXPECT_EQ(String("err").rfind(c.message, 0), 0u) << c.call << " -> " << String("err");
    }
    // A wrong speed falls back to its default instead of failing.
    ASSERT_EQ(Run("a, b, c = go(obj, 'walk', 1, {})"), 0);
    EXPECT_EQ(String("c"), "2:-:1:1.50:-");
}

TEST_F(DispatchTest, AFailingMethodLeavesNoValuesBehind)
{
    ASSERT_EQ(Run("ok, err = pcall(go, obj, 'fail')"), 0);
    // The C++ exception reaches the script as an ordinary error that carries its what() text.
    EXPECT_EQ(String("err"), "method failed");
    ScriptMethod* m = ScriptMethodRegistry::FindMethod(testClass, "fail");
    // Fail had stored 1 before it threw, so a slot without a value shows that clearing also
    // happens on the way out of a failed call.
    EXPECT_EQ(m->results[0]->GetValueType(), kScriptNone);
}

} // namespace
