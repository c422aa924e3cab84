// The clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/Exception.h"
#include "core/base/Time.h"
#include "platform/Clock.h"

TEST(Time, GrowsMonotonically)
{
    // The first call happened at static construction (the command line starts the clock).
    double a = GetTime();
    EXPECT_GE(a, 0.0);
    double last = a;
    for (int i = 0; i < 10000; ++i) {
        double t = GetTime();
        ASSERT_GE(t, last);
        last = t;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double b = GetTime();
    EXPECT_GE(b - a, 0.015);
    EXPECT_LT(b - a, 5.0);
}

TEST(Time, RestoresFpuControlWord)
{
    unsigned before = GetFpuControl();
    GetTime();
    EXPECT_EQ(GetFpuControl(), before);
}

TEST(Time, IsWallTimeNotCpuTime)
{
    // A sleeping thread uses no CPU; clock() would not advance.
    double a = GetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(GetTime() - a, 0.045);
}

TEST(PlatformClock, UnitsAgree)
{
    auto ns = platform::MonotonicNanoseconds();
    double s = platform::MonotonicSeconds();
    EXPECT_NEAR(s, static_cast<double>(ns) * 1e-9, 0.5);
    auto ms1 = platform::MonotonicMilliseconds32();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto ms2 = platform::MonotonicMilliseconds32();
    EXPECT_GE(static_cast<std::uint32_t>(ms2 - ms1), 9u);
}
