// Object3D attachments: models hung on bones (order by name, hiding, deleting, lending, copies),
// bone particles (slots, names, advancing), animation starts and the animation-speed change, and
// flights with their handlers. Drawn through the real render device in a generated location: a
// stick on the arm's upper bone sits at the bone's tip and follows "raise", hiding it takes its
// pixels away, and the bone's particles show in the blended pass.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/Console.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "core/engine/ObjectsPort.h"
#include "fx/EffectsSubsystem.h"
#include "fx/ParticleEffect.h"
#include "graphics/TextureRegistry.h"
#include "location/Location.h"
#include "location/LocationDrawFixture.h"
#include "models/Cal3DModel.h"
#include "models/Cal3DModelCache.h"
#include "models/SubmeshVertexCache.h"
#include "objects/Object3D.h"
#include "objects/ObjectRegistry.h"
#include "objects/ObjectsSubsystem.h"
#include "tests/TestUtil.h"
#include "tests/core/script/HostTestUtil.h"
#include "tests/fx/ParticleTestUtil.h"
#include "tests/models/ModelTestUtil.h"
#include "tools/location/LocationGenerator.h"
#include "tools/models/ModelGenerator.h"

namespace {

constexpr const char* kHostObject = "data\\objects\\host.Object3D";
constexpr const char* kHostModel = "data\\models\\host\\host.mdf";
constexpr const char* kStickModel = "data\\models\\stick\\stick.mdf";
// Lengths along the bones. Upright, arm_1 starts at height 60 and ends at 100. The stick's middle
// is 40 + 15 = 55 along arm_1, at height 115; the drawing tests look for it there.
constexpr float kLowerLength = 60.0f, kUpperLength = 40.0f, kStickLength = 30.0f;

// The host: a red lower box on arm_0 and a green upper box on arm_1 that "raise" turns a quarter;
// a blue stick on arm_1 whose grip is as long as arm_1, so the stick starts at arm_1's tip.
GeneratedModel HostModel(bool withStick = true)
{
    GeneratedModel m;
    m.skeletonName = "arm";
    // The boxes and the stick each have one dominant colour channel, which lets the drawing tests
    // tell from a single pixel which part they hit.
    m.boxes = {{kLowerLength, 20.0f, 20.0f, 0xC02020, "", ""}, {kUpperLength, 14.0f, 14.0f, 0x20C020, "", ""}};
    GeneratedAnimation raise;
    raise.name = "raise";
    raise.duration = 1.0f;
    // Each key holds a time and one angle per bone. arm_0 stays at 0 while arm_1 goes from 0 to 90
    // degrees in one second.
    raise.keys = {{0.0f, {0.0f, 0.0f}}, {1.0f, {0.0f, 90.0f}}};
    m.animations = {raise};
    m.objectPath = kHostObject;
    if (withStick) {
        GeneratedStick s;
        s.descriptionPath = kStickModel;
        s.hostBone = "arm_1";
        s.name = "stick";
        // The grip shifts the stick outward by the length of arm_1; with a grip of 0 it would
        // start at the bone's joint, inside the green box.
        s.grip = kUpperLength;
        s.length = kStickLength;
        s.width = 10.0f;
        s.depth = 10.0f;
        s.colour = 0x2020E0;
        m.sticks = {s};
    }
    return m;
}

// Writes the host (with its stick) as Cal3D binary files into the working directory's root.
void WriteHost(const std::string& root, const GeneratedModel& m)
{
    // An ASSERT in a helper leaves just the helper. The calling SetUp runs on, but the test is
    // already marked as failed.
    std::string error;
    ASSERT_TRUE(WriteGeneratedModelBinary(m, root, kHostModel, &error)) << error;
}

// Lists the names in the order the object keeps them, with "-" for a model that has none, so order
// and namelessness can be compared in one go.
std::vector<std::string> Names(const Object3D& o)
{
    std::vector<std::string> out;
    for (const auto& r : o.attachedModels) out.push_back(r->name ? *r->name : "-");
    return out;
}

class AttachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteHost(dir.str(), HostModel());
        std::filesystem::create_directories(dir.path() / "fx");
        testutil::WriteFile(dir.path() / "fx" / "spray.par", particletest::StillGenerator(20, 1, "FFFFFF", 255));
        cwd = std::make_unique<testutil::ScopedCwd>(dir.path());
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        // The frame time is a global shared with other tests, so the value found is kept and put
        // back in TearDown.
        savedFrameTime = actFrameTime;
        actFrameTime = 0.05;
    }
    void TearDown() override
    {
        // The objects hold models from the cache and must go before it does.
        objects.clear();
        delete modelCache;
        modelCache = nullptr;
        cwd.reset();
        actFrameTime = savedFrameTime;
    }
    Object3D& Load(const char* file = kHostObject)
    {
        objects.push_back(std::make_unique<Object3D>());
        objects.back()->Load(file, false);
        return *objects.back();
    }
    // Writes a definition of the host model with the given further keys.
    void Define(const char* path, const std::vector<std::string>& keys)
    {
        // The model line comes first: an attachment needs the host's model to hang on, and the
        // further keys are read after it.
        std::string text = std::string("(model \"") + kHostModel + "\")\n";
        for (const std::string& k : keys) text += k + "\n";
        testutil::WriteFile(dir.path() / path, text);
    }
    std::unique_ptr<ParticleEffect> Spray()
    {
        // Returns an effect that nobody owns yet; AddBoneParticle takes it over, also in the calls
        // that are refused.
        return MakeParticleEffect("fx\\spray.par", Vector3(), -1, -1, Vector3(0, 1, 0), "none", 0, false);
    }

    testutil::TempDir dir;
    std::unique_ptr<testutil::ScopedCwd> cwd;
    std::vector<std::unique_ptr<Object3D>> objects;
    double savedFrameTime = 0.0;
};

