// The fixed-rate logic clock and the frame-rate counter.
//
// Ticker: a tick is due while fewer ticks have been issued than the elapsed time times the
// rate. The caller calls Tick in a loop until it returns false; every due tick is issued, so a
// stall produces a burst unless the ticker is restarted. When more than 1,000,000 ticks are due
// and all have been issued, the ticker restarts (keeps the numbers bounded over long runs).
// A rate of exactly 0 selects the alternating mode: Tick returns true, false, true, false...
//
// Both read the engine clock (GetTime, seconds since engine start). A different time source
// can be installed per object (tests, replays).
#pragma once

#include <cstdint>

using TimeSourceFn = double (*)();

// The engine clock these classes read by default.
double MathClockTime();

class Ticker {
public:
    enum State : std::uint32_t {
        kRunning = 0,
        kAlternateTick = 3, // the next Tick returns true
        kAlternateSkip = 4, // the next Tick returns false
        kStopped = 8,
    };
    static constexpr std::int64_t kRestartAfter = 1000000;

    constexpr Ticker() = default;

    // State running (or alternating for a rate of exactly 0), no ticks issued, start now.
    void Start(double rate);
    // Start with the stored rate.
    void Restart();
    // Whether one more tick is due; counts it.
    bool Tick();

    std::uint32_t GetState() const { return state_; }
    std::uint32_t TicksIssued() const { return ticks_; }
    double Rate() const { return rate_; }
    double StartTime() const { return startTime_; }

    // Null selects the engine clock.
    void SetTimeSource(TimeSourceFn source) { time_ = source; }

private:
    double Now() const { return time_ ? time_() : MathClockTime(); }

    std::uint32_t state_ = kStopped;
    std::uint32_t ticks_ = 0;
    double rate_ = 0.0;
    double startTime_ = 0.0;
    TimeSourceFn time_ = nullptr;
};

// Counts rendered frames and publishes the count as the frame rate every 1.001 seconds.
class FpsCounter {
public:
    static constexpr double kWindow = 1.001;

    constexpr FpsCounter() = default;

    // Call once per rendered frame. The frame that closes a window is not counted.
    void Update();

    std::uint32_t Fps() const { return fps_; }
    std::uint32_t FramesInWindow() const { return frames_; }
    double WindowStart() const { return windowStart_; }

    void SetTimeSource(TimeSourceFn source) { time_ = source; }

private:
    double windowStart_ = 0.0;
    std::uint32_t frames_ = 0;
    std::uint32_t fps_ = 0;
    TimeSourceFn time_ = nullptr;
};

// The engine's frame counter (read by the script function GetFPS).
extern FpsCounter fpsCounter;
// The ticker of the fixed-rate logic of the main loop (started at 20 ticks per second).
extern Ticker logicTicker;
