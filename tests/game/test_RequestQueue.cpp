// The game's queue of requests alone: what runs at once and what waits (the engine busy, others
// waiting, the rest of a batch), the order they run in, a start's own location, travels and ends
// for the turn waiting for it in their place, and what the quit runs and drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Exception.h"
#include "core/script/EngineBusy.h"
#include "game/RequestQueue.h"

namespace {

using Kind = RequestQueue::Kind;

class RequestQueueTest : public ::testing::Test {
protected:
    // A request whose work adds its name to the log.
    RequestQueue::Work Logs(const std::string& name)
    {
        return [this, name] { log += name + " "; };
    }
    bool Ask(Kind kind, const std::string& name) { return queue.Ask(kind, Logs(name), Logs("dropped " + name)); }
    void Travel(const std::string& destination) { Ask(Kind::kTravel, "travel " + destination); }
    void RunAll() { queue.Run(queue.NextMark()); }

    RequestQueue queue;
    std::string log;
};

TEST_F(RequestQueueTest, ARequestRunsAtOnceOnlyWhenTheEngineIsIdleAndNothingWaits)
{
    EXPECT_TRUE(Ask(Kind::kLocation, "a"));
    EXPECT_EQ(log, "a ");
    {
        const EngineBusy hook;
        EXPECT_FALSE(Ask(Kind::kLocation, "b"));
        // The turn does not come while the engine is busy.
        RunAll();
        EXPECT_EQ(log, "a ");
    }
    // The scripts' turn, with b still waiting: every kind waits behind it.
    for (const Kind kind : {Kind::kStart, Kind::kLoad, Kind::kEnd, Kind::kFreeLocations, Kind::kLocation,
                            Kind::kStartLocation, Kind::kSave})
        EXPECT_TRUE(queue.MustWait(kind)) << static_cast<int>(kind);
    EXPECT_FALSE(Ask(Kind::kStart, "c"));
    EXPECT_EQ(queue.WaitingCount(), 2u);
    RunAll();
    EXPECT_EQ(log, "a b c ");
    EXPECT_EQ(queue.WaitingCount(), 0u);
}

TEST_F(RequestQueueTest, WhatTheBatchAsksGoesBehindTheRestOfTheBatchAndWaitsForTheNextTurn)
{
    {
        const EngineBusy hook;
        // The start's work asks a load; the end asked after the start still waits.
        queue.Ask(Kind::kStart, [this] {
            log += "start ";
            EXPECT_FALSE(Ask(Kind::kLoad, "load"));
        });
        Ask(Kind::kEnd, "end");
    }
    const RequestQueue::Mark turn = queue.NextMark();
    queue.Run(turn);
    EXPECT_EQ(log, "start end ") << "the load was asked after the end";
    EXPECT_EQ(queue.WaitingCount(), 1u) << "asked during the turn: the next turn's";
    queue.Run(queue.NextMark());
    EXPECT_EQ(log, "start end load ");
}

TEST_F(RequestQueueTest, TheLocationAStartWaitsWithIsTheStartsOwnWork)
{
    {
        const EngineBusy hook;
        queue.Ask(Kind::kStart, [this] {
            log += "start ";
            EXPECT_TRUE(Ask(Kind::kStartLocation, "its location"));
            EXPECT_FALSE(Ask(Kind::kLocation, "another location"));
        });
        Ask(Kind::kSave, "save");
    }
    RunAll();
    EXPECT_EQ(log, "start its location save ");
    // Outside a start, the same request waits behind what waits.
    {
        const EngineBusy hook;
        Ask(Kind::kLoad, "load");
    }
    EXPECT_FALSE(Ask(Kind::kStartLocation, "late location"));
    RunAll();
    EXPECT_EQ(log, "start its location save another location load late location ");
}

TEST_F(RequestQueueTest, ATravelAndAnEndForTheTurnWaitForItInTheirPlace)
{
    Travel("b");
    EXPECT_EQ(log, "") << "even asked in the scripts' turn";
    Travel("c");
    EXPECT_EQ(queue.WaitingCount(), 1u) << "c took b's place";
    EXPECT_FALSE(Ask(Kind::kSave, "save"));
    Travel("d");
    EXPECT_FALSE(Ask(Kind::kEndAtTurn, "end"));
    EXPECT_FALSE(Ask(Kind::kEndAtTurn, "end again"));
    EXPECT_FALSE(Ask(Kind::kLoad, "load"));
    RunAll();
    EXPECT_EQ(log, "travel c save travel d end load ")
        << "the save was asked between c and d; the second end was the first one";
    EXPECT_EQ(queue.WaitingCount(), 0u);
}

TEST_F(RequestQueueTest, TheWorkOfARequestSeesWhatWaitsBehindIt)
{
    // An end for the turn is taken back by a start or a load asked after it: in its turn, it
    // sees them waiting.
    queue.Ask(Kind::kEndAtTurn, [this] { log += queue.Waits(Kind::kLoad) ? "end taken back " : "end "; });
    Ask(Kind::kLoad, "load");
    queue.Ask(Kind::kEndAtTurn, [this] { log += queue.Waits(Kind::kLoad) ? "end taken back " : "end "; });
    RunAll();
    EXPECT_EQ(log, "end taken back load end ");
}

TEST_F(RequestQueueTest, AtTheQuitTheSavesInFrontAreWrittenAndTheRestIsDropped)
{
    struct Case {
        const char* what;
        std::vector<Kind> kinds;
        const char* logged;
    };
    const Case cases[] = {
        {"saves alone", {Kind::kSave, Kind::kSave}, "0 1 "},
        {"a save behind a load", {Kind::kSave, Kind::kLoad, Kind::kSave}, "0 dropped 1 dropped 2 "},
        {"a travel first", {Kind::kTravel, Kind::kSave}, "dropped 0 dropped 1 "},
        {"an end for the turn first", {Kind::kEndAtTurn, Kind::kSave}, "dropped 0 dropped 1 "},
    };
    for (const Case& c : cases) {
        RequestQueue quitting;
        log.clear();
        {
            const EngineBusy hook;
            for (std::size_t i = 0; i < c.kinds.size(); ++i) {
                const std::string name = std::to_string(i);
                quitting.Ask(c.kinds[i], Logs(name), Logs("dropped " + name));
            }
        }
        quitting.RunAtQuit(true);
        EXPECT_EQ(log, c.logged) << c.what;
        EXPECT_EQ(quitting.WaitingCount(), 0u) << c.what;
    }
    // Ended by a fatal error, the program writes nothing more.
    RequestQueue failing;
    log.clear();
    {
        const EngineBusy hook;
        failing.Ask(Kind::kSave, Logs("save"), Logs("dropped save"));
    }
    failing.RunAtQuit(false);
    EXPECT_EQ(log, "dropped save ");
}

TEST_F(RequestQueueTest, AfterAWorkCutShortByTheQuitNothingMoreRuns)
{
    {
        const EngineBusy hook;
        queue.Ask(Kind::kLoad, [] { FatalError(); });
        Ask(Kind::kSave, "save");
    }
    EXPECT_THROW(RunAll(), Exception);
    RunAll();
    EXPECT_EQ(log, "") << "the save waits behind a load that never finished";
    queue.RunAtQuit(true);
    EXPECT_EQ(log, "dropped save ");

    // A file that cannot be read, met by a request that ran at once, is its asker's to tell: the
    // queue goes on.
    RequestQueue reading;
    EXPECT_THROW(reading.Ask(Kind::kLocation, [] { FatalError("no such file"); }), Exception);
    log.clear();
    EXPECT_TRUE(reading.Ask(Kind::kLocation, Logs("next")));
    EXPECT_EQ(log, "next ");
}

} // namespace
