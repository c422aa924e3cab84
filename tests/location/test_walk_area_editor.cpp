// The walk-area editor view through the real render device, headless: drawing read back as
// pixels, picking triangles and vertices under a camera looking down, and the sketch editor driven
// by injected mouse and key events.
#include <gtest/gtest.h>

#include "EditorInputTestUtil.h"
#include "location/WalkArea.h"
#include "rendev/D3DDefs.h"

namespace {

using platform::Event;
using platform::EventType;

class WalkAreaEditorTest : public editortest::TopDownEditorFixture {
protected:
    // Drags an edge from a to b with the left button, one Build per frame.
    void DrawEdge(Area& area, const Vector3& a, const Vector3& b)
    {
        const Vector3 sa = Screen(a), sb = Screen(b);
        const int ax = Px(sa.x), ay = Px(sa.y), bx = Px(sb.x), by = Px(sb.y);
        Frame({MouseAt(ax, ay), Press(ax, ay, Mouse::kLeft, Mouse::kLeft)});
        area.Build(nullptr);
        Frame({MouseAt(bx, by, Mouse::kLeft)});
        area.Build(nullptr);
        Frame({Release(bx, by, Mouse::kLeft, 0)});
        area.Build(nullptr);
    }
};

// Two triangles over the square (-20..20) x (-20..20): 0 on the lower right, 1 on the upper left.
void Square(Area& a)
{
    a.vertices = {Vector3(-20, 0, -20), Vector3(-20, 0, 20), Vector3(20, 0, -20), Vector3(20, 0, 20)};
    a.AppendFaceTriangle(0, 1, 2); // A(-20,-20), B(-20,20), C(20,-20): wound positively
    a.AppendFaceTriangle(2, 1, 3);
    a.committedCount = 2;
    a.BuildAdjacency();
}

TEST_F(WalkAreaEditorTest, DrawsTrianglesTintedAndTheMaskedOneRed)
{
    Area a(kLocationAreaPreviewColour, kLocationAreaTriangleColour, kLocationAreaHoverColour);
    Square(a);
    a.triangles[1].walkMask = 1; // not every walker may enter: red
    mouse.SetPosition(0, 0);     // the cursor away from the area: nothing hovered
    renderDevice->BeginScene();
    renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
    renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    a.Draw();
    renderDevice->EndScene();
    const auto img = ReadBack();
    ASSERT_FALSE(img.empty());
    const Vector3 open = Screen(Vector3(8, 0, -12));
    const Vector3 masked = Screen(Vector3(-8, 0, 12));
    const Vector3 outside = Screen(Vector3(40, 0, 40));
    const std::uint32_t po = Pixel(img, static_cast<int>(open.x), static_cast<int>(open.y));
    const std::uint32_t pm = Pixel(img, static_cast<int>(masked.x), static_cast<int>(masked.y));
    // Pixels read back as 0xRRGGBB. 0x5096FF96 blended over black: green strongest;
    // 0x88FF0000: red only.
    EXPECT_GT((po >> 8) & 0xff, (po >> 16) & 0xff) << std::hex << po;
    EXPECT_GT((po >> 8) & 0xff, 0x40u) << std::hex << po;
    EXPECT_GT((pm >> 16) & 0xff, 0x60u) << std::hex << pm;
    EXPECT_EQ(pm & 0xffff, 0u) << std::hex << pm;
    EXPECT_EQ(Pixel(img, static_cast<int>(outside.x), static_cast<int>(outside.y)), 0u);
}

TEST_F(WalkAreaEditorTest, PicksTrianglesAndVertices)
{
    Area a(kLocationAreaPreviewColour, kLocationAreaTriangleColour, kLocationAreaHoverColour);
    Square(a);
    const Vector3 s0 = Screen(Vector3(8, 0, -12));
    const Vector3 s1 = Screen(Vector3(-8, 0, 12));
    Vector3 hit;
    EXPECT_EQ(a.PickTriangle(static_cast<int>(s0.x), static_cast<int>(s0.y), nullptr, &hit, 0, false), 0);
    EXPECT_NEAR(hit.y, 0.0f, 1e-3f);
    EXPECT_EQ(a.PickTriangle(static_cast<int>(s1.x), static_cast<int>(s1.y), nullptr, nullptr, 0, false), 1);
    a.triangles[1].walkFlags = 2;
    EXPECT_EQ(a.PickTriangle(static_cast<int>(s1.x), static_cast<int>(s1.y), nullptr, nullptr, 2, false), -1);
    a.triangles[1].blocked = 1;
    EXPECT_EQ(a.PickTriangle(static_cast<int>(s1.x), static_cast<int>(s1.y), nullptr, nullptr, 0, true), -1);
    EXPECT_EQ(a.PickTriangle(0, 0, nullptr, nullptr, 0, false), -1);
    a.committedCount = 0; // preview triangles are never picked
    EXPECT_EQ(a.PickTriangle(static_cast<int>(s0.x), static_cast<int>(s0.y), nullptr, nullptr, 0, false), -1);

    // A point 8 pixels off vertex 3 on both axes picks it; 8.5 pixels off does not.
    const Vector3 v = Screen(a.vertices[3]);
    Vector3 near8, near85;
    ScreenToWorld(Vector3(v.x + 8.0f, v.y + 8.0f, v.z), &near8);
    ScreenToWorld(Vector3(v.x + 8.5f, v.y, v.z), &near85);
    EXPECT_EQ(a.PickVertex(near8, -1), 3);
    EXPECT_EQ(a.PickVertex(near85, -1), -1);
    EXPECT_EQ(a.PickVertex(near8, 3), -1);
    // While sketch edges exist, only vertices at the point's height count.
    a.edges = {0, 1};
    Vector3 higher = near8;
    higher.y += 0.001f;
    EXPECT_EQ(a.PickVertex(higher, -1), -1);
    EXPECT_EQ(a.PickVertex(near8, -1), 3);
}

TEST_F(WalkAreaEditorTest, SketchedOutlineBecomesATriangleOnEnter)
{
    Area a(kSketchAreaPreviewColour, kSketchAreaTriangleColour, kSketchAreaHoverColour);
    const Vector3 pa(0, 0, 0), pb(0, 0, 20), pc(20, 0, 0);
    DrawEdge(a, pa, pb);
    DrawEdge(a, pb, pc);
    DrawEdge(a, pc, pa);
    EXPECT_EQ(a.edges.size(), 6u);
    EXPECT_EQ(a.vertices.size(), 3u) << "the second and third edges snapped to the existing vertices";
    EXPECT_EQ(a.committedCount, 0);
    EXPECT_EQ(a.TriangleCount(), 1) << "one preview triangle";

    // A click without moving adds no edge.
    const Vector3 s = Screen(Vector3(30, 0, 30));
    const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
    Frame({Event::MouseButton(EventType::MouseDown, x, y, Mouse::kLeft, Mouse::kLeft)});
    a.Build(nullptr);
    Frame({Event::MouseButton(EventType::MouseUp, x, y, Mouse::kLeft, 0)});
    a.Build(nullptr);
    EXPECT_EQ(a.edges.size(), 6u);

    const std::uint16_t enter = ScanOf(Keyboard::kKEnter); // "enter" is held with either Enter key
    ASSERT_NE(enter, 0);
    Frame({Event::KeyDown(enter)});
    a.Build(nullptr);
    Frame({Event::KeyUp(enter)});
    EXPECT_EQ(a.committedCount, 1);
    EXPECT_TRUE(a.edges.empty());
    EXPECT_EQ(a.vertices.size(), 3u) << "the committed triangle keeps its vertices";
    a.Build(nullptr);
    EXPECT_EQ(a.TriangleCount(), 1) << "no preview without sketch edges";
}

} // namespace
