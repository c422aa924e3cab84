// Animated sprites: frames from masks (and masks refused), frame times, life and holding, size
// and fade, position changes, the end a holder sees, and the shapes drawn through the real device.
#include "core/engine/DisplayTestUtil.h"

#include <algorithm>

#include "FxKindTestUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/MaterialState.h"
#include "fx/FxAnim.h"
#include "fx/FxFactory.h"
#include "fx/FxHandle.h"
#include "fx/FxList.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"

using displaytest::DisplayFixture;

namespace {

using fxkind::Effect;
using fxkind::WriteEffect;

// Loads an effect file as a sprite, or gives null if the file makes another kind of effect. Errors
// in reading the file come through as exceptions.
std::unique_ptr<FxAnim> LoadAnim(const std::string& file)
{
    std::unique_ptr<Fx> fx = MakeFx(file);
    auto* anim = dynamic_cast<FxAnim*>(fx.get());
    if (!anim) return nullptr;
    // Ownership moves only after the cast has succeeded. On the early return fx still owns the
    // object and deletes it, and here it is released first so that two pointers never own it.
    fx.release();
    return std::unique_ptr<FxAnim>(anim);
}

// Gives each test an empty texture registry. The registry is global, so textures left by one test
// would otherwise be counted by the next.
class FxAnimTest : public fxtest::FxTest {
protected:
    void TearDown() override
    {
        fxtest::FxTest::TearDown();
        textureRegistry.Clear();
    }
    // The registry names of the textures held (the sprite's frames), sorted.
    std::vector<std::string> FrameNames(const FxAnim& anim)
    {
        // The names are read from the registry and not from the sprite, so the result is right
        // only while this sprite is the sole holder of textures. The count check catches a second
        // one.
        std::vector<std::string> out;
        for (int i = 0; i < textureRegistry.Count(); ++i)
            if (textureRegistry.At(i)->refCount > 0) out.push_back(textureRegistry.At(i)->name);
        // Sorted so that the comparison does not depend on the order in which the registry keeps
        // its textures.
        std::sort(out.begin(), out.end());
        EXPECT_EQ(static_cast<int>(out.size()), anim.FrameCount());
        return out;
    }
};

TEST_F(FxAnimTest, MasksMakeTheirFramesAndRefusedMasksMakeNone)
{
    // A mask and the textures it should hold. With one number the mask counts from 0, so 3 gives
    // 00 to 02; with two numbers they are the first and the last index, both included, so 2 and 4
    // give three frames.
    struct Case {
        std::vector<std::string> mask;
        std::vector<std::string> names;
    };
    // clang-format off
    const Case cases[] = {
        {{"fire%02d", "3"},          {"fire00", "fire01", "fire02"}},
        {{"fire%d", "2", "4"},       {"fire2", "fire3", "fire4"}},
        {{"fire%d"},                 {}},   // no frame count: no frames
        {{"fire%s", "2"},            {}},   // not an integer
        {{"fire%d%d", "2"},          {}},   // two conversions
        {{"fire%n", "2"},            {}},
        {{"100%%fire%d", "2"},       {}},   // another '%'
        {{"fire", "2"},              {}},   // no conversion
        {{"a,b%d", "2"},             {}},   // a texture-set separator
        {{"fire%d", "0", "100000"},  {}},   // too many frames
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask[0]);
        // Removes the textures of the previous row before the next mask is read.
        textureRegistry.Clear();
        // The life follows the mask in the file, so reading it shows that a refused mask does not
        // stop the rest.
        WriteEffect(Effect("s", "fxanim").Key("fileNameMask", c.mask).Key("lifeTime", {"1"}));
        auto anim = LoadAnim("s.fxanim");
        ASSERT_NE(anim, nullptr) << "a refused mask loses only its frames";
        EXPECT_EQ(anim->FrameCount(), static_cast<int>(c.names.size()));
        EXPECT_EQ(anim->FrameTimes().size(), c.names.size());
        EXPECT_EQ(FrameNames(*anim), c.names);
        EXPECT_FLOAT_EQ(anim->lifeTime, 1.0f) << "the rest of the file is read";
    }
}

