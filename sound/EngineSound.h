// The sound side as the engine sees it: the SoundServices of core/engine/Services.h over the
// positional sound system, the 2D sound manager and the AVI player. The program's entry installs
// it once before the engine starts.
#pragma once

void InstallSoundServices();
