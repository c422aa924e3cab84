/*
 * Keeps the installed listener pointer, falling back to a default that answers false.
 */
#include "sound/SoundListener.h"

namespace {
SoundListener defaultListener;
SoundListener* installed = nullptr;
} // namespace

void SetSoundListener(SoundListener* listener) { installed = listener; }

SoundListener& CurrentSoundListener() { return installed ? *installed : defaultListener; }