TEST_F(FxAnimTest, FrameTimesComeFromTheRateAndTheirOwnKeyword)
{
    // The index of a frame time counts the frames from 0 whatever their file numbers are: index 1
    // is fire3 here. Index 5 is beyond the three frames and is ignored without an error.
    WriteEffect(Effect("s", "fxanim")
                    .Key("fileNameMask", {"fire%d", "2", "4"})
                    .Key("frameTime", {"1", "0.5"})
                    .Key("frameTime", {"5", "9"}) // no such frame
                    .Key("lifeTime", {"10"}));
    auto anim = LoadAnim("s.fxanim");
    // Frames without a time of their own last 0.05 s, a rate of 20 per second.
    EXPECT_EQ(anim->FrameTimes(), (std::vector<float>{0.05f, 0.5f, 0.05f}));
    // A rate of 10 per second makes every frame last 1 / 10 s. The rate stands before the mask, so
    // it is already known when the frames are made.
    WriteEffect(Effect("r", "fxanim").Key("frameRate", {"10"}).Key("fileNameMask", {"fire%d", "2"}));
    EXPECT_EQ(LoadAnim("r.fxanim")->FrameTimes(), (std::vector<float>{0.1f, 0.1f}));

    // Showing: frame 0 for 0.05 s, frame 1 for 0.5 s.
    actFrameTime = 0.05;
    anim->Start(Vector3(), Vector3(), nullptr);
    anim->UpdateEffect();
    EXPECT_EQ(anim->frame, 1);
    // Frame 1 lasts 0.5 s, ten updates of 0.05 s. After nine it has had 0.45 s and still shows,
    // and the tenth brings on frame 2.
    for (int i = 0; i < 9; ++i) anim->UpdateEffect();
    EXPECT_EQ(anim->frame, 1);
    anim->UpdateEffect();
    EXPECT_EQ(anim->frame, 2);

    WriteEffect(Effect("one", "fxanim").Key("fileNameMask", {"fire%d", "1"}).Key("lifeTime", {"10"}));
    auto single = LoadAnim("one.fxanim");
    single->Start(Vector3(), Vector3(), nullptr);
    // These updates cover ten times the length of the only frame, which must neither run past the
    // end nor stop the sprite.
    for (int i = 0; i < 10; ++i) single->UpdateEffect();
    EXPECT_EQ(single->frame, 0);
}

TEST_F(FxAnimTest, ItAnimatesForItsLifeHoldsForItsGlobalLifeAndThenEnds)
{
    // Size and angle follow the life of 1 s: after 0.5 s the size is half way from 10 to 30, which
    // is 20, and a rotation of 1 per second ends at an angle of 1. The global life then keeps the
    // sprite up to 3 s.
    WriteEffect(Effect("s", "fxanim")
                    .Key("lifeTime", {"1"})
                    .Key("globalLifeTime", {"3"})
                    .Key("sourceSize", {"10"})
                    .Key("destSize", {"30"})
                    .Key("alphaBlendable", {"2"})
                    .Key("color", {"1", "0", "0", "1"})
                    .Key("rotate", {"1"}));
    actFrameTime = 0.5;
    FxList list;
    auto* anim = dynamic_cast<FxAnim*>(list.Create("s.fxanim"));
    ASSERT_NE(anim, nullptr);
    // The list deletes the sprite during one of the updates below, so the loop asks the handle
    // each time before it touches the raw pointer.
    const FxHandle holder = list.HandleOf(anim);
    anim->Start(Vector3(), Vector3(), nullptr);
    list.Update();
    EXPECT_EQ(anim->width, 20);
    EXPECT_EQ(anim->height, 20);
    EXPECT_EQ(anim->colors[0], 0x00FFFFFFu) << "alphaBlendable 2: transparent white after one second of two";
    list.Update(); // 1 s: the end of the animated life
    EXPECT_FLOAT_EQ(anim->angle, 1.0f);
    EXPECT_EQ(anim->width, 30);
    int held = 0;
    // The limit of 100 turns a sprite that is never removed into a failed count instead of an
    // endless loop.
    while (holder.Get() && held < 100) {
        EXPECT_FLOAT_EQ(anim->angle, 1.0f) << "held unchanged";
        list.Update();
        ++held;
    }
    // The hold begins at 1 s. Four updates of 0.5 s bring it to 3 s with the sprite still listed,
    // and the fifth removes it.
    EXPECT_EQ(held, 5) << "held while two more seconds last, then gone";

    WriteEffect(Effect("plain", "fxanim").Key("lifeTime", {"1"}));
    auto stopped = LoadAnim("plain.fxanim");
    stopped->Start(Vector3(), Vector3(), nullptr);
    // Restoring sets the time already elapsed. From 0.5 s one step of 0.5 s reaches the life of 1
    // s and still counts as running, and the step after it ends the sprite.
    FxState saved;
    saved.elapsed = 0.5f;
    stopped->Restore(saved, nullptr);
    EXPECT_TRUE(stopped->UpdateEffect()) << "restored half way: one more step";
    EXPECT_FALSE(stopped->UpdateEffect());
    EXPECT_FALSE(stopped->IsRunning());

    WriteEffect(Effect("none", "fxanim"));
    auto unset = LoadAnim("none.fxanim");
    unset->Start(Vector3(), Vector3(), nullptr);
    EXPECT_FALSE(unset->UpdateEffect()) << "no lifeTime: it ends at its first update";
    // A missing file and a colour with too few components stop the load with an exception, unlike
    // a refused mask, which costs only the frames.
    EXPECT_THROW(MakeFx("missing.fxanim"), Exception);
    WriteEffect(Effect("bad", "fxanim").Raw("(color 1 0)"));
    EXPECT_THROW(MakeFx("bad.fxanim"), Exception);
}

