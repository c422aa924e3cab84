// LIGHT_POINT: colours read modulo 256 (negative values too), the static attenuation, the light
// record, and its registration with the location's light manager as dynamic lighting is
// switched off and on.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "core/text/Parcon.h"
#include "graphics/LightManager.h"
#include "scene/LightPoint.h"
#include "scene/Model.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::TestLocation;

namespace {

// Hands the points a real manager that the test can also query directly, to see what was
// registered through Lights().
class LitLocation : public TestLocation {
public:
    LightManager* Lights() override { return &lights; }
    LightManager lights;
};

// Wraps the keys in the block that a location file would hold and lets the object read them while
// the parser still exists.
void ReadBlock(BASE_OBJECT& object, const std::string& keys)
{
    Parcon parser;
    const std::string text = "(devObj LIGHT_POINT " + keys + ")";
    parser.ParseMemory(text.data(), text.size(), "block");
    object.ReadProperties(*parser.Root()->At(1));
}

} // namespace

TEST(LightPoint, ColoursAreReadModulo256AndGetFullAlpha)
{
    // Colours are 0xAARRGGBB. Each component keeps its low eight bits: 300 - 256 = 44 = 0x2C, -1
    // becomes 255, 256 becomes 0 and 511 becomes 255.
    struct Case {
        const char* keys;
        std::uint32_t colour;
    } cases[] = {
        {"(color 300 0 0)", 0xFF2C0000u},
        {"(color -1 256 511)", 0xFFFF00FFu},
        {"(color 255 238 153)", 0xFFFFEE99u},
    };
    for (const Case& c : cases) {
        LIGHT_POINT light;
        ReadBlock(light, c.keys);
        EXPECT_EQ(light.colour, c.colour) << c.keys;
    }
    LIGHT_POINT fresh;
    EXPECT_EQ(fresh.colour, 0x00FFEE99u); // alpha 0 until a colour is set
}

TEST(LightPoint, AttenuationFallsToZeroAtTheRangeAndARangeOfZeroReachesNothing)
{
    LIGHT_POINT light;
    light.range = 100;
    EXPECT_FLOAT_EQ(light.Attenuation(0), 1.0f); // 1.75 clamped
    EXPECT_FLOAT_EQ(light.Attenuation(100), 0.0f);
    EXPECT_FLOAT_EQ(light.Attenuation(100.5f), 0.0f);
    // With u = 1 - distance / range, the expected values fit u + 0.75 * u * u: u = 0.5 gives
    // 0.6875 here, and u = 1 gives the 1.75 that is clamped above.
    EXPECT_NEAR(light.Attenuation(50), 0.5f + 0.75f * 0.25f, 1e-5f);
    // Dividing by this range would give 0 / 0 at distance 0, so a zero range needs its own answer.
    // The record filled by UpdateLight must stay finite too.
    light.range = 0;
    EXPECT_FLOAT_EQ(light.Attenuation(0), 0.0f);
    light.UpdateLight();
    EXPECT_TRUE(std::isfinite(light.light.dvAttenuation1));
}

