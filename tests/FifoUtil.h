// A FIFO planted where a file is expected, for tests that the engine refuses it instead of
// waiting in open. Should the code under test block after all, a rescuer opens the FIFO from the
// other side after a grace period (so the test ends instead of hanging the suite) and records
// that it had to: the test then fails on Rescued().
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
    std::filesystem::path path_;
    bool ok_ = false;
    std::atomic<bool> rescued_{false};
    bool stop_ = false;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread rescuer_;
};

} // namespace testutil
