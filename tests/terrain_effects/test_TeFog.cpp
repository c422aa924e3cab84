// The fog bank: its layer geometry, the definitions it refuses, the editor's rotate and scale
// steps, copies, the detail gate, lighting, its "obj" records, and its pixels through the real
// render device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "TerrainEffectTestUtil.h"
#include "core/engine/Console.h"
#include "core/math/Geometry.h"
#include "core/text/Parcon.h"
#include "graphics/ImageFixtures.h"
#include "graphics/TextureRegistry.h"
#include "location/LocationDrawFixture.h"
#include "terrain_effects/TeFog.h"
#include "tools/location/LocationGenerator.h"

namespace {

// Follows a fog bank from its definition text to its pixels. The FogTest cases write a small
// definition, load it into a TeFog and check layers, refusals, editor keys, copies, colours and
// location records; FogRender places one fog over a ground and compares colour channels at the
// centre of the picture. Whether the fog animates and shows depends on the global
// effectsDetailMask, and for drawing on editorEnabled too. The scoped effects object restores the
// mask, while a test that changes the editor flag has to restore it itself.
std::string FogDefinition(int width, int divisions, const std::string& extra = "")
{
    return "(width " + std::to_string(width) + ")\n(divisions " + std::to_string(divisions) + ")\n" + extra;
}

class FogTest : public tetest::TerrainEffectFixture {};

TEST_F(FogTest, LayersAreBuiltAtLoad)
{
    Write("fog.def", FogDefinition(50, 3));
    TeFog fog;
    ASSERT_TRUE(fog.Load("fog.def"));
    // Each layer is a quad of four vertices and six indices, so three layers give 12 and 18.
    EXPECT_EQ(fog.Vertices().size(), 12u);
    EXPECT_EQ(fog.Indices().size(), 18u);
    // The width is a half extent: 50 reaches from -50 to 50. Layers lie 20 apart and the first is
    // already at 20, so three end at 60, while the box still starts at 0.
    EXPECT_EQ(fog.LocalMin(), Vector3(-50.0f, -50.0f, 0.0f));
    EXPECT_EQ(fog.LocalMax(), Vector3(50.0f, 50.0f, 60.0f));
    // Vertices exist before the first animation step; every other layer is turned.
    const auto& v = fog.Vertices();
    EXPECT_EQ(Vector3(v[0].x, v[0].y, v[0].z), Vector3(-50.0f, 50.0f, 20.0f));
    EXPECT_EQ(Vector3(v[4].x, v[4].y, v[4].z), Vector3(50.0f, 50.0f, 40.0f));
    EXPECT_EQ(v[8].z, 60.0f);
    // The indices are the pattern 0 1 2 2 3 0 moved up by four, the number of vertices in the
    // layer before.
    const std::uint16_t second[6] = {4, 5, 6, 6, 7, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fog.Indices()[6 + i], second[i]);
    // Loaded without a location record the fog has no extent yet.
    EXPECT_EQ(fog.GetScale(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(fog.GetPosition(), Vector3(0.0f, 10.0f, 0.0f));
    // With the family transform a layer lies flat, scale.y x 20 above the position per layer.
    fog.SetScale(Vector3(1.0f, 2.0f, 1.0f));
    // Local z becomes world height and is stretched by scale.y, not scale.z: 60 x 2 = 120, on top
    // of the position's y of 10.
    const Vector3 top = fog.GetWorldTransform().Apply(Vector3(0.0f, 0.0f, 60.0f));
    EXPECT_NEAR(top.y, 10.0f + 120.0f, 1e-3f);
}

TEST_F(FogTest, BadDefinitionsAreRefused)
{
    struct Row {
        int width, divisions;
        bool accepted;
    };
    // Both values must be at least 1, and 8192 layers is the last number accepted. That makes
    // 32768 vertices, which the 16-bit indices can still address.
    const Row rows[] = {{50, 1, true},  {1, 8192, true}, {0, 1, false},    {-5, 1, false},
                        {50, 0, false}, {50, -2, false}, {50, 8193, false}};
    for (const Row& row : rows) {
        Write("fog.def", FogDefinition(row.width, row.divisions));
        TeFog fog;
        EXPECT_EQ(fog.Load("fog.def"), row.accepted) << row.width << " " << row.divisions;
        if (!row.accepted) {
            // A fog whose first load is refused must hold no geometry at all, not a partly built
            // set.
            EXPECT_TRUE(fog.Vertices().empty());
        }
    }
}

TEST_F(FogTest, RefusedReloadKeepsTheLoadedFog)
{
    Write("good.def", FogDefinition(50, 2));
    Write("bad.def", FogDefinition(0, 2));
    TeFog fog;
    ASSERT_TRUE(fog.Load("good.def"));
    // The new definition has to be checked before anything loaded is replaced. The name and the 8
    // vertices of the two good layers show that nothing was touched.
    EXPECT_FALSE(fog.Load("bad.def"));
    EXPECT_EQ(fog.FileName(), "good.def");
    EXPECT_EQ(fog.Vertices().size(), 8u);
}

TEST_F(FogTest, CreateArgumentNamesAreChecked)
{
    struct Row {
        const char* name;
        bool accepted;
    };
    // The name is written between quotes inside a parenthesised record, so quotes, a closing
    // parenthesis and line breaks are refused, as are an empty and a null name. A backslash is
    // allowed as a path separator.
    const Row rows[] = {{"fog.def", true},  {"data\\fog.def", true}, {"", false},         {"a\"b.def", false},
                        {"a)b.def", false}, {"a\nb.def", false},     {"a\rb.def", false}, {nullptr, false}};
    for (const Row& row : rows) EXPECT_EQ(TerrainEffect::CheckFileName(row.name, nullptr), row.accepted) << row.name;

    // A definition that is missing or damaged refuses the record as well, said on the console: a
    // location loads without that one effect.
    Write("fog.def", FogDefinition(50, 1));
    Write("broken.def", "(width)\n");
    // The escaped quote in the third record parses correctly and becomes part of the name, so it
    // is the name check that refuses it and not the parser.
    const char* records[] = {"(init \"fog.def\")", "(init \"a)b.def\")", "(init \"missing\\\"q.def\")",
                             "(init \"none.def\")", "(init \"broken.def\")"};
    const bool expected[] = {true, false, false, false, false};
    // The console is set up before the loop so that the refusals are recorded, and its lines are
    // copied out before Free.
    console.Init(64, 16384);
    for (int i = 0; i < 5; ++i) {
        Parcon parser;
        ASSERT_TRUE(parser.ParseMemory(records[i], std::strlen(records[i]), "loc"));
        ParconCursor init(parser.Root()->At(1), 0);
        TeFog fog;
        EXPECT_EQ(fog.ReadCreateArgument(init), expected[i]) << records[i];
    }
    std::string said;
    for (int i = 0; i < console.Output().Count(); ++i) said += std::string(console.Output().Get(i)) + "\n";
    console.Free();
    EXPECT_NE(said.find("TE_FOG \"none.def\" refused: "), std::string::npos) << said;
    EXPECT_NE(said.find("TE_FOG \"broken.def\" refused: "), std::string::npos) << said;
}

TEST_F(FogTest, RotateStepTurnsByTheEditorKeys)
{
    struct Row {
        Vector3 direction;
        int keys;
        float angle;
    };
    const Vector3 heading30(0.8660254f, 0.0f, 0.5f); // DirectionToAngle 30
    // The magnitude holds the key bits and the sign the direction. 1 turns by 3 degrees and 6 by
    // 22.5, while 4 alone does nothing. 14 goes on to the next multiple of 90: from 30 that is 60
    // forward to 90, or 30 back to 0.
    const Row rows[] = {{heading30, 0, 0.0f},   {heading30, 1, 3.0f},    {heading30, -1, -3.0f},
                        {heading30, 6, 22.5f},  {heading30, -6, -22.5f}, {heading30, 4, 0.0f},
                        {heading30, 14, 60.0f}, {heading30, -14, -30.0f}};
    Write("fog.def", FogDefinition(50, 1));
    for (const Row& row : rows) {
        // A new fog for each row, so that one turn does not add to the next.
        TeFog fog;
        ASSERT_TRUE(fog.Load("fog.def"));
        fog.SetDirection(row.direction);
        ASSERT_NEAR(DirectionToAngle(row.direction), 30.0f, 1e-3f);
        EXPECT_NEAR(fog.RotateStep(row.keys), row.angle, 1e-3f) << row.keys;
        // Only the size of the turn is compared here; AngleDiff takes care of headings on either
        // side of the point where the angle wraps.
        const float turned =
            std::fabs(AngleDiff(DirectionToAngle(row.direction), DirectionToAngle(fog.GetDirection())));
        EXPECT_NEAR(turned, std::fabs(row.angle), 1e-2f) << row.keys;
        if (std::abs(row.keys) == 14) {
            const float heading = DirectionToAngle(fog.GetDirection());
            // std::remainder measures to the nearest multiple, so a heading just below 90 or 360
            // gives a small negative number instead of almost 90.
            EXPECT_NEAR(std::remainder(heading, 90.0f), 0.0f, 1e-2f) << "snapped to a multiple of 90";
        }
    }
}

TEST_F(FogTest, ScaleStepGrowsAndShrinksSelectedAxes)
{
    struct Row {
        Vector3 start;
        int keys;
        Vector3 result;
    };
    // Bit 1 grows and bit 2 shrinks; 4, 8 and 16 select x, y and z. x and z move by 0.2 and y by
    // 0.02, and these are also the smallest values: x at 0.3 stops at 0.2 instead of 0.1. With
    // both direction bits set growing wins, and with neither nothing changes.
    const Row rows[] = {
        {{1, 1, 1}, 1 | 4, {1.2f, 1, 1}},    {{1, 1, 1}, 1 | 8 | 16, {1, 1.02f, 1.2f}},
        {{1, 1, 1}, 2 | 8, {1, 0.98f, 1}},   {{1, 0.02f, 1}, 2 | 8, {1, 0.02f, 1}},
        {{0.3f, 1, 1}, 2 | 4, {0.2f, 1, 1}}, {{1, 1, 1}, 3 | 4, {1.2f, 1, 1}},
        {{1, 1, 1}, 4 | 8 | 16, {1, 1, 1}},
    };
    Write("fog.def", FogDefinition(50, 1));
    for (const Row& row : rows) {
        TeFog fog;
        ASSERT_TRUE(fog.Load("fog.def"));
        fog.SetScale(row.start);
        fog.ScaleStep(row.keys);
        const Vector3 s = fog.GetScale();
        EXPECT_NEAR(s.x, row.result.x, 1e-5f) << row.keys;
        EXPECT_NEAR(s.y, row.result.y, 1e-5f) << row.keys;
        EXPECT_NEAR(s.z, row.result.z, 1e-5f) << row.keys;
    }
}

TEST_F(FogTest, CopiesShareTexturesAndReleaseWhatTheyHeld)
{
    // The two definitions differ in bitmap, width and layer count, so anything left over from b
    // after the assignment would show.
    Write("a.def", FogDefinition(50, 2, "(bitmap \"one\")\n"));
    Write("b.def", FogDefinition(30, 5, "(bitmap \"two\")\n"));
    TeFog a, b;
    ASSERT_TRUE(a.Load("a.def"));
    ASSERT_TRUE(b.Load("b.def"));
    TextureEntry* one = textureRegistry.Find(0, "one");
    TextureEntry* two = textureRegistry.Find(0, "two");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The count is taken before the assignment because other holders of the texture may exist;
    // only the drop by one matters.
    const int twoRefs = two->refCount;
    b.Assign(a);
    EXPECT_EQ(b.FileName(), "a.def");
    EXPECT_EQ(b.Layers(), 2);
    EXPECT_EQ(b.Vertices().size(), 8u);
    // The entry is looked up again, since the release may have removed it and left the earlier
    // pointer invalid. A missing entry counts as zero references.
    EXPECT_EQ(textureRegistry.Find(0, "two") ? textureRegistry.Find(0, "two")->refCount : 0, twoRefs - 1)
        << "the texture set b held was released";

    std::unique_ptr<SceneObject> copy = a.Duplicate();
    auto* fog = dynamic_cast<TeFog*>(copy.get());
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->Width(), 50.0f);
    EXPECT_EQ(fog->GetCreateArgument(), "\"a.def\"");

    // Assigning from another class changes nothing.
    SceneObject plain;
    fog->Assign(plain);
    EXPECT_EQ(fog->Layers(), 2);
}

TEST_F(FogTest, ClosedGateStopsAnimationAndView)
{
    Write("fog.def", FogDefinition(50, 1));
    TeFog fog;
    ASSERT_TRUE(fog.Load("fog.def"));
    const std::uint32_t before = fog.LitColourOf(0, 0);
    // This is every bit of 31 except 4, which is therefore the bit that gates the fog. Five ticks
    // must leave the colour as it is.
    effectsDetailMask = 1 | 2 | 8 | 16;
    for (int i = 0; i < 5; ++i) fog.UpdateTickVisible();
    EXPECT_EQ(fog.LitColourOf(0, 0), before);
    EXPECT_FALSE(fog.IsInView());
    effectsDetailMask = 31;
    fog.UpdateTickVisible();
    // With the gate open a single tick is enough to change the alpha, which is the top byte of the
    // colour.
    EXPECT_NE(fog.LitColourOf(0, 0) >> 24, before >> 24) << "the pulse moves the alpha";
}

// A location with pure red light, so that a white fog corner shows at once whether the light was
// applied.
class RedLight : public SceneLocation {
public:
    Vector3 LightColour() const override { return Vector3(1.0f, 0.0f, 0.0f); }
};

TEST_F(FogTest, TelightFollowsTheLocationLight)
{
    RedLight red;
    for (int telight : {1, 0}) {
        Write("fog.def", FogDefinition(50, 1, "(telight " + std::to_string(telight) + ")\n(colorRightTop 1 1 1 1)\n"));
        TeFog fog;
        // The fog takes the light from its owner, so the owner is set before Load; the colour is
        // read right afterwards with no tick between.
        fog.owner = &red;
        ASSERT_TRUE(fog.Load("fog.def"));
        // White times red light leaves only the red channel, with full alpha kept. With telight 0
        // the corner stays white in the same red location.
        EXPECT_EQ(fog.LitColourOf(0, 0), telight ? 0xFFFF0000u : 0xFFFFFFFFu);
    }
}

TEST_F(FogTest, RecordsNameTheTypeExactly)
{
    Write("fog.def", FogDefinition(50, 1));
    const char* text = "(obj TE_FOG (init \"fog.def\") (pos 1 2 3) (scale 2 1 2))\n"
                       "(obj te_fog (init \"fog.def\"))\n";
    Parcon parser;
    ASSERT_TRUE(parser.ParseMemory(text, std::strlen(text), "loc"));
    std::vector<SceneObject*> read;
    std::vector<BASE_OBJECT*> dev;
    SceneLocation location;
    std::unique_ptr<SceneObject> fog =
        ReadSceneObjectEntry(&location, *parser.Root()->At(1), nullptr, read, dev, nullptr);
    // The init part loads the definition and the pos and scale parts then replace the start
    // values, among them the zero scale a fog has after a plain Load.
    ASSERT_NE(fog, nullptr);
    EXPECT_STREQ(fog->GetClassName(), "TE_FOG");
    EXPECT_EQ(fog->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(fog->GetScale(), Vector3(2.0f, 1.0f, 2.0f));
    EXPECT_EQ(ReadSceneObjectEntry(&location, *parser.Root()->At(2), nullptr, read, dev, nullptr), nullptr)
        << "the wrong case is no terrain effect";

    imagefix::VectorStream out;
    WriteSceneObjectEntry(out, *fog, nullptr);
    // rfind with position 0 tests only the start of the text, so the fields that follow the init
    // line are left open.
    EXPECT_EQ(out.bytes.rfind("(obj TE_FOG (init \"fog.def\")\r\n", 0), 0u) << out.bytes;
}

// ---------------------------------------------------------------- pixels

class FogRender : public loctest::LocationDrawFixture {
protected:
    // Builds a green ground under a camera that looks steeply down, with a red texture ready for
    // the fog, so the centre pixel is mostly red with fog and mostly green without.
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, red[3] = {220, 30, 30};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        Write("data/mist.tga", MakeSolidTga(8, 8, red));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 300.0f, 60.0f), Vector3(0.0f, -1.0f, -0.2f));
    }

