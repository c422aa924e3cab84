// Drawing a location through the real render device headless: the textured ground lit by its
// vertex colours, water blended over it, fog hiding what lies beyond its end, the plain
// background of the held-objects picture, the editor's cursor-object marker and the editor's
// 2D overlay texts. Expected colours are worked out from the location's own colour values;
// expected texts are drawn with the same fonts at the places the overlay gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "LocationDrawFixture.h"
#include "core/base/Keyboard.h"
#include "core/base/Mouse.h"
#include "core/engine/Draw.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/ScriptDraw.h"
#include "core/text/Local.h"
#include "graphics/BitmapFont.h"
#include "graphics/FontFixtures.h"
#include "graphics/GraphicsSubsystem.h"
#include "graphics/LightManager.h"
#include "location/Location.h"
#include "location/LocationEditor.h"
#include "location/WalkingPath.h"
#include "platform/Events.h"
#include "scene/SceneObject.h"
#include "tools/location/LocationGenerator.h"

namespace {

class LocationRender : public loctest::LocationDrawFixture {
protected:
    // A 4 x 4 location of cell size 50 with one solid texture, seen from above its centre.
    void Make(std::uint32_t texel)
    {
        Write("data/ground.tga", SolidTga(texel));
        const std::uint8_t blue[3] = {0, 0, 255};
        Write("data/water.tga", MakeSolidTga(8, 8, blue));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        LoadPendingRegistryTextures();
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 300.0f, 60.0f), Vector3(0.0f, -1.0f, -0.2f));
    }

    // An 8 x 8 picture of one colour in every texel (0xRRGGBB).
    static std::string SolidTga(std::uint32_t texel)
    {
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(texel >> 16), static_cast<std::uint8_t>(texel >> 8),
                                     static_cast<std::uint8_t>(texel)};
        std::string tga = MakeSolidTga(8, 8, rgb);
        // Without the checker: one colour in every texel.
        for (std::size_t i = 18; i + 2 < tga.size(); i += 3) {
            tga[i] = static_cast<char>(rgb[2]);
            tga[i + 1] = static_cast<char>(rgb[1]);
            tga[i + 2] = static_cast<char>(rgb[0]);
        }
        return tga;
    }

    static void ExpectNear(std::uint32_t got, const float want[3], int tolerance, const char* what)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Ch(got, i), want[i], tolerance) << what << " channel " << i << std::hex << " " << got;
    }
};

TEST_F(LocationRender, GroundIsTheTextureLitByTheVertexColours)
{
    Make(0x30C050u);
    const std::vector<std::uint32_t> img = Draw();
    const std::uint32_t lit = loc->grid.VertexAt(2, 2)->colour;
    const float want[3] = {0x30 * Ch(lit, 0) / 255.0f, 0xC0 * Ch(lit, 1) / 255.0f, 0x50 * Ch(lit, 2) / 255.0f};
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), want, 4, "ground");
}

TEST_F(LocationRender, DeepWaterBlendsOverTheGround)
{
    Make(0xFFFFFFu);
    for (auto& cell : loc->grid.cells) {
        cell->waterDepth = 1;
        cell->waterLevel = 1;
        cell->UpdateWaterSurface();
        cell->MarkDirty();
    }
    // Without a water texture frame the water pass is not drawn.
    std::vector<std::uint32_t> img = Draw();
    const std::uint32_t ground = Pixel(img, kWidth / 2, kHeight / 2);
    loc->waterTextures.push_back(textureRegistry.Acquire(0, "data\\water"));
    LoadPendingRegistryTextures();
    loc->UpdateEffects(); // the water frame advances to 0
    ASSERT_EQ(loc->waterFrame, 0);
    img = Draw();
    const float a1 = 0xDD / 255.0f, a2 = 0x44 / 255.0f;
    float want[3];
    for (int i = 0; i < 3; ++i) {
        const float deep = static_cast<float>(Ch(loc->environment.deepWaterColour, i));
        const float c1 = deep * a1 + static_cast<float>(Ch(ground, i)) * (1.0f - a1);
        const float texel = i == 2 ? 255.0f : 0.0f;
        want[i] =
            texel * static_cast<float>(Ch(loc->environment.waterTextureColour, i)) / 255.0f * a2 + c1 * (1.0f - a2);
    }
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), want, 5, "water");
}

