// Music and speech against the fake clock: play counts, endless music, fades that start from the
// music's own level, the pending track that follows a fade, ducking and the global music volume,
// saving and restoring the music, and damaged or missing files.
#include "SoundTestUtil.h"

namespace {

using soundtest::kRate;
using soundtest::SndFixture;

// The three tracks are tones of different frequencies, so the level measured at one frequency
// tells which track is heard, even if two were to sound together.
class MusicTest : public SndFixture {
protected:
    void SetUp() override
    {
        SndFixture::SetUp();
        OggTone("data\\music\\a.ogg", 250, 1.0);
        OggTone("data\\music\\b.ogg", 700, 1.0);
        OggTone("data\\music\\c.ogg", 1100, 1.0);
    }
    // Measures the left side only, from the captured frame first onwards. Run() returns the index
    // where its own stretch of the capture begins, so the tests add offsets in seconds to that.
    double Level(std::size_t first, double seconds, double frequency)
    {
        return soundtest::ToneLevel(capture.frames, first, Frames(seconds), 0, frequency);
    }
    // Levels of a tone in consecutive windows of `window` seconds from frame first.
    std::vector<double> Levels(std::size_t first, double seconds, double window, double frequency)
    {
        std::vector<double> out;
        // The small allowance keeps the last window when repeated adding of the step rounds
        // slightly upwards: 8 s in windows of 0.1 s must give 80 levels.
        for (double t = 0; t + window <= seconds + 1e-9; t += window)
            out.push_back(Level(first + Frames(t), window, frequency));
        return out;
    }
};

TEST_F(MusicTest, APlayCountPlaysTheFileThatOftenThenStops)
{
    OggTone("data\\music\\short.ogg", 250, 0.5);
    Start();
    SndPlayMusic("data\\music\\short.ogg", 2, 0);
    EXPECT_TRUE(SndIsMusicPlaying());
    const std::size_t first = Run(3.0);
    // The window from 0.1 to 0.9 s spans the joint between the two plays at 0.5 s, so a gap there
    // would lower the level.
    EXPECT_NEAR(Level(first + Frames(0.1), 0.8, 250), 0.5, 0.03) << "twice 0.5 s of music";
    EXPECT_LT(Level(first + Frames(1.1), 0.4, 250), 0.01) << "then silence";
    EXPECT_FALSE(SndIsMusicPlaying()) << "stopped once the decoded audio was heard";
}

TEST_F(MusicTest, EndlessMusicNeverEndsByItself)
{
    Start();
    // A count of -1 means without end.
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    const std::size_t first = Run(4.0);
    EXPECT_TRUE(SndIsMusicPlaying());
    // The file lasts 1 s, so by now it has been started over several times.
    EXPECT_NEAR(Level(first + Frames(3.0), 0.9, 250), 0.5, 0.03);
}

TEST_F(MusicTest, AFadeStartsFromTheMusicsLevelAndStopsItAfterElevenParts)
{
    Start();
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    // -1000 is a factor of 10^(-1000 / 2000) = 0.316, which the level before the fade must show:
    // 0.5 * 0.316 = 0.158.
    SndSetMusicVolume(-1000);
    std::size_t first = Run(1.0);
    const double before = Level(first + Frames(0.3), 0.6, 250);
    EXPECT_NEAR(before, 0.5 * 0.316, 0.02);
    // The argument is the change made at each part notification, not a target level or a duration.
    SndFadeOutMusic(-300);
    first = Run(8.0);
    const auto levels = Levels(first, 8.0, 0.1, 250);
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_LE(levels[i], before * 1.05) << "the fade never rises above where it started, window " << i;
    // Each part notification (2/3 s) lowers it by 3 dB; after ten steps the eleventh stops it.
    EXPECT_NEAR(Level(first + Frames(2.1), 0.1, 250) / before, 0.5, 0.16);
    // By 6 s at most nine steps of 3 dB have been taken, which leaves 0.158 * 0.045 = 0.007, well
    // above the limit used here.
    EXPECT_GT(Level(first + Frames(6.0), 0.1, 250), 0.0005) << "still fading at 6 s";
    // Eleven parts of 2/3 s last 7.33 s at the longest, so the window from 7.8 s lies after the
    // stop.
    EXPECT_LT(Level(first + Frames(7.8), 0.2, 250), 0.0005) << "stopped by 7.8 s";
    EXPECT_FALSE(SndIsMusicPlaying());
}

TEST_F(MusicTest, ANewTrackFollowsOnceTheCurrentOneHasFadedOut)
{
    Start();
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    Run(1.0);
    // While music plays, a new track is not started but kept as pending, and the current one
    // begins to fade.
    SndPlayMusic("data\\music\\b.ogg", -1, 0);
    EXPECT_TRUE(soundManager->Music()->Pending());
    EXPECT_TRUE(soundManager->Music()->Fading());
    std::size_t first = Run(1.0);
    SndPlayMusic("data\\music\\c.ogg", -1, 0); // replaces the pending track, keeps the fade
    EXPECT_EQ(soundManager->Music()->PendingName(), "data\\music\\c.ogg");
    EXPECT_LT(Level(first, 1.0, 700), 0.01) << "the pending track does not play during the fade";
    // One second of the fade has passed, so it ends within the next 6.4 s or so. The window from
    // 7.0 s on then holds the new track alone.
    first = Run(8.0);
    EXPECT_TRUE(SndIsMusicPlaying());
    EXPECT_EQ(soundManager->Music()->Name(), "data\\music\\c.ogg");
    EXPECT_NEAR(Level(first + Frames(7.0), 0.9, 1100), 0.5, 0.03) << "the new track at full level";
    EXPECT_LT(Level(first + Frames(7.0), 0.9, 250), 0.01);
    EXPECT_LT(Level(first, 8.0, 700), 0.01) << "the replaced track never played";
    EXPECT_FALSE(soundManager->Music()->Pending());
}

TEST_F(MusicTest, StoppingTheMusicDuringAFadeDropsThePendingTrack)
{
    Start();
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    Run(1.0);
    SndPlayMusic("data\\music\\b.ogg", -1, 0);
    Run(1.0);
    // Stopping has to drop the pending track as well as the fade. The 8 s that follow are longer
    // than a whole fade, so a track still waiting would be heard in them.
    SndStopMusic();
    EXPECT_FALSE(SndIsMusicPlaying());
    const std::size_t first = Run(8.0);
    EXPECT_FALSE(SndIsMusicPlaying());
    EXPECT_LT(Level(first, 8.0, 700), 0.005);
}

TEST_F(MusicTest, CountsVolumesAndGlobalVolume)
{
    Start();
    SndPlayMusic("data\\music\\a.ogg", 0, 0);
    EXPECT_FALSE(SndIsMusicPlaying()) << "count 0 does nothing";
    EXPECT_EQ(SndSetGlobalMusicVolume(-1000), -1000);
    // A positive value leaves the setting as it is and returns it.
    EXPECT_EQ(SndSetGlobalMusicVolume(10), -1000) << "a positive value only asks";
    SndPlayMusic("data\\music\\a.ogg", -1, 1); // 1: the music volume
    std::size_t first = Run(1.0);
    // Applied twice, the factor would be 0.1 and the level 0.05, far outside the tolerance.
    EXPECT_NEAR(Level(first + Frames(0.3), 0.6, 250), 0.5 * 0.316, 0.02) << "the global music volume, once";
    // The track was started with the global volume, so it follows this change while it plays. With
    // the global volume at 0, the attenuation alone explains the next level: 10^(-600 / 2000) =
    // 0.501.
    SndSetGlobalMusicVolume(0);
    SndSetMusicAttenuation(-600);
    EXPECT_EQ(SndGetMusicAttenuation(), -600);
    SndSetMusicAttenuation(100); // above 0: ignored
    EXPECT_EQ(SndGetMusicAttenuation(), -600);
    first = Run(0.5);
    EXPECT_NEAR(Level(first + Frames(0.1), 0.3, 250), 0.5 * 0.501, 0.02);
    // Cleared first so that the ducking is measured by itself; both together would give about
    // 0.25.
    SndSetMusicAttenuation(0);
    SndDuckMusic(true);
    first = Run(0.5);
    EXPECT_NEAR(Level(first + Frames(0.1), 0.3, 250), 0.5 * 0.501, 0.02) << "ducked by 600";
    SndDuckMusic(false);
    first = Run(0.5);
    EXPECT_NEAR(Level(first + Frames(0.1), 0.3, 250), 0.5, 0.03);
}

TEST_F(MusicTest, AFadeThatRunsKeepsItsStep)
{
    Start();
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    SndFadeOutMusic(-600);
    // The first request fixes the step. A later one neither replaces it nor adds to it.
    SndFadeOutMusic(-300);
    EXPECT_EQ(soundManager->Music()->FadeStep(), -600);
    SndFadeOutMusic(0); // not negative: nothing
    EXPECT_EQ(soundManager->Music()->FadeStep(), -600);
}

TEST_F(MusicTest, AFadeAskedForInSilenceDoesNotFadeTheNextTrack)
{
    Start();
    SndFadeOutMusic(-300); // a location left while no music played
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    // A fade left over from the silence would have taken several steps of 3 dB by 2 s, and the
    // level could not be 0.5.
    const std::size_t first = Run(3.0);
    EXPECT_FALSE(soundManager->Music()->Fading());
    EXPECT_NEAR(Level(first + Frames(2.0), 0.9, 250), 0.5, 0.03);
}

TEST_F(MusicTest, SavedMusicPlaysAgain)
{
    Start();
    SndSaveMusic();
    EXPECT_TRUE(SndSavedMusic().name.empty()) << "nothing played: nothing saved";
    // With an empty saved name, restoring starts nothing.
    SndRestoreMusic();
    EXPECT_FALSE(SndIsMusicPlaying());
    SndPlayMusic("data\\music\\a.ogg", 3, -200);
    Run(0.1);
    SndSaveMusic();
    EXPECT_EQ(SndSavedMusic().name, "data\\music\\a.ogg");
    // The buffer holds two seconds: the first of the three plays was decoded whole already.
    EXPECT_EQ(SndSavedMusic().count, soundManager->Music()->PlaysLeft());
    EXPECT_EQ(SndSavedMusic().count, 2);
    EXPECT_EQ(SndSavedMusic().volume, -200);
    SndStopMusic();
    SndRestoreMusic();
    EXPECT_TRUE(SndIsMusicPlaying());
    EXPECT_EQ(SndSavedMusic().name, "data\\music\\a.ogg") << "the saved music stays saved";
}

TEST_F(MusicTest, SpeechPlaysOnceAtItsVolume)
{
    OggTone("data\\speech\\s.ogg", 900, 0.5);
    Start();
    // The result is 0 on success and negative when the file cannot be played, as with the missing
    // file below.
    EXPECT_EQ(SndPlaySpeech("data\\speech\\s.ogg", -600), 0);
    EXPECT_TRUE(SndIsSpeechPlaying());
    const std::size_t first = Run(2.0);
    // The window ends at 0.4 s, inside the 0.5 s of speech, and so measures the tone without its
    // end.
    EXPECT_NEAR(Level(first + Frames(0.1), 0.3, 900), 0.5 * 0.501, 0.02);
    EXPECT_LT(Level(first + Frames(0.8), 0.5, 900), 0.005) << "once";
    EXPECT_FALSE(SndIsSpeechPlaying());
    EXPECT_LT(SndPlaySpeech("data\\speech\\missing.ogg", 0), 0);
    SndPlaySpeech("data\\speech\\s.ogg", 0);
    // No audio runs between the start and the stop, so the state must change at once and not at
    // the next notification.
    SndStopSpeech();
    EXPECT_FALSE(SndIsSpeechPlaying());
}

TEST_F(MusicTest, BadMusicIsReportedAndTheCurrentMusicGoesOn)
{
    const std::string good = media::MakeOggVorbis(1, kRate, media::Sine(250, 1.0, kRate, 0.5));
    File("data\\music\\garbage.ogg", "this is not an ogg stream at all");
    File("data\\music\\empty.ogg", "");
    Start();
    // A missing file, one that is no Ogg stream and an empty one all end in the same message, and
    // no music starts.
    for (const char* name : {"data\\music\\missing.ogg", "data\\music\\garbage.ogg", "data\\music\\empty.ogg"}) {
        SndPlayMusic(name, -1, 0);
        EXPECT_EQ(LastConsoleLine(), std::string("Ogg file not found! ") + name);
        EXPECT_FALSE(SndIsMusicPlaying()) << name;
    }
    const std::string longName = "data\\music\\" + std::string(120, 'x') + ".ogg";
    // No such file exists, yet the message is about the length: the name is checked before any
    // file is looked for.
    SndPlayMusic(longName.c_str(), -1, 0);
    EXPECT_EQ(LastConsoleLine(), "Too long music name: " + longName);
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    SndPlayMusic(longName.c_str(), -1, 0); // refused at once: the music is not faded out for it
    EXPECT_FALSE(soundManager->Music()->Pending());
    EXPECT_FALSE(soundManager->Music()->Fading());
}

TEST_F(MusicTest, DamagedAndSilentFilesEndInsteadOfSpinning)
{
    // Twelve seconds make several pages; bytes damaged in a late one make a hole there.
    const std::string whole = media::MakeOggVorbis(1, kRate, media::Sine(250, 12.0, kRate, 0.5));
    std::string damaged = whole;
    // The 200 bytes start at 70 % of the file, so the headers and the early audio stay whole. The
    // values follow from the index, which makes the damage the same in every run.
    for (std::size_t i = whole.size() * 7 / 10; i < whole.size() * 7 / 10 + 200; ++i)
        damaged[i] = static_cast<char>(i * 13);
    File("data\\music\\damaged.ogg", damaged);
    File("data\\music\\silent.ogg", media::MakeOggVorbis(1, kRate, {}));
    Start();
    SndPlayMusic("data\\music\\damaged.ogg", 1, 0);
    // 13 s is longer than the whole 12 s of sound, so the single play must be over even if the
    // damage costs nothing.
    const std::size_t first = Run(13.0);
    EXPECT_GT(Level(first + Frames(0.2), 0.5, 250), 0.3) << "what can be decoded plays";
    EXPECT_FALSE(SndIsMusicPlaying()) << "and ends";
    SndPlayMusic("data\\music\\damaged.ogg", -1, 0);
    Run(13.0);
    EXPECT_TRUE(SndIsMusicPlaying()) << "endless music loops over what can be decoded";
    SndStopMusic();
    // A stream without samples gives nothing to loop over, so endless music must end here and not
    // try for ever to fill its buffer.
    SndPlayMusic("data\\music\\silent.ogg", -1, 0);
    Run(3.0);
    EXPECT_FALSE(SndIsMusicPlaying()) << "endless music without a sample ends";
}

TEST_F(MusicTest, ATrackThatCannotBeOpenedDoesNotFadeOutTheMusic)
{
    const std::string whole = media::MakeOggVorbis(1, kRate, media::Sine(250, 2.0, kRate, 0.5));
    File("data\\music\\cut.ogg", whole.substr(0, whole.size() / 2));
    Start();
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    Run(0.5);
    for (const char* name : {"data\\music\\cut.ogg", "data\\music\\missing.ogg"}) {
        // The new file has to open before the current music is touched, so a failure leaves
        // neither a fade nor a pending track.
        SndPlayMusic(name, -1, 0);
        EXPECT_EQ(LastConsoleLine(), std::string("Ogg file not found! ") + name);
        EXPECT_FALSE(soundManager->Music()->Fading()) << name;
        EXPECT_FALSE(soundManager->Music()->Pending()) << name;
    }
    // Longer than a full fade: had one been started by mistake, the music would be silent at 7 s.
    const std::size_t first = Run(8.0);
    EXPECT_TRUE(SndIsMusicPlaying());
    EXPECT_NEAR(Level(first + Frames(7.0), 0.9, 250), 0.5, 0.03);
}

TEST_F(MusicTest, MusicOffLeavesSamplesOn)
{
    // The second argument switches the music off while the samples stay ready. Music calls then do
    // nothing, and the global music volume reads as -10000.
    Start(3, false);
    EXPECT_TRUE(SndIsReady());
    EXPECT_FALSE(SndIsMusicReady());
    SndPlayMusic("data\\music\\a.ogg", -1, 0);
    EXPECT_FALSE(SndIsMusicPlaying());
    EXPECT_EQ(SndSetGlobalMusicVolume(0), -10000);
}

} // namespace
