// Trails: their fade and end, the box, moving, copies and the point limit, their life in the live
// list, and the strip drawn through the real render device (pixels read back).
#include "core/engine/DisplayTestUtil.h"

#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/MaterialState.h"
#include "fx/FxList.h"
#include "fx/FxTrail.h"

using displaytest::DisplayFixture;

namespace {

// Checks how trails age, move, copy themselves, shed old points and draw their strip. A trail is
// given its colours and life with SetSource, gets pairs of points from AddSegment and ages them in
// UpdateEffect by the global actFrameTime. Some tests call these directly, one lets a live list
// decide when the trail is deleted, and the drawing tests render into a scene opened by their
// fixture and read the pixels back. Tests that depend on the frame time hold a guard object that
// puts the old value back.
constexpr std::uint32_t kGrey = 0x404040u;

// The frame time of one test, restored afterwards.
class FrameTime {
public:
    // The initialiser saves the old value before the body overwrites it, so guards that are nested
    // restore in the right order.
    explicit FrameTime(double seconds) : saved_(actFrameTime) { actFrameTime = seconds; }
    ~FrameTime() { actFrameTime = saved_; }
    // A copy would write the saved value back a second time, at the end of its own life.
    FrameTime(const FrameTime&) = delete;
    FrameTime& operator=(const FrameTime&) = delete;

private:
    double saved_;
};

// Colours are packed as alpha, red, green, blue from the top byte down, so 0xC8FF0000 gives 200.
int Alpha(const TrailPoint& p) { return static_cast<int>(p.colour >> 24); }

TEST(FxTrail, PointsFadeOverTheirLifeAndTheTrailEndsWithTheLast)
{
    FrameTime step(0.25);
    FxTrail trail;
    EXPECT_FALSE(trail.IsRunning());
    trail.SetSource(0xC8FF0000u, 0x6400FF00u, 0.5f); // alpha 200 and 100
    trail.AddSegment(Vector3(0, 0, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(trail.IsRunning());
    ASSERT_TRUE(trail.UpdateEffect());
    ASSERT_EQ(trail.Points().size(), 2u);
    EXPECT_EQ(Alpha(trail.Points()[0]), 100);
    EXPECT_EQ(Alpha(trail.Points()[1]), 50);
    EXPECT_EQ(trail.Points()[0].colour & 0xFFFFFFu, 0xFF0000u) << "the colour itself stays";
    // Affects segments added from here on. The first pair keeps its own life of 0.5 s and still
    // goes at the next update.
    trail.SetSource(0xFF0000FFu, 0xFF0000FFu, 1.0f);
    trail.AddSegment(Vector3(5, 0, 0), Vector3(5, 1, 0));
    EXPECT_EQ(trail.Points()[2].colour, 0xFF0000FFu) << "new segments take the new colours";
    EXPECT_EQ(trail.BoxMax(), Vector3(5, 1, 0));

    EXPECT_TRUE(trail.UpdateEffect()); // 0.5 s: the first pair has gone
    ASSERT_EQ(trail.Points().size(), 2u);
    EXPECT_EQ(trail.BoxMin(), Vector3(5, 0, 0)) << "the box is rebuilt from what is left";
    // The second pair is 0.25 s into a life of 1 s: 255 * 0.75 = 191.25, cut to 191.
    EXPECT_EQ(Alpha(trail.Points()[0]), 191);
    EXPECT_TRUE(trail.UpdateEffect());
    EXPECT_TRUE(trail.UpdateEffect());
    EXPECT_FALSE(trail.UpdateEffect()); // 1 s of the second pair
    EXPECT_FALSE(trail.IsRunning());
    EXPECT_TRUE(trail.Points().empty());
    // An empty box is inverted, with its minimum above its maximum on every axis, so it cannot be
    // taken for a box around the origin.
    EXPECT_EQ(trail.BoxMin(), Vector3(1e7f, 1e7f, 1e7f));
    EXPECT_EQ(trail.BoxMax(), Vector3(-1e7f, -1e7f, -1e7f));
    trail.AddSegment(Vector3(), Vector3());
    EXPECT_TRUE(trail.IsRunning()) << "a new segment runs it again";
}

TEST(FxTrail, TranslateMovesThePointsAndCopiesStartEmpty)
{
    FxTrail trail;
    trail.SetSource(0xFFFF0000u, 0xFF00FF00u, 2.0f);
    trail.immortal = true;
    trail.AddSegment(Vector3(1, 0, 0), Vector3(1, 1, 0));
    trail.Translate(Vector3(0, 5, 0));
    ASSERT_EQ(trail.Points().size(), 2u);
    EXPECT_EQ(trail.Points()[0].position, Vector3(1, 5, 0));
    EXPECT_EQ(trail.Points()[1].position, Vector3(1, 6, 0));

    // The copy takes over the source colours, the life and the immortal flag, but no points, and
    // it does not run until it gets a segment of its own.
    std::unique_ptr<WorldObject> clone = trail.Clone();
    auto* copy = dynamic_cast<FxTrail*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Points().empty());
    EXPECT_FALSE(copy->IsRunning());
    EXPECT_TRUE(copy->immortal);
    copy->AddSegment(Vector3(), Vector3());
    EXPECT_EQ(copy->Points()[0].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(copy->Points()[1].total, 2.0f);
}

TEST(FxTrail, ALongTrailKeepsTheNewestPointsTheBufferHolds)
{
    FxTrail trail;
    trail.SetSource(0xFFFFFFFFu, 0xFFFFFFFFu, 100.0f);
    const int segments = 20000;
    for (int i = 0; i < segments; ++i)
        trail.AddSegment(Vector3(static_cast<float>(i), 0, 0), Vector3(static_cast<float>(i), 1, 0));
    ASSERT_EQ(trail.Points().size(), FxTrail::kMaxPoints);
    // A segment is two points, so half the point limit is the number of segments kept. With
    // segments numbered from 0, the oldest one left is 20000 minus that number.
    const float oldest = static_cast<float>(segments - FxTrail::kMaxPoints / 2);
    // Points must be dropped in pairs. Losing a single one would put a right point first and swap
    // the sides of the whole strip.
    EXPECT_EQ(trail.Points().front().position, Vector3(oldest, 0, 0)) << "still a left point first";
    EXPECT_EQ(trail.Points().back().position, Vector3(segments - 1.0f, 1, 0));
}

TEST(FxTrail, TheLiveListDeletesAFinishedTrailThatWasLetGo)
{
    FrameTime step(0.1);
    FxList list;
    auto made = std::make_unique<FxTrail>();
    made->SetSource(0xFFFFFFFFu, 0xFFFFFFFFu, 0.15f);
    // Taken before the move below, which leaves made empty.
    FxTrail* trail = made.get();
    const FxHandle h = list.HandleOf(list.Add(std::move(made)));
    // While this is off, the list keeps a finished trail. The life of 0.15 s is over at the second
    // update of 0.1 s, yet the trail is deleted only after the flag is set again.
    trail->SetAutoRemove(false);
    trail->AddSegment(Vector3(), Vector3(0, 1, 0));
    list.Update();
    EXPECT_TRUE(trail->IsRunning());
    list.Update(); // 0.2 s: faded, but held
    ASSERT_EQ(h.Get(), trail);
    EXPECT_FALSE(trail->IsRunning());
    EXPECT_FALSE(trail->visible) << "no device: nothing to see, updated all the same";
    trail->SetAutoRemove(true);
    list.Update();
    EXPECT_EQ(h.Get(), nullptr);
}

class FxTrailDrawTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kGrey, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        // Pixel units, y up; what lies between z = -1.01 and 0.01 is in view.
        const float eye[3] = {0.0f, 0.0f, 1.0f};
        renderDevice->SetProjection(1, -kWidth / 2.0f, -kHeight / 2.0f, kWidth / 2.0f, kHeight / 2.0f, 0.01f, -1.01f,
                                    eye);
        const float pos[3] = {kWidth / 2.0f, kHeight / 2.0f, 0.0f}, d[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        renderDevice->SetCamera(pos, d, up);
    }
    // Closes the scene that SetUp opened, so it comes after the last Render of a test.
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    int Row(int y) const { return kHeight - 1 - y; }
    // A horizontal band from x0 to x1 between heights 40 and 80, one segment every 10 units.
    void Band(FxTrail& trail, int x0, int x1)
    {
        // Both ends are included: 60 to 120 adds seven segments, and 20 to 20 adds one.
        for (int x = x0; x <= x1; x += 10)
            trail.AddSegment(Vector3(static_cast<float>(x), 40, -0.5f), Vector3(static_cast<float>(x), 80, -0.5f));
    }
};

TEST_F(FxTrailDrawTest, TheStripCoversItsSegmentsInTheBlendedPassOnly)
{
    FxTrail one;
    one.SetSource(0xFFFF0000u, 0xFFFF0000u, 1.0f);
    Band(one, 20, 20); // one segment: two points, nothing to draw
    FxTrail band;
    band.SetSource(0xFF00FF00u, 0xFF00FF00u, 1.0f);
    Band(band, 60, 120);
    // Cleared first so that the flag shows which call set it: still clear after passes 0 and 2,
    // set after pass 1.
    renderStateWord &= ~kStateTwoSided;
    for (int pass : {0, 2}) band.Render(pass, 0);
    EXPECT_EQ(renderStateWord & kStateTwoSided, 0u) << "no other pass touches the states";
    one.Render(1, 0);
    band.Render(1, 0);
    EXPECT_NE(renderStateWord & kStateTwoSided, 0u) << "culling off is recorded";
    EXPECT_TRUE(band.TestVisible());
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 20, Row(60)), kGrey);
    EXPECT_EQ(Pixel(img, 90, Row(60)), 0x00FF00u);
    // This sample and the next lie 2 units inside opposite corners of the band, which a strip with
    // missing triangles or crossed sides would leave grey. The grey samples after them lie 5 units
    // outside its edges.
    EXPECT_EQ(Pixel(img, 62, Row(42)), 0x00FF00u);
    EXPECT_EQ(Pixel(img, 118, Row(78)), 0x00FF00u);
    EXPECT_EQ(Pixel(img, 90, Row(85)), kGrey);
    EXPECT_EQ(Pixel(img, 90, Row(35)), kGrey);
    EXPECT_EQ(Pixel(img, 125, Row(60)), kGrey);
}

