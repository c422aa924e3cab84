// Crossed-beam trails ("fxcross"): the head's steps along a move, the points' life and frames, the
// global life, frame masks from data, bad files, and the beams drawn through the real device.
#include "FatalUtil.h"
#include "FxDrawUtil.h"
#include "FxTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "fx/FxAnimFrames.h"
#include "fx/FxCache.h"
#include "fx/FxCross.h"
#include "fx/FxFactory.h"
#include "fx/FxList.h"
#include "graphics/TextureRegistry.h"
#include "graphics/TextureSet.h"
#include "tools/fx/EffectFile.h"

namespace {

// The description of an effect file of the kind.
fxgen::EffectFileDescription Cross(const std::string& name)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = "fxcross";
    return d;
}

class FxCrossTest : public fxtest::FxTest {
protected:
    void TearDown() override
    {
        fxtest::FxTest::TearDown();
        textureRegistry.Clear();
    }
    // Writes the description into the temporary directory and lets the list create the effect by
    // its relative path. The list owns the result, so the pointer is good only while the list
    // keeps the effect. Failures are non-fatal here and can return null, which is why callers
    // assert on it.
    FxCross* Make(FxList& list, const fxgen::EffectFileDescription& d)
    {
        std::string error;
        EXPECT_TRUE(fxgen::WriteEffectFile(d, dir_.path().string(), &error)) << error;
        auto* fx = dynamic_cast<FxCross*>(list.Create(d.Path()));
        EXPECT_NE(fx, nullptr) << d.Path();
        return fx;
    }
    // The heights of the points in list order, oldest first, which is enough for trails that move
    // along y.
    static std::vector<float> Ys(const FxCross& fx)
    {
        std::vector<float> out;
        for (const auto& i : fx.Instances()) out.push_back(i->position.y);
        return out;
    }
};

