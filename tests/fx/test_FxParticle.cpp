// The fxparticle effect kind: its definition and damaged forms, emission time and end, moving,
// vertical emission, colours, the factory, and its particles drawn through the real device.
#include "FxTestUtil.h"
#include "ParticleTestUtil.h"
#include "core/base/Exception.h"
#include "fx/FxFactory.h"
#include "fx/FxList.h"
#include "fx/FxParticle.h"
#include "location/Location.h"
#include "tools/fx/EffectFile.h"
#include "tools/fx/ParticleFiles.h"

using fxgen::EffectFileDescription;
using fxgen::ParticleGeneratorDescription;

namespace {

// Runs particle effects from written definition files and inspects the particle system inside them
// after single updates or whole lifetimes. SetUp writes two particle-system files, Def builds a
// definition naming one of them, and Make writes that definition and loads it as a typed effect. A
// test then calls Start before UpdateEffect, which returns true until emission is over and the
// last particle has died. Further tests run an effect in the live list, draw two through the
// device, and start one above a location's ground.
class FxParticleTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        std::string error;
        // Still particles, 9 a second, living 0.5 s; and a spray of 9 a second rising at 10 a second.
        ASSERT_TRUE(fxgen::WriteParticleSystemFile({ParticleGeneratorDescription::Still(9, 1, 0x00FF00, 200, 500)},
                                                   "fx\\still.par", dir_.path().string(), &error))
            << error;
        // The zero angle leaves the spray no spread, so the velocity of a single particle shows
        // the emission direction exactly enough to compare.
        ParticleGeneratorDescription spray = ParticleGeneratorDescription::Still(9, 1, 0xFFFFFF, 255, 5000);
        spray.initvel = {{0, 10, 10}};
        spray.angle = {{0, 0, 0}};
        ASSERT_TRUE(fxgen::WriteParticleSystemFile({spray}, "fx\\spray.par", dir_.path().string(), &error)) << error;
    }
    std::unique_ptr<FxParticle> Make(const EffectFileDescription& d)
    {
        std::string error;
        EXPECT_TRUE(fxgen::WriteEffectFile(d, dir_.path().string(), &error)) << error;
        std::unique_ptr<Fx> fx = MakeFx(d.Path());
        auto* kind = dynamic_cast<FxParticle*>(fx.get());
        EXPECT_NE(kind, nullptr);
        // kind points to the same object, which the returned pointer will delete, so fx has to
        // give up its ownership first or the effect would be deleted twice.
        fx.release();
        return std::unique_ptr<FxParticle>(kind);
    }
    static EffectFileDescription Def(const std::string& system)
    {
        // Every definition gets the same path, so a later write replaces the earlier file. Cases
        // in a loop can rely on this because Make loads the file anew each time.
        EffectFileDescription d{"fx\\p", "fxparticle", {}, {}};
        if (!system.empty()) d.Key("name", {system});
        return d;
    }
    // Needs an effect with a particle system: Particles() is null when the definition has no
    // "name".
    int Live(const FxParticle& fx) const { return fx.Particles()->System()->ChainLiveCount(); }
};

TEST_F(FxParticleTest, EmitsForItsLifeTimeThenEndsWithItsLastParticle)
{
    // The frame bounds fit a step of about 0.1 s. With a life of 2 s, emission plus the 0.5 s of
    // the last particle makes 2.5 s, or about 25 frames. With no life the effect still emits once
    // and lasts about 5 frames.
    struct Case {
        const char* life; // null: no "lifeTime" keyword
        int minFrames, maxFrames;
    } cases[] = {{nullptr, 5, 7}, {"2", 25, 27}};
    for (const Case& c : cases) {
        EffectFileDescription d = Def("fx\\still.par");
        if (c.life) d.Key("lifeTime", {c.life});
        auto fx = Make(d);
        fx->Start(Vector3(1, 2, 3), Vector3(0, 1, 0), nullptr);
        EXPECT_TRUE(fx->IsRunning());
        // The cap of 100 makes an effect that never ends fail the upper bound instead of hanging
        // the test.
        int frames = 0;
        while (fx->UpdateEffect() && frames < 100) ++frames;
        EXPECT_GE(frames, c.minFrames) << (c.life ? c.life : "none");
        EXPECT_LE(frames, c.maxFrames) << (c.life ? c.life : "none");
        EXPECT_FALSE(fx->IsRunning());
        EXPECT_EQ(Live(*fx), 0);
    }
}

