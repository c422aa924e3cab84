// Ring tubes ("fxtube"): ring geometry, unusable point counts, the buffer limit, the fade and the
// end, moving the drawn tube, and the tube drawn through the real device.
#include <cmath>

#include "FxDrawUtil.h"
#include "FxTestUtil.h"
#include "core/engine/Display.h"
#include "core/engine/FrameTiming.h"
#include "fx/FxList.h"
#include "fx/FxTube.h"
#include "graphics/TextureRegistry.h"
#include "tools/fx/EffectFile.h"

namespace {

// Checks tubes built from rings of points: where the points and indices lie, how many rings are
// kept, how they fade and what is drawn. Tests describe a tube, write the description to a file
// and let a live list create the effect from it, so the list owns the tube and the tests hold a
// plain pointer. Start puts the first ring and later SetPosition calls add more; it takes two
// rings before there is a surface to index. Ageing follows the global actFrameTime, either through
// the list or by calling UpdateEffect directly.
fxgen::EffectFileDescription Tube(const std::string& name)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = "fxtube";
    return d;
}

// Writes under root but loads by the relative path, so root must be the working directory. The
// result belongs to the list and is null if the cast fails. EXPECT is used because ASSERT cannot
// return from a function that has a result; callers therefore check for null themselves.
FxTube* MakeTube(FxList& list, const fxgen::EffectFileDescription& d, const std::filesystem::path& root)
{
    std::string error;
    EXPECT_TRUE(fxgen::WriteEffectFile(d, root.string(), &error)) << error;
    auto* fx = dynamic_cast<FxTube*>(list.Create(d.Path()));
    EXPECT_NE(fx, nullptr) << d.Path();
    return fx;
}

class FxTubeTest : public fxtest::FxTest {
protected:
    FxTube* Make(FxList& list, const fxgen::EffectFileDescription& d) { return MakeTube(list, d, dir_.path()); }
};