TEST_F(FxCrossTest, TheHeadDropsAPointEveryDistanceAndNeverPassesTheTarget)
{
    FxList list;
    FxCross* fx = Make(list, Cross("a")
                                 .Key("distance", {"10"})
                                 .Key("lifeTime", {"5"})
                                 .Key("size", {"2"})
                                 .Key("color", {"1", "0", "0", "1"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    // The head steps 10 at a time while more than 10 is left: 35 gives points at 10, 20 and 30.
    // The head stays on the last point, and the remaining 5 is made up by later moves.
    fx->SetPosition(Vector3(0, 35, 0));
    EXPECT_EQ(Ys(*fx), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(fx->GetPosition(), Vector3(0, 30, 0));
    fx->SetPosition(Vector3(0, 40, 0)); // 10 from the head: 10 is not below 10
    EXPECT_EQ(fx->Instances().size(), 3u);
    EXPECT_EQ(fx->GetPosition(), Vector3(0, 30, 0));
    // Now 15 is left from the head at 30, so one step to 40 is taken and 5 remains.
    fx->SetPosition(Vector3(0, 45, 0));
    EXPECT_EQ(Ys(*fx), (std::vector<float>{10, 20, 30, 40}));
    // The file gives red, green, blue, alpha as fractions, and the point holds them packed as
    // ARGB: 1 0 0 1 becomes 0xFFFF0000.
    EXPECT_EQ(fx->Instances().back()->color, 0xFFFF0000u);
    EXPECT_EQ(fx->Instances().back()->size, 2.0f);
}

TEST_F(FxCrossTest, WithoutAPositiveDistanceMovesDropNothing)
{
    struct Case {
        const char* file;
        const char* text;
    };
    // A missing, zero or negative distance could never bring the head nearer its target, so a move
    // must take no step at all instead of looping.
    const Case cases[] = {
        {"none", "(lifeTime 5)"},
        {"zero", "(distance 0)(lifeTime 5)"},
        {"negative", "(distance -3)(lifeTime 5)"},
    };
    for (const Case& k : cases) {
        FxList list;
        FxCross* fx = Make(list, Cross(k.file).Raw(k.text));
        ASSERT_NE(fx, nullptr);
        fx->Start(Vector3(), Vector3(), nullptr);
        fx->SetPosition(Vector3(0, 100, 0));
        EXPECT_TRUE(fx->Instances().empty()) << k.file;
        EXPECT_EQ(fx->GetPosition(), Vector3()) << k.file;
        // These files set no global life either, so with no points nothing keeps the trail running
        // and the first update ends it.
        EXPECT_FALSE(fx->UpdateEffect()) << k.file << ": nothing dropped, so it ends";
        EXPECT_FALSE(fx->IsRunning()) << k.file;
    }
}

TEST_F(FxCrossTest, AHugeMoveKeepsTheNewestSteps)
{
    FxList list;
    FxCross* fx = Make(list, Cross("tiny").Key("distance", {"0.001"}).Key("lifeTime", {"5"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(), nullptr);
    // The steps over the limit are skipped at the start of the move, not at its end. The head
    // still arrives near 1000, and the oldest point kept lies kMaxStepsPerMove - 1 steps behind
    // the newest. The tolerances allow for float rounding at this size.
    fx->SetPosition(Vector3(0, 1000, 0)); // a million steps
    ASSERT_EQ(fx->Instances().size(), static_cast<std::size_t>(FxCross::kMaxStepsPerMove));
    EXPECT_NEAR(fx->GetPosition().y, 1000.0f, 0.01f);
    EXPECT_NEAR(fx->Instances().front()->position.y, 1000.0f - 0.001f * (FxCross::kMaxStepsPerMove - 1), 0.05f);
}

TEST_F(FxCrossTest, PointsExpireOldestFirstAndTheListReleasesTheEndedTrail)
{
    FxList list;
    FxCross* fx = Make(list, Cross("life").Key("distance", {"10"}).Key("lifeTime", {"0.25"}));
    ASSERT_NE(fx, nullptr);
    // The list deletes the effect when it ends, which would leave fx dangling, so the test looks
    // through a handle that turns null.
    const FxHandle h = list.HandleOf(fx);
    fx->Start(Vector3(), Vector3(), nullptr);
    fx->SetPosition(Vector3(0, 25, 0)); // points at 10 and 20, both born now
    list.Update();                      // 0.1 s
    fx->SetPosition(Vector3(0, 45, 0)); // 30 and 40, younger
    list.Update();                      // 0.2 s
    list.Update();                      // 0.3 s
    ASSERT_EQ(h.Get(), fx);
    // The first two points are 0.3 s old, past their life of 0.25 s, but still here: an update
    // checks the age before it adds the frame time, so removal comes one update later.
    EXPECT_EQ(Ys(*fx).size(), 4u);
    list.Update(); // the update that finds them past their life removes 10 and 20
    ASSERT_EQ(h.Get(), fx);
    EXPECT_EQ(Ys(*fx), (std::vector<float>{30, 40})) << "the trail shortens from its tail";
    EXPECT_TRUE(fx->IsRunning());
    // The points at 30 and 40 were born one update later, so they go one update later too, and the
    // empty trail ends with them.
    list.Update();
    EXPECT_EQ(h.Get(), nullptr) << "ended and deleted";
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(FxCrossTest, TheGlobalLifeKeepsItRunningAndThenStopsTheMoves)
{
    FxList list;
    FxCross* fx =
        Make(list, Cross("g").Key("distance", {"10"}).Key("lifeTime", {"0.15"}).Key("globalLifeTime", {"0.25"}));
    ASSERT_NE(fx, nullptr);
    // The test calls UpdateEffect itself and never list.Update, so it can still look at the trail
    // after it has ended.
    fx->Start(Vector3(), Vector3(), nullptr);
    fx->SetAutoRemove(false);
    // The return value and IsRunning differ here: the update returns false because there is no
    // point, while the 0.25 s of global life keeps the effect running.
    EXPECT_FALSE(fx->UpdateEffect()); // no point, but the global life counts
    EXPECT_TRUE(fx->IsRunning());
    fx->SetPosition(Vector3(0, 15, 0));
    EXPECT_EQ(fx->Instances().size(), 1u);
    // The first update left 0.15 s of global life, and these two take it to 0.05 and then -0.05.
    // The point reaches an age of 0.2 s, over its 0.15 s, but is not removed until the next update
    // looks at it.
    fx->UpdateEffect();
    fx->UpdateEffect(); // 0.3 s: the global life is below 0
    fx->SetPosition(Vector3(0, 50, 0));
    EXPECT_EQ(fx->Instances().size(), 1u) << "no point after the global life";
    // The expired global life stops new points but does not end the trail while a point is still
    // in the list.
    EXPECT_TRUE(fx->IsRunning());
    EXPECT_FALSE(fx->UpdateEffect());
    EXPECT_FALSE(fx->IsRunning()) << "the last point has expired";

    FxCross* immortal =
        Make(list, Cross("g").Key("distance", {"10"}).Key("lifeTime", {"0.15"}).Key("globalLifeTime", {"0.25"}));
    ASSERT_NE(immortal, nullptr);
    immortal->MakeImmortal();
    immortal->Start(Vector3(), Vector3(), nullptr);
    // Five updates make 0.5 s, twice the global life, and there is no point either, so immortality
    // alone keeps it running.
    for (int i = 0; i < 5; ++i) immortal->UpdateEffect();
    EXPECT_TRUE(immortal->IsRunning());
}

TEST_F(FxCrossTest, SequencedPointsTakeTheNextFrameAndKeepIt)
{
    FxList list;
    FxCross* fx = Make(list, Cross("s")
                                 .Key("distance", {"1"})
                                 .Key("lifeTime", {"5"})
                                 .Key("sequencedAnim", {"1"})
                                 .Key("fileNameMask", {"spark%d", "4"}));
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->FrameCount(), 4);
    fx->Start(Vector3(), Vector3(), nullptr);
    // Steps of 1 towards 5.5 give five points. The frame counter advances before it is used and
    // wraps at 4, so the first point shows frame 1 and the fourth shows frame 0.
    fx->SetPosition(Vector3(0, 5.5f, 0));
    std::vector<int> shown;
    for (const auto& i : fx->Instances()) shown.push_back(i->frame);
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 0, 1}));
    for (int i = 0; i < 3; ++i) fx->UpdateEffect();
    EXPECT_EQ(fx->Instances()[0]->frame, 1) << "the frame never changes by time";
}

TEST_F(FxCrossTest, FramesAdvanceByTheirOwnTimes)
{
    FxList list;
    FxCross* fx = Make(list, Cross("f")
                                 .Key("frameRate", {"5"})
                                 .Key("distance", {"1"})
                                 .Key("lifeTime", {"5"})
                                 .Key("fileNameMask", {"f%d", "3"})
                                 .Key("frameTime", {"1", "0.1"}));
    ASSERT_NE(fx, nullptr);
    // A frame rate of 5 gives each frame 1 / 5 = 0.2 s, and the frameTime key then replaces the
    // time of frame 1 alone.
    EXPECT_EQ(fx->frameTimes, (std::vector<float>{0.2f, 0.1f, 0.2f}));
    fx->Start(Vector3(), Vector3(), nullptr);
    // One step of 1 fits into 1.5, so a single point carries the whole sequence.
    fx->SetPosition(Vector3(0, 1.5f, 0));
    ASSERT_EQ(fx->Instances().size(), 1u);
    std::vector<int> frames;
    // The frame is read after each 0.1 s update. At 0.1 s frame 0 still shows, at 0.2 s its time
    // is used up and frame 1 follows, at 0.3 s frame 2, and at 0.5 s the cycle starts again.
    for (int i = 0; i < 6; ++i) {
        fx->UpdateEffect();
        frames.push_back(fx->Instances()[0]->frame);
    }
    // Frame 0 for 0.2 s, frame 1 for 0.1 s, frame 2 for 0.2 s.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 2, 0, 0}));
}

TEST(FxFrameMask, OnlyOneIntegerConversionMakesFrames)
{
    struct Case {
        const char* mask;
        bool valid;
        const char* withSeven;
    };
    // clang-format off
    const Case cases[] = {
        {"fire%02d",      true,  "fire07"},
        {"fire%d.tga",    true,  "fire7.tga"},
        {"f%x",           true,  "f7"},
        {"%-3i|",         true,  "7  |"},
        {"fire",          false, ""},
        {"%s",            false, ""},
        {"%n",            false, ""},
        {"%d%d",          false, ""},
        {"100%% %d",      false, ""},
        {"%d%",           false, ""},
        {"%1000000d",     false, ""},
        {"%ld",           false, ""},
        {"a,%d",          false, ""},
        {"a;%d",          false, ""},
        {"%*d",           false, ""},
    };
    // clang-format on
    for (const Case& k : cases) {
        // A mask is read like a printf format with one int argument. A second conversion, a star
        // width, %s or %n would need arguments of another number or type, so such masks are
        // refused, as are length modifiers, huge widths, percent signs outside the one conversion,
        // and names with a comma or semicolon. Flags and small widths pass: "%-3i|" with 7 gives
        // "7  |".
        EXPECT_EQ(FxFrameMaskValid(k.mask), k.valid) << k.mask;
        // A refused mask is never formatted: the name comes back empty.
        EXPECT_EQ(FxFrameName(k.mask, 7), k.withSeven) << k.mask;
    }
}

// The frame holder: copies share the set, assigning a holder to itself keeps it, and the count
// falls back as holders let go (the last one deletes the set).
TEST(FxFrameSet, CopiesShareTheSetAndHoldersLetGo)
{
    FxFrameSet a;
    EXPECT_FALSE(a);
    EXPECT_EQ(a.Count(), 0);
    // A new set already has one reference, and Adopt takes that one over without adding its own.
    // Counting again would leave the set alive after its last holder.
    a.Adopt(new TextureSet());
    TextureSet* set = a.Get();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->RefCount(), 1) << "a new set's reference is taken over";
    {
        // Copying and assigning both add a holder: a, b and c make three.
        FxFrameSet b(a);
        FxFrameSet c;
        c = b;
        EXPECT_EQ(c.Get(), set);
        EXPECT_EQ(set->RefCount(), 3);
        const FxFrameSet& same = c;
        // Source and target are the same holder, so the reference must not be dropped for good on
        // the way: the set and its count have to come out unchanged.
        c = same;
        EXPECT_EQ(set->RefCount(), 3) << "self-assignment";
        // Adopting null is how a holder lets go early: the count falls from 3 to 2 and b is empty,
        // so b gives nothing back when the block ends.
        b.Adopt(nullptr);
        EXPECT_FALSE(b);
        EXPECT_EQ(set->RefCount(), 2);
    }
    // The end of the block destroyed c, which still held the set, and a is the sole holder again.
    EXPECT_EQ(set->RefCount(), 1);
    EXPECT_TRUE(a);
}

TEST_F(FxCrossTest, MasksMakeTheirFramesAndBadMasksNone)
{
    // One number after the mask is a count, and two are a first and last frame, both included: 2 4
    // makes three frames, and 4 2 makes none. Several masks add up, a huge count stops at
    // kMaxFrames, and a negative one makes nothing.
    struct Case {
        const char* text;
        int frames;
    };
    // clang-format off
    const Case cases[] = {
        {"(fileNameMask \"fire%02d\" 3)",                    3},
        {"(fileNameMask \"fire%d\" 2 4)",                    3},
        {"(fileNameMask \"a%d\" 2)(fileNameMask \"b%d\" 2)", 4},
        {"(fileNameMask \"fire%d\" 4 2)",                    0},
        {"(fileNameMask \"fire%s\" 3)",                      0},
        {"(fileNameMask \"%d%n\" 3)",                        0},
        {"(fileNameMask \"f%d\" 2000000000)",                static_cast<int>(FxFrameReader::kMaxFrames)},
        {"(fileNameMask \"f%d\" -5)",                        0},
        {"(frameTime 0 1)",                                  0},
    };
    // clang-format on
    int n = 0;
    for (const Case& k : cases) {
        FxList list;
        FxCross* fx = Make(list, Cross("m" + std::to_string(n++)).Raw(k.text));
        ASSERT_NE(fx, nullptr) << k.text;
        EXPECT_EQ(fx->FrameCount(), k.frames) << k.text;
        // There is one time for each frame, so times and frames must agree in number. A frameTime
        // for a frame that does not exist must not lengthen the list, as the last case shows.
        EXPECT_EQ(fx->frameTimes.size(), static_cast<std::size_t>(k.frames)) << k.text;
    }
}

TEST_F(FxCrossTest, BadFilesStopWithTheParconErrorAndAddNothing)
{
    // Each text leaves out values its key needs: no distance, three of the four colour parts, a
    // mask without a count.
    for (const auto& [name, text] : {std::pair{"short", "(distance)"}, std::pair{"colour", "(color 1 0 0)"},
                                     std::pair{"mask", "(fileNameMask \"f%d\")"}}) {
        std::string error;
        ASSERT_TRUE(fxgen::WriteEffectFile(Cross(name).Raw(text), dir_.path().string(), &error)) << error;
    }
    FxList list;
    // The first name was never written, so it covers the file that cannot be opened.
    for (const char* name : {"missing.fxcross", "short.fxcross", "colour.fxcross", "mask.fxcross"}) {
        // The factory by itself stops with a fatal error, which the helper catches as text. The
        // list, asked for the same file, answers with null and stays empty.
        const std::string message = testutil::FatalMessage([&] { MakeFx(name); });
        EXPECT_FALSE(message.empty()) << name;
        EXPECT_EQ(list.Create(name), nullptr) << name << ": the list makes nothing of it";
        EXPECT_EQ(list.Count(), 0u) << name;
    }
}

TEST_F(FxCrossTest, ClonesShareTheFramesAndStartWithoutPoints)
{
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(Cross("c")
                                           .Key("distance", {"2"})
                                           .Key("size", {"3"})
                                           .Key("lifeTime", {"1"})
                                           .Key("color", {"0", "1", "0", "1"})
                                           .Key("fileNameMask", {"c%d", "2"}),
                                       dir_.path().string(), &error))
        << error;
    // Holding the file keeps its prototype, so both spawns below are clones of one load and not
    // two separate parses.
    ASSERT_NE(fxCache.Acquire("c.fxcross"), nullptr);
    std::unique_ptr<Fx> a = fxCache.Spawn("c.fxcross");
    std::unique_ptr<Fx> b = fxCache.Spawn("c.fxcross");
    auto* ca = dynamic_cast<FxCross*>(a.get());
    auto* cb = dynamic_cast<FxCross*>(b.get());
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(ca->frames.Get(), cb->frames.Get());
    EXPECT_EQ(ca->distance, 2.0f);
    EXPECT_EQ(ca->color, 0xFF00FF00u);
    ca->Start(Vector3(), Vector3(), nullptr);
    ca->SetPosition(Vector3(0, 9, 0));
    // Steps of 2 towards 9 drop points at 2, 4, 6 and 8. Points belong to the clone that moved,
    // while the frames are common to both.
    EXPECT_EQ(ca->Instances().size(), 4u);
    EXPECT_TRUE(cb->Instances().empty());
    // Destroying one clone gives up just its own reference to the shared frames.
    a.reset();
    EXPECT_EQ(cb->FrameCount(), 2) << "the frames outlive the first clone";
    b.reset();
    EXPECT_TRUE(fxCache.Release("c.fxcross"));
}

class FxCrossDrawTest : public fxdraw::FxDrawFixture {
protected:
    FxCrossDrawTest() : cwd_(dir_.path()) {}
    void TearDown() override
    {
        textureRegistry.Clear();
        FxDrawFixture::TearDown();
    }
    // The order of these two members matters: cwd_ is built from the path of dir_, so dir_ has to
    // be declared first, and it is destroyed after cwd_.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxCrossDrawTest, BeamsJoinThePointsInTheBeamColourUntilTheyExpire)
{
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(Cross("beam")
                                           .Key("distance", {"10"})
                                           .Key("size", {"4"})
                                           .Key("lifeTime", {"0.3"})
                                           .Key("color", {"1", "0", "0", "1"}),
                                       dir_.path().string(), &error))
        << error;
    // The frame time is a global that other tests read too, so the old value is put back at the
    // end.
    const double savedTime = actFrameTime;
    actFrameTime = 0.1;
    FxList list;
    auto* fx = dynamic_cast<FxCross*>(list.Create("beam.fxcross"));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(80, 10, -0.5f), Vector3(), nullptr);
    // The first point lies one step from the start at y = 10, and the head stops at 80 with 5 left
    // over. Seven points make six beams, covering y = 20 to 80.
    fx->SetPosition(Vector3(80, 85, -0.5f)); // points at y = 20 .. 80
    ASSERT_EQ(fx->Instances().size(), 7u);
    // The two-sided bit is cleared first, so that finding it set shows which pass really drew:
    // pass 0 must leave it alone and pass 1 must set it.
    renderStateWord &= ~kStateTwoSided;
    fx->Render(0, 0);
    EXPECT_EQ(renderStateWord & kStateTwoSided, 0u) << "nothing in the opaque pass";
    fx->Render(1, 0);
    EXPECT_NE(renderStateWord & kStateTwoSided, 0u);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 50), 0xFF0000u);
    EXPECT_EQ(At(img, 82, 22), 0xFF0000u);
    EXPECT_EQ(At(img, 78, 78), 0xFF0000u);
    // The start position is not a point and neither is the target, so y = 15 and y = 84 keep the
    // background.
    EXPECT_EQ(At(img, 80, 15), fxdraw::kGrey) << "no beam before the first point";
    EXPECT_EQ(At(img, 80, 84), fxdraw::kGrey);
    // The size counts to each side of the line at x = 80: 82 lies inside the 4 units and 86
    // outside.
    EXPECT_EQ(At(img, 86, 50), fxdraw::kGrey) << "half width 4";

    // A move along x still has width.
    renderDevice->BeginScene();
    renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u | fxdraw::kGrey, 1.0f, 0);
    // From the head at (80, 80) this drops points at x = 90 to 140. The beam now runs across the
    // screen, and its width has to be taken along y: a fixed sideways offset along x would flatten
    // it to a line.
    fx->SetPosition(Vector3(150, 80, -0.5f));
    fx->Render(1, 0);
    img = Finish();
    EXPECT_EQ(At(img, 120, 80), 0xFF0000u);
    EXPECT_EQ(At(img, 120, 82), 0xFF0000u);

    // Four updates of 0.1 s outlast the life of 0.3 s. The list has then deleted the effect, and
    // fx must not be used any more.
    for (int i = 0; i < 4; ++i) list.Update();
    EXPECT_EQ(list.Count(), 0u) << "every point expired: the trail ended";
    actFrameTime = savedTime;
}

