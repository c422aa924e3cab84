/*
 * Resamples each playing buffer to the output rate and sums it into a float accumulator, which
 * SoftMixer::Mix then rounds and saturates to 16 bits. MixInto copies a buffer's state into a
 * MixRun, runs the MixFrames instance for its sample format, writes the cursor back and signals
 * the events it passed. The cursor is 32.32 fixed point in frames, so the fraction left by one
 * call carries over to the next. Buffers enter themselves in the mixer's list when made and leave
 * it when destroyed, so the mixer must outlive them.
 */
#include "sound/MixBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "sound/SoundUnits.h"

namespace {

// One whole frame in 32.32 fixed point; kFracScale turns the low 32 bits into a fraction from 0 up
// to 1.
constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
constexpr double kFracScale = 1.0 / 4294967296.0;

} // namespace

bool PcmFormat::Playable() const
{
    // MixInto reads whatever is not 8-bit as 16-bit and whatever is not stereo as mono, so a
    // format that fails this test must not reach it.
    return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) && samplesPerSec >= 100 &&
           samplesPerSec <= 192000;
}

// ------------------------------------------------------------------ buffer

MixBuffer::MixBuffer(SoftMixer& mixer, const PcmFormat& format, std::uint32_t bytes)
    : mixer_(mixer), format_(format), frequency_(format.samplesPerSec)
{
    // The lower limit of 1 avoids a division by zero for a format without channels or bits. With
    // 16-bit stereo, 1003 bytes give 250 frames and 1000 bytes of data.
    const std::uint32_t block = std::max<std::uint32_t>(1, format.BlockAlign());
    frameCount_ = bytes / block;
    data_.assign(static_cast<std::size_t>(frameCount_) * block, format.SilenceByte());
    mixer_.Join(this);
}

MixBuffer::~MixBuffer() { mixer_.Leave(this); }

void MixBuffer::SetNotifications(NotifySink* sink, std::vector<Notification> positions)
{
    // The sink is held as a plain pointer, so it must live until it is replaced or the buffer is
    // gone.
    sink_ = sink;
    notifications_ = std::move(positions);
}

void MixBuffer::Play(bool looping)
{
    looping_ = looping;
    // A buffer without a single frame never starts, since there is nothing for the cursor to stand
    // on.
    playing_ = frameCount_ > 0;
}

void MixBuffer::Stop()
{
    // Stopping twice signals once. The flag falls before the events go out, so a sink that asks
    // IsPlaying gets the new state.
    if (!playing_) return;
    playing_ = false;
    SignalStop();
}

std::uint32_t MixBuffer::PlayCursor() const
{
    return static_cast<std::uint32_t>(position_ >> 32) * format_.BlockAlign();
}

void MixBuffer::SetCurrentPosition(std::uint32_t offset)
{
    const std::uint32_t block = std::max<std::uint32_t>(1, format_.BlockAlign());
    // An offset inside a frame rounds down and one past the end wraps: with 1000 frames of 4
    // bytes, offset 4010 is frame 1002, which becomes frame 2. The fraction of the old position is
    // dropped.
    const std::uint32_t frame = frameCount_ ? (offset / block) % frameCount_ : 0;
    position_ = static_cast<std::uint64_t>(frame) << 32;
}

void MixBuffer::SetVolume(std::int32_t volume) { volume_ = ClampVolume(volume); }

void MixBuffer::SetPan(std::int32_t pan) { pan_ = ClampPan(pan); }

void MixBuffer::SetFrequency(std::uint32_t frequency)
{
    frequency_ = frequency == 0 ? format_.samplesPerSec : std::clamp<std::uint32_t>(frequency, 100, 200000);
}

namespace {

static_assert(std::endian::native == std::endian::little, "16-bit samples are read in place");

template <int Bits>
inline float Sample(const std::uint8_t* p)
{
    if constexpr (Bits == 8) {
        // Unsigned 8-bit data is centred on 128 and scaled to the 16-bit range: 0 gives -32768,
        // 128 gives 0 and 255 gives 32512. Both formats can then share the same gains.
        return static_cast<float>((static_cast<int>(*p) - 128) * 256);
    } else {
        std::int16_t s;
        // The copy avoids reading a 16-bit value through a byte pointer that may not be aligned
        // for it.
        std::memcpy(&s, p, sizeof s);
        return static_cast<float>(s);
    }
}

// What one buffer's mix works with, copied out of the buffer for the loop.
struct MixRun {
    const std::uint8_t* data;
    std::uint32_t frameCount;
    std::uint64_t position; // 32.32 fixed point, in frames
    std::uint64_t step;
    bool looping;
    float left, right; // gains
};

// Adds frames of one format; returns the frames mixed, fewer when a buffer that does not loop
// reached its end. *advanced counts the whole frames the cursor moved.
template <int Bits, int Channels>
std::uint32_t MixFrames(MixRun& m, float* stereo, std::uint32_t frames, std::uint64_t* advanced)
{
    constexpr std::size_t kBlock = static_cast<std::size_t>(Bits / 8 * Channels);
    // Byte distance from the left sample to the right one of the same frame.
    constexpr std::size_t kSecond = Channels == 2 ? Bits / 8 : 0;
    const std::uint64_t end = static_cast<std::uint64_t>(m.frameCount) << 32;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t f0 = static_cast<std::uint32_t>(m.position >> 32);
        const std::uint32_t frac = static_cast<std::uint32_t>(m.position);
        const std::uint8_t* p0 = m.data + f0 * kBlock;
        float l = Sample<Bits>(p0);
        float r = Channels == 2 ? Sample<Bits>(p0 + kSecond) : l;
        // On an exact frame the sample is taken as it is, so the neighbour is not read at all.
        if (frac != 0) {
            // Linear interpolation towards the next frame (the first one again at the end of a loop).
            const std::uint32_t f1 = f0 + 1 < m.frameCount ? f0 + 1 : (m.looping ? 0 : f0);
            const std::uint8_t* p1 = m.data + f1 * kBlock;
            const float t = static_cast<float>(frac * kFracScale);
            const float l1 = Sample<Bits>(p1);
            const float r1 = Channels == 2 ? Sample<Bits>(p1 + kSecond) : l1;
            // With 100 here, 200 in the next frame and a fraction of 0x40000000, t is 0.25 and the
            // result is 125.
            l += (l1 - l) * t;
            r += (r1 - r) * t;
        }
        stereo[2 * i] += l * m.left;
        stereo[2 * i + 1] += r * m.right;

        // The whole frames crossed are counted before the wrap below, while the difference is
        // still positive. At half speed the count rises by one for every two output frames.
        const std::uint64_t next = m.position + m.step;
        *advanced += (next >> 32) - (m.position >> 32);
        m.position = next;
        if (m.position >= end) {
            if (!m.looping) {
                // The cursor is parked on the last whole frame, so PlayCursor stays inside the
                // data after the end.
                m.position = end - kOne;
                return i + 1;
            }
            // Subtracting instead of zeroing carries the overshoot into the next pass, so a loop
            // keeps its timing.
            m.position -= end;
        }
    }
    return frames;
}

} // namespace

