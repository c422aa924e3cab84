#include "core/math/Ticker.h"

#include <cmath>
#include <cstdint>

#include "core/base/Time.h"

FpsCounter fpsCounter;
Ticker logicTicker;

double MathClockTime() { return GetTime(); }

void Ticker::Start(double rate)
{
    state_ = (rate == 0.0) ? kAlternateTick : kRunning;
    ticks_ = 0;
    rate_ = rate;
    startTime_ = Now();
}

void Ticker::Restart() { Start(rate_); }

bool Ticker::Tick()
{
    if (state_ > kAlternateSkip) return false;
    if (state_ == kAlternateTick) {
        state_ = kAlternateSkip;
        return true;
    }
    if (state_ == kAlternateSkip) {
        state_ = kAlternateTick;
        return false;
    }

    // Due ticks, truncated towards zero. The clamp keeps the conversion defined for absurd
    // elapsed times (anything that large restarts below); a negative elapsed time (a clock
    // that went back) makes nothing due.
    double dueExact = (Now() - startTime_) * rate_;
    if (!(dueExact == dueExact)) dueExact = 0.0; // NaN
    if (dueExact > 2147483647.0) dueExact = 2147483647.0;
    if (dueExact < -2147483648.0) dueExact = -2147483648.0;
    const std::int64_t due = static_cast<std::int32_t>(dueExact);

    if (static_cast<std::int64_t>(ticks_) < due) {
        ++ticks_;
        return true;
    }
    if (due > kRestartAfter) Restart();
    return false;
}

void FpsCounter::Update()
{
    const double now = time_ ? time_() : MathClockTime();
    if (now - windowStart_ < kWindow) {
        ++frames_;
        return;
    }
    fps_ = frames_;
    frames_ = 0;
    windowStart_ = now;
}
