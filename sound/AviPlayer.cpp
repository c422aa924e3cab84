/*
 * Plays an opened movie against the clock: Open builds the decoder, Start makes the texture, the
 * sound ring and the ticker, and the caller then repeats DrawFrame until it returns false.
 * DrawFrame counts the ticks due, decodes up to that many frames, presents the last one and
 * refills the sound ring. A worker thread follows the play cursor and clears flags in filled_,
 * which FeedAudio reads to find room; both hold the mixer's lock for that. Stop ends the worker
 * before freeing what it uses, and Close also drops the decoder.
 */
#include "sound/AviPlayer.h"

#include <chrono>
#include <cstring>

#include "core/base/Log.h"
#include "core/engine/Display.h"
#include "core/engine/Draw.h"
#include "core/engine/GameHooks.h"
#include "core/engine/MaterialState.h"
#include "core/io/Stream.h"
#include "image/PixelConvert.h"
#include "sound/Snd.h"
#include "sound/SoundFile.h"
#include "sound/SoundManager.h"

// The destructor clears this only when it still points at the dying player: with A made, then B,
// destroying A leaves B here.
AviPlayer* currentAviPlayer = nullptr;

// The one event of the 32 segment ends: wakes the worker.
class AviPlayer::SegmentEvent final : public NotifySink {
public:
    // The flag stays set until a Wait clears it, so a signal sent while the worker is busy makes
    // its next Wait return at once. Several signals merge into one, which is enough because the
    // worker goes by the cursor, not by a count.
    void Signal(int /*event*/) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        wake_.notify_one();
    }
    // Waits until signalled, stopped or the time-out; clears the signal.
    void Wait(const std::atomic<bool>& stop)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time-out bounds the delay when no signal comes: 250 ms is two and a half segments,
        // well within the 32 of the ring.
        wake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return signalled_ || stop.load(); });
        signalled_ = false;
    }
    void Wake() { Signal(0); }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
};

AviPlayer::AviPlayer() { currentAviPlayer = this; }

AviPlayer::~AviPlayer()
{
    Close();
    if (currentAviPlayer == this) currentAviPlayer = nullptr;
}

bool AviPlayer::Open(const char* path)
{
    Close();
    const std::string name = path ? path : "";
    auto video = std::make_unique<PakFile>();
    auto audio = std::make_unique<PakFile>();
    std::string error;
    if (!OpenSoundFile(name, *video, &error) || !OpenSoundFile(name, *audio, &error)) {
        traceLog->Printf("AviPlayer::Open() : %s\n", error.c_str());
        return false;
    }
    auto decoder = std::make_unique<AviDecoder>();
    if (!decoder->Open(std::move(video), std::move(audio), &error)) {
        traceLog->Printf("AviPlayer::Open() : \"%s\": %s\n", name.c_str(), error.c_str());
        return false;
    }
    // Stored only after a successful open, so a non-null decoder_ means a movie that can be
    // started; a failed open leaves the player closed.
    decoder_ = std::move(decoder);
    path_ = name;
    x_ = y_ = 0;
    width_ = decoder_->Width();
    height_ = decoder_->Height();
    return true;
}

bool AviPlayer::Start(bool sound, int x, int y, int width, int height)
{
    Stop();
    RDevice* device = renderDevice;
    if (!decoder_ || !device) return false;

    const ImageDesc image = FrameImage();
    // A true-colour texture of the movie's size: a 16-bit one would band the pictures.
    texture_ = device->CreateTexture(0, image, -1,
                                     RDEVICE_TEXTURE_DYNAMIC | RDEVICE_TEXTURE_OPAQUE | RDEVICE_TEXTURE_KEEP_DEPTH);
    if (texture_ == 0) {
        traceLog->Printf("AviPlayer::Start() : no texture of %d x %d for \"%s\"\n", decoder_->Width(),
                         decoder_->Height(), path_.c_str());
        return false;
    }
    started_ = true;
    current_ = drawn_ = skipped_ = 0;
    // Without an announced count the length is practically unlimited, and the end comes when
    // NextFrame fails in DrawFrame.
    length_ = decoder_->FrameCount() > 0 ? decoder_->FrameCount() : INT64_MAX;
    x_ = x;
    y_ = y;
    width_ = width < 0 ? decoder_->Width() : width;
    height_ = height < 0 ? decoder_->Height() : height;
    if (sound && decoder_->HasAudio()) StartSound();
    ticker_.SetTimeSource(timeSource_);
    ticker_.Start(decoder_->FramesPerSecond());
    return true;
}