// The ground pass draws the cells' layers texture by texture: a checkerboard of two textures,
// with a third laid over some cells as their second layer, shows every cell in its own top
// layer's colour.
TEST_F(LocationRender, CellsOfAlternatingTexturesShowTheirOwnTopLayer)
{
    Make(0xFFFFFFu);
    Write("data/red.tga", SolidTga(0xFF0000u));
    Write("data/blue.tga", SolidTga(0x0000FFu));
    Write("data/green.tga", SolidTga(0x00FF00u));
    TextureEntry* red = textureRegistry.Acquire(0, "data\\red");
    TextureEntry* blue = textureRegistry.Acquire(0, "data\\blue");
    TextureEntry* green = textureRegistry.Acquire(0, "data\\green");
    LoadPendingRegistryTextures();
    // Top layer by cell: 0 red, 1 blue, 2 green over red, 3 green over blue.
    auto kind = [](const LocationCell& cell) { return (cell.column + cell.row) % 2 + (cell.column == 1 ? 2 : 0); };
    for (auto& cell : loc->grid.cells) {
        const int k = kind(*cell);
        cell->layerTexture[0] = k % 2 == 0 ? red : blue;
        cell->layerTexture[1] = k >= 2 ? green : nullptr;
        std::copy(cell->layerUV[0], cell->layerUV[0] + 8, cell->layerUV[1]);
    }
    const std::vector<std::uint32_t> img = Draw();
    int checked = 0;
    for (const auto& cell : loc->grid.cells) {
        const Vector3 s = Screen(cell->centre);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        if (x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2) continue;
        const std::uint32_t p = Pixel(img, x, y);
        const int k = kind(*cell);
        const int channel = k >= 2 ? 1 : k == 0 ? 0 : 2; // the top layer's colour
        for (int i = 0; i < 3; ++i) {
            if (i == channel)
                EXPECT_GT(Ch(p, i), 0x40) << "cell " << cell->column << "," << cell->row << std::hex << " " << p;
            else
                EXPECT_LT(Ch(p, i), 0x10) << "cell " << cell->column << "," << cell->row << std::hex << " " << p;
        }
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

TEST_F(LocationRender, FogHidesWhatLiesBeyondItsEnd)
{
    Make(0xFFFFFFu);
    loc->environment.bkgColor = 0xFF4080C0u;
    loc->SetFog(100, 200); // the ground lies about 300 units from the eye
    const std::vector<std::uint32_t> img = Draw();
    const float fog[3] = {0x40, 0x80, 0xC0};
    ExpectNear(Pixel(img, kWidth / 2, kHeight / 2), fog, 3, "fogged ground");
    loc->SetFog(-100, -200); // negative: kept but off
    const std::vector<std::uint32_t> clear = Draw();
    EXPECT_GT(Ch(Pixel(clear, kWidth / 2, kHeight / 2), 0), 0x80) << "white ground without fog";
}

TEST_F(LocationRender, HeldObjectsPictureHasAPlainBackground)
{
    Make(0xFFFFFFu);
    loc->editorState.renderHeldOnly = true;
    const std::vector<std::uint32_t> img = Draw();
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x548472u);
    EXPECT_EQ(Pixel(img, 3, 3), 0x548472u);
}

TEST_F(LocationRender, NothingIsDrawnWithoutAGridOrWithRenderingOff)
{
    Make(0xFFFFFFu);
    locationRenderEnabled = false;
    std::vector<std::uint32_t> img = Draw();
    locationRenderEnabled = true;
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
    loc->snapshotRender = true; // a picture of the location is drawn all the same
    locationRenderEnabled = false;
    img = Draw();
    locationRenderEnabled = true;
    loc->snapshotRender = false;
    EXPECT_NE(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
    loc->Clear();
    img = Draw();
    EXPECT_EQ(Pixel(img, kWidth / 2, kHeight / 2), 0x000000u);
}

// ------------------------------------------------------------------ the editor's cursor marker

// A game object as the editor sees it: its position and file come through the editor services.
class GameThing : public WorldObject {
public:
    GameThing() { familyBits = kFamilyObject; }
    bool IsTransparent() const override { return transparent; }
    bool transparent = false;
};

class ScenePost : public SceneObject {
public:
    Vector3 GetPosition() const override { return at; }
    Vector3 at;
};

class TestEditorServices : public ObjectsPort {
public:
    Vector3 GetPosition(WorldObject& /*object*/) override { return position; }
    const char* FileName(WorldObject& /*object*/) override { return file; }
    Vector3 position;
    const char* file = nullptr;
};

class CursorMarker : public LocationRender {
protected:
    void SetUp() override
    {
        LocationRender::SetUp();
        Make(0xFFFFFFu);
        // Looking along -z at the height of the object: its vertical line stands upright.
        loc->camera.SetPosDir(Vector3(0.0f, 50.0f, 400.0f), Vector3(0.0f, 0.0f, -1.0f));
        ports::SetObjectsPort(&services);
        editorEnabled = true;
    }
    void TearDown() override
    {
        editorEnabled = false;
        ports::SetObjectsPort(nullptr);
        loc.reset();
        LocationRender::TearDown();
    }

    std::vector<std::uint32_t> DrawList(WorldObject* object, int pass, bool backward)
    {
        loc->lists.frameObjects = {object};
        EXPECT_TRUE(renderDevice->BeginScene());
        renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
        loc->RenderObjectList(loc->lists.frameObjects, pass, backward);
        renderDevice->EndScene();
        return ReadBack();
    }

    // Whether the colour is at the screen point of a world point or one pixel around it.
    bool ColourNear(const std::vector<std::uint32_t>& img, const Vector3& world, std::uint32_t colour)
    {
        renderDevice->SetWorld(Matrix43());
        Vector3 s;
        WorldToScreen(world, &s);
        const int x = static_cast<int>(std::lround(s.x)), y = static_cast<int>(std::lround(s.y));
        EXPECT_TRUE(x > 0 && y > 0 && x < kWidth - 1 && y < kHeight - 1) << "off screen: " << x << ", " << y;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = std::clamp(x + dx, 0, kWidth - 1), py = std::clamp(y + dy, 0, kHeight - 1);
                if (Pixel(img, px, py) == colour) return true;
            }
        return false;
    }

    TestEditorServices services;
};

TEST_F(CursorMarker, StandsAtTheCursorObjectInItsOwnPass)
{
    const Vector3 p(30.0f, 50.0f, 0.0f);
    GameThing thing;
    services.position = p;
    ScenePost post;
    post.at = p;
    post.familyBits = WorldObject::kFamilyScene;
    struct Case {
        const char* what;
        WorldObject* object;
        bool transparent, cursor, editor, backward, marked;
        bool lit = false; // the location has lights, so a game object is drawn lit
    };
    const Case cases[] = {
        {"opaque game object, forward pass", &thing, false, true, true, false, true},
        {"opaque game object, backward pass", &thing, false, true, true, true, false},
        {"transparent game object, forward pass", &thing, true, true, true, false, false},
        {"transparent game object, backward pass", &thing, true, true, true, true, true},
        {"opaque scene object, forward pass", &post, false, true, true, false, true},
        {"transparent scene object, backward pass", &post, true, true, true, true, true},
        {"not the cursor object", &thing, false, false, true, false, false},
        {"editor off", &thing, false, true, false, false, false},
        // No light shines: lit lines would come out black.
        {"opaque game object among lights", &thing, false, true, true, false, true, true},
    };
    LightManager lights;
    lights.Init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        thing.transparent = c.transparent;
        post.transparentNow = c.transparent;
        loc->editorState.cursor.cursorObject = c.cursor ? c.object : nullptr;
        editorEnabled = c.editor;
        loc->lightManager = c.lit ? &lights : nullptr;
        const std::vector<std::uint32_t> img = DrawList(c.object, c.backward ? 2 : 0, c.backward);
        // The red marker at the object, the yellow one at its foot on y = 0, and the white line
        // through both beyond the markers' reach.
        EXPECT_EQ(ColourNear(img, p + Vector3(60.0f, 0.0f, 0.0f), 0xFF0000u), c.marked) << "red";
        EXPECT_EQ(ColourNear(img, Vector3(p.x - 60.0f, 0.0f, p.z), 0xFFFF00u), c.marked) << "yellow";
        EXPECT_EQ(ColourNear(img, Vector3(p.x, p.y + 130.0f, p.z), 0xFFFFFFu), c.marked) << "white above";
        EXPECT_EQ(ColourNear(img, Vector3(p.x, -110.0f, p.z), 0xFFFFFFu), c.marked) << "white below";
    }
    loc->lightManager = nullptr;
    loc->editorState.cursor.cursorObject = nullptr;
    loc->lists.frameObjects.clear();
}

