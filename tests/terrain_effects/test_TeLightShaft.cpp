// Light shafts: the tilt taken from the light (the table of light directions), the box from the
// height and a missing height, the pulse, the colours of apex and base, copies, the scale keys,
// and the shaft drawn through the real render device behind its detail bit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/Console.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "terrain_effects/TeFog.h"
#include "terrain_effects/TeLightShaft.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Covers a light shaft from the way it is aimed to the way it is drawn. The LightShaftTest cases
// give the shaft an owner whose light a test can turn at will, load it from generated definition
// rows and check tilt, box, pulse, colours, copies and scale keys. LightShaftRender uses a real
// location and reads a pixel on the shaft. The light has to be set before the shaft is loaded,
// since the tilt is taken then and again at Activate. The detail mask and the editor flag are
// global and are restored after each test.
class ShaftLight : public SceneLocation {
public:
    Vector3 LightDirection() const override { return direction; }
    Vector3 LightColour() const override { return Vector3(1.0f, 0.0f, 0.0f); }
    // Starts with the default light of a plain SceneLocation, so a test that sets nothing runs
    // under that direction.
    Vector3 direction = SceneLocation().LightDirection();
};

class LightShaftTest : public tetest::TerrainEffectFixture {
protected:
    // Writes the rows as shaft.def and loads them. The owner is set before Load because the tilt
    // comes from its light, and it has to outlive the shaft; the fixture's light does, as the
    // shafts are locals of the test body.
    std::unique_ptr<TeLightShaft> Shaft(const std::vector<DefinitionRow>& rows, SceneLocation* owner)
    {
        Write("shaft.def", GenerateDefinitionText(rows));
        auto shaft = std::make_unique<TeLightShaft>();
        shaft->owner = owner;
        EXPECT_TRUE(shaft->Load("shaft.def"));
        return shaft;
    }
    ShaftLight light;
};

