// Object3D: loading a definition with a generated two-bone model, placement, orientation, alpha,
// the object-list lines, the per-frame timers, copies and animation events.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <memory>
#include <string>

#include "core/engine/FrameTiming.h"
#include "core/text/Parcon.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "fx/ParticleEffect.h"
#include "graphics/TextureRegistry.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "tests/FatalUtil.h"
#include "tests/SkeletalTestUtil.h"
#include "tests/TestUtil.h"
#include "tests/fx/FxTestUtil.h"
#include "tests/fx/ParticleTestUtil.h"
#include "tools/models/ModelGenerator.h"

namespace {

constexpr const char* kArmObject = "data\\objects\\arm.Object3D";

void ExpectVector(const Vector3& got, const Vector3& want, float tol = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// A game directory with the generated two-bone arm (its definition plays "wave", casts a shadow
// of kind 2 and keeps a particle entry) and the game's model cache.
class Object3DTest : public ::testing::Test {
protected:
    // The files are written first, then the working directory moves to the temporary one, since
    // the object, model and effect paths are relative. The global model cache is made last;
    // objects loaded by the tests take their models through it.
    void SetUp() override
    {
        GeneratedModel m = testutil::TwoBoneModel();
        m.objectPath = kArmObject;
        m.standardAnim = "wave";
        m.animations[0].events = {"(rotate 0 0.5)"};
        m.objectKeys = {"(shadow 2 0.25)", "(drawShadow 0)", "(particle sparks fx\\s.par arm_1 1 2 0.5)",
                        "(cylinderFromPathPos 0.5)"};
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(m, dir.str(), "data\\models\\arm\\arm.mdf", &error)) << error;
        std::filesystem::create_directories(dir.path() / "fx");
        testutil::WriteFile(dir.path() / "fx" / "s.par", particletest::StillGenerator(9, 1, "FFFFFF", 255));
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        actFrameTime = 0.05;
    }
    // The objects go before the cache that made their models, and the global is set to null so
    // that nothing later finds the deleted cache. Leaving the directory comes last here; the
    // directory itself goes with the fixture.
    void TearDown() override
    {
        objects.clear();
        delete modelCache;
        modelCache = nullptr;
        cwd.reset();
    }
    // Returns a reference into a heap object owned by the list. Further calls may grow the vector,
    // but that moves the pointers and not the objects, so a test can keep its first reference
    // while loading a second object.
    Object3D& Load(const char* file = kArmObject)
    {
        objects.push_back(std::make_unique<Object3D>());
        objects.back()->Load(file, false);
        return *objects.back();
    }

    // Declared first and so destroyed last, after the guard that holds the working directory
    // inside it.
    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    std::vector<std::unique_ptr<Object3D>> objects;
};

} // namespace

TEST_F(Object3DTest, DefinitionMakesTheModelAndKeepsItsValues)
{
    Object3D& o = Load();
    ASSERT_TRUE(o.IsLoaded());
    ASSERT_NE(o.Model(), nullptr);
    EXPECT_EQ(o.GetClassName(), std::string("Object3D"));
    EXPECT_EQ(o.GetClassBit(), 1u);
    EXPECT_TRUE(o.typeMask & 1u);
    EXPECT_EQ(o.shadowKind, 2);
    EXPECT_FLOAT_EQ(o.shadowValue, 0.25f);
    EXPECT_FALSE(o.drawShadow);
    EXPECT_FLOAT_EQ(o.cylinderFromPathPos, 0.5f);
    // The particle entry became the effect on its bone, with the default texture.
    EXPECT_TRUE(o.particleDefs.empty());
    // FindBoneParticle gives a slot index, and 0 is a valid one. The assertions here and below
    // stop the test before a missing effect or texture is dereferenced.
    ASSERT_EQ(o.FindBoneParticle("sparks"), 0);
    ASSERT_NE(o.boneParticles[0].effect, nullptr);
    ASSERT_NE(o.boneParticles[0].effect->Texture(), nullptr);
    EXPECT_EQ(o.boneParticles[0].effect->Texture()->name, "data\\bitmap\\fx\\particle");
    EXPECT_TRUE(o.boneParticles[0].effect->held);
    // The standard animation started when the definition was finished.
    EXPECT_EQ(o.animName, "wave");
    EXPECT_TRUE(o.Model()->IsAnimating(0));
    EXPECT_FALSE(o.hudFlag);
}

