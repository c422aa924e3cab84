// Object3D's model layers, attached and static effects, sounds, floating and saved state, on a
// generated location loaded through the real classes.
#include "Object3DFixture.h"
#include "StateFileTestUtil.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/math/Geometry.h"
#include "fx/Fx.h"
#include "fx/FxList.h"
#include "location/AreaPosition.h"
#include "models/Cal3DModel.h"
#include "objects/ToDestroy.h"
#include "sound/SoundSource.h"
#include "sound/SoundSystem.h"
#include "tests/sound/SoundTestUtil.h"

namespace {

using o3dtest::kArm;

// Steps one object by hand, calling its layer selection, effect, floating or sound update directly
// at 0.1 s a step, and then reads the result from its fields. An effect is held from two sides:
// the location's list ages and deletes it, while the object's record places it and holds off its
// removal, so the order of the two updates matters. The saved state cases pass a record from one
// object to a second one standing elsewhere, either directly or through the file's text, so that a
// matching value must have come from the record. The sound cases add a loopback device around the
// same fixture.
class Object3DLayersTest : public o3dtest::Object3DFixture {
protected:
    // The list belongs to the location and not to one object, so its count takes in the effects of
    // every object a case has made.
    FxList& Effects() { return *FxList::OfLocation(location.get()); }

    // Writes a definition that is the arm's with further keys.
    std::string WriteArmWith(const std::string& name, const std::string& keys)
    {
        // The keys go after the arm's own text, so the new object keeps the arm's model,
        // animations and layers. The arm's file must therefore exist before this is called.
        const std::string text = testutil::ReadFile(dir / "data/objects/arm.Object3D") + keys + "\n";
        testutil::WriteFile(dir / ("data/objects/" + name + ".Object3D"), text);
        return "data\\objects\\" + name + ".Object3D";
    }

    // The registry owns the object afterwards, so the reference is good until the object is
    // removed or the location goes.
    Object3D& AddFrom(const std::string& file)
    {
        auto owned = std::make_unique<Object3D>();
        owned->SetLocation(location.get());
        owned->Load(file.c_str(), false);
        // Taken before the move, which leaves the owning pointer empty.
        Object3D* o = owned.get();
        registry->Add(std::move(owned));
        return *o;
    }

    // Steps the layers frames times with the object in view (the device-free tests set it).
    static void Select(Object3D& o, int frames, bool inView = true)
    {
        // The view flag is written again before each step, so every step runs with the value asked
        // for whatever the step before did to it.
        for (int i = 0; i < frames; ++i) {
            o.inView = inView;
            o.SelectActiveLayer();
        }
    }

