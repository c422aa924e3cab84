// MODEL: editor rotation and scaling, the map marker, grid nodes, frame animations played,
// restored and stopped, vertical motion, point lights, lighting records and saved state.
#include <gtest/gtest.h>

#include "SceneTestUtil.h"
#include "StateFileTestUtil.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/Engine.h"
#include "core/text/Parcon.h"
#include "graphics/TextureRegistry.h"
#include "scene/AnimSounds.h"
#include "scene/LightPoint.h"
#include "scene/Model.h"
#include "tests/graphics/ImageFixtures.h"

using imagefix::VectorStream;
using scenetest::Box;
using scenetest::ExpectNear;
using scenetest::GameDir;
using scenetest::TestLocation;

namespace {

// Key frames k0..k4: the same box moved up by one unit per frame.
void WriteKeyFrames(const GameDir& dir, int count)
{
    // Frame k spans z from k to k + 2 with the same single submesh, so a blend can be read off its
    // lower edge: halfway between k2 and k3 the box starts at 2.5.
    for (int k = 0; k < count; ++k) {
        const float z = static_cast<float>(k);
        scenetest::WriteModel(dir, "data\\k" + std::to_string(k) + ".mdl", {Box("x", {-1, -1, z}, {1, 1, z + 2})});
    }
}

// A frame animation read from keyword lists.
std::unique_ptr<MdlFrameAnim> Anim(const std::string& lists)
{
    Parcon parser;
    const std::string text = "(anim " + lists + ")";
    parser.ParseMemory(text.data(), text.size(), "anim");
    auto anim = std::make_unique<MdlFrameAnim>();
    // Read refuses key frames whose shapes differ, so the model files must be written before this
    // helper is called. A refused definition comes back as null, which is what the refusal tests
    // look for.
    if (!anim->Read(ParconCursor(parser.Root()->At(1), 0))) return nullptr;
    return anim;
}

// The members are destroyed in reverse order: the model goes first, while the location its owner
// pointer names and the game directory still exist.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file has to exist before SetMesh, because the mesh cache keeps a missing file as an
        // empty mesh and does not load it again.
        scenetest::WriteModel(dir, "data\\box.mdl", {Box("x", {-1, -1, 0}, {1, 1, 2})});
        model.owner = &location;
        model.SetMesh("data\\box.mdl");
    }
    GameDir dir;
    TestLocation location;
    MODEL model;
};

} // namespace

// The sign of keys gives the sense of the turn and its size the kind: 1 turns by 3 degrees, 6 by
// 22.5, and 14 on to the next multiple of 90. From 100 degrees, 14 turns by 80 to 180 and -14 by
// -10 to 90. A heading already on a multiple moves a whole quarter, as 90 with -14 goes to 0. The
// values 2 and 4 alone turn nothing.
TEST_F(ModelTest, RotateStepTurnsBySnapsStepsOrNotAtAll)
{
    struct Case {
        int keys;
        float heading; // of the direction before
        float turned;
    } cases[] = {
        {0, 0, 0},     {1, 0, 3},       {-1, 0, -3},       {6, 0, 22.5f},  {-6, 0, -22.5f}, {4, 0, 0},
        {14, 100, 80}, {-14, 100, -10}, {14, 0.5f, 89.5f}, {-14, 90, -90}, {2, 0, 0},
    };
    for (const Case& c : cases) {
        const float h = DegToRad(c.heading);
        model.direction = Vector3(std::cos(h), 0, std::sin(h));
        EXPECT_NEAR(model.RotateStep(c.keys), c.turned, 1e-3f) << c.keys << " from " << c.heading;
        // Sums above 90 are expected back 360 lower: 100 + 80 = 180 reads as -180, while 100 - 10
        // = 90 stays as it is.
        EXPECT_NEAR(DirectionToAngle(model.direction), c.heading + c.turned - (c.heading + c.turned > 90 ? 360 : 0),
                    1e-2f);
    }
}

