// CreateTerrainEffect: without a location nothing; with one, an exact type string and a
// definition give the new effect's id; the wrong case, a refused definition or a missing file
// create nothing. EnableTEObj and EnableParticle switch the effects they are meant for.
#include "script_api/ScriptApiTestUtil.h"

#include <cstdlib>

#include "location/Location.h"
#include "location/LocationHost.h"
#include "terrain_effects/TeFog.h"
#include "terrain_effects/TeMovingObject.h"
#include "terrain_effects/TeParticle.h"
#include "terrain_effects/TerrainEffectTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Creates terrain effects by script in a small generated location, then looks up the returned ids
// among its scene objects to check the effects themselves. SetUp writes the location and the
// definition files, good and refused ones, but loads nothing, so a test must call Load() before it
// can create an effect. The switching tests keep a pointer to the created object and compare its
// Enabled() state after each script call. TearDown frees the locations before the script fixture
// goes down.
class ScriptTerrainEffectTest : public scriptapitest::ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        LocationDescription d;
        d.path = "data\\locations\\t\\t.trn";
        d.width = 4;
        d.height = 4;
        ASSERT_TRUE(WriteGeneratedLocation(d, dir.str(), nullptr));
        testutil::WriteFile(dir.path() / "data/mist.fog",
                            GenerateDefinitionText(StandardDefinitionRows("TE_FOG", "data\\mist")));
        // A fog of width 0 is a definition that CreateTerrainEffect refuses; the file exists, so
        // the refusal comes from its contents.
        testutil::WriteFile(dir.path() / "data/flat.fog", GenerateDefinitionText({{"width", {"0"}}}));
        testutil::WriteFile(dir.path() / "data/ring.wave", GenerateDefinitionText({{"goOutside", {"1"}}}));
        testutil::WriteFile(dir.path() / "data/lamp.move", GenerateDefinitionText({{"moving", {"1"}}}));
        std::string error;
        const EffectDefinition glow{"data/glow.emit", "TE_PARTICLE",
                                    StandardDefinitionRows("TE_PARTICLE", "data\\glow")};
        const std::uint8_t red[3] = {255, 0, 0};
        ASSERT_TRUE(WriteEffectDefinition(glow, dir.str(), "data\\glow", red, &error)) << error;
        // This emitter's definition has a width but names no particle system, so no effect can be
        // made from it.
        testutil::WriteFile(dir.path() / "data/nameless.emit", GenerateDefinitionText({{"width", {"4"}}}));
    }
    void TearDown() override
    {
        GetLocationHost().FreeAll();
        ScriptApiFixture::TearDown();
    }
    // The path is unescaped twice: C++ turns four backslashes into two, and Lua turns those into
    // one.
    void Load() { ASSERT_EQ(Run("TerrainLoad(\"data\\\\locations\\\\t\\\\t.trn\")"), 0) << LastError(); }
    tetest::ScopedTerrainEffects effects;
};

TEST_F(ScriptTerrainEffectTest, WithoutALocationNothingIsCreated)
{
    // The location is looked for before the arguments are checked, so even the call without
    // arguments gives nil here. With a location loaded the same call raises the argument error.
    ExpectValues({{"CreateTerrainEffect('TE_FOG', 'data\\\\mist.fog')", "nil"}, {"CreateTerrainEffect()", "nil"}});
}

TEST_F(ScriptTerrainEffectTest, ExactKindsGiveTheNewId)
{
    Load();
    Location& loc = *ActiveLocation();
    // Counted before the first creation, so that the check at the end can show that refused calls
    // add no object.
    const std::size_t before = loc.lists.sceneObjects.size();
    const std::string id = Eval("CreateTerrainEffect('TE_FOG', 'data\\\\mist.fog')");
    SceneObject* fog = loc.FindSceneObject(std::atoi(id.c_str()));
    ASSERT_NE(fog, nullptr) << id;
    EXPECT_STREQ(fog->GetClassName(), "TE_FOG");
    EXPECT_EQ(fog->GetScale(), Vector3(0.0f, 0.0f, 0.0f)) << "no extent until a scale is set";
    // The new effect also becomes the object that the editor's cursor points at.
    EXPECT_EQ(loc.editorState.cursor.pointedObject, fog);

    const std::string ring = Eval("CreateTerrainEffect('TE_WAVEGEN', 'data\\\\ring.wave')");
    SceneObject* wave = loc.FindSceneObject(std::atoi(ring.c_str()));
    ASSERT_NE(wave, nullptr) << ring;
    EXPECT_EQ(wave->GetCreateArgument(), "\"data\\ring.wave\" 10") << "the default radius";

    // In turn: a type in the wrong case, an unknown type, the fog of width 0, a file name with a
    // quote and a bracket in it, and a path that leads out of the data directory. They give nil
    // and not a script error, since the arguments themselves have the right types.
    ExpectValues({{"CreateTerrainEffect('te_fog', 'data\\\\mist.fog')", "nil"},
                  {"CreateTerrainEffect('TE_NOTHING', 'data\\\\mist.fog')", "nil"},
                  {"CreateTerrainEffect('TE_FOG', 'data\\\\flat.fog')", "nil"},
                  {"CreateTerrainEffect('TE_FOG', 'data\\\\a\")b.fog')", "nil"},
                  {"CreateTerrainEffect('TE_FOG', '../outside.fog')", "nil"}});
    ExpectArgErrors({{"CreateTerrainEffect()", "CreateTerrainEffect", 1},
                     {"CreateTerrainEffect('TE_FOG')", "CreateTerrainEffect", 2},
                     {"CreateTerrainEffect('TE_FOG', {})", "CreateTerrainEffect", 2}});
    EXPECT_EQ(loc.lists.sceneObjects.size(), before + 2) << "only the fog and the ring were created";
}

