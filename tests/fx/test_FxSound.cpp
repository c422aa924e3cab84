// Effect sounds on the real positional sound system (OpenAL-soft's loopback device): the three
// keywords and their defaults, start, loop and end, one loop at a time, moves and dropped
// one-shots, copies, and the frame animations' sounds made by the effects port.
#include "tests/sound/SoundTestUtil.h"

#include "FatalUtil.h"
#include "FxTestUtil.h"
#include "core/text/Parcon.h"
#include "fx/EffectsSubsystem.h"
#include "fx/FxSound.h"
#include "sound/SoundSystem.h"

namespace {

// Plays effect sounds through the real sound system and checks the sources it creates. SetUp
// starts the system, attaches a scene and writes three short sound files; Read feeds keyword lists
// into a set of sounds. Start, StartLoop, UpdatePosition and PlayEnd are then judged by the source
// ids the sounds keep, where 0 means none, and by looking those ids up in the sound system.
// TearDown takes the scene and the system down again in the reverse direction, so no source
// carries over to the next test.
class FxSoundTest : public fxtest::FxTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since Write needs the directory it prepares.
        FxTest::SetUp();
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        soundSystem.AttachScene(&scene, Vector3(), Vector3(0, 0, -1));
        // The files are mono because OpenAL by default gives a position to mono sounds and plays
        // stereo ones without it. Half a second is enough, as the tests look at sources and not at
        // what is heard.
        for (const char* name : {"start.wav", "loop.wav", "end.wav"})
            Write(name,
                  media::MakeWav16(1, soundtest::kRate, media::ToPcm16(media::Sine(220, 0.5, soundtest::kRate, 0.2))));
    }
    void TearDown() override
    {
        soundSystem.DetachScene(nullptr);
        // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
        // uses, and both go before Shutdown ends the system they belong to.
        scene.FreeSources();
        scene.FreeBuffers();
        soundSystem.Shutdown();
        FxTest::TearDown();
    }
    // Reads every list of the text into the sounds; the count of lists it took.
    int Read(AnimSounds& sounds, const std::string& text)
    {
        Parcon parcon;
        parcon.ParseMemory(text.data(), text.size(), "effect.fxtest");
        int taken = 0;
        // Index 0 of the root is not one of the text's lists, so reading starts at 1. An error in
        // a list leaves this function at once, and later lists are not read.
        for (std::size_t i = 1; i < parcon.Root()->Count(); ++i)
            if (sounds.ReadKeyword(ParconCursor(parcon.Root()->At(i)))) ++taken;
        return taken;
    }
    static SoundSource* Source(std::int32_t id) { return id ? soundSystem.FindSource(id) : nullptr; }
    int Loops() const
    {
        int n = 0;
        // Looks at ids 1 to 63 alone, which relies on ids being handed out from low numbers and on
        // a test creating few sources.
        for (std::int32_t id = 1; id < 64; ++id)
            if (SoundSource* s = soundSystem.FindSource(id); s && s->Loops()) ++n;
        return n;
    }

    // Both members are built before SetUp and destroyed after TearDown, so they last as long as
    // the sound system uses them.
    soundtest::Loopback loopback;
    SoundScene scene;
};

TEST_F(FxSoundTest, TheKeywordsReadTheirValuesAndLeftOutOnesKeepTheirs)
{
    // The values after the file are priority, volume and distance, with defaults 0, 1 and 700. In
    // the fourth case the second "sound" list gives a file alone, so 5, 0.5 and 100 stay from the
    // first. The last case shows that keywords are case-sensitive and that foreign ones are not
    // counted.
    struct Case {
        const char* text;
        int taken;
        AnimSounds::Sound start, loop, end;
    };
    const AnimSounds::Sound none;
    // clang-format off
    const Case cases[] = {
        {"(sound \"a.wav\")",                1, {"a.wav", 0, 1.0f, 700.0f}, none, none},
        {"(soundLoop \"b.wav\" 3 0.5)",      1, none, {"b.wav", 3, 0.5f, 700.0f}, none},
        {"(soundEnd \"c.wav\" 2 0.25 90)",   1, none, none, {"c.wav", 2, 0.25f, 90.0f}},
        {"(sound \"a.wav\" 5 0.5 100)\n(sound \"b.wav\")",
                                             2, {"b.wav", 5, 0.5f, 100.0f}, none, none},
        {"(Sound \"a.wav\")\n(soundloop \"a.wav\")\n(light 1)",
                                             0, none, none, none},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FxSound sounds;
        EXPECT_EQ(Read(sounds, c.text), c.taken);
        for (auto [got, want] : {std::pair{&sounds.start, &c.start}, {&sounds.loop, &c.loop}, {&sounds.end, &c.end}}) {
            EXPECT_EQ(got->file, want->file);
            EXPECT_EQ(got->priority, want->priority);
            EXPECT_FLOAT_EQ(got->volume, want->volume);
            EXPECT_FLOAT_EQ(got->distance, want->distance);
        }
    }
}

TEST_F(FxSoundTest, AListWithoutItsFileIsAnErrorAndChangesNothing)
{
    FxSound sounds;
    Read(sounds, "(soundLoop \"loop.wav\" 4 0.5 80)");
    // The file is required, and its absence must be noticed before any field is written: file,
    // priority and distance all keep the values of the first list.
    const std::string message = testutil::FatalMessage([&] { Read(sounds, "(soundLoop)"); });
    EXPECT_NE(message.find("soundLoop"), std::string::npos) << message;
    EXPECT_EQ(sounds.loop.file, "loop.wav");
    EXPECT_EQ(sounds.loop.priority, 4);
    EXPECT_FLOAT_EQ(sounds.loop.distance, 80.0f);
}