TEST_F(AttachTest, TheDefinitionHangsTheStickOnItsBone)
{
    Object3D& o = Load();
    ASSERT_NE(o.Model(), nullptr);
    ASSERT_EQ(o.attachedModels.size(), 1u);
    const AttachedModel& stick = *o.attachedModels[0];
    EXPECT_EQ(stick.name, std::optional<std::string>("stick"));
    EXPECT_EQ(stick.hostBone, o.Model()->FindBone("arm_1"));
    ASSERT_NE(stick.model, nullptr);
    // The two bones come from different skeletons: hostBone from the arm, childBone from the
    // stick's own model. Mixing them up would leave a pointer into the wrong model.
    EXPECT_EQ(stick.childBone, stick.model->FindBone("stick_0"));
    EXPECT_EQ(stick.animName, std::optional<std::string>("idle"));
    EXPECT_TRUE(stick.model->IsAnimating(0));
    EXPECT_FALSE(stick.hidden);
    EXPECT_FALSE(stick.borrowed);
    EXPECT_EQ(stick.owner, &o);
}

TEST_F(AttachTest, DefinitionValuesChooseNameVisibilityAndBones)
{
    struct Row {
        const char* key;
        std::size_t count;
        const char* name; // "-": none
        bool hidden;
        bool hostFound;
    };
    // The name and the visibility are optional: without a name the record has none, and without
    // the last value the model is shown; 0 hides it. An unknown host bone still gives a record,
    // but with a null hostBone, so users of the list have to expect that. A model that cannot be
    // made gives no record.
    const Row rows[] = {
        {R"((attachedModel "data\models\stick\stick.mdf" "stick_0" "arm_1"))", 1, "-", false, true},
        {R"((attachedModel "data\models\stick\stick.mdf" "stick_0" "arm_1" "s"))", 1, "s", false, true},
        {R"((attachedModel "data\models\stick\stick.mdf" "stick_0" "arm_1" "s" 0))", 1, "s", true, true},
        {R"((attachedModel "data\models\stick\stick.mdf" "stick_0" "nobone" "s" 1))", 1, "s", false, false},
        {R"((attachedModel "data\models\bad\bad.mdf" "stick_0" "arm_1" "s" 1))", 0, "", false, false},
    };
    // A stick whose text skeleton its reader rejects: no model can be made of it.
    GeneratedStick bad;
    std::string error;
    ASSERT_TRUE(WriteGeneratedModel(StickModel(bad), dir.str(), "data\\models\\bad\\bad.mdf", &error)) << error;
    // Written over the valid skeleton just generated. The description can still be found and read,
    // so the failure comes while the model is being made, unlike the missing file in the next
    // test.
    testutil::WriteFile(dir.path() / "data" / "models" / "bad" / "bad_skeleton.raw", "(Skeleton (BonesCount x))");
    modeltest::ConsoleCapture capture;
    for (const Row& row : rows) {
        // The same file is rewritten for each row and loaded into a new object; the objects of
        // earlier rows stay alive until TearDown.
        Define("data/objects/one.Object3D", {row.key});
        Object3D& o = Load("data\\objects\\one.Object3D");
        ASSERT_TRUE(o.IsLoaded()) << row.key;
        ASSERT_NE(o.Model(), nullptr) << row.key;
        ASSERT_EQ(o.attachedModels.size(), row.count) << row.key;
        if (row.count == 0) {
            EXPECT_TRUE(capture.Has("Object3D: Cannot attach any more models - data\\models\\bad\\bad.mdf"));
            // There is no record to look at, and Names(o)[0] below would read past the end of an
            // empty list.
            continue;
        }
        EXPECT_EQ(Names(o)[0], row.name) << row.key;
        EXPECT_EQ(o.attachedModels[0]->hidden, row.hidden) << row.key;
        EXPECT_EQ(o.attachedModels[0]->hostBone != nullptr, row.hostFound) << row.key;
    }
}

TEST_F(AttachTest, AMissingModelDescriptionCostsThatAttachmentOnly)
{
    modeltest::ConsoleCapture capture;
    // The failing attachment stands first and two further keys follow it, so a definition
    // abandoned at the failure would lose both the second stick and the transparent flag.
    Define("data/objects/one.Object3D",
           {R"((attachedModel "data\models\none\none.mdf" "stick_0" "arm_1" "lost" 1))",
            R"((attachedModel "data\models\stick\stick.mdf" "stick_0" "arm_1" "s" 1))", "(transparent 1)"});
    Object3D& o = Load("data\\objects\\one.Object3D");
    ASSERT_TRUE(o.IsLoaded());
    ASSERT_NE(o.Model(), nullptr);
    EXPECT_EQ(Names(o), (std::vector<std::string>{"s"})) << "the rest of the definition is read";
    EXPECT_TRUE(o.transparent);
    EXPECT_TRUE(capture.Has("Object3D: Cannot attach any more models - data\\models\\none\\none.mdf"));

    // The same asked for later (the script method's way): nothing attached, nothing lost.
    EXPECT_EQ(o.AttachModelFile("data\\models\\none\\none.mdf", "stick_0", "arm_1", "lost", false), nullptr);
    EXPECT_EQ(Names(o), (std::vector<std::string>{"s"}));
    EXPECT_NE(o.AttachModelFile(kStickModel, "stick_0", "arm_1", "again", false), nullptr);
    // The list is sorted by name and not by time of attaching: "again" was added last and comes
    // first.
    EXPECT_EQ(Names(o), (std::vector<std::string>{"again", "s"}));
}