    // Gives an empty string when no layer is active, so a comparison fails with a readable text
    // instead of reading through null. The characters belong to the definition and are not copied.
    static const char* ActiveName(const Object3D& o)
    {
        return o.activeLayer && o.activeLayer->definition ? o.activeLayer->definition->name.c_str() : "";
    }
};

// ---------------------------------------------------------------- model layers

TEST_F(Object3DLayersTest, TheHighestLevelThenTheYoungestLayerIsActive)
{
    Object3D& o = AddArm();
    // A time of 0 gives the layer no end: it stays however many steps follow.
    ASSERT_NE(o.AddLayer("aura", 0.0f), nullptr);
    ASSERT_NE(o.AddLayer("GLOW", 0.0f), nullptr); // names in any case
    Select(o, 3);
    EXPECT_STREQ(ActiveName(o), "glow");
    // The layers stay sorted by name.
    ASSERT_EQ(o.layers.size(), 2u);
    EXPECT_EQ(o.layers[0]->definition->name, "aura");
    // A second layer of level 5, younger: it wins.
    ASSERT_NE(o.AddLayer("shine", 0.0f), nullptr);
    // One step is enough, as the active layer is chosen anew in each step and not only when the
    // present one ends.
    Select(o, 1);
    EXPECT_STREQ(ActiveName(o), "shine");
    EXPECT_EQ(o.layers.size(), 3u);
}

// A name has at most one instance on an object: adding it again hands back the same pointer with
// its clock at 0, not a second layer.
TEST_F(Object3DLayersTest, ATimedLayerEndsAndAddingItAgainRestartsIt)
{
    Object3D& o = AddArm();
    ModelLayerInstance* layer = o.AddLayer("glow", 0.6f);
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(layer->end, 0.6f);
    Select(o, 4); // 0.4 s
    EXPECT_EQ(o.AddLayer("glow", 0.6f), layer);
    EXPECT_FLOAT_EQ(layer->elapsed, 0.0f);
    EXPECT_FLOAT_EQ(layer->end, 0.6f);
    Select(o, 6); // 0.6 s: not yet past the end
    EXPECT_EQ(o.layers.size(), 1u);
    // The seventh step brings the elapsed time to 0.7 s. The end of 0.6 s has to be passed, not
    // just reached.
    Select(o, 1);
    EXPECT_TRUE(o.layers.empty());
    EXPECT_EQ(o.activeLayer, nullptr);
}

TEST_F(Object3DLayersTest, RemovingALayerFadesItOutOverItsStopTime)
{
    Object3D& o = AddArm();
    ModelLayerInstance* shine = o.AddLayer("shine", 0.0f); // timeStop 0.5
    ModelLayerInstance* glow = o.AddLayer("glow", 0.0f);   // timeStop 0
    ASSERT_TRUE(shine && glow);
    Select(o, 30); // 3 s
    // Removal only moves the end: 3.0 s elapsed plus a stop time of 0.5 s gives 3.5. The layer
    // stays in the list until a later step passes that.
    o.RemoveLayer("shine");
    EXPECT_NEAR(shine->end, 3.5f, 1e-4f);
    o.RemoveLayer("glow");
    o.RemoveLayer("none"); // nothing
    // At 3.1 s glow is past its end of 3.0 and goes, while shine has 0.4 s of its 0.5 s fade left
    // and so an alpha of 0.8.
    Select(o, 1);
    ASSERT_EQ(o.layers.size(), 1u);
    EXPECT_EQ(o.layers[0].get(), shine);
    EXPECT_NEAR(shine->GetAlpha(), 0.4f / 0.5f, 1e-3f); // fading out
    // Five more steps reach 3.6 s, past the end at 3.5.
    Select(o, 5);
    EXPECT_TRUE(o.layers.empty());
}

// With nothing elapsed and no stop time, the sum of the two is 0, the same value that otherwise
// means no end. The removal must still be told apart from a layer that stays for good.
TEST_F(Object3DLayersTest, ALayerRemovedAtOnceWithoutFadeStillEnds)
{
    Object3D& o = AddArm();
    ASSERT_NE(o.AddLayer("glow", 0.0f), nullptr);
    o.RemoveLayer("glow");
    Select(o, 1);
    EXPECT_TRUE(o.layers.empty());
}

TEST_F(Object3DLayersTest, OutOfViewNoLayerIsActiveButTimedLayersRunOut)
{
    Object3D& o = AddArm();
    ASSERT_NE(o.AddLayer("glow", 0.5f), nullptr);
    Select(o, 1);
    EXPECT_NE(o.activeLayer, nullptr);
    Select(o, 1, false);
    EXPECT_EQ(o.activeLayer, nullptr);
    // Time in and out of view counts alike: 0.1 s seen and 0.6 s unseen make 0.7 s, past the end
    // at 0.5.
    Select(o, 5, false);
    EXPECT_TRUE(o.layers.empty());
}

TEST_F(Object3DLayersTest, DrawAlphaFollowsTheFades)
{
    Object3D& o = AddArm();
    // Without layers there is nothing to draw, so the alpha is 0 and not 1.
    EXPECT_FLOAT_EQ(o.GetLayerDrawAlpha(), 0.0f);
    o.AddLayer("shine", 0.0f); // level 5, fades in over 1 s
    Select(o, 5);
    EXPECT_NEAR(o.GetLayerDrawAlpha(), 0.5f, 1e-4f);
    // Without FORCE_ALPHA the largest alpha of all layers is drawn.
    o.AddLayer("mark", 0.0f); // level 0, no fade
    // Shine is now at 0.6 and still active by its level, but mark is at 1.0 from its first step,
    // and the larger value is drawn.
    Select(o, 1);
    EXPECT_STREQ(ActiveName(o), "shine");
    EXPECT_FLOAT_EQ(o.GetLayerDrawAlpha(), 1.0f);
    // An active FORCE_ALPHA layer draws with its own.
    o.DeleteLayer("shine");
    // Deleting drops the layer at once, without the fade that a removal would give it.
    EXPECT_EQ(o.FindLayer("shine"), nullptr);
    o.AddLayer("forced", 0.0f); // level 1, fades in over 1 s
    // Mark is still there with an alpha of 1.0, so a result of 0.5 shows that the forced layer's
    // own value is used in place of the largest.
    Select(o, 5);
    EXPECT_STREQ(ActiveName(o), "forced");
    EXPECT_NEAR(o.GetLayerDrawAlpha(), 0.5f, 1e-4f);
}

TEST_F(Object3DLayersTest, TheActiveLayerSetsTheModelAlpha)
{
    Object3D& o = AddArm();
    ASSERT_NE(o.AddLayer("forced", 0.0f), nullptr); // modelAlpha 0.5
    Select(o, 1);
    // Animating passes the active layer's model alpha on as the target of a fade. The fade is then
    // stepped by hand, and 0.5 s is enough to finish it.
    o.Animate();
    for (int i = 0; i < 5; ++i) o.UpdateLayerAlphaFade(0.1f);
    EXPECT_NEAR(o.layerAlpha, 0.5f, 1e-4f);
    EXPECT_NEAR(o.effectiveAlpha, 0.5f, 1e-4f);
}

TEST_F(Object3DLayersTest, UnknownLayersChangeNothingAndFlagsRemoveTheirLayers)
{
    Object3D& o = AddArm();
    // An unknown name and a null name both give null and leave the list as it was.
    EXPECT_EQ(o.AddLayer("nothing", 1.0f), nullptr);
    EXPECT_EQ(o.AddLayer(nullptr, 1.0f), nullptr);
    EXPECT_TRUE(o.layers.empty());
    o.AddLayer("mark", 0.0f);
    o.AddLayer("glow", 0.0f);
    Select(o, 1);
    // Flagged layers go within the call, with no step needed. The active layer lacks the flag and
    // must stay active.
    o.RemoveLayersWithFlag(ModelLayer::kRemoveOnDie);
    ASSERT_EQ(o.layers.size(), 1u);
    EXPECT_STREQ(ActiveName(o), "glow");
    o.FreeLayers();
    EXPECT_TRUE(o.layers.empty());
    // The active pointer refers to an instance in the list, so emptying the list has to clear it
    // too or it would dangle.
    EXPECT_EQ(o.activeLayer, nullptr);
}

TEST_F(Object3DLayersTest, TheLayerKeywordGivesAPermanentLayerThatCopiesKeep)
{
    // The unknown name is skipped while loading and does not spoil the layer named before it.
    Object3D& o = AddFrom(WriteArmWith("glowing", "(layer \"glow\")\n(layer \"unknown\")"));
    ASSERT_EQ(o.layers.size(), 1u);
    EXPECT_TRUE(o.layers[0]->permanent);
    // No step has run yet: the definition's layer is active as soon as the object is loaded.
    EXPECT_STREQ(ActiveName(o), "glow");
    o.AddLayer("aura", 2.0f);
    auto copy = o.Clone();
    auto* c = dynamic_cast<Object3D*>(copy.get());
    ASSERT_NE(c, nullptr);
    // Only the permanent layer is copied; aura, added at run time for 2 s, stays with the source.
    // The copy has an instance of its own, so the two clocks run apart.
    ASSERT_EQ(c->layers.size(), 1u);
    EXPECT_STREQ(ActiveName(*c), "glow");
    EXPECT_NE(c->activeLayer, o.activeLayer);
}

TEST_F(Object3DLayersTest, ToDestroyDeathDropsTheLayersMarkedForIt)
{
    auto owned = std::make_unique<ToDestroy>();
    owned->SetLocation(location.get());
    owned->Load(kArm, false);
    ToDestroy& t = *owned;
    registry->Add(std::move(owned));
    t.AddLayer("mark", 0.0f);
    t.AddLayer("aura", 0.0f);
    // The removal is called directly and no death is played, so this covers the choice of layers
    // by their flag: mark has it, aura does not.
    t.RemoveLayersWithFlag(ModelLayer::kRemoveOnDie);
    ASSERT_EQ(t.layers.size(), 1u);
    EXPECT_EQ(t.layers[0]->definition->name, "aura");
}

// ---------------------------------------------------------------- attached effects

TEST_F(Object3DLayersTest, AnAttachedEffectFollowsItsBoneUntilItEnds)
{
    Object3D& o = AddArm();
    Fx* fx = Effects().Create("data\\fx\\short.fxtest");
    ASSERT_NE(fx, nullptr);
    fx->Start(o.position, Vector3(0, 0, 1), location.get());
    CalBone* bone = o.Model()->FindBone("arm_1");
    ASSERT_NE(bone, nullptr);
    // Without an effect no record is made.
    EXPECT_EQ(o.AttachFx(nullptr, bone, 0.0f), nullptr);
    ASSERT_NE(o.AttachFx(fx, bone, 2.0f), nullptr);
    // Attaching takes automatic removal from the effect, so the list cannot delete it while the
    // record still refers to it.
    EXPECT_FALSE(fx->autoRemove);
    o.UpdateAttachedFx();
    Vector3 p, d;
    o.Model()->GetBoneWorld(bone, p, d);
    const Vector3 got = fxtest::AsTest(fx)->position;
    EXPECT_NEAR(got.x, p.x, 1e-4f);
    EXPECT_NEAR(got.z, p.z, 1e-4f);
    EXPECT_NEAR(got.y, o.Model()->Position().y + 2.0f, 1e-4f); // the height replaces the bone's
    // The effect runs 0.3 s: once its list has aged it past that, the record is dropped and
    // the list deletes the effect.
    for (int i = 0; i < 4; ++i) Effects().Update();
    // The four list updates made 0.4 s, past the effect's 0.3 s. The object must let go first;
    // only the list update after that deletes the effect.
    o.UpdateAttachedFx();
    EXPECT_TRUE(o.attachedFx.empty());
    Effects().Update();
    EXPECT_EQ(Effects().Count(), 0u);
}

TEST_F(Object3DLayersTest, AttachedEffectsAreLetGoAfterFiveSecondsOutOfView)
{
    Object3D& o = AddArm();
    Fx* fx = Effects().Create("data\\fx\\spark.fxtest");
    ASSERT_NE(fx, nullptr);
    fx->Start(o.position, Vector3(0, 0, 1), location.get());
    o.AttachFx(fx, nullptr, 0.0f);
    // The hidden time is set directly instead of waiting it out. At exactly 5 s the effect is
    // still kept.
    o.hiddenTime = 5.0f;
    o.UpdateAttachedFx();
    EXPECT_EQ(o.attachedFx.size(), 1u);
    o.hiddenTime = 5.1f;
    o.UpdateAttachedFx();
    EXPECT_TRUE(o.attachedFx.empty());
    // Letting go only gives automatic removal back. The effect can still be read here because its
    // list has not been updated since.
    EXPECT_TRUE(fx->autoRemove);
}

TEST_F(Object3DLayersTest, EffectsThatMoveWithTheModelFollowThreeQuartersOfItsMoves)
{
    Object3D& o = AddArm();
    Fx* moving = Effects().Create("data\\fx\\spark.fxtest");
    Fx* still = Effects().Create("data\\fx\\spark.fxtest");
    ASSERT_TRUE(moving && still);
    for (Fx* fx : {moving, still}) fx->Start(Vector3(1, 2, 3), Vector3(0, 0, 1), location.get());
    // The flag belongs to the effect, not to its record: both are attached the same way and only
    // this one is moved.
    moving->moveWithModel = true;
    o.AttachFx(moving, nullptr, 0.0f);
    o.AttachFx(still, nullptr, 0.0f);
    const Vector3 before = fxtest::AsTest(moving)->position;
    // Three quarters of the move (4, 0, -8) is (3, 0, -6).
    o.MoveAttachedFx(Vector3(4, 0, -8));
    // The test kind's Translate is the base's: position + offset.
    const Vector3 after = moving->GetPosition();
    EXPECT_NEAR(after.x - before.x, 3.0f, 1e-4f);
    EXPECT_NEAR(after.z - before.z, -6.0f, 1e-4f);
    EXPECT_NEAR(still->GetPosition().x, 1.0f, 1e-4f);
}

// ---------------------------------------------------------------- static effects

TEST_F(Object3DLayersTest, StaticEffectsStartInTheObjectsOwnLocationAndStopByName)
{
    // Three forms of the key: height with a name, a bone without a name, and a file whose kind is
    // not registered.
    const std::string file = WriteArmWith("lit", "(fxStatic \"data\\\\fx\\\\spark.fxtest\" 0.5 \"poss\")\n"
                                                 "(fxStatic \"data\\\\fx\\\\spark.fxtest\" \"arm_1\")\n"
                                                 "(fxStatic \"data\\\\fx\\\\spark.nokind\")");
    Object3D& o = AddFrom(file);
    // The entry of the unknown kind is kept too, with no effect behind it, so there are three
    // entries but two effects.
    ASSERT_EQ(o.staticFx.size(), 3u);
    EXPECT_EQ(o.staticFx[0]->name, std::optional<std::string>("poss"));
    EXPECT_FLOAT_EQ(o.staticFx[0]->height, 0.5f);
    EXPECT_EQ(o.staticFx[1]->bone, o.Model()->FindBone("arm_1"));
    // No location is active: the effects play in the object's own.
    EXPECT_EQ(Effects().Count(), 2u);
    Fx* first = o.staticFx[0]->effect.Get();
    Fx* second = o.staticFx[1]->effect.Get();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->staticEffect);
    // The entry decides when a static effect ends, so the list must not remove it by itself.
    EXPECT_FALSE(first->autoRemove);
    EXPECT_EQ(first->location, location.get());
    EXPECT_EQ(o.staticFx[2]->effect.Get(), nullptr);
    o.UpdateStaticFx();
    EXPECT_NEAR(first->GetPosition().y, o.Model()->Position().y + 0.5f, 1e-4f);

