// Loading a shared library at run time and finding a function in it (the render device).
// A loaded library stays loaded for the life of the process: code from it may still run.
#pragma once

#include <string>

namespace platform {

// Loads the shared library at path (a bare name is searched the system's way), binding every
// symbol now and keeping its symbols to itself. Null when it cannot be loaded, with *error
// (when given) holding the loader's reason.
void* OpenSharedLibrary(const std::string& path, std::string* error = nullptr);

// The address of an exported symbol of a library OpenSharedLibrary loaded; null when absent.
void* SharedLibrarySymbol(void* library, const char* name);

} // namespace platform
