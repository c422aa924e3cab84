/*
 * Keeps a looping three-part buffer supplied with decoded sound. CreateBuffer sizes it,
 * PrefillBuffer decodes all of it, and from then on RefillNext tells whether FillNextPart may
 * overwrite the part at the write cursor. The samples come from the subclass through Decode.
 */
#include "sound/StreamedSound.h"

#include <cstring>

StreamedSound::StreamedSound(SoftMixer& mixer, NotifySink* sink, int partEvent, int stopEvent)
    : mixer_(mixer), sink_(sink), partEvent_(partEvent), stopEvent_(stopEvent)
{}

SndResult StreamedSound::CreateBuffer(double seconds)
{
    buffer_.reset();
    if (!format_.Playable()) return kSndFail;
    const std::uint32_t block = format_.BlockAlign();
    std::uint32_t part = static_cast<std::uint32_t>(format_.samplesPerSec * seconds * block / 3.0);
    // A part must hold whole frames: 8000 samples per second in 4-byte frames for 1 second gives
    // 10666 bytes, cut to 10664.
    part -= part % block;
    if (part == 0) return kSndFail;
    partSize_ = part;
    bufferSize_ = 3 * part;
    totalPlayed_ = 0;
    lastPlayPosition_ = 0;
    writeCursor_ = 0;
    buffer_ = std::make_unique<MixBuffer>(mixer_, format_, bufferSize_);
    std::vector<MixBuffer::Notification> positions;
    for (std::uint32_t i = 0; i < 3; ++i) positions.push_back({part * (i + 1) - 1, partEvent_});
    positions.push_back({MixBuffer::kOffsetStop, stopEvent_});
    buffer_->SetNotifications(sink_, std::move(positions));
    return kSndOk;
}

SndResult StreamedSound::PrefillBuffer()
{
    if (!buffer_) return kSndFail;
    writeCursor_ = 0;
    totalPlayed_ = 0;
    lastPlayPosition_ = 0;
    buffer_->SetCurrentPosition(0);
    Decode(buffer_->Data(), buffer_->Size());
    writeCursor_ = buffer_->Size() % bufferSize_;
    return kSndOk;
}

bool StreamedSound::RefillNext()
{
    if (!buffer_) return false;
    const std::uint32_t play = buffer_->PlayCursor();
    if (play > writeCursor_ && play < writeCursor_ + partSize_) return false;
    // Adding the size before the modulo handles the wrap: in a 300-byte buffer, going from 250 to
    // 50 counts 100. Less than a full lap must pass between counted calls.
    totalPlayed_ += (play + bufferSize_ - lastPlayPosition_) % bufferSize_;
    lastPlayPosition_ = play;
    return true;
}

void StreamedSound::FillNextPart()
{
    Decode(buffer_->Data() + writeCursor_, partSize_);
    writeCursor_ = (writeCursor_ + partSize_) % bufferSize_;
}

void StreamedSound::FillSilence(std::uint8_t* destination, std::uint32_t length) const
{
    std::memset(destination, format_.SilenceByte(), length);
}
