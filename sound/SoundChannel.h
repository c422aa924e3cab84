// SoundChannel: one sample channel of the 2D sound manager. It streams a WAV file (WaveFile)
// through a mix buffer of one second in three parts, once or looping, and carries the per-voice
// state the manager uses for priorities, parking and the simulated 3D volume.
//
// A channel is reused for sound after sound. Stops are applied at once; the stop notification a
// stop leaves behind is recognised as stale when it arrives after the channel has started its
// next sound (the buffer plays again), and then changes nothing.
//
// Pans are stored as given; the buffer plays them negated while swapStereo is set.
//
// All calls with the mixer's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/math/Matrix.h"
#include "sound/StreamedSound.h"
#include "sound/WaveFile.h"

class SoundChannel final : public StreamedSound {
public:
    static constexpr double kBufferSeconds = 1.0;

    // Channel `index` (0 to 30) signals events 2 x index (parts) and 2 x index + 1 (stop).
    SoundChannel(SoftMixer& mixer, NotifySink* sink, int index);
    ~SoundChannel() override;

    // Takes the format and makes a first buffer. False when it cannot be made.
    bool Init(const PcmFormat& format);
    void Free();

    // Opens the sample (see WaveFile for names); negative on failure (the caller reports it).
    // Names of 128 characters or more are refused with "Too long sample name: %s" on the console.
    SndResult Open(const char* name);
    // Starts the opened sample from its beginning at the given level.
    SndResult Play(bool loop, std::int32_t pan, std::int32_t volume, std::int8_t priority);
    void Stop();
    // Level changes, only while the channel plays a sound it started.
    void SetVolume(std::int32_t volume);
    void SetPan(std::int32_t pan);
    void SetFrequency(float ratio);
    // Re-applies the stored volume (after the global volume or the exclusive attenuation changed).
    void ApplyVolume();
    // Stores volume and pan without touching the buffer (the next update applies them).
    void StoreLevels(std::int32_t volume, std::int32_t pan)
    {
        volume_ = volume;
        pan_ = pan;
    }

    // Notification handlers (notification thread).
    void OnNotify();
    void OnStopEvent();

    // ---- the voice the channel carries (set by the manager)
    int Index() const { return index_; }
    std::int32_t key = 0;       // the manager's request number of the sound on the channel
    std::int32_t voiceKey = -1; // the key callers know the voice by; -1: none
    std::int32_t positionAttenuation = 0;
    std::int32_t reach = 1000;
    std::int32_t userValue = 0;
    std::int32_t exclusiveAttenuation = 0;
    bool hasPosition = false;
    Vector3 position;

    std::int32_t Volume() const { return volume_; }
    std::int32_t Pan() const { return pan_; }
    float FrequencyRatio() const { return frequencyRatio_; }
    std::int8_t Priority() const { return priority_; }
    void SetPriority(std::int8_t priority) { priority_ = priority; }
    bool Loops() const { return loop_; }
    // The channel started a sound that has not been stopped through it.
    bool PlayingFlag() const { return playing_; }
    const std::string& Name() const { return name_; }
    const WaveFile* File() const { return file_.get(); }

private:
    void Decode(std::uint8_t* destination, std::uint32_t length) override;
    SndResult Prefill();
    std::int32_t BufferVolume(std::int32_t volume) const;
    // The pan the buffer plays: negated while the channels are swapped.
    static std::int32_t OutputPan(std::int32_t pan);

    int index_;
    std::unique_ptr<WaveFile> file_;
    bool endFlag_ = false;
    std::int32_t volume_ = 0;
    float frequencyRatio_ = 1.0f;
    std::int32_t pan_ = 0;
    std::int8_t priority_ = 0;
    bool loop_ = false;
    bool playing_ = false;
    std::string name_;
};
