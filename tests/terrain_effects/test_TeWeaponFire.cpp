// Weapon fire: the frames of the three parts and their times, the fans and their stacking, the
// middle part's stretch and scroll, the editor's length keys, the location record, copies, and the
// stack drawn through the real render device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/base/Exception.h"
#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "location/LocationDrawFixture.h"
#include "location/LocationTestUtil.h"
#include "terrain_effects/TeWeaponFire.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Checks weapon fire in three ways: by reading the quads, frames and box that a definition
// produces, by reading back pixels of a drawn location, and by saving and reloading location
// files. The first fixture writes a definition from rows, loads it into an effect and then
// compares numbers that follow from the rows. The render fixture places one fire in a small lit
// scene and samples its three parts. The global game time, the editor flag and the definition file
// on disk are shared state, so the fixtures restore the first two and the tests depend on which
// definition was written last.
class WeaponFireTest : public tetest::TerrainEffectFixture {
protected:
    void SetUp() override { savedGameTime_ = gameTime; }
    void TearDown() override { gameTime = savedGameTime_; }

    std::unique_ptr<TeWeaponFire> Fire(const std::vector<DefinitionRow>& rows)
    {
        // Each call overwrites the same fire.def. Effects loaded earlier keep what they read, but
        // a later FromRecord that names fire.def gets the rows of the latest Fire call.
        Write("fire.def", GenerateDefinitionText(rows));
        auto fire = std::make_unique<TeWeaponFire>();
        EXPECT_TRUE(fire->Load("fire.def")) << GenerateDefinitionText(rows);
        return fire;
    }
    // The record "(init ...)" read back into a new effect.
    std::unique_ptr<TeWeaponFire> FromRecord(const std::string& argument)
    {
        auto fire = std::make_unique<TeWeaponFire>();
        EXPECT_TRUE(Read(*fire, argument)) << argument;
        return fire;
    }
    // Returns false for a refused definition and lets the parser's exception through for a
    // malformed record, so tests can tell the two apart. The cursor points into parser, which
    // therefore has to outlive the read.
    static bool Read(TeWeaponFire& fire, const std::string& argument)
    {
        const std::string record = "(init " + argument + ")";
        Parcon parser;
        EXPECT_TRUE(parser.ParseMemory(record.data(), record.size(), "loc"));
        ParconCursor init(parser.Root()->At(1), 0);
        return fire.ReadCreateArgument(init);
    }

private:
    double savedGameTime_ = 0.0;
};

TEST_F(WeaponFireTest, FramesOfThePartsAndTheirTimes)
{
    struct Row {
        std::vector<DefinitionRow> rows;
        int counts[3];
        float times[3]; // the duration of each part's first frame (0: no frame)
    };
    // The number in a file name key picks the part, and repeated keys for one part add up: "2"
    // gives 2 frames and "2", "5" gives 4, as many as 2 to 5 inclusive, so the second row has 6. A
    // duration is 1 / rate, with 20 a second by default, and rate 0 gives an infinite one. In the
    // last row a key for a fourth part and a mask with %n yield no frames, yet the effect still
    // loads.
    const Row rows[] = {
        {{{"fileNameMask", {"a%d", "4"}}, {"fileNameMask1", {"b%d", "1"}}}, {4, 1, 0}, {0.05f, 0.05f, 0}},
        {{{"fileNameMask", {"a%d", "2", "5"}}, {"fileNameMask", {"c%02d", "2"}}}, {6, 0, 0}, {0.05f, 0, 0}},
        {{{"fileNameMask", {"a%d", "2"}},
          {"fileNameMask1", {"b%d", "2"}},
          {"fileNameMask2", {"c%d", "2"}},
          {"frameRate", {"10", "20", "0"}}},
         {2, 2, 2},
         {0.1f, 0.05f, INFINITY}},
        {{{"fileNameMask3", {"a%d", "2"}}, {"fileNameMask", {"a%n", "2"}}}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        auto fire = Fire(row.rows);
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(fire->FrameCount(p), row.counts[p]) << p << "\n" << GenerateDefinitionText(row.rows);
            if (row.counts[p] > 0) {
                EXPECT_EQ(fire->FrameDuration(p, 0), row.times[p]) << p;
            }
        }
    }
    // Too few values throw instead of making Load return false, unlike a value that is out of
    // range.
    Write("short.def", "(frameRate 10 20)\n");
    TeWeaponFire fire;
    EXPECT_THROW(fire.Load("short.def"), Exception) << "all three rates are required";
}