TEST_F(LightShaftTest, TiltFollowsTheLight)
{
    struct Row {
        Vector3 light;
        float angUp;
    };
    const Row rows[] = {
        {Vector3(0.9f, -1.0f, 0.9f), -38.157f}, // the default light: atan(-1 / sqrt(0.9^2 + 0.9^2))
        {Vector3(0.0f, -1.0f, 0.0f), -89.99f},  // straight down: -90, clamped
        {Vector3(1.0f, 0.0f, 0.0f), 0.0f},      // level
        {Vector3(0.0f, 1.0f, 0.0f), 89.99f},    // straight up: 90, clamped
        {Vector3(-3.0f, -3.0f, 0.0f), -45.0f},
    };
    for (const Row& row : rows) {
        light.direction = row.light;
        // The length of the light vector does not matter: (-3, -3, 0) becomes about (-0.707,
        // -0.707, 0), 45 degrees below level.
        light.direction.Normalize();
        auto shaft = Shaft({{"height", {"10"}}}, &light);
        EXPECT_NEAR(shaft->angUp, row.angUp, 0.01f) << row.light.x << " " << row.light.y << " " << row.light.z;
    }
    // The default light: the apex lies above the position, toward where the light comes from.
    light.direction = SceneLocation().LightDirection();
    auto shaft = Shaft({{"height", {"10"}}}, &light);
    shaft->SetPosition(Vector3(5.0f, 0.0f, 5.0f));
    // The shaft is 10 x 20 = 200 long. At 38.157 degrees the apex is about 124 up and about 111
    // away from the position in both x and z, which puts x and z near -106.
    const Vector3 apex = shaft->GetWorldTransform().Apply(Vector3(0.0f, 0.0f, 10.0f));
    EXPECT_GT(apex.y, 100.0f);
    EXPECT_LT(apex.x, 5.0f);
    EXPECT_LT(apex.z, 5.0f);
    const Vector3 base = shaft->GetWorldTransform().Apply(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(Vector3::Distance(base, Vector3(5.0f, 0.0f, 5.0f)), 0.0f, 1e-3f);
    EXPECT_NEAR(Vector3::Distance(apex, base), 200.0f, 0.05f) << "height 10 at the start scale z 20";

    // A location that starts again re-aims the shaft at its light as it is then.
    light.direction = Vector3(0.0f, -1.0f, 0.0f);
    shaft->Activate(1, 0, false);
    EXPECT_NEAR(shaft->angUp, -89.99f, 0.01f);
    light.direction = Vector3(1.0f, 0.0f, 0.0f);
    // The light is now level, which would give a tilt of 0. The third argument keeps Activate from
    // aiming again, so the old angle stays.
    shaft->Activate(1, 0, true);
    EXPECT_NEAR(shaft->angUp, -89.99f, 0.01f) << "not while a saved state is applied";
}

TEST_F(LightShaftTest, BoxFromTheHeightAndNoHeightIsNoLength)
{
    // Set up before the first load, so that a message from either load is recorded.
    console.Init(16, 4096);
    auto shaft = Shaft({{"height", {"10"}}}, &light);
    // The box is 1 to each side of the axis and runs from the base at z 0 to the apex at the
    // height. The scale is separate and not part of these values.
    EXPECT_EQ(shaft->LocalMin(), Vector3(-1.0f, -1.0f, 0.0f));
    EXPECT_EQ(shaft->LocalMax(), Vector3(1.0f, 1.0f, 10.0f));
    EXPECT_EQ(shaft->GetScale(), Vector3(20.0f, 10.0f, 20.0f));
    // Vertex 0 is the apex.
    EXPECT_EQ(shaft->Vertex(0).z, 10.0f);
    EXPECT_EQ(console.Output().Count(), 0);

    // A missing height does not refuse the definition: the shaft loads with no length, and the
    // console gets a line that names the file.
    auto flat = Shaft({{"telight", {"0"}}}, &light);
    EXPECT_EQ(flat->Height(), 0.0f);
    EXPECT_EQ(flat->LocalMax(), Vector3(1.0f, 1.0f, 0.0f));
    ASSERT_GT(console.Output().Count(), 0);
    // Copied into a string, so the text does not depend on the console once that is freed.
    const std::string line = console.Output().Get(0);
    EXPECT_NE(line.find("shaft.def"), std::string::npos) << line;
    EXPECT_NE(line.find("no height"), std::string::npos) << line;
    console.Free();
}

TEST_F(LightShaftTest, PulseSwingsBetweenZeroAndTheRange)
{
    auto shaft = Shaft({{"height", {"10"}}}, &light);
    // Only the limits of the range are checked here, so the later steps set their own pulse
    // instead of relying on the loaded one.
    EXPECT_GE(shaft->Range(), 20.0f);
    EXPECT_LE(shaft->Range(), 60.0f);
    EXPECT_EQ(shaft->Phase(), shaft->Range());
    EXPECT_EQ(shaft->Brightness(), 0.2f);

    // A known state for exact steps: range 20, phase 20, moving up by 1. The next pulse gives
    // phase 21, and at 0.008 for each unit of phase that is a brightness of 0.168.
    shaft->SetPulse(20.0f, 20.0f, 1.0f, 0.2f);
    shaft->Pulse();
    EXPECT_EQ(shaft->Phase(), 21.0f);
    EXPECT_NEAR(shaft->Brightness(), 0.168f, 1e-6f);
    float previous = shaft->Brightness();
    int falling = 0;
    // The limit of 100 ends the loop if the brightness never reaches zero; the count below then
    // fails instead of the test hanging.
    while (shaft->Brightness() > 0.0f && falling < 100) {
        shaft->Pulse();
        EXPECT_NEAR(previous - shaft->Brightness(), 0.008f, 1e-5f);
        previous = shaft->Brightness();
        ++falling;
    }
    EXPECT_EQ(falling, 21) << "21 steps of 0.008 from 0.168 to 0";
    int rising = 0;
    // The margin is needed because many small float steps can end just short of 0.168, and the
    // loop would then miss the top of the swing.
    while (shaft->Brightness() < 0.168f - 1e-5f && rising < 100) {
        shaft->Pulse();
        ++rising;
    }
    EXPECT_LT(rising, 30);
    EXPECT_NEAR(shaft->Brightness(), 0.168f, 1e-5f);

    // The scroll follows the game clock: R / 2000 units a second.
    const double saved = gameTime;
    gameTime = 100.0;
    shaft->Pulse();
    // At range 20 the rate is 20 / 2000 = 0.01 a second, so 100 seconds give an offset of 1, the
    // value of this expression.
    EXPECT_NEAR(shaft->ScrollOffset(), 100.0f / 25.0f * 20.0f / 80.0f, 1e-5f);
    gameTime = saved;

    // Behind the detail bit: still while it is clear, even with the editor on.
    effectsDetailMask = 0;
    const float phase = shaft->Phase();
    shaft->UpdateTickVisible();
    EXPECT_EQ(shaft->Phase(), phase);
}

TEST_F(LightShaftTest, ApexAndBaseColours)
{
    auto shaft = Shaft({{"height", {"10"}}}, &light);
    // 0.2 x 255 = 51, which is 0x33 in the alpha byte. An argument of 0 means no tint, so the
    // shaft's own colour is used.
    EXPECT_EQ(shaft->ShaftColour(0), 0x33FFFFFFu) << "brightness 0.2: white with alpha 51";
    EXPECT_EQ(shaft->ShaftColour(0x80102030u), 0x80102030u) << "the editor's tint";
    // The fade works on the alpha alone and leaves the colour channels white.
    shaft->fadeAlpha = 0;
    EXPECT_EQ(shaft->ShaftColour(0), 0x00FFFFFFu);
    auto lit = Shaft({{"height", {"10"}}, {"telight", {"1"}}}, &light);
    EXPECT_EQ(lit->ShaftColour(0), 0x33FF0000u) << "the light colour (red) with the shaft's alpha";
}

TEST_F(LightShaftTest, CopiesScaleKeysAndOtherClasses)
{
    Write("glow.tga", [] {
        const std::uint8_t c[3] = {200, 200, 100};
        return MakeSolidTga(4, 4, c);
    }());
    // The image is named without its extension, and telight is switched on so that the copy has a
    // value other than the default to carry over.
    auto shaft = Shaft({{"height", {"10"}}, {"img", {"glow"}}, {"telight", {"1"}}}, &light);
    ASSERT_NE(shaft->Image(), nullptr);
    // Counted from the present value, since others may hold the image too. The copy adds one
    // reference and gives it back when it is destroyed.
    const int refs = shaft->Image()->refCount;
    shaft->SetPosition(Vector3(3.0f, 4.0f, 5.0f));
    std::unique_ptr<SceneObject> copy = shaft->Duplicate();
    auto* c = dynamic_cast<TeLightShaft*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Image(), shaft->Image());
    EXPECT_EQ(shaft->Image()->refCount, refs + 1);
    EXPECT_EQ(c->GetPosition(), Vector3(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(c->Height(), 10.0f);
    EXPECT_TRUE(c->Telight());
    EXPECT_EQ(c->Phase(), shaft->Range()) << "the copy starts its pulse at the source's range";
    EXPECT_EQ(c->Brightness(), 0.2f);
    EXPECT_EQ(c->FileName(), "shaft.def");
    EXPECT_EQ(c->GetCreateArgument(), "\"shaft.def\"");
    copy.reset();
    EXPECT_EQ(shaft->Image()->refCount, refs);

    // Another class changes nothing.
    Write("fog.def", GenerateDefinitionText(StandardDefinitionRows("TE_FOG", "glow")));
    TeFog fog;
    ASSERT_TRUE(fog.Load("fog.def"));
    // A position unlike the shaft's, so that a wrong assignment would be seen.
    fog.SetPosition(Vector3(9.0f, 9.0f, 9.0f));
    shaft->Assign(fog);
    EXPECT_EQ(shaft->GetPosition(), Vector3(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(shaft->Height(), 10.0f);

    // Scale keys: x and y in steps of 0.5 (never below 0.5), z stays.
    struct Row {
        int keys;
        Vector3 from, to;
    };
    // Bit 16 would select z but has no effect on a shaft, so the first row changes nothing. In the
    // second, 0.7 - 0.5 = 0.2 is raised to the lower limit of 0.5.
    const Row rows[] = {
        {1 | 16, {20.0f, 10.0f, 20.0f}, {20.0f, 10.0f, 20.0f}},
        {2 | 4, {0.7f, 10.0f, 20.0f}, {0.5f, 10.0f, 20.0f}},
        {1 | 4 | 8, {1.0f, 1.0f, 1.0f}, {1.5f, 1.5f, 1.0f}},
        {2 | 8 | 16, {1.0f, 3.0f, 3.0f}, {1.0f, 2.5f, 3.0f}},
    };
    for (const Row& row : rows) {
        // All rows share one shaft, so the scale is set anew for each and no step builds on the
        // one before.
        shaft->SetScale(row.from);
        shaft->ScaleStep(row.keys);
        EXPECT_NEAR(shaft->GetScale().x, row.to.x, 1e-5f) << row.keys;
        EXPECT_NEAR(shaft->GetScale().y, row.to.y, 1e-5f) << row.keys;
        EXPECT_NEAR(shaft->GetScale().z, row.to.z, 1e-5f) << row.keys;
    }
}

// Sets a red shaft texture against dark grey ground and a black background, so a bright pixel can
// only come from the shaft.
class LightShaftRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t grey[3] = {40, 40, 40}, red[3] = {230, 20, 20};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        Write("data/ray.tga", MakeSolidTga(8, 8, red));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        // The light falls at 45 degrees toward +x, so the shaft leans up toward -x, across the
        // view of a camera that looks along -z.
        loc->environment.lightDirection = Vector3(0.70710678f, -0.70710678f, 0.0f);
        loc->camera.SetPosDir(Vector3(0.0f, 70.0f, 300.0f), Vector3(0.0f, 0.0f, -1.0f));
        // The editor shows the shaft whatever the detail mask says, so it must be off for the mask
        // to decide.
        editorEnabled = false;
    }
    void TearDown() override
    {
        editorEnabled = savedEditor_;
        LocationDrawFixture::TearDown();
    }
    // A shaft at (0, 0, 100), 30 long, at full brightness.
    TeLightShaft* AddShaft(const std::vector<DefinitionRow>& rows)
    {
        Write("data/ray.def", GenerateDefinitionText(rows));
        auto shaft = std::make_unique<TeLightShaft>();
        shaft->owner = loc.get();
        EXPECT_TRUE(shaft->Load("data/ray.def"));
        shaft->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
        // Height 10 x scale z 3 gives the length of 30. The start scale would make it 200 and
        // carry most of it out of the picture.
        shaft->SetScale(Vector3(20.0f, 10.0f, 3.0f));
        // The location owns the shaft after release(); the returned pointer is only for reaching
        // it and is valid as long as the location keeps the object.
        TeLightShaft* kept = shaft.get();
        loc->AddSceneObject(shaft.release());
        kept->UpdateBounds();
        kept->UpdateCells();
        LoadPendingRegistryTextures();
        return kept;
    }
    // The screen point 60 % up the shaft.
    static void ShaftPoint(int& x, int& y)
    {
        // 18 is 60 % of the length of 30, measured from the base against the light direction set
        // in SetUp. A change to that light or to the scale in AddShaft needs a change here.
        const Vector3 up = Vector3(0.0f, 0.0f, 100.0f) + Vector3(-0.70710678f, 0.70710678f, 0.0f) * 18.0f;
        const Vector3 s = Screen(up);
        x = static_cast<int>(s.x);
        y = static_cast<int>(s.y);
    }
    tetest::ScopedTerrainEffects effects;
    bool savedEditor_ = editorEnabled;
};

TEST_F(LightShaftRender, ShowsItsTextureBehindTheDetailBit)
{
    TeLightShaft* shaft = AddShaft({{"height", {"10"}}, {"img", {"data\\ray"}}});
    // Replaces the loaded pulse, which starts at brightness 0.2, so that the pixel is bright and
    // does not depend on the range the shaft was given.
    shaft->SetPulse(60.0f, 60.0f, 1.0f, 1.0f);
    std::vector<std::uint32_t> img = Draw();
    int x = 0, y = 0;
    ShaftPoint(x, y);
    // The point must lie inside the picture before a pixel is read there, hence ASSERT and not
    // EXPECT.
    ASSERT_GT(x, 0);
    ASSERT_LT(x, kWidth);
    ASSERT_GT(y, 0);
    ASSERT_LT(y, kHeight);
    std::uint32_t c = Pixel(img, x, y);
    EXPECT_GT(Ch(c, 0), 2 * Ch(c, 1)) << std::hex << c << ": the red shaft";
    EXPECT_GT(Ch(c, 0), 90) << std::hex << c;

    effectsDetailMask = 0;
    c = Pixel(Draw(), x, y);
    // The ground texture has 40 in every channel, so a red value under 60 means that no shaft lies
    // over it.
    EXPECT_LT(Ch(c, 0), 60) << std::hex << c << ": the detail bit is clear";
    editorEnabled = true;
    // The mask is still 0 here, so only the editor flag can bring the shaft back.
    c = Pixel(Draw(), x, y);
    editorEnabled = false;
    EXPECT_GT(Ch(c, 0), 2 * Ch(c, 1)) << std::hex << c << ": the editor shows it";
}

TEST_F(LightShaftRender, WithoutAnImageItDrawsUntextured)
{
    // The ground drawn before leaves its dark texture bound; the shaft must not draw with it.
    TeLightShaft* shaft = AddShaft({{"height", {"10"}}});
    shaft->SetPulse(60.0f, 60.0f, 1.0f, 1.0f);
    int x = 0, y = 0;
    const std::vector<std::uint32_t> img = Draw();
    ShaftPoint(x, y);
    const std::uint32_t c = Pixel(img, x, y);
    // An untextured shaft without telight is white. Multiplied by the ground texture's 40 of 255
    // it would stay far below 90.
    EXPECT_GT(Ch(c, 1), 90) << std::hex << c << ": white light";
    // Near equal channels show that no colour was mixed in; the tolerance of 12 leaves room for
    // blending and rounding.
    EXPECT_NEAR(Ch(c, 0), Ch(c, 2), 12) << std::hex << c;
    EXPECT_NEAR(Ch(c, 0), Ch(c, 1), 12) << std::hex << c;
}

} // namespace