    // Stopping clears the entry's reference at once. The effect itself stays in the list until its
    // next update, so the pointer taken above can still be asked whether it was stopped.
    o.StopStaticFx("poss");
    EXPECT_EQ(o.staticFx[0]->effect.Get(), nullptr);
    EXPECT_TRUE(fxtest::AsTest(first)->stopped);
    EXPECT_FALSE(fxtest::AsTest(second)->stopped); // an entry without a name never matches
    // Leaving the location stops the rest; the entries stay and start again on return.
    std::unique_ptr<GameObject> kept = registry->Remove(&o, false);
    // Removal with false hands the object over instead of deleting it. It has to be held here, or
    // the reference used below would dangle.
    ASSERT_EQ(kept.get(), &o);
    EXPECT_TRUE(fxtest::AsTest(second)->stopped);
    EXPECT_EQ(o.staticFx.size(), 3u);
    EXPECT_EQ(o.staticFx[1]->effect.Get(), nullptr);
}

TEST_F(Object3DLayersTest, WithoutALocationStaticEffectsStartNowhere)
{
    Object3D o;
    o.Load(WriteArmWith("lit2", "(fxStatic \"data\\\\fx\\\\spark.fxtest\")").c_str(), false);
    // Called by hand to run the step that starts static effects. With no location there is no list
    // to start them in, and the entry stays without an effect.
    o.OnAddedToLocation();
    ASSERT_EQ(o.staticFx.size(), 1u);
    EXPECT_EQ(o.staticFx[0]->effect.Get(), nullptr);
    EXPECT_EQ(Effects().Count(), 0u);
    // A null or an empty file name adds no entry.
    EXPECT_EQ(o.AddStaticFx(nullptr, std::nullopt, 0.0f, nullptr), nullptr);
    EXPECT_EQ(o.AddStaticFx("", std::nullopt, 0.0f, nullptr), nullptr);
}