// A name the model lacks returns false and leaves animName on the animation already set, so a
// caller may try a name without losing the current one.
TEST_F(Object3DTest, UnknownAnimationChangesNothing)
{
    Object3D& o = Load();
    EXPECT_FALSE(o.PlayNamedAnim("fly", 0.2f, 1.0f, 1.0f));
    EXPECT_EQ(o.animName, "wave");
    EXPECT_TRUE(o.PlayNamedAnim("raise", 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(o.animName, "raise");
}

// The shadow key stands there without its value. The message caught from the fatal error only has
// to be non-empty; its wording is not fixed by this test.
TEST_F(Object3DTest, MissingRequiredValueIsTheDefinitionError)
{
    testutil::WriteFile(dir / "data/objects/bad.Object3D", "(standardAnim \"wave\")\n(shadow)\n");
    Object3D o;
    EXPECT_FALSE(testutil::FatalMessage([&] { o.Load("data\\objects\\bad.Object3D", false); }).empty());
}

TEST_F(Object3DTest, AlphaReachesTheModelAndItsByte)
{
    Object3D& o = Load();
    // The effective alpha is alpha times layerAlpha with negatives raised to 0, while 1.2 stays
    // 1.2 and only the byte stops at 255. For the byte, 0.5 x 255 = 127.5 gives 127, so an exact
    // half goes down, and 0.6 gives 153. Byte 26 still counts as nearly invisible, 127 does not.
    struct Case {
        float alpha, layerAlpha, effective;
        int byte;
        bool nearlyInvisible;
    } cases[] = {
        {-0.5f, 1.0f, 0.0f, 0, true},   {1.2f, 1.0f, 1.2f, 255, false},
        {0.5f, 1.0f, 0.5f, 127, false}, {0.6f, 1.0f, 0.6f, 153, false},
        {1.0f, 0.5f, 0.5f, 127, false}, {1.0f, 0.1f, 0.1f, 26, true} /* 0.1f x 255 lies just above 25.5 */,
    };
    for (const auto& c : cases) {
        // layerAlpha is a plain field, so setting it has no effect until SetAlpha multiplies it
        // in; hence this order.
        o.layerAlpha = c.layerAlpha;
        o.SetAlpha(c.alpha);
        EXPECT_FLOAT_EQ(o.effectiveAlpha, c.effective) << c.alpha << " " << c.layerAlpha;
        EXPECT_EQ(o.alphaByte, c.byte) << c.alpha << " " << c.layerAlpha;
        EXPECT_EQ(o.IsNearlyInvisible(), c.nearlyInvisible);
        // The alpha byte sits in the top eight bits above plain white: 127 gives 0x7FFFFFFF.
        EXPECT_EQ(o.Model()->AppliedColour(), (static_cast<std::uint32_t>(c.byte) << 24) | 0xFFFFFFu);
        EXPECT_EQ(o.IsTransparent(), c.byte < 255);
    }
}

TEST_F(Object3DTest, FadeRunsInTheFrameUpdate)
{
    Object3D& o = Load();
    // The second argument is a duration, and the return value is the time the fade will take. Four
    // updates of 0.25 s are 1 s of the 2 s, so alpha is at 0.5; five more pass the end, where it
    // must be exactly 0 and not below.
    EXPECT_FLOAT_EQ(o.FadeAlpha(0.0f, 2.0f), 2.0f);
    actFrameTime = 0.25;
    for (int i = 0; i < 4; ++i) o.Update();
    EXPECT_NEAR(o.alpha, 0.5f, 1e-5f);
    for (int i = 0; i < 5; ++i) o.Update();
    EXPECT_EQ(o.alpha, 0.0f);
    EXPECT_FALSE(o.alphaFade.Running());
    o.SetAlpha(1.0f);
    // A change of 0.0005 is too small to fade: the target is set at once and the time returned is
    // 0.
    EXPECT_FLOAT_EQ(o.FadeAlpha(0.9995f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(o.alpha, 0.9995f);
}

// Angles run from +x (0 degrees) to +z (90 degrees). SetDirection drops the height and normalises
// the rest, so (3, 4, 0) becomes the heading (1, 0, 0). The tilt is added to the model's direction
// as the tangent of angleUp: at 45 degrees the rise is 1, giving (1, 1, 0), which is not a unit
// vector.
TEST_F(Object3DTest, OrientationKeepsAHorizontalHeadingAndTiltsTheModel)
{
    Object3D& o = Load();
    o.SetAngle(90.0f);
    ExpectVector(o.heading, Vector3(0, 0, 1));
    o.SetAngle(0.0f);
    ExpectVector(o.heading, Vector3(1, 0, 0));
    o.TurnBy(90.0f);
    EXPECT_NEAR(o.angle, 90.0f, 1e-3f);

    o.SetDirection(Vector3(3, 4, 0));
    ExpectVector(o.heading, Vector3(1, 0, 0));
    o.SetAngleUp(45.0f);
    ExpectVector(o.Model()->Direction(), Vector3(1, 1, 0));
    // Zero and vertical directions keep the heading instead of dividing by zero.
    for (const Vector3& v : {Vector3(0, 0, 0), Vector3(0, 7, 0)}) {
        o.SetDirection(v);
        ExpectVector(o.heading, Vector3(1, 0, 0));
        EXPECT_TRUE(std::isfinite(o.Model()->Direction().y));
    }

    // The tilt is held within 89 degrees either way. The tangent grows without bound toward 90; at
    // 89 it is about 57.
    o.SetAngleUp(120.0f);
    EXPECT_EQ(o.angleUp, 89.0f);
    o.SetAngleUp(-200.0f);
    EXPECT_EQ(o.angleUp, -89.0f);
    // Unlike SetDirection, LookAlong stores the vector as given, height and length included, and
    // derives angleUp from it. Straight up would be 90 degrees and ends at the limit of 89; (1, 1,
    // 0) gives 45.
    o.LookAlong(Vector3(0, 5, 0));
    EXPECT_EQ(o.angleUp, 89.0f);
    ExpectVector(o.heading, Vector3(0, 5, 0));
    o.LookAlong(Vector3(1, 1, 0));
    EXPECT_NEAR(o.angleUp, 45.0f, 1e-3f);
}

// Setting the angle it already has changes nothing; after anything else turned the object (or
// its model, or its tilt), the same angle turns it back.
TEST_F(Object3DTest, TheSameAngleAgainRestoresWhatElseTurned)
{
    Object3D& o = Load();
    // Each entry disturbs one thing: the direction, the heading alone, the model alone, the tilt,
    // or the stored angle. A shortcut in SetAngle that compared just the stored angle would miss
    // the first four. The last entry disturbs nothing.
    const std::function<void(Object3D&)> turns[] = {
        [](Object3D& x) { x.SetDirection(Vector3(1, 0, 0)); },
        [](Object3D& x) { x.heading = Vector3(0, 0, -1); },
        [](Object3D& x) { x.Model()->SetDirection(Vector3(1, 0, 0)); },
        [](Object3D& x) { x.SetAngleUp(30.0f); },
        [](Object3D& x) { x.angle = 10.0f; },
        [](Object3D&) {},
    };
    for (std::size_t i = 0; i < std::size(turns); ++i) {
        SCOPED_TRACE(i);
        // The tilt is put back first because the fourth entry leaves it at 30 degrees for the next
        // round.
        o.SetAngleUp(0.0f);
        o.SetAngle(90.0f);
        o.transformDirty = false;
        turns[i](o);
        // Taken after the disturbance: SetAngle must restore the heading but leave the tilt as it
        // finds it, 30 degrees in the fourth round.
        const float up = o.angleUp;
        o.SetAngle(90.0f);
        EXPECT_EQ(o.angle, 90.0f);
        ExpectVector(o.heading, Vector3(0, 0, 1));
        ExpectVector(o.direction, Vector3(0, 0, 1));
        EXPECT_EQ(o.angleUp, up);
        // The model looks where a fresh object's does after the same tilt and angle.
        Object3D& fresh = Load();
        fresh.SetAngleUp(up);
        fresh.SetAngle(90.0f);
        ExpectVector(o.Model()->Direction(), fresh.Model()->Direction());
        // The flag was cleared before the disturbance, and it must be set here even in the last
        // round, where nothing but the repeated SetAngle ran.
        EXPECT_TRUE(o.transformDirty);
    }
}

TEST_F(Object3DTest, PositionScaleAndUpReachTheModel)
{
    Object3D& o = Load();
    o.transformDirty = false;
    // The offset reaches the model and not the object's own position: height 1 plus 2 puts the
    // model at 3.
    o.heightOffset = 2.0f;
    o.SetPosition(Vector3(10, 1, -3));
    ExpectVector(o.Model()->Position(), Vector3(10, 3, -3));
    EXPECT_TRUE(o.transformDirty);
    // Cleared again so that the next check shows SetScale marking the transform by itself, not a
    // leftover from SetPosition.
    o.transformDirty = false;
    o.SetScale(2.0f);
    ExpectVector(o.Model()->Scale(), Vector3(2, 2, 2));
    EXPECT_TRUE(o.transformDirty);
    o.SetUpVector(Vector3(0, 0, 1));
    ExpectVector(o.Model()->Up(), Vector3(0, 0, 1));
    // The model matrix carries the scale: the model's x axis doubled.
    Matrix43 m;
    ASSERT_TRUE(o.GetModelMatrix(m));
    EXPECT_NEAR(m.ApplyRotation(Vector3(1, 0, 0)).Length(), 2.0f, 1e-4f);
}

TEST_F(Object3DTest, ObjectListLinesReadBackIntoAnotherObject)
{
    Object3D& o = Load();
    o.scriptId = 7;
    o.SetAngleUp(12.5f);
    // The values have at most three decimals, which is what the lines carry, so reading them back
    // loses nothing. The direction is a unit vector at about 53.13 degrees.
    o.SetDirectionAndAngle(Vector3(0.6f, 0, 0.8f));
    o.SetScale(1.5f);
    o.SetPosition(Vector3(10, -2, 7.125f));
    std::string text;
    o.WriteState(text);
    EXPECT_NE(text.find(" (id 7)\n (angleUp 12.500)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (pos 10.000 -2.000 7.125)\n"), std::string::npos) << text;

    Parcon parser;
    parser.ParseMemory(text.data(), text.size(), "a.dyn");
    Object3D& back = Load();
    // Element 0 is left out. Each later child must be claimed by ReadStateKeyword, so a line that
    // is written but has no reader fails here.
    for (std::size_t i = 1; i < parser.Root()->Count(); ++i) {
        ParconCursor cursor(parser.Root()->At(i));
        EXPECT_TRUE(back.ReadStateKeyword(cursor));
    }
    EXPECT_EQ(back.scriptId, 7);
    EXPECT_FLOAT_EQ(back.angleUp, 12.5f);
    EXPECT_FLOAT_EQ(back.scale, 1.5f);
    ExpectVector(back.position, Vector3(10, -2, 7.125f));
    ExpectVector(back.direction, Vector3(0.6f, 0, 0.8f));
    EXPECT_NEAR(back.angle, o.angle, 1e-3f);
    std::string again;
    back.WriteState(again);
    // Comparing the whole text also covers the values that have no check of their own above.
    EXPECT_EQ(again, text);
}

TEST_F(Object3DTest, RemovalTimerEndsTheUpdateThatReachesIt)
{
    Object3D& o = Load();
    o.StartRemoveTimer(2.0f);
    actFrameTime = 0.05;
    int updates = 0;
    // 2 s in steps of 0.05 s are 40 updates. The bound of 100 ends the loop if the timer never
    // fires.
    while (!o.remove && updates < 100) {
        o.Update();
        ++updates;
    }
    EXPECT_EQ(updates, 40);
    // A positive time clears persistence and keeps what has elapsed.
    Object3D& p = Load();
    // With 4 s already elapsed, one update of 1 s reaches the limit of 5. If SetRemoveTime
    // restarted the count, the object would still be there after this update.
    p.removeElapsed = 4.0;
    p.SetRemoveTime(5.0f);
    EXPECT_FALSE(p.persistent);
    EXPECT_DOUBLE_EQ(p.removeElapsed, 4.0);
    actFrameTime = 1.0;
    p.Update();
    EXPECT_TRUE(p.remove);
}

TEST_F(Object3DTest, SpinTurnsPerSecondOfFrameTime)
{
    Object3D& o = Load();
    o.SetAngle(0.0f);
    // 90 degrees per second over four frames of 0.25 s is a quarter turn, from +x to +z. The
    // looser tolerance leaves room for the rounding of four separate turns.
    o.spinSpeed = 90.0f;
    actFrameTime = 0.25;
    for (int i = 0; i < 4; ++i) o.Update();
    ExpectVector(o.heading, Vector3(0, 0, 1), 1e-3f);
}

TEST_F(Object3DTest, SpeedIsTheLastFramesDisplacement)
{
    Object3D& o = Load();
    o.SetPosition(Vector3(1, 1, 1));
    // The first update makes (1, 1, 1) the previous position. The second then sees (3, 2, 0),
    // whose length is the root of 13. The result is per frame and not divided by the frame time of
    // 0.05. An unknown axis letter gives 0.
    o.Update();
    o.SetPosition(Vector3(4, 3, 1));
    o.Update();
    EXPECT_FLOAT_EQ(o.GetSpeed('y'), 2.0f);
    EXPECT_FLOAT_EQ(o.GetSpeed('x'), 3.0f);
    EXPECT_NEAR(o.GetSpeed(0), std::sqrt(13.0f), 1e-5f);
    EXPECT_EQ(o.GetSpeed('q'), 0.0f);
}

TEST_F(Object3DTest, RotateEventSetsTheSpinOnlyInView)
{
    Object3D& o = Load();
    ASSERT_TRUE(o.PlayNamedAnim("raise", 0.0f, 1.0f, 1.0f));
    actFrameTime = 0.1;
    o.inView = false;
    o.AnimateModels();
    EXPECT_EQ(o.spinSpeed, 0.0f);
    // Started again so that both passes cover the same first 0.1 s of the animation; the view flag
    // is then the one difference between them.
    ASSERT_TRUE(o.PlayNamedAnim("raise", 0.0f, 1.0f, 1.0f));
    o.inView = true;
    o.AnimateModels();
    EXPECT_FLOAT_EQ(o.spinSpeed, 180.0f);
}

TEST_F(Object3DTest, CloneHasItsOwnModelAndNoHandlersOrShadowSettings)
{
    Object3D& o = Load();
    o.SetPosition(Vector3(5, 0, 5));
    o.SetScale(3.0f);
    o.SetAlpha(0.5f);
    o.onMouseClick.SetFunction("Clicked");
    // The copy is owned by this function and ends with it, before TearDown deletes the model
    // cache.
    std::unique_ptr<WorldObject> copy = o.Clone();
    auto* c = dynamic_cast<Object3D*>(copy.get());
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Model(), nullptr);
    EXPECT_NE(c->Model(), o.Model());
    ExpectVector(c->position, Vector3(5, 0, 5));
    ExpectVector(c->Model()->Scale(), Vector3(3, 3, 3));
    EXPECT_EQ(c->alphaByte, 127);
    EXPECT_EQ(c->StandardAnim(), std::string("wave"));
    // The definition gave kind 2, so 0 here means that the copy starts without the shadow settings
    // instead of inheriting them.
    EXPECT_EQ(c->shadowKind, 0);
    EXPECT_TRUE(c->particleDefs.empty());
    EXPECT_FALSE(c->onMouseClick.HasFunction());
}

TEST_F(Object3DTest, ObjectWithoutModelHasItsPositionAsBox)
{
    testutil::WriteFile(dir / "data/objects/empty.Object3D", "(name empty)\n(standardAnim stand)\n");
    Object3D& o = Load("data\\objects\\empty.Object3D");
    ASSERT_TRUE(o.IsLoaded());
    EXPECT_EQ(o.Model(), nullptr);
    o.SetPosition(Vector3(1, 2, 3));
    Vector3 a, b;
    // Without a model the box shrinks to a point: both corners are the object's position.
    o.GetBoundingBox(a, b);
    ExpectVector(a, Vector3(1, 2, 3));
    ExpectVector(b, Vector3(1, 2, 3));
    Matrix43 m;
    EXPECT_FALSE(o.GetModelMatrix(m));
    EXPECT_FALSE(o.CastsShadow());
    // Neither call may assume a model. PlayNamedAnim even reports success here, whereas with a
    // model an unknown name is refused.
    o.Update();
    o.Animate();
    EXPECT_TRUE(o.PlayNamedAnim("stand", 0.0f, 1.0f, 1.0f));
}

TEST_F(Object3DTest, EffectFilesAreKeptLoadedOncePerStem)
{
    RegisterFxKind("fxtest", fxtest::MakeTestFx);
    testutil::WriteFile(dir / "data/fx/a/spark.fxtest", "(life 2)\n");
    testutil::WriteFile(dir / "data/fx/b/spark.fxtest", "(life 3)\n");
    testutil::WriteFile(dir / "data/objects/fx.Object3D",
                        "(manipModel \"data\\fx\\a\\spark.fxtest\")\n(manipModel \"data\\fx\\b\\SPARK.fxtest\")\n"
                        "(manipModel \"data\\fx\\none.nokind\")\n");
    {
        Object3D o;
        o.Load("data\\objects\\fx.Object3D", false);
        // The stem is the file name without its directory, compared without regard to case. Folder
        // b's SPARK.fxtest therefore counts as already present and is not loaded, and a file of no
        // registered kind leaves no entry.
        ASSERT_EQ(o.fxPreloads.size(), 1u);
        EXPECT_EQ(o.fxPreloads[0].stem, "spark.fxtest");
        EXPECT_NE(fxCache.Find("data\\fx\\a\\spark.fxtest"), nullptr);
        EXPECT_EQ(fxCache.Find("data\\fx\\b\\SPARK.fxtest"), nullptr);
    }
    // The object gone, its reference is given back.
    EXPECT_EQ(fxCache.Find("data\\fx\\a\\spark.fxtest"), nullptr);
    // The kind was registered outside the fixture, so TearDown would not take it away.
    UnregisterFxKind("fxtest");
}

TEST_F(Object3DTest, BoundsFollowTheBoxCorners)
{
    Object3D& o = Load();
    Matrix43 m;
    m.SetIdentity();
    m.t = Vector3(10, 0, 0);
    Vector3 corners[8];
    // The box is 2 wide, 4 high and 2 deep, moved 10 along x. Its cylinder has the centre (10, 2,
    // 0), the height 4 and a radius that reaches the corners, the root of 1 + 1. The collision
    // radius is that times the share of 0.5.
    object3d::BoxCorners(Vector3(-1, 0, -1), Vector3(1, 4, 1), m, corners);
    o.SetBoxCorners(corners);
    o.cylinderFromPathPosCol = 0.5f;
    o.UpdateBounds();
    ExpectVector(o.cylinder.centre, Vector3(10, 2, 0));
    ExpectVector(o.cylinder.axis, Vector3(0, 1, 0));
    EXPECT_NEAR(o.cylinder.height, 4.0f, 1e-5f);
    EXPECT_NEAR(o.cylinder.radius, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(o.cylinder.collisionRadius, std::sqrt(2.0f) * 0.5f, 1e-5f);
    EXPECT_TRUE(o.IsPointInside(Vector3(10.5f, 1, 0.5f)));
    EXPECT_FALSE(o.IsPointInside(Vector3(12, 1, 0)));
    Vector3 hit;
    // Starts as a far limit and is lowered to the distance of the hit: from height 10 down to the
    // box top at 4 is 6.
    float nearest = 1000.0f;
    EXPECT_TRUE(o.IntersectSegment(Vector3(10.3f, 10, 0.5f), Vector3(10.3f, -10, 0.5f), hit, nearest));
    ExpectVector(hit, Vector3(10.3f, 4, 0.5f));
    EXPECT_NEAR(nearest, 6.0f, 1e-4f);
    // The argument is a share of the height from the bottom: 0.85 x 4 = 3.4.
    ExpectVector(o.GetBoxPoint(0.5f), Vector3(10, 2, 0));
    ExpectVector(o.GetBoxPoint(0.85f), Vector3(10, 3.4f, 0));
    // The box part is made again only from a new box, but the shares follow at once; and a box
    // set after the cylinder was made is never answered with the old one.
    o.cylinderFromPathPosCol = 0.25f;
    o.UpdateBounds();
    EXPECT_NEAR(o.cylinder.collisionRadius, std::sqrt(2.0f) * 0.25f, 1e-5f);
    m.t = Vector3(-5, 1, 3);
    object3d::BoxCorners(Vector3(-2, 0, -2), Vector3(2, 6, 2), m, corners);
    o.SetBoxCorners(corners);
    o.UpdateBounds();
    // The new box spans 0 to 6 in height and is raised by 1, so its middle is at 3 + 1 = 4; the
    // corner radius is the root of 4 + 4.
    ExpectVector(o.cylinder.centre, Vector3(-5, 4, 3));
    EXPECT_NEAR(o.cylinder.height, 6.0f, 1e-5f);
    EXPECT_NEAR(o.cylinder.radius, std::sqrt(8.0f), 1e-5f);
}

TEST(Object3DShadow, FiltersFollowTheShadowType)
{
    // Read the rows in pairs. Types 1 and 3 refuse an object in state 0x100 that they accept
    // without it. Class bits 0x200 | 0x20 pass from type 2 on but not at 1. Bit 0x1 alone passes
    // at type 4 and not at 3.
    struct Case {
        int type;
        std::uint32_t classBits, states;
        bool casts;
    } cases[] = {
        {0, 0xFFFFFFFFu, 0, false},
        {1, 0x1000 | 0x20, 0, true},
        {1, 0x1000 | 0x20, 0x100, false},
        {1, 0x200 | 0x20, 0, false},
        {2, 0x200 | 0x20, 0, true},
        {3, 0x20 | 0x1, 0, true},
        {3, 0x20 | 0x1, 0x100, false},
        {3, 0x1, 0, false},
        {4, 0x1, 0x100, true},
        {9, 0x1, 0, true}, // clamped to 4
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShadowFilter(c.type).Accepts(c.classBits, c.states), c.casts) << c.type << " " << c.classBits;
}

// The object list writes the angle of the direction it writes, as the reader takes it: an object
// never turned (angle 0, facing along z) wrote "(angle 0.000)" with "(dir 0 0 1)" and came back
// with angle 90, so a file saved, loaded and saved again changed. However the object was turned,
// its lines read back give the same lines.
TEST_F(Object3DTest, ObjectListLinesOfAnObjectHoweverTurnedComeBackTheSame)
{
    struct Case {
        const char* what;
        std::function<void(Object3D&)> turn;
        const char* angle;
    };
    // The expected angle is that of the written direction, measured from +x toward +z. Facing (0,
    // 0, 1) is 90 degrees, and (0.6, 0, -0.8) is -53.130 because z is negative.
    const Case cases[] = {
        {"never turned", [](Object3D&) {}, " (angle 90.000)\n"},
        {"turned by a walk", [](Object3D& o) { o.SetDirection(Vector3(1, 0, 0)); }, " (angle 0.000)\n"},
        // The direction to three decimals, (0.866 0 0.5), is 30.001 degrees: the angle that reads back.
        {"turned to an angle", [](Object3D& o) { o.SetAngle(30.0f); }, " (angle 30.001)\n"},
        {"looking along a slope", [](Object3D& o) { o.SetDirectionExact(Vector3(0.6f, 0.0f, -0.8f)); },
         " (angle -53.130)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object3D& o = Load();
        c.turn(o);
        std::string text;
        o.WriteState(text);
        EXPECT_NE(text.find(c.angle), std::string::npos) << text;
        Parcon parser;
        parser.ParseMemory(text.data(), text.size(), "a.dyn");
        Object3D& back = Load();
        for (std::size_t i = 1; i < parser.Root()->Count(); ++i) {
            ParconCursor cursor(parser.Root()->At(i));
            back.ReadStateKeyword(cursor);
        }
        std::string again;
        back.WriteState(again);
        EXPECT_EQ(again, text);
    }
}
