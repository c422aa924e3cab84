// Where the 2D mixer's sound goes: AudioOutput pulls mixed frames from a SoftMixer as fast as its
// device takes them. OpenALStreamOutput is the real one: one OpenAL streaming source on the shared
// audio device, placed at the listener so that nothing of the positional listener reaches it
// (AudioDevice.h), fed with a queue of small buffers.
//
// Feed runs with the mixer's lock held (on the notification thread, or on the caller's thread when
// the thread is not started).
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <vector>

class SoftMixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Mixes as many frames as the device has room for and hands them over. Returns the frames
    // mixed (0 when the device is full or gone).
    virtual std::uint32_t Feed(SoftMixer& mixer) = 0;
};

class OpenALStreamOutput final : public AudioOutput {
public:
    static constexpr int kQueueBuffers = 8;
    static constexpr std::uint32_t kFramesPerBuffer = 1024; // about 23 ms each, 186 ms queued

    OpenALStreamOutput() = default;
    ~OpenALStreamOutput() override;

    // Takes the shared audio device and makes the source. False without a device.
    bool Open();
    void Close();
    std::uint32_t Feed(SoftMixer& mixer) override;
    // Times the source ran dry and was started again (a late feeder).
    std::uint32_t Underruns() const { return underruns_; }

private:
    bool deviceHeld_ = false;
    ALuint source_ = 0;
    ALuint buffers_[kQueueBuffers] = {};
    std::vector<ALuint> free_;
    std::vector<std::int16_t> block_;
    bool started_ = false;
    std::uint32_t underruns_ = 0;
};
