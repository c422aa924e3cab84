// Particle effects and the program-wide list: ids, timers, moving, the held flag, the engine's
// per-frame port calls, bad files, and an effect drawn through the real render device.
#include "FxTestUtil.h"
#include "ParticleTestUtil.h"
#include "core/base/Exception.h"
#include "core/engine/Console.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/FrameTiming.h"
#include "fx/EffectsSubsystem.h"
#include "fx/ParticleEffect.h"
#include "graphics/TextureRegistry.h"

using particletest::StillGenerator;

namespace {

constexpr const char* kTexture = "data\\bitmap\\fx\\particle";

// One call reaches just the effects whose held flag matches, so it takes two to empty the list; -1
// stands for every id.
void ClearParticleList()
{
    RemoveParticleEffects(-1, false);
    RemoveParticleEffects(-1, true);
}

// A fresh directory with "still.par" (9 still particles a second of 2 s life) and an empty list.
class ParticleEffectTest : public ::testing::Test {
protected:
    // dir_ must stay declared above cwd_, since members are built in that order and cwd_ needs the
    // finished directory.
    ParticleEffectTest() : cwd_(dir_.path()) {}
    void SetUp() override
    {
        testutil::WriteFile(dir_.path() / "still.par", StillGenerator(9, 1, "FFFFFF", 255, 2000));
        // The frame time is a program-wide variable, so it is put back in TearDown. At 0.1 s, ten
        // passes of the list are one second.
        savedFrameTime_ = actFrameTime;
        actFrameTime = 0.1;
        ClearParticleList();
    }
    void TearDown() override
    {
        ClearParticleList();
        actFrameTime = savedFrameTime_;
    }
    // Makes a registered effect, which the list owns: tests use the pointer but do not delete it.
    // The default of -1 sets no time limit on life or emission. The result is null when the list
    // has no room for more generators.
    ParticleEffect* Listed(float life = -1, float emission = -1, const Vector3& at = Vector3())
    {
        return CreateParticleEffect("still.par", at, life, emission, Vector3(0, 1, 0), kTexture, true, 0, false);
    }

