// The trace log. `Log` is the do-nothing base sink with Printf; `FileLog` writes
// every text to the debugger output (on Linux: a replaceable sink, stderr by default) and, when
// a file is set, to that file. `traceLog` points at the engine's one FileLog, which is constant-
// initialised (usable before any other static object is constructed) and torn down last.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/Exception.h" // ENGINE_PRINTF

class Log {
public:
    static constexpr int kBufferSize = 1024; // Printf formats into this many bytes (1023 chars)

    constexpr Log() = default;
    virtual ~Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // path may be null; mode 'a'/'A' appends (never creates), anything else creates/truncates.
    virtual void Open(const char* path, char mode, bool keepOpen);
    virtual void Close();
    virtual void Flush();
    virtual void Write(const char* text);

    // Formats into 1024 bytes (an over-long text is cut at 1023 characters) and calls Write.
    // Never pass outside text as the format: use Printf("%s", text).
    void Printf(const char* format, ...) ENGINE_PRINTF(2, 3);
};

class FileLog : public Log {
public:
    static constexpr int kMaxPath = 259;

    constexpr FileLog() = default;
    ~FileLog() override;

    // Without keepOpen the file is reopened (never created) for every write by its path, and a
    // symlink put in its place since is not followed; a path longer than kMaxPath characters is
    // kept open instead. Opening never waits: a FIFO without a reader is a file that cannot be
    // opened.
    void Open(const char* path, char mode, bool keepOpen) override;
    void Close() override;
    void Flush() override;
    void Write(const char* text) override;

    bool IsEnabled() const { return enabled_.load(std::memory_order_acquire); }

    // The "debugger output" every FileLog writes to. Default: stderr. A null sink discards.
    // Set before threads start writing (tests and the entry point); the pointer is atomic.
    using DebugSink = void (*)(const char* text);
    static void SetDebugOutput(DebugSink sink);
    static DebugSink GetDebugOutput();

private:
    char path_[kMaxPath + 1] = {};
    std::atomic<bool> enabled_{false};
    int descriptor_ = -1;
    std::mutex lock_;
};

// The text as the trace log writes it: every byte that is no text (a control character other than
// tab and line feed, a byte that is no part of a UTF-8 character, a control character of U+0080
// to U+009F) as \xNN. Names and values the log quotes come from files and scripts: random bytes
// or a terminal's escape reach no terminal and no log file as they are. FileLog::Write shows
// every text so.
std::string PrintableLogText(std::string_view text);

// "Date: mm/dd/yy Time: hh:mm:ss" of the local time now: the date line of the trace log's header
// and of every script error record.
std::string LogDateLine();

// The engine's one trace log. Constant-initialised: valid from the very start of the program.
extern FileLog* const traceLog;
