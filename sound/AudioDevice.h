// The one audio device of the engine: an OpenAL device with one context made current for the
// whole process. The positional sound system and the 2D sound manager both play through it, so it
// is shared: each acquires it and releases it, and it closes when the last user lets go.
//
// The 2D mixer's stream must not follow the positional listener (its volume, place and direction).
// It plays in the same context as a source at the listener (relative, at the origin, not
// attenuated, its two channels straight to the speakers), which no place or direction of the
// listener moves, and the positional system's volume is set on its own sources instead of on the
// listener (SoundSource::SetSystemGain). One context, not one each: OpenAL-soft sets up and writes
// 256 voices for every context it makes (about 8 MB), tens of milliseconds of start-up each.
//
// Opening the device is still most of the sound's start-up. PrepareAudioDevice, called once at
// program start, does it on a thread of its own while the main thread makes the window and the GL
// context; the first AcquireAudioDevice waits for it and takes what it made.
//
// Tests hand in a device of their own (OpenAL-soft's loopback device, which renders only when
// asked and is therefore deterministic) with UseAudioDevice before the users acquire it; such a
// device is not closed here.
//
// Main thread only (prepare, acquire, release); OpenAL calls themselves may come from any thread.
#pragma once

#include <AL/alc.h>

// Starts opening the default device and its context on a thread of its own; nothing when it is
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
// the default device. Null pointers go back to the default. Only while nobody holds the device.
void UseAudioDevice(ALCdevice* device, ALCcontext* context);

// Whether the open context offers an extension of the AL (AL_SOFT_direct_channels ...).
bool AudioHasExtension(const char* name);