TEST_F(AttachTest, NamesKeepTheirOrderAndFindTheirModels)
{
    Object3D& o = Load();
    // A null name stands for all models; here it clears away the stick that came with the
    // definition. HideAttached and ShowAttached treat null the same way.
    o.DeleteAttachedModel(nullptr);
    ASSERT_TRUE(o.attachedModels.empty());
    for (const char* name : {"b", "A", static_cast<const char*>(nullptr)})
        ASSERT_NE(o.AttachModelFile(kStickModel, "stick_0", "arm_1", name, false), nullptr);
    // Attached in the order b, A, nameless, and listed as nameless, A, b: a model without a name
    // sorts before the named ones.
    EXPECT_EQ(Names(o), (std::vector<std::string>{"-", "A", "b"}));

    o.HideAttached(nullptr);
    for (const auto& r : o.attachedModels) EXPECT_TRUE(r->hidden);
    // Names are matched without regard to case, so "a" finds "A". The other two must stay hidden.
    o.ShowAttached("a");
    EXPECT_EQ(o.FindAttachedModel("A"), o.attachedModels[1].get());
    EXPECT_FALSE(o.attachedModels[1]->hidden);
    EXPECT_TRUE(o.attachedModels[0]->hidden);
    EXPECT_TRUE(o.attachedModels[2]->hidden);
    // A name that matches nothing must not be taken for "all", as null is.
    o.HideAttached("nothing");
    o.ShowAttached(nullptr);
    for (const auto& r : o.attachedModels) EXPECT_FALSE(r->hidden);

    // A further "a" goes before the "A" already there; deleting "a" takes exactly one of them.
    ASSERT_NE(o.AttachModelFile(kStickModel, "stick_0", "arm_1", "a", false), nullptr);
    EXPECT_EQ(Names(o), (std::vector<std::string>{"-", "a", "A", "b"}));
    o.DeleteAttachedModel("a");
    // With "a" and "A" both matching, one goes and three of the four remain. Deleting an unknown
    // name leaves those three alone.
    EXPECT_EQ(o.attachedModels.size(), 3u);
    o.DeleteAttachedModel("missing");
    EXPECT_EQ(o.attachedModels.size(), 3u);
    o.DeleteAttachedModel(nullptr);
    EXPECT_TRUE(o.attachedModels.empty());
}

TEST_F(AttachTest, ALentModelSurvivesAndIsOpaqueAgain)
{
    Object3D& o = Load();
    // The test owns this model throughout. The object gets a plain pointer and must not delete it.
    std::unique_ptr<Cal3DModel> item = modelCache->CreateModel(kStickModel);
    ASSERT_NE(item, nullptr);
    item->BuildVertexCache();
    CalBone* hand = o.Model()->FindBone("arm_1");
    AttachedModel* lent = o.AddAttachedModelOnBones(item.get(), item->FindBone("stick_0"), hand, "item");
    ASSERT_NE(lent, nullptr);
    EXPECT_TRUE(lent->borrowed);
    EXPECT_FALSE(lent->hidden);
    EXPECT_EQ(lent->hostBone, hand);
    // Half transparent, as a fading host might leave it. Deleting the record must keep the model
    // alive and set the colour back to opaque white, so the next holder does not get a faded item.
    item->SetAppliedColour(0x80FFFFFFu);
    o.DeleteAttachedModel(nullptr);
    EXPECT_TRUE(o.attachedModels.empty());
    EXPECT_EQ(item->AppliedColour(), 0xFFFFFFFFu);
    EXPECT_TRUE(item->FindBone("stick_0") != nullptr) << "the instance lives on";

    // Detaching a lent model gives it back as it is; a record that is not listed is left alone.
    lent = o.AddAttachedModelOnBones(item.get(), nullptr, hand, "item");
    item->SetAppliedColour(0x80FFFFFFu);
    // DetachModel differs from deleting in that it leaves the colour alone: 0x80FFFFFF before and
    // after.
    o.DetachModel(lent);
    EXPECT_TRUE(o.attachedModels.empty());
    EXPECT_EQ(item->AppliedColour(), 0x80FFFFFFu);
    // A record that was never added to the object, on the stack here. DetachModel has to look the
    // pointer up in its list before it touches anything; null is ignored too.
    AttachedModel stranger;
    o.DetachModel(&stranger);
    o.DetachModel(nullptr);
}

TEST_F(AttachTest, AttachedAnimationsStartByName)
{
    Object3D& o = Load();
    AttachedModel& stick = *o.attachedModels[0];
    // An unknown animation returns null and the record still names "idle", so a failed start does
    // not disturb what is running.
    EXPECT_EQ(o.PlayAttachedAnimation(stick, "nothing", 0, 1, 1), nullptr);
    EXPECT_EQ(stick.animName, std::optional<std::string>("idle"));
    o.PlayAttachedModelAnim("nobody", "idle", 0, 3, 2);
    // No attached model is called "nobody", so the time is still the 1 from before, not the 3 just
    // passed.
    EXPECT_EQ(stick.animTime, 1.0f);
    o.PlayAttachedModelAnim("STICK", "idle", 0.1f, 3, 2);
    EXPECT_EQ(stick.animTime, 3.0f);
    EXPECT_EQ(stick.animSpeed, 2.0f);
    o.StartAttachedModelAnims(0.0f);
    EXPECT_TRUE(stick.model->IsAnimating(0));
    // Without a model of its own an object can hold no attachments: playing does nothing, and
    // attaching returns null and adds no record.
    Object3D bare;
    bare.PlayAttachedModelAnim("stick", "idle", 0, 1, 1);
    EXPECT_EQ(bare.AttachModelFile(kStickModel, "stick_0", "arm_1", "s", false), nullptr);
    EXPECT_TRUE(bare.attachedModels.empty());
}

