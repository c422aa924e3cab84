// Particle emitters: the definition (the particle system it needs, the box, colours, bounce and
// ground level), the enable switch and the editor starting and stopping emission, the detail gate,
// copies, and the particles drawn through the real render device.
#include <gtest/gtest.h>

#include <memory>

#include "TerrainEffectTestUtil.h"
#include "core/engine/FrameTiming.h"
#include "fx/ParticleEffect.h"
#include "location/LocationDrawFixture.h"
#include "terrain_effects/TeParticle.h"
#include "tools/location/LocationGenerator.h"
#include "tools/terrain_effects/TerrainEffectGenerator.h"

namespace {

// Fixes the global frame time at 0.1 s, so a number of updates stands for a known time: 5 updates
// are half a second.
class ParticleEmitterTest : public tetest::TerrainEffectFixture {
protected:
    // The old frame time is saved before anything can fail, because TearDown runs and restores it
    // even when the ASSERT below ends SetUp early.
    void SetUp() override
    {
        savedFrameTime_ = actFrameTime;
        actFrameTime = 0.1;
        std::string error;
        ASSERT_TRUE(WriteStandardParticleSystem(dir.str(), "glow.par", &error)) << error;
    }
    void TearDown() override { actFrameTime = savedFrameTime_; }

    // Takes the rows by value so that the name row can be put in front without changing the
    // caller's list. Each call overwrites the same emit.def, so after a second call the file no
    // longer describes the first emitter.
    std::unique_ptr<TeParticle> Emitter(std::vector<DefinitionRow> rows, bool named = true)
    {
        if (named) rows.insert(rows.begin(), {"name", {"glow.par"}});
        Write("emit.def", GenerateDefinitionText(rows));
        auto emitter = std::make_unique<TeParticle>();
        emitter->owner = owner_;
        EXPECT_TRUE(emitter->Load("emit.def")) << GenerateDefinitionText(rows);
        return emitter;
    }
    // Needs an emitter whose Load succeeded, as Effect() is null before that.
    static int Live(const TeParticle& e) { return e.Effect()->System()->ChainLiveCount(); }