TEST_F(WeaponFireTest, FramesAdvanceByTheTickOrTheTextureScrolls)
{
    auto fire = Fire({{"fileNameMask", {"a%d", "3"}},
                      {"fileNameMask1", {"b%d", "1"}},
                      {"fileNameMask2", {"c%d", "2"}},
                      {"frameRate", {"10", "10", "0"}}});
    // A tick is 0.05 s and rate 10 holds a frame for 0.1 s, so the frame changes on every second
    // tick: 0.05 s is still frame 0, 0.10 s is frame 1, 0.20 s is frame 2, and 0.30 s wraps to 0.
    const int expected[] = {0, 1, 1, 2, 2, 0};
    for (int frame : expected) {
        fire->UpdateFrame();
        EXPECT_EQ(fire->CurrentFrame(0), frame);
        EXPECT_EQ(fire->CurrentFrame(1), 0);
        EXPECT_EQ(fire->FrameClock(1), 0.0f) << "one frame: no clock";
        EXPECT_EQ(fire->CurrentFrame(2), 0) << "rate 0: the first frame stays";
    }
    auto scroll =
        Fire({{"fileNameMask", {"a%d", "3"}}, {"height1", {"10"}}, {"divisions1", {"2"}}, {"moveDown", {"0.5"}}});
    // The scroll offset is game time times moveDown, 3.0 * 0.5 = 1.5, and is added to both ends of
    // the V range. The time must be set before the updates that write it into the quads.
    gameTime = 3.0;
    // Four ticks are chosen so that an animating fire would show: 4 modulo 3 frames is frame 1,
    // while three ticks would wrap back to 0 and prove nothing.
    for (int i = 0; i < 4; ++i) scroll->UpdateFrame();
    EXPECT_EQ(scroll->CurrentFrame(0), 0) << "a scrolling fire changes no frame";
    for (const TeWeaponFire::QuadRecord& q : scroll->Quads(1)) {
        EXPECT_FLOAT_EQ(q.uv[0][1], 1.5f + 0.99f);
        EXPECT_FLOAT_EQ(q.uv[3][1], 1.5f + 0.01f);
    }

    auto visible = Fire({{"fileNameMask", {"a%d", "3"}}, {"alwaysUpdate", {"0"}}});
    visible->UpdateFrame();
    EXPECT_EQ(visible->CurrentFrame(0), 0) << "only while visible";
    visible->UpdateFrameVisible();
    visible->UpdateFrameVisible();
    EXPECT_EQ(visible->CurrentFrame(0), 2) << "20 frames a second: one a tick";
}

