// Waterfalls: the scroll of the three layers, the colour taken from the light, what happens
// without a model or with a first sub-mesh too big to draw, and the layers drawn through the real
// render device.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "scene/MdlMesh.h"
#include "scene/MdlMeshCache.h"
#include "terrain_effects/TeWaterfall.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Makes a flat quad model, 2 wide and 2 high, and hangs waterfalls on it to test their scrolling,
// colour, picking and drawing. The plain tests load a fall from generated rows, with a light
// source as owner where colour matters, and read values back or send a ray at it. The render test
// draws one in a location and looks at the centre pixel. The game clock and the mesh cache are
// shared state, so they are reset after the tests that touch them.
std::string QuadMesh()
{
    const Vector3 corners[4] = {{-1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f}};
    return WriteMdl2({MakeQuadSubMesh("fall", corners, Vector3(0.0f, -1.0f, 0.0f))});
}

class OrangeLight : public SceneLocation {
public:
    // Three different strengths, so that full, partial and missing light can each be told apart in
    // the colour channels.
    Vector3 LightColour() const override { return Vector3(1.0f, 0.5f, 0.0f); }
};

class WaterfallTest : public tetest::TerrainEffectFixture {
protected:
    void TearDown() override
    {
        gameTime = savedTime_;
        MdlMeshCache::Clear();
    }
    std::unique_ptr<TeWaterfall> Fall(const std::vector<DefinitionRow>& rows, SceneLocation* owner = nullptr)
    {
        Write("fall.def", GenerateDefinitionText(rows));
        auto fall = std::make_unique<TeWaterfall>();
        fall->owner = owner;
        EXPECT_TRUE(fall->Load("fall.def"));
        return fall;
    }
    // Read when the fixture is constructed, before a test can move the clock.
    double savedTime_ = gameTime;
};

TEST_F(WaterfallTest, LayersScrollAtTheirOwnSpeedsFromTheGameClock)
{
    Write("fall.mdl", QuadMesh());
    gameTime = 3.0;
    auto fall = Fall({{"model", {"fall.mdl"}}, {"speed", {"1"}}});
    fall->UpdateTickVisible();
    // One tick is enough because the offsets come from the clock and aren't added up tick by tick.
    // At 3 seconds and speed 1 the layers stand at 6, 2 and 1.2, which is 2, 2/3 and 0.4 a second.
    EXPECT_NEAR(fall->ScrollOffset(0), 6.0f, 1e-4f);
    EXPECT_NEAR(fall->ScrollOffset(1), 2.0f, 1e-4f);
    EXPECT_NEAR(fall->ScrollOffset(2), 1.2f, 1e-4f);
    auto still = Fall({{"model", {"fall.mdl"}}});
    still->UpdateTickVisible();
    EXPECT_EQ(still->ScrollOffset(0), 0.0f);
    EXPECT_EQ(fall->GetScale(), Vector3(30.0f, 70.0f, 30.0f));
    // The quad lies at y 0, yet the box starts at -0.08: it reaches past the mesh on the side the
    // normal points to.
    EXPECT_NEAR(fall->LocalMin().y, -0.08f, 1e-5f);
}

TEST_F(WaterfallTest, ColourComesFromTheLight)
{
    OrangeLight orange;
    auto plain = Fall({}, &orange);
    // Without a colour of its own the fall takes the light's: half green is 127.5, cut to 0x7F,
    // under a default alpha of 0x66. With "telight" the light is applied once more, and 0.5 * 0.5
    // * 255 = 63.75 becomes 0x3F.
    EXPECT_EQ(plain->DrawColour(), 0x66FF7F00u);
    auto lit = Fall({{"telight", {"1"}}}, &orange);
    EXPECT_EQ(lit->DrawColour(), 0x66FF3F00u);
    auto given = Fall({{"color", {"0", "0", "1", "1"}}, {"telight", {"1"}}}, &orange);
    // A given blue multiplied by a light without blue leaves black; the alpha comes from the
    // definition and isn't lit.
    EXPECT_EQ(given->DrawColour(), 0xFF000000u);
}

