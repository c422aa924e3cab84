// The collision-solid editor driven by injected input through the real render device, headless:
// the list keys, the outline turned into a prism, the vertex drags, the drawing read back as
// pixels, and the save and reload keys through the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "CDOTestUtil.h"
#include "EditorInputTestUtil.h"
#include "LocationTestUtil.h"
#include "core/engine/LocationsPort.h"
#include "location/CDO.h"
#include "location/LocationSubsystem.h"
#include "location/SolidEditor.h"
#include "location/WalkArea.h"
#include "rendev/D3DDefs.h"

namespace {

using editortest::Event;

using cdotest::Box;

class SolidEditorTest : public editortest::TopDownEditorFixture {
protected:
    void SetUp() override
    {
        TopDownEditorFixture::SetUp();
        ResetList();
    }
    void TearDown() override
    {
        ResetList();
        CDOEditor::SetEnabled(false);
        TopDownEditorFixture::TearDown();
    }
    static void ResetList()
    {
        cdoList.Clear();
        cdoList.currentSolid = 0;
        cdoFileName.clear();
    }

    // One frame: the input, then the editor.
    void Step(std::initializer_list<Event> events)
    {
        Frame(events);
        CDOEditor::Frame(nullptr);
    }
    void Tap(int code)
    {
        Step({KeyDown(code)});
        Step({KeyUp(code)});
    }
    // Tap with a modifier held.
    void TapWith(int modifier, int code)
    {
        Step({KeyDown(modifier), KeyDown(code)});
        Step({KeyUp(code), KeyUp(modifier)});
    }
    void DrawEdge(const Vector3& a, const Vector3& b)
    {
        const Vector3 sa = Screen(a), sb = Screen(b);
        Step({MouseAt(Px(sa.x), Px(sa.y)), Press(Px(sa.x), Px(sa.y), Mouse::kLeft, Mouse::kLeft)});
        Step({MouseAt(Px(sb.x), Px(sb.y), Mouse::kLeft)});
        Step({Release(Px(sb.x), Px(sb.y), Mouse::kLeft, 0)});
    }
    // The square (-20..20) x (-20..20) on the floor sketched one-sided, wound so that it has faces.
    void SketchSquare()
    {
        const Vector3 a(-20, 0, -20), b(-20, 0, 20), c(20, 0, 20), d(20, 0, -20);
        DrawEdge(a, b);
        DrawEdge(b, c);
        DrawEdge(c, d);
        DrawEdge(d, a);
    }
    CDO& Current() { return *cdoList.solids.at(static_cast<std::size_t>(cdoList.currentSolid)); }
};

TEST_F(SolidEditorTest, ListKeysAppendStepAndRemoveSolids)
{
    Step({});
    ASSERT_EQ(cdoList.solids.size(), 1u) << "an empty list gets a solid at once";
    EXPECT_EQ(cdoList.currentSolid, 0);
    EXPECT_NE(Current().outline, nullptr) << "a solid without vertices is sketched as an outline";
    Tap(Code("ins"));
    Tap(Code("ins"));
    ASSERT_EQ(cdoList.solids.size(), 3u);
    EXPECT_EQ(cdoList.currentSolid, 2);

    const struct {
        bool back;
        int expected;
    } steps[] = {{false, 0}, {true, 2}, {true, 1}, {false, 2}, {false, 0}, {true, 2}};
    for (const auto& s : steps) {
        if (s.back)
            TapWith(Keyboard::kCtrl, Code("tab"));
        else
            Tap(Code("tab"));
        EXPECT_EQ(cdoList.currentSolid, s.expected) << (s.back ? "ctrl+tab" : "tab");
    }

    Tap(Code("del")); // removes solid 2; the index falls back to 0
    EXPECT_EQ(cdoList.solids.size(), 2u);
    EXPECT_EQ(cdoList.currentSolid, 0);
    Tap(Code("del"));
    Step({KeyDown(Code("del"))});
    EXPECT_TRUE(cdoList.solids.empty()) << "the last solid is removed";
    Step({KeyUp(Code("del"))});
    EXPECT_EQ(cdoList.solids.size(), 1u) << "the next frame makes a new one";
}

TEST_F(SolidEditorTest, OutlineBecomesAPrismOnE)
{
    Step({});
    Tap(Code("e"));
    EXPECT_TRUE(Current().bottom.empty()) << "an outline without vertices stays an outline";
    ASSERT_NE(Current().outline, nullptr);

    SketchSquare();
    ASSERT_EQ(Current().outline->TriangleCount(), 2) << "the sketch has two faces";
    Tap(Code("e"));
    const CDO& s = Current();
    EXPECT_EQ(s.outline, nullptr);
    ASSERT_EQ(s.bottom.size(), 4u);
    ASSERT_EQ(s.top.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(s.top[i].x, s.bottom[i].x);
        EXPECT_EQ(s.top[i].z, s.bottom[i].z);
        EXPECT_FLOAT_EQ(s.top[i].y, s.bottom[i].y + 10.0f);
    }
    // One wall per border edge, the diagonal as an inner cap edge from each side, a cap triple
    // per outline triangle.
    ASSERT_EQ(s.sideEdges.size(), 8u);
    EXPECT_EQ(s.capEdges.size(), 4u);
    EXPECT_EQ(s.capTriangles.size(), 6u);
    std::set<std::pair<float, float>> wallMidpoints;
    for (std::size_t k = 0; k < s.sideEdges.size(); k += 2) {
        const Vector3 m = (s.bottom[static_cast<std::size_t>(s.sideEdges[k])] +
                           s.bottom[static_cast<std::size_t>(s.sideEdges[k + 1])]) *
                          0.5f;
        wallMidpoints.insert({std::round(m.x), std::round(m.z)});
    }
    const std::set<std::pair<float, float>> border = {{-20, 0}, {0, 20}, {20, 0}, {0, -20}};
    EXPECT_EQ(wallMidpoints, border);
    EXPECT_TRUE(s.topCap);
    EXPECT_FALSE(s.bottomCap);

    // The next solid is sketched at the floor of the one worked on before.
    for (Vector3& v : Current().bottom) v.y = 5.0f;
    Tap(Code("ins"));
    ASSERT_EQ(cdoList.solids.size(), 2u);
    ASSERT_NE(Current().outline, nullptr);
    EXPECT_EQ(Current().outline->planeHeight, 5.0f);
}

TEST_F(SolidEditorTest, OutlinesPast32767VerticesAreRefused)
{
    // 16-bit indices: vertex 32768 would wrap to -32768 and join walls to the wrong corners.
    CDO solid;
    solid.outline = std::make_unique<Area>(kSketchAreaPreviewColour, kSketchAreaTriangleColour, kSketchAreaHoverColour);
    solid.outline->vertices.resize(32768);
    std::string why;
    EXPECT_FALSE(solid.BuildFromOutline(&why));
    EXPECT_NE(why.find("32767"), std::string::npos) << why;
    EXPECT_TRUE(solid.bottom.empty());
    EXPECT_NE(solid.outline, nullptr) << "the sketch is kept";

    // Through the key too.
    cdoList.solids.push_back(std::make_unique<CDO>());
    Current().outline = std::move(solid.outline);
    Tap(Code("e"));
    EXPECT_TRUE(Current().bottom.empty());
    ASSERT_NE(Current().outline, nullptr);

    Current().outline->vertices.resize(32767);
    EXPECT_TRUE(Current().BuildFromOutline());
    EXPECT_EQ(Current().bottom.size(), 32767u);
}

TEST_F(SolidEditorTest, HeightDragFollowsTheCursorAndCancelRestoresIt)
{
    cdoList.solids.push_back(Box(-20, 0, -20, 40, 10));
    const Vector3 s = Screen(Current().top[0]);
    const int x = Px(s.x), y = Px(s.y);
    Step({MouseAt(x, y), Press(x, y, Mouse::kLeft, Mouse::kLeft)});
    EXPECT_EQ(Current().editState, 3);
    EXPECT_EQ(Current().editVertex, 0);
    Step({MouseAt(x, y - 7, Mouse::kLeft)});
    EXPECT_FLOAT_EQ(Current().top[0].y, 17.0f) << "seven pixels up raise it by seven";
    Step({Press(x, y - 7, Mouse::kRight, Mouse::kLeft | Mouse::kRight)});
    EXPECT_EQ(Current().top[0].y, 10.0f) << "the right button cancels to the exact start";
    EXPECT_EQ(Current().editState, 0);
    Step({Release(x, y - 7, Mouse::kRight, Mouse::kLeft), Release(x, y - 7, Mouse::kLeft, 0)});

    Step({MouseAt(x, y), Press(x, y, Mouse::kLeft, Mouse::kLeft)});
    Step({MouseAt(x, y + 4, Mouse::kLeft)});
    Step({Release(x, y + 4, Mouse::kLeft, 0)});
    EXPECT_FLOAT_EQ(Current().top[0].y, 6.0f);
    EXPECT_EQ(Current().editState, 0);
    EXPECT_EQ(Current().bottom[0].y, 0.0f);
}

TEST_F(SolidEditorTest, RightDragMovesTheBottomVertexFirstThenATopOne)
{
    cdoList.solids.push_back(Box(-20, 0, -20, 40, 10));
    // Bottom 0 and top 0 lie on one another on the screen: the bottom one is dragged.
    const Vector3 s = Screen(Current().bottom[0]);
    Step({MouseAt(Px(s.x), Px(s.y)), Press(Px(s.x), Px(s.y), Mouse::kRight, Mouse::kRight)});
    EXPECT_EQ(Current().editState, 1);
    const Vector3 to = Screen(Vector3(-10, 0, -12));
    Step({MouseAt(Px(to.x), Px(to.y), Mouse::kRight)});
    Step({Release(Px(to.x), Px(to.y), Mouse::kRight, 0)});
    EXPECT_EQ(Current().editState, 0);
    const CDO& c = Current();
    EXPECT_NEAR(c.bottom[0].x, -10.0f, 1.0f);
    EXPECT_NEAR(c.bottom[0].z, -12.0f, 1.0f);
    EXPECT_NEAR(c.bottom[0].y, 0.0f, 1e-3f) << "in the floor plane";
    EXPECT_EQ(c.top[0].x, c.bottom[0].x);
    EXPECT_EQ(c.top[0].z, c.bottom[0].z);
    EXPECT_EQ(c.top[0].y, 10.0f) << "the top keeps its height";

    // A top vertex with no bottom vertex under it moves in its own plane; its bottom follows.
    Current().top[2] = Vector3(0, 10, 0);
    const Vector3 t = Screen(Current().top[2]);
    Step({MouseAt(Px(t.x), Px(t.y)), Press(Px(t.x), Px(t.y), Mouse::kRight, Mouse::kRight)});
    EXPECT_EQ(Current().editState, 2);
    const Vector3 to2 = Screen(Vector3(8, 10, 6));
    Step({MouseAt(Px(to2.x), Px(to2.y), Mouse::kRight)});
    Step({Release(Px(to2.x), Px(to2.y), Mouse::kRight, 0)});
    EXPECT_NEAR(c.top[2].x, 8.0f, 1.0f);
    EXPECT_NEAR(c.top[2].z, 6.0f, 1.0f);
    EXPECT_NEAR(c.top[2].y, 10.0f, 1e-3f);
    EXPECT_EQ(c.bottom[2].x, c.top[2].x);
    EXPECT_EQ(c.bottom[2].z, c.top[2].z);
    EXPECT_EQ(c.bottom[2].y, 0.0f);
}

TEST_F(SolidEditorTest, KeysSwitchCapsRaiseTopsAndCtrlClickSelects)
{
    cdoList.solids.push_back(Box(-40, 0, -20, 20, 10));
    cdoList.solids.push_back(Box(20, 0, -20, 20, 10));
    Tap(Code("1"));
    Tap(Code("2"));
    EXPECT_TRUE(Current().bottomCap);
    EXPECT_FALSE(Current().topCap);
    Step({KeyDown(Code("a"))});
    Step({});
    Step({KeyUp(Code("a"))});
    EXPECT_FLOAT_EQ(Current().top[1].y, 11.0f) << "held over two frames, shorter than the repeat delay: one step";
    Tap(Code("z"));
    EXPECT_FLOAT_EQ(Current().top[3].y, 10.0f);
    EXPECT_EQ(cdoList.solids[1]->top[0].y, 10.0f) << "only the current solid is edited";

    // ctrl + left click on the other solid's vertex selects it (and starts no height drag).
    const Vector3 s = Screen(cdoList.solids[1]->bottom[2]);
    Step({KeyDown(Keyboard::kCtrl), MouseAt(Px(s.x), Px(s.y)), Press(Px(s.x), Px(s.y), Mouse::kLeft, Mouse::kLeft)});
    Step({Release(Px(s.x), Px(s.y), Mouse::kLeft, 0), KeyUp(Keyboard::kCtrl)});
    EXPECT_EQ(cdoList.currentSolid, 1);
    EXPECT_EQ(cdoList.solids[0]->editState, 0);
    // ctrl + del empties the current solid and removes it.
    TapWith(Keyboard::kCtrl, Code("del"));
    ASSERT_EQ(cdoList.solids.size(), 1u);
    EXPECT_EQ(cdoList.solids[0]->bottom[0].x, -40.0f);
}

TEST_F(SolidEditorTest, DrawsCapsAndCurrentLinesAndAltShowsThemThroughGeometry)
{
    cdoList.solids.push_back(Box(-20, 0, -20, 40, 10));
    mouse.SetPosition(0, 0);
    // The cap switches change the cap edges drawn, never the fill.
    const struct {
        bool alt;
        bool caps;
        bool visibleBehindOccluder;
    } cases[] = {{false, true, false}, {true, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        keyboard.Reset();
        if (c.alt) Frame({KeyDown(Keyboard::kAlt)});
        Current().bottomCap = Current().topCap = c.caps;
        renderDevice->BeginScene();
        renderDevice->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0);
        renderDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        // An opaque red plate at height 50 over the left half of the solid, written to depth.
        Matrix43 identity;
        identity.SetIdentity();
        renderDevice->SetWorld(identity);
        DrawPrimTriangle(Vector3(-60, 50, -60), Vector3(-60, 50, 60), Vector3(-5, 50, 60), 0xFFFF0000u);
        DrawPrimTriangle(Vector3(-60, 50, -60), Vector3(-5, 50, 60), Vector3(-5, 50, -60), 0xFFFF0000u);
        cdoList.Draw();
        renderDevice->EndScene();
        const auto img = ReadBack();
        ASSERT_FALSE(img.empty());
        const Vector3 open = Screen(Vector3(10, 10, 5));
        const Vector3 hidden = Screen(Vector3(-12, 10, 5));
        const std::uint32_t po = Pixel(img, Px(open.x), Px(open.y));
        const std::uint32_t ph = Pixel(img, Px(hidden.x), Px(hidden.y));
        // The two caps' 0x50FFFFFF fills over black: an even grey.
        EXPECT_EQ((po >> 16) & 0xff, po & 0xff) << std::hex << po;
        EXPECT_GT(po & 0xff, 0x60u) << std::hex << po;
        if (c.visibleBehindOccluder)
            EXPECT_GT(ph & 0xff, 0x40u) << "alt: the caps show over the plate " << std::hex << ph;
        else
            EXPECT_EQ(ph, 0xff0000u) << "the plate hides the caps " << std::hex << ph;
        // The current solid's lines are blue: somewhere near the middle of its right wall.
        const Vector3 wall = Screen(Vector3(20, 0, 0));
        bool blue = false;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const std::uint32_t p = Pixel(img, Px(wall.x) + dx, Px(wall.y) + dy);
                blue = blue || ((p & 0xff) > 0xc0 && ((p >> 16) & 0xff) < 0x40);
            }
        EXPECT_TRUE(blue);
    }
    keyboard.Reset();
}