void MixBuffer::MixInto(float* stereo, std::uint32_t frames, std::uint32_t outputRate)
{
    if (!playing_ || frameCount_ == 0 || outputRate == 0) return;
    const float gain = VolumeToGain(volume_);
    const PanGains pan = PanToGains(pan_);
    // The step is source frames per output frame: 22050 Hz into 44100 Hz gives 0x80000000, half a
    // frame.
    MixRun run{
        data_.data(), frameCount_,     position_,       (static_cast<std::uint64_t>(frequency_) << 32) / outputRate,
        looping_,     gain * pan.left, gain * pan.right};
    const std::uint32_t startFrame = static_cast<std::uint32_t>(position_ >> 32);
    std::uint64_t advanced = 0;
    std::uint32_t mixed = 0;
    const bool stereoSource = format_.channels == 2;
    if (format_.bitsPerSample == 8)
        mixed = stereoSource ? MixFrames<8, 2>(run, stereo, frames, &advanced)
                             : MixFrames<8, 1>(run, stereo, frames, &advanced);
    else
        mixed = stereoSource ? MixFrames<16, 2>(run, stereo, frames, &advanced)
                             : MixFrames<16, 1>(run, stereo, frames, &advanced);
    position_ = run.position;
    SignalPassed(startFrame, advanced);
    // A short count means that the end was reached. Position events have gone out by now, so the
    // stop events come last.
    if (mixed < frames) {
        playing_ = false;
        SignalStop();
    }
}

// Finds how far ahead of the start each offset's frame lies, going round the ring. With 1000
// frames, a start at 990 and 20 frames advanced, frame 5 is 15 ahead and signals, while frame 980
// is 990 ahead and does not. Adding the frame count first keeps the unsigned subtraction from
// going below zero. An entry signals at most once per call, even if the cursor went round more
// than once.
void MixBuffer::SignalPassed(std::uint32_t startFrame, std::uint64_t framesAdvanced)
{
    if (!sink_ || framesAdvanced == 0) return;
    const std::uint32_t block = std::max<std::uint32_t>(1, format_.BlockAlign());
    for (const Notification& n : notifications_) {
        if (n.offset == kOffsetStop) continue;
        const std::uint32_t frame = n.offset / block;
        if (frame >= frameCount_) continue;
        // Frames startFrame .. startFrame + advanced - 1 were played.
        const std::uint64_t distance = (frame + static_cast<std::uint64_t>(frameCount_) - startFrame) % frameCount_;
        if (distance < framesAdvanced) sink_->Signal(n.event);
    }
}

void MixBuffer::SignalStop()
{
    if (!sink_) return;
    for (const Notification& n : notifications_)
        if (n.offset == kOffsetStop) sink_->Signal(n.event);
}

// ------------------------------------------------------------------ mixer

void SoftMixer::Join(MixBuffer* buffer) { buffers_.push_back(buffer); }

void SoftMixer::Leave(MixBuffer* buffer)
{
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

void SoftMixer::Mix(std::int16_t* out, std::uint32_t frames)
{
    // Clears the sums to silence; two floats per frame, left and right.
    accumulator_.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
    // A buffer that stops while being mixed stays in the list; none joins or leaves meanwhile
    // (sinks do not take the lock).
    for (MixBuffer* b : buffers_) b->MixInto(accumulator_.data(), frames, kOutputRate);
    for (std::size_t i = 0; i < accumulator_.size(); ++i) {
        // Clamping comes before the conversion because converting a float outside the 16-bit range
        // is undefined. Two buffers that add up to 60000 come out as 32767.
        const float v = std::nearbyint(accumulator_[i]);
        out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
    // The clock also runs while no buffer plays.
    framesMixed_ += frames;
}
