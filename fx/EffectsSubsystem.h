// The effects plugged into the engine through its effects port: the effect cache for the scene
// objects (FX points), effects spawned into a location's live list and reached through handles,
// and the live list of every new location.
//
// A handle the port hands out (EffectHandle) is an FxHandle packed into one word: the serial of
// the list and the effect's id in it. It never points at the effect, so a handle whose effect the
// list has deleted (it ended, was killed, the location was cleared or destroyed) answers "not
// running" and every operation on it does nothing.
//
// The program's entry installs EffectsSubsystem() as the effects port before the engine starts.
#pragma once

#include "core/engine/EffectsPort.h"
#include "fx/FxHandle.h"

EffectsPort& EffectsSubsystem();

// The port's handle of a listed effect and back.
EffectHandle ToEffectHandle(FxHandle handle);
FxHandle FromEffectHandle(EffectHandle handle);