TEST_F(FxParticleTest, ImmortalEmitsUntilStopped)
{
    auto fx = Make(Def("fx\\still.par").Key("immortal"));
    fx->Start(Vector3(), Vector3(0, 1, 0), nullptr);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(fx->UpdateEffect());
    EXPECT_GT(Live(*fx), 0);
    EXPECT_TRUE(fx->Stop());
    // Stop does not remove the particles. It leaves a negative life, which overrides "immortal",
    // and the effect then lasts until the live particles have aged out.
    EXPECT_EQ(fx->LifeTime(), -1.0f);
    int frames = 0;
    while (fx->UpdateEffect() && frames < 100) ++frames;
    EXPECT_LE(frames, 7) << "the live particles age out";
}

TEST_F(FxParticleTest, DefinitionsWithoutANameOrWithOddTexturesLoadSafely)
{
    // One leading backslash is dropped from the texture name, and a name made up of backslashes
    // alone falls back to the default, as a missing keyword does.
    struct Case {
        const char* texture; // null: no keyword
        const char* expected;
    } cases[] = {{nullptr, "data\\bitmap\\fx\\particle"},
                 {"\\data\\bitmap\\fx\\puff", "data\\bitmap\\fx\\puff"},
                 {"\\\\", "data\\bitmap\\fx\\particle"}};
    for (const Case& c : cases) {
        EffectFileDescription d = Def("fx\\still.par");
        if (c.texture) d.Key("texture", {c.texture});
        EXPECT_EQ(Make(d)->TextureName(), c.expected);
    }
    // Without a "name" there is no particle system at all, so Start, UpdateEffect, MoveTo, Render
    // and Stop must each cope with a null Particles().
    auto none = Make(Def(""));
    EXPECT_EQ(none->Particles(), nullptr);
    none->Start(Vector3(), Vector3(0, 1, 0), nullptr);
    EXPECT_TRUE(none->UpdateEffect()) << "its (zero) emission time runs out first";
    EXPECT_FALSE(none->UpdateEffect());
    none->MoveTo(Vector3(1, 1, 1));
    none->Render(1, 0);
    EXPECT_TRUE(none->Stop());
}

TEST_F(FxParticleTest, DamagedDefinitionsAreRefusedWithTheirError)
{
    // Three of these lists lack values, such as the fourth number of "color", and the last is
    // never closed. Each is added to an otherwise good definition, so the damaged list alone must
    // cause the exception.
    struct Case {
        const char* raw;
    } cases[] = {{"(name)"}, {"(lifeTime)"}, {"(color 1 0 0)"}, {"(gravity"}};
    for (const Case& c : cases) {
        EffectFileDescription d = Def("fx\\still.par");
        d.Raw(c.raw);
        std::string error;
        ASSERT_TRUE(fxgen::WriteEffectFile(d, dir_.path().string(), &error)) << error;
        EXPECT_THROW(MakeFx(d.Path()), Exception) << c.raw;
    }
    EXPECT_THROW(MakeFx("fx\\absent.fxparticle"), Exception);
    // Here the effect file itself is well formed and the failure comes from the particle file it
    // names.
    EffectFileDescription d = Def("fx\\absent.par");
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(d, dir_.path().string(), &error)) << error;
    EXPECT_THROW(MakeFx(d.Path()), Exception) << "a missing particle-system file";
}

