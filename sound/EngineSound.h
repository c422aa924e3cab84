// The sound side as the engine sees it: the sound port over the positional sound system, the 2D
// sound manager and the AVI player. The program's entry installs it (ports::SetSoundPort) once
// before the engine starts.
#pragma once

#include "core/engine/SoundPort.h"

SoundPort& SoundSubsystem();