TEST_F(AttachTest, PlayAnimationNamesWhatItFoundOrChangesNothing)
{
    Object3D& o = Load();
    o.spinSpeed = 90.0f;
    o.animateAlways = true;
    EXPECT_FALSE(o.PlayAnimation("fly", 0, 1, 1, 0, 0, -1, -1));
    // The host's definition sets no standard animation, so the name is still empty after the
    // failed call.
    EXPECT_EQ(o.animName, "");
    EXPECT_TRUE(o.PlayAnimation("raise", 0, 2, 1.5f, 0, 0, -1, -1));
    EXPECT_EQ(o.animName, "raise");
    EXPECT_EQ(o.animTime, 2.0f);
    EXPECT_EQ(o.animSpeed, 1.5f);
    // A successful start also stops the spin and clears animateAlways. Both were set above so that
    // this shows; whoever wants them during an animation has to set them after starting it.
    EXPECT_EQ(o.spinSpeed, 0.0f);
    EXPECT_FALSE(o.animateAlways);
}

TEST_F(AttachTest, CopiesHangTheirOwnModelsAndLeaveLentOnes)
{
    Object3D& o = Load();
    o.HideAttached("stick");
    std::unique_ptr<Cal3DModel> item = modelCache->CreateModel(kStickModel);
    o.AddAttachedModelOnBones(item.get(), nullptr, nullptr, "item");
    std::unique_ptr<WorldObject> copy = o.Clone();
    auto* c = dynamic_cast<Object3D*>(copy.get());
    ASSERT_NE(c, nullptr);
    // The lent item is left out of the copy. Two objects would otherwise refer to one model that
    // neither of them owns.
    ASSERT_EQ(Names(*c), (std::vector<std::string>{"stick"}));
    const AttachedModel& s = *c->attachedModels[0];
    // Index 1 is the original's stick, because "item" sorts before it. The copy has its own
    // instance, and its bones must be looked up in the copy's models, since pointers into the
    // original's would dangle once that is gone.
    EXPECT_NE(s.model, o.attachedModels[1]->model);
    EXPECT_EQ(s.hostBone, c->Model()->FindBone("arm_1"));
    EXPECT_EQ(s.childBone, s.model->FindBone("stick_0"));
    EXPECT_TRUE(s.hidden);
    // The item dies at the end of this function, while the object lives on until TearDown. The
    // record that refers to the item has to be removed before that.
    o.DeleteAttachedModel(nullptr);
}

TEST_F(AttachTest, BoneParticleSlots)
{
    Object3D& o = Load();
    // The slots fill from 0 upward, and the return value is the slot taken. One effect is named
    // "fire" so that the lookup further down has a single match.
    for (int i = 0; i < Object3D::kBoneParticleSlots; ++i)
        ASSERT_EQ(o.AddBoneParticle(Spray(), i == 4 ? "fire" : "spray", "arm_1"), i);
    EXPECT_EQ(o.AddBoneParticle(Spray(), "more", "arm_1"), -1) << "every slot is taken";
    o.RemoveBoneParticle(3);
    // The refusal for an unknown bone must leave slot 3 empty, or the next call could not get it.
    EXPECT_EQ(o.AddBoneParticle(Spray(), "again", "nobone"), -1);
    EXPECT_EQ(o.boneParticles[3].effect, nullptr);
    EXPECT_EQ(o.AddBoneParticle(Spray(), "again", "arm_0"), 3);
    EXPECT_EQ(o.FindBoneParticle("fire"), 4);
    // Particle names are matched with their case, unlike the names of attached models.
    EXPECT_EQ(o.FindBoneParticle("Fire"), -1);
    EXPECT_EQ(o.FindBoneParticle("again"), 3);
    EXPECT_TRUE(o.boneParticles[3].effect->held);
    // A slot number that does not exist is ignored by all three methods, so the -1 of a failed
    // AddBoneParticle can be passed on without a check.
    for (int bad : {-1, 10, 1000}) {
        o.RemoveBoneParticle(bad);
        o.StartBoneParticle(bad, 1.0f);
        o.StopBoneParticle(bad);
    }
    o.RemoveAllBoneParticles();
    for (const BoneParticle& p : o.boneParticles) {
        EXPECT_EQ(p.effect, nullptr);
        EXPECT_FALSE(p.name.has_value());
    }
    // No model means no bone to put the effect on, so the answer is -1 as for an unknown bone.
    Object3D bare;
    EXPECT_EQ(bare.AddBoneParticle(Spray(), "spray", "arm_1"), -1);
}

TEST_F(AttachTest, BoneParticlesStartAtTheirBoneAndAdvanceWithTheObject)
{
    Object3D& o = Load();
    o.SetPosition(Vector3(100, 0, 50));
    o.Model()->GetModelMatrix();
    const int slot = o.AddBoneParticle(Spray(), "spray", "arm_1");
    ASSERT_EQ(slot, 0);
    Vector3 where, along;
    o.Model()->GetBoneWorld(o.Model()->FindBone("arm_1"), where, along);
    ParticleEffect& spray = *o.boneParticles[slot].effect;
    EXPECT_NEAR(spray.position.x, where.x, 1e-3f);
    EXPECT_NEAR(spray.position.y, where.y, 1e-3f);
    // arm_1 begins where arm_0 ends, so for an object at height 0 the spray sits at 60. An effect
    // left at its own origin would be at 0.
    EXPECT_NEAR(spray.position.y, kLowerLength, 1e-2f);
    // The object's update advances the effect: it emits (20 per second) while it runs.
    for (int i = 0; i < 10; ++i) o.Update();
    const int running = spray.UpdateCount(0.05f);
    EXPECT_GT(running, 0);
    o.StopBoneParticle(slot);
    // 40 updates of 0.05 s are 2 s. Stopping ends the emission but does not remove live particles,
    // so the count reaches 0 after they have run out their time.
    for (int i = 0; i < 40; ++i) o.Update();
    EXPECT_EQ(spray.UpdateCount(0.05f), 0) << "stopped: the last particles aged out";
    // The slot keeps its effect while stopped, which is why it can be started again without being
    // added anew.
    o.StartBoneParticle(slot, -1.0f);
    for (int i = 0; i < 10; ++i) o.Update();
    EXPECT_GT(spray.UpdateCount(0.05f), 0);
}

