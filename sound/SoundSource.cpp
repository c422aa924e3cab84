/*
 * Decodes WAV files into memory and drives single OpenAL sounds from them. LoadSoundBuffer yields
 * sample bytes that FillBuffer hands to OpenAL; a source is made separately, so a sound can exist
 * with its buffer alone. The setters store each value first and pass it to OpenAL only when a
 * source exists; BindAndSetUp writes the stored values to a new one. Play, Stop, Pause and
 * GetState work only once buffer, source and name are all there. The error state is cleared before
 * a group of OpenAL calls and read once after it.
 */
#include "sound/SoundSource.h"

#include "core/io/Stream.h"
#include "core/io/TextUtil.h"
#include "sound/WaveFile.h"

namespace {

// Clears the error state before a group of calls, so an older error is not blamed on them.
void ClearAlError() { alGetError(); }
// alGetError also resets the error it returns, so this can be asked only once per group of calls;
// a second call would report success.
bool AlOk() { return alGetError() == AL_NO_ERROR; }

// Shared by all sources and multiplied into each one's gain when that gain is written.
float systemGain = 1.0f;

// Gives 0 for a layout that plain OpenAL has no format for, such as 24-bit or six channels;
// LoadSoundBuffer refuses the file then.
ALenum AlFormat(std::uint16_t channels, std::uint16_t bits)
{
    if (channels == 1 && bits == 8) return AL_FORMAT_MONO8;
    if (channels == 1 && bits == 16) return AL_FORMAT_MONO16;
    if (channels == 2 && bits == 8) return AL_FORMAT_STEREO8;
    if (channels == 2 && bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

} // namespace

bool LoadSoundBuffer(const std::string& path, SoundBuffer* buffer, std::string* error)
{
    auto file = std::make_unique<PakFile>();
    std::string why;
    if (!OpenSoundFile(path, *file, &why)) {
        if (error) *error = why;
        return false;
    }
    WaveFile wave;
    if (wave.OpenStream(std::move(file)) != kSndOk) {
        if (error) *error = "\"" + path + "\": " + wave.Error();
        return false;
    }
    const WaveFormat& f = *wave.Format();
    const ALenum format = f.IsPcm() ? AlFormat(f.Channels(), f.BitsPerSample()) : 0;
    // Bytes of one sample frame: 16-bit stereo gives 2 * 16 / 8 = 4.
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(f.Channels()) * f.BitsPerSample() / 8u;
    // An accepted format means blockAlign is at least 1, which the remainder below relies on. The
    // rate limit keeps the cast to the signed ALsizei from turning negative.
    if (format == 0 || f.SamplesPerSec() == 0 || f.BlockAlign() != blockAlign || f.SamplesPerSec() > 0x7fffffffu) {
        if (error) *error = "\"" + path + "\": not 8- or 16-bit PCM in one or two channels";
        return false;
    }
    // Whole sample frames only.
    const std::uint32_t size = wave.DataSize() - wave.DataSize() % blockAlign;
    // With 4-byte frames, 4099 data bytes become 4096; the 3 bytes of the broken last frame are
    // left out.
    std::vector<std::uint8_t> data(size);
    std::uint32_t got = 0;
    if (wave.Read(size, data.data(), &got) != kSndOk || got != size) {
        if (error) *error = "\"" + path + "\": the sample data cannot be read";
        return false;
    }
    // The result is written only after every check has passed, so a failed load leaves the
    // caller's buffer as it was.
    buffer->format = format;
    buffer->data = std::move(data);
    buffer->frequency = static_cast<ALsizei>(f.SamplesPerSec());
    buffer->loop = false;
    buffer->name = path;
    return true;
}

// ------------------------------------------------------------------ names

SoundSource::~SoundSource() { Destroy(); }

// When the buffer fails after the source was made, the source stays; a later call skips it and
// tries only the buffer.
bool SoundSource::Create() { return GenSource() && GenBuffer(); }

namespace {

// Generates one OpenAL name with gen unless *made; a failing call deletes what it generated.
bool GenerateName(void (*gen)(ALsizei, ALuint*), ALboolean (*exists)(ALuint), void (*del)(ALsizei, const ALuint*),
                  ALuint* name, bool* made)
{
    // Generating again would overwrite a live name, which could then no longer be deleted.
    if (*made) return true;
    ClearAlError();
    ALuint n = 0;
    gen(1, &n);
    if (!AlOk()) {
        if (n != 0 && exists(n)) del(1, &n);
        return false;
    }
    *name = n;
    *made = true;
    return true;
}

} // namespace

bool SoundSource::GenBuffer()
{
    return GenerateName(alGenBuffers, alIsBuffer, alDeleteBuffers, &buffer_, &bufferMade_);
}

bool SoundSource::GenSource()
{
    return GenerateName(alGenSources, alIsSource, alDeleteSources, &source_, &sourceMade_);
}

void SoundSource::Destroy()
{
    // The source goes first, because OpenAL refuses to delete a buffer that is still attached to a
    // source.
    DeleteSource();
    DeleteBuffer();
}

bool SoundSource::DeleteBuffer()
{
    if (bufferMade_) {
        ClearAlError();
        alDeleteBuffers(1, &buffer_);
        // On failure the flag and name_ stay as well, so the deletion can be tried again.
        if (!AlOk()) return false;
        buffer_ = 0;
        bufferMade_ = false;
    }
    name_.clear();
    return true;
}

bool SoundSource::DeleteSource()
{
    if (!sourceMade_) return true;
    ClearAlError();
    alSourceStop(source_);
    alDeleteSources(1, &source_);
    const bool ok = AlOk();
    source_ = 0;
    sourceMade_ = false;
    return ok;
}

// ------------------------------------------------------------------ loading

bool SoundSource::FillBuffer(const SoundBuffer& data)
{
    ClearAlError();
    alBufferData(buffer_, data.format, data.data.data(), static_cast<ALsizei>(data.data.size()), data.frequency);
    return AlOk();
}

// Brings a source in line with the stored fields, which may have been set while there was none.
// The rolloff is not stored, so it returns to kRolloff here.
bool SoundSource::BindAndSetUp()
{
    ClearAlError();
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_));
    alSourcef(source_, AL_PITCH, 1.0f);
    alSourcef(source_, AL_GAIN, gain_ * systemGain);
    alSourcef(source_, AL_MAX_GAIN, systemGain);
    if (!AlOk()) return false;
    return Vec(AL_POSITION, position_) && Vec(AL_VELOCITY, velocity_) && Vec(AL_DIRECTION, direction_) &&
           SetRange(range_, kRolloff);
}