TEST_F(Object3DLayersTest, CopiesTakeTheStaticEffectsBoundToTheirOwnModel)
{
    Object3D& o = AddFrom(WriteArmWith("lit3", "(fxStatic \"data\\\\fx\\\\spark.fxtest\" \"arm_1\" \"n\")"));
    auto copy = o.Clone();
    auto* c = dynamic_cast<Object3D*>(copy.get());
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->staticFx.size(), 1u);
    // A bone belongs to one model, so the copy has to look its own up by name. A pointer taken
    // over from the source would dangle once the source's model is gone.
    EXPECT_EQ(c->staticFx[0]->bone, c->Model()->FindBone("arm_1"));
    EXPECT_NE(c->staticFx[0]->bone, o.staticFx[0]->bone);
    EXPECT_EQ(c->staticFx[0]->name, std::optional<std::string>("n"));
    EXPECT_EQ(c->staticFx[0]->effect.Get(), nullptr);
}

// ---------------------------------------------------------------- floating

TEST_F(Object3DLayersTest, FloatingBobsOncePerUpdateInView)
{
    Object3D& o = AddArm();
    const float baseY = o.Model()->Position().y;
    o.StartFloating(1.0f, 2.0f, 0.0f, 0.0f);
    float low = 0.0f, high = 0.0f;
    for (int i = 0; i < 30; ++i) {
        o.UpdateFloating();
        low = std::min(low, o.floatOffset);
        high = std::max(high, o.floatOffset);
        // The offset is applied to the model on top of its starting height, so it does not build
        // up from step to step.
        EXPECT_NEAR(o.Model()->Position().y - baseY, o.floatOffset, 1e-4f);
    }
    // Thirty steps of 0.1 s are one whole period, which brings the phase back to 0.
    EXPECT_NEAR(o.floating->phase, 0.0f, 1e-4f);
    // One sine period sampled 30 times: its extremes lie within 2 % of the amplitude.
    EXPECT_LE(high, 2.0f);
    // The samples lie 12 degrees apart, so the nearest to the peak are at 84 and 96 degrees: 2
    // times 0.9945 is about 1.989.
    EXPECT_GT(high, 1.96f);
    EXPECT_GE(low, -2.0f);
    EXPECT_LT(low, -1.96f);
    // Out of view (no device here) the update leaves it where it is.
    o.UpdateFloating();
    // One more step has moved the offset off 0, so that the comparison below cannot pass just
    // because nothing was there to change.
    const float held = o.floatOffset;
    o.Update();
    EXPECT_FLOAT_EQ(o.floatOffset, held);
    o.StopFloating();
    EXPECT_FALSE(o.floating.has_value());
    EXPECT_FLOAT_EQ(o.floatOffset, 0.0f);
}

