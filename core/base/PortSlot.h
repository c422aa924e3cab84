// The slot behind every port: the installed object, or the port's own do-nothing default while
// none is installed. Installing null restores the default; the installed object is not owned.
#pragma once

template <class Port>
class PortSlot {
public:
    Port& Get() { return *current_; }
    void Set(Port* port) { current_ = port ? port : &fallback_; }

private:
    Port fallback_;
    Port* current_ = &fallback_;
};