TEST_F(AttachTest, AnimationSpeedChanges)
{
    struct Step {
        float dt;
        float motion;
    };
    struct Row {
        float target, fade, total;
        float result;
        std::vector<Step> steps;
    };
    // The fade time is what a full change of 1 takes, and the result is the time for the actual
    // change: from 1 to 0.2 with 0.5 is 0.8 x 0.5 = 0.4 s. In the last row, 0.25 s take off 0.5,
    // and the next step would reach 0 but stops at 0.2. The step in which the hold runs out still
    // shows the held speed; the way back begins one step later.
    const Row rows[] = {
        // At once, held 5 s, back to normal in one step (no fade time).
        {0.5f, 0.0f, 5.0f, 0.0f, {{0.0f, 0.5f}, {4.0f, 0.5f}, {0.9f, 0.5f}, {0.2f, 0.5f}, {0.01f, 1.0f}}},
        // The target is clamped to 1: from 1 there is nothing to fade.
        {1.5f, 1.0f, 2.0f, 0.0f, {{0.0f, 1.0f}, {1.0f, 1.0f}}},
        // Down to 0.2 in 0.4 s, 2 s there, back up in 0.4 s.
        {0.2f,
         0.5f,
         3.0f,
         0.4f,
         {{0.25f, 0.5f}, {0.25f, 0.2f}, {1.9f, 0.2f}, {0.25f, 0.2f}, {0.25f, 0.7f}, {0.25f, 1.0f}}},
    };
    for (const Row& row : rows) {
        // A new object for each row, so no row starts from the speed or the timers of the one
        // before. No model is loaded; the speed change works without one.
        Object3D o;
        EXPECT_NEAR(o.SetAnimMotion(row.target, row.fade, row.total), row.result, 1e-5f) << row.target;
        for (const Step& s : row.steps) {
            o.UpdateAnimMotion(s.dt);
            EXPECT_NEAR(o.GetAnimSpeed(), s.motion, 1e-4f) << row.target << " after " << s.dt;
        }
    }
    // A fade toward a target with a fade time of 0 set afterwards arrives instead of dividing by 0.
    Object3D o;
    o.SetAnimMotion(0.5f, 1.0f, 0.0f);
    // Set behind SetAnimMotion's back, while the fade is already under way. The next update has to
    // go straight to the target.
    o.animMotionFadeTime = 0.0f;
    o.UpdateAnimMotion(0.05f);
    EXPECT_EQ(o.GetAnimSpeed(), 0.5f);
}

// ---------------------------------------------------------------- flights

class FlightTest : public scripttest::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        savedFrameTime = actFrameTime;
        actFrameTime = 0.05;
        // The script counts the calls of each handler, and the tests read the counts back as
        // numbers. The functions are defined before the object is told their names.
        ASSERT_EQ(Run("steps, ends = 0, 0\n"
                      "function Stepped(id) steps = steps + 1 end\n"
                      "function Ended(id) ends = ends + 1 end\n"),
                  0);
        o.onUpdateThrow.SetFunction("Stepped");
        o.onEndThrow.SetFunction("Ended");
        o.SetPosition(start);
    }
    void TearDown() override
    {
        actFrameTime = savedFrameTime;
        ScriptFixture::TearDown();
    }
    // Frames until the end handler has run (at most limit); the number of frames.
    int FlyToEnd(int limit = 400)
    {
        int frames = 0;
        // Relies on ends being 0 at the call. After a first flight the script variable has to be
        // set back, or this returns 0 without moving the object. The limit keeps a flight that
        // never ends from hanging the test.
        while (Number("ends") == 0 && frames < limit) {
            o.UpdateFlight();
            ++frames;
        }
        return frames;
    }

    // Never loaded, so it has no model: flights move the position alone.
    Object3D o;
    const Vector3 start{10.0f, 5.0f, 20.0f};
    double savedFrameTime = 0.0;
};

TEST_F(FlightTest, AThrowUpLandsWhereItStartedAndEndsOnce)
{
    // The expected numbers fit a height of v t - g t² with no factor of one half. For height 10
    // and g = 30, v is 2 sqrt(300) = 34.6, the top v² / 4g = 10 comes at 0.58 s, and the start
    // height is reached again at v / g = 1.155 s. That is 23.1 frames, so the end falls in the
    // 24th, at 1.2 s, within the tolerance of one frame.
    ASSERT_TRUE(o.ThrowVertical(10.0f, 30.0f, 0.0f));
    EXPECT_TRUE(o.IsFlying());
    float highest = start.y;
    int frames = 0;
    while (Number("ends") == 0 && frames < 400) {
        o.UpdateFlight();
        highest = std::max(highest, o.position.y);
        ++frames;
    }
    ASSERT_EQ(Number("ends"), 1.0);
    EXPECT_NEAR(frames * 0.05, 1.155, 0.051) << "back at the start height after 2 sqrt(10 / 30) s";
    EXPECT_NEAR(highest, start.y + 10.0f, 0.1f);
    EXPECT_NEAR(o.position.y, start.y, 0.01f);
    EXPECT_EQ(o.position.x, start.x);
    EXPECT_EQ(o.position.z, start.z);
    // In the frame that ends the flight the end handler runs in place of the step handler, hence
    // one step fewer than frames.
    EXPECT_EQ(Number("steps"), frames - 1.0);
    // Flying one frame more, then not; the end does not come again.
    EXPECT_TRUE(o.IsFlying());
    o.UpdateFlight();
    EXPECT_FALSE(o.IsFlying());
    for (int i = 0; i < 20; ++i) o.UpdateFlight();
    EXPECT_EQ(Number("ends"), 1.0);
    EXPECT_NEAR(o.position.y, start.y, 0.01f);
}