    testutil::TempDir dir_;

private:
    testutil::ScopedCwd cwd_;
    double savedFrameTime_ = 0.0;
};

// The id counter outlives a cleared list, so the first id is compared with 0 and not with 1.
// Removing b frees its list place but not its number: the next effect gets first + 2.
TEST_F(ParticleEffectTest, IdsCountUpAndAreNeverReused)
{
    ParticleEffect* a = Listed();
    ParticleEffect* b = Listed();
    const int first = a->id;
    EXPECT_GT(first, 0);
    EXPECT_EQ(b->id, first + 1);
    RemoveParticleEffects(b->id, false);
    EXPECT_EQ(FindParticleEffectIndex(first + 1), -1);
    EXPECT_EQ(Listed()->id, first + 2);
    EXPECT_EQ(FindParticleEffectIndex(first), 0);
    // -1 means all when removing, but finds nothing here.
    EXPECT_EQ(FindParticleEffectIndex(-1), -1);
    // Unregistered effects have id 0 and belong to the caller, hence the unique_ptr.
    std::unique_ptr<ParticleEffect> own(
        CreateParticleEffect("still.par", Vector3(), -1, -1, Vector3(0, 1, 0), kTexture, false, 0, false));
    EXPECT_EQ(own->id, 0);
    EXPECT_EQ(ParticleEffectCount(), 2) << "an unregistered effect is not listed";
    // The named form gives null here, and the unchanged count shows that nothing was listed on the
    // way.
    EXPECT_EQ(CreateParticleEffectNamed("still.par", "place", true, -1, -1, Vector3(), kTexture, true, 0), nullptr);
    EXPECT_EQ(ParticleEffectCount(), 2);
}

// At 0.1 s a pass, 1 s of emission ends after about 10 passes and 2 s of life after about 20. Sums
// of 0.1 are not exact, so the checks leave one pass to either side.
TEST_F(ParticleEffectTest, EmissionEndsFirstThenTheLifeAndTheListDeletesItInThatPass)
{
    ParticleEffect* e = Listed(2.0f, 1.0f);
    const int id = e->id;
    int passes = 0;
    int peak = 0;
    // The limit of 100 ends the loop even if the effect were never deleted.
    while (FindParticleEffect(id) && passes < 100) {
        const bool emitting = IsParticleEffectEnabled(id);
        UpdateParticleEffects();
        ++passes;
        // Looked up again by id after each pass, because the update may have deleted what e points
        // to.
        if (ParticleEffect* still = FindParticleEffect(id)) {
            peak = std::max(peak, still->System()->liveCount);
            if (passes >= 11) {
                EXPECT_FALSE(still->System()->enabled) << passes;
            }
            if (!emitting) {
                EXPECT_LE(still->System()->liveCount, peak);
            }
        }
    }
    EXPECT_GE(passes, 19);
    EXPECT_LE(passes, 21) << "2 s of 0.1 s frames";
    EXPECT_GE(peak, 8);
    EXPECT_LE(peak, 10) << "about 9 particles in the first second";
    // So the enabled state cannot be used to ask whether an effect still exists;
    // FindParticleEffect does that.
    EXPECT_TRUE(IsParticleEffectEnabled(id)) << "an id no effect has answers enabled";
    EXPECT_EQ(GetParticleEffectPos(id), Vector3());
}

// The system's clock goes up and the remaining life down by the same step: 0 takes 0.1 and leaves
// 4.9, while 0.25 is used as given and leaves 4.75.
TEST_F(ParticleEffectTest, UpdateOfZeroTakesTheFrameTime)
{
    struct Case {
        float dt;
        double expected;
    } cases[] = {{0.0f, 0.1}, {0.25f, 0.25}};
    for (const Case& c : cases) {
        std::unique_ptr<ParticleEffect> e =
            MakeParticleEffect("still.par", Vector3(), 5.0f, -1, Vector3(0, 1, 0), kTexture, 0, false);
        EXPECT_TRUE(e->Update(c.dt));
        EXPECT_NEAR(e->System()->time, c.expected, 1e-6);
        EXPECT_NEAR(e->lifeTime, 5.0 - c.expected, 1e-6);
    }
}

// The particle is born at (1, 1, 1) and does not move by itself. SetPos moves just the source.
// MoveTo then shifts the particle by the step from the current position, (5, 5, 5) to (6, 5, 5),
// so it lands at (2, 1, 1) and not at the effect.
TEST_F(ParticleEffectTest, SetPosLeavesTheParticlesWhileMoveToCarriesThem)
{
    ParticleEffect* e = Listed(-1, -1, Vector3(1, 1, 1));
    UpdateParticleEffects();
    ASSERT_EQ(e->System()->liveCount, 1);
    SetParticleEffectPos(e->id, Vector3(5, 5, 5));
    EXPECT_EQ(GetParticleEffectPos(e->id), Vector3(5, 5, 5));
    EXPECT_EQ(e->System()->ParticleAt(0).position, Vector3(1, 1, 1));
    e->MoveTo(Vector3(6, 5, 5));
    EXPECT_EQ(e->System()->ParticleAt(0).position, Vector3(2, 1, 1));
    EXPECT_EQ(e->position, Vector3(6, 5, 5));
    SetParticleEffectSpeedScale(e->id, 4.0f);
    EXPECT_EQ(e->System()->speedScale, 4.0f);
}

// Eight passes are 0.8 s, past the 0.5 s of emission.
TEST_F(ParticleEffectTest, StartAfterTheEmissionEndedRestartsTheClocksForItsDuration)
{
    ParticleEffect* e = Listed(-1, 0.5f);
    for (int i = 0; i < 8; ++i) UpdateParticleEffects();
    EXPECT_FALSE(IsParticleEffectEnabled(e->id));
    // -1 is also the value passed for unlimited emission, so the time alone does not tell whether
    // the effect is emitting; the enabled state does.
    EXPECT_EQ(e->emissionTime, -1.0);
    StartParticleEffect(e->id, 3.0f);
    EXPECT_TRUE(IsParticleEffectEnabled(e->id));
    EXPECT_EQ(e->System()->time, 0.0);
    EXPECT_EQ(e->emissionTime, 3.0);
    const int before = e->System()->liveCount;
    // 2.9 s of the new 3 s. Particles live 2 s and come at 9 a second, so about 18 are alive by
    // now, more than the first half second left.
    for (int i = 0; i < 29; ++i) UpdateParticleEffects();
    EXPECT_TRUE(IsParticleEffectEnabled(e->id));
    EXPECT_GT(e->System()->liveCount, before);
    // Two passes, since thirty steps of 0.1 may round to just below 3 s.
    UpdateParticleEffects();
    UpdateParticleEffects();
    EXPECT_FALSE(IsParticleEffectEnabled(e->id)) << "3 s more, then off again";
    // Stopping an effect that is already off leaves it as it was.
    StopParticleEffect(e->id);
    EXPECT_EQ(e->emissionTime, -1.0);
}

// The flag has to match for one id as well as for -1. The count goes from 3 to 2 with free1, to 1
// when -1 takes free2, and to 0 when the held one is named with true.
TEST_F(ParticleEffectTest, RemoveReachesOnlyListedEffectsOfTheGivenHeldFlag)
{
    ParticleEffect* free1 = Listed();
    ParticleEffect* held = Listed();
    ParticleEffect* free2 = Listed();
    held->held = true;
    // Copied first, because removal deletes the effects and their pointers can no longer be asked
    // for an id.
    const int ids[] = {free1->id, held->id, free2->id};
    RemoveParticleEffects(ids[1], false);
    EXPECT_EQ(ParticleEffectCount(), 3) << "held: not removed by the scripts' remove";
    RemoveParticleEffects(ids[0], false);
    EXPECT_EQ(FindParticleEffect(ids[0]), nullptr);
    RemoveParticleEffects(-1, false);
    EXPECT_EQ(ParticleEffectCount(), 1);
    EXPECT_EQ(FindParticleEffect(ids[1]), held);
    RemoveParticleEffects(ids[1], true);
    EXPECT_EQ(ParticleEffectCount(), 0);
}

// A clone copies position and remaining life, and shares the texture by adding a reference. It
// starts without particles and is not held, whatever the source is.
TEST_F(ParticleEffectTest, ClonesShareTheTextureAndRegisterOnRequest)
{
    std::unique_ptr<ParticleEffect> e =
        MakeParticleEffect("still.par", Vector3(1, 2, 3), 4.0f, 2.0f, Vector3(0, 0, 1), kTexture, -3.0f, true);
    ASSERT_NE(e->Texture(), nullptr);
    // Compared with later counts instead of a fixed number, as others may hold the texture too.
    const int refs = e->Texture()->refCount;
    EXPECT_TRUE(e->System()->bounce);
    EXPECT_EQ(e->System()->gravity, -3.0f);
    e->held = true;
    // Makes the source differ from a new effect: its life is down to 3.9 and it has emitted. The
    // checks can then tell what was copied from what starts afresh.
    e->Update(0.1f);
    ParticleEffect* listed = CloneParticleEffect(*e, true);
    EXPECT_GT(listed->id, 0);
    EXPECT_FALSE(listed->held);
    EXPECT_EQ(listed->position, Vector3(1, 2, 3));
    EXPECT_EQ(listed->lifeTime, e->lifeTime);
    EXPECT_EQ(listed->System()->liveCount, 0);
    EXPECT_EQ(listed->Texture(), e->Texture());
    EXPECT_EQ(e->Texture()->refCount, refs + 1);
    std::unique_ptr<ParticleEffect> own(CloneParticleEffect(*e, false));
    EXPECT_EQ(own->id, 0);
    EXPECT_EQ(ParticleEffectCount(), 1);
    // Destroying the unlisted clone gives back its reference; the listed one still holds its own.
    own.reset();
    EXPECT_EQ(e->Texture()->refCount, refs + 1);
}

// The file is read before anything is listed, so the exception leaves no half-made entry.
TEST_F(ParticleEffectTest, AMissingSystemFileIsAnErrorAndListsNothing)
{
    EXPECT_THROW(CreateParticleEffect("none.par", Vector3(), -1, -1, Vector3(), kTexture, true, 0, false), Exception);
    EXPECT_EQ(ParticleEffectCount(), 0);
}

// What scripts make is bounded: the listed effects hold at most 4096 generators together (a file
// makes at most 64), so looping over CreatePartEffect ends with effects not made and a console
// line, not with gigabytes. Room made by removing effects is taken again.
TEST_F(ParticleEffectTest, TheListHoldsABoundedNumberOfGenerators)
{
    std::string many;
    // 70 generators are written so that the limit per file is reached; the chain length checked
    // below shows that 64 were kept.
    for (int i = 0; i < 70; ++i) many += "generator\nflow t 0 f 0 v 1\nradius t 0 f 0 v 1\n";
    testutil::WriteFile(dir_.path() / "many.par", many);
    console.Init(64, 16384);
    // 4096 / 64 = 64 effects fill the list exactly.
    const int files = kMaxCountedParticleGenerators / ParticleSystem::kMaxGenerators;
    std::vector<int> ids;
    for (int i = 0; i < files; ++i) {
        ParticleEffect* e =
            CreateParticleEffect("many.par", Vector3(), -1, -1, Vector3(0, 1, 0), kTexture, true, 0, false);
        ASSERT_NE(e, nullptr) << i;
        ASSERT_EQ(e->system->ChainLength(), ParticleSystem::kMaxGenerators);
        ids.push_back(e->id);
    }
    // Even one more generator is too many. The answer is null, not an exception, so callers have
    // to check for it.
    EXPECT_EQ(Listed(), nullptr);
    EXPECT_EQ(ParticleEffectCount(), files);
    bool said = false;
    for (int i = 0; i < console.Output().Count(); ++i)
        said = said || std::string(console.Output().Get(i)).find("Particle effect still.par not made") == 0;
    EXPECT_TRUE(said);
    // A listed clone counts against the same limit.
    EXPECT_EQ(CloneParticleEffect(*FindParticleEffect(ids[0]), true), nullptr);
    // Frees 64 generators at once, room enough for the small effect.
    RemoveParticleEffects(ids[0], false);
    EXPECT_NE(Listed(), nullptr);
    console.Free();
}

// A life of 0.25 s at 0.1 s a frame goes 0.15, 0.05, then below zero, so the third UpdateFrame
// deletes the effect. e must not be used after that, hence the id.
TEST_F(ParticleEffectTest, TheEnginePortAdvancesTheList)
{
    ParticleEffect* e = Listed(0.25f);
    const int id = e->id;
    EffectsPort& port = EffectsSubsystem();
    port.UpdateFrame();
    EXPECT_EQ(e->System()->liveCount, 1);
    port.FillParticleBuffers(); // no device: no quads, and no harm
    EXPECT_EQ(e->System()->quadCount, 0);
    port.UpdateFrame();
    port.UpdateFrame();
    EXPECT_EQ(FindParticleEffect(id), nullptr) << "its life ran out";
}

// TearDown undoes SetUp in reverse. The effects go while the drawing fixture is still up, and the
// working directory is left before it is deleted, since Windows does not remove a current
// directory.
class ParticleEffectDraw : public particletest::ParticleDrawFixture {
protected:
    void SetUp() override
    {
        ParticleDrawFixture::SetUp();
        dir_ = std::make_unique<testutil::TempDir>();
        cwd_ = std::make_unique<testutil::ScopedCwd>(dir_->path());
        testutil::WriteFile(dir_->path() / "red.par", StillGenerator(9, 10, "FF0000", 255));
        ClearParticleList();
    }
    void TearDown() override
    {
        ClearParticleList();
        cwd_.reset();
        dir_.reset();
        ParticleDrawFixture::TearDown();
    }
    std::unique_ptr<testutil::TempDir> dir_;
    std::unique_ptr<testutil::ScopedCwd> cwd_;
};

// The steps have to come in this order: the update emits the particle, filling builds its quad,
// and Render draws the quads as they were last filled. MoveTo takes the particle to 110, but
// without another fill the image still shows it at 50.
TEST_F(ParticleEffectDraw, TheListFillsQuadsThatTheOwnerDraws)
{
    ParticleEffect* e =
        CreateParticleEffect("red.par", Vector3(50, 60, -0.5f), -1, -1, Vector3(0, 1, 0), "missing", true, 0, false);
    UpdateParticleEffects();
    FillParticleEffectBuffers();
    EXPECT_EQ(e->System()->quadCount, 1);
    e->MoveTo(Vector3(110, 60, -0.5f)); // the quads were built before: they stay at 50
    e->Render(0, 255);
    const auto img = Finish();
    ASSERT_FALSE(img.empty());
    // Red is added to the grey background: the red channel is full, while green and blue keep
    // their 0x40.
    EXPECT_EQ(Pixel(img, 50, Row(60)), 0xFF4040u);
    EXPECT_EQ(Pixel(img, 110, Row(60)), kGrey);
}

} // namespace