TEST_F(WeaponFireTest, FansStackAlongTheAxis)
{
    auto fire = Fire({{"width", {"10"}},
                      {"height", {"20"}},
                      {"divisions", {"3"}},
                      {"width1", {"4"}},
                      {"height1", {"10"}},
                      {"divisions1", {"1"}},
                      {"width2", {"2.5"}},
                      {"height2", {"5"}},
                      {"divisions2", {"2"}}});
    ASSERT_EQ(fire->Quads(0).size(), 3u);
    const TeWeaponFire::QuadRecord& second = fire->Quads(0)[1];
    // Three divisions share a half turn, since each quad passes through the axis: 180 / 3 = 60
    // degrees between neighbours.
    EXPECT_NEAR(std::atan2(second.corner[0].z, second.corner[0].x) * 180.0f / 3.14159265f, 60.0f, 1e-3f);
    EXPECT_EQ(second.corner[2].y, 20.0f);
    EXPECT_EQ(fire->Quads(1)[0].corner[0].y, 20.0f);
    EXPECT_EQ(fire->Quads(2)[0].corner[0].y, 30.0f);
    EXPECT_EQ(fire->Quads(2)[0].corner[0].x, 2.0f) << "widths are whole numbers";
    // Widths act as half extents, so width 10 reaches from -10 to 10; the height is the sum 20 +
    // 10 + 5.
    EXPECT_EQ(fire->LocalMin(), Vector3(-10.0f, 0.0f, -10.0f));
    EXPECT_EQ(fire->LocalMax(), Vector3(10.0f, 35.0f, 10.0f));
    // The fans share one index range sized by the largest of them: 3 quads * 6 indices, not 6
    // quads * 6.
    EXPECT_EQ(fire->IndexCount(), 18u);
    EXPECT_FLOAT_EQ(fire->Quads(1)[0].uv[0][1], 0.0f) << "no stretch: no V span";

    // Extra lengths: part 0's and part 2's lengthen those parts only, part 1's lifts part 2.
    auto stretched = FromRecord("\"fire.def\" 7 12.345 9");
    EXPECT_EQ(stretched->Quads(0)[0].corner[3].y, 27.0f);
    EXPECT_EQ(stretched->Quads(1)[0].corner[0].y, 20.0f);
    // Part 2 starts at 20 + 10 + 12.345 and ends after its own 5 + 9 more, at 56.345. Part 0's
    // extra 7 only raises its own top to 27 and moves nothing above it.
    EXPECT_NEAR(stretched->Quads(2)[0].corner[0].y, 42.345f, 1e-4f);
    EXPECT_NEAR(stretched->Quads(2)[0].corner[3].y, 56.345f, 1e-4f);
    // Only the middle's extra counts here: 35 + 12.345.
    EXPECT_NEAR(stretched->LocalMax().y, 47.345f, 1e-4f) << "the box leaves out parts 0 and 2's extra";
    // The V span is the extra length divided by the part's height, so the texture repeats along
    // the stretch instead of being pulled longer.
    EXPECT_NEAR(stretched->Quads(1)[0].uv[0][1], 12.345f / 10.0f * 0.99f, 1e-5f);
    EXPECT_EQ(stretched->GetCreateArgument(), "\"fire.def\" 7.00 12.35 9.00");
    // Rounding happens once: 12.345 is written as 12.35, which reads and writes back as itself, so
    // repeated saves do not drift.
    EXPECT_EQ(FromRecord(stretched->GetCreateArgument())->GetCreateArgument(), "\"fire.def\" 7.00 12.35 9.00");
}

TEST_F(WeaponFireTest, RefusedDefinitionsAndAFlatMiddle)
{
    // These lie just outside the accepted range of 0 to 8192 divisions.
    for (const char* bad : {"-1", "8193"}) {
        Write("bad.def", GenerateDefinitionText({{"divisions1", {bad}}}));
        TeWeaponFire fire;
        EXPECT_FALSE(fire.Load("bad.def")) << bad;
    }
    auto most = Fire({{"divisions", {"8192"}}, {"divisions1", {"8192"}}, {"divisions2", {"8192"}}, {"width", {"1"}}});
    // With three fans at the limit the count is still that of one fan, as the index range is
    // shared.
    EXPECT_EQ(most->IndexCount(), 8192u * 6u);
    EXPECT_EQ(most->Quads(2).size(), 8192u);

    // fire.def now holds the rows written just above, which give no heights, so extra length over
    // height would be 30 / 0.
    auto flat = FromRecord("\"fire.def\" 0 30 0");
    for (const TeWeaponFire::QuadRecord& q : flat->Quads(1))
        for (const auto& uv : q.uv) EXPECT_TRUE(std::isfinite(uv[1])) << "a middle part of height 0";

    // A record whose definition is refused leaves the effect as it was.
    auto kept = FromRecord("\"fire.def\" 1 2 3");
    EXPECT_FALSE(Read(*kept, "\"bad.def\" 4 5 6"));
    EXPECT_EQ(kept->GetCreateArgument(), "\"fire.def\" 1.00 2.00 3.00");
    EXPECT_THROW(Read(*kept, "\"fire.def\" 4 5"), Exception) << "a missing length is the parser's error";
}