// ---------------------------------------------------------------- sounds

class Object3DSoundTest : public Object3DLayersTest {
protected:
    void SetUp() override
    {
        // The base comes first, as it makes the directory the sound file is written to and the
        // location the objects stand in.
        Object3DLayersTest::SetUp();
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        soundSystem.AttachScene(&scene, Vector3(), Vector3(0, 0, -1));
        testutil::WriteFile(
            dir / "hum.wav",
            media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(220, 0.5, soundtest::kRate, 0.2))));
    }
    void TearDown() override
    {
        // The objects go while the sound system still runs, as they may hold playing sounds.
        // Sources are freed before buffers because OpenAL refuses to delete a buffer that a source
        // still uses.
        location.reset();
        soundSystem.DetachScene(nullptr);
        scene.FreeSources();
        scene.FreeBuffers();
        soundSystem.Shutdown();
        Object3DLayersTest::TearDown();
    }
    soundtest::Loopback loopback;
    SoundScene scene;
};

TEST_F(Object3DSoundTest, ASoundMovesWithTheObjectUntilItEnds)
{
    Object3D& o = AddArm();
    // The id 0 means that nothing plays, and the object lists no such sound.
    EXPECT_EQ(o.PlaySound("missing.wav", false, 500.0f, 1.0f, false, 0), 0);
    EXPECT_TRUE(o.sounds.empty());
    const std::int32_t a = o.PlaySound("hum.wav", false, 500.0f, 1.0f, false, 0);
    const std::int32_t b = o.PlaySound("hum.wav", true, 500.0f, 1.0f, false, 0);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // The object keeps its sounds in order of id, whichever of the two calls got the smaller one.
    EXPECT_EQ(o.sounds, (std::vector<std::int32_t>{std::min(a, b), std::max(a, b)}));
    // The position is written straight to the field, so only the sound update can be what moves
    // the source.
    o.position = Vector3(-48.0f, 1.0f, -49.0f);
    o.UpdateSounds();
    ASSERT_NE(soundSystem.FindSource(a), nullptr);
    EXPECT_FLOAT_EQ(soundSystem.FindSource(a)->GetPosition().x, -48.0f);
    soundSystem.DeleteSource(a); // the one-shot ended and the system dropped it
    // Ids whose source no longer exists are dropped here. The looping sound stays, and stopping
    // the lost id afterwards reports false.
    o.UpdateSounds();
    EXPECT_EQ(o.sounds, std::vector<std::int32_t>{b});
    EXPECT_FALSE(o.StopSound(a));
    EXPECT_TRUE(o.StopSound(b));
    EXPECT_FALSE(soundSystem.HasSource(b));
    o.PlaySound("hum.wav", true, 500.0f, 1.0f, false, 0);
    o.StopAllSounds();
    EXPECT_TRUE(o.sounds.empty());
}

// ---------------------------------------------------------------- saved state

