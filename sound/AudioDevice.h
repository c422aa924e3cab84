// The one audio device of the engine: an OpenAL device with one context made current for the
// whole process. The positional sound system and the 2D sound manager both play through it, so it
// is shared: each acquires it and releases it, and it closes when the last user lets go.
//
// The 2D mixer's stream must not follow the positional listener (its gain, place and direction):
// it plays in an extra context of its own on the same device, made current for the calling thread
// only while it is fed (ScopedAudioContext).
//
// Opening the default device is most of the sound's start-up: OpenAL-soft sets up 256 voices for
// every context and writes all of them (about 8 MB a context), tens of milliseconds on this
// machine's fresh pages. PrepareAudioDevice, called once at program start, does that on a thread
// of its own (the device, its context and the 2D stream's context) while the main thread makes the
// window and the GL context; the first AcquireAudioDevice waits for it and takes what it made.
//
// Tests hand in a device of their own (OpenAL-soft's loopback device, which renders only when
// asked and is therefore deterministic) with UseAudioDevice before the users acquire it; such a
// device is not closed here.
//
// Main thread only (acquire, release, extra contexts); OpenAL calls themselves may come from any
// thread.
#pragma once

#include <AL/alc.h>

// Starts opening the default device and its contexts on a thread of its own; nothing when it is
// already started, or while the device is held. What it made is closed at program exit when
// nobody takes it.
void PrepareAudioDevice();

// Opens the default device and its context on the first call (later calls only count): the
// device PrepareAudioDevice opened when it was started, else a new one. False when there is no
// device: the caller runs silent. Messages go to the trace log.
bool AcquireAudioDevice();
// Drops one use; the last one destroys the context and closes the device.
void ReleaseAudioDevice();
// Whether a context is current.
bool AudioDeviceOpen();

// Makes device and context (not owned) the ones AcquireAudioDevice hands out, instead of opening
// the default device; attributes (zero-terminated, copied) are those the context was made with: a
// loopback device needs them for every further context. Null pointers go back to the default.
// Only while nobody holds the device.
void UseAudioDevice(ALCdevice* device, ALCcontext* context, const ALCint* attributes);

// A further context on the open device; null when there is no device or no way to make a context
// current per thread. Destroy it before the device's last user lets go.
ALCcontext* CreateExtraAudioContext();
void DestroyExtraAudioContext(ALCcontext* context);

// Makes context current for this thread for the scope (null: nothing changes).
class ScopedAudioContext {
public:
    explicit ScopedAudioContext(ALCcontext* context);
    ~ScopedAudioContext();
    ScopedAudioContext(const ScopedAudioContext&) = delete;
    ScopedAudioContext& operator=(const ScopedAudioContext&) = delete;

private:
    bool set_ = false;
    ALCcontext* previous_ = nullptr;
};

// Whether the context current for this thread offers an extension of the AL
// (AL_SOFT_direct_channels ...).
bool AudioHasExtension(const char* name);
