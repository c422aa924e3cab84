// The trace log.
#include "core/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/FileDescriptor.h"

namespace {

void StderrSink(const char* text) { std::fputs(text, stderr); }

std::atomic<FileLog::DebugSink> debugSink{&StderrSink};

// A failing log file is ignored: the debugger output still gets the text.
void WriteText(int fd, const char* text) { platform::WriteAll(fd, text, std::strlen(text)); }

// Mode 'a' appends and never creates; any other mode creates or truncates.
bool IsAppendMode(char mode) { return mode == 'a' || mode == 'A'; }

bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F; }

// The length of the UTF-8 sequence of a character that is no control character at text[at], or
// 0 when the bytes there are none (a stray or missing continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a control character of U+0080 to U+009F).
std::size_t ShownCharacterLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return IsControl(lead) ? 0 : 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

} // namespace

std::string PrintableLogText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = ShownCharacterLength(text, at)) {
            shown.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at]));
        shown += escaped;
        ++at;
    }
    return shown;
}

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

FileLog::~FileLog() { FileLog::Close(); }

void FileLog::SetDebugOutput(DebugSink sink) { debugSink.store(sink, std::memory_order_release); }

FileLog::DebugSink FileLog::GetDebugOutput() { return debugSink.load(std::memory_order_acquire); }

void FileLog::Open(const char* path, char mode, bool keepOpen)
{
    Close(); // through the virtual table: a derived log closes its own way
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (path && path[0] != '\0') {
            int fd = platform::OpenForLogging(path, IsAppendMode(mode));
            if (fd >= 0) {
                const std::size_t n = std::strlen(path);
                if (keepOpen || n > static_cast<std::size_t>(kMaxPath)) {
                    // A path too long to keep for the per-write appends stays open instead: a
                    // cut name would append to some other file.
                    descriptor_ = fd;
                } else {
                    platform::SyncData(fd);
                    platform::CloseDescriptor(fd);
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
        platform::SyncData(descriptor_);
        platform::CloseDescriptor(descriptor_);
    }
    path_[0] = '\0';
    enabled_.store(false, std::memory_order_release);
    descriptor_ = -1;
}

void FileLog::Flush()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0) platform::SyncData(descriptor_);
}

void FileLog::Write(const char* text)
{
    if (!enabled_.load(std::memory_order_acquire) || !text) return;
    const std::string shown = PrintableLogText(text);
    text = shown.c_str();
    std::lock_guard<std::mutex> guard(lock_);
    if (DebugSink sink = debugSink.load(std::memory_order_acquire)) sink(text);
    if (descriptor_ >= 0) {
        WriteText(descriptor_, text);
    } else if (path_[0] != '\0') {
        // Per-write append: open (never create), write, close. The page cache keeps the text
        // across a crash of the process; an fsync per trace line would make logging crawl.
        // A symlink put in the file's place since Open is not followed.
        int fd = platform::OpenForLogging(path_, true, true);
        if (fd >= 0) {
            WriteText(fd, text);
            platform::CloseDescriptor(fd);
        }
    }
}

std::string LogDateLine()
{
    const std::tm local = platform::LocalTime(std::time(nullptr));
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
