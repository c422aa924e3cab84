// Watches a directory for anything opening its files or listing it (inotify), for tests that a
// file outside the game and save directories is never opened, not even to be refused.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testutil {

class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& directory)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watch_(fd_ >= 0 ? inotify_add_watch(fd_, directory.c_str(), IN_OPEN) : -1)
    {}
    ~OpenWatch()
    {
        if (fd_ >= 0) close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watching() const { return watch_ >= 0; }
    // The names opened since the watch began ("." for the directory itself).
    std::vector<std::string> Opened() const
    {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                names.push_back(event->len > 0 ? std::string(event->name) : std::string("."));
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
    int watch_;
};

} // namespace testutil
