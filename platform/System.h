// What the operating system tells about the machine, the user and the running program, and the
// process environment. Nothing here fails: what cannot be found is empty.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The machine's network name, whole.
std::string HostName();

// The name the user logged in with; $USER when the process has no login (no terminal, a
// container); empty when neither is known.
std::string UserName();

// The kernel's name and release, "Linux 6.1.0-18-amd64".
std::string SystemVersion();

// The directory of the running program's executable, without a trailing "/".
std::string ProgramDirectory();

// The value of an environment variable; nothing when it is not set (an empty value is a value).
std::optional<std::string> EnvironmentVariable(const char* name);

} // namespace platform
