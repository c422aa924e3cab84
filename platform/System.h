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

// The running program's command line as the kernel keeps it: each argument followed by a zero
// byte (empty when it cannot be read).
std::string ProgramArguments();

// The value of an environment variable; nothing when it is not set (an empty value is a value).
std::optional<std::string> EnvironmentVariable(const char* name);

// How many processors this process may run on: its affinity mask (`taskset` narrows it), else
// the processors online; at least 1.
int UsableProcessorCount();

// Mesa's software rasteriser starts a thread per processor beside the program's main thread:
// on two processors three busy threads take turns, and a frame whose rasteriser thread lost its
// processor waits a time slice for it (in a minute of the demo one frame in a hundred took more
// than twice the median). Sets LP_NUM_THREADS to one less than the usable processors (0 on one:
// the rasteriser draws on the calling thread), unless the environment already sets it. Call it
// before the GL driver starts; other drivers ignore the variable.
void LeaveTheMainThreadAProcessor();

} // namespace platform
