// MusicStream: the music or the speech of the 2D sound manager. It decodes an Ogg Vorbis file
// into a mix buffer of two seconds in three parts, plays it a given number of times or endlessly,
// fades out in steps, and holds the track that is to follow once the current one has faded out.
//
// Levels: the buffer plays at volume + attenuation sum (the global music volume plus the extra
// attenuation, 600 less while ducked) + the fade's own level, which starts at 0 and falls by the
// fade step at every part notification; at -3000 or below the stream stops. A fade therefore
// starts from the level the music has, whatever it is.
//
// The stream never opens files on the notification thread: when a fade ends with a track
// pending, the stop notification only marks it due, and the manager's per-frame update on the
// main thread starts it.
//
// All calls with the mixer's lock held.
#pragma once

#include <cstdint>
#include <string>

#include "sound/OggDecoder.h"
#include "sound/StreamedSound.h"

class MusicStream final : public StreamedSound {
public:
    static constexpr double kBufferSeconds = 2.0;
    static constexpr std::int32_t kDefaultFadeStep = -300;
    static constexpr std::int32_t kFadeEnd = -3000;
    static constexpr std::int32_t kDuckAttenuation = 600;

    // Stream `index` (the manager's channel count for music, + 1 for speech) signals events
    // 2 x index (parts) and 2 x index + 1 (stop).
    MusicStream(SoftMixer& mixer, NotifySink* sink, int index);
    ~MusicStream() override;

    // Takes the format and makes a first buffer; the stream counts as initialised when that
    // worked. Always succeeds.
    bool Init(const PcmFormat& format);
    void Free();
    bool Initialised() const { return initialised_; }

    // Opens the Ogg Vorbis file `name` (the name is the path; read through the pak file system).
    // Negative on failure: a missing or damaged file (no message; the caller reports it), or a name
    // of 128 characters or more ("Too long music name: %s").
    SndResult Open(const char* name);
    // Whether Open would succeed for the name (the file is opened and closed again).
    static bool CanOpen(const char* name);
    // Plays count times (-1 endlessly) at volume.
    SndResult Play(std::int32_t count, std::int32_t volume);
    void Stop();
    void SetVolume(std::int32_t volume);
    // v above 0 only asks; returns the global music volume.
    std::int32_t SetGlobalVolume(std::int32_t v);
    void SetDucked(bool on);
    void SetExtraAttenuation(std::int32_t v);
    std::int32_t ExtraAttenuation() const { return extraAttenuation_; }
    std::int32_t GlobalVolume() const { return globalMusicVolume_; }
    // Starts a fade when the stream plays, none runs and step is negative.
    void FadeOut(std::int32_t step);

    // Notification handlers (notification thread).
    void OnNotify();
    void OnStopEvent();

    // ---- the pending track
    void SetPending(const std::string& name, std::int32_t count, std::int32_t volume);
    void ClearPending();
    bool Pending() const { return pending_; }
    // The fade ended with a track pending: it is to be started now (main thread).
    bool PendingDue() const { return pendingDue_; }
    const std::string& PendingName() const { return pendingName_; }
    std::int32_t PendingCount() const { return pendingCount_; }
    std::int32_t PendingVolume() const { return pendingVolume_; }
    // Clears the pending and due flags; the count becomes -1.
    void TakePending();

    bool PlayingFlag() const { return playing_; }
    void ClearPlayingFlag() { playing_ = false; }
    bool Fading() const { return fading_; }
    std::int32_t FadeVolume() const { return fadeVolume_; }
    std::int32_t FadeStep() const { return fadeStep_; }
    std::int32_t Volume() const { return volume_; }
    std::int32_t PlaysLeft() const { return playsLeft_; }
    std::int32_t AttenuationSum() const { return attenuationSum_; }
    bool Ducked() const { return ducked_; }
    const std::string& Name() const { return name_; }
    std::uint32_t DecodedBytes() const { return decodedBytes_; }

private:
    void Decode(std::uint8_t* destination, std::uint32_t length) override;
    SndResult Prefill();
    std::int32_t BufferVolume() const;
    void ApplyAttenuation();

    OggDecoder decoder_;
    std::int32_t fadeVolume_ = 0;
    bool endFlag_ = false;
    std::uint32_t decodedBytes_ = 0;
    std::int32_t volume_ = 0;
    std::int32_t pendingCount_ = -1;
    std::int32_t pendingVolume_ = 0;
    std::int32_t playsLeft_ = -1;
    std::string pendingName_;
    std::string name_;
    bool pending_ = false;
    bool pendingDue_ = false;
    bool playing_ = false;
    bool initialised_ = false;
    bool fading_ = false;
    std::int32_t fadeStep_ = kDefaultFadeStep;
    std::int32_t extraAttenuation_ = 0;
    std::int32_t globalMusicVolume_ = 0;
    std::int32_t attenuationSum_ = 0;
    bool ducked_ = false;
};
