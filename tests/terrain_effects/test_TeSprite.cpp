// Animated sprites: frames and their times, the box of each drawing mode, blinking, spinning, the
// enable keywords, the detail gate, copies, the sound kept while the sound system holds it, and
// the modes drawn through the real render device.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "location/LocationDrawFixture.h"
#include "sound/SoundSystem.h"
#include "terrain_effects/TeSprite.h"
#include "tests/sound/SoundTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/media/MediaWriters.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Tests animated sprites at three depths. The first group loads a sprite from generated rows, sets
// the global frame time by hand, calls the update methods and reads the state back. The sound
// group runs a sprite against a loopback sound device and follows its source id through updates,
// deletion and release. The render group places a sprite in a location, draws the scene and judges
// the pixel at the centre of the image. Several tests change global settings, so the fixtures save
// the frame time and the editor switch and put them back.
class SpriteTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override { savedFrameTime_ = actFrameTime; }
    // TearDown also runs after a failed ASSERT, so a test that stops halfway doesn't pass its
    // frame time on to the next one.
    void TearDown() override { actFrameTime = savedFrameTime_; }

    std::unique_ptr<TeSprite> Sprite(const std::vector<DefinitionRow>& rows)
    {
        Write("anim.def", GenerateDefinitionText(rows));
        auto sprite = std::make_unique<TeSprite>();
        EXPECT_TRUE(sprite->Load("anim.def")) << GenerateDefinitionText(rows);
        return sprite;
    }

private:
    double savedFrameTime_ = 0.0;
};

TEST_F(SpriteTest, FramesTakeTheirOwnTimeOrTheFrameTime)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        int count;
        float first, last; // durations of the first and the last frame
    };
    // With one number the mask gives that many frames; with two they are the first and last
    // number, so "3", "4" adds two frames and "5", "1" none. A mask without an integer field adds
    // none either. frameRate works before or after the mask, but frameTime only reaches frames
    // already listed: "3", "2" ahead of the mask is lost, and after it makes the last frame 2 s
    // long. A rate or time of zero falls back to 0.05 s.
    const Row rows[] = {
        {{{"fileNameMask", {"f%d", "8"}}}, 8, 0.05f, 0.05f},
        {{{"fileNameMask", {"f%d", "1", "8"}}, {"frameRate", {"10"}}}, 8, 0.1f, 0.1f},
        {{{"frameRate", {"10"}}, {"fileNameMask", {"f%d", "2"}}, {"fileNameMask", {"g%02d", "3", "4"}}}, 4, 0.1f, 0.1f},
        {{{"frameTime", {"3", "2"}}, {"fileNameMask", {"f%d", "4"}}}, 4, 0.05f, 0.05f},
        {{{"fileNameMask", {"f%d", "4"}}, {"frameTime", {"3", "2"}}, {"frameTime", {"0", "0"}}}, 4, 0.05f, 2.0f},
        {{{"fileNameMask", {"f%s", "4"}}}, 0, 0.0f, 0.0f},
        {{{"fileNameMask", {"f%d", "5", "1"}}}, 0, 0.0f, 0.0f},
        {{{"fileNameMask", {"f%d", "2"}}, {"frameRate", {"0"}}}, 2, 0.05f, 0.05f},
    };
    for (const Row& row : rows) {
        auto sprite = Sprite(row.rows);
        ASSERT_EQ(sprite->FrameCount(), row.count) << GenerateDefinitionText(row.rows);
        // An empty list has no first or last frame to ask for a duration.
        if (row.count == 0) continue;
        EXPECT_NEAR(sprite->FrameDuration(0), row.first, 1e-6f) << GenerateDefinitionText(row.rows);
        EXPECT_NEAR(sprite->FrameDuration(row.count - 1), row.last, 1e-6f) << GenerateDefinitionText(row.rows);
    }
}

