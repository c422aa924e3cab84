// AviPlayer: plays an AVI movie into a rectangle of the screen, with its sound.
//
// The pictures are decoded by AviDecoder, paced by a Ticker at the movie's own frame rate and
// drawn through the render device as a texture stretched over the destination rectangle, then
// presented. At most one picture is drawn per DrawFrame; when the caller falls behind (more than
// one frame is due), the frames in between are decoded without being drawn, so the pictures keep
// up with the time and the sound.
//
// The sound, when the movie has some and the 2D sound side is ready, plays in a mix buffer of 32
// segments of a tenth of a second: the main thread fills the free segments (FeedAudio), a worker
// thread marks the segments the play cursor has left behind as free again. The worker reads the
// play cursor, so segments that end while it is not waiting are never missed and never replayed
// stale. Sound that ends before the pictures is followed by silence.
//
// `currentAviPlayer` is the player made last; it stays set until that player is closed or
// destroyed, so the engine's shutdown can close a player that was stopped but not closed.
//
// Main thread only, apart from the worker.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/engine/SoundPort.h"
#include "core/math/Ticker.h"
#include "image/ImageDesc.h"
#include "sound/AviDecoder.h"
#include "sound/MixBuffer.h"

class AviPlayer final : public MoviePlayer {
public:
    static constexpr int kSegments = 32;
    // Samples per segment: a tenth of a second of the movie's sound.
    static constexpr std::uint32_t kSegmentsPerSecond = 10;

    AviPlayer();
    ~AviPlayer() override;
    AviPlayer(const AviPlayer&) = delete;
    AviPlayer& operator=(const AviPlayer&) = delete;

    // Opens the movie (read through the pak file system, inside the game or save directory).
    // False, with the reason in the trace log, when it has no video that can be decoded.
    bool Open(const char* path) override;
    // Starts the pictures (and the sound when sound is true and the 2D side is ready) into the
    // rectangle; a width or height below 0 means the movie's own. The sound plays at the global
    // sound volume. False without a device or a movie.
    bool Start(bool sound, int x, int y, int width, int height) override;
    // Draws the next picture when one is due; false once the movie has ended.
    bool DrawFrame() override;
    // Fills the free sound segments.
    void FeedAudio();
    void Stop() override;
    void Close() override;

    // The clock of the frame pacing (tests); null: the engine clock.
    void SetTimeSource(TimeSourceFn source) { timeSource_ = source; }
    std::int64_t CurrentFrame() const { return current_; }
    std::int64_t FramesDrawn() const { return drawn_; }
    std::int64_t FramesSkipped() const { return skipped_; }
    bool HasSound() const { return audio_ != nullptr; }
    const AviDecoder* Decoder() const { return decoder_.get(); }
    // The destination rectangle.
    int X() const { return x_; }
    int Y() const { return y_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    class SegmentEvent;
    bool StartSound();
    void StopSound();
    void AudioThread();
    // The decoded picture as an image (32-bit pixels, the movie's size).
    ImageDesc FrameImage() const;
    void Upload();
    void Draw();

    std::unique_ptr<AviDecoder> decoder_;
    std::string path_;
    bool started_ = false;
    std::uint32_t texture_ = 0;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    Ticker ticker_;
    TimeSourceFn timeSource_ = nullptr;
    std::int64_t current_ = 0;
    std::int64_t length_ = 0;
    std::int64_t drawn_ = 0;
    std::int64_t skipped_ = 0;

    // The sound: the buffer, its segments and the worker (flags and ring guarded by the mixer's
    // lock).
    SoftMixer* mixer_ = nullptr;
    std::unique_ptr<MixBuffer> audio_;
    std::uint32_t segmentSize_ = 0;
    std::array<std::uint8_t, kSegments> filled_{};
    int ring_ = 0;
    std::unique_ptr<SegmentEvent> event_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

extern AviPlayer* currentAviPlayer;