TEST_F(FxSoundTest, StartLoopsAndEndPlayInTurnWithOneLoopAtATime)
{
    FxSound sounds;
    Read(sounds, "(sound \"start.wav\" 1 0.5 300)\n(soundLoop \"loop.wav\" 2)\n(soundEnd \"end.wav\")");
    const Vector3 at(10.0f, 0.0f, 5.0f);
    sounds.Start(at);
    SoundSource* start = Source(sounds.StartId());
    ASSERT_NE(start, nullptr);
    EXPECT_FALSE(start->Loops());
    EXPECT_FLOAT_EQ(start->Range(), 300.0f);
    EXPECT_FLOAT_EQ(start->Gain(), 0.5f);
    EXPECT_EQ(start->Priority(), 1);
    EXPECT_EQ(start->GetPosition(), at);
    SoundSource* loop = Source(sounds.LoopId());
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->Loops());
    EXPECT_FLOAT_EQ(loop->Range(), 700.0f);
    EXPECT_EQ(loop->Priority(), 2);

    // The id is kept because StartLoop replaces LoopId(), and the old source can then be looked up
    // to prove that it is gone.
    const std::int32_t firstLoop = sounds.LoopId();
    sounds.StartLoop(at);
    EXPECT_EQ(Source(firstLoop), nullptr) << "the running loop stopped first";
    EXPECT_NE(Source(sounds.LoopId()), nullptr);
    EXPECT_EQ(Loops(), 1);

    // PlayEnd stops the loop but not the start sound, so the scene is left with two one-shots.
    sounds.PlayEnd(at);
    EXPECT_EQ(sounds.LoopId(), 0);
    EXPECT_EQ(Loops(), 0);
    ASSERT_NE(Source(sounds.EndId()), nullptr);
    EXPECT_FALSE(Source(sounds.EndId())->Loops());
    EXPECT_EQ(scene.Count(), 2u) << "the start and end sounds play to their end";

    // The one-shots of the first object are still in the scene, so from here the number of loops
    // is checked and not the number of sources.
    FxSound loopOnly;
    Read(loopOnly, "(soundLoop \"loop.wav\")");
    loopOnly.Start(at);
    EXPECT_EQ(loopOnly.StartId(), 0);
    loopOnly.PlayEnd(at);
    EXPECT_EQ(Loops(), 0) << "an end without an end sound still stops the loop";
    EXPECT_EQ(loopOnly.EndId(), 0);
}

TEST_F(FxSoundTest, MovesReachThePlayingSoundsAndDroppedOnesAreForgotten)
{
    FxSound sounds;
    Read(sounds, "(sound \"start.wav\")\n(soundLoop \"loop.wav\")");
    sounds.Start(Vector3());
    const std::int32_t loop = sounds.LoopId();
    soundSystem.DeleteSource(sounds.StartId()); // the one-shot ended and the system dropped it
    const Vector3 to(1.0f, 2.0f, 3.0f);
    // The update also notices that the start sound's source no longer exists and sets its id to 0,
    // so a stale id is not used again. The loop keeps its id and just moves.
    sounds.UpdatePosition(to);
    EXPECT_EQ(sounds.StartId(), 0);
    EXPECT_EQ(sounds.LoopId(), loop);
    EXPECT_EQ(Source(loop)->GetPosition(), to);
}

TEST_F(FxSoundTest, CopiesPlayWithTheDefinitionAndTheLastLoopStopsWithItsOwner)
{
    FxSound prototype;
    Read(prototype, "(soundLoop \"loop.wav\" 0 0.75 250)\n(sound \"missing.wav\")");
    {
        FxSound copy;
        // CopyFrom carries over files, priorities, volumes and distances but not the ids of
        // playing sounds, so two objects never stop each other's loop.
        copy.CopyFrom(prototype);
        copy.Start(Vector3());
        // The missing start file does not keep the loop from starting, as the next check shows.
        EXPECT_EQ(copy.StartId(), 0) << "a file that cannot play gives no sound";
        ASSERT_NE(Source(copy.LoopId()), nullptr);
        EXPECT_FLOAT_EQ(Source(copy.LoopId())->Range(), 250.0f);
        EXPECT_FLOAT_EQ(Source(copy.LoopId())->Gain(), 0.75f);
        copy.CopyFrom(prototype); // copying over a playing sound stops its loop
        EXPECT_EQ(Loops(), 0);
        // Started again so that a loop is running when the block ends and the destructor has
        // something to stop.
        copy.Start(Vector3());
        EXPECT_EQ(Loops(), 1);
    }
    EXPECT_EQ(Loops(), 0) << "the destructor stopped the loop";
    EXPECT_EQ(prototype.LoopId(), 0) << "the prototype never played";
}

TEST_F(FxSoundTest, FrameAnimationsGetSoundsThatPlay)
{
    // The caller owns the new object. The subsystem here is a temporary that is gone after this
    // statement, so the sounds must work without it.
    std::unique_ptr<AnimSounds> sounds(EffectsSubsystem().NewAnimSounds());
    ASSERT_NE(sounds, nullptr);
    Read(*sounds, "(soundLoop \"loop.wav\")");
    sounds->Start(Vector3());
    EXPECT_EQ(Loops(), 1);
    sounds->StopLoop();
    EXPECT_EQ(Loops(), 0);
}

} // namespace