TEST_F(SpriteTest, FramesAdvanceAndASingleFrameStays)
{
    // Each call adds 0.06 s and a frame lasts 0.1 s. The first call therefore leaves the frame
    // alone and the second, at 0.12 s, moves on, so the sequence changes on every second call and
    // returns to 0 after frame 2.
    actFrameTime = 0.06;
    auto sprite = Sprite({{"fileNameMask", {"f%d", "3"}}, {"frameRate", {"10"}}});
    const int expected[] = {0, 1, 1, 2, 2, 0};
    for (int frame : expected) {
        sprite->UpdateFrameVisible();
        EXPECT_EQ(sprite->CurrentFrame(), frame);
    }
    auto single = Sprite({{"fileNameMask", {"f%d", "1"}}});
    for (int i = 0; i < 5; ++i) single->UpdateFrameVisible();
    EXPECT_EQ(single->CurrentFrame(), 0);
    // Without a frameRate a frame lasts 0.05 s, so a single 0.06 s step is enough to move on. That
    // makes one call to each method sufficient to show which of them animates the sprite.
    auto updated = Sprite({{"fileNameMask", {"f%d", "3"}}, {"alwaysUpdate", {"1"}}});
    updated->UpdateFrameVisible();
    EXPECT_EQ(updated->CurrentFrame(), 0) << "an always-updated sprite animates in UpdateFrame only";
    updated->UpdateFrame();
    EXPECT_EQ(updated->CurrentFrame(), 1);
}

TEST_F(SpriteTest, EachModeHasItsBox)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        Vector3 lo, hi;
    };
    // Sizes are cut to whole numbers and then halved as whole numbers: width 5 gives 2 to each
    // side, and 2.5 becomes 2 and gives 1. The flat mode takes the full width and height to each
    // side instead of half. With both billboard keywords set, the vertical one decides the box.
    // The corners aren't sorted: a billboard's z runs from 4 to -4, and a negative width, stopped
    // at minus a million, swaps x and y as well.
    const Row rows[] = {
        {{{"width", {"5"}}, {"height", {"8"}}}, {-2, 0, 0}, {2, 8, 0}},
        {{{"width", {"2.5"}}, {"height", {"8"}}}, {-1, 0, 0}, {1, 8, 0}},
        {{{"width", {"6"}}, {"height", {"8"}}, {"billboard", {"1"}}}, {-3, -3, 4}, {3, 3, -4}},
        {{{"width", {"6"}}, {"height", {"8"}}, {"flat", {"1"}}}, {-6, 0, -8}, {6, 0, 8}},
        {{{"width", {"6"}}, {"height", {"8"}}, {"billboard", {"1"}}, {"verticalBillboard", {"1"}}},
         {-3, 0, -3},
         {3, 8, 3}},
        // Sizes no sprite has stop at a million units, whole in every box.
        {{{"width", {"5555555555555555555"}}, {"height", {"2147483647"}}}, {-500000, 0, 0}, {500000, 1000000, 0}},
        {{{"width", {"-5555555555"}}, {"height", {"8"}}, {"billboard", {"1"}}},
         {500000, 500000, 4},
         {-500000, -500000, -4}},
    };
    for (const Row& row : rows) {
        auto sprite = Sprite(row.rows);
        EXPECT_EQ(sprite->LocalMin(), row.lo) << GenerateDefinitionText(row.rows);
        EXPECT_EQ(sprite->LocalMax(), row.hi) << GenerateDefinitionText(row.rows);
    }
    EXPECT_EQ(Sprite({{"width", {"2.5"}}})->Width(), 2.0f);
}

