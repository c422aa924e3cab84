// The port of running out of memory: what the chunked pools call when the heap is exhausted (the
// engine above turns it into its out-of-memory error, which ends the run with the localised
// text).
//
// This header is compiled into the render-device library as well: standard headers only. The
// default returns, and a pool whose call returns aborts the program: the render-device library
// has no engine to report to. The program's entry installs the engine's
// (SetOutOfMemoryPort); not owned, null restores the default.
#pragma once

class OutOfMemoryPort {
public:
    virtual ~OutOfMemoryPort() = default;
    // Must not return (it throws or ends the program).
    virtual void OutOfMemory() {}
};

namespace ports {
OutOfMemoryPort& OutOfMemory();
void SetOutOfMemoryPort(OutOfMemoryPort* port);
} // namespace ports