TEST_F(FxAnimTest, PositionChangesStepSequencedFramesAndDontChangePosKeepsThePlace)
{
    // A sequenced sprite takes one frame further with each position it is given, and starts over
    // after the last.
    WriteEffect(Effect("s", "fxanim")
                    .Key("fileNameMask", {"f%d", "3"})
                    .Key("sequencedAnim", {"1"})
                    .Key("dontChangePos", {"1"})
                    .Key("lifeTime", {"10"}));
    auto anim = LoadAnim("s.fxanim");
    anim->Start(Vector3(1, 1, 1), Vector3(), nullptr);
    // A whole second is many times the usual frame length, so a sprite animated by time would have
    // moved on.
    actFrameTime = 1.0;
    anim->UpdateEffect();
    EXPECT_EQ(anim->frame, 0) << "never by time";
    for (int expected : {1, 2, 0}) {
        anim->SetPosition(Vector3(9, 9, 9));
        EXPECT_EQ(anim->frame, expected);
    }
    // The place is still the one given to Start, although each of the three calls was counted as a
    // step.
    EXPECT_EQ(anim->GetPosition(), Vector3(1, 1, 1));

    // The clone comes back as a general world object and is cast to reach the sprite's own
    // members. It starts at frame 0 and is not running until it is started itself.
    std::unique_ptr<WorldObject> copy = anim->Clone();
    auto* clone = dynamic_cast<FxAnim*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->FrameCount(), 3) << "frames shared";
    EXPECT_EQ(clone->frame, 0);
    EXPECT_FALSE(clone->IsRunning());
    // The original goes first, so the clone must not depend on it for the frames they share.
    anim.reset();
    EXPECT_EQ(clone->FrameCount(), 3) << "the clone keeps the shared frames";
}