bool AviPlayer::DrawFrame()
{
    if (!started_ || !decoder_ || current_ >= length_) return false;
    std::int64_t due = 0;
    while (ticker_.Tick()) ++due;
    // With 3 ticks due at current_ 10, frames 10 and 11 are decoded and skipped, 12 is drawn and
    // current_ becomes 13. Skipped frames must still be decoded, since later ones may build on
    // them. The bound current_ + 1 < length_ keeps the last frame for drawing.
    if (due > 0) {
        // Behind the clock: the frames in between are decoded, not drawn.
        for (std::int64_t i = 1; i < due && current_ + 1 < length_; ++i) {
            if (!decoder_->NextFrame(false)) {
                current_ = length_;
                return false;
            }
            ++current_;
            ++skipped_;
        }
        if (!decoder_->NextFrame(true)) {
            current_ = length_;
            return false;
        }
        Upload();
        Draw();
        ++current_;
        ++drawn_;
    } else if (!timeSource_) {
        // Nothing due yet: give the time back instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (audio_) FeedAudio();
    return true;
}

ImageDesc AviPlayer::FrameImage() const
{
    ImageDesc image;
    image.format = pixel_formats::A8R8G8B8();
    image.width = static_cast<std::uint32_t>(decoder_->Width());
    image.height = static_cast<std::uint32_t>(decoder_->Height());
    image.levelCount = 1;
    // The descriptor never writes through its pointer here: it is the source of a copy.
    image.levels[0].pixels = reinterpret_cast<std::uint8_t*>(const_cast<std::uint32_t*>(decoder_->Pixels().data()));
    image.levels[0].pitch = decoder_->Width() * 4;
    return image;
}

void AviPlayer::Upload()
{
    RDevice* device = renderDevice;
    if (!device || texture_ == 0) return;
    ImageDesc dst;
    if (!device->LockTexture(texture_, &dst, true)) return;
    const ImageDesc src = FrameImage();
    PixelConverterStorage storage;
    // The locked texture may have another format than the decoder's pictures. With no converter
    // for it nothing is copied, but the texture is still unlocked.
    const PixelConverter* converter =
        dst.format == src.format ? nullptr : GeneratePixelConverter(dst.format, src.format, nullptr, storage);
    if (converter || dst.format == src.format) CopyImageLevel(dst, src, converter);
    device->UnlockTexture(texture_);
}

void AviPlayer::Draw()
{
    RDevice* d = renderDevice;
    if (!d || !d->BeginScene()) return;
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    d->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    ApplyBlendText("1 0");
    d->SetTexture(0, texture_);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The movie's own size shows its pixels as they are; another size is filtered.
    const bool ownSize = width_ == decoder_->Width() && height_ == decoder_->Height();
    d->SetTextureStageState(0, D3DTSS_MINFILTER, ownSize ? D3DTFN_POINT : D3DTFN_LINEAR);
    d->SetTextureStageState(0, D3DTSS_MAGFILTER, ownSize ? D3DTFG_POINT : D3DTFG_LINEAR);
    // Clamping keeps linear filtering from mixing in texels of the opposite edge at the border of
    // a stretched picture.
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
    DrawScreenQuad(static_cast<float>(x_), static_cast<float>(y_), static_cast<float>(x_ + width_),
                   static_cast<float>(y_ + height_), 0.0f);
    d->SetTexture(0, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
    d->EndScene();
    PresentFrame(true);
}

// ------------------------------------------------------------------ sound

bool AviPlayer::StartSound()
{
    mixer_ = SndMixer();
    if (!mixer_) return false;
    const PcmFormat format = decoder_->AudioFormat();
    // At 22050 Hz this gives 2205 samples; 16-bit stereo, at 4 bytes a sample frame, then makes
    // segments of 8820 bytes. The minimum of 1 keeps segmentSize_ above zero, as AudioThread
    // divides by it.
    const std::uint32_t samples = std::max<std::uint32_t>(1, format.samplesPerSec / kSegmentsPerSecond);
    segmentSize_ = samples * format.BlockAlign();
    event_ = std::make_unique<SegmentEvent>();
    {
        std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
        audio_ = std::make_unique<MixBuffer>(*mixer_, format, segmentSize_ * kSegments);
        std::vector<MixBuffer::Notification> ends;
        // Each notification sits on the last byte of its segment: with 8820 bytes a segment, at
        // 8819, 17639 and so on. They share event 0, since Signal ignores the number.
        for (std::uint32_t i = 0; i < kSegments; ++i) ends.push_back({segmentSize_ * (i + 1) - 1, 0});
        audio_->SetNotifications(event_.get(), std::move(ends));
        filled_.fill(0);
        ring_ = 0;
    }
    stop_ = false;
    worker_ = std::thread([this] { AudioThread(); });
    // Fills all 32 segments before Play, so the cursor starts on prepared data.
    FeedAudio();
    std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
    audio_->SetVolume(soundGlobalVolume.load());
    audio_->Play(true);
    return true;
}

void AviPlayer::AudioThread()
{
    while (!stop_) {
        event_->Wait(stop_);
        if (stop_) break;
        std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
        // Every segment the cursor has left since the last look is free again.
        const int cursorSegment = static_cast<int>(audio_->PlayCursor() / segmentSize_);
        // Frees segments up to the one being played, which stays marked as filled. With ring_ 30
        // and the cursor in segment 1, it clears 30, 31 and 0 and stops at 1. The cursor must lie
        // inside the buffer, or the loop would not end.
        while (ring_ != cursorSegment) {
            filled_[static_cast<std::size_t>(ring_)] = 0;
            ring_ = (ring_ + 1) % kSegments;
        }
    }
}

void AviPlayer::FeedAudio()
{
    if (!audio_ || !mixer_) return;
    std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
    const std::uint8_t silence = audio_->Format().SilenceByte();
    for (int i = 0; i < kSegments; ++i) {
        if (filled_[static_cast<std::size_t>(i)]) continue;
        std::uint8_t* segment = audio_->Data() + static_cast<std::size_t>(i) * segmentSize_;
        const std::uint32_t got = decoder_->ReadAudio(segment, segmentSize_);
        // Covers a short last read and the reads after the end, when got is 0. The fill byte comes
        // from the format because 8-bit PCM rests at mid-scale, not at zero.
        if (got < segmentSize_) std::memset(segment + got, silence, segmentSize_ - got);
        filled_[static_cast<std::size_t>(i)] = 1;
    }
}

void AviPlayer::StopSound()
{
    if (!audio_) return;
    {
        std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
        audio_->Stop();
    }
    stop_ = true;
    event_->Wake();
    // Joined without the mixer's lock: the worker takes that lock in its loop, so holding it here
    // could deadlock. stop_ is set before Wake so that the woken worker sees it and leaves.
    if (worker_.joinable()) worker_.join();
    {
        std::lock_guard<std::recursive_mutex> lock(mixer_->Lock());
        audio_.reset();
    }
    // Goes after the buffer, which was given a raw pointer to it for its notifications.
    event_.reset();
    mixer_ = nullptr;
}

// ------------------------------------------------------------------ ending

void AviPlayer::Stop()
{
    if (!started_) return;
    StopSound();
    if (texture_ != 0 && renderDevice) renderDevice->ReleaseTexture(texture_);
    texture_ = 0;
    started_ = false;
    current_ = 0;
    if (drawn_ > 0 || skipped_ > 0)
        traceLog->Printf("AviPlayer: \"%s\": %lld frames drawn, %lld skipped\n", path_.c_str(),
                         static_cast<long long>(drawn_), static_cast<long long>(skipped_));
}

void AviPlayer::Close()
{
    // Must come before the lines below: Stop still prints path_ in its log line.
    Stop();
    decoder_.reset();
    path_.clear();
    x_ = y_ = width_ = height_ = 0;
}
