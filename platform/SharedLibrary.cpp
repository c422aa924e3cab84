/*
 * Wraps dlopen and dlsym: the handle from the first function is what the second searches, and
 * failure in either comes back as null.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

void* OpenSharedLibrary(const std::string& path, std::string* error)
{
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        // dlerror may itself return null, which a std::string cannot be assigned from.
        const char* reason = ::dlerror();
        *error = reason ? reason : "cannot be loaded";
    }
    return library;
}

void* SharedLibrarySymbol(void* library, const char* name)
{
    if (!library || !name) return nullptr;
    return ::dlsym(library, name);
}

} // namespace platform
