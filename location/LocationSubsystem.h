// The locations plugged into the engine: the active location's tick, render and editor overlay
// for the frame loop, the collision solids' script functions, the Background's link to the
// active location (its margins switch the location on and off, its "trn" keyword loads one), and
// the least of the game flow's per-frame work (the LocationHost's update) until the game flow
// installs its own.
//
// The program's entry calls InstallLocations once before the engine starts.
#pragma once

// Installs the location services into the engine core and the Background.
void InstallLocations();
// Removes them again (tests).
void UninstallLocations();
