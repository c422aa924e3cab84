/*
 * Plays a Vorbis file through a looping mix buffer that is refilled part by part. Open ties a
 * decoder to a new buffer of the file's format, Play prefills and starts it, and OnNotify then
 * advances a fade, refills the next part and stops the stream when its data has been heard. Decode
 * supplies the PCM and handles the repeats, so the buffer itself knows nothing of track ends.
 * Volume, attenuation and fade are kept apart and meet in BufferVolume.
 */
#include "sound/MusicStream.h"

#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Console.h"
#include "core/io/Stream.h"
#include "sound/SoundUnits.h"

namespace {

// Holes (a gap in the pages) a decode call skips before it treats the stream as ended.
constexpr int kMaxHoles = 64;

} // namespace

MusicStream::MusicStream(SoftMixer& mixer, NotifySink* sink, int index)
    : StreamedSound(mixer, sink, 2 * index, 2 * index + 1)
{}

MusicStream::~MusicStream() { Free(); }

bool MusicStream::Init(const PcmFormat& format)
{
    format_ = format;
    initialised_ = CreateBuffer(kBufferSeconds) == kSndOk;
    return true;
}

void MusicStream::Free()
{
    ReleaseBuffer();
    decoder_.Close();
    playing_ = false;
}

SndResult MusicStream::Open(const char* name)
{
    // The old track is given up before any check, so after a failed Open the decoder is closed and
    // Play fails too, instead of playing the previous file.
    playing_ = false;
    decoder_.Close();
    if (!name) return kSndFail;
    if (std::strlen(name) >= kSoundNameSize) {
        console.Printf("Too long music name: %s", name);
        return kSndFail;
    }
    auto file = std::make_unique<PakFile>();
    std::string error;
    if (!OpenSoundFile(name, *file, &error)) {
        traceLog->Printf("MusicStream::Open() : %s\n", error.c_str());
        return kSndFail;
    }
    name_ = name;
    if (!decoder_.Open(std::move(file))) {
        traceLog->Printf("MusicStream::Open() : \"%s\": %s\n", name, decoder_.Error().c_str());
        return kSndFail;
    }
    // Rate and channels may differ from the last file, so the buffer is made anew for each track.
    format_.channels = static_cast<std::uint16_t>(decoder_.Channels());
    format_.samplesPerSec = static_cast<std::uint32_t>(decoder_.Rate());
    format_.bitsPerSample = 16;
    ReleaseBuffer();
    const SndResult r = CreateBuffer(kBufferSeconds);
    if (r != kSndOk) decoder_.Close();
    return r;
}

bool MusicStream::CanOpen(const char* name)
{
    auto file = std::make_unique<PakFile>();
    if (!name || !OpenSoundFile(name, *file, nullptr)) return false;
    OggDecoder probe;
    return probe.Open(std::move(file));
}

SndResult MusicStream::Prefill()
{
    if (!buffer_) return kSndFail;
    // Decode writes nothing but silence while this flag is set, so it has to be cleared before the
    // buffer is filled.
    endFlag_ = false;
    return PrefillBuffer();
}

std::int32_t MusicStream::BufferVolume() const
{
    // The sum is taken in 64 bits so that it cannot overflow before it is limited. Volume -500,
    // attenuation -600 and a fade at -300 add up to -1400.
    const std::int64_t v = static_cast<std::int64_t>(volume_) + attenuationSum_ + (fading_ ? fadeVolume_ : 0);
    return v < kVolumeMin ? kVolumeMin : (v > kVolumeMax ? kVolumeMax : static_cast<std::int32_t>(v));
}

SndResult MusicStream::Play(std::int32_t count, std::int32_t volume)
{
    // Decode counts this down at each end of the data, which a short file can reach during the
    // prefill, so it is set first. With 2, the first end leaves 1 and rewinds, the second leaves 0
    // and finishes. A negative count is never lowered, and 0 finishes at the first end just as 1
    // does.
    playsLeft_ = count;
    if (!buffer_ || !decoder_.IsOpen()) return kSndFail;
    buffer_->Stop();
    // Reset before the prefill, whose bytes already count.
    decodedBytes_ = 0;
    Prefill();
    volume_ = volume;
    buffer_->SetVolume(BufferVolume());
    playing_ = true;
    // The buffer loops because it is used as a ring; this has nothing to do with the play count.
    buffer_->Play(true);
    return kSndOk;
}

// A pending track is left in place, so that the stop event can mark it due. The fade is reset even
// when there is no buffer.
void MusicStream::Stop()
{
    if (buffer_) {
        buffer_->Stop();
        playing_ = false;
        decodedBytes_ = 0;
    }
    fadeVolume_ = 0;
    fading_ = false;
    fadeStep_ = kDefaultFadeStep;
}

