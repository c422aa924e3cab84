// Welding arcs ("fxwelder"): the definition, the life and its end, the jumping end point,
// blinking, starts without a direction, and the beam drawn through the real device.
#include <cmath>

#include "FxDrawUtil.h"
#include "FxTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "fx/FxList.h"
#include "fx/FxWelder.h"
#include "graphics/TextureRegistry.h"
#include "tools/fx/EffectFile.h"

namespace {

// Holds no keys yet. Tests chain on those they need, and whatever they leave out shows the
// default.
fxgen::EffectFileDescription Welder(const std::string& name)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = "fxwelder";
    return d;
}

// The file is written below root but created by its path without root, so root must be the working
// directory. The list owns the result, and the pointer is good until the list deletes the effect.
// ASSERT needs a void function, so failures are just noted here and callers have to check for
// null.
FxWelder* MakeWelder(FxList& list, const fxgen::EffectFileDescription& d, const std::filesystem::path& root)
{
    std::string error;
    EXPECT_TRUE(fxgen::WriteEffectFile(d, root.string(), &error)) << error;
    auto* fx = dynamic_cast<FxWelder*>(list.Create(d.Path()));
    EXPECT_NE(fx, nullptr) << d.Path();
    return fx;
}

class FxWelderTest : public fxtest::FxTest {
protected:
    FxWelder* Make(FxList& list, const fxgen::EffectFileDescription& d) { return MakeWelder(list, d, dir_.path()); }
};

// Key order matters here. The mask names arc2 to arc4, frames 0 to 2. The first frameTime comes
// before any frame exists, the second sets frame 1 to 0.5, and index 3 is past the last frame.
// Frames 0 and 2 keep the default 0.05.
TEST_F(FxWelderTest, TheDefinitionSetsTheBeamAndItsFrames)
{
    FxList list;
    FxWelder* fx = Make(list, Welder("w")
                                  .Key("size", {"2.9"})
                                  .Key("width", {"30"})
                                  .Key("frameTime", {"1", "0.7"})
                                  .Key("fileNameMask", {"arc%d", "2", "4"})
                                  .Key("frameTime", {"1", "0.5"})
                                  .Key("frameTime", {"3", "0.5"}));
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->size, 2.0f) << "an integer size";
    EXPECT_EQ(fx->color, 0xFFFFFFFFu) << "opaque white without colour";
    EXPECT_EQ(fx->FrameCount(), 3);
    EXPECT_EQ(fx->frameDelays, (std::vector<float>{0.05f, 0.5f, 0.05f})) << "a time before its frame is ignored";
    EXPECT_EQ(fx->lifeTime, 0.0f);
    // The box reaches size (2) to either side in x and z, and width (30) down the y axis.
    EXPECT_EQ(fx->boxMin, Vector3(-2, -30, -2));
    EXPECT_EQ(fx->boxMax, Vector3(2, 0, 2));
    EXPECT_FALSE(fx->Stop());
    EXPECT_FALSE(fx->Restore(FxState{}, nullptr));
}

// An update ends the effect if its life was already below zero when the update began. With
// quarter-second frames, exact in binary, a life of 1 runs 0.75, 0.5, 0.25, 0, -0.25 over five
// updates, and the sixth deletes it.
TEST_F(FxWelderTest, TheEndSoundComesWithTheLastOfTheLifeAndTheEndOneUpdateLater)
{
    actFrameTime = 0.25;
    FxList list;
    FxWelder* fx = Make(list, Welder("life").Key("lifeTime", {"1"}).Key("width", {"10"}));
    ASSERT_NE(fx, nullptr);
    // Taken while the effect lives; after the list has deleted it, the handle alone may be asked.
    const FxHandle h = list.HandleOf(fx);
    fx->Start(Vector3(), Vector3(0, 0, 3), nullptr);
    EXPECT_EQ(fx->GetDirection(), Vector3(0, 0, 1)) << "normalised at the start";
    for (int i = 0; i < 5; ++i) {
        list.Update();
        ASSERT_EQ(h.Get(), fx) << i;
        EXPECT_TRUE(fx->IsRunning());
    }
    EXPECT_LT(fx->lifeTime, 0.0f);
    list.Update();
    EXPECT_EQ(h.Get(), nullptr);

    FxWelder* brief = Make(list, Welder("brief").Key("width", {"10"}));
    ASSERT_NE(brief, nullptr);
    const FxHandle hb = list.HandleOf(brief);
    // A zero vector cannot be normalised, so up stands in. The end is the position plus direction
    // times width: (0, 10, 0).
    brief->Start(Vector3(), Vector3(), nullptr);
    EXPECT_EQ(brief->GetDirection(), Vector3(0, 1, 0)) << "no direction: up";
    EXPECT_EQ(brief->end, Vector3(0, 10, 0));
    // A life of 0 is not below zero yet, so this update just takes it there and the next one
    // deletes.
    list.Update();
    EXPECT_EQ(hb.Get(), brief) << "without a life it lives for one update";
    list.Update();
    EXPECT_EQ(hb.Get(), nullptr);

    FxWelder* immortal = Make(list, Welder("im").Key("lifeTime", {"0.1"}));
    ASSERT_NE(immortal, nullptr);
    immortal->MakeImmortal();
    immortal->Start(Vector3(), Vector3(1, 0, 0), nullptr);
    // Twenty updates are 5 s against a life of 0.1 s.
    for (int i = 0; i < 20; ++i) list.Update();
    EXPECT_TRUE(immortal->IsRunning());
}

