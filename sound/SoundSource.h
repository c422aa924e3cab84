// One positional sound of the OpenAL side: SoundBuffer (a WAV file decoded once and cached by
// name) and SoundSource (one sound with its own OpenAL buffer and, while it is loud enough to be
// heard, an OpenAL source).
//
// Every OpenAL call is followed by a check of the OpenAL error state; an error makes the
// operation return false. A failing operation deletes the OpenAL names it generated itself, and a
// sound deletes its names when it is destroyed, so no name outlives its owner.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <AL/al.h>

#include "core/math/Matrix.h"

// A decoded WAV file: OpenAL format, the sample bytes and the rate.
struct SoundBuffer {
    ALenum format = 0;
    std::vector<std::uint8_t> data;
    ALsizei frequency = 0;
    bool loop = false; // what the file says (kept, not used)
    std::string name;
};

// Decodes the WAV file at path (read through the pak file system, inside the game or save
// directory) into buffer: 8- or 16-bit PCM, mono or stereo. False with the reason in *error.
bool LoadSoundBuffer(const std::string& path, SoundBuffer* buffer, std::string* error);

class SoundSource {
public:
    static constexpr float kDefaultRange = 500.0f;
    static constexpr float kRolloff = 1.5f;

    SoundSource() = default;
    ~SoundSource();
    SoundSource(const SoundSource&) = delete;
    SoundSource& operator=(const SoundSource&) = delete;

    // GenSource, then GenBuffer; true when both exist.
    bool Create();
    bool GenBuffer();
    bool GenSource();
    // DeleteSource, then DeleteBuffer.
    void Destroy();
    // Deletes the OpenAL buffer (kept when that fails) and forgets the name.
    bool DeleteBuffer();
    // Deletes the OpenAL source; the sound keeps its buffer and settings.
    bool DeleteSource();

    // Fills the sound's buffer from a cached one (with a source: also binds and sets it up).
    bool LoadBuffer(const SoundBuffer& buffer, bool withSource);
    // Fills the sound's buffer by decoding the file. The same name (case-insensitive) is done at
    // once; another name replaces the old source and buffer.
    bool LoadFile(const char* fileName, bool withSource);
    // Creates what is missing, binds the buffer and sets pitch 1, gain, position, velocity,
    // direction and the range (rolloff 1.5). Needs a name.
    bool Apply();
    bool Play(bool loop);
    bool PlayFile(const char* fileName, bool loop);
    bool IsPlaying();
    // The OpenAL source state (AL_INITIAL, AL_PLAYING, AL_PAUSED, AL_STOPPED), 0 without one.
    ALint GetState();
    bool Stop();
    bool Pause();

    bool SetPosition(const Vector3& v);
    bool SetVelocity(const Vector3& v);
    bool SetDirection(const Vector3& v);
    const Vector3& GetPosition() const { return position_; }
    const Vector3& GetVelocity() const { return velocity_; }
    const Vector3& GetDirection() const { return direction_; }
    // Stores range and its square; with a source: rolloff, reference distance range / 5 and
    // maximum distance range.
    bool SetRange(float range, float rolloff);
    // Stores the gain; with a source, sets it scaled by the system gain.
    bool SetGain(float gain);

    // The positional system's volume (OpenALVolume), 1 at start. It is set on every source rather
    // than on the listener, because the 2D mixer's stream shares the context and must not follow
    // it: a source's gain is its own gain times this, and its maximum gain this (OpenAL clamps a
    // source's attenuated gain to its maximum before the listener's gain multiplies it, so this is
    // the same sound as that listener gain). Sources made afterwards take it; SoundSystem::SetGain
    // sets it on those that exist.
    static void SetSystemGain(float gain);
    void SetPriority(std::int32_t priority) { priority_ = priority; }

    std::int32_t Id() const { return id_; }
    void SetId(std::int32_t id) { id_ = id; }
    const std::string& Name() const { return name_; }
    float Range() const { return range_; }
    float RangeSquared() const { return rangeSquared_; }
    float Gain() const { return gain_; }
    bool Loops() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    std::int32_t Priority() const { return priority_; }
    float Loudness() const { return loudness_; }
    void SetLoudness(float loudness) { loudness_ = loudness; }
    bool HasSource() const { return sourceMade_; }
    bool HasBuffer() const { return bufferMade_; }
    ALuint SourceName() const { return source_; }

private:
    bool Ready() const { return bufferMade_ && sourceMade_ && !name_.empty(); }
    bool FillBuffer(const SoundBuffer& data);
    bool BindAndSetUp();
    bool Vec(ALenum param, const Vector3& v);

    ALuint buffer_ = 0;
    ALuint source_ = 0;
    std::int32_t id_ = 0;
    bool sourceMade_ = false;
    bool bufferMade_ = false;
    std::string name_;
    float range_ = kDefaultRange;
    float rangeSquared_ = kDefaultRange * kDefaultRange;
    float gain_ = 1.0f;
    bool loop_ = false;
    Vector3 position_;
    Vector3 velocity_;
    Vector3 direction_;
    std::int32_t priority_ = 0;
    float loudness_ = 0.0f;
};
