/*
 * Free functions in front of one SoundManager, which SndInit makes and SndShutdown destroys. They
 * test whether sound or music is ready and otherwise do nothing or return a neutral value. An
 * optional thread pumps the manager every 10 ms, so changes made here directly to the music or
 * speech stream are made under the manager's lock. Threads have a lock of their own, used for
 * nothing but the stop flag.
 */
#include "sound/Snd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "sound/SoundManager.h"
#include "sound/SoundUnits.h"

// The thread reads this pointer without a lock. That works because SndInit sets it before the
// thread starts and SndShutdown clears it after the thread has been joined.
SoundManager* soundManager = nullptr;

namespace {

// How often the thread feeds the output: well inside the output's queue of about 186 ms.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

std::unique_ptr<SoundManager> manager;
// Read in SndInit alone, so a change takes effect at the next initialisation.
SndOptions options;
// Not touched by SndShutdown, so music saved before a restart of the sound can be restored after
// it.
SavedMusic savedMusic;

std::thread notifyThread;
std::mutex threadLock;
std::condition_variable threadWake;
bool threadStop = false;    // guarded by threadLock
bool threadRunning = false; // main thread only

void SndNotifyThread()
{
    std::unique_lock<std::mutex> lock(threadLock);
    while (!threadStop) {
        // The lock is released while pumping, so a stop request can be set meanwhile and is seen
        // straight afterwards.
        lock.unlock();
        if (SoundManager* m = soundManager) m->Pump();
        lock.lock();
        // The condition ends the wait at once on a stop and keeps a spurious wake-up from pumping
        // early.
        threadWake.wait_for(lock, kPumpInterval, [] { return threadStop; });
    }
}

MusicStream* MusicOf(SoundManager* m) { return m ? m->Music() : nullptr; }

} // namespace

void SndSetOptions(const SndOptions& o) { options = o; }

bool SndIsReady() { return soundManager && soundEnabled && soundManager->Initialised(); }

// Once this is true, callers can use soundManager and its music stream without testing the
// pointers again.
bool SndIsMusicReady()
{
    return SndIsReady() && musicEnabled && soundManager->Music() && soundManager->Music()->Initialised();
}

bool SndInit(void* window, const char* device, bool musicOn, int channels)
{
    // A repeated call replaces the running manager, thread included.
    SndShutdown();
    manager = std::make_unique<SoundManager>(window, device, musicOn, channels, options.output);
    soundManager = manager.get();
    // The failed manager is kept until the next SndInit or SndShutdown; until then the ready tests
    // are false and no thread runs.
    if (!manager->Initialised()) return false;
    // Without the thread, the program has to call SndPump itself often enough to keep the output
    // fed.
    if (options.startThread) SndStartThread();
    return true;
}

void SndShutdown()
{
    if (!manager) return;
    // The thread has to be gone before the manager is shut down and freed, because it may be
    // inside Pump.
    SndStopThread();
    manager->Shutdown();
    soundManager = nullptr;
    manager.reset();
}

void SndUpdate()
{
    if (SndIsReady()) soundManager->Update();
}

void SndPump()
{
    // soundEnabled is left out of the test, so the output is still fed while sound is switched
    // off.
    if (soundManager && soundManager->Initialised()) soundManager->Pump();
}

SoftMixer* SndMixer() { return SndIsReady() ? &soundManager->Mixer() : nullptr; }

// ------------------------------------------------------------------ samples

std::int32_t SndPlay2D(const char* name, bool loop, std::int8_t priority, std::int32_t volume, std::int32_t pan,
                       std::int32_t attenuation, std::int32_t reach)
{
    if (!SndIsReady()) return -1;
    return soundManager->Play(name, loop, priority, volume, pan, -1, nullptr, 0, attenuation, reach);
}

std::int32_t SndPlay3D(const char* name, bool loop, std::int8_t priority, const Vector3& position,
                       std::int32_t userValue, std::int32_t attenuation, std::int32_t reach)
{
    if (!SndIsReady()) return -1;
    return soundManager->Play3D(name, loop, priority, position, userValue, attenuation, reach);
}

void SndStop(std::int32_t key)
{
    // Works with sound switched off too, so that a sound started earlier can still be stopped.
    if (soundManager && soundManager->Initialised()) soundManager->Stop(key);
}

bool SndIsPlaying(std::int32_t key) { return SndIsReady() && soundManager->IsPlaying(key); }

bool SndSetPosition3D(std::int32_t key, const Vector3& position, std::int32_t reach)
{
    return soundManager && soundManager->Initialised() && soundManager->SetPosition3D(key, position, reach);
}

void SndSetVolume(std::int32_t key, std::int32_t volume)
{
    // The play functions return -1 when sound is not ready, so such a key can be passed on here
    // without harm. Volumes above 0 are ignored.
    if (key != -1 && SndIsReady() && volume <= 0) soundManager->SetVolume(key, volume);
}

void SndSetPan(std::int32_t key, std::int32_t pan)
{
    if (key != -1 && SndIsReady()) soundManager->SetPan(key, pan);
}