// Bit 0x1 grows and 0x2 shrinks by 0.5; 0x4, 0x8 and 0x10 choose x, y and z. The floor applies to
// the result: 0.7 - 0.5 would be 0.2 and becomes 0.5. An axis bit without a grow or shrink bit
// leaves the scale alone.
TEST_F(ModelTest, ScaleStepGrowsAndShrinksTheChosenAxesNotBelowHalf)
{
    struct Case {
        int keys;
        Vector3 before;
        Vector3 after;
    } cases[] = {
        {0x1 | 0x4, {1, 1, 1}, {1.5f, 1, 1}},    {0x1 | 0x4 | 0x8 | 0x10, {1, 1, 1}, {1.5f, 1.5f, 1.5f}},
        {0x2 | 0x4, {0.7f, 1, 1}, {0.5f, 1, 1}}, {0x2 | 0x4, {0.5f, 1, 1}, {0.5f, 1, 1}},
        {0x2 | 0x10, {1, 1, 2}, {1, 1, 1.5f}},   {0x4, {1, 1, 1}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        model.SetScale(c.before);
        model.ScaleStep(c.keys);
        ExpectNear(model.GetScale(), c.after);
    }
}

TEST_F(ModelTest, GridNodesAreTakenInsideTheHalfStepGrid)
{
    GridNodeList list;
    // Both ends of the range count as inside: 0 and 16 are taken, -1 and 17 are not. A refused
    // node is not appended either, so the list ends with two entries.
    EXPECT_TRUE(model.AcceptGridNode(0, 16, &list, false, false));
    EXPECT_TRUE(model.AcceptGridNode(16, 0, &list, false, false));
    EXPECT_FALSE(model.AcceptGridNode(17, 0, &list, false, false));
    EXPECT_FALSE(model.AcceptGridNode(-1, 0, &list, false, false));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].x, 16);
    // This model has neither an owner nor a mesh, and it refuses even the first node of the grid.
    MODEL lone;
    EXPECT_FALSE(lone.AcceptGridNode(0, 0, &list, false, false));
}

TEST_F(ModelTest, TheMapMarkerFollowsPositionHeadingAndScale)
{
    // The texture's size is set by hand and must be in place before the setters below, since they
    // rebuild the corners and no other call does so before the corners are read.
    model.markerTexture = textureRegistry.Acquire(0, "data\\marker");
    model.markerTexture->width = 16;
    model.markerTexture->height = 8;
    model.SetScale(Vector3(12, 1, 12));    // a size factor of 1
    model.SetDirection(Vector3(-1, 0, 0)); // heading 180: the marker angle 0
    model.SetPosition(Vector3(10, 5, 20));
    // With a size factor of 1 the 16 by 8 marker covers 2 units along z and 1 along x, centred on
    // (10, 20): x runs from 9.5 to 10.5 and z from 19 to 21. The marker lies flat, so the model's
    // height of 5 does not appear in it.
    ExpectNear(model.corners[0], {10.5f, 0, 19});
    ExpectNear(model.corners[1], {10.5f, 0, 21});
    ExpectNear(model.corners[2], {9.5f, 0, 21});
    ExpectNear(model.corners[3], {9.5f, 0, 19});
    EXPECT_EQ(model.colour, 0x88FFEEBBu); // the location's default
    model.ReleaseTexture();
}