    // Loads the textures still waiting in the registry before it draws, so the fog and the ground
    // appear with their own images.
    std::vector<std::uint32_t> DrawLoaded()
    {
        LoadPendingRegistryTextures();
        return Draw();
    }

    tetest::ScopedTerrainEffects effects;
};

TEST_F(FogRender, FogShowsItsTextureWhileItsGateIsOpen)
{
    // telight 0 keeps the location light out of the fog colour, so the red seen comes from the
    // texture.
    Write("data/mist.fog", "(width 40)\n(divisions 1)\n(bitmap \"data\\mist\")\n(telight 0)\n");
    auto fog = std::make_unique<TeFog>();
    fog->owner = loc.get();
    ASSERT_TRUE(fog->Load("data/mist.fog"));
    fog->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
    // Without this line the fog would keep the zero scale of a plain Load and have no extent to
    // draw.
    fog->SetScale(Vector3(1.0f, 1.0f, 1.0f));
    loc->AddSceneObject(fog.release());

    const std::uint32_t shown = Pixel(DrawLoaded(), kWidth / 2, kHeight / 2);
    EXPECT_GT(Ch(shown, 0), 2 * Ch(shown, 1)) << std::hex << shown << ": the red fog";

    // The effects level that keeps only the important effects hides it while the editor is off.
    const bool editor = editorEnabled;
    editorEnabled = false;
    // 1 lacks bit 4, the fog's gate, and the editor flag is cleared first because the editor would
    // show the fog anyway.
    effectsDetailMask = 1;
    const std::uint32_t hidden = Pixel(DrawLoaded(), kWidth / 2, kHeight / 2);
    EXPECT_GT(Ch(hidden, 1), 2 * Ch(hidden, 0)) << std::hex << hidden << ": the ground";
    // The editor shows it whatever the level.
    editorEnabled = true;
    const std::uint32_t edited = Pixel(DrawLoaded(), kWidth / 2, kHeight / 2);
    EXPECT_GT(Ch(edited, 0), 2 * Ch(edited, 1)) << std::hex << edited << ": the fog in the editor";
    // The checks since the flag was saved are EXPECTs, which do not leave the function, so this
    // line is reached even when one of them fails. An ASSERT among them could leave the flag
    // changed for later tests.
    editorEnabled = editor;
}

} // namespace
