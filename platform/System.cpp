/*
 * Answers questions about the host, user and process from system calls, /proc/self and the
 * environment. Each function asks afresh and caches nothing, and failures become an empty result
 * or a fallback value. The one function that changes anything derives its number from the
 * processor count and puts it in the environment.
 */
#include "platform/System.h"

#include <limits.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

std::string HostName()
{
    // HOST_NAME_MAX is the kernel's bound; a name that fills the buffer is still terminated.
    char host[HOST_NAME_MAX + 1] = {};
    // The size passed leaves out the last byte, which stays zero from the initialiser and so ends
    // a name that fills the rest.
    if (::gethostname(host, sizeof host - 1) != 0) return std::string();
    return std::string(host);
}

std::string UserName()
{
    char user[LOGIN_NAME_MAX + 1] = {};
    if (::getlogin_r(user, sizeof user - 1) == 0) return std::string(user);
    return EnvironmentVariable("USER").value_or(std::string());
}

std::string SystemVersion()
{
    struct utsname system {};
    if (::uname(&system) != 0) return std::string();
    return std::string(system.sysname) + " " + system.release;
}

std::string ProgramDirectory()
{
    std::vector<char> buf(PATH_MAX + 1);
    // readlink adds no terminator, so the string is built from the returned length;
    // "/opt/game/run" then becomes "/opt/game".
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    path.resize(slash);
    return path;
}

std::string ProgramArguments()
{
    // Appending by count keeps the zero bytes between arguments, which a C string copy would stop
    // at.
    std::string data;
    if (std::FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, got);
        std::fclose(f);
    }
    return data;
}

std::optional<std::string> EnvironmentVariable(const char* name)
{
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value) return std::nullopt;
    return std::string(value);
}

int UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity call fails when the kernel's mask is larger than cpu_set_t; the online count
    // serves then.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

void LeaveTheMainThreadAProcessor()
{
    // With 4 usable processors this is "3"; the final 0 of setenv keeps a value already set.
    const std::string threads = std::to_string(UsableProcessorCount() - 1);
    ::setenv("LP_NUM_THREADS", threads.c_str(), 0);
}

} // namespace platform