TEST_F(ModelTest, FrameAnimationsPlayBlendAndEnd)
{
    WriteKeyFrames(dir, 5);
    auto anim = Anim("(name \"walk\") (frameRate 10) (frame \"data\\k0.mdl\") (frame \"data\\k1.mdl\")"
                     " (frame \"data\\k2.mdl\") (frame \"data\\k3.mdl\") (frame \"data\\k4.mdl\")");
    ASSERT_NE(anim, nullptr);
    // Five key frames enclose four intervals of 1/10 s each, hence 0.4 s and not 0.5.
    EXPECT_FLOAT_EQ(anim->duration, 0.4f);
    model.AddFrameAnim(std::move(anim));
    EXPECT_FALSE(model.PlayAnim("run", 1, 1));
    // The name is matched without regard to case. The numbers are the cycles, 3, and the speed, 2.
    ASSERT_TRUE(model.PlayAnim("WALK", 3, 2));
    MdlFrameAnim& walk = *model.currentAnim;
    model.visible = true;
    actFrameTime = 0.0625; // at speed 2: 0.125 s of animation per frame
    model.UpdateFrame();
    model.UpdateFrame();
    // Two updates add 2 * 0.125 = 0.25 s. At 0.1 s per interval that is 2.5 intervals, so the pose
    // lies halfway between key frames 2 and 3.
    EXPECT_NEAR(walk.cycleTime, 0.25f, 1e-5f);
    EXPECT_EQ(walk.frameA, walk.keyFrames[2]);
    EXPECT_EQ(walk.frameB, walk.keyFrames[3]);
    EXPECT_NEAR(walk.t, 0.5f, 1e-4f);
    ASSERT_NE(model.vertexCopies, nullptr);
    // The copies are the blend: the box 2.5 units up.
    EXPECT_NEAR((*model.vertexCopies)[0].boxMin.z, 2.5f, 1e-4f);
    EXPECT_NEAR(model.meshMin.z, 2.5f, 1e-4f); // updateBox on by default
    // Three cycles of 0.4 s at speed 2 take 0.6 s of frames.
    for (int i = 0; i < 8; ++i) model.UpdateFrame();
    // Ten updates add up to 1.25 s, past the end at 3 * 0.4 = 1.2 s, yet the animation still
    // counts as playing. The next update clears the flag, and the played time stands at the end,
    // 1.2, without the overshoot.
    EXPECT_TRUE(walk.playing);
    model.UpdateFrame();
    EXPECT_FALSE(walk.playing);
    EXPECT_FLOAT_EQ(walk.playedTime, 1.2f);
    // An animation that has run out stays the current one until it is stopped, so this call still
    // returns true. It drops the vertex copies and puts the mesh's own box back; a second call
    // finds nothing to stop.
    ASSERT_TRUE(model.StopAnim());
    EXPECT_EQ(model.currentAnim, nullptr);
    EXPECT_EQ(model.vertexCopies, nullptr);
    ExpectNear(model.meshMin, {-1, -1, 0});
    EXPECT_FALSE(model.StopAnim());
}

TEST_F(ModelTest, AnimationsOfOtherShapesOneFrameOrNoNameAreRefused)
{
    WriteKeyFrames(dir, 2);
    // Two boxes against the single one of the key frames: the submesh counts differ, so no vertex
    // blend between them is possible.
    scenetest::WriteModel(dir, "data\\other.mdl", {Box("x", {0, 0, 0}, {1, 1, 1}), Box("y", {0, 0, 0}, {1, 1, 1})});
    EXPECT_EQ(Anim("(name \"a\") (frame \"data\\k0.mdl\")"), nullptr);
    EXPECT_EQ(Anim("(frame \"data\\k0.mdl\") (frame \"data\\k1.mdl\")"), nullptr);
    EXPECT_EQ(Anim("(name \"a\") (frame \"data\\k0.mdl\") (frame \"data\\other.mdl\")"), nullptr);
    // The pattern is filled in with numbers from 0, so a count of 2 names k0 and k1, the two files
    // written above.
    EXPECT_NE(Anim("(name \"a\") (frames \"data\\k%d.mdl\" 2)"), nullptr);
    EXPECT_EQ(Anim("(name \"a\") (frames \"data\\k%s.mdl\" 2)"), nullptr); // not an integer conversion
}