    // Null unless a test sets it. It must be set before Emitter is called, which hands it over
    // ahead of Load.
    SceneLocation* owner_ = nullptr;

private:
    double savedFrameTime_ = 0.0;
};

TEST_F(ParticleEmitterTest, WithoutAParticleSystemNothingIsMade)
{
    struct Row {
        std::vector<DefinitionRow> rows;
    };
    // No name at all, a name that climbs out of the directory, and an empty name are all refused.
    const Row rows[] = {{{{"width", {"4"}}}}, {{{"name", {"../outside.par"}}}}, {{{"name", {""}}}}};
    for (const Row& row : rows) {
        Write("bad.def", GenerateDefinitionText(row.rows));
        TeParticle emitter;
        EXPECT_FALSE(emitter.Load("bad.def")) << GenerateDefinitionText(row.rows);
        EXPECT_EQ(emitter.Effect(), nullptr);
    }
    // A refused definition leaves a loaded emitter as it was.
    auto emitter = Emitter({{"width", {"3"}}});
    // This definition has no name row, so it fails. The width stays 3 instead of 9, and the create
    // argument still names emit.def, not bad.def.
    Write("bad.def", GenerateDefinitionText({{"width", {"9"}}}));
    EXPECT_FALSE(emitter->Load("bad.def"));
    EXPECT_EQ(emitter->Width(), 3);
    EXPECT_NE(emitter->Effect(), nullptr);
    EXPECT_EQ(emitter->GetCreateArgument(), "\"emit.def\"");
}

TEST_F(ParticleEmitterTest, TheMovingPartComesFromTheSameDefinition)
{
    auto emitter = Emitter({{"movingSpeed", {"2.5"}}, {"disable", {"1"}}});
    // The emitter has a speed of its own, set by the speed row, so the base class must be named to
    // reach the one set by movingSpeed.
    EXPECT_FLOAT_EQ(emitter->TeMovingObject::Speed(), 2.5f);
    EXPECT_FALSE(emitter->Enabled());

    // A definition refused for its missing particle system changes nothing of the moving part.
    auto loaded = Emitter({});
    // The moving part may be changed only once the particle system is accepted. If it were applied
    // first, the speed would read 7 and the emitter would be off after the refusal.
    Write("bad.def", GenerateDefinitionText({{"movingSpeed", {"7"}}, {"disable", {"1"}}}));
    EXPECT_FALSE(loaded->Load("bad.def"));
    EXPECT_FLOAT_EQ(loaded->TeMovingObject::Speed(), 1.0f);
    EXPECT_TRUE(loaded->Enabled());
}

TEST_F(ParticleEmitterTest, TheDefinitionGivesBoxColourAndDirection)
{
    auto bare = Emitter({});
    EXPECT_EQ(bare->LocalMin(), Vector3(0.0f, 0.0f, 0.0f)) << "no width and height: 0";
    EXPECT_EQ(bare->LocalMax(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_GT(bare->GetDirection().y, 0.999f) << "a fresh emitter points up";
    EXPECT_EQ(bare->Effect()->direction, bare->GetDirection());
    EXPECT_FALSE(bare->Effect()->System()->bounce);

    auto sized = Emitter({{"width", {"5"}},
                          {"height", {"4"}},
                          {"color", {"0", "0", "0", "0"}},
                          {"speed", {"3"}},
                          {"bounce", {"-1"}},
                          {"importantForGame", {"1"}}});
    // Width 5 reaches 5 to both sides in x and y. The box starts at z 0 and ends at 12, which is
    // the height 4 times the speed 3.
    EXPECT_EQ(sized->LocalMin(), Vector3(-5.0f, -5.0f, 0.0f));
    EXPECT_EQ(sized->LocalMax(), Vector3(5.0f, 5.0f, 12.0f));
    EXPECT_EQ(sized->Colour(), 0u) << "a black, clear colour is no colour";
    EXPECT_TRUE(sized->Effect()->System()->bounce) << "any non-zero bounce";
    // The row gives red, green, blue, alpha from 0 to 1, while the stored colour has alpha in the
    // top byte, then red: full alpha and full red make 0xFFFF0000.
    EXPECT_EQ(Emitter({{"color", {"1", "0", "0", "1"}}})->Colour(), 0xFFFF0000u);

    // By now emit.def holds the colour row of the emitter just made, with no width or height. The
    // copy can therefore match the box only by taking it from the object, not by reading the file
    // again. The box also keeps its 12 although the copy's own speed is back at 1.
    std::unique_ptr<SceneObject> copy = sized->Duplicate();
    auto& twin = static_cast<TeParticle&>(*copy);
    EXPECT_EQ(twin.Speed(), 1.0f) << "a duplicate runs at the normal speed";
    EXPECT_FALSE(twin.ImportantForGame());
    ASSERT_NE(twin.Effect(), nullptr);
    EXPECT_NE(twin.Effect(), sized->Effect());
    EXPECT_STREQ(twin.GetClassName(), "TE_PARTICLE");
    EXPECT_EQ(twin.LocalMax(), sized->LocalMax());

    // The effect has its own position and direction, so moving or turning the emitter has to pass
    // the new values on to it.
    const Vector3 p(3.0f, 4.0f, 5.0f);
    twin.SetPosition(p);
    EXPECT_EQ(twin.Effect()->position, p);
    twin.Rotate(90.0f);
    EXPECT_EQ(twin.Effect()->direction, twin.GetDirection());
}

TEST_F(ParticleEmitterTest, TheSwitchAndTheEditorStartAndStopEmission)
{
    auto on = Emitter({});
    auto off = Emitter({{"disable", {"1"}}});
    EXPECT_TRUE(on->Enabled());
    EXPECT_FALSE(off->Enabled());
    for (int i = 0; i < 5; ++i) {
        on->UpdateFrameVisible();
        off->UpdateFrameVisible();
    }
    EXPECT_GT(Live(*on), 0);
    EXPECT_EQ(Live(*off), 0);
    // Editor mode makes a disabled emitter emit without changing its switch, so leaving the mode
    // stops it again.
    off->SetEditorMode(true);
    off->UpdateFrameVisible();
    off->UpdateFrameVisible();
    EXPECT_GT(Live(*off), 0) << "the editor shows it";
    off->SetEditorMode(false);
    // Stopping ends emission but does not remove live particles. 30 updates give them 3 seconds to
    // die out.
    for (int i = 0; i < 30; ++i) off->UpdateFrameVisible();
    EXPECT_EQ(Live(*off), 0) << "its particles ran out";
    off->Enable(true);
    off->UpdateFrameVisible();
    off->UpdateFrameVisible();
    EXPECT_GT(Live(*off), 0);

    auto zero = Emitter({{"speed", {"0"}}});
    for (int i = 0; i < 5; ++i) zero->UpdateFrameVisible();
    EXPECT_GT(Live(*zero), 0) << "speed 0 advances by the frame time";
}

TEST_F(ParticleEmitterTest, TheDetailGate)
{
    auto plain = Emitter({});
    auto important = Emitter({{"importantForGame", {"1"}}});
    auto always = Emitter({{"alwaysUpdate", {"1"}}});
    // 23 is 31 without the bit of value 8. With that bit clear a plain emitter neither advances
    // nor counts as in view, an important one carries on, and an always-updated one is held back
    // too.
    effectsDetailMask = 23;
    for (int i = 0; i < 5; ++i) {
        plain->UpdateFrameVisible();
        important->UpdateFrameVisible();
        always->UpdateFrame();
    }
    EXPECT_EQ(Live(*plain), 0);
    EXPECT_FALSE(plain->IsInView());
    EXPECT_GT(Live(*important), 0);
    EXPECT_EQ(Live(*always), 0);
    // With all five bits set the gate is open, so the zeros in this loop come from the choice of
    // update method alone. The two UpdateFrame calls after it then bring particles.
    effectsDetailMask = 31;
    for (int i = 0; i < 5; ++i) {
        always->UpdateFrameVisible();
        EXPECT_EQ(Live(*always), 0) << "an always-updated emitter advances in UpdateFrame";
    }
    always->UpdateFrame();
    always->UpdateFrame();
    EXPECT_GT(Live(*always), 0);
}

TEST_F(ParticleEmitterTest, TheGroundLevelFollowsTheTerrain)
{
    Location place;
    ASSERT_TRUE(place.CreateGrid(4, 4, 10.0f, 10.0f, 0.5f));
    // The location is a local declared before the emitters, so it is destroyed after them and
    // their owner pointer stays valid until then.
    owner_ = &place;
    auto follows = Emitter({{"minLevel", {"0.5"}}});
    // This value switches terrain following off: the system gets a fixed, very low level with no
    // surface height in it.
    auto free = Emitter({{"minLevel", {"-1000000"}}});
    const Vector3 p(12.0f, 3.0f, 17.0f);
    // The level is checked after the move because it belongs to the surface under the new
    // position, here that height plus 0.5.
    follows->SetPosition(p);
    free->SetPosition(p);
    EXPECT_FLOAT_EQ(follows->Effect()->System()->minLevel, place.SurfaceHeightAt(p.x, p.z) + 0.5f);
    EXPECT_FLOAT_EQ(free->Effect()->System()->minLevel, -10000000.0f);
    // The location ends with this test body, so the fixture must not keep pointing at it.
    owner_ = nullptr;
}

// ---------------------------------------------------------------- pixels

class ParticleEmitterRender : public loctest::LocationDrawFixture {
protected:
    // The background is black and the ground green, so a red pixel at the centre can come only
    // from the particles.
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        const std::uint8_t green[3] = {40, 200, 40}, red[3] = {255, 0, 0}; // added up, still red
        Write("data/ground.tga", MakeSolidTga(8, 8, green));
        std::string error;
        EffectDefinition def{"data/glow.emit", "TE_PARTICLE", StandardDefinitionRows("TE_PARTICLE", "data\\glow")};
        ASSERT_TRUE(WriteEffectDefinition(def, dir.str(), "data\\glow", red, &error)) << error;
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        loc->environment.bkgColor = 0xFF000000u;
        loc->camera.SetPosDir(Vector3(0.0f, 40.0f, 200.0f), Vector3(0.0f, 0.0f, -1.0f));
        savedFrameTime_ = actFrameTime;
        actFrameTime = 0.1;
        editorEnabled = false;
    }
    void TearDown() override
    {
        editorEnabled = savedEditor_;
        actFrameTime = savedFrameTime_;
        LocationDrawFixture::TearDown();
    }
    // Each call is one frame: it updates the scene objects, then draws. Calling it in a loop
    // therefore also moves time on by 0.1 s a turn. The ground, with red 40 and green 200, fails
    // both conditions.
    bool RedAtCentre()
    {
        for (SceneObject* o : loc->lists.sceneObjects) {
            o->UpdateBounds();
            o->UpdateCells();
            o->UpdateFrame();
        }
        const std::uint32_t c = Pixel(Draw(), kWidth / 2, kHeight / 2);
        return Ch(c, 0) > 100 && Ch(c, 0) > 2 * Ch(c, 1);
    }
    tetest::ScopedTerrainEffects effects;
    // Read while the fixture is constructed, before SetUp clears the flag.
    bool savedEditor_ = editorEnabled;
    double savedFrameTime_ = 0.0;
};

TEST_F(ParticleEmitterRender, TheParticlesShowAndStopWithTheSwitch)
{
    auto made = std::make_unique<TeParticle>();
    made->owner = loc.get();
    ASSERT_TRUE(made->Load("data/glow.emit"));
    // The raw pointer is kept because the location takes the object over on the next line, and the
    // test still has to switch it.
    TeParticle* emitter = made.get();
    loc->AddSceneObject(made.release());
    // The camera looks level from height 40. The emitter sits 6 below that line and points up, so
    // its particles rise through the centre of the picture.
    emitter->SetPosition(Vector3(0.0f, 34.0f, 0.0f));
    LoadPendingRegistryTextures();
    bool shown = false;
    for (int i = 0; i < 5 && !shown; ++i) shown = RedAtCentre();
    EXPECT_TRUE(shown);
    emitter->Enable(false);
    bool gone = false;
    // Up to 40 frames, or 4 seconds, are allowed, as live particles outlast the switch. The loop
    // ends at the first frame without red.
    for (int i = 0; i < 40 && !gone; ++i) gone = !RedAtCentre();
    EXPECT_TRUE(gone) << "the last particles ran out";
    emitter->Enable(true);
    shown = false;
    for (int i = 0; i < 5 && !shown; ++i) shown = RedAtCentre();
    EXPECT_TRUE(shown);
    // The frame before was red, and one frame is too short for the particles to run out, so the
    // gate must hide live ones at once.
    effectsDetailMask = 23;
    EXPECT_FALSE(RedAtCentre()) << "below the highest detail level";
}

} // namespace
