// Where the 2D sound manager hears positioned sounds from: the listening point and view direction
// of the current location's camera. Locations are built above the sound side, so they install
// their answer here once; the default knows no location, and positioned sounds then keep the
// volume and pan they were given.
#pragma once

#include "sound/SoundUnits.h"

class SoundListener {
public:
    virtual ~SoundListener() = default;
    // The current location's listener; false when no location is current.
    virtual bool CurrentListener(ListenerView* /*out*/) { return false; }
};

// Installs the listener (not owned); null restores the default.
void SetSoundListener(SoundListener* listener);
SoundListener& CurrentSoundListener();
