// The software mixer of the 2D sound side: MixBuffer, one streaming sound buffer with a play
// cursor, and SoftMixer, which adds every playing buffer into one 44100 Hz 16-bit stereo output.
//
// A MixBuffer holds PCM audio (8-bit unsigned or 16-bit signed, mono or stereo, any rate) in a
// ring of bytes that its owner fills. Played, its cursor advances at the buffer's frequency
// (resampled linearly to the output rate); its volume (hundredths of a decibel) and pan scale
// what it adds. Notification positions name byte offsets: when the cursor has played the byte at
// an offset, the buffer signals that offset's event to its sink; kOffsetStop events are signalled
// whenever a playing buffer stops (by Stop or at the end of a buffer that does not loop).
//
// Thread safety: the buffers of one mixer, and everything their owners keep beside them, are
// guarded by the mixer's lock (SoftMixer::Lock). Every call here expects that lock to be held.
// Sinks are signalled with the lock held and must not take it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

// A PCM format a MixBuffer plays.
struct PcmFormat {
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint16_t bitsPerSample = 16;

    std::uint32_t BlockAlign() const { return static_cast<std::uint32_t>(channels) * bitsPerSample / 8u; }
    std::uint32_t BytesPerSec() const { return samplesPerSec * BlockAlign(); }
    // One or two channels of 8 or 16 bits, at 100 to 192000 samples per second.
    bool Playable() const;
    // The byte of silence: 0x80 for 8-bit data, 0 otherwise.
    std::uint8_t SilenceByte() const { return bitsPerSample == 8 ? 0x80 : 0x00; }
};

// Receives the events of notification positions.
class NotifySink {
public:
    virtual void Signal(int event) = 0;

protected:
    ~NotifySink() = default;
};

class SoftMixer;

class MixBuffer {
public:
    static constexpr std::uint32_t kOffsetStop = 0xFFFFFFFFu;
    struct Notification {
        std::uint32_t offset;
        int event;
    };

    // A stopped buffer of `bytes` bytes (rounded down to whole sample frames) filled with silence,
    // cursor at 0, volume 0, pan 0, the format's own frequency. Joins the mixer.
    MixBuffer(SoftMixer& mixer, const PcmFormat& format, std::uint32_t bytes);
    ~MixBuffer();
    MixBuffer(const MixBuffer&) = delete;
    MixBuffer& operator=(const MixBuffer&) = delete;

    const PcmFormat& Format() const { return format_; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
    std::uint8_t* Data() { return data_.data(); }
    const std::uint8_t* Data() const { return data_.data(); }

    void SetNotifications(NotifySink* sink, std::vector<Notification> positions);

    // Plays from the current position.
    void Play(bool looping);
    // Stops; a buffer that was playing signals its stop events.
    void Stop();
    bool IsPlaying() const { return playing_; }
    // The byte offset of the next frame to be played.
    std::uint32_t PlayCursor() const;
    void SetCurrentPosition(std::uint32_t offset);

    void SetVolume(std::int32_t volume);
    std::int32_t Volume() const { return volume_; }
    void SetPan(std::int32_t pan);
    std::int32_t Pan() const { return pan_; }
    // Samples per second the buffer plays at; 0 restores the format's own rate.
    void SetFrequency(std::uint32_t frequency);
    std::uint32_t Frequency() const { return frequency_; }

    // Adds `frames` output frames of this buffer to the stereo accumulator (left, right pairs) at
    // outputRate, advances the cursor and signals the notifications it passed.
    void MixInto(float* stereo, std::uint32_t frames, std::uint32_t outputRate);

private:
    void SignalPassed(std::uint32_t startFrame, std::uint64_t framesAdvanced);
    void SignalStop();

    SoftMixer& mixer_;
    PcmFormat format_;
    std::vector<std::uint8_t> data_;
    std::uint32_t frameCount_ = 0;
    std::uint64_t position_ = 0; // 32.32 fixed point, in frames
    bool playing_ = false;
    bool looping_ = false;
    std::int32_t volume_ = 0;
    std::int32_t pan_ = 0;
    std::uint32_t frequency_ = 0;
    NotifySink* sink_ = nullptr;
    std::vector<Notification> notifications_;
};

class SoftMixer {
public:
    static constexpr std::uint32_t kOutputRate = 44100;

    SoftMixer() = default;
    SoftMixer(const SoftMixer&) = delete;
    SoftMixer& operator=(const SoftMixer&) = delete;

    // The lock that guards this mixer, its buffers and their owners' state.
    std::recursive_mutex& Lock() { return lock_; }

    // Mixes `frames` frames of every playing buffer into out (interleaved left and right 16-bit
    // samples), saturating. Lock held.
    void Mix(std::int16_t* out, std::uint32_t frames);
    // Frames mixed since the mixer was made: the mixer's clock.
    std::uint64_t FramesMixed() const { return framesMixed_; }
    std::size_t BufferCount() const { return buffers_.size(); }

private:
    friend class MixBuffer;
    void Join(MixBuffer* buffer);
    void Leave(MixBuffer* buffer);

    std::recursive_mutex lock_;
    std::vector<MixBuffer*> buffers_;
    std::vector<float> accumulator_;
    std::uint64_t framesMixed_ = 0;
};