TEST_F(SpriteTest, EnabledKeywordsSpinsAndScales)
{
    EXPECT_FALSE(Sprite({{"enabled", {"0"}}})->Enabled());
    // Here "disable" comes second and in the next check first; it wins both times, so the order of
    // the two keywords doesn't matter.
    EXPECT_TRUE(Sprite({{"enabled", {"0"}}, {"disable", {"0"}}})->Enabled()) << "disable decides";
    EXPECT_FALSE(Sprite({{"disable", {"1"}}, {"enabled", {"1"}}})->Enabled()) << "disable decides";

    actFrameTime = 0.5;
    auto spinning = Sprite({{"rotate", {"1"}}, {"flat", {"1"}}});
    spinning->UpdateFrameVisible();
    EXPECT_FLOAT_EQ(spinning->Angle(), 0.5f);

    auto scrolling = Sprite({{"moveSide", {"2"}}, {"moveDown", {"-1"}}});
    // Two calls of 0.5 s each make one second, so the offsets equal the speeds, sign included.
    scrolling->UpdateFrameVisible();
    scrolling->UpdateFrameVisible();
    EXPECT_FLOAT_EQ(scrolling->ScrollSide(), 2.0f);
    EXPECT_FLOAT_EQ(scrolling->ScrollDown(), -1.0f);

    // Bit 2 shrinks and bit 1 grows by 0.01; bits 4, 8 and 16 choose x, y and z. From 0.105 the
    // step would reach 0.095, but x stops at the lower limit of 0.1, while y goes normally from 1
    // to 0.99.
    scrolling->SetScale(Vector3(0.105f, 1.0f, 1.0f));
    scrolling->ScaleStep(2 | 4 | 8);
    EXPECT_NEAR(scrolling->GetScale().x, 0.1f, 1e-6f);
    EXPECT_NEAR(scrolling->GetScale().y, 0.99f, 1e-6f);
    scrolling->ScaleStep(1 | 16);
    EXPECT_NEAR(scrolling->GetScale().z, 1.01f, 1e-6f);
}

TEST_F(SpriteTest, BlinkingNeedsSequencedAndDarkens)
{
    actFrameTime = 0.05;
    auto blinkOnly = Sprite({{"blink", {"1"}}});
    auto blinking = Sprite({{"blink", {"1"}}, {"sequenced", {"1"}}});
    int dark = 0;
    // 400 calls of 0.05 s cover 20 seconds. The test asks for at least one dark call rather than
    // fixed moments, and the sprite without "sequenced" must be shown after every one of them.
    for (int i = 0; i < 400; ++i) {
        blinkOnly->UpdateFrameVisible();
        blinking->UpdateFrameVisible();
        EXPECT_TRUE(blinkOnly->Shown());
        if (!blinking->Shown()) ++dark;
    }
    EXPECT_GT(dark, 0);
}

TEST_F(SpriteTest, TheDetailGateAndCopies)
{
    actFrameTime = 0.06;
    auto plain = Sprite({{"fileNameMask", {"f%d", "3"}}, {"frameRate", {"10"}}});
    auto important = Sprite({{"importantForGame", {"1"}}, {"points", {"p", "1", "2"}}});
    // 23 is 31 without bit 8. Without that bit the gate closes for an ordinary sprite, and one
    // marked importantForGame stays open.
    effectsDetailMask = 23;
    EXPECT_FALSE(plain->DetailGateOpen());
    EXPECT_FALSE(plain->IsInView());
    EXPECT_TRUE(important->DetailGateOpen());
    // The copy is checked under the same mask that its original passes, so a closed gate means the
    // importance wasn't copied.
    std::unique_ptr<SceneObject> copy = important->Duplicate();
    auto& twin = static_cast<TeSprite&>(*copy);
    EXPECT_FALSE(twin.DetailGateOpen()) << "a duplicate is a detail effect";
    EXPECT_EQ(twin.GetCreateArgument(), "\"anim.def\"");
    EXPECT_STREQ(twin.GetClassName(), "TE_ANIM");

    // A copy onto a sprite further on in a longer list starts at the first frame.
    effectsDetailMask = 31;
    auto other = Sprite({{"fileNameMask", {"g%d", "5"}}, {"frameRate", {"10"}}});
    // At two calls a frame, eight calls reach frame 4. The sprite assigned next has frames 0 to 2
    // only, so keeping the old index would point past the end of the new list.
    for (int i = 0; i < 8; ++i) other->UpdateFrameVisible();
    ASSERT_EQ(other->CurrentFrame(), 4);
    other->Assign(*plain);
    EXPECT_EQ(other->CurrentFrame(), 0);
    EXPECT_EQ(other->FrameCount(), 3);
    // Assigning an object that isn't a sprite leaves the frames as they are.
    SceneObject unrelated;
    other->Assign(unrelated);
    EXPECT_EQ(other->FrameCount(), 3);
}