void MusicStream::SetVolume(std::int32_t volume)
{
    // While nothing plays the value is dropped, not remembered; Play brings its own volume.
    if (!buffer_ || !playing_) return;
    volume_ = volume;
    buffer_->SetVolume(BufferVolume());
}

void MusicStream::ApplyAttenuation()
{
    // Global -500 and extra -200 while ducked give -1300. Both setters refuse values above 0, so
    // only the lower limit is needed.
    const std::int64_t sum =
        static_cast<std::int64_t>(globalMusicVolume_) + extraAttenuation_ - (ducked_ ? kDuckAttenuation : 0);
    attenuationSum_ = sum < kVolumeMin ? kVolumeMin : static_cast<std::int32_t>(sum);
    // Setting the unchanged volume again pushes the new sum to a playing buffer; otherwise the sum
    // waits for the next Play.
    SetVolume(volume_);
}

std::int32_t MusicStream::SetGlobalVolume(std::int32_t v)
{
    if (v > 0) return globalMusicVolume_;
    globalMusicVolume_ = ClampVolume(v);
    // The flag stays as it is; the call is made to recompute the sum.
    SetDucked(ducked_);
    return globalMusicVolume_;
}

void MusicStream::SetDucked(bool on)
{
    ducked_ = on;
    ApplyAttenuation();
}

void MusicStream::SetExtraAttenuation(std::int32_t v)
{
    if (v > 0) return;
    extraAttenuation_ = ClampVolume(v);
    ApplyAttenuation();
}

void MusicStream::FadeOut(std::int32_t step)
{
    // A fade asked for while nothing plays would otherwise wait for the next track and fade it
    // out as soon as it starts.
    if (fading_ || step >= 0 || !playing_) return;
    fading_ = true;
    fadeVolume_ = 0;
    fadeStep_ = step;
}

// Fills the whole length in every case, with silence where the data has ended. A repeat is joined
// on within the same call, so no gap is heard between plays.
void MusicStream::Decode(std::uint8_t* destination, std::uint32_t length)
{
    if (endFlag_ || !decoder_.IsOpen()) {
        FillSilence(destination, length);
        return;
    }
    std::uint32_t done = 0;
    bool afterSeek = false;
    bool producedSinceSeek = false;
    int holes = 0;
    while (done < length) {
        const long n = decoder_.Read(destination + done, length - done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            decodedBytes_ += static_cast<std::uint32_t>(n);
            producedSinceSeek = true;
            continue;
        }
        // Holes are counted over the whole call, good reads in between included; the 65th ends the
        // play.
        if (n == OV_HOLE && ++holes <= kMaxHoles) continue;
        // The end of the stream, or a decoder error, which ends the data the same way.
        if (playsLeft_ > 0) --playsLeft_;
        // A file that yields nothing after a rewind would keep an endless play in this loop for
        // good, so a second end without data finishes it.
        const bool silentFile = afterSeek && !producedSinceSeek;
        if (playsLeft_ == 0 || silentFile || !decoder_.SeekStart()) {
            endFlag_ = true;
            // Zero also ends an endless play, whose count would otherwise stay at -1 and never
            // meet the stop test in OnNotify.
            playsLeft_ = 0;
            FillSilence(destination + done, length - done);
            return;
        }
        afterSeek = true;
        producedSinceSeek = false;
    }
}

void MusicStream::OnNotify()
{
    if (!RefillNext()) return;
    if (fading_) {
        // At the default step of -300 ten notifications bring the level to -3000, and the eleventh
        // stops the stream.
        if (fadeVolume_ <= kFadeEnd) {
            Stop();
            return;
        }
        fadeVolume_ += fadeStep_;
        buffer_->SetVolume(BufferVolume());
    }
    FillNextPart();
    // Decoding runs ahead of playing, so when the data ends the buffer still holds unheard sound.
    // The stream stops once the bytes played have caught up with the bytes decoded.
    if (endFlag_ && playsLeft_ == 0 && totalPlayed_ >= decodedBytes_) Stop();
}

void MusicStream::OnStopEvent()
{
    // A stop that arrives while the buffer plays again belongs to an earlier track.
    if (IsPlaying()) return;
    playing_ = false;
    // This holds for a stop of any cause, a finished fade as well as the track's own end.
    if (pending_) pendingDue_ = true;
}

void MusicStream::SetPending(const std::string& name, std::int32_t count, std::int32_t volume)
{
    // There is room for one track; a later request replaces an earlier one.
    pending_ = true;
    pendingName_ = name;
    pendingCount_ = count;
    pendingVolume_ = volume;
}

void MusicStream::ClearPending()
{
    pending_ = false;
    pendingDue_ = false;
}

// Read the count before calling this. The name and the volume stay readable afterwards.
void MusicStream::TakePending()
{
    pending_ = false;
    pendingDue_ = false;
    pendingCount_ = -1;
}