TEST_F(ModelTest, RestoringAnAnimationPlaysItToItsSavedTime)
{
    WriteKeyFrames(dir, 3);
    // Three frames 0.5 s apart make a cycle of 1 s, so the saved time of 1.5 s used below lies in
    // the second of the two cycles.
    model.AddFrameAnim(Anim("(name \"idle\") (frameTime 0.5) (frames \"data\\k%d.mdl\" 3)"));
    ASSERT_TRUE(model.PlayAnim("idle", 2, 3));
    EXPECT_TRUE(model.HasSavedState());
    const auto record = model.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags, SceneObjectState::kModel);
    model.currentAnim->playedTime = model.currentAnim->cycleTime = 1.5f;
    model.SaveState(*record);
    ASSERT_TRUE(record->anim);
    EXPECT_EQ(record->anim->name, "idle");
    EXPECT_FLOAT_EQ(record->anim->cycles, 2.0f);
    EXPECT_FLOAT_EQ(record->anim->speed, 3.0f);
    EXPECT_FLOAT_EQ(record->anim->time, 1.5f);

    // Stopping first makes sure that what plays after the restore comes from the record and not
    // from the earlier PlayAnim.
    model.StopAnim();
    model.RestoreState(*record);
    ASSERT_NE(model.currentAnim, nullptr);
    EXPECT_NEAR(model.currentAnim->playedTime, 1.5f, 1e-5f); // the saved time, not three times it
    EXPECT_TRUE(model.currentAnim->playing);
    // A record without an animation is a state of its own: restoring it stops whatever is playing.
    record->anim.reset();
    model.RestoreState(*record);
    EXPECT_EQ(model.currentAnim, nullptr);
}