TEST_F(WeaponFireTest, TheEditorStretchesTheMiddle)
{
    auto fire = Fire({{"height", {"10"}}, {"height1", {"10"}}, {"height2", {"10"}}, {"divisions2", {"1"}}});
    struct Step {
        int keys;
        float extra;
    };
    // Masks 9 and 10 lengthen and shorten by 20, while 1 or 2 without the 8 changes nothing. The
    // last step shows that the length stops at 0 instead of going negative.
    const Step steps[] = {{1 | 8, 20.0f}, {1 | 8, 40.0f}, {1, 40.0f},   {2 | 8, 20.0f},
                          {2, 20.0f},     {2 | 8, 0.0f},  {2 | 8, 0.0f}};
    for (const Step& s : steps) {
        fire->ScaleStep(s.keys);
        EXPECT_EQ(fire->ExtraLength(1), s.extra) << s.keys;
        // The two parts below are 10 high each, so part 2 starts at 20 plus the extra; the box top
        // adds its own 10.
        EXPECT_EQ(fire->Quads(2)[0].corner[0].y, 20.0f + s.extra);
        EXPECT_EQ(fire->LocalMax().y, 30.0f + s.extra);
    }
    EXPECT_EQ(fire->SetMiddleLength(0.0f), 0.0f);
}

TEST_F(WeaponFireTest, CopiesStartAtTheFirstFrames)
{
    auto a = Fire({{"fileNameMask", {"a%d", "2"}}, {"telight", {"1"}}});
    auto b = Fire({{"fileNameMask", {"b%d", "5"}}, {"fileNameMask2", {"c%d", "3"}}, {"divisions", {"2"}}});
    for (int i = 0; i < 3; ++i) b->UpdateFrame();
    ASSERT_EQ(b->CurrentFrame(0), 3);
    // Everything of b's own has to go: its five frames, the third part's frames and its two quads.
    // A frame index of 3 kept from before would lie past the 2 frames taken over.
    b->Assign(*a);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(b->CurrentFrame(p), 0);
    EXPECT_EQ(b->FrameCount(0), 2);
    EXPECT_EQ(b->FrameCount(2), 0);
    EXPECT_EQ(b->Quads(0).size(), 0u);
    SceneObject plain;
    // Assigning an object of another class leaves the fire's own data alone.
    b->Assign(plain);
    EXPECT_EQ(b->FrameCount(0), 2);
    std::unique_ptr<SceneObject> copy = a->Duplicate();
    EXPECT_STREQ(copy->GetClassName(), "TE_WEAPONFIRE");
    // No scale was set on a, so the copy shows the one that a new fire starts with. The render
    // fixture sets 1 explicitly for this reason.
    EXPECT_EQ(copy->GetScale(), Vector3(0.5f, 0.5f, 0.5f));
}

// ---------------------------------------------------------------- pixels

class WeaponFireRender : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first on the way in and last on the way out, so the location is
        // built and the editor flag restored while its set-up still stands.
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40};
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        // A black background and green ground both fail the red channel test, so only the fire
        // itself can pass for orange.
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 40.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f));
        editorEnabled = false;
    }
    void TearDown() override
    {
        editorEnabled = savedEditor_;
        LocationDrawFixture::TearDown();
    }
    TeWeaponFire* Place(const std::string& texture, const std::uint8_t colour[3])
    {
        std::string error;
        const EffectDefinition def{"data/fire.wf", "TE_WEAPONFIRE", StandardDefinitionRows("TE_WEAPONFIRE", texture)};
        EXPECT_TRUE(WriteEffectDefinition(def, dir.str(), texture, colour, &error)) << error;
        auto fire = std::make_unique<TeWeaponFire>();
        // The owner is set before loading, and the transform before the bounds and cells are
        // updated, since both follow from where the object stands.
        fire->owner = loc.get();
        EXPECT_TRUE(fire->Load("data/fire.wf"));
        // The stack grows against its direction: pointing down, it stands up from its position.
        fire->SetDirection(Vector3(0.0f, -1.0f, 0.0f));
        fire->SetPosition(Vector3(0.0f, 10.0f, 0.0f));
        fire->SetScale(Vector3(1.0f, 1.0f, 1.0f));
        // release() below gives the object to the location, so the test keeps only this plain
        // pointer, which is valid as long as the location holds the object.
        TeWeaponFire* raw = fire.get();
        loc->AddSceneObject(fire.release());
        raw->UpdateBounds();
        raw->UpdateCells();
        // Textures wait in the registry until they are loaded here; drawing follows at once and
        // has to find them ready.
        LoadPendingRegistryTextures();
        return raw;
    }
    bool savedEditor_ = editorEnabled;
    tetest::ScopedTerrainEffects effects;
};

