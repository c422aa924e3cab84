// Object3D animation events: each fires in the frame its time comes and does its kind's work only
// while the object is in view: "rotate" spins, "sound" sounds at the object (heard on OpenAL-soft's
// loopback device), "fx" starts its effect in the object's own location, kept on the bone when it
// names one and only at the effects detail that shows them (or in the editor). Drawn through the
// real render device: the effects that a thrown object's animation leaves behind mark its arc.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxCache.h"
#include "fx/FxFactory.h"
#include "fx/FxList.h"
#include "fx/ParticleEffect.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "location/LocationDrawFixture.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "scene/AnimSounds.h"
#include "sound/SoundSystem.h"
#include "tests/TestUtil.h"
#include "tests/fx/FxTestUtil.h"
#include "tests/fx/ParticleTestUtil.h"
#include "tests/sound/SoundTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

constexpr const char* kEventObject = "data\\objects\\eventer.Object3D";
constexpr const char* kEventModel = "data\\models\\eventer\\eventer.mdf";
constexpr double kToneHz = 880.0;

// A two-bone arm whose animation "act" raises arm_1 in one second with events between frames of
// 0.05 s: rotate at 0.12, an effect on arm_1 at 0.32, a sound at 0.52, an effect at half the box
// height at 0.62.
GeneratedModel EventModel(const std::string& animation, float duration, const std::vector<std::string>& events)
{
    GeneratedModel m;
    m.skeletonName = "arm";
    m.boxes = {{60.0f, 20.0f, 20.0f, 0xC02020, "", ""}, {40.0f, 14.0f, 14.0f, 0x20C020, "", ""}};
    GeneratedAnimation a;
    a.name = animation;
    a.duration = duration;
    a.keys = {{0.0f, {0.0f, 0.0f}}, {duration, {0.0f, 90.0f}}};
    a.events = events;
    m.animations = {a};
    m.objectPath = kEventObject;
    return m;
}

// The ports an object's events reach, a location with its own effect list and registry, and the
// model cache, in a fresh game directory.
class EventWorld {
public:
    void Open(const std::filesystem::path& root, const GeneratedModel& m)
    {
        ports::SetObjectsPort(&subsystem);
        ports::SetEffectsPort(&EffectsSubsystem());
        savedFrameTime = actFrameTime;
        savedMask = effectsDetailMask;
        savedEditor = editorEnabled;
        editorEnabled = false;
        actFrameTime = 0.05;
        effectsDetailMask = 31;
        std::string error;
        ASSERT_TRUE(WriteGeneratedModelBinary(m, root.string(), kEventModel, &error)) << error;
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        registry = dynamic_cast<ObjectRegistry*>(loc->objects.get());
        ASSERT_NE(registry, nullptr);
        list = FxList::OfLocation(loc.get());
        ASSERT_NE(list, nullptr);
        auto owned = std::make_unique<Object3D>();
        object = owned.get();
        registry->Add(std::move(owned));
        ASSERT_TRUE(object->Load(kEventObject, false));
        object->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
    }
    void Close()
    {
        loc.reset();
        delete modelCache;
        modelCache = nullptr;
        fxCache.Clear();
        actFrameTime = savedFrameTime;
        effectsDetailMask = savedMask;
        editorEnabled = savedEditor;
        ports::SetEffectsPort(nullptr);
        ports::SetObjectsPort(nullptr);
    }

    ObjectsSubsystem subsystem;
    std::unique_ptr<Location> loc;
    ObjectRegistry* registry = nullptr;
    FxList* list = nullptr;
    Object3D* object = nullptr;
    double savedFrameTime = 0.0;
    std::uint32_t savedMask = 31;
    bool savedEditor = true;
};