TEST_F(WaterfallTest, WithoutADrawableMeshNothingIsDrawnOrPicked)
{
    auto none = Fall({{"speed", {"1"}}});
    EXPECT_EQ(none->Mesh(), nullptr);
    EXPECT_FALSE(none->IntersectRay(Vector3(0, 50, 100), Vector3(0, 50, -100), nullptr, false, false, nullptr));

    MdlSubMeshData big;
    big.name = "big";
    // One vertex more than 32768. Vertices 1 and 2 are moved away so that the only triangle has an
    // area; the rest lie at the origin just to raise the count.
    const int n = 32769;
    big.positions.assign(n, Vector3(0.0f, 0.0f, 0.0f));
    big.positions[1] = Vector3(1.0f, 0.0f, 0.0f);
    big.positions[2] = Vector3(0.0f, 0.0f, 1.0f);
    big.normals.assign(n, Vector3(0.0f, -1.0f, 0.0f));
    big.uvSets.push_back(std::vector<float>(2 * n, 0.5f));
    big.indices = {0, 1, 2};
    Write("big.mdl", WriteMdl2({big}));
    auto oversized = Fall({{"model", {"big.mdl"}}});
    // The oversized mesh does load; it is the ray test that has to leave it out.
    ASSERT_NE(oversized->Mesh(), nullptr);
    EXPECT_FALSE(
        oversized->IntersectRay(Vector3(0.2f, 50, 100), Vector3(0.2f, 50, -100), nullptr, false, false, nullptr));
    oversized->Render(1, 0); // no device: nothing to draw with, and nothing breaks

    Write("fall.mdl", QuadMesh());
    auto fall = Fall({{"model", {"fall.mdl"}}});
    // The same ray as in the first check now hits, so the miss there was due to the missing mesh
    // and not to the ray.
    EXPECT_TRUE(fall->IntersectRay(Vector3(0, 50, 100), Vector3(0, 50, -100), nullptr, false, false, nullptr));
    std::unique_ptr<SceneObject> copy = fall->Duplicate();
    // The original goes first, so the ray against the copy would fail if the mesh belonged to the
    // original alone.
    fall.reset();
    EXPECT_TRUE(copy->IntersectRay(Vector3(0, 50, 100), Vector3(0, 50, -100), nullptr, false, false, nullptr))
        << "the copy holds its own reference on the mesh";
}

class WaterfallRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, blue[3] = {30, 40, 220};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/water.tga", MakeSolidTga(8, 8, blue));
        Write("data/fall.mdl", QuadMesh());
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 70.0f, 300.0f), Vector3(0.0f, 0.0f, -1.0f));
    }
    void TearDown() override
    {
        LocationDrawFixture::TearDown();
        MdlMeshCache::Clear();
    }
    tetest::ScopedTerrainEffects effects;
};

TEST_F(WaterfallRender, TheLayersShowTheWater)
{
    // White at full alpha replaces the default alpha of 0x66, which would let more of the scene
    // behind mix into the blue.
    Write("data/fall.def",
          GenerateDefinitionText(
              {{"model", {"data\\fall.mdl"}}, {"img", {"data\\water"}}, {"color", {"1", "1", "1", "1"}}}));
    auto fall = std::make_unique<TeWaterfall>();
    fall->owner = loc.get();
    ASSERT_TRUE(fall->Load("data/fall.def"));
    loc->AddSceneObject(fall.release());
    // The fall and the ground only name their images; these are loaded here, before the single
    // draw.
    LoadPendingRegistryTextures();
    const std::uint32_t c = Pixel(Draw(), kWidth / 2, kHeight / 2);
    // The water image has 220 blue against 40 green and 30 red. The ground is mostly green and the
    // background black, so both comparisons fail unless the fall covers the centre.
    EXPECT_GT(Ch(c, 2), 2 * Ch(c, 1)) << std::hex << c << ": the blue water";
    EXPECT_GT(Ch(c, 2), 2 * Ch(c, 0)) << std::hex << c << ": the blue water";
}

} // namespace
