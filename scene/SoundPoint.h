// `SOUND_POINT`: plays a sound file at its place through the positional sound system, with a
// loop flag, volume, reach, a fade and a play state that save games keep.
//
// The channel is the id of the sound in the sound system: -1 before the first play (and after a
// position update the system refused), 0 while nothing is playing. The fade factor multiplies the
// volume given to the channel and keeps its last value between fades: a fade out leaves it at 0,
// so the next fade in starts from silence.
//
// Keys: (soundFileName "file") (loop 0|1) (volume v) (reach r) (enabled 0|1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scene/BaseObject.h"

class SOUND_POINT : public BASE_OBJECT {
public:
    enum State : std::int32_t { kNone = 0, kPlaying = 1, kStopped = 2, kPaused = 3 };
    // Priority of the point's sounds in the sound system.
    static constexpr std::int32_t kPriority = -3;

    SOUND_POINT() { typeBits = kSoundPoint; }
    ~SOUND_POINT() override;

    // AttachToLocation with the model file; the sound file becomes soundFile (null clears it).
    void Init(const char* modelFile, const char* soundFile);
    // Replaces the sound file when newFile is given; without a sound file nothing happens.
    // Otherwise ends the old sound and starts the file: state 1, channel the new id (0 when the
    // sound cannot be started).
    void Play(bool loop, const char* newFile = nullptr);
    // Deletes the sound when there is a channel; then channel 0, state 2 (also for a point
    // whose sound could not start).
    void Stop();
    // With a channel: pauses the sound, state 3.
    void Pause();
    bool IsPlaying() const;
    float GetVolume() const { return volume_; }
    // With a channel, the sound's gain becomes volume x fade factor.
    void SetVolume(float volume);
    float GetReach() const { return reach_; }
    void SetReach(float reach);
    // Non-zero plays with the loop flag, zero stops.
    void SetEnabled(int value);
    // Change of the fade factor per second: positive fades in, negative out.
    void SetFadeSpeed(float speed) { fadeSpeed_ = speed; }
    // Restarts by state: 0 or 1 play looped, 3 plays looped and pauses, 2 nothing.
    void Resume();
    // One frame of the fade (elapsed seconds).
    void StepFade(float seconds);

    void Update() override { Resume(); }
    void UpdateFrame() override;
    void OnMoved() override;
    void RenderOverlay() override;
    std::unique_ptr<SceneObjectState> CreateStateRecord() override;
    // The record keeps the play state and the switch (DevSoundPointEnabled's flag); the restore
    // takes both back and ends or restarts the sound by the state.
    void SaveState(SceneObjectState& record) override;
    void RestoreState(const SceneObjectState& record) override;
    void CopyFrom(const BASE_OBJECT& other) override;
    void WriteProperties(Stream& file) override;
    bool ReadProperty(ParconCursor& record) override;
    const char* GetClassName() const override { return "SOUND_POINT"; }
    const char* NamePrefix() const override { return "sound_"; }
    const char* PropertyCallback() const override { return "C_DevSoundPointProperties"; }

    const char* SoundFile() const { return soundFile_ ? soundFile_->c_str() : nullptr; }
    std::int32_t Channel() const { return channel_; }
    std::int32_t GetState() const { return state_; }
    // The state Resume (and so Update) starts from, for a point made with a chosen first state;
    // nothing is played or stopped here.
    void SetInitialState(std::int32_t state) { state_ = state; }
    bool Loops() const { return loop_; }
    bool Enabled() const { return enabled_; }
    float FadeSpeed() const { return fadeSpeed_; }
    float FadeFactor() const { return fadeFactor_; }

protected:
    std::unique_ptr<BASE_OBJECT> NewSame() const override { return std::make_unique<SOUND_POINT>(); }

private:
    std::optional<std::string> soundFile_;
    bool loop_ = true;
    std::int32_t channel_ = -1;
    float volume_ = 1.0f;
    float reach_ = 850.0f;
    std::int32_t state_ = kNone;
    bool enabled_ = true;
    float fadeSpeed_ = 0.0f;
    float fadeFactor_ = 1.0f;
};

// "PLAYING", "STOPED" (one P, as files and scripts spell it) and "PAUSED" by case-insensitive
// compare; any other name is 0.
std::int32_t SoundStateFromName(const char* name);
// The name of a state; "UNKNOW" for any other value.
const char* SoundStateName(std::int32_t state);