std::int32_t SndSetGlobalVolume(std::int32_t volume)
{
    if (!SndIsReady()) return kVolumeMin;
    // A positive value changes nothing and just asks for the current level.
    if (volume > 0) return soundGlobalVolume.load();
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    // The new level is stored before the playing channels apply their volumes again.
    soundGlobalVolume = ClampVolume(volume);
    for (int i = 0; i < soundManager->ChannelCount(); ++i) {
        SoundChannel& c = soundManager->Channel(i);
        if (c.voiceKey != -1 && c.IsPlaying()) c.ApplyVolume();
    }
    return soundGlobalVolume.load();
}

// ------------------------------------------------------------------ music

void SndPlayMusic(const char* name, std::int32_t count, std::int32_t volume)
{
    if (SndIsMusicReady()) soundManager->PlayMusic(name, count, volume);
}

void SndStopMusic()
{
    if (!SndIsMusicReady()) return;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    // The pending track goes first. Stopping signals the stop event, which would otherwise mark
    // that track as due and have it started.
    soundManager->Music()->ClearPending();
    soundManager->Music()->Stop();
}

bool SndIsMusicPlaying()
{
    if (!SndIsMusicReady()) return false;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    return soundManager->Music()->IsPlaying();
}

void SndFadeOutMusic(std::int32_t step)
{
    if (!SndIsMusicReady()) return;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    soundManager->Music()->FadeOut(step);
}

void SndSetMusicVolume(std::int32_t volume)
{
    if (!SndIsMusicReady()) return;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    if (soundManager->Music()->IsPlaying()) soundManager->Music()->SetVolume(volume);
}

std::int32_t SndSetGlobalMusicVolume(std::int32_t volume)
{
    if (!SndIsMusicReady()) return kVolumeMin;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    return soundManager->Music()->SetGlobalVolume(volume);
}

void SndDuckMusic(bool on)
{
    // Goes by the stream's existence, not by whether music is enabled, so the ducking is
    // remembered and counts when a track next plays.
    if (MusicStream* m = MusicOf(soundManager)) {
        std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
        m->SetDucked(on);
    }
}

void SndSetMusicAttenuation(std::int32_t value)
{
    if (MusicStream* m = MusicOf(soundManager)) {
        std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
        m->SetExtraAttenuation(value);
    }
}

std::int32_t SndGetMusicAttenuation()
{
    MusicStream* m = MusicOf(soundManager);
    if (!m) return 0;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    return m->ExtraAttenuation();
}

// ------------------------------------------------------------------ speech

std::int32_t SndPlaySpeech(const char* name, std::int32_t volume)
{
    // Absent speech is no error and gives 0; a file that does not open gives the negative code
    // from Open.
    if (!SndIsReady() || !soundManager->Speech()) return 0;
    // Held from the stop to the new start, opening the file included, so no other holder of the
    // lock sees a half-changed stream.
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    MusicStream& speech = *soundManager->Speech();
    speech.Stop();
    // Stop leaves the flag alone when there is no buffer, so it is cleared here as well.
    speech.ClearPlayingFlag();
    const SndResult r = speech.Open(name);
    if (r < 0) return r;
    return speech.Play(1, volume);
}

void SndStopSpeech()
{
    if (!SndIsReady() || !soundManager->Speech()) return;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    soundManager->Speech()->Stop();
    soundManager->Speech()->ClearPlayingFlag();
}

bool SndIsSpeechPlaying()
{
    if (!SndIsReady() || !soundManager->Speech()) return false;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    return soundManager->Speech()->IsPlaying();
}

// ------------------------------------------------------------------ saved music

void SndSaveMusic()
{
    if (!SndIsMusicReady()) return;
    std::lock_guard<std::recursive_mutex> lock(soundManager->Lock());
    const MusicStream& m = *soundManager->Music();
    // The plays still left are saved, not the original count: a track started with 3 that has
    // reached its end once is saved with 2. The volume is the track's own, without fade or
    // attenuation. An empty name marks that nothing is saved.
    if (m.IsPlaying())
        savedMusic = SavedMusic{m.Name(), m.PlaysLeft(), m.Volume()};
    else
        savedMusic.name.clear();
}

void SndRestoreMusic()
{
    // The saved entry is kept, so it can be restored again. The position within the track is not
    // part of it.
    if (!SndIsMusicReady() || savedMusic.name.empty()) return;
    soundManager->PlayMusic(savedMusic.name.c_str(), savedMusic.count, savedMusic.volume);
}

SavedMusic SndSavedMusic() { return savedMusic; }

// ------------------------------------------------------------------ the thread

bool SndStartThread()
{
    if (threadRunning) return true;
    {
        std::lock_guard<std::mutex> lock(threadLock);
        // After an earlier stop the flag is still set, and a new thread would leave its loop at
        // once.
        threadStop = false;
    }
    notifyThread = std::thread(SndNotifyThread);
    threadRunning = true;
    return true;
}

void SndStopThread()
{
    if (!threadRunning) return;
    {
        std::lock_guard<std::mutex> lock(threadLock);
        // Set under the lock so that the thread cannot miss it between testing the condition and
        // going to sleep.
        threadStop = true;
    }
    threadWake.notify_all();
    // Waits for a Pump in progress, so the caller must not hold a lock that Pump needs, nor be the
    // thread itself.
    notifyThread.join();
    threadRunning = false;
}

bool SndThreadRunning() { return threadRunning; }