TEST_F(ModelTest, TheSavedAnimationAndTextureSetComeBackThroughTheFile)
{
    WriteKeyFrames(dir, 3);
    model.AddFrameAnim(Anim("(name \"idle\") (frameTime 0.5) (frames \"data\\k%d.mdl\" 3)"));
    ASSERT_TRUE(model.PlayAnim("idle", 3, 1.5f));
    model.SetAnimTime(1.25f);
    model.walkMask = 4;
    const auto record = model.CreateStateRecord();
    ASSERT_NE(record, nullptr);
    model.SaveState(*record);
    const std::string text = statetest::Entry(*record, "S_MODEL");
    // The order in the file is name, time, cycles, speed, with three decimals for the time and two
    // for the others. PlayAnim takes cycles and speed without the time, so the two lists are
    // easily confused.
    EXPECT_NE(text.find(" (anim \"idle\" 1.250 3.00 1.50)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" (acceptOnPath 4)\n"), std::string::npos) << text;

    SceneObjectState read(SceneObjectState::kModel);
    statetest::ReadEntry(read, text);
    model.StopAnim();
    // The mask is changed away from 4 so that the value checked below can only have come from the
    // record.
    model.walkMask = -1;
    model.RestoreState(read);
    ASSERT_NE(model.currentAnim, nullptr);
    EXPECT_NEAR(model.currentAnim->playedTime, 1.25f, 1e-5f);
    // The end is kept as a time, cycles times duration; dividing by the duration of 1 s gives the
    // three cycles back.
    EXPECT_NEAR(model.currentAnim->end / model.currentAnim->duration, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(model.currentAnim->speed, 1.5f);
    EXPECT_EQ(model.walkMask, 4);

    // Saved without an animation: no anim line, and the restore stops the one playing.
    model.StopAnim();
    // The same record is used again, so SaveState has to remove the animation it stored before.
    // The search below covers the whole entry, so no other key in it may contain "anim".
    model.SaveState(*record);
    const std::string still = statetest::Entry(*record, "S_MODEL");
    EXPECT_EQ(still.find("anim"), std::string::npos);
    SceneObjectState none(SceneObjectState::kModel);
    statetest::ReadEntry(none, still);
    // Something must be playing here, or the restore would have nothing to stop and the check
    // would pass by itself.
    ASSERT_TRUE(model.PlayAnim("idle", 1, 1));
    model.RestoreState(none);
    EXPECT_EQ(model.currentAnim, nullptr);
}

TEST_F(ModelTest, VerticalMotionSwingsSidewaysAndNoFrequencyMeansNone)
{
    model.UpdateFrameVisible();
    ExpectNear(model.motion, {0, 0, 0});
    model.vMoveFrequency = 2.0f;
    model.vMoveAmplitude = 3.0f;
    // The swing is amplitude * sin(frequency * time): 3 * sin(2 * 0.25 * pi) = 3 * sin(pi / 2) =
    // 3, along x.
    gameTime = 0.25 * kPi;
    model.UpdateFrameVisible();
    ExpectNear(model.motion, {3, 0, 0});
    // The game time is global and would carry over into the tests that run later.
    gameTime = 0.0;
}

TEST_F(ModelTest, PointLightsOutOfReachAddNothing)
{
    location.lightDirection = Vector3(0, -1, 0);
    model.SetPosition(Vector3(0, 0, 0));
    model.UpdateBounds();
    model.ComputeLighting(static_cast<const std::vector<SceneObject*>*>(nullptr));
    const MdlLitColours before = model.litColours;
    LIGHT_POINT far;
    // The light is 100 units away with a range of 50, while the box reaches about one unit to the
    // side.
    far.position = Vector3(100, 0, 0);
    far.range = 50;
    far.colour = 0xFFFF0000u;
    model.AddPointLight(far);
    EXPECT_EQ(model.litColours, before);
    LIGHT_POINT near;
    near.position = Vector3(0, 1, 0);
    near.range = 50;
    near.colour = 0xFFFF0000u;
    // Without baked colours AddPointLight has to bake them itself. The result must then differ
    // from the plain bake kept in before, which shows that the light was added on top.
    model.litColours.clear();
    model.AddPointLight(near); // bakes first, then brightens
    ASSERT_FALSE(model.litColours.empty());
    EXPECT_NE(model.litColours, before);
}

TEST_F(ModelTest, LightingRecordsAreReadOrTheModelIsBaked)
{
    // Asking for the transform also bakes the lighting, so there are colours to save.
    model.GetTransform();
    ASSERT_FALSE(model.litColours.empty());
    VectorStream file;
    model.SaveLighting(&file);
    MdlMesh::WriteLighting(&file, nullptr, {}); // the next model's empty record
    file.Seek(0);
    MODEL other;
    // The record is accepted only if its block count and lengths fit the mesh, so the second model
    // needs the same file.
    other.SetMesh("data\\box.mdl");
    EXPECT_TRUE(other.LoadLighting(&file));
    EXPECT_EQ(other.litColours, model.litColours);
    EXPECT_FALSE(other.LoadLighting(&file)); // an empty record: baked instead
    EXPECT_FALSE(other.litColours.empty());
    // Each load consumed exactly one record, the empty one included; otherwise the models after it
    // would read from the wrong place.
    EXPECT_EQ(file.Tell(), file.Size());
}

TEST_F(ModelTest, CopiesShareTheMeshAndPropertiesButNotAnimations)
{
    WriteKeyFrames(dir, 2);
    model.AddFrameAnim(Anim("(name \"a\") (frameTime 0.5) (frames \"data\\k%d.mdl\" 2)"));
    model.SetName("orig");
    model.SetPosition(Vector3(1, 2, 3));
    const std::unique_ptr<SceneObject> copy = model.Duplicate();
    auto& m = static_cast<MODEL&>(*copy);
    EXPECT_EQ(m.mesh, model.mesh);
    EXPECT_STREQ(m.Name(), "orig");
    ExpectNear(m.GetPosition(), {1, 2, 3});
    EXPECT_TRUE(m.frameAnims.empty());
    SceneObject notAModel;
    m.Assign(notAModel); // a scene object without the MODEL bit changes nothing
    EXPECT_STREQ(m.Name(), "orig");
}

TEST_F(ModelTest, StoppingOrReplacingAnAnimationEndsItsLoopSound)
{
    // The loop sounds that are playing, as the effects subsystem would keep them.
    static int loopsPlaying = 0;
    // A local class cannot use automatic variables of the function around it, which is why the
    // counter is static and is reset before use. Both ways of starting add one and both ways of
    // ending take one off, so a sound ended twice would show as well.
    class Sounds : public AnimSounds {
    public:
        void Start(const Vector3&) override { ++loopsPlaying; }
        void StartLoop(const Vector3&) override { ++loopsPlaying; }
        void PlayEnd(const Vector3&) override { --loopsPlaying; }
        void StopLoop() override { --loopsPlaying; }
    };
    class Effects : public EffectsPort {
    public:
        AnimSounds* NewAnimSounds() override { return new Sounds(); }
    } effects;
    ports::SetEffectsPort(&effects);
    WriteKeyFrames(dir, 3);
    model.AddFrameAnim(Anim("(name \"idle\") (frameTime 0.5) (frames \"data\\k%d.mdl\" 3)"));
    model.AddFrameAnim(Anim("(name \"wave\") (frameTime 0.5) (frames \"data\\k%d.mdl\" 3)"));
    loopsPlaying = 0;
    model.visible = true;
    actFrameTime = 0.1;
    // The cycle count is so high that the animation cannot run out during the test; only a
    // replacement or a stop can silence it.
    ASSERT_TRUE(model.PlayAnim("idle", 100000, 1));
    model.UpdateFrame();
    EXPECT_EQ(loopsPlaying, 1);
    ASSERT_TRUE(model.PlayAnim("wave", 100000, 1)); // takes over the pose; idle falls silent
    model.UpdateFrame();
    EXPECT_EQ(loopsPlaying, 1);
    ASSERT_TRUE(model.StopAnim());
    EXPECT_EQ(loopsPlaying, 0);
    // The model belongs to the fixture and outlives the local effects object, so it is cleaned up
    // while the port is still set. The port is then cleared before its target goes out of scope.
    model.Cleanup();
    ports::SetEffectsPort(nullptr);
}

TEST_F(ModelTest, AnAnimationTakesOverThePoseOfTheOneBeforeOrStartsFromTheBeginning)
{
    WriteKeyFrames(dir, 4);
    auto from = Anim("(name \"a\") (frameTime 1) (frames \"data\\k%d.mdl\" 4)");
    auto reverse = Anim("(name \"b\") (frameTime 1) (frame \"data\\k1.mdl\") (frame \"data\\k3.mdl\")"
                        " (frame \"data\\k2.mdl\")");
    auto unrelated = Anim("(name \"c\") (frameTime 1) (frames \"data\\k%d.mdl\" 2)");
    ASSERT_TRUE(from && reverse && unrelated);
    // The pose is set by hand: a quarter of the way from k2 to k3.
    from->frameA = from->keyFrames[2];
    from->frameB = from->keyFrames[3];
    from->t = 0.25f;
    // The pair (k2, k3) is listed as (k3, k2): the blend runs the other way.
    reverse->StartFrom(from.get(), Vector3(), 10, 1);
    EXPECT_EQ(reverse->frameA, reverse->keyFrames[1]);
    EXPECT_EQ(reverse->frameB, reverse->keyFrames[2]);
    EXPECT_FLOAT_EQ(reverse->t, 0.75f);
    // The pair starts at list entry 1, one interval of 1 s into the cycle, and the reversed blend
    // adds 1 - 0.25 = 0.75 s.
    EXPECT_FLOAT_EQ(reverse->cycleTime, 1.75f);
    EXPECT_TRUE(reverse->playing);
    // No pair in common: from the start, never from an unset time.
    unrelated->cycleTime = unrelated->playedTime = 123.0f;
    // This list holds k0 and k1, neither of which is part of the pose taken over.
    unrelated->StartFrom(from.get(), Vector3(), 2, 1);
    EXPECT_FLOAT_EQ(unrelated->cycleTime, 0.0f);
    EXPECT_FLOAT_EQ(unrelated->playedTime, 0.0f);
    EXPECT_TRUE(unrelated->playing);
}