TEST_F(ScriptTerrainEffectTest, EnableTEObjSwitchesOnlySwitchableEffects)
{
    Load();
    Location& loc = *ActiveLocation();
    const std::string lamp = Eval("CreateTerrainEffect('TE_MOVINGOBJECT', 'data\\\\lamp.move')");
    const std::string fog = Eval("CreateTerrainEffect('TE_FOG', 'data\\\\mist.fog')");
    auto* mover = dynamic_cast<TeMovingObject*>(loc.FindSceneObject(std::atoi(lamp.c_str())));
    ASSERT_NE(mover, nullptr) << lamp;
    struct Row {
        std::string call;
        bool enabled;
    };
    // A missing flag counts as 0 and switches off; 2 switches on like 1. Row four leaves the lamp
    // on, so the last two rows, which pass 0 for a fog that cannot be switched and for an unknown
    // id, would show it if they reached the lamp by mistake.
    const Row rows[] = {{"EnableTEObj(" + lamp + ", nil, 0)", false}, {"EnableTEObj(" + lamp + ", nil, 1)", true},
                        {"EnableTEObj(" + lamp + ", nil)", false},    {"EnableTEObj(" + lamp + ", nil, 2)", true},
                        {"EnableTEObj(" + fog + ", nil, 0)", true},   {"EnableTEObj(999, nil, 0)", true}};
    for (const Row& row : rows) {
        ASSERT_EQ(Run(row.call), 0) << row.call << ": " << LastError();
        EXPECT_EQ(mover->Enabled(), row.enabled) << row.call;
    }
    // A part must be a name or nil: anything else is the argument error and switches nothing
    // (also not the model itself, which a part that names nothing falls back to).
    const std::string number = "EnableTEObj(" + lamp + ", 5, 0)", table = "EnableTEObj(" + lamp + ", {}, 0)",
                      function = "EnableTEObj(" + lamp + ", EnableTEObj)";
    // The rows hold bare pointers into the strings above, which is why those are named variables:
    // they must live until this call returns.
    ExpectArgErrors({{"EnableTEObj({}, nil, 0)", "EnableTEObj", 1},
                     {number.c_str(), "EnableTEObj", 2},
                     {table.c_str(), "EnableTEObj", 2},
                     {function.c_str(), "EnableTEObj", 2}});
    // The lamp was on before the wrong calls, and two of them asked for 0, so a call that switched
    // first and checked later would be seen here.
    EXPECT_TRUE(mover->Enabled());
    ASSERT_EQ(Run("EnableTEObj(" + lamp + ", 'nothing of its group', 0)"), 0) << LastError();
    EXPECT_FALSE(mover->Enabled()) << "a name that no member has falls back to the model";
}

} // namespace

namespace {

TEST_F(ScriptTerrainEffectTest, EnableParticleSwitchesEmittersAndTellsTheirState)
{
    Load();
    Location& loc = *ActiveLocation();
    const std::string glow = Eval("CreateTerrainEffect('TE_PARTICLE', 'data\\\\glow.emit')");
    const std::string lamp = Eval("CreateTerrainEffect('TE_MOVINGOBJECT', 'data\\\\lamp.move')");
    auto* emitter = dynamic_cast<TeParticle*>(loc.FindSceneObject(std::atoi(glow.c_str())));
    ASSERT_NE(emitter, nullptr) << glow;
    EXPECT_EQ(Eval("CreateTerrainEffect('TE_PARTICLE', 'data\\\\nameless.emit')"), "nil") << "no particle system";
    // Without a flag EnableParticle only tells the state, whereas EnableTEObj would switch off.
    // With a flag it returns the new state: the emitter starts on, 0 gives nil, the query after it
    // confirms nil, and 1 gives "1" again. The lamp is no emitter and 999 is no object, so both
    // give nil.
    const std::pair<std::string, std::string> rows[] = {
        {"EnableParticle(" + glow + ", nil)", "1"},      {"EnableParticle(" + glow + ", nil, 0)", "nil"},
        {"EnableParticle(" + glow + ", nil)", "nil"},    {"EnableParticle(" + glow + ", nil, 1)", "1"},
        {"EnableParticle(" + lamp + ", nil, 0)", "nil"}, {"EnableParticle(999, nil, 1)", "nil"}};
    for (const auto& [call, result] : rows) EXPECT_EQ(Eval(call), result) << call;
    // Row four switched the emitter on, and the lamp's row with flag 0 has not touched it.
    EXPECT_TRUE(emitter->Enabled());
    ASSERT_EQ(Run("EnableTEObj(" + glow + ", nil, 0)"), 0) << LastError();
    EXPECT_FALSE(emitter->Enabled()) << "an emitter is a switchable effect too";
    ExpectArgErrors({{"EnableParticle({}, nil, 0)", "EnableParticle", 1}});
}

} // namespace