TEST_F(CursorMarker, MarksWhatCtrlPointsAtWhileNothingIsCarried)
{
    // The object ctrl points at (a game object before a scene object) gets the cursor object's
    // marker; while the cursor carries something, only that is marked.
    const Vector3 p(30.0f, 50.0f, 0.0f), q(-60.0f, 40.0f, 0.0f);
    GameThing thing;
    services.position = p;
    ScenePost post;
    post.at = q;
    post.familyBits = WorldObject::kFamilyScene;
    struct Case {
        const char* what;
        WorldObject* pointedGame;
        SceneObject* pointedScene;
        WorldObject* carried;
        bool gameMarked, sceneMarked;
    };
    const Case cases[] = {
        {"a game object", &thing, nullptr, nullptr, true, false},
        {"a scene object", nullptr, &post, nullptr, false, true},
        {"both: the game object", &thing, &post, nullptr, true, false},
        {"the cursor carries the scene object", &thing, nullptr, &post, false, true},
        {"nothing pointed at", nullptr, nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loc->editorState.cursor.pointedGameObject = c.pointedGame;
        loc->editorState.cursor.pointedObject = c.pointedScene;
        loc->editorState.cursor.cursorObject = c.carried;
        ASSERT_TRUE(renderDevice->BeginScene());
        renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
        loc->DrawPointedObjectMarker();
        if (c.carried) loc->DrawCursorObjectMarker();
        renderDevice->EndScene();
        const std::vector<std::uint32_t> img = ReadBack();
        EXPECT_EQ(ColourNear(img, p + Vector3(60.0f, 0.0f, 0.0f), 0xFF0000u), c.gameMarked) << "red at the game object";
        EXPECT_EQ(ColourNear(img, q + Vector3(60.0f, 0.0f, 0.0f), 0xFF0000u), c.sceneMarked)
            << "red at the scene object";
    }
    loc->editorState.cursor = EditorCursor{};
}

// A flat triangle facing the camera, drawn in every pass.
class Pane : public WorldObject {
public:
    Pane(float z, std::uint32_t paneColour) : z_(z), colour_(paneColour) { familyBits = kFamilyEffect; }
    void Render(int /*pass*/, std::uint32_t /*tint*/) override { DrawPane(); }
    void DrawPane() const
    {
        DrawPrimTriangle(Vector3(-110.0f, 0.0f, z_), Vector3(-10.0f, 0.0f, z_), Vector3(-60.0f, 100.0f, z_), colour_);
    }

private:
    float z_;
    std::uint32_t colour_;
};

TEST_F(CursorMarker, TranslucentPassStillWritesNoDepthAfterTheMarker)
{
    services.position = Vector3(30.0f, 50.0f, 0.0f);
    GameThing thing;
    Pane nearPane(100.0f, 0xFF00FF00u), farPane(-100.0f, 0xFF0000FFu);
    loc->editorState.cursor.cursorObject = &thing;
    loc->lists.frameObjects = {&thing, &nearPane};
    ASSERT_TRUE(renderDevice->BeginScene());
    renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
    ParseBlending("sa 1-sa");
    ParseRenderState("zw0 cm0 zf1");
    loc->RenderObjectList(loc->lists.frameObjects, 1, false);
    // Drawn behind the near pane afterwards: it shows, since the pass wrote no depth.
    farPane.DrawPane();
    renderDevice->EndScene();
    const std::vector<std::uint32_t> img = ReadBack();
    EXPECT_TRUE(ColourNear(img, Vector3(-60.0f, 30.0f, 100.0f), 0x0000FFu));
    EXPECT_TRUE(ColourNear(img, services.position + Vector3(60.0f, 0.0f, 0.0f), 0xFF0000u)) << "the marker";
    loc->editorState.cursor.cursorObject = nullptr;
    loc->lists.frameObjects.clear();
}

// ------------------------------------------------------------------ the editor's overlay

// Two fonts of plain ink blocks, one width per character (so texts of one length differ), the
// small one lower than the main one.
const char kFontChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:.,()-%\\_";

std::string BlockFont(int glyphHeight)
{
    const int count = static_cast<int>(sizeof kFontChars) - 1, perRow = 15;
    std::vector<std::vector<int>> rows((count + perRow - 1) / perRow);
    for (int i = 0; i < count; ++i) rows[i / perRow].push_back(3 + i % 5);
    const auto h = static_cast<std::uint32_t>(1 + rows.size() * (glyphHeight + 1));
    return fontfix::FontTga(128, h, glyphHeight, rows);
}

constexpr int kMainHeight = 12, kSmallHeight = 8;

// One text as the overlay should draw it: font, pen point (y up), scale, spacing, colour.
struct Text {
    BitmapFont* font;
    float x, y, scale, spacing;
    std::uint32_t colour;
    std::string text;
};

class EditorOverlay : public LocationRender {
protected:
    void SetUp() override
    {
        LocationRender::SetUp();
        Write("data/main.tga", BlockFont(kMainHeight));
        Write("data/small.tga", BlockFont(kSmallHeight));
        main = std::make_unique<BitmapFont>();
        main->Load("data/main.tga", kFontChars);
        small = std::make_unique<BitmapFont>();
        small->Load("data/small.tga", kFontChars);
        SetEngineMainFont(main.get(), false);
        SetEngineSmallFont(small.get(), false);
        Make(0xFFFFFFu);
        ports::SetObjectsPort(&services);
        editorEnabled = true;
        // The expected places below are worked out for this screen.
        ASSERT_EQ(GetScreenWidth(), 320);
        ASSERT_EQ(GetScreenHeight(), 240);
    }
    void TearDown() override
    {
        editorEnabled = false;
        SetEditedWalkingPath(nullptr);
        ports::SetObjectsPort(nullptr);
        localStrings.Clear();
        MoveMouse(0, 0);
        SetEngineMainFont(nullptr, false);
        SetEngineSmallFont(nullptr, false);
        main.reset();
        small.reset();
        loc.reset();
        LocationRender::TearDown();
    }

    static void MoveMouse(int x, int y)
    {
        mouse.HandleMessage(platform::Event::MouseMove(x, y, 0));
        mouse.Update();
    }

    // One HUD pass as the frame draws it: 2D, source-alpha blending, the location's overlay.
    std::vector<std::uint32_t> Overlay()
    {
        return Hud([this] { loc->DrawEditorInfo(); });
    }
    // The same pass with the expected texts drawn instead, in their order.
    std::vector<std::uint32_t> Expected(const std::vector<Text>& texts)
    {
        return Hud([&texts] {
            for (const Text& t : texts)
                DrawTextf(t.font, Vector3(t.x, t.y, 0.0f), t.scale, t.scale, t.spacing, t.colour, "%s", t.text.c_str());
        });
    }
    std::vector<std::uint32_t> Hud(const std::function<void()>& draw)
    {
        EXPECT_TRUE(renderDevice->BeginScene());
        renderDevice->Clear(3, 0xFF000000u, 1.0f, 0);
        BeginHUD();
        ParseBlending("sa 1-sa");
        draw();
        EndHUD();
        renderDevice->EndScene();
        return ReadBack();
    }

    // Whether any pixel between the HUD rows y0 and y1 (y up) and the columns x0 and x1 is lit.
    static bool Ink(const std::vector<std::uint32_t>& img, int x0, int x1, int y0, int y1)
    {
        for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x)
                if (Pixel(img, x, kHeight - 1 - y) != 0) return true;
        return false;
    }
    // The overlay is the expected texts, pixel for pixel, and each text has ink on its own rows.
    void ExpectTexts(const std::vector<Text>& texts)
    {
        const std::vector<std::uint32_t> got = Overlay(), want = Expected(texts);
        for (const Text& t : texts) {
            const int height = t.font == small.get() ? kSmallHeight : kMainHeight;
            const int y = static_cast<int>(std::lround(t.y));
            const int top = y + static_cast<int>(std::ceil(t.scale * static_cast<float>(height)));
            EXPECT_TRUE(Ink(got, static_cast<int>(t.x), kWidth, y, top))
                << "no ink on the rows of \"" << t.text << "\"";
        }
        int differing = 0, first = -1;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                if (first < 0) first = static_cast<int>(i);
                ++differing;
            }
        EXPECT_EQ(differing, 0) << "first at x " << first % kWidth << ", HUD y " << kHeight - 1 - first / kWidth;
        if (texts.empty()) {
            EXPECT_FALSE(Ink(got, 0, kWidth, 0, kHeight)) << "nothing is drawn";
        }
    }

    Text Panel(int n, const std::string& text) const
    {
        return {small.get(), 320.0f - 200.0f, 240.0f - 20.0f * static_cast<float>(n), 1.0f, -3.0f, 0xFFFFFFFFu, text};
    }
    Text ObjectLine(bool upper, const std::string& text) const
    {
        return {main.get(),  20.0f * 0.4f, upper ? 240.0f - 40.0f * 0.4f : 240.0f - 60.0f * 0.4f, 0.58f, 0.0f,
                0xBBFFFFFFu, text};
    }
    std::vector<Text> PanelLines(const std::vector<std::string>& lines) const
    {
        std::vector<Text> out;
        for (std::size_t n = 0; n < lines.size(); ++n) out.push_back(Panel(static_cast<int>(n) + 1, lines[n]));
        return out;
    }
    AreaTriangle* WalkTriangle(int cellIndex, int which)
    {
        WalkCell* walk = loc->WalkCellOf(loc->grid.Cell(cellIndex));
        return walk ? loc->walkGrid.TriangleOf(*walk, which) : nullptr;
    }

    std::unique_ptr<BitmapFont> main, small;
    TestEditorServices services;
};