TEST_F(FxTrailDrawTest, OlderPointsFadeIntoTheBackgroundWhenBlended)
{
    FrameTime step(0.5);
    FxTrail trail;
    trail.SetSource(0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
    Band(trail, 20, 60); // these will be half faded
    // Runs between the two bands, so only the first ages: half of its 1 s life, which halves its
    // alpha.
    trail.UpdateEffect();
    Band(trail, 70, 140); // fresh
    renderDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    renderDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    renderDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    trail.Render(1, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    const std::uint32_t faded = Pixel(img, 40, Row(60)) & 0xFF;
    // Half of 0xFF over half of 0x40 is (64 + 255) / 2 = 159. The margin of 3 allows for rounding
    // in the alpha and in the blending. One channel is enough, as white and grey have equal
    // channels.
    EXPECT_NEAR(static_cast<int>(faded), (0x40 + 0xFF) / 2, 3) << "half white over grey";
    EXPECT_EQ(Pixel(img, 100, Row(60)), 0xFFFFFFu);
}

TEST_F(FxTrailDrawTest, ATrailBehindTheCameraIsNotVisible)
{
    FxTrail trail;
    trail.SetSource(0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f);
    // A depth of 50 is far outside the visible range, which ends at 0.01.
    trail.AddSegment(Vector3(80, 40, 50), Vector3(80, 80, 50));
    EXPECT_FALSE(trail.TestVisible());
    // The image is not needed; the call ends the open scene.
    Finish();
}

} // namespace
