// What a sample channel and a music stream share: a looping mix buffer of three equal parts that
// is refilled part by part as the play cursor leaves each one, with a notification at the end of
// every part and one when the buffer stops.
//
// Everything here runs with the mixer's lock held: on the main thread (open, play, stop, volume)
// and on the notification thread (the part and stop notifications).
#pragma once

#include <cstdint>
#include <memory>

#include "sound/MixBuffer.h"
#include "sound/SoundFile.h"

class StreamedSound {
public:
    virtual ~StreamedSound() = default;
    StreamedSound(const StreamedSound&) = delete;
    StreamedSound& operator=(const StreamedSound&) = delete;

    // The buffer plays (false without a buffer).
    bool IsPlaying() const { return buffer_ && buffer_->IsPlaying(); }
    MixBuffer* Buffer() const { return buffer_.get(); }
    const PcmFormat& Format() const { return format_; }
    std::uint32_t BufferSize() const { return bufferSize_; }
    std::uint32_t PartSize() const { return partSize_; }
    std::uint32_t TotalPlayed() const { return totalPlayed_; }

protected:
    // events: the part event and the stop event of this object, signalled to sink.
    StreamedSound(SoftMixer& mixer, NotifySink* sink, int partEvent, int stopEvent);

    // A buffer of three parts of `seconds` / 3 of the current format each (a part a whole number
    // of frames), with a notification at the last byte of each part and one at the stop.
    SndResult CreateBuffer(double seconds);
    void ReleaseBuffer() { buffer_.reset(); }
    // Cursor, write cursor and counters back to the start, the whole buffer decoded afresh.
    SndResult PrefillBuffer();
    // False while the play cursor is still inside the part at the write cursor; otherwise counts
    // the bytes played since the last call.
    bool RefillNext();
    // Decodes the next part at the write cursor and moves the write cursor on.
    void FillNextPart();
    // Fills destination with `length` bytes of the sound (silence once it has ended).
    virtual void Decode(std::uint8_t* destination, std::uint32_t length) = 0;
    void FillSilence(std::uint8_t* destination, std::uint32_t length) const;

    SoftMixer& mixer_;
    NotifySink* sink_;
    int partEvent_;
    int stopEvent_;
    std::unique_ptr<MixBuffer> buffer_;
    PcmFormat format_;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t partSize_ = 0;
    std::uint32_t writeCursor_ = 0;
    std::uint32_t lastPlayPosition_ = 0;
    std::uint32_t totalPlayed_ = 0;
};
