#include "sound/AudioOutput.h"

#include <AL/alext.h>

#include "core/base/Log.h"
#include "sound/AudioDevice.h"
#include "sound/MixBuffer.h"

OpenALStreamOutput::~OpenALStreamOutput() { Close(); }

bool OpenALStreamOutput::Open()
{
    Close();
    if (!AcquireAudioDevice()) return false;
    deviceHeld_ = true;
    alGetError();
    alGenSources(1, &source_);
    alGenBuffers(kQueueBuffers, buffers_);
    if (alGetError() != AL_NO_ERROR) {
        traceLog->Printf("Sound: the 2D mixer's stream cannot be made\n");
        Close();
        return false;
    }
    // Heard as it is mixed: at the listener wherever the listener is (relative, at the origin,
    // never moving, so no place, turn or speed of the listener changes it), not attenuated, and
    // its two channels straight to the speakers where the AL can do that. The listener's own gain
    // stays 1: the positional system sets its volume on its sources.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    if (AudioHasExtension("AL_SOFT_direct_channels")) alSourcei(source_, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alGetError();
    free_.assign(buffers_, buffers_ + kQueueBuffers);
    block_.assign(static_cast<std::size_t>(kFramesPerBuffer) * 2, 0);
    started_ = false;
    return true;
}

void OpenALStreamOutput::Close()
{
    if (source_ != 0 || buffers_[0] != 0) {
        if (source_ != 0) {
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
        }
        if (buffers_[0] != 0) alDeleteBuffers(kQueueBuffers, buffers_);
        alGetError();
    }
    source_ = 0;
    for (ALuint& b : buffers_) b = 0;
    free_.clear();
    if (deviceHeld_) ReleaseAudioDevice();
    deviceHeld_ = false;
}

std::uint32_t OpenALStreamOutput::Feed(SoftMixer& mixer)
{
    if (source_ == 0) return 0;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source_, 1, &b);
        if (alGetError() != AL_NO_ERROR) break;
        free_.push_back(b);
    }
    std::uint32_t mixed = 0;
    while (!free_.empty()) {
        const ALuint b = free_.back();
        mixer.Mix(block_.data(), kFramesPerBuffer);
        alBufferData(b, AL_FORMAT_STEREO16, block_.data(), static_cast<ALsizei>(block_.size() * sizeof(std::int16_t)),
                     static_cast<ALsizei>(SoftMixer::kOutputRate));
        alSourceQueueBuffers(source_, 1, &b);
        if (alGetError() != AL_NO_ERROR) break;
        free_.pop_back();
        mixed += kFramesPerBuffer;
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        ALint queued = 0;
        alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
        if (queued > 0) {
            if (started_) ++underruns_;
            alSourcePlay(source_);
            started_ = true;
        }
    }
    return mixed;
}