TEST_F(Object3DLayersTest, TheSavedStateComesBackOnAFreshObject)
{
    Object3D& o = AddArm(Vector3(-49.0f, 0.0f, -49.5f));
    o.SetAngleUp(12.0f);
    o.SetAngle(33.0f);
    o.SetScale(1.5f);
    o.FadeAlpha(0.25f, 2.0f);
    o.SetAlpha(0.75f);
    o.SetRemoveTime(9.0f);
    o.removeElapsed = 1.25;
    o.spinSpeed = 45.0f;
    o.drawShadow = false;
    o.SetAnimMotion(0.5f, 1.0f, 4.0f);
    o.PlayNamedAnim("raise", 0.0f, -1.0f, 1.0f);
    // Moves the animation off its start, so that the restored time can be told from one that
    // merely began again.
    o.Model()->Update(0.25f);
    o.AddLayer("glow", 2.0f);
    o.AddLayer("aura", 0.0f); // no end: not saved
    // Two steps give glow an elapsed time of 0.2 s, the base of the 0.3 s expected after the
    // restore.
    Select(o, 2);
    Fx* fx = Effects().Create("data\\fx\\spark.fxtest");
    fx->Start(o.position, Vector3(0, 0, 1), location.get());
    o.AttachFx(fx, o.Model()->FindBone("arm_1"), 0.5f);

    auto record = o.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    o.SaveState(*record);
    // The cast to a reference throws if the object made a record of another type.
    const auto& r = dynamic_cast<const Object3DState&>(*record);
    EXPECT_EQ(r.definitionFile, kArm);
    EXPECT_EQ(r.object, &o);
    ASSERT_EQ(r.layers.size(), 1u);
    EXPECT_EQ(r.layers[0].name, "glow");
    ASSERT_EQ(r.fxAt.size(), 1u);
    EXPECT_EQ(r.fxAt[0].bone, "arm_1");
    ASSERT_TRUE(r.anim.has_value());
    EXPECT_EQ(r.anim->name, "raise");
    ASSERT_TRUE(r.walkRadius.has_value());

    Object3D& back = AddArm(Vector3(-51.0f, 0.0f, -51.0f));
    // The source's own effect is in the same list, so the restore is measured as a difference: it
    // has to make one new effect and not share the old one.
    const std::size_t effectsBefore = Effects().Count();
    back.RestoreState(*record);
    EXPECT_NEAR(back.position.x, o.position.x, 1e-4f);
    EXPECT_NEAR(back.position.z, o.position.z, 1e-4f);
    EXPECT_FLOAT_EQ(back.angleUp, 12.0f);
    EXPECT_FLOAT_EQ(back.angle, o.angle);
    EXPECT_FLOAT_EQ(back.GetScale(), 1.5f);
    EXPECT_FLOAT_EQ(back.alpha, 0.75f);
    EXPECT_FLOAT_EQ(back.alphaFade.target, o.alphaFade.target);
    EXPECT_FLOAT_EQ(back.removeTime, 9.0f);
    EXPECT_DOUBLE_EQ(back.removeElapsed, 1.25);
    EXPECT_FLOAT_EQ(back.spinSpeed, 45.0f);
    EXPECT_FALSE(back.drawShadow);
    EXPECT_FLOAT_EQ(back.animMotionTarget, o.animMotionTarget);
    EXPECT_EQ(back.animName, "raise");
    EXPECT_NEAR(back.Model()->Slot(0).elapsed, o.Model()->Slot(0).elapsed, 1e-3f);
    ASSERT_EQ(back.layers.size(), 1u);
    EXPECT_FLOAT_EQ(back.layers[0]->end, 2.0f);
    EXPECT_NEAR(back.layers[0]->elapsed, 0.3f, 1e-4f); // restored, then one selection step
    ASSERT_EQ(back.attachedFx.size(), 1u);
    EXPECT_EQ(Effects().Count(), effectsBefore + 1);
    EXPECT_EQ(back.attachedFx[0]->bone, back.Model()->FindBone("arm_1"));
}

TEST_F(Object3DLayersTest, TheSavedStateComesBackThroughTheFile)
{
    Object3D& o = AddArm(Vector3(-49.0f, 0.0f, -49.5f));
    o.SetAngleUp(-20.0f);
    o.SetAngle(147.0f);
    o.SetScale(0.75f);
    o.FadeAlpha(0.25f, 2.0f);
    o.SetAlpha(0.5f);
    o.SetRemoveTime(3.0f);
    o.removeElapsed = 1.5;
    o.spinSpeed = -30.0f;
    o.SetAnimMotion(0.5f, 1.0f, 4.0f);
    o.PlayNamedAnim("raise", 0.0f, -1.0f, 1.0f);
    o.Model()->Update(0.25f);
    o.AddLayer("glow", 2.0f);
    Select(o, 2);
    Fx* onBone = Effects().Create("data\\fx\\spark.fxtest");
    onBone->Start(o.position, Vector3(0, 0, 1), location.get());
    o.AttachFx(onBone, o.Model()->FindBone("arm_1"), 0.0f);
    Fx* atHeight = Effects().Create("data\\fx\\spark.fxtest");
    atHeight->Start(o.position, Vector3(0, 0, 1), location.get());
    // The text holds the height as a whole number: 30.75 is written as 30, and 30.0 is what comes
    // back.
    o.AttachFx(atHeight, nullptr, 30.75f);
    ASSERT_TRUE(o.ThrowAtAngle(Vector3(-55.0f, 0.0f, -37.0f), 45.0f, 30.0f));
    for (int i = 0; i < 3; ++i) o.Update();
    ASSERT_TRUE(o.IsFlying());

    auto record = o.CreateStateRecord();
    o.SaveState(*record);
    const std::string text = statetest::Entry(*record, "D_OB3D");
    EXPECT_NE(text.find(" 45.000)\n"), std::string::npos) << "the launch angle in degrees:\n" << text;
    EXPECT_NE(text.find("(height 30)\n"), std::string::npos);
    EXPECT_NE(text.find("(bone \"arm_1\")\n"), std::string::npos);
    EXPECT_NE(text.find("(timeRemove 3.00  "), std::string::npos);
    Object3DState read;
    statetest::ReadEntry(read, text);
    // What the text rounds is rounded once: the record read from it writes exactly the same lines,
    // so repeated saving does not drift.
    EXPECT_EQ(statetest::Entry(read, "D_OB3D"), text);

    Object3D& back = AddArm(Vector3(-61.0f, 0.0f, -39.0f));
    // The record read from the text carries values cut to a few decimals, so most comparisons
    // below allow a small difference where the direct restore could ask for equality.
    back.RestoreState(read);
    EXPECT_NEAR(back.angleUp, o.angleUp, 1e-3f); // the flight turns it
    EXPECT_NEAR(back.angle, o.angle, 1e-3f);
    EXPECT_NEAR(back.GetScale(), 0.75f, 1e-3f);
    EXPECT_NEAR(back.alpha, o.alpha, 1e-2f); // fading
    EXPECT_NEAR(back.alphaFade.target, o.alphaFade.target, 1e-2f);
    EXPECT_NEAR(back.removeTime, 3.0f, 1e-3f);
    EXPECT_NEAR(back.removeElapsed, o.removeElapsed, 1e-2);
    EXPECT_NEAR(back.spinSpeed, -30.0f, 1e-3f);
    EXPECT_NEAR(back.animMotionTarget, o.animMotionTarget, 1e-2f);
    EXPECT_EQ(back.animName, "raise");
    ASSERT_TRUE(back.IsFlying());
    EXPECT_EQ(back.flight->kind, o.flight->kind);
    EXPECT_NEAR(back.flight->current.y, o.flight->current.y, 1e-2f);
    ASSERT_EQ(back.layers.size(), 1u);
    ASSERT_EQ(back.attachedFx.size(), 2u);
    // The effects come back in the order they were attached. The one without a bone keeps a null
    // bone and is placed by its height.
    EXPECT_EQ(back.attachedFx[0]->bone, back.Model()->FindBone("arm_1"));
    EXPECT_EQ(back.attachedFx[1]->bone, nullptr);
    EXPECT_FLOAT_EQ(back.attachedFx[1]->height, 30.0f);
}

