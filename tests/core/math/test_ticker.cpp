#include <gtest/gtest.h>

#include "core/math/Ticker.h"

namespace {

double fakeNow = 0.0;
double FakeTime() { return fakeNow; }

int DrainTicks(Ticker& t)
{
    int n = 0;
    while (t.Tick()) ++n;
    return n;
}

class TickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeNow = 0.0;
        ticker.SetTimeSource(FakeTime);
    }
    Ticker ticker;
};

TEST_F(TickerTest, ConstructedStopped)
{
    EXPECT_EQ(ticker.GetState(), Ticker::kStopped);
    EXPECT_EQ(ticker.TicksIssued(), 0u);
    fakeNow = 100.0;
    EXPECT_FALSE(ticker.Tick());
}

TEST_F(TickerTest, TwentyHertzIssuesEveryDueTickAndCatchesUpAfterAGap)
{
    ticker.Start(20.0);
    EXPECT_EQ(ticker.GetState(), Ticker::kRunning);
    fakeNow = 0.049;
    EXPECT_EQ(DrainTicks(ticker), 0);
    fakeNow = 0.06;
    EXPECT_EQ(DrainTicks(ticker), 1);
    fakeNow = 1.01;
    EXPECT_EQ(DrainTicks(ticker), 19);
    EXPECT_EQ(ticker.TicksIssued(), 20u);
    fakeNow = 3.01; // a two-second stall: all forty ticks come in one loop
    EXPECT_EQ(DrainTicks(ticker), 40);
    EXPECT_EQ(ticker.TicksIssued(), 60u);
}

TEST_F(TickerTest, ZeroRateAlternates)
{
    ticker.Start(0.0);
    EXPECT_EQ(ticker.GetState(), Ticker::kAlternateTick);
    const bool expected[] = {true, false, true, false, true};
    for (bool e : expected) EXPECT_EQ(ticker.Tick(), e);
    ticker.Restart();
    EXPECT_TRUE(ticker.Tick());
}

TEST_F(TickerTest, RestartsOnceMoreThanAMillionTicksWereDue)
{
    fakeNow = 5.0;
    ticker.Start(1000000.0);
    fakeNow = 6.5; // 1,500,000 due
    EXPECT_EQ(DrainTicks(ticker), 1500000);
    // The false that ended the loop restarted the ticker at the current time.
    EXPECT_EQ(ticker.TicksIssued(), 0u);
    EXPECT_DOUBLE_EQ(ticker.StartTime(), 6.5);
    EXPECT_EQ(ticker.Rate(), 1000000.0);
    fakeNow = 6.5000015;
    EXPECT_EQ(DrainTicks(ticker), 1);
}

TEST_F(TickerTest, NoRestartAtExactlyAMillion)
{
    ticker.Start(1000000.0);
    fakeNow = 1.0;
    EXPECT_EQ(DrainTicks(ticker), 1000000);
    EXPECT_EQ(ticker.TicksIssued(), 1000000u);
}

TEST_F(TickerTest, ClockBeforeStartIssuesNothing)
{
    fakeNow = 10.0;
    ticker.Start(20.0);
    fakeNow = 9.0; // a negative elapsed time never counts as due
    EXPECT_EQ(DrainTicks(ticker), 0);
    fakeNow = 10.11;
    EXPECT_EQ(DrainTicks(ticker), 2);
}

TEST_F(TickerTest, AbsurdElapsedTimeStaysDefined)
{
    ticker.Start(20.0);
    fakeNow = 1e300; // far beyond a 32-bit count: still a due tick, not undefined behaviour
    EXPECT_TRUE(ticker.Tick());
    EXPECT_EQ(ticker.TicksIssued(), 1u);
}

TEST(FpsCounterTest, PublishesTheCountOfEachClosedWindow)
{
    FpsCounter fps;
    fps.SetTimeSource(FakeTime);
    // The first window starts at time 0, so the first update at time 5 closes it.
    fakeNow = 5.0;
    fps.Update();
    EXPECT_EQ(fps.Fps(), 0u);
    EXPECT_EQ(fps.FramesInWindow(), 0u);
    EXPECT_DOUBLE_EQ(fps.WindowStart(), 5.0);

    for (int i = 1; i <= 30; ++i) {
        fakeNow = 5.0 + i * (1.0 / 30.0) * 0.99; // the last one at 5.99
        fps.Update();
    }
    fakeNow = 6.0009; // still inside the window of 1.001 s
    fps.Update();
    EXPECT_EQ(fps.Fps(), 0u);
    EXPECT_EQ(fps.FramesInWindow(), 31u);
    fakeNow = 6.001; // closes it; this frame is not counted
    fps.Update();
    EXPECT_EQ(fps.Fps(), 31u);
    EXPECT_EQ(fps.FramesInWindow(), 0u);
    EXPECT_DOUBLE_EQ(fps.WindowStart(), 6.001);
}

} // namespace
