// SoundManager: the 2D sound manager. It plays WAV samples on 2 to 31 sample channels with
// priorities and channel stealing, keeps looping voices that have no channel (or cannot be heard)
// in 31 parked slots until a channel frees up, lowers everything else for an exclusive sound, and
// simulates 3D with a volume and pan computed from the listener of the current location. It owns
// the music and speech streams, the software mixer they all play in and the output that takes the
// mixer's sound to the audio device.
//
// Keys: every play request gets a new key by which callers stop, move or change the voice later;
// -1 means none and, for stopping, all. Levels are in hundredths of a decibel (SoundUnits.h).
//
// Threads: the mixer's lock guards the manager, its channels and streams. The public operations
// take it themselves (actors and the GUI call IsPlaying and Stop directly); the notification
// thread takes it around Pump.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "sound/AudioOutput.h"
#include "sound/MixBuffer.h"
#include "sound/MusicStream.h"
#include "sound/SoundChannel.h"

// Shared switches of the 2D side.
extern std::atomic<bool> soundEnabled;              // SoundOn / SoundOff; 1 at start
extern std::atomic<bool> musicEnabled;              // 0 when the manager was made with music off
extern std::atomic<std::int32_t> soundGlobalVolume; // 0 or below, added to every sample's volume
extern std::atomic<bool> swapStereo;                // pans are negated (SwapSoundChannels)

// The events the mix buffers signal and the notification thread serves; flags guarded by the
// mixer's lock. Any number of events (there is no limit to how many one wait can take).
class SoundEvents final : public NotifySink {
public:
    void Resize(int count) { flags_.assign(static_cast<std::size_t>(count), 0); }
    void Signal(int event) override;
    // The lowest signalled event, cleared; -1 when none.
    int TakeFirst();

private:
    std::vector<std::uint8_t> flags_;
};

class SoundManager {
public:
    static constexpr int kMinChannels = 2;
    static constexpr int kMaxChannels = 31;
    static constexpr int kParkedSlots = 31;
    // Steals closer together than this (seconds of game time) are refused.
    static constexpr double kStealInterval = 0.05;
    static constexpr std::int8_t kExclusivePriority = 10;
    // Priorities below this are background sounds, which never hold more than half the channels.
    static constexpr std::int8_t kBackgroundPriority = -50;

    struct ParkedVoice {
        std::string name;
        std::int32_t key = -1; // -1: free
        std::int32_t volume = 0;
        std::int32_t pan = 0;
        float frequencyRatio = 1.0f;
        std::int32_t userValue = 0;
        bool hasPosition = false;
        Vector3 position;
        std::int8_t priority = 0;
        std::int32_t attenuation = 0;
        std::int32_t reach = 0;
    };

    // output: where the mix goes (not owned; null: the OpenAL stream on the shared audio device,
    // made and owned here). The channel count is clamped to 2..31.
    SoundManager(void* window, const char* device, bool musicOn, int channels, AudioOutput* output = nullptr);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    bool Initialised() const { return initialised_; }
    // Stops every sound, frees channels and streams, lets the device go. The notification thread
    // must be stopped first (SndShutdown does that).
    void Shutdown();

    std::int32_t Play(const char* name, bool loop, std::int8_t priority, std::int32_t volume, std::int32_t pan,
                      std::int32_t key, const Vector3* position, std::int32_t userValue, std::int32_t attenuation,
                      std::int32_t reach);
    std::int32_t Play2D(const char* name, bool loop, std::int8_t priority, std::int32_t volume);
    std::int32_t Play3D(const char* name, bool loop, std::int8_t priority, const Vector3& position,
                        std::int32_t userValue, std::int32_t attenuation, std::int32_t reach);
    bool SetPosition3D(std::int32_t key, const Vector3& position, std::int32_t reach);
    bool SetVoice3D(std::int32_t key, std::int32_t volume, std::int32_t pan, const Vector3* position,
                    std::int32_t reach);
    bool IsPlaying(std::int32_t key);
    void Stop(std::int32_t key);
    void SetVolume(std::int32_t key, std::int32_t volume);
    void SetPan(std::int32_t key, std::int32_t pan);
    // Queues the music (SndPlayMusic).
    void PlayMusic(const char* name, std::int32_t count, std::int32_t volume);
    // Once per frame (main thread): exclusive end, parked voices to free channels, 3D levels, and
    // the pending music track.
    void Update();

    // One round of the notification thread: feeds the output (which advances every buffer's play
    // cursor and signals the notifications passed), then serves the signalled events.
    void Pump();

    // ---- parts (lock held by the caller where it matters)
    SoftMixer& Mixer() { return mixer_; }
    std::recursive_mutex& Lock() { return mixer_.Lock(); }
    int ChannelCount() const { return channelCount_; }
    SoundChannel& Channel(int i) { return *channels_[static_cast<std::size_t>(i)]; }
    MusicStream* Music() { return music_.get(); }
    MusicStream* Speech() { return speech_.get(); }
    const ParkedVoice& Parked(int i) const { return parked_[static_cast<std::size_t>(i)]; }
    int ParkedCount() const;
    int ExclusiveChannel() const { return exclusiveChannel_; }
    std::int32_t NextKey() const { return nextKey_; }

private:
    bool Init(bool musicOn, int channels);
    bool ParkVoice(const SoundChannel& channel);
    std::int32_t ParkNew(const char* name, std::int8_t priority, std::int32_t key, std::int32_t volume,
                         std::int32_t pan, const Vector3* position, std::int32_t userValue, std::int32_t attenuation,
                         std::int32_t reach);
    int CountBackground() const;
    int ChooseChannel(std::int8_t priority, bool* stealing);
    void EndExclusive();
    void RestoreParked();
    void UpdatePositions();
    void StartPendingMusic();
    void ApplyVolumeLocked(std::int32_t key, std::int32_t volume);
    void HandleEvent(int event);
    bool ComputeLevels(const Vector3& position, std::int32_t reach, std::int32_t* volume, std::int32_t* pan) const;

    SoftMixer mixer_;
    SoundEvents events_;
    AudioOutput* output_ = nullptr;
    std::unique_ptr<OpenALStreamOutput> ownOutput_;
    std::vector<std::unique_ptr<SoundChannel>> channels_;
    std::unique_ptr<MusicStream> music_;
    std::unique_ptr<MusicStream> speech_;
    std::array<ParkedVoice, kParkedSlots> parked_{};
    std::int32_t nextKey_ = 0;
    double lastStealTime_ = -1.0e9;
    int exclusiveChannel_ = -1;
    int channelCount_ = 0;
    bool initialised_ = false;
};