// Sprites seen from the front: pixel units, y up, the plain quad standing in the x-y plane.
class FxAnimDrawTest : public DisplayFixture {
protected:
    FxAnimDrawTest() : cwd_(dir_.path()) {}
    // Opens the window and begins a scene with one world unit to a pixel. The tests then only
    // render their sprites and call Finish.
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        // Without lighting the sprite's colour reaches the screen unchanged, so pixels can be
        // compared exactly.
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        // The view is as wide and high as the window and centred on the camera, which stands at
        // half the width and height. World x and y therefore run from 0 at the lower left corner.
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
        // Clears the two-sided bit so that each test starts from the same state; the sprites drawn
        // here ask for it with their own keyword.
        renderStateWord &= ~kStateTwoSided;
    }
    void TearDown() override
    {
        // The textures are let go while the display they were made for is still open.
        textureRegistry.Clear();
        DisplayFixture::TearDown();
    }
    // Ends the scene before reading the pixels, so it is called once, after the last Render.
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // The image counts its rows from the top and the world from the bottom, so y = 0 is row
    // kHeight - 1.
    int Row(int y) const { return kHeight - 1 - y; }
    // The background differs from every sprite colour used here, so a grey pixel means that
    // nothing was drawn there.
    static constexpr std::uint32_t kGrey = 0x404040u;
    // The order of these two members matters: the folder exists before it becomes the current one,
    // and the old current folder is restored before this one is removed.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxAnimDrawTest, APlainQuadStandsOnItsPositionInItsTextureColour)
{
    // The width of 41 is halved as a whole number to 20. At (50, 30) the sprite therefore spans x
    // 30 to 70 and, standing on its position, y 30 to 80.
    WriteEffect(Effect("s", "fxanim")
                    .Key("fileNameMask", {"red%d", "1"})
                    .Key("width", {"41"}) // half width 20
                    .Key("height", {"50"})
                    .Key("lifeTime", {"1"})
                    .Key("twosided", {"1"})
                    .Texture("red0.tga", 0xFF0000));
    auto anim = LoadAnim("s.fxanim");
    ASSERT_EQ(anim->FrameCount(), 1);
    anim->Start(Vector3(50, 30, -0.5f), Vector3(0, 0, 1), nullptr);
    EXPECT_TRUE(anim->TestVisible());
    anim->Render(0, 0); // other passes draw nothing

    WriteEffect(Effect("blank", "fxanim")
                    .Key("width", {"20"})
                    .Key("height", {"20"})
                    .Key("twosided", {"1"})
                    .Key("color", {"0", "0", "1", "1"}));
    auto blank = LoadAnim("blank.fxanim"); // no frames: drawn untextured in its colour
    blank->Start(Vector3(120, 10, -0.5f), Vector3(0, 0, 1), nullptr);
    WriteEffect(Effect("hidden", "fxanim")
                    .Key("width", {"20"})
                    .Key("height", {"20"})
                    .Key("twosided", {"1"})
                    .Key("blink", {"100"}));
    // It has no frames either, but the blank sprite shows that this alone does not keep a sprite
    // from being drawn, so only the blink can hide it.
    auto hidden = LoadAnim("hidden.fxanim");
    hidden->Start(Vector3(120, 60, -0.5f), Vector3(0, 0, 1), nullptr);

    anim->Render(1, 0);
    blank->Render(1, 0);
    hidden->Render(1, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // The red probes are the middle and two points just inside opposite corners. The grey ones lie
    // 5 units below, above and to the left of the quad, which would show a wrong size or a quad
    // centred on its position.
    EXPECT_EQ(Pixel(img, 50, Row(55)), 0xFF0000u);
    EXPECT_EQ(Pixel(img, 32, Row(32)), 0xFF0000u);
    EXPECT_EQ(Pixel(img, 68, Row(78)), 0xFF0000u);
    EXPECT_EQ(Pixel(img, 50, Row(25)), kGrey) << "it stands on its position";
    EXPECT_EQ(Pixel(img, 50, Row(85)), kGrey);
    EXPECT_EQ(Pixel(img, 25, Row(55)), kGrey);
    EXPECT_EQ(Pixel(img, 120, Row(20)), 0x0000FFu);
    EXPECT_EQ(Pixel(img, 120, Row(70)), kGrey) << "blink 100 never draws";
}

TEST_F(FxAnimDrawTest, ATintColoursTheWholeSprite)
{
    // No colour and no frames are given, so the green can come only from the tint passed to
    // Render.
    WriteEffect(Effect("s", "fxanim").Key("width", {"40"}).Key("height", {"40"}).Key("twosided", {"1"}));
    auto anim = LoadAnim("s.fxanim");
    anim->Start(Vector3(80, 40, -0.5f), Vector3(0, 0, 1), nullptr);
    // The second argument is a tint with alpha in the top byte. The other drawing test passes 0
    // and gets the sprite's own colour.
    anim->Render(1, 0xFF00FF00u);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(60)), 0x00FF00u);
}

} // namespace
