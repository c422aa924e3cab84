// Terrain effects in location files: generated records load (the wrong-case type is skipped, the
// rest of the file loads), and saving, reloading and saving again gives the same file.
#include <gtest/gtest.h>

#include <algorithm>

#include "TerrainEffectTestUtil.h"
#include "location/LocationTestUtil.h"
#include "terrain_effects/TeFog.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Takes fog records from a description through generation, loading, saving and reloading, and
// checks that a bad record costs only itself. EffectsDescription() is the common input, with a
// crate, a good fog at index 0 and the same fog under a lower-case type at index 1; tests change
// those entries by index. WriteMist() must have written the fog's definition before the location
// is loaded. CountFogs() then tells how many records survived, and the crate tells that the rest
// of the file did.
LocationDescription EffectsDescription()
{
    LocationDescription d;
    d.path = "data\\locations\\te\\te.trn";
    d.textures.push_back({"data\\locations\\te\\grass", 1, {60, 150, 60}});
    d.objects.push_back({"data\\locations\\te\\crate.mdl", 40.0f, 40.0f, 0.0f, 12.0f, "crate"});
    GeneratedEffect fog;
    fog.type = "TE_FOG";
    fog.definition = "data\\fx\\mist.fog";
    fog.height = 5.0f;
    fog.scale = Vector3(2.0f, 1.0f, 2.0f);
    d.effects.push_back(fog);
    GeneratedEffect wrongCase = fog;
    wrongCase.type = "te_fog";
    d.effects.push_back(wrongCase);
    return d;
}

void WriteMist()
{
    const std::uint8_t grey[3] = {200, 200, 200};
    std::string error;
    // A failed ASSERT leaves only this function, which is why it returns void; the calling test
    // carries on.
    ASSERT_TRUE(
        WriteEffectDefinition({"data\\fx\\mist.fog", "TE_FOG", StandardDefinitionRows("TE_FOG", "data\\fx\\mist")}, ".",
                              "data\\fx\\mist", grey, &error))
        << error;
}

int CountFogs(const Location& loc)
{
    return static_cast<int>(std::count_if(loc.lists.sceneObjects.begin(), loc.lists.sceneObjects.end(),
                                          [](const SceneObject* o) { return o->HasClass(TerrainEffect::kClassFog); }));
}

TEST(TerrainEffectRecords, GeneratedRecordsLoadAndSaveBackTheSame)
{
    loctest::GameDir game;
    tetest::ScopedTerrainEffects effects;
    WriteMist();
    auto loc = loctest::LoadGenerated(EffectsDescription());
    ASSERT_TRUE(loc);
    EXPECT_EQ(CountFogs(*loc), 1) << "the wrong-case record is skipped";
    ASSERT_NE(loc->FindSceneObjectByName("crate"), nullptr) << "the rest of the file loads";
    const SceneObject* fog = *std::find_if(loc->lists.sceneObjects.begin(), loc->lists.sceneObjects.end(),
                                           [](const SceneObject* o) { return o->HasClass(TerrainEffect::kClassFog); });
    EXPECT_EQ(fog->GetScale(), Vector3(2.0f, 1.0f, 2.0f));
    EXPECT_NEAR(fog->GetPosition().y, 5.0f, 1e-3f);

    std::string error;
    ASSERT_TRUE(loc->Save("data\\locations\\saved\\one.trn", false, 8, 8, &error)) << error;
    Location again;
    again.Load("data\\locations\\saved\\one.trn");
    EXPECT_EQ(CountFogs(again), 1);
    ASSERT_TRUE(again.Save("data\\locations\\saved\\two.trn", false, 8, 8));
    const std::string one = testutil::ReadFile(game / "data/locations/saved/one.trn");
    const std::string two = testutil::ReadFile(game / "data/locations/saved/two.trn");
    EXPECT_NE(one.find("(obj TE_FOG (init \"data\\fx\\mist.fog\")"), std::string::npos) << one;
    // Equal files show that loading lost nothing that saving writes, including scale and position.
    EXPECT_EQ(one, two);
}

TEST(TerrainEffectRecords, RefusedDefinitionsSkipOnlyTheirRecord)
{
    loctest::GameDir game;
    tetest::ScopedTerrainEffects effects;
    WriteMist();
    // Width 0 makes the definition itself unacceptable although the file exists and parses.
    testutil::WriteFile(game / "data/fx/flat.fog", GenerateDefinitionText({{"width", {"0"}}}));
    LocationDescription d = EffectsDescription();
    // The second record gets the valid type, so that its definition is the only remaining reason
    // to skip it.
    d.effects[1].type = "TE_FOG";
    d.effects[1].definition = "data\\fx\\flat.fog";
    auto loc = loctest::LoadGenerated(d);
    ASSERT_TRUE(loc);
    EXPECT_EQ(CountFogs(*loc), 1);
    EXPECT_NE(loc->FindSceneObjectByName("crate"), nullptr);
}

TEST(TerrainEffectRecords, GeneratorRefusesRecordsThatWouldNotReadBack)
{
    loctest::GameDir game;
    // The type is written as a bare word in "(obj TYPE (init ...", so a space would split it, a
    // parenthesis would end the list early, and an empty type would leave no word at all.
    const char* types[] = {"TE FOG", "TE_FOG)", ""};
    for (const char* type : types) {
        LocationDescription d = EffectsDescription();
        d.effects[0].type = type;
        std::string error;
        EXPECT_FALSE(WriteGeneratedLocation(d, ".", &error)) << type;
        EXPECT_FALSE(error.empty());
    }
    LocationDescription d = EffectsDescription();
    // The quote would close the file name's string early. The null error pointer checks that a
    // caller may leave out the message.
    d.effects[0].definition = "a\")b";
    EXPECT_FALSE(WriteGeneratedLocation(d, ".", nullptr));
}

} // namespace
