// Every port the engine core reads, in one include: for the program's entry, which installs them,
// and for whoever puts them all back to their defaults.
#pragma once

#include "core/engine/DisplayPort.h"
#include "core/engine/EffectsPort.h"
#include "core/engine/GameFlowPort.h"
#include "core/engine/GraphicsPort.h"
#include "core/engine/GuiPort.h"
#include "core/engine/LocationsPort.h"
#include "core/engine/ObjectsPort.h"
#include "core/engine/SoundPort.h"

namespace ports {
// Every port declared in the engine core back to its default.
void ResetEnginePorts();
} // namespace ports
