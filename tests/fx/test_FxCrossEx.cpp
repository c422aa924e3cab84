// Crossed ribbon trails ("fxcrossEx"): emission in both modes, the node frames and their turn,
// the colour fade, the index lists, the node limit, deviation on a copy of the mover's point,
// moving without emitting, the end, and the ribbon drawn through the real device.
#include <cmath>
#include <set>

#include "FxDrawUtil.h"
#include "FxTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "fx/FxCrossEx.h"
#include "fx/FxList.h"
#include "graphics/TextureRegistry.h"
#include "tools/fx/EffectFile.h"

namespace {

fxgen::EffectFileDescription Ribbon(const std::string& name)
{
    fxgen::EffectFileDescription d;
    d.name = name;
    d.kind = "fxcrossEx";
    return d;
}

// Shared by both fixtures, which have different bases. It writes the file under root, but the list
// opens it by relative path, so root must be the current directory. The list owns the effect
// returned.
FxCrossEx* MakeRibbon(FxList& list, const fxgen::EffectFileDescription& d, const std::filesystem::path& root)
{
    std::string error;
    EXPECT_TRUE(fxgen::WriteEffectFile(d, root.string(), &error)) << error;
    auto* fx = dynamic_cast<FxCrossEx*>(list.Create(d.Path()));
    EXPECT_NE(fx, nullptr) << d.Path();
    return fx;
}

// Catches the NaN or infinity that normalizing a zero-length vector would leave in a node.
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class FxCrossExTest : public fxtest::FxTest {
protected:
    FxCrossEx* Make(FxList& list, const fxgen::EffectFileDescription& d) { return MakeRibbon(list, d, dir_.path()); }
    // Vertex 0 is the centre of a node and vertices 1 to 4 are its corners, so these are the
    // heights the nodes were emitted at, oldest first.
    static std::vector<float> Ys(const FxCrossEx& fx)
    {
        std::vector<float> out;
        for (const auto& n : fx.Nodes()) out.push_back(n.vertices[0].position.y);
        return out;
    }
};

TEST_F(FxCrossExTest, TheNormalModeEmitsEveryTwoUnitsAndTheBunchModeOncePerMove)
{
    FxList list;
    FxCrossEx* fx = Make(list, Ribbon("n").Key("lifeTime", {"5"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(), nullptr);
    // Like the crossed beams, the emitter steps while more than one step is left, here with a
    // fixed step of 2: a move to 7 stops at 6 and keeps 1 for the next move.
    fx->SetPosition(Vector3(0, 7, 0));
    EXPECT_EQ(Ys(*fx), (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(fx->GetPosition(), Vector3(0, 6, 0));
    fx->SetPosition(Vector3(0, 8, 0)); // 2 from the last node: not below 2
    EXPECT_EQ(fx->Nodes().size(), 3u);
    fx->SetPosition(Vector3(0, 9, 0));
    EXPECT_EQ(Ys(*fx), (std::vector<float>{2, 4, 6, 8}));
    EXPECT_EQ(fx->GetDirection(), Vector3(0, 1, 0)) << "the last direction of travel";

    FxCrossEx* b = Make(list, Ribbon("b").Key("bunch", {"1"}).Key("lifeTime", {"5"}));
    ASSERT_NE(b, nullptr);
    b->Start(Vector3(), Vector3(), nullptr);
    // The distance plays no part in this mode: a move of 0.5 and one of 29 give one node each,
    // placed exactly on the point asked for.
    for (float y : {0.5f, 1.0f, 30.0f}) b->SetPosition(Vector3(0, y, 0));
    EXPECT_EQ(Ys(*b), (std::vector<float>{0.5f, 1.0f, 30.0f}));
    EXPECT_EQ(b->GetPosition(), Vector3()) << "the bunch mode leaves the emitter where it is";
}

TEST_F(FxCrossExTest, DeviationScattersLaterNodesButNeverTheMoversPoint)
{
    FxList list;
    const auto d = Ribbon("dev").Key("bunch", {"1"}).Key("lifeTime", {"5"}).Key("flyDeviation", {"3"});
    FxCrossEx* a = Make(list, d);
    FxCrossEx* b = Make(list, d);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<FxHandle> owner{list.HandleOf(a), list.HandleOf(b)};
    a->Start(Vector3(), Vector3(), nullptr);
    b->Start(Vector3(), Vector3(), nullptr);
    std::set<float> scattered;
    for (int i = 1; i <= 10; ++i) {
        const Vector3 point(0, 10.0f * static_cast<float>(i), 0);
        // One point is handed by pointer to both effects. An effect that scattered it in place
        // would pass its own deviation on to the next effect and back to the caller, so it has to
        // work on a copy. A fresh copy in each round keeps the rounds independent.
        Vector3 shared = point;
        MoveFxList(owner, &shared, nullptr);
        EXPECT_EQ(shared, point) << "the point given to every effect stays as it was";
        for (FxCrossEx* fx : {a, b}) {
            const Vector3 c = fx->Nodes().back().vertices[0].position;
            if (i <= 2) {
                EXPECT_EQ(c, point) << "the first two nodes sit on their points";
                continue;
            }
            // The deviation of 3 is a limit on each axis separately, to either side of the point.
            EXPECT_LE(std::fabs(c.x), 3.0f);
            EXPECT_LE(std::fabs(c.y - point.y), 3.0f);
            scattered.insert(c.x);
        }
    }
    // Eight scattered moves of two effects give 16 values of x. Asking for more than 4 different
    // ones leaves room for repeats and still fails if the nodes share one offset.
    EXPECT_GT(scattered.size(), 4u) << "later nodes are scattered";
}

TEST_F(FxCrossExTest, NodesStandAcrossTheFlightAndInnerNodesTurnToTheMeanDirection)
{
    FxList list;
    FxCrossEx* fx = Make(list, Ribbon("t").Key("bunch", {"1"}).Key("lifeTime", {"5"}).Key("size", {"2"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(), nullptr);
    fx->SetPosition(Vector3(0, 0, 10)); // along z
    fx->SetPosition(Vector3(0, 0, 20));
    // Taken by value, because the next move rebuilds this node and the old corners are needed for
    // comparison.
    const FxCrossExNode second = fx->Nodes()[1];
    // Along z: side = y x z = x, up = z x x = y.
    EXPECT_EQ(second.vertices[1].position, Vector3(-2, 2, 20));
    // Corners 1 and 3 lie opposite each other, size 2 from the centre along both side and up.
    EXPECT_EQ(second.vertices[3].position, Vector3(2, -2, 20));
    // The node at z = 20 now lies between a segment along z and one along x. It faces their mean,
    // halfway between the two, so its side y x (1, 0, 1) points along (1, 0, -1), with x and z
    // equal and opposite.
    fx->SetPosition(Vector3(10, 0, 20)); // a right turn
    const FxCrossExNode& turned = fx->Nodes()[1];
    EXPECT_NE(turned.vertices[1].position, second.vertices[1].position) << "faces the mean of its segments";
    const Vector3 side = turned.vertices[4].position - turned.vertices[1].position; // 2 size along side
    EXPECT_NEAR(side.x, -side.z, 1e-4f) << "turned by half the corner";
    // The oldest node has no segment before it, so there is no mean to turn to.
    EXPECT_EQ(fx->Nodes()[0].vertices[1].position, Vector3(-2, 2, 10)) << "the oldest node keeps its frame";

    struct Case {
        const char* what;
        Vector3 direction;
    };
    // The side comes from a cross product with the y axis, which vanishes when the flight runs
    // along y or has no direction. These cases need a substitute axis, and the result must still
    // be a full square.
    for (const Case& k : {Case{"up", Vector3(0, 1, 0)}, Case{"down", Vector3(0, -1, 0)},
                          Case{"nearly up", Vector3(0, 1, 1e-7f)}, Case{"none", Vector3()}}) {
        FxCrossExNode node;
        node.Build(Vector3(1, 1, 1), k.direction, 2.0f);
        for (const auto& v : node.vertices) EXPECT_TRUE(Finite(v.position)) << k.what;
        const Vector3 diagonal = node.vertices[3].position - node.vertices[1].position;
        // With size 2 the square is 4 wide, so its diagonal is 4 times the root of 2, about 5.66.
        // A collapsed node would be finite as well but fail here.
        EXPECT_NEAR(diagonal.Length(), 4.0f * std::sqrt(2.0f), 1e-3f) << k.what;
    }
}

TEST_F(FxCrossExTest, NodesFadeFromTheirSourceColoursAndGoAtTheEndOfTheirLife)
{
    // Half of the node life set below, so the first update lands exactly in the middle of the
    // fade.
    actFrameTime = 0.15;
    FxList list;
    FxCrossEx* fx = Make(list, Ribbon("fade")
                                   .Key("bunch", {"1"})
                                   .Key("lifeTime", {"0.3"})
                                   .Key("sourceColorInside", {"1", "0", "0", "1"})
                                   .Key("destColorInside", {"1", "0", "0", "0"})
                                   .Key("sourceColorOutside", {"0", "0", "1", "1"})
                                   .Key("destColorOutside", {"0", "1", "1", "1"}));
    ASSERT_NE(fx, nullptr);
    const FxHandle h = list.HandleOf(fx);
    fx->Start(Vector3(), Vector3(), nullptr);
    fx->SetPosition(Vector3(0, 5, 0));
    fx->SetPosition(Vector3(0, 10, 0));
    EXPECT_FALSE(fx->uniformColor);
    EXPECT_EQ(fx->Nodes()[0].insideColor, 0xFFFF0000u);
    list.Update();
    // Not running does not mean gone: the nodes are still fading, and the list keeps the effect
    // until the last one has left.
    EXPECT_FALSE(fx->IsRunning()) << "without a global life it stops running at once";
    // Halfway, the inside alpha falls from 255 to 127, which is 0x7F. Outside, green rises from 0
    // to the same 0x7F while blue and alpha stay full.
    EXPECT_EQ(fx->Nodes()[0].insideColor, 0x7FFF0000u);
    EXPECT_EQ(fx->Nodes()[0].outsideColor, 0xFF007FFFu);
    // A node goes as soon as its age reaches its life, in the same update, unlike the crossed
    // beams, which take one update more.
    list.Update(); // age 0.3: gone
    EXPECT_EQ(h.Get(), nullptr) << "no node left: the list deleted it";
}

TEST_F(FxCrossExTest, EqualInsideAndOutsideColoursNeedHalfTheIndices)
{
    FxList list;
    FxCrossEx* uniform = Make(list, Ribbon("u").Key("bunch", {"1"}).Key("lifeTime", {"5"}));
    // One differing end colour is enough to lose the uniform case, even though the source colours
    // are equal.
    FxCrossEx* split = Make(
        list, Ribbon("s").Key("bunch", {"1"}).Key("lifeTime", {"5"}).Key("destColorOutside", {"0", "0", "0", "0"}));
    ASSERT_NE(uniform, nullptr);
    ASSERT_NE(split, nullptr);
    EXPECT_TRUE(uniform->uniformColor);
    EXPECT_FALSE(split->uniformColor);
    for (FxCrossEx* fx : {uniform, split}) {
        fx->Start(Vector3(), Vector3(), nullptr);
        // The first move goes to the start point itself and still emits a node, so four moves give
        // four nodes and three segments.
        for (int i = 0; i < 4; ++i) fx->SetPosition(Vector3(0, static_cast<float>(i), 0));
    }
    // A segment has two crossing quads, one on each diagonal of the square. With one colour a quad
    // runs from corner to corner: 2 quads of 6 indices make 12. With two colours each quad is
    // split at the centre vertex, which has the inside colour, and that doubles it to 24.
    EXPECT_EQ(uniform->Indices().size(), 3u * 12u);
    EXPECT_EQ(split->Indices().size(), 3u * 24u);
    // A node has five vertices, so vertex v of node n has index 5n + v. The first quad joins
    // corners 3 and 1 of node 0 to the same corners of node 1, at 5 + 3 = 8 and 5 + 1 = 6.
    EXPECT_EQ(std::vector<std::uint16_t>(uniform->Indices().begin(), uniform->Indices().begin() + 6),
              (std::vector<std::uint16_t>{3, 1, 8, 8, 1, 6}));
    // Index 24 starts the second segment: 5 is the centre of node 1, 6 its corner 1, and 10 the
    // centre of node 2.
    EXPECT_EQ(std::vector<std::uint16_t>(split->Indices().begin() + 24, split->Indices().begin() + 27),
              (std::vector<std::uint16_t>{5, 6, 10}));
}

TEST_F(FxCrossExTest, ALongRibbonKeepsTheNewestNodesTheBufferHolds)
{
    FxList list;
    FxCrossEx* fx = Make(list, Ribbon("long").Key("bunch", {"1"}).Key("lifeTime", {"100"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(), nullptr);
    // 500 more than fit. The node of move i stands at height i, so after the oldest 500 are
    // dropped the front node must be at 500.
    const int moves = static_cast<int>(FxCrossEx::kMaxNodes) + 500;
    for (int i = 0; i < moves; ++i) fx->SetPosition(Vector3(0, static_cast<float>(i), 0));
    ASSERT_EQ(fx->Nodes().size(), FxCrossEx::kMaxNodes);
    EXPECT_EQ(fx->Nodes().front().vertices[0].position.y, 500.0f);
    // Indices are 16 bits wide and count from the oldest node kept, not from the first ever
    // emitted. The highest is then the last vertex of the last node, and a wrapped index would
    // make it miss that value.
    std::uint16_t highest = 0;
    for (std::uint16_t i : fx->Indices()) highest = std::max(highest, i);
    EXPECT_EQ(highest, FxCrossEx::kMaxNodes * 5 - 1) << "no index wrapped";
    fx->UpdateEffect();
    EXPECT_EQ(fx->Nodes().size(), FxCrossEx::kMaxNodes);

    FxCrossEx* far = Make(list, Ribbon("far").Key("lifeTime", {"100"}));
    ASSERT_NE(far, nullptr);
    far->Start(Vector3(), Vector3(), nullptr);
    // The limit has to hold within a single move too, and the newest nodes survive: stepping stops
    // once no more than 2 is left, so the last node is about 2 short of the target.
    far->SetPosition(Vector3(0, 1.0e7f, 0)); // millions of steps of 2
    EXPECT_EQ(far->Nodes().size(), FxCrossEx::kMaxNodes);
    EXPECT_NEAR(far->Nodes().back().vertices[0].position.y, 1.0e7f - 2.0f, 2.0f);
}

TEST_F(FxCrossExTest, MovingTheEmitterEmitsNothingAndLeavesTheNodes)
{
    FxList list;
    FxCrossEx* fx = Make(list, Ribbon("m").Key("lifeTime", {"5"}));
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(), Vector3(), nullptr);
    fx->SetPosition(Vector3(0, 5, 0)); // nodes at 2 and 4
    // The shift is measured from the last point asked for, (0, 5, 0), and not from the emitter,
    // which stopped at (0, 4, 0). It is therefore (100, 0, 0), and the emitter keeps its height of
    // 4.
    fx->MoveTo(Vector3(100, 5, 0));    // 100 along x from the last point asked for
    EXPECT_EQ(Ys(*fx), (std::vector<float>{2, 4}));
    EXPECT_EQ(fx->Nodes()[0].vertices[0].position.x, 0.0f);
    EXPECT_EQ(fx->GetPosition(), Vector3(100, 4, 0));
    fx->Translate(Vector3(0, 10, 0));
    EXPECT_EQ(fx->GetPosition(), Vector3(100, 14, 0));
    // The emitter is at height 14, so steps of 2 towards 19 give nodes at 16 and 18. Had the moves
    // been taken as flight, there would be nodes along the 100 units in between.
    fx->SetPosition(Vector3(100, 19, 0)); // measured from the moved emitter
    EXPECT_EQ(Ys(*fx), (std::vector<float>{2, 4, 16, 18}));
}

class FxCrossExDrawTest : public fxdraw::FxDrawFixture {
protected:
    FxCrossExDrawTest() : cwd_(dir_.path()) {}
    void TearDown() override
    {
        textureRegistry.Clear();
        FxDrawFixture::TearDown();
    }
    // Declared before cwd_, which is built from its path and must be destroyed first.
    testutil::TempDir dir_;
    testutil::ScopedCwd cwd_;
};

TEST_F(FxCrossExDrawTest, TheRibbonCoversItsNodesAndFadesWithThem)
{
    const double saved = actFrameTime;
    actFrameTime = 0.5;
    FxList list;
    FxCrossEx* fx = MakeRibbon(list,
                               Ribbon("draw")
                                   .Key("bunch", {"1"})
                                   .Key("lifeTime", {"1"})
                                   .Key("size", {"6"})
                                   .Key("sourceColorInside", {"1", "1", "1", "1"})
                                   .Key("sourceColorOutside", {"1", "1", "1", "1"})
                                   .Key("destColorInside", {"1", "1", "1", "0"})
                                   .Key("destColorOutside", {"1", "1", "1", "0"}),
                               dir_.path());
    ASSERT_NE(fx, nullptr);
    fx->Start(Vector3(80, 20, -0.5f), Vector3(), nullptr);
    // Four nodes at y = 40, 60, 80 and 100. The start at y = 20 emits nothing, so the ribbon
    // begins at 40.
    for (int y = 40; y <= 100; y += 20) fx->SetPosition(Vector3(80, static_cast<float>(y), -0.5f));
    // Blending has to be on for the second picture, where the alpha is what shows the fade.
    Blend();
    fx->Render(1, 0);
    auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(At(img, 80, 60), 0xFFFFFFu);
    // The corners reach 6 to each side of x = 80, so 84 is covered, while 95 below is well
    // outside.
    EXPECT_EQ(At(img, 84, 50), 0xFFFFFFu) << "the square's diagonal quads reach the side";
    EXPECT_EQ(At(img, 80, 35), fxdraw::kGrey) << "nothing before the oldest node";
    EXPECT_EQ(At(img, 80, 105), fxdraw::kGrey) << "nothing past the newest node";
    EXPECT_EQ(At(img, 95, 60), fxdraw::kGrey);

    // At 0.5 s of a 1 s life the alpha is one half. One layer of white leaves half of the
    // background and the second leaves a quarter, so the blue channel should be (3 * 255 + 64) /
    // 4, about 207.
    list.Update(); // half of the life: half alpha
    renderDevice->BeginScene();
    renderDevice->Clear(D3DCLEAR_TARGET, 0xff000000u | fxdraw::kGrey, 1.0f, 0);
    fx->Render(1, 0);
    img = Finish();
    // Seen from the side the two diagonal quads lie over each other: two layers of half alpha.
    EXPECT_NEAR(static_cast<int>(At(img, 80, 60) & 0xFF), (3 * 0xFF + 0x40) / 4, 3);
    // The second half second brings the nodes to the end of their life. The list deletes the
    // effect in this update, and fx is no longer valid.
    list.Update();
    EXPECT_EQ(list.Count(), 0u) << "faded out and deleted";
    actFrameTime = saved;
}

} // namespace