TEST_F(Object3DLayersTest, AnObjectSavedWritesTheAngleItFacesSoThatItsSaveReadsBackTheSame)
{
    // Saved, restored on a fresh object and saved again, an object writes the same lines: one
    // never turned (angle 0, facing its model's direction) as well as one turned by a script.
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "never turned");
        Object3D& o = AddArm(Vector3(-49.0f, 0.0f, -49.5f));
        if (turned) o.SetAngle(147.0f);
        auto record = o.CreateStateRecord();
        o.SaveState(*record);
        const std::string text = statetest::Entry(*record, "D_OB3D");
        Object3DState read;
        statetest::ReadEntry(read, text);
        // Placed where the source stands, so that the two entries can be compared as whole texts.
        Object3D& back = AddArm(Vector3(-49.0f, 0.0f, -49.5f));
        back.RestoreState(read);
        auto again = back.CreateStateRecord();
        back.SaveState(*again);
        // The two objects differ in their ids alone.
        const auto withoutId = [](std::string entry) {
            // Cuts from the id key up to the line's end and leaves the newline, so the other lines
            // keep their places. An entry without the key is returned unchanged.
            const std::size_t at = entry.find("(id ");
            return at == std::string::npos ? entry : entry.erase(at, entry.find('\n', at) - at);
        };
        EXPECT_EQ(withoutId(statetest::Entry(*again, "D_OB3D")), withoutId(text));
        // The angle written is the one the object faces.
        const float written = dynamic_cast<const Object3DState&>(*record).angle;
        // Compared with the angle of the direction vector and not with the angle field, which is 0
        // on an object never turned even if its model faces another way.
        EXPECT_NEAR(written, DirectionToAngle(o.direction), 0.01f);
        EXPECT_NEAR(back.angle, written, 1e-3f);
    }
}

TEST_F(Object3DLayersTest, ABrokenDirectionOrUpVectorKeepsTheObjectsOwn)
{
    // A zero vector has no direction and cannot be normalised; NaN and infinity would spread into
    // everything computed from them.
    const Vector3 broken[] = {Vector3(0, 0, 0), Vector3(std::nanf(""), 0, 1), Vector3(INFINITY, 1, 0)};
    for (const Vector3& v : broken) {
        Object3D& o = AddArm();
        Object3DState record;
        // Saving first fills the record with usable values, so the two vectors set below are all
        // that is wrong with it.
        o.SaveState(record);
        record.direction = v;
        record.up = v;
        Object3D& back = AddArm();
        const Vector3 direction = back.direction, up = back.up;
        back.RestoreState(record);
        EXPECT_TRUE(std::isfinite(back.direction.x) && std::isfinite(back.direction.y) &&
                    std::isfinite(back.direction.z));
        EXPECT_FLOAT_EQ(back.direction.z, direction.z);
        EXPECT_FLOAT_EQ(back.up.y, up.y);
        // The heading is checked as well, as a bad direction could reach it even if the direction
        // itself was kept.
        EXPECT_TRUE(std::isfinite(back.heading.x) && std::isfinite(back.heading.z));
    }
}

TEST_F(Object3DLayersTest, AFlightThatCannotBeSetUpIsDropped)
{
    Object3D& o = AddArm();
    // Each row spoils one value the flight needs. For kind 2 the sixth field, the height, is 0,
    // then the fourth, the gravity, is -1; for kind 1 the start and the target are the same point.
    const Object3DState::Throw unusable[] = {
        {2, o.position, Vector3(), 30.0f, 0.5f, 0.0f, 0.0f},   // no height
        {2, o.position, Vector3(), -1.0f, 0.5f, 10.0f, 0.0f},  // no gravity
        {1, o.position, o.position, 30.0f, 0.5f, 45.0f, 0.0f}, // no distance to throw
        {0, o.position, Vector3(), 30.0f, 0.5f, 0.0f, 0.0f},   // no kind
    };
    for (const Object3DState::Throw& flight : unusable) {
        SCOPED_TRACE(flight.kind);
        Object3DState record;
        o.SaveState(record);
        record.flight = flight;
        Object3D& back = AddArm();
        // Restoring must carry on without the flight instead of dividing by such a value or
        // leaving a half-made one behind.
        back.RestoreState(record);
        EXPECT_FALSE(back.IsFlying());
    }
}