TEST_F(FlightTest, AThrowUpThroughTheFrameUpdateLandsToo)
{
    ASSERT_TRUE(o.ThrowVertical(10.0f, 30.0f, 0.0f));
    // 60 frames are 3 s, well past the 1.155 s of the flight. If Update did not advance the
    // flight, or did so after its end, the handler count or the height would be wrong.
    for (int i = 0; i < 60; ++i) o.Update();
    EXPECT_EQ(Number("ends"), 1.0);
    EXPECT_FALSE(o.IsFlying());
    EXPECT_NEAR(o.position.y, start.y, 0.01f);
}

TEST_F(FlightTest, StartersRefuseFlightsThatGoNowhere)
{
    struct Row {
        const char* what;
        std::function<bool(Object3D&)> start;
    };
    // A launch at 45 degrees gains at most as much height as distance, so a target 10 away and 50
    // up is out of reach. Straight up there is no horizontal distance to work with, and a speed of
    // 0 would never arrive.
    const Row rows[] = {
        {"no height", [](Object3D& x) { return x.ThrowVertical(0.0f, 30.0f, 0.0f); }},
        {"no gravity", [](Object3D& x) { return x.ThrowVertical(10.0f, 0.0f, 0.0f); }},
        {"too steep", [this](Object3D& x) { return x.ThrowAtAngle(start + Vector3(10, 50, 0), 45.0f, 30.0f); }},
        {"straight up", [this](Object3D& x) { return x.ThrowAtAngle(start + Vector3(0, 50, 0), 45.0f, 30.0f); }},
        {"no speed", [this](Object3D& x) { return x.ThrowLinear(start + Vector3(100, 0, 0), 0.0f, 0.0f); }},
    };
    for (const Row& row : rows) {
        // Each row begins in flight, because a refused start must also end the flight that was
        // running. The object has not been updated yet, so it is still at the start position.
        ASSERT_TRUE(o.ThrowVertical(10.0f, 30.0f, 0.0f));
        EXPECT_FALSE(row.start(o)) << row.what;
        EXPECT_FALSE(o.IsFlying()) << row.what << ": the flight there was is stopped";
        EXPECT_EQ(o.flight, nullptr) << row.what;
        o.UpdateFlight();
        EXPECT_EQ(o.position, start) << row.what;
    }
    // Being stopped by a refused start is not an arrival, so the end handler stays silent.
    EXPECT_EQ(Number("ends"), 0.0);
}

TEST_F(FlightTest, StraightAndBallisticFlightsArrive)
{
    const Vector3 target = start + Vector3(30, 0, 40);
    ASSERT_TRUE(o.ThrowLinear(target, 100.0f, 0.0f));
    // The way is the root of 900 + 1600 = 50 long; at speed 100 that takes 0.5 s, or 10 frames.
    // The position must then equal the target exactly, without a remainder from the steps.
    EXPECT_EQ(FlyToEnd(), 10);
    EXPECT_EQ(o.position, target);
    // A flight to where the object already is arrives at its first step.
    ASSERT_EQ(Run("ends = 0"), 0);
    ASSERT_TRUE(o.ThrowLinear(o.position, 100.0f, 0.0f));
    // The distance is 0, so there is no direction to normalise; the flight still ends properly and
    // calls its handler once.
    EXPECT_EQ(FlyToEnd(), 1);
    // A ballistic flight never arrives by itself: the handler of its steps ends it.
    ASSERT_EQ(Run("ends = 0; steps = 0"), 0);
    ASSERT_TRUE(o.ThrowBallistic(target + Vector3(50, 0, 0), 30.0f, 30.0f));
    for (int i = 0; i < 10; ++i) o.UpdateFlight();
    EXPECT_EQ(Number("steps"), 10.0);
    EXPECT_EQ(Number("ends"), 0.0);
    EXPECT_GT(o.position.y, target.y);
    // StopFlight takes effect at once, whereas a throw that lands still counts as flying until the
    // next update.
    o.StopFlight();
    EXPECT_FALSE(o.IsFlying());
}

TEST_F(FlightTest, AFlightStartedAtTheEndIsKept)
{
    // An object that throws itself up again when its first throw ends (as an end handler may).
    struct Rethrow : Object3D {
        bool OnFlightEnd() override
        {
            // The base runs first and calls the script's end handler. The value returned belongs
            // to the flight that has just ended, although a new one has begun by then, so
            // UpdateFlight must not clear the new flight because of it.
            const bool over = Object3D::OnFlightEnd();
            // The flag allows one rethrow; without it each landing would start another flight.
            if (!thrown) {
                thrown = true;
                ThrowVertical(5.0f, 30.0f, 0.0f);
            }
            return over;
        }
        bool thrown = false;
    } r;
    r.onEndThrow.SetFunction("Ended");
    r.SetPosition(start);
    ASSERT_TRUE(r.ThrowVertical(5.0f, 30.0f, 0.0f));
    int frames = 0;
    // Each throw takes 2 sqrt(5 / 30) = 0.82 s, about 17 frames, so the limit of 400 is reached
    // only if the second flight was lost.
    while (Number("ends") < 2 && frames < 400) {
        r.UpdateFlight();
        ++frames;
    }
    EXPECT_EQ(Number("ends"), 2.0) << "the second throw flew and ended too";
    EXPECT_NEAR(r.position.y, start.y, 0.01f);
}

