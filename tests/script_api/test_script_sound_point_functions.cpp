// Sound points from the scripts, on the real positional sound system (OpenAL-soft's loopback
// device): the properties by developer id, play, stop, pause, fade and the playing state by model
// and part, lookups that find nothing, and argument errors.
#include "ScriptApiTestUtil.h"
#include "tests/sound/SoundTestUtil.h"

#include <string>
#include <vector>

#include "TestUtil.h"
#include "location/Location.h"
#include "location/LocationHost.h"
#include "scene/DevModel.h"
#include "scene/ObjectGroup.h"
#include "scene/SceneObject.h"
#include "scene/SoundPoint.h"
#include "sound/SoundSystem.h"

namespace {

using scriptapitest::ScriptApiFixture;

// SetUp starts the sound system and writes the location's files but does not load them, so that a
// test can also run without an active location. Tests that need one call Load first.
class ScriptSoundPointTest : public ScriptApiFixture {
protected:
    void SetUp() override
    {
        ScriptApiFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(loopback.Ok()) << "OpenAL-soft's loopback device";
        ASSERT_TRUE(soundSystem.Init());
        ASSERT_TRUE(scriptapitest::WriteSmallLocation(dir.str()));
        const auto tone = media::ToPcm16(media::Sine(220, 0.5, soundtest::kRate, 2.0));
        testutil::WriteFile(dir / "data/sounds/hum.wav", media::MakeWav16(1, soundtest::kRate, tone));
        // The samples are the same as in hum.wav: the test that switches files compares the file
        // name, not the sound.
        testutil::WriteFile(dir / "data/sounds/other.wav", media::MakeWav16(1, soundtest::kRate, tone));
    }
    void TearDown() override
    {
        // The location goes first, because its sound points may still have sources in the sound
        // system.
        GetLocationHost().FreeAll();
        soundSystem.Shutdown();
        ScriptApiFixture::TearDown();
    }
    // A failed ASSERT here ends only Load, not the test that called it.
    void Load() { ASSERT_EQ(Run(scriptapitest::kLoadSmallLocation), 0) << LastError(); }

    // A sound point playing data\sounds\hum.wav in the active location (a new point starts at once).
    SOUND_POINT* MakePoint()
    {
        // Needs a loaded location: the pointer is used below without a null check.
        Location* location = ActiveLocation();
        auto* point = new SOUND_POINT; // its owner model takes it
        point->location = location;
        point->Init("data\\models\\dev\\snd.mdl", "data\\sounds\\hum.wav");
        point->Update();
        point->AutoName();
        // The location gets the point last, once it has its model, its sound file and a name.
        location->AddDevObject(point);
        return point;
    }
    // Looked up again at each use, since stopping and starting can change the point's source. The
    // result can be null, so tests check it before reading from it.
    SoundSource* Sound(const SOUND_POINT& p) const { return soundSystem.FindSource(p.Channel()); }

    soundtest::Loopback loopback;
};

TEST_F(ScriptSoundPointTest, WithoutALocationNothingIsFound)
{
    // Lookups by number and by name both end in nil when there is no location, not in a script
    // error.
    ExpectValues({{"DevSoundPointVolume(1, 0.5)", "nil"},
                  {"DevSoundPointEnabled(1)", "nil"},
                  {"SoundIsPlaying(1)", "nil"},
                  {"SoundIsPlaying('crate', 'sound_1')", "nil"}});
    // The functions checked only for running through must be just as quiet.
    ASSERT_EQ(Run("SoundPlay(1) SoundStop(1) SoundPause(1) SoundFade(1, nil, 2)"), 0) << LastError();
}

TEST_F(ScriptSoundPointTest, PropertiesByDeveloperId)
{
    Load();
    SOUND_POINT* point = MakePoint();
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->IsPlaying());
    const std::string id = std::to_string(point->devId);
    // The calls run in order on one point: 1 and 850 are a new point's volume and reach, and a
    // call with a value returns the new one. The joined strings live until the end of this
    // statement, which keeps the c_str pointers valid during the call.
    ExpectValues({
        {("DevSoundPointVolume(" + id + ")").c_str(), "1"},
        {("DevSoundPointVolume(" + id + ", 0.25)").c_str(), "0.25"},
        {("DevSoundPointReach(" + id + ")").c_str(), "850"},
        {("DevSoundPointReach(" + id + ", 300)").c_str(), "300"},
        {("DevSoundPointEnabled(" + id + ")").c_str(), "1"},
    });
    ASSERT_NE(Sound(*point), nullptr);
    EXPECT_FLOAT_EQ(Sound(*point)->Range(), 300.0f) << "the reach reaches the playing sound";

    // Off is reported as nil and on as 1; a nonzero number such as 2 counts as on.
    EXPECT_EQ(Eval("DevSoundPointEnabled(" + id + ", 0)"), "nil");
    EXPECT_FALSE(point->IsPlaying()) << "disabled: its sound stops";
    EXPECT_EQ(Eval("DevSoundPointEnabled(" + id + ", 2)"), "1");
    EXPECT_TRUE(point->IsPlaying()) << "enabled: its sound plays";

