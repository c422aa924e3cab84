// The positional sound system over OpenAL: every sound that has a place in the world.
//
// A SoundScene holds the sounds of one location (ids 1, 3, 5 ... in creation order) and a cache
// of decoded WAV files by name. Locations own their scenes; the one SoundSystem, `soundSystem`,
// hears one current scene. Every frame Update ranks the current scene's sounds by their loudness
// at the listener and gives OpenAL sources to the 7 loudest audible ones only: quieter loops lose
// their source (and start again from their beginning when they come back), quieter one-shots are
// stopped. While a location is built, cleared or restored its scene is set as the loading scene,
// which takes the new sounds and is the scene that every lookup by id searches.
//
// Failure: a sound that cannot be made gives id 0; operations on an id the scene does not hold do
// nothing and report false. Without an audio device the system stays closed and makes no sound.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Matrix.h"
#include "sound/SoundSource.h"

class SoundScene {
public:
    SoundScene() = default;
    ~SoundScene();
    SoundScene(const SoundScene&) = delete;
    SoundScene& operator=(const SoundScene&) = delete;

    // Deletes the cached buffers.
    void FreeBuffers();
    // Deletes every sound and starts the ids again at 1.
    void FreeSources();
    // Deletes the OpenAL sources of every sound; the sounds keep their buffers.
    void ReleaseSources();

    // The sound of that id, or null (bisection by id).
    SoundSource* Find(std::int32_t id) const;
    // The cached buffer of that file name (case-insensitive), or null.
    SoundBuffer* FindBuffer(const std::string& name) const;
    std::size_t Count() const { return sounds_.size(); }
    std::size_t BufferCount() const { return buffers_.size(); }

private:
    friend class SoundSystem;

    // Inserts at its place by id.
    void Insert(std::unique_ptr<SoundSource> sound);
    // Removes and deletes; false when absent.
    bool Remove(std::int32_t id);
    void InsertBuffer(std::unique_ptr<SoundBuffer> buffer);

    std::int32_t idCounter_ = 0;
    std::vector<std::unique_ptr<SoundSource>> sounds_;  // ordered by id
    std::vector<SoundSource*> ranking_;                 // rebuilt by every update, loudest first
    std::vector<std::unique_ptr<SoundBuffer>> buffers_; // ordered by name, case-insensitive
};

class SoundSystem {
public:
    // Sources in use at any time.
    static constexpr std::size_t kMaxVoices = 7;

    // Takes the shared audio device, places the listener at the origin looking along -z with +y
    // up, gain 1. Always returns true; without a device the system stays closed.
    bool Init();
    // Frees the current scene's buffers and sounds and lets the device go.
    void Shutdown();
    bool IsOpen() const { return open_; }

    void SetListenerPosition(const Vector3& position);
    void SetListenerVelocity(const Vector3& velocity);
    // Replaces the "at" part of the listener orientation, keeping "up".
    void SetListenerDirection(const Vector3& direction);
    void SetListenerOrientation(const Vector3& at, const Vector3& up);
    const Vector3& ListenerPosition() const { return listenerPosition_; }
    // A negative gain becomes 0; returns the gain stored.
    float SetGain(float gain);
    float GetGain() const { return gain_; }

    // A new sound (not started: the next Update starts it when it ranks among the audible ones);
    // its id, or 0 when it cannot be made. position may be null.
    std::int32_t Play(const char* fileName, bool loop, const Vector3* position, float range, float gain, bool useCache,
                      std::int32_t priority);
    // Makes the sound and inserts it into the loading scene, or else the current scene.
    std::int32_t CreateSource(const char* fileName, SoundSource** out, bool useCache);

    // Operations by id on the scene that lookups search (the loading scene when one is set, else
    // the current scene). False when that scene has no such sound.
    bool DeleteSource(std::int32_t id);
    bool PauseSource(std::int32_t id);
    bool SetSourcePosition(std::int32_t id, const Vector3& position);
    bool SetSourceGain(std::int32_t id, float gain);
    SoundSource* FindSource(std::int32_t id) const;
    bool HasSource(std::int32_t id) const { return FindSource(id) != nullptr; }
    bool IsSourcePlaying(std::int32_t id) const;

    // The buffer cache of that scene: decodes the file into it (null when the name is already
    // cached or the file cannot be decoded), finds, frees.
    SoundBuffer* LoadBuffer(const char* fileName);
    SoundBuffer* FindBuffer(const char* fileName) const;
    void FreeBuffers();

    // Deletes every sound of the current scene; its cached buffers stay.
    void ClearScene();
    // With a current scene and scene null or that scene: its sounds lose their sources and there
    // is no current scene.
    void DetachScene(SoundScene* scene);
    // Detaches the current scene, places the listener and hears scene.
    void AttachScene(SoundScene* scene, const Vector3& listenerPosition, const Vector3& listenerDirection);
    SoundScene* CurrentScene() const { return current_; }

    // The scene that takes new sounds while a location is built; returns the previous one.
    SoundScene* SetLoadingScene(SoundScene* scene);
    SoundScene* LoadingScene() const { return loading_; }

    // Once per frame: drops finished sounds and hands the sources to the loudest.
    void Update();
    // The loudness of a sound at the listener (also stored in the sound).
    float Loudness(SoundSource& sound) const;

private:
    SoundScene* LookupScene() const { return loading_ ? loading_ : current_; }
    ALint StateOf(SoundSource& sound);

    bool open_ = false;
    Vector3 listenerPosition_;
    float gain_ = 1.0f;
    SoundScene* current_ = nullptr;
    SoundScene* loading_ = nullptr;
};

extern SoundSystem soundSystem;