TEST_F(FxCrossDrawTest, EachBeamShowsItsPointsFrame)
{
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(Cross("tex")
                                           .Key("distance", {"10"})
                                           .Key("size", {"4"})
                                           .Key("lifeTime", {"1"})
                                           .Key("color", {"1", "1", "1", "1"})
                                           .Key("sequencedAnim", {"1"})
                                           .Key("fileNameMask", {"beam%d.tga", "2"})
                                           .Texture("beam0.tga", 0x00FF00)
                                           .Texture("beam1.tga", 0x0000FF),
                                       dir_.path().string(), &error))
        << error;
    FxList list;
    auto* fx = dynamic_cast<FxCross*>(list.Create("tex.fxcross"));
    ASSERT_NE(fx, nullptr);
    // Creating the effect only registers its frame textures as pending, so they have to be loaded
    // before the drawing can show their colours.
    LoadPendingRegistryTextures();
    fx->Start(Vector3(80, 10, -0.5f), Vector3(), nullptr);
    fx->SetPosition(Vector3(80, 45, -0.5f)); // points at 20 (frame 1), 30 (frame 0), 40 (frame 1)
    fx->Render(1, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Three points make two beams, and a beam takes the frame of its newer end: 20 to 30 shows
    // frame 0, green, and 30 to 40 shows frame 1, blue. Taking the older end would swap the two
    // colours.
    EXPECT_EQ(At(img, 80, 25), 0x00FF00u) << "the beam to the second point takes its frame 0";
    EXPECT_EQ(At(img, 80, 35), 0x0000FFu) << "the beam to the third point takes its frame 1";
}

} // namespace
