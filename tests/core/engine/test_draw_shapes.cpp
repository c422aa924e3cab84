// The second layer of immediate drawing, drawn through the real device in HUD pixels and read back.
#include "DisplayTestUtil.h"

#include <algorithm>

#include "core/engine/Draw.h"
#include "core/math/Geometry.h"

using displaytest::DisplayFixture;

namespace {

// Each test draws shapes into one open scene at HUD coordinates, then reads the frame back and
// compares single pixels with the shape's colour or the background. The fixture opens the window,
// begins the scene and the HUD in SetUp, so a test only draws, calls Finish once and samples. Row
// turns a HUD height into an image row, since HUD y grows upward and image rows grow downward.
// Culling is part of what is tested, so tests about position or size switch it off first.
constexpr std::uint32_t kShapesBackground = 0x202020u;

// The game camera of an active location, for the standing quads.
class CameraHost : public GeometryPort {
public:
    bool GetWorldViewProjection(Matrix43&) override { return false; }
    bool GetScreenMapping(ScreenMapping&) override { return false; }
    bool GetActiveCameraPosition(Vector3& out) override
    {
        // The position is written even when inactive, so only the return value can tell the
        // drawing code to skip the quad.
        out = camera;
        return active;
    }
    Vector3 camera;
    bool active = true;
};

class DrawShapesTest : public DisplayFixture {
protected:
    void SetUp() override
    {
        DisplayFixture::SetUp();
        OpenWindowed();
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u | kShapesBackground, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        BeginHUD();
        // Set after BeginHUD so that this cull mode is the one in force when the shapes are drawn.
        renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    }
    void TearDown() override
    {
        // A test's host is a local of its body, so the port must not keep pointing at it.
        ports::SetGeometryPort(nullptr);
        DisplayFixture::TearDown();
    }
    std::vector<std::uint32_t> Finish()
    {
        renderDevice->EndScene();
        return ReadBack();
    }
    // HUD y 0 is the bottom row, kHeight - 1.
    static int Row(int hudY) { return kHeight - 1 - hudY; }
    // The corners run counter-clockwise with y upward, so under D3DCULL_CW a quad shows only if
    // its function keeps this order.
    static void Square(Vector3 q[4], float x, float y, float s)
    {
        q[0] = Vector3(x, y, 0);
        q[1] = Vector3(x + s, y, 0);
        q[2] = Vector3(x + s, y + s, 0);
        q[3] = Vector3(x, y + s, 0);
    }
};

TEST_F(DrawShapesTest, QuadsShowOneFaceEachUnderCulling)
{
    Vector3 q[4];
    Square(q, 10, 10, 20);
    DrawPrimQuadFlat(q, 0xffff0000u);
    Square(q, 40, 10, 20);
    DrawPrimQuadFlat2(q, 0xff00ff00u);
    Square(q, 70, 10, 20);
    const std::uint32_t colours[4] = {0xff0000ffu, 0xff0000ffu, 0xff0000ffu, 0xff0000ffu};
    DrawPrimQuad(q, colours);
    Square(q, 100, 10, 20);
    DrawPrimQuad2(q, colours);
    Square(q, 130, 10, 20);
    DrawPrimQuadColors(q, colours);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 20, Row(20)), 0xff0000u);
    EXPECT_EQ(Pixel(img, 50, Row(20)), kShapesBackground) << "the other face is culled";
    EXPECT_EQ(Pixel(img, 80, Row(20)), 0x0000ffu);
    EXPECT_EQ(Pixel(img, 110, Row(20)), kShapesBackground);
    EXPECT_EQ(Pixel(img, 140, Row(20)), kShapesBackground) << "the two-triangle form winds like the 2 forms";
}

TEST_F(DrawShapesTest, CentredRectanglesTurnAboutTheirCentre)
{
    // Without culling, a missing pixel can only mean a wrong place or size, not a wrong winding.
    renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // A 41 x 11 bar turned by 90 degrees about its centre (30, 30) stands 11 wide and 41 high.
    DrawPrimRectCentered(Vector3(10, 25, 0), 41, 11, 90.0f, 0xffffffffu);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 30, Row(48)), 0xffffffu);
    EXPECT_EQ(Pixel(img, 30, Row(12)), 0xffffffu);
    // The unturned bar spans x 10 to 51 and would cover 12 and 48; turned, it spans about 25 to
    // 36.
    EXPECT_EQ(Pixel(img, 12, Row(30)), kShapesBackground);
    EXPECT_EQ(Pixel(img, 48, Row(30)), kShapesBackground);
}

TEST_F(DrawShapesTest, SolidBoxesFillTheirOutlineAndTakeAMatrix)
{
    renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    DrawPrimSolidBox(Vector3(10, 10, 0), Vector3(30, 40, 0.5f), 0xffff00ffu);
    Matrix43 shift;
    // Only the translation is set, so the box's x range 10 to 30 becomes 110 to 130.
    shift.t = Vector3(100, 0, 0);
    DrawPrimSolidBox(Vector3(10, 10, 0), Vector3(30, 40, 0.5f), 0xff00ffffu, &shift);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 20, Row(25)), 0xff00ffu);
    EXPECT_EQ(Pixel(img, 120, Row(25)), 0x00ffffu);
    EXPECT_EQ(Pixel(img, 60, Row(25)), kShapesBackground);
}

TEST_F(DrawShapesTest, StandingQuadsNeedAnActiveLocation)
{
    renderDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    // In HUD pixels the quad stands in the x-y plane when the camera looks along z.
    CameraHost host;
    host.camera = Vector3(40, 0, -100);
    host.active = false;
    ports::SetGeometryPort(&host);
    DrawPrimStandingQuad(Vector3(80, 20, 0), 40, 30, 0xffffff00u);
    host.active = true;
    // The point is the middle of the bottom edge: x runs from 30 to 50 and y from 60 to 90, so 33
    // is inside and 53 outside.
    DrawPrimStandingQuad(Vector3(40, 60, 0), 20, 30, 0xffffff00u);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(Pixel(img, 80, Row(30)), kShapesBackground) << "no location: nothing drawn";
    EXPECT_EQ(Pixel(img, 40, Row(75)), 0xffff00u);
    EXPECT_EQ(Pixel(img, 33, Row(75)), 0xffff00u);
    EXPECT_EQ(Pixel(img, 53, Row(75)), kShapesBackground);
}

} // namespace