TEST_F(WeaponFireRender, TheStackShowsItsFramesAtEveryDetailLevel)
{
    const std::uint8_t orange[3] = {240, 140, 20};
    Place("data\\flame", orange);
    // Both ends of the detail mask are drawn, all five low bits set and none, and the fire must
    // appear in each.
    for (std::uint32_t mask : {31u, 0u}) {
        effectsDetailMask = mask;
        const std::vector<std::uint32_t> img = Draw();
        // Parts 0, 1 and 2 from y 10 to 70: each shows the orange frame.
        for (float y : {20.0f, 40.0f, 60.0f}) {
            const Vector3 s = Screen(Vector3(0.0f, y, 0.0f));
            const std::uint32_t c = Pixel(img, static_cast<int>(s.x), static_cast<int>(s.y));
            // The limits leave room around the source colour of 240, 140, 20 for shading and
            // filtering.
            EXPECT_GT(Ch(c, 0), 200) << std::hex << c << " at " << y << ", mask " << mask;
            EXPECT_GT(Ch(c, 1), 100) << std::hex << c;
            EXPECT_LT(Ch(c, 2), 60) << std::hex << c;
        }
    }
}

} // namespace

namespace {

// Sprites, emitters and weapon fire in a location file: their records load, and saving, reloading
// and saving again gives the same file, the fire's lengths to two decimals.
TEST(WeaponFireRecords, SpritesEmittersAndFireSaveBackTheSame)
{
    // The relative paths below resolve inside this directory, so it must exist before any file is
    // written.
    loctest::GameDir game;
    tetest::ScopedTerrainEffects effects;
    const std::uint8_t colour[3] = {200, 120, 40};
    const char* const types[] = {"TE_ANIM", "TE_PARTICLE", "TE_WEAPONFIRE"};
    LocationDescription d;
    d.path = "data\\locations\\wf\\wf.trn";
    d.textures.push_back({"data\\locations\\wf\\grass", 1, {60, 150, 60}});
    float x = 20.0f;
    for (const char* type : types) {
        const std::string texture = std::string("data\\fx\\") + type;
        const std::string definition = texture + ".def";
        std::string error;
        ASSERT_TRUE(WriteEffectDefinition({definition, type, StandardDefinitionRows(type, texture)}, ".", texture,
                                          colour, &error))
            << error;
        GeneratedEffect effect;
        effect.type = type;
        effect.definition = definition;
        effect.x = x, effect.z = 30.0f, effect.height = 4.0f;
        // Only this type's record carries lengths after the file name, and a missing one would be
        // a parse error. The value 12.345 is there to exercise the rounding.
        if (std::string(type) == "TE_WEAPONFIRE") effect.extra = "1.5 12.345 0";
        d.effects.push_back(effect);
        x += 20.0f;
    }
    auto loc = loctest::LoadGenerated(d);
    ASSERT_TRUE(loc);
    for (const char* type : types)
        EXPECT_EQ(std::count_if(loc->lists.sceneObjects.begin(), loc->lists.sceneObjects.end(),
                                [&](const SceneObject* o) { return std::string(o->GetClassName()) == type; }),
                  1)
            << type;

    std::string error;
    ASSERT_TRUE(loc->Save("data\\locations\\saved\\one.trn", false, 8, 8, &error)) << error;
    Location again;
    again.Load("data\\locations\\saved\\one.trn");
    ASSERT_TRUE(again.Save("data\\locations\\saved\\two.trn", false, 8, 8));
    const std::string one = testutil::ReadFile(game / "data/locations/saved/one.trn");
    const std::string two = testutil::ReadFile(game / "data/locations/saved/two.trn");
    EXPECT_NE(one.find("(obj TE_WEAPONFIRE (init \"data\\fx\\TE_WEAPONFIRE.def\" 1.50 12.35 0.00)"), std::string::npos)
        << one;
    EXPECT_NE(one.find("(obj TE_ANIM (init \"data\\fx\\TE_ANIM.def\")"), std::string::npos) << one;
    EXPECT_NE(one.find("(obj TE_PARTICLE (init \"data\\fx\\TE_PARTICLE.def\")"), std::string::npos) << one;
    // The first save has already rounded to 12.35, so the second one has nothing left to change.
    EXPECT_EQ(one, two);
}

} // namespace