// ---------------------------------------------------------------- drawn

class AttachDraw : public loctest::LocationDrawFixture {
protected:
    void SetUp() override
    {
        LocationDrawFixture::SetUp();
        // The ports are set before the location is made, whose objects member must then turn out
        // to be an ObjectRegistry.
        ports::SetObjectsPort(&subsystem);
        ports::SetEffectsPort(&EffectsSubsystem());
        savedFrameTime = actFrameTime;
        actFrameTime = 0.05;
        const std::uint8_t grey[3] = {60, 60, 60};
        Write("data/ground.tga", MakeSolidTga(8, 8, grey));
        WriteHost(dir.str(), HostModel());
        std::filesystem::create_directories(dir.path() / "fx");
        Write("fx/spray.par", particletest::StillGenerator(40, 6, "FFFF00", 255));
        modelCache = new Cal3DModelCache;
        modelCache->Init();
        loc = std::make_unique<Location>();
        ASSERT_TRUE(loc->CreateGrid(4, 4, 50.0f, 50.0f, 0.5f));
        loc->AddTexture("data\\ground", 1, 1, 1, 1, 100);
        loc->SetAllVertexValues(1, true);
        // Opaque black, and the ground texture is an even grey, so neither passes the colour tests
        // below.
        loc->environment.bkgColor = 0xFF000000u;
        // From the side, level with the arm, looking along -z at the chain's plane.
        loc->camera.SetPosDir(Vector3(100.0f, 60.0f, 400.0f), Vector3(0.0f, 0.0f, -1.0f));
        registry = dynamic_cast<ObjectRegistry*>(loc->objects.get());
        ASSERT_NE(registry, nullptr);
        auto owned = std::make_unique<Object3D>();
        // The registry takes ownership on the next line; this pointer is for use by the tests and
        // is valid as long as the location is.
        host = owned.get();
        registry->Add(std::move(owned));
        ASSERT_TRUE(host->Load(kHostObject, false));
        host->SetPosition(Vector3(100.0f, 0.0f, 100.0f));
        LoadPendingRegistryTextures();
    }
    void TearDown() override
    {
        // The location goes first: it owns the host, whose models come from the cache. The ports
        // are cleared before the fixture's subsystem is destroyed, so no pointer to it stays
        // behind.
        loc.reset();
        delete modelCache;
        modelCache = nullptr;
        actFrameTime = savedFrameTime;
        ports::SetEffectsPort(nullptr);
        ports::SetObjectsPort(nullptr);
        LocationDrawFixture::TearDown();
    }
    // One frame: the objects' update and animation, then the location drawn.
    std::vector<std::uint32_t> Frame()
    {
        // The update moves the effects and timers on by one frame time, the animation then poses
        // the bones, and drawing comes last so that the image and a later AlongBone call agree on
        // the pose.
        registry->UpdateAll(false);
        host->Animate();
        return Draw();
    }
    // The world point at distance along the bone from its start.
    Vector3 AlongBone(const char* bone, float distance)
    {
        Vector3 where, along;
        host->Model()->GetBoneWorld(host->Model()->FindBone(bone), where, along);
        return where + along * distance;
    }
    std::uint32_t At(const std::vector<std::uint32_t>& img, const Vector3& world)
    {
        const Vector3 s = Screen(world);
        const int x = static_cast<int>(s.x), y = static_cast<int>(s.y);
        EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << x << "," << y;
        // A point off the screen has already failed the check above; 0 is returned so the image is
        // not read outside its bounds. Being black, it counts as neither blue nor green.
        if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
        return Pixel(img, x, y);
    }
    // A channel must exceed twice each other channel by more than 20. The stick's own 0x2020E0
    // passes, 224 against 2 x 32 + 20 = 84; a grey of 60 does not, and the margin keeps near-black
    // pixels out.
    static bool Blue(std::uint32_t c) { return Ch(c, 2) > 2 * Ch(c, 0) + 20 && Ch(c, 2) > 2 * Ch(c, 1) + 20; }
    static bool Green(std::uint32_t c) { return Ch(c, 1) > 2 * Ch(c, 0) + 20 && Ch(c, 1) > 2 * Ch(c, 2) + 20; }
    static int CountBlue(const std::vector<std::uint32_t>& img)
    {
        int n = 0;
        for (std::uint32_t c : img) n += Blue(c) ? 1 : 0;
        return n;
    }

    ObjectsSubsystem subsystem;
    ObjectRegistry* registry = nullptr;
    Object3D* host = nullptr;
    double savedFrameTime = 0.0;
};

