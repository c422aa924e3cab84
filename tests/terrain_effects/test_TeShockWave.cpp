// Shock-wave rings: their frames and times, box, lighting and scale steps, and the ring drawn
// through the real render device with its hole in the middle.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "location/LocationDrawFixture.h"
#include "terrain_effects/TeShockWave.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Loads shock-wave rings from generated definition text and checks them in two stages. Tests on
// this fixture write the rows to a file, load a ring from it and read frames, box, colours and
// scale back as numbers, without drawing. The render fixture further down puts a ring into a
// location above a ground texture, draws it and compares two pixels. In both stages the owner is
// set before Load is called.
class ShockWaveTest : public tetest::TerrainEffectFixture {
protected:
    std::unique_ptr<TeShockWave> Wave(const std::vector<DefinitionRow>& rows, SceneLocation* owner = nullptr)
    {
        Write("ring.def", GenerateDefinitionText(rows));
        auto wave = std::make_unique<TeShockWave>();
        wave->owner = owner;
        EXPECT_TRUE(wave->Load("ring.def"));
        return wave;
    }
};

TEST_F(ShockWaveTest, FramesLastTheirTimeInAnimationCalls)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        std::vector<int> frames; // the frame after each call
    };
    // A call counts as 0.05 s here: at 10 frames a second a frame lasts two calls, and 0.15 s for
    // frame 0 lasts three, while frame 1 without a time of its own lasts one. The last row gives a
    // time to frame 2 of a two-frame list; it has no effect, so the frames alternate on each call.
    const Row rows[] = {
        {{{"fileNameMask", {"r%d", "3"}}, {"frameRate", {"10"}}}, {0, 1, 1, 2, 2, 0}},
        {{{"fileNameMask", {"r%d", "2"}}, {"frameTime", {"0", "0.15"}}}, {0, 0, 1, 0, 0, 0, 1}},
        {{{"fileNameMask", {"r%d", "1"}}}, {0, 0, 0}},
        {{{"fileNameMask", {"r%d", "2"}}, {"frameTime", {"2", "5"}}}, {1, 0, 1}},
    };
    for (const Row& row : rows) {
        auto wave = Wave(row.rows);
        for (int expected : row.frames) {
            wave->UpdateFrameVisible();
            EXPECT_EQ(wave->CurrentFrame(), expected) << GenerateDefinitionText(row.rows);
        }
    }
}

class RedLightLocation : public SceneLocation {
public:
    Vector3 LightColour() const override { return Vector3(1.0f, 0.0f, 0.0f); }
};

TEST_F(ShockWaveTest, BoxColoursAndScaleSteps)
{
    RedLightLocation red;
    // The red light reaches the ring's colours only through "telight": the second ring has the
    // same owner and stays white.
    auto lit = Wave({{"size", {"5"}}, {"thickness", {"1"}}, {"telight", {"1"}}}, &red);
    // The definition's size is half the width of the box before scaling. Size 5 gives -5 to 5, and
    // the scale of 10 carries that to 50 units on each side.
    EXPECT_EQ(lit->LocalMin(), Vector3(-5.0f, -5.0f, -0.2f));
    EXPECT_EQ(lit->LocalMax(), Vector3(5.0f, 5.0f, 0.0f));
    EXPECT_EQ(lit->GetScale(), Vector3(10.0f, 10.0f, 10.0f));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lit->LitColourOf(i), 0xFFFF0000u);
    auto plain = Wave({{"size", {"5"}}}, &red);
    EXPECT_EQ(plain->LitColourOf(0), 0xFFFFFFFFu);

    plain->ScaleStep(1 | 4);
    EXPECT_FLOAT_EQ(plain->GetScale().x, 20.5f);
    // Set to exactly 20 so that the step down doesn't start from the 20.5 left by the step up.
    plain->SetScale(Vector3(20.0f, 20.0f, 20.0f));
    plain->ScaleStep(2 | 4);
    EXPECT_FLOAT_EQ(plain->GetScale().x, 10.5f);

    std::unique_ptr<SceneObject> copy = lit->Duplicate();
    EXPECT_EQ(static_cast<TeShockWave&>(*copy).Size(), 5.0f);
    EXPECT_EQ(copy->GetCreateArgument(), "\"ring.def\"");
}

class ShockWaveRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, red[3] = {220, 30, 30};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/ring0.tga", MakeSolidTga(8, 8, red));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        // Looks down from 300 units up. The small z part keeps the view direction from being
        // exactly vertical.
        loc->camera.SetPosDir(Vector3(0.0f, 300.0f, 1.0f), Vector3(0.0f, -1.0f, -0.01f));
    }
    tetest::ScopedTerrainEffects effects;
};

TEST_F(ShockWaveRender, TheRingHasAHole)
{
    Write("data/ring.def",
          GenerateDefinitionText(
              {{"size", {"5"}}, {"thickness", {"2"}}, {"fileNameMask", {"data\\ring%d", "1"}}, {"frameRate", {"10"}}}));
    auto wave = std::make_unique<TeShockWave>();
    wave->owner = loc.get();
    ASSERT_TRUE(wave->Load("data/ring.def"));
    wave->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    // The location receives the bare pointer; the test's unique_ptr is empty from here on.
    loc->AddSceneObject(wave.release());
    LoadPendingRegistryTextures();
    const std::vector<std::uint32_t> img = Draw();
    // With the scale of 10 checked above, size 5 reaches 50 units out, so a point 40 units from
    // the middle lies inside the outer edge. The second point is the centre at the same height.
    const Vector3 ring = Screen(Vector3(40.0f, 5.0f, 0.0f));
    const Vector3 hole = Screen(Vector3(0.0f, 5.0f, 0.0f));
    const std::uint32_t onRing = Pixel(img, static_cast<int>(ring.x), static_cast<int>(ring.y));
    const std::uint32_t inHole = Pixel(img, static_cast<int>(hole.x), static_cast<int>(hole.y));
    // The ring image has 220 red against 30 green, the ground 40 against 200. Asking for twice the
    // other channel tells them apart and leaves room for shading.
    EXPECT_GT(Ch(onRing, 0), 2 * Ch(onRing, 1)) << std::hex << onRing << ": the red ring";
    EXPECT_GT(Ch(inHole, 1), 2 * Ch(inHole, 0)) << std::hex << inHole << ": the ground in the hole";
}

} // namespace