TEST_F(EditorOverlay, VertexPanelLinesStandOnConsecutiveRows)
{
    loc->BuildWalkArea(true);
    const int cell = 1 * 4 + 1; // column 1, row 1
    ASSERT_NE(WalkTriangle(cell, 0), nullptr);
    ASSERT_NE(WalkTriangle(cell, 1), nullptr);
    const LocationVertex& v = *loc->grid.VertexAt(1, 2);
    ASSERT_FLOAT_EQ(v.position.x, -50.0f);
    ASSERT_FLOAT_EQ(v.position.z, 0.0f);
    const std::string head[] = {"VERTEX  11", "x: 1,  y: 2", "x: -50.0,  z: 0.0",
                                "level: " + std::to_string(v.level) + ",  code: " + std::to_string(v.terrainCode)};
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"the cursor on the cell's first walk triangle",
         [&] { loc->editorState.cursorTriangle = WalkTriangle(cell, 0); },
         {head[0], head[1], head[2], head[3], "RECT  5", "TXR:  (ground)", "bridge: 0", "tri: 0", "REND. OBJ:  0"}},
        {"the cursor on the cell's second walk triangle",
         [&] { loc->editorState.cursorTriangle = WalkTriangle(cell, 1); },
         {head[0], head[1], head[2], head[3], "RECT  5", "TXR:  (ground)", "bridge: 0", "tri: 1", "REND. OBJ:  0"}},
        {"a bridge part and no walk triangle under the cursor",
         [&] { loc->grid.Cell(cell)->bridgePartKind = -2; },
         {head[0], head[1], head[2], head[3], "RECT  5", "TXR:  (ground)", "bridge: -2", "REND. OBJ:  0"}},
        {"a first layer without a texture",
         [&] {
             loc->grid.Cell(cell)->layerTexture[0] = nullptr;
             loc->editorState.cursorTriangle = WalkTriangle(cell, 0);
         },
         {head[0], head[1], head[2], head[3], "RECT  5", "bridge: 0", "tri: 0", "REND. OBJ:  0"}},
        {"no selected cell",
         [&] { loc->editorState.selectedCell = -1; },
         {head[0], head[1], head[2], head[3], "REND. OBJ:  0"}},
        {"debug views off", [&] { loc->debugBits = 0; }, {}},
        {"no selected vertex", [&] { loc->editorState.selectedVertex = loc->grid.VertexCount(); }, {}},
        {"the editor off", [&] { editorEnabled = false; }, {}},
        {"no small font", [&] { SetEngineSmallFont(nullptr, false); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextureEntry* texture = loc->grid.Cell(cell)->layerTexture[0];
        loc->debugBits = 2;
        loc->editorState.selectedVertex = 2 * 5 + 1;
        loc->editorState.selectedCell = cell;
        loc->editorState.cursorTriangle = nullptr;
        c.setup();
        ExpectTexts(PanelLines(c.lines));
        loc->grid.Cell(cell)->layerTexture[0] = texture;
        loc->grid.Cell(cell)->bridgePartKind = 0;
        editorEnabled = true;
        SetEngineSmallFont(small.get(), false);
    }
    loc->editorState.cursorTriangle = nullptr;
}