TEST_F(SolidEditorTest, SaveAndReloadKeysRoundTripThroughTheFile)
{
    loctest::GameDir dir;
    std::filesystem::create_directories(dir / "data");
    Step({});
    SketchSquare();
    Tap(Code("e"));
    Current().name = "wall";
    Tap(Code("f2"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "solids.cdo")) << "no name loaded: nothing saved";

    cdoFileName = "data\\solids.cdo";
    Tap(Code("f2"));
    ASSERT_TRUE(std::filesystem::exists(dir / "data" / "solids.cdo"));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data")) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "written atomically: no temporary left";

    // Edits are lost to the reload, which also builds the models the editor never builds.
    Current().top[0].y = 99.0f;
    EXPECT_EQ(Current().colModel, nullptr);
    Tap(Code("f3"));
    ASSERT_EQ(cdoList.solids.size(), 1u);
    EXPECT_EQ(Current().name, "wall");
    EXPECT_FLOAT_EQ(Current().top[0].y, 10.0f);
    ASSERT_NE(Current().colModel, nullptr);
    Vector3 hit;
    ASSERT_TRUE(cdoList.RayTest(Vector3(0, 100, 0), Vector3(0, -100, 0), &hit, true));
    EXPECT_NEAR(hit.y, 10.0f, 1e-3f);

    // A damaged file reloads nothing and loses nothing.
    testutil::WriteFile(dir / "data" / "solids.cdo", std::string("\x02\x00\x00\x00\x07", 5));
    Tap(Code("f3"));
    ASSERT_EQ(cdoList.solids.size(), 1u);
    EXPECT_EQ(Current().name, "wall");

    // A name outside the game and save directories is never written.
    cdoFileName = "..\\outside.cdo";
    Tap(Code("f2"));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "outside.cdo"));
}

TEST_F(SolidEditorTest, ScriptHooksRunTheEditorOnlyWhileItsModeIsOn)
{
    LocationSubsystem locations;
    ports::SetLocationsPort(&locations);
    ports::Locations().UpdateSolidEditor();
    EXPECT_TRUE(cdoList.solids.empty());
    CDOEditor::SetEnabled(true);
    ports::Locations().UpdateSolidEditor();
    EXPECT_EQ(cdoList.solids.size(), 1u);
    ports::SetLocationsPort(nullptr);
}

} // namespace