TEST_F(AttachDraw, TheStickSitsAtTheBoneTipAndFollowsRaise)
{
    std::vector<std::uint32_t> img = Frame();
    img = Frame();
    // A fixed point in the world, taken before the arm moves. It does not follow the bone, so it
    // can show later that the stick has left.
    const Vector3 restStick = AlongBone("arm_1", kUpperLength + kStickLength / 2);
    EXPECT_TRUE(Green(At(img, AlongBone("arm_1", kUpperLength / 2)))) << std::hex << At(img, AlongBone("arm_1", 20));
    EXPECT_TRUE(Blue(At(img, restStick))) << std::hex << At(img, restStick);
    EXPECT_FALSE(Blue(At(img, AlongBone("arm_1", kUpperLength / 2))));
    EXPECT_GT(CountBlue(img), 40);

    ASSERT_TRUE(host->PlayNamedAnim("raise", 0.0f, -1.0f, 1.0f));
    // 18 frames of 0.05 s are 0.9 s, about 81 of the 90 degrees. The bone's upward part is then
    // near cos 81 = 0.16, below the limit of 0.3, and the stick's middle has moved about 70 units.
    for (int i = 0; i < 18; ++i) img = Frame();
    Vector3 where, along;
    host->Model()->GetBoneWorld(host->Model()->FindBone("arm_1"), where, along);
    EXPECT_LT(std::fabs(along.y), 0.3f) << "arm_1 lies nearly flat after 0.9 s of raise";
    const Vector3 raisedStick = AlongBone("arm_1", kUpperLength + kStickLength / 2);
    EXPECT_GT((raisedStick - restStick).Length(), 30.0f);
    EXPECT_TRUE(Blue(At(img, raisedStick))) << std::hex << At(img, raisedStick);
    EXPECT_FALSE(Blue(At(img, restStick))) << "the stick left its place with the bone";

    host->HideAttached("stick");
    img = Frame();
    // No blue at all is left in the picture, which also proves that the blue counted before came
    // from the stick and from nothing else.
    EXPECT_EQ(CountBlue(img), 0);
    host->ShowAttached(nullptr);
    img = Frame();
    EXPECT_GT(CountBlue(img), 40);
}

TEST_F(AttachDraw, BoneParticlesShowInTheBlendedPass)
{
    ASSERT_EQ(host->AddBoneParticle(
                  MakeParticleEffect("fx\\spray.par", Vector3(), -1, -1, Vector3(0, 1, 0), "none", 0, false), "spray",
                  "arm_1"),
              0);
    // The arm itself is not drawn at alpha 0; its spray still is.
    host->HideAttached(nullptr);
    host->SetAlpha(0.0f);
    std::vector<std::uint32_t> img;
    // Six frames are 0.3 s, time for the effect to emit several particles before the pixel is
    // read.
    for (int i = 0; i < 6; ++i) img = Frame();
    const std::uint32_t c = At(img, AlongBone("arm_1", 0.0f));
    EXPECT_GT(Ch(c, 0), 150) << std::hex << c << ": the yellow spray at the bone";
    EXPECT_GT(Ch(c, 1), 150) << std::hex << c;
    EXPECT_LT(Ch(c, 2), 100) << std::hex << c;
    host->RemoveAllBoneParticles();
    img = Frame();
    // The same pixel without the effect: if it were still yellow, the checks above would have
    // measured something other than the spray.
    const std::uint32_t after = At(img, AlongBone("arm_1", 0.0f));
    EXPECT_FALSE(Ch(after, 0) > 150 && Ch(after, 1) > 150 && Ch(after, 2) < 100) << std::hex << after;
}

} // namespace

namespace {

// The vertices of the model's ground-shadow copies (every submesh).
std::vector<CacheVertex> ShadowCopies(Cal3DModel& model)
{
    std::vector<CacheVertex> out;
    for (auto& mesh : model.VertexCaches())
        for (SubmeshVertexCache& cache : mesh) out.insert(out.end(), cache.copy.begin(), cache.copy.end());
    return out;
}

// Empties the copies without touching the caches themselves, so that what is found afterwards
// comes from the call under test and not from an earlier frame.
void ClearShadowCopies(Cal3DModel& model)
{
    for (auto& mesh : model.VertexCaches())
        for (SubmeshVertexCache& cache : mesh) cache.copy.clear();
}

TEST_F(AttachDraw, TheStickCastsItsGroundShadowWithTheArm)
{
    Frame();
    Cal3DModel& stick = *host->attachedModels[0]->model;
    // The shadow type is a global, kept here and put back at the end. Type 4 is set because its
    // filter accepts the host whatever its state.
    const int savedType = shadowType;
    shadowType = 4;
    // Light from straight above: each shadow vertex lies under its vertex, on the ground.
    host->shadowLightDir = Vector3(0.0f, -1.0f, 0.0f);
    Matrix43 m;
    ASSERT_TRUE(host->GetModelMatrix(m));
    // The shadow lies 0.5 above the surface, not in it.
    const float ground = loc->SurfaceHeightAt(host->position.x, host->position.z) + 0.5f;
    ClearShadowCopies(stick);
    host->UpdateGroundShadow(m, Object3D::kShadowColour);
    const std::vector<CacheVertex> copies = ShadowCopies(stick);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(copies.empty());
    const Vector3 stickMiddle = AlongBone("arm_1", kUpperLength + kStickLength / 2);
    for (const CacheVertex& v : copies) {
        EXPECT_NEAR(v.y, ground, 1e-3f);
        // The arm is upright, so the stick's vertices lie within half its width of 10 around the
        // bone's axis, which is 5; the limit of 6 leaves a little room.
        EXPECT_NEAR(v.x, stickMiddle.x, 6.0f);
        EXPECT_NEAR(v.z, stickMiddle.z, 6.0f);
        EXPECT_EQ(v.colour, Object3D::kShadowColour);
    }
    // A hidden stick casts none; neither does anything at shadow type 0.
    host->HideAttached("stick");
    ClearShadowCopies(stick);
    host->UpdateGroundShadow(m, Object3D::kShadowColour);
    EXPECT_TRUE(ShadowCopies(stick).empty());
    host->ShowAttached("stick");
    // The stick is visible again, so now the type alone must prevent the shadow. The copies were
    // cleared above and have to stay empty through Animate.
    shadowType = 0;
    host->Animate();
    EXPECT_FALSE(host->shadowThisFrame);
    EXPECT_TRUE(ShadowCopies(stick).empty());
    shadowType = savedType;
}

} // namespace