TEST_F(EditorOverlay, BrushCodeStandsBesideTheMouse)
{
    MoveMouse(100, 60);
    loc->editorState.brushCode = 42;
    // Mouse y counts down from the top, the HUD's up from the bottom.
    ExpectTexts({{main.get(), 108.0f, 240.0f - 60.0f - 2.0f, 0.65f, 0.0f, 0xFFFFFFFFu, "42"}});
    loc->editorState.brushCode = 0;
    ExpectTexts({{main.get(), 108.0f, 178.0f, 0.65f, 0.0f, 0xFFFFFFFFu, "0"}});
    editorEnabled = false;
    ExpectTexts({});
    editorEnabled = true;
    loc->editorState.brushCode = -1;
    ExpectTexts({});
}

TEST_F(EditorOverlay, PickedObjectsShowTheirIdsAndTheGameObjectsFile)
{
    ScenePost pointed, held;
    pointed.id = 12;
    pointed.savedId = 34;
    held.id = 56;
    held.savedId = 78;
    GameThing thing, other;
    thing.id = 7;
    other.id = 9;
    // A name is drawn as it is: "%" in it is no format.
    services.file = "data\\objects\\crate_100%d%%.def";
    struct Case {
        const char* what;
        SceneObject *pointedScene, *heldScene;
        WorldObject *pointedGame, *heldGame;
        const char* file;
        std::vector<Text> texts;
    };
    const std::string file = std::string("Object file: ") + services.file;
    const std::vector<Case> cases = {
        {"a pointed scene object",
         &pointed,
         &held,
         nullptr,
         nullptr,
         services.file,
         {ObjectLine(true, "Object id: 12"), ObjectLine(false, "Obj. load id: 34")}},
        {"a held scene object",
         nullptr,
         &held,
         nullptr,
         nullptr,
         services.file,
         {ObjectLine(true, "Object id: 56"), ObjectLine(false, "Obj. load id: 78")}},
        {"a pointed game object",
         nullptr,
         nullptr,
         &thing,
         &other,
         services.file,
         {ObjectLine(true, file), ObjectLine(false, "Object id: 7")}},
        {"a held game object whose file the object layer does not give",
         nullptr,
         nullptr,
         nullptr,
         &other,
         nullptr,
         {ObjectLine(true, "Object file: "), ObjectLine(false, "Object id: 9")}},
        {"both kinds",
         &pointed,
         nullptr,
         nullptr,
         &thing,
         services.file,
         {ObjectLine(true, "Object id: 12"), ObjectLine(false, "Obj. load id: 34"), ObjectLine(true, file),
          ObjectLine(false, "Object id: 7")}},
    };
    const char* const given = services.file;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loc->editorState.cursor.pointedObject = c.pointedScene;
        loc->editorState.cursor.heldObject = c.heldScene;
        loc->editorState.cursor.pointedGameObject = c.pointedGame;
        loc->editorState.cursor.heldGameObject = c.heldGame;
        services.file = c.file;
        ExpectTexts(c.texts);
    }
    services.file = given;
    editorEnabled = false;
    ExpectTexts({});
    editorEnabled = true;
    SetEngineMainFont(nullptr, false);
    ExpectTexts({});
    loc->editorState.cursor.pointedObject = loc->editorState.cursor.heldObject = nullptr;
    loc->editorState.cursor.pointedGameObject = loc->editorState.cursor.heldGameObject = nullptr;
}