class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        soundSystem.AttachScene(&scene, Vector3(100, 0, 100), Vector3(0, 0, -1));
        RegisterFxKind("fxtest", &fxtest::MakeTestFx);
        testutil::WriteFile(dir.path() / "fx" / "mark.fxtest", "(life 5)\n");
        testutil::WriteFile(
            dir.path() / "data" / "sounds" / "tone.wav",
            media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(kToneHz, 0.5, soundtest::kRate, 0.5))));
        world.Open(dir.path(),
                   EventModel("act", 1.0f,
                              {"(rotate 0.12 0.5)", "(fx 0.32 \"fx\\mark.fxtest\" arm_1)",
                               "(sound 0.52 \"data\\sounds\\tone.wav\" 0 1)", "(fx 0.62 \"fx\\mark.fxtest\" 0.5)"}));
    }
    void TearDown() override
    {
        world.Close();
        UnregisterFxKind("fxtest");
        soundSystem.DetachScene(nullptr);
        scene.FreeBuffers();
        scene.FreeSources();
        soundSystem.Shutdown();
    }
    // One frame of an object in view: its animation with the events due, its effects, the sounds.
    void Frame(bool inView = true)
    {
        Object3D& o = *world.object;
        o.inView = inView;
        o.AnimateModels();
        o.UpdateAttachedFx();
        o.UpdateSounds();
        world.list->Update();
        soundSystem.Update();
    }
    double HeardTone()
    {
        const std::size_t at = loopback.FrameCount();
        loopback.Render(soundtest::kRate / 10);
        return soundtest::ToneLevel(loopback.out, at, soundtest::kRate / 10, 0, kToneHz) +
               soundtest::ToneLevel(loopback.out, at, soundtest::kRate / 10, 1, kToneHz);
    }
    Vector3 BoneAt(const char* bone)
    {
        Vector3 where, along;
        Cal3DModel* m = world.object->Model();
        m->GetBoneWorld(m->FindBone(bone), where, along);
        return where;
    }

    soundtest::Loopback loopback;
    testutil::TempDir dir;
    testutil::ScopedCwd cwd{dir.path()};
    SoundScene scene;
    EventWorld world;
};

TEST_F(EventsTest, EachEventWorksInTheFrameItsTimeComes)
{
    Object3D& o = *world.object;
    ASSERT_TRUE(o.PlayNamedAnim("act", 0.0f, -1.0f, 1.0f));
    for (int frame = 1; frame <= 16; ++frame) {
        Frame();
        const float t = 0.05f * static_cast<float>(frame);
        EXPECT_EQ(o.spinSpeed, t > 0.12f ? 180.0f : 0.0f) << "frame " << frame;
        const std::size_t effects = (t > 0.32f ? 1u : 0u) + (t > 0.62f ? 1u : 0u);
        EXPECT_EQ(world.list->Count(), effects) << "frame " << frame << ": effects in the object's own location";
        EXPECT_EQ(o.sounds.size(), t > 0.52f ? 1u : 0u) << "frame " << frame;
        if (frame == 10) {
            EXPECT_LT(HeardTone(), 0.01) << "nothing sounds before the sound's time";
        }
        if (frame == 11) {
            EXPECT_GT(HeardTone(), 0.05) << "the sound at its time";
        }
        if (frame == 7) {
            // The bone's effect starts at the bone and is kept on it.
            ASSERT_EQ(o.attachedFx.size(), 1u);
            const Vector3 at = world.list->At(0)->GetPosition();
            EXPECT_LT((at - BoneAt("arm_1")).Length(), 1e-3f);
        }
        if (frame == 13) {
            // The other starts at half the box's height and is left where it starts.
            EXPECT_EQ(o.attachedFx.size(), 1u);
            EXPECT_LT((world.list->At(1)->GetPosition() - o.GetBoxPoint(0.5f)).Length(), 1e-3f);
        }
    }
    // arm_1 turned on: the kept effect went with it.
    const Vector3 bone = BoneAt("arm_1");
    EXPECT_LT((world.list->At(0)->GetPosition() - bone).Length(), 1e-3f);
}

TEST_F(EventsTest, OutOfViewNothingHappens)
{
    Object3D& o = *world.object;
    ASSERT_TRUE(o.PlayNamedAnim("act", 0.0f, -1.0f, 1.0f));
    for (int frame = 1; frame <= 16; ++frame) Frame(false);
    EXPECT_EQ(o.spinSpeed, 0.0f);
    EXPECT_EQ(world.list->Count(), 0u);
    EXPECT_TRUE(o.sounds.empty());
    EXPECT_LT(HeardTone(), 0.01);
}

TEST_F(EventsTest, EffectsOnlyAtTheirDetailLevelOrInTheEditor)
{
    Object3D& o = *world.object;
    effectsDetailMask = 0x0F;
    ASSERT_TRUE(o.PlayNamedAnim("act", 0.0f, -1.0f, 1.0f));
    for (int frame = 1; frame <= 16; ++frame) Frame();
    EXPECT_EQ(world.list->Count(), 0u);
    EXPECT_EQ(o.spinSpeed, 180.0f) << "the other kinds still work";
    EXPECT_EQ(o.sounds.size(), 1u);
    editorEnabled = true;
    ASSERT_TRUE(o.PlayNamedAnim("act", 0.0f, -1.0f, 1.0f));
    for (int frame = 1; frame <= 16; ++frame) Frame();
    EXPECT_EQ(world.list->Count(), 2u);
}