bool SoundSource::LoadBuffer(const SoundBuffer& buffer, bool withSource)
{
    if (!name_.empty()) {
        if (EqualNoCase(name_, buffer.name)) return true;
        Destroy();
    }
    if (!(withSource ? Create() : GenBuffer())) return false;
    if (!FillBuffer(buffer)) return false;
    // Named only once the buffer is filled, since Ready and Apply take a name as proof of usable
    // sample data.
    name_ = buffer.name;
    return !withSource || BindAndSetUp();
}

bool SoundSource::LoadFile(const char* fileName, bool withSource)
{
    if (!fileName) return false;
    if (!name_.empty()) {
        // Compared before decoding, so asking again for the same file does not read it.
        if (EqualNoCase(name_, fileName)) return true;
        Destroy();
    }
    SoundBuffer decoded;
    if (!LoadSoundBuffer(fileName, &decoded, nullptr)) return false;
    decoded.name = fileName;
    return LoadBuffer(decoded, withSource);
}

bool SoundSource::Apply()
{
    if (name_.empty() || !Create()) return false;
    return BindAndSetUp();
}

// ------------------------------------------------------------------ playing

bool SoundSource::Play(bool loop)
{
    // Kept even when the sound is not ready, so that Loops is right when a source is made later.
    loop_ = loop;
    if (!Ready()) return false;
    ClearAlError();
    alSourcei(source_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcePlay(source_);
    return AlOk();
}

bool SoundSource::PlayFile(const char* fileName, bool loop) { return LoadFile(fileName, true) && Play(loop); }

bool SoundSource::IsPlaying() { return GetState() == AL_PLAYING; }

ALint SoundSource::GetState()
{
    if (!Ready()) return 0;
    ClearAlError();
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return AlOk() ? state : 0;
}

bool SoundSource::Stop()
{
    if (!Ready()) return false;
    ClearAlError();
    alSourceStop(source_);
    return AlOk();
}

bool SoundSource::Pause()
{
    if (!Ready()) return false;
    ClearAlError();
    alSourcePause(source_);
    return AlOk();
}

// ------------------------------------------------------------------ settings

bool SoundSource::Vec(ALenum param, const Vector3& v)
{
    ClearAlError();
    alSource3f(source_, param, v.x, v.y, v.z);
    return AlOk();
}

bool SoundSource::SetPosition(const Vector3& v)
{
    position_ = v;
    return !sourceMade_ || Vec(AL_POSITION, v);
}

bool SoundSource::SetVelocity(const Vector3& v)
{
    velocity_ = v;
    return !sourceMade_ || Vec(AL_VELOCITY, v);
}

bool SoundSource::SetDirection(const Vector3& v)
{
    direction_ = v;
    return !sourceMade_ || Vec(AL_DIRECTION, v);
}

bool SoundSource::SetRange(float range, float rolloff)
{
    range_ = range;
    // The square is kept up to date here because SoundSystem::Loudness works with it.
    rangeSquared_ = range * range;
    if (!sourceMade_) return true;
    ClearAlError();
    alSourcef(source_, AL_ROLLOFF_FACTOR, rolloff);
    // A range of 500 gives full gain up to 100. With rolloff 1.5 and OpenAL's default distance
    // model, the gain at 500 is 100 / (100 + 1.5 * 400), about 0.14, and falls no further beyond.
    alSourcef(source_, AL_REFERENCE_DISTANCE, range / 5.0f);
    alSourcef(source_, AL_MAX_DISTANCE, range);
    return AlOk();
}

bool SoundSource::SetGain(float gain)
{
    gain_ = gain;
    if (!sourceMade_) return true;
    ClearAlError();
    // A gain of 0.5 under a system gain of 0.5 is sent as 0.25, with 0.5 as the ceiling.
    alSourcef(source_, AL_GAIN, gain * systemGain);
    alSourcef(source_, AL_MAX_GAIN, systemGain);
    return AlOk();
}

void SoundSource::SetSystemGain(float gain) { systemGain = gain < 0.0f ? 0.0f : gain; }