    // Ids that name no sound point: no result, nothing changed.
    ASSERT_EQ(Run("CreateDevObj('light_point', 'data\\\\models\\\\dev\\\\light.mdl')"), 0) << LastError();
    std::vector<BASE_OBJECT*> lights;
    // The light has a valid developer id but is the wrong kind, which is a different case from 99,
    // an id nobody has.
    ASSERT_EQ(ActiveLocation()->CollectDevObjects(BASE_OBJECT::kLightPoint, lights), 1);
    ExpectValues({{("DevSoundPointVolume(" + std::to_string(lights[0]->devId) + ", 0)").c_str(), "nil"},
                  {"DevSoundPointReach(99)", "nil"}});
    // The call above tried to set 0, so the 0.25 set earlier shows that it did not reach this
    // point.
    EXPECT_FLOAT_EQ(point->GetVolume(), 0.25f);
}

TEST_F(ScriptSoundPointTest, PlayStopPauseAndFadeByModelAndPart)
{
    Load();
    SOUND_POINT* point = MakePoint();
    ASSERT_NE(point, nullptr);
    SceneObject* crate = ActiveLocation()->FindSceneObjectByName("crate");
    ASSERT_NE(crate, nullptr);
    auto* group = new ObjectGroup; // the group belongs to its members
    group->Add(crate);
    group->Add(point->ownerModel);
    // Holds two script arguments, the model and the part, ready to be put into each call below.
    const std::string part = std::string("'crate', '") + point->GetName() + "'";

    // No SoundPlay is needed before this, as a new point already plays.
    EXPECT_EQ(Eval("SoundIsPlaying(" + part + ")"), "1");
    ASSERT_EQ(Run("SoundStop(" + part + ")"), 0) << LastError();
    EXPECT_EQ(point->GetState(), SOUND_POINT::kStopped);
    EXPECT_EQ(Eval("SoundIsPlaying(" + part + ")"), "nil");

    // The argument after the part is the loop flag, and 0 turns looping off.
    ASSERT_EQ(Run("SoundPlay(" + part + ", 0)"), 0) << LastError();
    EXPECT_EQ(point->GetState(), SOUND_POINT::kPlaying);
    ASSERT_NE(Sound(*point), nullptr);
    EXPECT_FALSE(Sound(*point)->Loops()) << "loop 0 plays once";
    ASSERT_EQ(Run("SoundPause(" + part + ")"), 0) << LastError();
    EXPECT_EQ(Eval("SoundIsPlaying(" + part + ")"), "1") << "SoundPause leaves it playing";
    EXPECT_EQ(point->GetState(), SOUND_POINT::kPlaying);

    ASSERT_EQ(Run("SoundFade(" + part + ", -2)"), 0) << LastError();
    EXPECT_FLOAT_EQ(point->FadeSpeed(), -2.0f);
    ASSERT_EQ(Run("SoundFade(" + part + ")"), 0) << LastError();
    EXPECT_FLOAT_EQ(point->FadeSpeed(), 0.0f) << "a missing speed is 0";

    // The model that shows the point, without a part; a new file; looping by default.
    const std::string model = std::to_string(point->ownerModel->id);
    // The two nils skip the part and the loop flag to reach the file name in fourth place.
    ASSERT_EQ(Run("SoundPlay(" + model + ", nil, nil, 'data\\\\sounds\\\\other.wav')"), 0) << LastError();
    ASSERT_NE(point->SoundFile(), nullptr);
    EXPECT_EQ(std::string(point->SoundFile()), "data\\sounds\\other.wav");
    ASSERT_NE(Sound(*point), nullptr);
    EXPECT_TRUE(Sound(*point)->Loops());
    ASSERT_EQ(Run("SoundStop(" + model + ")"), 0);
    EXPECT_FALSE(point->IsPlaying());

    // Lookups that find nothing: no result, nothing changed.
    ExpectValues({{"SoundIsPlaying('crate', 'nothing')", "nil"},
                  {"SoundIsPlaying('crate')", "nil"},
                  {"SoundIsPlaying(99)", "nil"}});
    // The point was stopped just above, so a start of the wrong point would show as playing. An
    // unknown part is not a script error.
    ASSERT_EQ(Run("SoundPlay('crate', 'nothing')"), 0);
    EXPECT_FALSE(point->IsPlaying());
}

TEST_F(ScriptSoundPointTest, ArgumentErrors)
{
    // With a location in place, the bad argument is what is wrong in each call.
    Load();
    // Each entry holds the call, the function the error must name and the position of the bad
    // argument.
    ExpectArgErrors({
        {"DevSoundPointVolume('x')", "DevSoundPointVolume", 1},
        {"DevSoundPointReach({})", "DevSoundPointReach", 1},
        {"DevSoundPointEnabled()", "DevSoundPointEnabled", 1},
        {"SoundPlay({})", "SoundPlay", 1},
        {"SoundStop(function() end)", "SoundStop", 1},
        {"SoundPause({})", "SoundPause", 1},
        {"SoundIsPlaying()", "SoundIsPlaying", 1},
        {"SoundFade({}, nil, 1)", "SoundFade", 1},
    });
}

} // namespace
