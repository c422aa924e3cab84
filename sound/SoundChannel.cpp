#include "sound/SoundChannel.h"

#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "sound/SoundManager.h"
#include "sound/SoundUnits.h"

SoundChannel::SoundChannel(SoftMixer& mixer, NotifySink* sink, int index)
    : StreamedSound(mixer, sink, 2 * index, 2 * index + 1), index_(index)
{}

SoundChannel::~SoundChannel() { Free(); }

bool SoundChannel::Init(const PcmFormat& format)
{
    format_ = format;
    return CreateBuffer(kBufferSeconds) == kSndOk;
}

void SoundChannel::Free()
{
    ReleaseBuffer();
    file_.reset();
    playing_ = false;
}

SndResult SoundChannel::Open(const char* name)
{
    playing_ = false;
    voiceKey = -1;
    file_.reset();
    if (!name) return kSndFail;
    // The length is checked before anything is opened, so a refused name leaves nothing behind.
    if (std::strlen(name) >= kSoundNameSize) {
        console.Printf("Too long sample name: %s", name);
        return kSndFail;
    }
    auto file = std::make_unique<WaveFile>();
    if (file->Open(name) != kSndOk) {
        traceLog->Printf("SoundChannel::Open() : %s\n", file->Error().c_str());
        return kSndFail;
    }
    const WaveFormat& wf = *file->Format();
    PcmFormat f;
    f.channels = wf.Channels();
    f.samplesPerSec = wf.SamplesPerSec();
    f.bitsPerSample = wf.BitsPerSample();
    if (!wf.IsPcm() || !f.Playable() || wf.BlockAlign() != f.BlockAlign()) {
        traceLog->Printf("SoundChannel::Open() : \"%s\" is not 8- or 16-bit PCM in one or two channels\n", name);
        return kSndFail;
    }
    name_ = name;
    file_ = std::move(file);

    SndResult r = kSndOk;
    if (buffer_ && f.channels == format_.channels && f.bitsPerSample == format_.bitsPerSample) {
        // Same frame layout: the buffer stays (its part sizes those of the old rate), only its
        // frequency follows the file.
        format_ = f;
        buffer_->SetFrequency(f.samplesPerSec);
    } else {
        format_ = f;
        r = CreateBuffer(kBufferSeconds);
        if (r != kSndOk) file_.reset();
    }
    frequencyRatio_ = 1.0f;
    return r;
}

SndResult SoundChannel::Prefill()
{
    if (!buffer_) return kSndFail;
    endFlag_ = false;
    if (file_) file_->Rewind();
    return PrefillBuffer();
}

std::int32_t SoundChannel::BufferVolume(std::int32_t volume) const
{
    const std::int64_t v =
        static_cast<std::int64_t>(volume) + exclusiveAttenuation + soundGlobalVolume.load() + positionAttenuation;
    return v < kVolumeMin ? kVolumeMin : (v > kVolumeMax ? kVolumeMax : static_cast<std::int32_t>(v));
}

std::int32_t SoundChannel::OutputPan(std::int32_t pan)
{
    const std::int32_t p = ClampPan(pan);
    return swapStereo ? -p : p;
}

SndResult SoundChannel::Play(bool loop, std::int32_t pan, std::int32_t volume, std::int8_t priority)
{
    loop_ = loop;
    priority_ = priority;
    if (!buffer_ || !file_) return kSndFail;
    // Buffers live in our own memory and are never lost: nothing to restore before the prefill.
    buffer_->Stop();
    Prefill();
    volume_ = volume;
    pan_ = pan;
    buffer_->SetVolume(BufferVolume(volume));
    buffer_->SetPan(OutputPan(pan));
    playing_ = true;
    buffer_->Play(true);
    return kSndOk;
}

void SoundChannel::Stop()
{
    if (!buffer_) return;
    buffer_->Stop();
    voiceKey = -1;
    hasPosition = false;
    playing_ = false;
}

void SoundChannel::SetVolume(std::int32_t volume)
{
    if (!buffer_ || !playing_) return;
    buffer_->SetVolume(BufferVolume(volume));
    volume_ = volume;
}

void SoundChannel::ApplyVolume() { SetVolume(volume_); }

void SoundChannel::SetPan(std::int32_t pan)
{
    if (!buffer_ || !playing_) return;
    pan_ = ClampPan(pan);
    buffer_->SetPan(OutputPan(pan_));
}

void SoundChannel::SetFrequency(float ratio)
{
    if (!buffer_ || !playing_) return;
    buffer_->SetFrequency(static_cast<std::uint32_t>(static_cast<float>(format_.samplesPerSec) * ratio));
    frequencyRatio_ = ratio;
}

void SoundChannel::Decode(std::uint8_t* destination, std::uint32_t length)
{
    if (endFlag_ || !file_) {
        FillSilence(destination, length);
        return;
    }
    std::uint32_t done = 0;
    bool afterRewind = false;
    while (done < length) {
        std::uint32_t got = 0;
        if (file_->Read(length - done, destination + done, &got) != kSndOk) got = 0;
        done += got;
        if (done == length) break;
        // A loop starts again from its first byte; a one-shot, or a loop whose data yields
        // nothing even from its start, ends in silence.
        if (!loop_ || (afterRewind && got == 0) || file_->Rewind() != kSndOk) {
            endFlag_ = true;
            FillSilence(destination + done, length - done);
            return;
        }
        afterRewind = true;
    }
}

void SoundChannel::OnNotify()
{
    if (!RefillNext()) return;
    FillNextPart();
    // The end: the whole data was heard (the data chunk's size, not the RIFF size, which also
    // counts the other chunks of the file).
    if (endFlag_ && file_ && totalPlayed_ >= file_->DataSize()) {
        buffer_->Stop();
        voiceKey = -1;
    }
}

void SoundChannel::OnStopEvent()
{
    // A stop that arrives while the buffer plays again belongs to an earlier sound.
    if (IsPlaying()) return;
    voiceKey = -1;
    playing_ = false;
}
