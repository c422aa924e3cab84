// The global sound interface of the 2D side: flat functions whose names begin with Snd, over the
// one SoundManager, and the notification thread that keeps its mixer fed.
//
// Every function first checks that sound (or music) is ready and otherwise returns a neutral
// value (-1 for plays, false for questions, -10000 for the global volumes), so callers never test
// for a sound card themselves.
//   sound ready: the manager exists, is initialised and sound is enabled (SoundOn / SoundOff);
//   music ready: sound ready, music enabled, and the music stream was made.
//
// The notification thread: started by SndInit when the manager is ready, it feeds the audio
// output and serves the buffers' notifications (refills, ends, stops) about every 10 ms, under the
// mixer's lock; SndShutdown stops and joins it before anything it uses is freed. A run that does
// not start it (SndOptions) drives the same work with SndPump: tests use this with their own clock.
#pragma once

#include <cstdint>
#include <string>

#include "core/math/Matrix.h"

class SoundManager;
class SoftMixer;
class AudioOutput;

// The one manager: null before SndInit and after SndShutdown (it exists, not initialised, when
// there is no audio device).
extern SoundManager* soundManager;

struct SndOptions {
    bool startThread = true;       // false: the caller drives the work with SndPump
    AudioOutput* output = nullptr; // not owned; null: the OpenAL stream on the shared audio device
};
// For the next SndInit.
void SndSetOptions(const SndOptions& options);

bool SndInit(void* window, const char* device, bool musicOn, int channels);
void SndShutdown();
bool SndIsReady();
bool SndIsMusicReady();
// Once per frame (main thread).
void SndUpdate();
// One round of the notification thread's work.
void SndPump();
// The mixer of the manager, for the AVI player's sound; null when sound is not ready. Guard every
// use with its lock.
SoftMixer* SndMixer();

std::int32_t SndPlay2D(const char* name, bool loop, std::int8_t priority, std::int32_t volume, std::int32_t pan,
                       std::int32_t attenuation, std::int32_t reach);
std::int32_t SndPlay3D(const char* name, bool loop, std::int8_t priority, const Vector3& position,
                       std::int32_t userValue, std::int32_t attenuation, std::int32_t reach);
void SndStop(std::int32_t key);
bool SndIsPlaying(std::int32_t key);
bool SndSetPosition3D(std::int32_t key, const Vector3& position, std::int32_t reach);
void SndSetVolume(std::int32_t key, std::int32_t volume);
void SndSetPan(std::int32_t key, std::int32_t pan);
// v above 0 only asks. Returns the global volume, -10000 when sound is not ready.
std::int32_t SndSetGlobalVolume(std::int32_t volume);

void SndPlayMusic(const char* name, std::int32_t count, std::int32_t volume);
void SndStopMusic();
bool SndIsMusicPlaying();
void SndFadeOutMusic(std::int32_t step);
void SndSetMusicVolume(std::int32_t volume);
std::int32_t SndSetGlobalMusicVolume(std::int32_t volume);
void SndDuckMusic(bool on);
void SndSetMusicAttenuation(std::int32_t value);
std::int32_t SndGetMusicAttenuation();

// 0 on success, negative when the file cannot be played, 0 when sound is not ready.
std::int32_t SndPlaySpeech(const char* name, std::int32_t volume);
void SndStopSpeech();
bool SndIsSpeechPlaying();

void SndSaveMusic();
void SndRestoreMusic();
// The music SndSaveMusic remembered (empty name: none).
struct SavedMusic {
    std::string name;
    std::int32_t count = 0;
    std::int32_t volume = 0;
};
SavedMusic SndSavedMusic();

bool SndStartThread();
void SndStopThread();
bool SndThreadRunning();