TEST_F(Object3DLayersTest, ASavedFlightFliesOnFromWhereItWas)
{
    struct Case {
        const char* what;
        std::function<bool(Object3D&)> start;
    } cases[] = {
        {"vertical", [](Object3D& o) { return o.ThrowVertical(10.0f, 30.0f, 0.0f); }},
        {"ballistic", [](Object3D& o) { return o.ThrowAtAngle(Vector3(-55.0f, 0.0f, -37.0f), 45.0f, 30.0f); }},
        {"linear", [](Object3D& o) { return o.ThrowLinear(Vector3(-55.0f, 0.0f, -37.0f), 4.0f, 30.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object3D& o = AddArm();
        ASSERT_TRUE(c.start(o));
        for (int i = 0; i < 3; ++i) o.Update();
        ASSERT_TRUE(o.IsFlying());
        Object3DState record;
        o.SaveState(record);
        ASSERT_TRUE(record.flight.has_value());
        EXPECT_EQ(record.flight->kind, o.flight->kind);

        // Starts away from the saved flight, so a matching current point must come from the
        // record.
        Object3D& back = AddArm(Vector3(-61.0f, 0.0f, -39.0f));
        back.RestoreState(record);
        ASSERT_TRUE(back.IsFlying());
        EXPECT_EQ(back.flight->kind, o.flight->kind);
        EXPECT_NEAR(back.flight->elapsed, o.flight->elapsed, 1e-4f);
        EXPECT_NEAR(back.flight->current.x, o.flight->current.x, 1e-3f);
        EXPECT_NEAR(back.flight->current.y, o.flight->current.y, 1e-3f);
        EXPECT_NEAR(back.flight->current.z, o.flight->current.z, 1e-3f);
        // One more step on both shows that the motion was restored and not only the point: a wrong
        // speed or time would part them here.
        o.Update();
        back.Update();
        EXPECT_NEAR(back.position.y, o.position.y, 1e-3f);
        o.StopFlight();
        back.StopFlight();
        Object3DState still;
        o.SaveState(still);
        // A stopped flight leaves no trace in a record saved afterwards, so restoring that one
        // would not throw the object again.
        EXPECT_FALSE(still.flight.has_value());
    }
}

TEST_F(Object3DLayersTest, ASavedPositionOffTheWalkAreaComesBackAsWritten)
{
    Object3D& o = AddArm();
    Object3DState record;
    o.SaveState(record);
    record.position = Vector3(500.0f, 7.0f, 500.0f);
    Object3D& back = AddArm();
    back.RestoreState(record);
    // The position is neither pulled back into the grid nor lowered to a ground height.
    EXPECT_FLOAT_EQ(back.position.x, 500.0f);
    EXPECT_FLOAT_EQ(back.position.y, 7.0f);
}

TEST_F(Object3DLayersTest, ARecordWithoutTheObjectFlagIsLeftAlone)
{
    Object3D& o = AddArm();
    Object3DState record;
    // Without its flag the record is not this class's to use: saving leaves the definition name
    // empty, and restoring does not take the position.
    record.flags = 0;
    o.SaveState(record);
    EXPECT_TRUE(record.definitionFile.empty());
    record.position = Vector3(3.0f, 3.0f, 3.0f);
    o.RestoreState(record);
    EXPECT_NE(o.position.x, 3.0f);
    // A destroyable object's record carries the dynamic and Object3D bits below its own.
    ToDestroyState destroyable;
    EXPECT_EQ(destroyable.flags, ObjectState::kDynamicFlag | Object3DState::kObject3DFlag | ToDestroy::kSaveFlag);
}

TEST_F(Object3DLayersTest, HologramsAreSavedInTheirSourcesRecord)
{
    auto owned = std::make_unique<ToDestroy>();
    owned->SetLocation(location.get());
    owned->Load(kArm, false);
    ToDestroy* source = owned.get();
    registry->Add(std::move(owned));
    // The registry owns each hologram and the source only refers to it, so the plain pointer is
    // taken before the move and is what the caller gets back.
    auto makeHologram = [&](const Vector3& at, float lifeTime) {
        auto made = std::make_unique<HologramBase>();
        made->SetLocation(location.get());
        // A hologram is loaded without a definition file; its position and life time are set by
        // hand.
        made->Load(nullptr, false);
        made->SetPosition(at);
        made->lifeTime = lifeTime;
        HologramBase* h = made.get();
        registry->Add(std::move(made));
        source->AddHologram(*h);
        return h;
    };
    makeHologram(Vector3(10.0f, 0.0f, 20.0f), 3.0f);
    // Only the second one fades, so the fade time of 2 s in the record also shows which part
    // belongs to which hologram.
    makeHologram(Vector3(-5.0f, 0.0f, 7.0f), 8.0f)->FadeAlpha(0.0f, 2.0f);

    std::unique_ptr<GameObjectState> record = source->CreateStateRecord();
    source->SaveState(*record);
    // One part per hologram in the source's order; the holograms keep no record of their own
    // and are made again from these parts.
    const auto& saved = dynamic_cast<const ToDestroyState&>(*record);
    ASSERT_EQ(saved.holograms.size(), 2u);
    EXPECT_FLOAT_EQ(saved.holograms[0].position.z, 20.0f);
    EXPECT_FLOAT_EQ(saved.holograms[0].lifeTime, 3.0f);
    EXPECT_FLOAT_EQ(saved.holograms[1].position.x, -5.0f);
    EXPECT_FLOAT_EQ(saved.holograms[1].alphaFadeTime, 2.0f);
    EXPECT_EQ(saved.holograms[1].madeBy, 0);
}

} // namespace