TEST_F(FxParticleTest, MoveToCarriesTheParticlesAndSetPositionLeavesThem)
{
    auto fx = Make(Def("fx\\still.par").Key("lifeTime", {"5"}));
    fx->Start(Vector3(1, 0, 0), Vector3(0, 1, 0), nullptr);
    // One update emits exactly one particle, so ParticleAt(0) below is the one that was born at x
    // = 1.
    fx->UpdateEffect();
    ASSERT_EQ(Live(*fx), 1);
    // MoveTo shifts live particles by the distance the effect moves: from 1 to 3 is 2, which takes
    // the particle from 1 to 3 as well.
    fx->MoveTo(Vector3(3, 0, 0));
    EXPECT_EQ(fx->Particles()->System()->ParticleAt(0).position, Vector3(3, 0, 0));
    // SetPosition moves the effect and its emitter to 9 but leaves the particle at 3, so only
    // later particles would start from the new place.
    fx->SetPosition(Vector3(9, 0, 0));
    EXPECT_EQ(fx->Particles()->System()->ParticleAt(0).position, Vector3(3, 0, 0));
    EXPECT_EQ(fx->GetPosition(), Vector3(9, 0, 0));
    EXPECT_EQ(fx->Particles()->position, Vector3(9, 0, 0));
}

TEST_F(FxParticleTest, AlwaysVerticalEmitsUpWhateverTheDirection)
{
    // "alwaysVertical" overrides a sideways direction. Without it the given direction is used,
    // except that a zero vector, which points nowhere, falls back to straight up.
    struct Case {
        bool vertical;
        Vector3 direction, expected;
    } cases[] = {{true, Vector3(1, 0, 0), Vector3(0, 1, 0)},
                 {false, Vector3(0, 0, 1), Vector3(0, 0, 1)},
                 {false, Vector3(0, 0, 0), Vector3(0, 1, 0)}};
    for (const Case& c : cases) {
        EffectFileDescription d = Def("fx\\spray.par").Key("lifeTime", {"5"});
        if (c.vertical) d.Key("alwaysVertical", {"1"});
        auto fx = Make(d);
        fx->Start(Vector3(), c.direction, nullptr);
        fx->UpdateEffect();
        ASSERT_EQ(Live(*fx), 1);
        const Vector3 v = fx->Particles()->System()->ParticleAt(0).velocity;
        EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    }
}

TEST_F(FxParticleTest, ColourSettingsAndClones)
{
    auto fx = Make(Def("fx\\still.par")
                       .Key("color", {"1", "0", "0", "0.5"})
                       .Key("gravity", {"-4"})
                       .Key("bounce", {"1"})
                       .Key("telight", {"1"})
                       .Key("keepOnMinLevel", {"1"})
                       .Key("minLevel", {"0.5"}));
    const ParticleSystem* s = fx->Particles()->System();
    // The definition's colour replaces the green of the particle file, scaled from 0..1 to 0..255.
    EXPECT_EQ(s->colorTrack.Evaluate(0), Vector3(255, 0, 0));
    // Alpha is multiplied and not replaced: 0.5 becomes 127 of 255, so the file's 200 drops to
    // about 99.6.
    EXPECT_NEAR(s->alphaTrack.Evaluate(0).x, 200.0f * 127 / 255, 0.8f);
    EXPECT_EQ(s->gravity, -4.0f);
    EXPECT_TRUE(s->bounce);
    EXPECT_TRUE(s->telight);
    EXPECT_TRUE(s->keepOnMinLevel);
    EXPECT_EQ(s->minLevel, 0.5f) << "without a location the level stays as loaded";
    std::unique_ptr<WorldObject> clone = fx->Clone();
    auto* copy = dynamic_cast<FxParticle*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsRunning());
    // The clone must own a separate particle system that already carries the overrides; sharing
    // one would let either effect disturb the other's particles.
    ASSERT_NE(copy->Particles(), fx->Particles());
    EXPECT_EQ(copy->Particles()->System()->colorTrack.Evaluate(0), Vector3(255, 0, 0));
    EXPECT_EQ(copy->Particles()->System()->gravity, -4.0f);
    EXPECT_EQ(copy->Particles()->id, 0);
}

TEST_F(FxParticleTest, TheLiveListRunsItFromItsExtension)
{
    std::string error;
    ASSERT_TRUE(fxgen::WriteEffectFile(Def("fx\\still.par").Key("lifeTime", {"0.3"}), dir_.path().string(), &error));
    FxList list;
    Fx* fx = list.Create("fx\\p.fxparticle");
    ASSERT_NE(dynamic_cast<FxParticle*>(fx), nullptr);
    fx->Start(Vector3(), Vector3(0, 1, 0), nullptr);
    // The list deletes the effect when it ends, so the loop watches the handle. Emission of 0.3 s
    // plus 0.5 s of particle life gives about 8 frames.
    const FxHandle h = list.HandleOf(fx);
    int frames = 0;
    while (h.Get() && frames < 100) {
        list.Update();
        ++frames;
    }
    EXPECT_GE(frames, 8);
    EXPECT_LE(frames, 11);
}