// Compares by component with a tolerance, as sines and cosines do not land exactly on 0; what
// names the point in a failure.
void ExpectNear(const Vector3& got, const Vector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

TEST_F(FxTubeTest, RingsGoDownFrom360DegreesInWholeSteps)
{
    FxList list;
    FxTube* eight = Make(list, Tube("eight").Key("ringPoints", {"8"}).Key("size", {"2"}).Key("lifeTime", {"5"}));
    ASSERT_NE(eight, nullptr);
    eight->Start(Vector3(0, 0, 5), Vector3(0, 0, 1), nullptr); // facing z: right = x, up = y
    ASSERT_EQ(eight->Rings().size(), 1u) << "Start puts the first ring";
    const auto& p = eight->Rings()[0].points;
    ASSERT_EQ(p.size(), 8u);
    ExpectNear(p[0].position, Vector3(2, 0, 5), "360 degrees");
    // Eight points give steps of 45 degrees counted down from 360, so point 1 is at 315 and point
    // 6 at 360 - 270 = 90.
    ExpectNear(p[1].position, Vector3(std::sqrt(2.0f), -std::sqrt(2.0f), 5), "315 degrees");
    ExpectNear(p[6].position, Vector3(0, 2, 5), "90 degrees");
    EXPECT_FLOAT_EQ(p[7].u, 1.0f);
    // u runs from 0 at the first point to 1 at the last, hence a division by 7 and not by 8.
    EXPECT_FLOAT_EQ(p[1].u, 1.0f / 7.0f);
    EXPECT_TRUE(eight->Indices().empty()) << "one ring: no tube yet";
    eight->SetPosition(Vector3(0, 0, 15));
    // Two rings of 8 points are joined by 8 quads of two triangles, 6 indices each.
    ASSERT_EQ(eight->Indices().size(), 8u * 6u);
    // Points 0 to 7 are the first ring and 8 to 15 the second. The last quad joins points 7 and 15
    // to points 0 and 8, where each ring began.
    EXPECT_EQ(std::vector<std::uint16_t>(eight->Indices().end() - 6, eight->Indices().end()),
              (std::vector<std::uint16_t>{7, 0, 15, 15, 0, 8}))
        << "the last pair closes the ring";
    // The second ring still has v 0 after the first move of 10 units; the next 10 units bring the
    // third to 0.5.
    EXPECT_NEAR(eight->Rings()[1].points[0].v, 0.0f, 1e-6f);
    eight->SetPosition(Vector3(0, 0, 25));
    EXPECT_NEAR(eight->Rings()[2].points[0].v, 10 * 0.05f, 1e-5f) << "v grows with travel";

    FxTube* seven = Make(list, Tube("seven").Key("ringPoints", {"7"}).Key("size", {"1"}));
    ASSERT_NE(seven, nullptr);
    seven->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    const auto& q = seven->Rings()[0].points;
    ASSERT_EQ(q.size(), 7u);
    // 360 / 7 is cut to 51, and six such steps leave the seventh point at 54 degrees. The count is
    // kept at 7, so the gap that closes the ring is 54 degrees wide and not 51.
    const float a = (360.0f - 6 * 51.0f) * kPi / 180.0f; // the last point at 54 degrees
    ExpectNear(q[6].position, Vector3(std::cos(a), std::sin(a), 0), "51-degree steps");
}

TEST_F(FxTubeTest, UnusablePointCountsPutNoRings)
{
    for (const char* count : {"0", "-4", "361", "2000000000"}) {
        FxList list;
        FxTube* fx = Make(list, Tube(std::string("bad") + count).Key("ringPoints", {count}));
        ASSERT_NE(fx, nullptr);
        fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
        fx->SetPosition(Vector3(0, 0, 10));
        EXPECT_TRUE(fx->Rings().empty()) << count;
        // Drawing a tube that has no rings must simply do nothing.
        fx->Render(1, 0);
        EXPECT_FALSE(fx->UpdateEffect()) << count;
    }
    for (const char* count : {"1", "360"}) {
        FxList list;
        FxTube* fx = Make(list, Tube(std::string("good") + count).Key("ringPoints", {count}));
        ASSERT_NE(fx, nullptr);
        fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
        fx->SetPosition(Vector3(0, 0, 10));
        EXPECT_EQ(fx->Rings().size(), 2u) << count;
        EXPECT_EQ(fx->Rings()[0].points.size(), static_cast<std::size_t>(std::atoi(count)));
    }
}

TEST_F(FxTubeTest, ATubeKeepsTheNewestRingsTheBufferHolds)
{
    FxList list;
    FxTube* fx = Make(list, Tube("long").Key("ringPoints", {"360"}).Key("lifeTime", {"100"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    for (int i = 1; i < 200; ++i) fx->SetPosition(Vector3(0, 0, static_cast<float>(i)));
    // Whole rings that fit into the vertex buffer. The 200 rings put here have their centres at z
    // 0 to 199, so the oldest one kept is at 200 - most.
    const std::size_t most = kPrimVertexCount / 360;
    ASSERT_EQ(fx->Rings().size(), most);
    EXPECT_EQ(fx->Rings().back().centre, Vector3(0, 0, 199));
    EXPECT_EQ(fx->Rings().front().centre, Vector3(0, 0, static_cast<float>(200 - most)));
    std::uint16_t highest = 0;
    for (std::uint16_t i : fx->Indices()) highest = std::max(highest, i);
    // The indices have to be numbered from the oldest ring still kept. If they went on counting
    // dropped rings, the highest would lie beyond the last vertex.
    EXPECT_EQ(highest, most * 360 - 1);
}

TEST_F(FxTubeTest, RingsFadeAndTheListReleasesTheTubeWhenTheLastHasGone)
{
    actFrameTime = 0.15;
    FxList list;
    FxTube* fx = Make(list, Tube("fade")
                                .Key("ringPoints", {"4"})
                                .Key("lifeTime", {"0.3"})
                                .Key("sourceColor", {"1", "0", "0", "1"})
                                .Key("destColor", {"1", "0", "0", "0"}));
    ASSERT_NE(fx, nullptr);
    const FxHandle h = list.HandleOf(fx);
    fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    fx->SetPosition(Vector3(0, 0, 5));
    list.Update();
    EXPECT_FALSE(fx->IsRunning()) << "no global life: it stops running at once, the rings stay";
    // Half of the 0.3 s life has passed: alpha is 255 * 0.5, cut to 127 or 0x7F, and red stays
    // full because both colours have it.
    EXPECT_EQ(fx->Rings()[0].colour, 0x7FFF0000u);
    list.Update(); // age 0.3: the life is over
    list.Update();
    // The tube may be gone from here on, so the handle is asked and fx is no longer used.
    EXPECT_EQ(h.Get(), nullptr) << "no ring left: the list deleted it";

    FxTube* held =
        Make(list, Tube("held").Key("ringPoints", {"4"}).Key("lifeTime", {"5"}).Key("globalLifeTime", {"0.4"}));
    ASSERT_NE(held, nullptr);
    held->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    // Steps of 0.15 s: two make 0.30, below the global life of 0.4, and the third makes 0.45. The
    // rings themselves would last 5 s, so it is the global life that ends the running.
    held->UpdateEffect();
    held->UpdateEffect();
    EXPECT_TRUE(held->IsRunning()) << "the global life keeps it running";
    held->UpdateEffect();
    EXPECT_FALSE(held->IsRunning());
}

TEST_F(FxTubeTest, TranslateMovesTheDrawnTubeOnlyAndAnyFacingGivesARing)
{
    FxList list;
    FxTube* fx = Make(list, Tube("t").Key("ringPoints", {"4"}).Key("transparent", {"2"}).Key("lifeTime", {"5"}));
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->IsTransparent());
    fx->Start(Vector3(), Vector3(0, 0, 1), nullptr);
    const Vector3 before = fx->Rings()[0].points[0].position;
    fx->Translate(Vector3(0, 7, 0));
    EXPECT_EQ(fx->Rings()[0].points[0].position, before + Vector3(0, 7, 0));
    EXPECT_EQ(fx->Rings()[0].centre, Vector3());
    fx->SetPosition(Vector3(0, 0, 3));
    EXPECT_EQ(fx->Rings()[1].centre, Vector3(0, 0, 3)) << "new rings go where they are asked";

    // Straight up, straight down and no direction at all are the facings from which a sideways
    // axis cannot be had by crossing with the up vector. The ring must still be finite and have
    // its full radius.
    for (const Vector3& facing : {Vector3(0, 1, 0), Vector3(0, -1, 0), Vector3()}) {
        TubeRing ring;
        ring.Place(facing, 6, 2.0f);
        for (const TubePoint& p : ring.points) {
            // One sum covers three coordinates, since an infinite or undefined value in one of
            // them makes the sum not finite.
            EXPECT_TRUE(std::isfinite(p.position.x + p.position.y + p.position.z));
            EXPECT_NEAR(p.position.Length(), 2.0f, 1e-4f);
        }
    }
}

class FxTubeDrawTest : public fxdraw::FxDrawFixture {
protected:
    FxTubeDrawTest() : cwd_(dir_.path()) {}
    void TearDown() override
    {
        // The registry is global, so it is emptied here to keep textures from reaching the next
        // test.
        textureRegistry.Clear();
        FxDrawFixture::TearDown();
    }
    // Declared before cwd_ because cwd_ is built from its path.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxTubeDrawTest, TheTubeJoinsItsRingsInTheBlendedPass)
{
    FxList list;
    FxTube* fx = MakeTube(list,
                          Tube("draw")
                              .Key("ringPoints", {"16"})
                              .Key("size", {"10"})
                              .Key("lifeTime", {"1"})
                              .Key("sourceColor", {"0", "0", "1", "1"})
                              .Key("destColor", {"0", "0", "1", "1"}),
                          dir_.path());
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(80, 20, -0.5f), Vector3(0, 1, 0), nullptr);
    for (int y = 40; y <= 100; y += 20) fx->SetPosition(Vector3(80, static_cast<float>(y), -0.5f));
    fx->Render(0, 0);
    fx->Render(2, 0);
    fx->Render(1, 0);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 60), 0x0000FFu);
    // The tube covers x 70 to 90 and y 20 to 100. This sample and the next are 8 units off the
    // axis and 5 from the ends; the grey ones lie 5 units outside.
    EXPECT_EQ(At(img, 72, 25), 0x0000FFu);
    EXPECT_EQ(At(img, 88, 95), 0x0000FFu);
    EXPECT_EQ(At(img, 80, 15), fxdraw::kGrey);
    EXPECT_EQ(At(img, 80, 105), fxdraw::kGrey);
    EXPECT_EQ(At(img, 95, 60), fxdraw::kGrey) << "radius 10";
}

} // namespace
