/*
 * Keeps the out-of-memory port in one file-local slot that the getter and setter share.
 */
#include "core/math/OutOfMemoryPort.h"

#include "core/base/PortSlot.h"

namespace ports {
namespace {
PortSlot<OutOfMemoryPort> outOfMemory;
} // namespace

OutOfMemoryPort& OutOfMemory() { return outOfMemory.Get(); }
void SetOutOfMemoryPort(OutOfMemoryPort* port) { outOfMemory.Set(port); }
} // namespace ports