// The range 2.7 is cut to 2, so each axis moves by a whole number from -2 to 2. A changeTime of
// 0.5 s at 0.25 s a frame allows a jump on every second update, the even i.
TEST_F(FxWelderTest, TheEndJumpsByWholeNumbersUntilTheNextMove)
{
    actFrameTime = 0.25;
    FxList list;
    FxWelder* fx = Make(list, Welder("jit")
                                  .Key("lifeTime", {"100"})
                                  .Key("width", {"10"})
                                  .Key("randomRange", {"2.7"})
                                  .Key("changeTime", {"0.5"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(1, 0, 0), nullptr);
    Vector3 last = fx->end;
    int jumps = 0;
    for (int i = 1; i <= 40; ++i) {
        fx->UpdateEffect();
        // Measured from the end after the last jump, not from the undisturbed end: jumps add up
        // and the end wanders.
        const Vector3 step = fx->end - last;
        if (i % 2 == 1) {
            EXPECT_EQ(step, Vector3()) << "only every half second";
            continue;
        }
        for (float c : {step.x, step.y, step.z}) {
            EXPECT_EQ(c, std::floor(c));
            EXPECT_LE(std::fabs(c), 2.0f);
        }
        // A draw may be zero on all three axes, so not each of the 20 chances has to count as a
        // jump.
        if (step != Vector3()) ++jumps;
        last = fx->end;
    }
    EXPECT_GT(jumps, 5);
    // The end is worked out afresh as position plus direction times width, (0, 5, 0) + (10, 0, 0),
    // which drops the wandering so far.
    fx->SetPosition(Vector3(0, 5, 0));
    EXPECT_EQ(fx->end, Vector3(10, 5, 0)) << "a move puts the end back";
}

// blink is a percentage. 0 and 100 must hold exactly, while 50 is random: about 200 of 400 frames
// are expected, and the limits are wide enough that chance alone will hardly break them.
TEST_F(FxWelderTest, BlinkingSkipsTheGivenShareOfFrames)
{
    FxList list;
    struct Case {
        const char* blink;
        int least, most; // frames shown of 400
    };
    for (const Case& k : {Case{"0", 400, 400}, Case{"100", 0, 0}, Case{"50", 100, 300}}) {
        FxWelder* fx = Make(list, Welder(std::string("b") + k.blink).Key("lifeTime", {"5"}).Key("blink", {k.blink}));
        ASSERT_NE(fx, nullptr);
        int shown = 0;
        for (int i = 0; i < 400; ++i) shown += fx->ShowsThisFrame() ? 1 : 0;
        EXPECT_GE(shown, k.least) << k.blink;
        EXPECT_LE(shown, k.most) << k.blink;
    }
}

class FxWelderDrawTest : public fxdraw::FxDrawFixture {
protected:
    FxWelderDrawTest() : cwd_(dir_.path()) {}
    // A test's own FxList is gone by now, as it is local to the test body. The registry is then
    // emptied before the base fixture is taken down.
    void TearDown() override
    {
        textureRegistry.Clear();
        FxDrawFixture::TearDown();
    }
    testutil::TempDir dir_;
    // Declared after dir_ because it is built from it; being destroyed first, it also leaves the
    // directory before that is deleted.
    testutil::ScopedCwd cwd_;
};

// The red beam starts at x = 40 and is 80 long, so it ends at 120: 118 is inside, 125 and 35 are
// not. Size 4 is the reach to each side of y = 60, so 62 is covered and 66 is not.
TEST_F(FxWelderDrawTest, TheBeamRunsFromThePositionAlongTheDirection)
{
    FxList list;
    FxWelder* fx = MakeWelder(
        list,
        Welder("arc").Key("lifeTime", {"1"}).Key("width", {"80"}).Key("size", {"4"}).Key("color", {"1", "0", "0", "1"}),
        dir_.path());
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(40, 60, -0.5f), Vector3(1, 0, 0), nullptr);
    EXPECT_TRUE(fx->TestVisible());
    fx->Render(0, 0);
    fx->Render(1, 0);
    FxWelder* tinted =
        MakeWelder(list, Welder("arc2").Key("lifeTime", {"1"}).Key("width", {"60"}).Key("size", {"3"}), dir_.path());
    ASSERT_NE(tinted, nullptr);
    tinted->Start(Vector3(20, 20, -0.5f), Vector3(0, 0, 0.0f), nullptr); // up, 60 long
    // Without a color key this beam is white, so green can come just from the tint. The red beam
    // passed 0 and kept its own colour. This one spans y = 20 to 80: 50 is inside, 85 outside.
    tinted->Render(1, 0xFF00FF00u);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 42, 60), 0xFF0000u);
    EXPECT_EQ(At(img, 118, 62), 0xFF0000u);
    EXPECT_EQ(At(img, 125, 60), fxdraw::kGrey) << "80 long";
    EXPECT_EQ(At(img, 35, 60), fxdraw::kGrey);
    EXPECT_EQ(At(img, 80, 66), fxdraw::kGrey) << "half thickness 4";
    EXPECT_EQ(At(img, 20, 50), 0x00FF00u) << "the tint replaces the colour";
    EXPECT_EQ(At(img, 20, 85), fxdraw::kGrey);

    // Done after the image was read, so the move cannot affect the pixels above.
    fx->SetPosition(Vector3(40, 60, 200)); // behind the camera
    EXPECT_FALSE(fx->TestVisible());
}

} // namespace