TEST_F(EventsTest, EffectsOfAnObjectWithoutLocationStartNowhere)
{
    Object3D o;
    ASSERT_TRUE(o.Load(kEventObject, false));
    ASSERT_EQ(o.GetLocation(), nullptr);
    ASSERT_TRUE(o.PlayNamedAnim("act", 0.0f, -1.0f, 1.0f));
    for (int frame = 1; frame <= 16; ++frame) {
        o.inView = true;
        o.AnimateModels();
    }
    EXPECT_EQ(world.list->Count(), 0u);
    EXPECT_TRUE(o.attachedFx.empty());
    EXPECT_EQ(o.spinSpeed, 180.0f);
}

// ---------------------------------------------------------------- drawn

class EventArcDraw : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        // Still magenta particles that live for many seconds: where an effect starts, it stays.
        Write("fx/dot.par", particletest::StillGenerator(60, 4, "FF00FF", 255, 20000));
        Write("fx/dot.fxparticle", "(name \"fx\\dot.par\")\n(lifeTime 20)\n");
        const std::uint8_t grey[3] = {60, 60, 60};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        // An effect at the middle of the box every 0.2 s while "spark" loops.
        world.Open(dir.path(), EventModel("spark", 0.2f, {"(fx 0.07 \"fx\\dot.fxparticle\" 0.5)"}));
        world.loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        world.loc->SetAllVertexValues(1, true);
        world.loc->environment.bkgColor = 0xFF000000u;
        world.loc->camera.SetPosDir(Vector3(100.0f, 60.0f, 400.0f), Vector3(0.0f, 0.0f, -1.0f));
        LoadPendingRegistryTextures();
        loc.reset(world.loc.release());
    }
    void TearDown() override
    {
        world.loc.reset(loc.release());
        world.Close();
        LocationDrawFixture::TearDown();
    }
    std::vector<std::uint32_t> Frame()
    {
        world.registry->UpdateAll(false);
        world.object->Animate();
        world.list->Update();
        UpdateParticleEffects();
        FillParticleEffectBuffers();
        return Draw();
    }
    static bool Magenta(std::uint32_t c) { return Ch(c, 0) > 150 && Ch(c, 2) > 150 && Ch(c, 1) < 100; }

    EventWorld world;
};

TEST_F(EventArcDraw, EffectsMarkTheArcOfAThrow)
{
    Object3D& o = *world.object;
    o.SetScale(0.25f);
    o.SetPosition(Vector3(40.0f, 0.0f, 100.0f));
    ASSERT_TRUE(o.PlayNamedAnim("spark", 0.0f, -1.0f, 1.0f));
    std::vector<std::uint32_t> img = Frame();
    ASSERT_TRUE(o.ThrowAtAngle(Vector3(160.0f, 0.0f, 100.0f), 45.0f, 100.0f));
    float highest = 0.0f;
    int frames = 0;
    // A ballistic flight goes on below its target: it is stopped back on the ground.
    while (frames < 100 && !(frames > 5 && o.position.y <= 0.0f)) {
        img = Frame();
        highest = std::max(highest, o.position.y);
        ++frames;
    }
    o.StopFlight();
    for (int i = 0; i < 3; ++i) img = Frame();
    ASSERT_GE(world.list->Count(), 6u) << "one effect every 0.2 s of the flight";
    EXPECT_GT(highest, 25.0f);
    // Every effect is where the object was when it started: on the arc, off the ground.
    int onArc = 0;
    float top = 0.0f;
    for (std::size_t i = 0; i < world.list->Count(); ++i) {
        const Vector3 p = world.list->At(i)->GetPosition();
        top = std::max(top, p.y);
        const Vector3 s = Screen(p);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
        onArc += Magenta(Pixel(img, x, y)) ? 1 : 0;
    }
    EXPECT_GE(onArc, static_cast<int>(world.list->Count()) - 1) << "the object may still cover the last one";
    EXPECT_GT(top, 20.0f) << "effects high on the arc";
    // Under the arc's top, near the ground, nothing was left.
    const Vector3 under = Screen(Vector3(100.0f, 3.0f, 100.0f));
    EXPECT_FALSE(Magenta(Pixel(img, static_cast<int>(under.x), static_cast<int>(under.y))));
}

} // namespace