TEST_F(SpriteTest, ARefusedDefinitionKeepsTheSprite)
{
    auto sprite = Sprite({{"fileNameMask", {"f%d", "3"}}, {"width", {"4"}}});
    // One name climbs out of the folder, the other contains a quote and a bracket. The create
    // argument wraps the name in quotes, so a quote inside it would end the argument early. Both
    // calls return false and leave the loaded frames and width untouched.
    EXPECT_FALSE(sprite->LoadChecked("../outside.def"));
    EXPECT_FALSE(sprite->LoadChecked("a\")b.def"));
    EXPECT_EQ(sprite->FrameCount(), 3);
    EXPECT_EQ(sprite->Width(), 4.0f);
    Write("short.def", "(width)\n");
    TeSprite bad;
    // Unlike a refused name, which LoadChecked reports with false, a keyword without its value
    // makes Load throw.
    EXPECT_ANY_THROW(bad.Load("short.def")) << "a missing value is the parser's error";
}

// ---------------------------------------------------------------- sound

class SpriteSound : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        soundSystem.AttachScene(&scene, Vector3(0, 0, 0), Vector3(0, 0, -1));
        Write("data/hum.wav",
              media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(220, 0.5, soundtest::kRate, 0.2))));
    }
    void TearDown() override
    {
        // Sources go before buffers because OpenAL refuses to delete a buffer that a source still
        // uses, and both go before the sound system shuts down.
        soundSystem.DetachScene(nullptr);
        scene.FreeSources();
        scene.FreeBuffers();
        soundSystem.Shutdown();
    }

    // Declared before the scene, so it is built first and destroyed last.
    soundtest::Loopback loopback;
    SoundScene scene;
};

// A looping sound out of reach isn't playing, yet its source still exists. The sprite must
// therefore not take "not playing" as a reason to start another one, or each Animate would add a
// source to the scene.
TEST_F(SpriteSound, AVoicelessLoopKeepsItsOneSource)
{
    Write("hum.def", GenerateDefinitionText({{"sound", {"data\\hum.wav"}}, {"Loop", {"1"}}, {"Reach", {"5"}}}));
    TeSprite sprite;
    ASSERT_TRUE(sprite.Load("hum.def"));
    sprite.centre = Vector3(1000.0f, 0.0f, 0.0f); // far out of its reach: no voice
    sprite.Animate();
    const std::int32_t id = sprite.SoundId();
    ASSERT_GT(id, 0);
    // Ten rounds of system update and sprite step must neither change the id nor add a second
    // source.
    for (int i = 0; i < 10; ++i) {
        soundSystem.Update();
        sprite.Animate();
        EXPECT_EQ(sprite.SoundId(), id);
    }
    EXPECT_EQ(scene.Count(), 1u);
    EXPECT_FALSE(soundSystem.IsSourcePlaying(id));

    // Within reach it gets its voice; a deleted source is started again.
    sprite.centre = Vector3();
    soundSystem.Update();
    // Deleting the source behind the sprite's back leaves it with an id that no longer exists. The
    // next Animate has to notice that and start a new source under a different id, still only one
    // in the scene.
    soundSystem.DeleteSource(id);
    sprite.Animate();
    EXPECT_GT(sprite.SoundId(), 0);
    EXPECT_NE(sprite.SoundId(), id);
    EXPECT_EQ(scene.Count(), 1u);
    sprite.Release();
    EXPECT_EQ(scene.Count(), 0u) << "release deletes the sound";
}

// ---------------------------------------------------------------- pixels

class SpriteRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, blue[3] = {30, 40, 220};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/pic0.tga", MakeSolidTga(8, 8, blue));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 40.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f));
        editorEnabled = false; // the game as played: the gates and the switch count
    }
    void TearDown() override
    {
        editorEnabled = savedEditor_;
        LocationDrawFixture::TearDown();
    }
    // Takes the rows by value because it appends the picture, a size of 60 by 80 and the two-sided
    // flag to the caller's mode keywords. The returned pointer doesn't own the sprite: the
    // location has it, and the pointer must not be used once the object is removed.
    TeSprite* Place(std::vector<DefinitionRow> rows)
    {
        // A count of 1 gives the single number 0, which makes the name of the pic0 image written
        // in SetUp.
        rows.push_back({"fileNameMask", {"data\\pic%d", "1"}});
        rows.push_back({"width", {"60"}});
        rows.push_back({"height", {"80"}});
        rows.push_back({"twosided", {"1"}});
        Write("data/pic.anim", GenerateDefinitionText(rows));
        auto sprite = std::make_unique<TeSprite>();
        sprite->owner = loc.get();
        EXPECT_TRUE(sprite->Load("data/pic.anim"));
        TeSprite* raw = sprite.get();
        loc->AddSceneObject(sprite.release());
        LoadPendingRegistryTextures();
        return raw;
    }
    bool BlueAtCentre()
    {
        // The location finds its objects through their cells: after a move they are linked again.
        for (SceneObject* o : loc->lists.sceneObjects) {
            o->UpdateBounds();
            o->UpdateCells();
        }
        // The picture has 220 blue against 40 green. The ground has it the other way round and the
        // black background has zero in both, so neither can pass for the sprite.
        const std::uint32_t c = Pixel(Draw(), kWidth / 2, kHeight / 2);
        return Ch(c, 2) > 2 * Ch(c, 1);
    }
    tetest::ScopedTerrainEffects effects;
    // Initialised when the fixture is constructed, before SetUp switches the editor off.
    bool savedEditor_ = editorEnabled;
};

TEST_F(SpriteRender, TheStandingModesShowTheirFrame)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        float angUp;
    };
    // (The upright quad turned toward the camera needs an active location's game camera.)
    const Row rows[] = {{{{"billboard", {"1"}}}, 0.0f}, {{}, 90.0f}, {{{"flat", {"1"}}}, 0.0f}};
    for (const Row& row : rows) {
        TeSprite* sprite = Place(row.rows);
        sprite->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
        if (row.angUp != 0.0f) sprite->SetAngUp(row.angUp);
        // A billboard is centred on its position, so it is raised to the camera's height of 40.
        // The plain upright quad grows from its base and stays at 1, where its 80 units of height
        // cover the centre of the view.
        if (!row.rows.empty()) sprite->SetPosition(Vector3(0.0f, 40.0f, 0.0f));
        if (!row.rows.empty() && row.rows[0].keyword == "flat") {
            // Seen from above: the camera looks down at the horizontal quad.
            loc->camera.SetPosDir(Vector3(0.0f, 40.0f, 200.0f), Vector3(0.0f, -0.5f, -1.0f));
            // From the camera, 40 units along -z with a slope of -0.5 lead down to y 20 at z 160,
            // so the centre ray meets the middle of the quad. This is the last row, so the moved
            // camera affects no other.
            sprite->SetPosition(Vector3(0.0f, 20.0f, 160.0f));
        }
        EXPECT_TRUE(BlueAtCentre()) << GenerateDefinitionText(row.rows);
        // A sprite left behind could colour the centre blue and let the next row pass without
        // showing anything itself.
        loc->RemoveSceneObject(sprite->id, true);
    }
}

TEST_F(SpriteRender, GateAndSwitchHideIt)
{
    TeSprite* sprite = Place({{"billboard", {"1"}}});
    sprite->SetPosition(Vector3(0.0f, 40.0f, 0.0f));
    // Proves that the sprite is visible to begin with; otherwise the dark results below would say
    // nothing about the gate or the switch.
    ASSERT_TRUE(BlueAtCentre());
    effectsDetailMask = 23;
    EXPECT_FALSE(BlueAtCentre()) << "below the highest detail level";
    // The gate is opened again first, so that only the switch can be hiding the sprite in the next
    // check.
    effectsDetailMask = 31;
    sprite->Enable(false);
    EXPECT_FALSE(BlueAtCentre()) << "switched off";
    sprite->Enable(true);
    EXPECT_TRUE(BlueAtCentre());
}

} // namespace
