// Weather: the script-driven rain and snow (fx/Rain.h, fx/Snow.h), what they share, and the
// current rain and snow the engine advances once per frame.
//
// Both keep a fixed ring of drops or flakes. New ones appear at a set frequency over a square
// around the ground point under the middle of the screen, move by fixed displacements per update
// (world units per update, not per second) and splash or settle at a ground level. Their random
// draws are the particle systems' RandomBetween (fx/ParticleSystem.h), in [lo, hi).
#pragma once

#include <cstdint>

#include "core/math/Matrix.h"

class Rain;
class Snow;

namespace weather {

// The number of emissions due when the engine's time is `now`, the next one being due at
// start + clock and one every `interval` after that; at most `capacity`: the clock is moved on
// past the ones that would only have been overwritten in the ring. A frequency of 0 or less (or
// not a number) gives an interval of infinity: one emission after a start and none after it.
int DueEmissions(double start, double& clock, float frequency, double now, int capacity);

// The spawn square under the middle of the screen at the given height: its centre and its
// "radius" (the distance from the centre to the point under the screen's top left corner).
void SpawnSquare(float height, Vector3* centre, float* radius);

// The current rain and snow: the last ones the script functions made (null when none or when that
// one was destroyed). Not owned.
Rain* CurrentRain();
Snow* CurrentSnow();
void SetCurrentRain(Rain* rain);
void SetCurrentSnow(Snow* snow);

// The per-frame step: the current snow, then the current rain, one update each.
void UpdateCurrent();

} // namespace weather