TEST_F(EditorOverlay, WalkingPathHintShowsWhileAPathIsEdited)
{
    // Just above the log's band along the bottom (a quarter of the screen).
    const Text hint{main.get(), 20.0f, 240.0f * 0.25f + 4.0f, 0.7f, 0.0f, 0xFF99AAFFu, "ENTER ENDS 100%d%% OF PATHS"};
    localStrings.Set("gme.pressEnterToEndEditPaths", hint.text.c_str());
    ExpectTexts({});
    WalkingPath path;
    SetEditedWalkingPath(&path);
    ExpectTexts({hint});
    // Its own colour, where a glyph covers whole pixels.
    const std::vector<std::uint32_t> img = Overlay();
    EXPECT_NE(std::find(img.begin(), img.end(), 0x99AAFFu), img.end());
    editorEnabled = false; // with the editor off too
    ExpectTexts({hint});
    SetEngineMainFont(nullptr, false);
    ExpectTexts({});
    SetEngineMainFont(main.get(), false);
    localStrings.Clear(); // a key without text shows nothing
    ExpectTexts({});
    SetEditedWalkingPath(nullptr);
}

TEST_F(EditorOverlay, TheOpenModelListShowsItsFilesWithTheChoiceOnABar)
{
    for (const char* f : {"data/models/a.mdl", "data/models/b.mdl", "data/models/c.mdl"}) Write(f, "x");
    const std::uint32_t bar = EditorModelList::kChoiceBarColour & 0xFFFFFFu;
    // The rows (from the top) that hold at least `least` pixels of the colour.
    auto RowsOf = [](const std::vector<std::uint32_t>& img, std::uint32_t colour, int least) {
        std::vector<int> rows;
        for (int y = 0; y < kHeight; ++y) {
            int n = 0;
            for (int x = 0; x < kWidth; ++x)
                if (Pixel(img, x, y) == colour) ++n;
            if (n >= least) rows.push_back(y);
        }
        return rows;
    };
    ExpectTexts({}); // shut: nothing
    EditorModelList& list = loc->editorState.modelList;
    list.Open();
    ASSERT_EQ(list.Files().size(), 3u);
    const std::vector<std::uint32_t> first = Overlay();
    const std::vector<int> firstBar = RowsOf(first, bar, 100);
    ASSERT_FALSE(firstBar.empty()) << "no choice bar";
    EXPECT_TRUE(Ink(first, 20, kWidth, kHeight - firstBar.back(), kHeight - firstBar.front())) << "no file name on it";
    // Down moves the choice one row down the list; the bar follows.
    keyboard.HandleMessage(platform::Event::KeyDown(0x150, platform::kVkDown));
    keyboard.Update();
    EXPECT_FALSE(list.HandleKeys());
    keyboard.HandleMessage(platform::Event::KeyUp(0x150, platform::kVkDown));
    keyboard.Update();
    EXPECT_EQ(list.Current(), 1);
    const std::vector<int> secondBar = RowsOf(Overlay(), bar, 100);
    ASSERT_FALSE(secondBar.empty());
    EXPECT_GT(secondBar.front(), firstBar.back()) << "the bar moved down a row";
    // Without a font there is nothing to read: nothing is drawn.
    SetEngineMainFont(nullptr, false);
    SetEngineSmallFont(nullptr, false);
    ExpectTexts({});
    list.Close();
}

TEST_F(EditorOverlay, NothingIsDrawnWithoutAGridOrA3DView)
{
    MoveMouse(100, 60);
    loc->editorState.brushCode = 3;
    ExpectTexts({{main.get(), 108.0f, 178.0f, 0.65f, 0.0f, 0xFFFFFFFFu, "3"}});
    background.viewValid = false;
    ExpectTexts({});
    background.viewValid = true;
    loc->Clear();
    ExpectTexts({});
}

} // namespace