TEST(LightPoint, ReadLightsRegisterOnceAndDynamicDisableTakesThemOut)
{
    // Declared before the lights, so it is destroyed after the objects that point to it.
    LitLocation location;
    location.lights.Init();
    LIGHT_POINT light;
    // Has to be set before the keys are read, since reading is what registers the light with the
    // location's manager.
    light.location = &location;
    ReadBlock(light, "(color 255 0 0) (range 40) (dynamicDisable 0)");
    ASSERT_NE(location.lights.Find(&light.light), nullptr);
    EXPECT_EQ(location.lights.Count(), 1);
    EXPECT_FLOAT_EQ(light.light.dvRange, 40.0f);
    EXPECT_FLOAT_EQ(light.light.dcvDiffuse.r, 1.0f);
    // Ambient is 0.4 of the diffuse value: red 1.0 gives 0.4.
    EXPECT_FLOAT_EQ(light.light.dcvAmbient.r, 0.4f);
    // Changing a registered light must update its entry, not add a second one.
    light.SetColor(0xFF00FF00u);
    EXPECT_EQ(location.lights.Count(), 1);
    light.SetDynamicDisable(true);
    EXPECT_EQ(location.lights.Find(&light.light), nullptr);
    light.SetRange(60); // still only a static light
    EXPECT_EQ(location.lights.Count(), 0);
    light.SetDynamicDisable(false);
    EXPECT_NE(location.lights.Find(&light.light), nullptr);

    LIGHT_POINT disabled;
    disabled.location = &location;
    ReadBlock(disabled, "(dynamicDisable 1)");
    // The one entry left belongs to the first light; a light read as disabled is not registered.
    EXPECT_EQ(location.lights.Count(), 1);
}

TEST(LightPoint, KeysAreWrittenAndCopiesTakeTheLight)
{
    LIGHT_POINT light;
    light.colour = 0xFF102030u;
    light.range = 12.5f;
    light.dynamicDisabled = true;
    light.attenuation[2] = 2.0f;
    VectorStream file;
    light.WriteProperties(file);
    // The alpha byte is not written, and neither are the attenuation factors.
    EXPECT_EQ(file.bytes, "  (id 0)\r\n  (color 16 32 48)\r\n  (range 12.500)\r\n  (dynamicDisable 1)\r\n");
    // A range finer than three places is written so that it reads back as it was.
    light.range = 0.0625f;
    VectorStream fine;
    light.WriteProperties(fine);
    // Three places would give 0.062 or 0.063, and neither reads back as 0.0625. That value is
    // 1/16, exact in a float, so the comparison below can be exact.
    EXPECT_NE(fine.bytes.find("  (range 0.0625)"), std::string::npos) << fine.bytes;
    LIGHT_POINT read;
    ReadBlock(read, "(range 0.0625)");
    EXPECT_EQ(read.range, 0.0625f);
    const std::unique_ptr<BASE_OBJECT> copy = light.Clone();
    const auto& c = static_cast<const LIGHT_POINT&>(*copy);
    EXPECT_EQ(c.colour, 0xFF102030u);
    // This factor is missing from the written keys, so a copy made by way of the text would lose
    // it.
    EXPECT_FLOAT_EQ(c.attenuation[2], 2.0f);
    EXPECT_TRUE(c.dynamicDisabled);
}

TEST(LightPoint, ModelsAreBrightenedOnlyByLightsThatReachTheirSphere)
{
    scenetest::GameDir dir;
    // Mesh z becomes world height, so the centre lies at (0, 1, 0) and the radius is the square
    // root of 3, about 1.73.
    scenetest::WriteModel(dir, "data\\box.mdl", {MakeBoxSubMesh("b", {-1, -1, 0}, {1, 1, 2})});
    TestLocation location;
    MODEL model;
    model.owner = &location;
    model.SetMesh("data\\box.mdl");
    model.UpdateBounds();
    model.ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
    // Replaces the baked colours with opaque black, so that blue found later can only come from
    // AddPointLight.
    for (auto& block : model.litColours) std::fill(block.begin(), block.end(), 0xFF000000u);
    LIGHT_POINT light;
    light.colour = 0xFF0000FFu;
    light.range = 3.0f;
    light.position = Vector3(0, 1, 5); // 5 from the centre; radius about 1.7: out of reach
    model.AddPointLight(light);
    EXPECT_EQ(model.litColours[0][0], 0xFF000000u);
    // Now in the plane of one face, about 1.41 from its corners and so well within the range of 3.
    light.position = Vector3(0, 1, 1);
    model.AddPointLight(light);
    bool brightened = false;
    for (std::uint32_t c : model.litColours[0]) brightened = brightened || (c & 0xFF) != 0;
    EXPECT_TRUE(brightened);
}
