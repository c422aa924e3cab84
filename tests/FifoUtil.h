// A FIFO planted where a file is expected, for tests that the engine refuses it instead of
// waiting in open. Should the code under test block after all, a rescuer opens the FIFO from the
// other side (so the test ends instead of hanging the suite) and records that it had to: the test
// then fails on Rescued(). The rescuer steps in only once the grace period is over and a thread of
// this process or of one of its children is found blocked opening a FIFO (its kernel wait channel):
// a game that is merely slow to start on a loaded machine is not taken for one that waits.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace testutil {

class ScopedFifo {
public:
    explicit ScopedFifo(const std::filesystem::path& path, std::chrono::seconds grace = std::chrono::seconds(10))
        : path_(path)
    {
        std::filesystem::create_directories(path.parent_path());
        ok_ = ::mkfifo(path.c_str(), 0600) == 0;
        rescuer_ = std::thread([this, grace] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (cv_.wait_for(lock, grace, [this] { return stop_; })) return;
            while (!SomeoneWaitsOnAFifo())
                if (cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stop_; })) return;
            rescued_ = true;
            // Both ends at once never blocks; held briefly so a blocked reader or writer gets
            // through its open, then closed so its read sees the end.
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK);
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (fd >= 0) ::close(fd);
                lock.lock();
                cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
            }
        });
    }
    ~ScopedFifo()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        rescuer_.join();
    }
    ScopedFifo(const ScopedFifo&) = delete;
    ScopedFifo& operator=(const ScopedFifo&) = delete;

    bool Made() const { return ok_; }
    // True when something waited on the FIFO long enough to need the rescuer.
    bool Rescued() const { return rescued_; }
    // Whether the path is still a FIFO (nothing replaced it).
    bool StillThere() const
    {
        struct stat st {};
        return ::lstat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

private:
    // A thread blocked opening a FIFO waits in this kernel channel until the other side opens it
    // (a blocking open is how code that does not refuse FIFOs gets stuck on one).
    static bool WaitsOnAFifo(const std::filesystem::path& task)
    {
        std::ifstream in(task / "wchan");
        std::string channel;
        std::getline(in, channel);
        return channel == "wait_for_partner";
    }
    static bool AnyTaskWaits(const std::filesystem::path& process)
    {
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator(process / "task", ec))
            if (WaitsOnAFifo(task.path())) return true;
        return false;
    }
    // A thread of this process, or of a process it started, is blocked opening a FIFO.
    static bool SomeoneWaitsOnAFifo()
    {
        if (AnyTaskWaits("/proc/self")) return true;
        const std::string self = std::to_string(::getpid());
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            // /proc/<pid>/stat: "pid (comm) state ppid ...": the parent follows the last ')'.
            std::ifstream in(entry.path() / "stat");
            std::string stat;
            std::getline(in, stat);
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos || close + 4 >= stat.size()) continue;
            const std::size_t start = close + 4;
            const std::string parent = stat.substr(start, stat.find(' ', start) - start);
            if (parent == self && AnyTaskWaits(entry.path())) return true;
        }
        return false;
    }

    std::filesystem::path path_;
    bool ok_ = false;
    std::atomic<bool> rescued_{false};
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread rescuer_;
};

} // namespace testutil
