// The trace log.
#include "core/base/Log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

void StderrSink(const char* text)
{
    std::fputs(text, stderr);
}

std::atomic<FileLog::DebugSink> debugSink{&StderrSink};

// Writes all of text to fd, retrying partial writes and interrupted calls.
void WriteAll(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = ::write(fd, text, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // a failing log file is ignored
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Opens without waiting: a FIFO with no reader fails at once instead of stalling the program.
int OpenLogFile(const char* path, char mode, int extraFlags = 0)
{
    int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extraFlags;
    if (mode == 'a' || mode == 'A')
        flags |= O_APPEND; // append, never create
    else
        flags |= O_CREAT | O_TRUNC;
    int fd;
    do {
        fd = ::open(path, flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace

// ------------------------------------------------------------------ Log

void Log::Open(const char*, char, bool) {}
void Log::Close() {}
void Log::Flush() {}
void Log::Write(const char*) {}

void Log::Printf(const char* format, ...)
{
    char buffer[kBufferSize];
    buffer[0] = '\0';
    if (format) {
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    buffer[kBufferSize - 1] = '\0';
    Write(buffer);
}

// ------------------------------------------------------------------ FileLog

FileLog::~FileLog()
{
    FileLog::Close();
}

void FileLog::SetDebugOutput(DebugSink sink)
{
    debugSink.store(sink, std::memory_order_release);
}

FileLog::DebugSink FileLog::GetDebugOutput()
{
    return debugSink.load(std::memory_order_acquire);
}

void FileLog::Open(const char* path, char mode, bool keepOpen)
{
    Close(); // through the virtual table: a derived log closes its own way
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (path && path[0] != '\0') {
            int fd = OpenLogFile(path, mode);
            if (fd >= 0) {
                const std::size_t n = std::strlen(path);
                if (keepOpen || n > static_cast<std::size_t>(kMaxPath)) {
                    // A path too long to keep for the per-write appends stays open instead: a
                    // cut name would append to some other file.
                    descriptor_ = fd;
                } else {
                    ::fdatasync(fd);
                    ::close(fd);
                    std::memcpy(path_, path, n);
                    path_[n] = '\0';
                }
            }
            // A file that cannot be opened is ignored: the debugger output still gets the text.
        }
    }
    enabled_.store(true, std::memory_order_release);
}

void FileLog::Close()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0) {
        ::fdatasync(descriptor_);
        ::close(descriptor_);
    }
    path_[0] = '\0';
    enabled_.store(false, std::memory_order_release);
    descriptor_ = -1;
}

void FileLog::Flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0) ::fdatasync(descriptor_);
}

void FileLog::Write(const char* text)
{
    if (!enabled_.load(std::memory_order_acquire) || !text) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (DebugSink sink = debugSink.load(std::memory_order_acquire)) sink(text);
    if (descriptor_ >= 0) {
        WriteAll(descriptor_, text);
    } else if (path_[0] != '\0') {
        // Per-write append: open (never create), write, close. The page cache keeps the text
        // across a crash of the process; an fsync per trace line would make logging crawl.
        // A symlink put in the file's place since Open is not followed.
        int fd = OpenLogFile(path_, 'a', O_NOFOLLOW);
        if (fd >= 0) {
            WriteAll(fd, text);
            ::close(fd);
        }
    }
}

std::string LogDateLine()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16], clock[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return std::string("Date: ") + date + " Time: " + clock;
}

// ------------------------------------------------------------------ traceLog
//
// Constant-initialised, so it is usable before any dynamic initialisation; its destructor is
// registered at the highest user priority, so it runs after every other static destructor.
namespace {
[[gnu::init_priority(101)]] constinit FileLog theTraceLog;
} // namespace

FileLog* const traceLog = &theTraceLog;