class FxParticleDraw : public particletest::ParticleDrawFixture {};

TEST_F(FxParticleDraw, PassOneDrawsTheParticlesAndATintReplacesTheirColour)
{
    testutil::TempDir dir;
    // Declared after dir and therefore destroyed before it, so the working directory is left
    // before the temporary directory goes. The relative file names below depend on it.
    testutil::ScopedCwd cwd(dir.path());
    std::string error;
    ASSERT_TRUE(fxgen::WriteParticleSystemFile({ParticleGeneratorDescription::Still(9, 10, 0xFF0000, 255)}, "red.par",
                                               dir.path().string(), &error));
    for (const char* name : {"a", "b"}) {
        EffectFileDescription d{name, "fxparticle", {}, {}};
        d.Key("name", {"red.par"}).Key("texture", {"none"}).Key("lifeTime", {"5"});
        ASSERT_TRUE(fxgen::WriteEffectFile(d, dir.path().string(), &error)) << error;
    }
    std::unique_ptr<Fx> a = MakeFx("a.fxparticle"), b = MakeFx("b.fxparticle");
    // The effects stand 80 pixels apart, which leaves the pixel at x = 80 between them as
    // untouched background.
    a->Start(Vector3(40, 60, -0.5f), Vector3(0, 1, 0), nullptr);
    b->Start(Vector3(120, 60, -0.5f), Vector3(0, 1, 0), nullptr);
    a->UpdateEffect();
    b->UpdateEffect();
    const std::uint32_t before = renderStateWord;
    a->Render(0, 0);
    a->Render(1, 0);
    // The tint is an ARGB value, here opaque blue; the 0 passed for the other effect means no
    // tint.
    b->Render(1, 0xFF0000FFu);
    EXPECT_EQ(renderStateWord, before) << "the states the particles changed are restored";
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Adding red to the grey background saturates the red channel at FF and leaves green and blue
    // at the background's 40.
    EXPECT_EQ(Pixel(img, 40, Row(60)), 0xFF4040u) << "additive red";
    EXPECT_EQ(Pixel(img, 120, Row(60)), 0x4040FFu) << "the tint in place of the red, added the same way";
    EXPECT_EQ(Pixel(img, 80, Row(60)), kGrey);
}

} // namespace

namespace {

TEST_F(FxParticleTest, TheGroundLevelFollowsTheSurfaceUnderTheEffect)
{
    Location place;
    struct Case {
        // A level of 0.5 counts from the ground under the effect. The hugely negative one loads as
        // the same -10000000 as a missing keyword, and that value is not made relative to the
        // ground.
        const char* level; // null: no "minLevel"
        bool relative;
    } cases[] = {{"0.5", true}, {"-2000000", false}, {nullptr, false}};
    for (const Case& c : cases) {
        EffectFileDescription d = Def("fx\\still.par").Key("lifeTime", {"5"});
        if (c.level) d.Key("minLevel", {c.level});
        auto fx = Make(d);
        // Read before Start, because Start is what adds the surface height to a relative level.
        const float loaded = fx->Particles()->System()->minLevel;
        fx->Start(Vector3(3, 0, 4), Vector3(0, 1, 0), &place);
        const ParticleSystem* s = fx->Particles()->System();
        if (c.relative) {
            EXPECT_FLOAT_EQ(s->minLevel, place.SurfaceHeightAt(3, 4) + 0.5f);
            // Moving has to work the level out again from the height at the new spot, or particles
            // would meet the ground level of the old one.
            fx->MoveTo(Vector3(-7, 0, 9));
            EXPECT_FLOAT_EQ(s->minLevel, place.SurfaceHeightAt(-7, 9) + 0.5f);
        } else {
            EXPECT_EQ(s->minLevel, loaded) << (c.level ? c.level : "none");
            EXPECT_EQ(loaded, -10000000.0f);
        }
    }
}

} // namespace
